/*
 * Turns an edit list into output files and reports each outcome as a value: a standard exception
 * raised while writing becomes the message of an unwritten result. With a rename, the donor bundle
 * is opened here and handed to the renaming functions; without one, only its path is passed on.
 * The caller's edit list stays as it is.
 */
#include "cli/edit_outputs.hpp"

#include <sstream>

#include "cairn/errors.hpp"
#include "cli/rename_option.hpp"
#include "remap/bundle_export.h"
#include "remap/emip_writer.h"
#include "remap/mech_rename.h"
#include "remap/remap_log.h"

namespace cli {

OutputWritten writePackage(const EditList& editList, const QString& donorPath, const QString& outFile,
                           const emipformat::PackageInfo& info, const std::optional<cairn::BundleRename>& rename,
                           RemapLog& log) {
    const QString path = packagePath(outFile);
    // Kept outside the try block because the log line and the rename count need it after the
    // write.
    qsizetype records = editList.edits.size();
    try {
        const EditList written = rename ? withRenamedObjects(editList, *openDonorBundle(donorPath), *rename) : editList;
        writeEmipFile(written, donorPath, path, info);
        records = written.edits.size();
    } catch (const std::exception& failure) {
        return {false, "The package could not be written: " + cairn::explain_failure(failure)};
    }
    log.info(QStringLiteral("Wrote the package %1 with %2 edits").arg(path, QString::number(records)));
    std::string message = "Wrote " + path.toStdString() + '\n';
    // The surplus over the given edits is what the rename added: 12 edits that grow to 15 records
    // are reported as 3 objects beside the 12 edits.
    if (rename)
        message += "The package renames " + objectCount(std::size_t(records - editList.edits.size())).toStdString() +
                   " beside the " + std::to_string(editList.edits.size()) + " edits\n";
    return {true, message};
}

std::string packageOnlyRenameNotice(const std::optional<cairn::BundleRename>& rename, const QString& packageFile,
                                    const QString& bundleFile) {
    if (!rename || packageFile.isEmpty() || !bundleFile.isEmpty()) return {};
    return packageRenameNotice().toStdString() + '\n';
}

OutputWritten writeBundle(const EditList& editList, const QString& donorPath, const QString& bundleOut,
                          cairn::WriteCompression compression, const std::optional<cairn::BundleRename>& rename,
                          RemapLog& log) {
    cairn::WriteOptions writing;
    writing.compression = compression;
    try {
        std::optional<cairn::RenameReport> renamed;
        if (rename) renamed = writeRenamedBundle(editList, *openDonorBundle(donorPath), *rename, bundleOut, writing);
        // One writer runs per call: after a rename the file is already written, so its report is
        // taken over and no plain patch follows.
        const cairn::WriteReport report =
            renamed ? renamed->written : writePatchedBundle(editList, donorPath, bundleOut, writing);
        log.info(QStringLiteral("Wrote the bundle %1: %2")
                     .arg(QString::fromStdString(report.path.string()), QString::fromStdString(report.summary())));
        std::ostringstream message;
        message << "Wrote " << report.path.string() << ": " << report.summary() << '\n';
        // Both streams are the same buffer, so whatever printRename writes to either joins the one
        // message.
        if (renamed) printRename(*rename, *renamed, message, message);
        return {true, message.str()};
    } catch (const std::exception& failure) {
        return {false, "The bundle could not be written: " + cairn::explain_failure(failure)};
    }
}

}  // namespace cli
