#include "cli/edit_outputs.hpp"

#include "cairn/errors.hpp"
#include "remap/bundle_export.h"
#include "remap/emip_writer.h"
#include "remap/remap_log.h"

namespace cli {

OutputWritten writePackage(const EditList& editList, const QString& donorPath, const QString& outFile,
                           const emipformat::PackageInfo& info, RemapLog& log) {
    const QString path = packagePath(outFile);
    try {
        writeEmipFile(editList, donorPath, path, info);
    } catch (const std::exception& failure) {
        return {false, "The package could not be written: " + cairn::explain_failure(failure)};
    }
    log.info(QStringLiteral("Wrote the package %1 with %2 edits").arg(path, QString::number(editList.edits.size())));
    return {true, "Wrote " + path.toStdString() + '\n'};
}

OutputWritten writeBundle(const EditList& editList, const QString& donorPath, const QString& bundleOut,
                          cairn::WriteCompression compression, RemapLog& log) {
    cairn::WriteOptions writing;
    writing.compression = compression;
    try {
        const cairn::WriteReport report = writePatchedBundle(editList, donorPath, bundleOut, writing);
        log.info(QStringLiteral("Wrote the bundle %1: %2")
                     .arg(QString::fromStdString(report.path.string()), QString::fromStdString(report.summary())));
        return {true, "Wrote " + report.path.string() + ": " + report.summary() + '\n'};
    } catch (const std::exception& failure) {
        return {false, "The bundle could not be written: " + cairn::explain_failure(failure)};
    }
}

}  // namespace cli
