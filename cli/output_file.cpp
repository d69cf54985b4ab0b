/*
 * Refuses an output path before any work is done, by throwing. Bad use of the option is a
 * UsageError; a place that cannot be written, or that is the input itself, is a cairn::FileError.
 */
#include "cli/output_file.hpp"

#include <QFileInfo>

#include <string>

#include "cairn/errors.hpp"
#include "cairn/safe_file.hpp"
#include "cli/command.hpp"
#include "remap/local_path.h"

namespace cli {

void check_output_file(std::string_view option, const QString& path) {
    const std::string shown = path.toStdString();
    if (path.isEmpty()) throw UsageError(std::string(option) + " needs a file name");
    // The slash is tested apart from isDir, which is false for a folder that does not exist:
    // "new/" is still refused as a folder.
    if (path.endsWith('/') || QFileInfo(path).isDir())
        throw UsageError(std::string(option) + " '" + shown + "' names a folder; give a file name in it");
    if (const auto reason = cairn::why_unwritable(localPath(path)))
        throw cairn::FileError("cannot write '" + shown + "': " + *reason +
                               "; choose a file in a folder you can write to");
}

void check_not_input(std::string_view option, const QString& path, std::string_view input, const QString& inputPath) {
    // With no input path there is nothing to compare, so the check passes.
    if (inputPath.isEmpty() || !cairn::is_same_file(localPath(path), localPath(inputPath))) return;
    throw cairn::FileError(std::string(option) + " '" + path.toStdString() + "' is the " + std::string(input) +
                           " itself; choose another path, the " + std::string(input) + " is never overwritten");
}

}  // namespace cli
