// The --rename OLD=NEW option of the subcommands that write a bundle, and the
// printing of what the rename changed.
#pragma once

#include <iosfwd>
#include <string>

#include "cairn/bundle_rename.hpp"

namespace cli {

// OLD=NEW as --rename gives it; UsageError for text without "=" and for
// names that cannot name a bundle (cairn::check_rename).
cairn::BundleRename renameNamed(const std::string& text);

// "Renamed OLD to NEW: N objects, CAB-… to CAB-…" on `out`, and a warning
// on `err` for each object that still holds the old name.
void printRename(const cairn::BundleRename& rename, const cairn::RenameReport& report, std::ostream& out,
                 std::ostream& err);

}  // namespace cli
