/*
 * Turns OLD=NEW text into a checked BundleRename, and prints a finished rename's summary to one
 * stream and its warnings to the other.
 */
#include "cli/rename_option.hpp"

#include <ostream>

#include "cairn/errors.hpp"
#include "remap/mech_rename.h"
#include "cli/command.hpp"

namespace cli {

cairn::BundleRename renameNamed(const std::string& text) {
    // The first "=" splits the text, so "a=b=c" gives the old name "a" and the new name "b=c".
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
    out << renameSummary(rename, report).toStdString() << '\n';
    for (const QString& warning : stillNamedWarnings(rename, report))
        err << "warning: " << warning.toStdString() << '\n';
}

}  // namespace cli
