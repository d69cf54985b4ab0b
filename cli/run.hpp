// graftwell-cli run: runs saved jobs as the window opens and exports them
// (the load, the job's hand changes, the package and/or the patched bundle),
// several at once, and prints a summary table.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace cli {

// Exit status: the worst of the jobs' (the highest): a job's load result
// code (0 to 3), 1 for a job that cannot be read, 4 for an output not
// written, 64 for a job that names no output, no parts or no donor bundle, or a
// donor outside its game folder. Wrong arguments, and two jobs that would write one file, raise
// UsageError. `verbose` also shows each job's log records on `err`.
int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, bool verbose = false);

}  // namespace cli
