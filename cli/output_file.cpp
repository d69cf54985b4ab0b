#include "cli/output_file.hpp"

#include <QFileInfo>
#include <QSaveFile>

#include <string>

#include "cairn/errors.hpp"
#include "cli/command.hpp"

namespace cli {

void check_output_file(std::string_view option, const QString& path) {
    const std::string shown = path.toStdString();
    if (path.isEmpty()) throw UsageError(std::string(option) + " needs a file name");
    if (path.endsWith('/') || QFileInfo(path).isDir())
        throw UsageError(std::string(option) + " '" + shown + "' names a folder; give a file name in it");
    // Opening creates only a temporary file beside the target, and
    // cancelling removes it; the target is not touched.
    QSaveFile probe(path);
    if (!probe.open(QIODevice::WriteOnly))
        throw cairn::FileError("cannot write '" + shown + "': " + probe.errorString().toStdString() +
                               "; choose a file in a folder you can write to");
    probe.cancelWriting();
}

}  // namespace cli
