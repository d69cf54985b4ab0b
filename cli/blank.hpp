// blank --donor BUNDLE --mesh NAME --out FILE: writes the generated blank of
// one donor mesh as a file of raw serialized Mesh data (what a blank mesh
// file holds), for users of other tools.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace cli {

// Exit status 0 when the file is written, 1 when the bundle has no mesh of
// that name or the file cannot be written (an existing file is then left as
// it was). A bundle that cannot be read, a mesh that cannot be blanked or an
// output place that cannot be written (checked first) raise the reader's
// failure, with what was being done; wrong arguments raise UsageError.
int blank(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace cli
