// graftwell-cli remap: runs the window's whole load (same inventories, rules,
// log records and result codes) without a window, prints the edit table and
// writes the package, the patched donor bundle or both.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace cli {

// Exit status: the load's result code (0 to 3), or 4 when the package or the
// bundle cannot be written (checked before the load, too); wrong arguments
// raise UsageError. `verbose` also shows the load's log records on `err`.
int remap(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, bool verbose = false);

}  // namespace cli
