#include "cli/rename_option.hpp"

#include <ostream>

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "cli/command.hpp"

namespace cli {

std::string objectCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " object" : " objects"); }

cairn::BundleRename renameNamed(const std::string& text) {
    const std::size_t separator = text.find('=');
    if (separator == std::string::npos) throw UsageError("--rename needs OLD=NEW, not '" + text + "'");
    cairn::BundleRename rename{text.substr(0, separator), text.substr(separator + 1)};
    try {
        cairn::check_rename(rename);
    } catch (const cairn::FormatError& refused) {
        throw UsageError(std::string("--rename: ") + refused.what());
    }
    return rename;
}

void printRename(const cairn::BundleRename& rename, const cairn::RenameReport& report, std::ostream& out,
                 std::ostream& err) {
    out << "Renamed " << cairn::escaped(rename.old_name) << " to " << cairn::escaped(rename.new_name) << ": "
        << objectCount(report.plan.renamed_objects.size());
    for (const auto& [oldName, newName] : report.plan.node_names)
        out << ", " << cairn::escaped(oldName) << " to " << cairn::escaped(newName);
    out << '\n';
    for (const std::string& object : report.still_named)
        err << "warning: " << object << " still holds " << cairn::escaped(rename.old_name)
            << " in data the rename leaves as it is\n";
}

}  // namespace cli
