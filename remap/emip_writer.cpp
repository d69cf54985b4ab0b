#include "remap/emip_writer.h"

#include <QDir>

#include <algorithm>
#include <vector>

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "cairn/safe_file.hpp"
#include "remap/byte_arrays.h"
#include "remap/emip_format.h"
#include "remap/local_path.h"

namespace {

const QString PackageSuffix = QStringLiteral(".emip");

QString cleanAbsolutePath(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

// The edits that write data (a refused one leaves its donor mesh as it is)
// by path ID, ascending; equal IDs keep their list order.
std::vector<const MeshEdit*> inPackageOrder(const QList<MeshEdit>& edits) {
    std::vector<const MeshEdit*> ordered;
    ordered.reserve(std::size_t(edits.size()));
    for (const MeshEdit& edit : edits)
        if (!edit.refused) ordered.push_back(&edit);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const MeshEdit* a, const MeshEdit* b) { return a->pathId < b->pathId; });
    return ordered;
}

// Two records for one object would leave which one applies to the package
// reader; the rules keep one edit per object, and this holds the writer to it.
void requireOneEditPerObject(const std::vector<const MeshEdit*>& ordered) {
    const auto twin = std::adjacent_find(ordered.begin(), ordered.end(),
                                         [](const MeshEdit* a, const MeshEdit* b) { return a->pathId == b->pathId; });
    if (twin == ordered.end()) return;
    throw cairn::FormatError(
        "the edit list holds two edits of path ID " + std::to_string((*twin)->pathId) + " (" +
        cairn::repr((*twin)->donorName.toStdString()) + " by " + cairn::repr((*twin)->newName().toStdString()) +
        " and by " + cairn::repr((*(twin + 1))->newName().toStdString()) + "); a package holds one record per object");
}

void requireDataFits(const std::vector<const MeshEdit*>& edits) {
    for (const MeshEdit* edit : edits)
        emipformat::requireFits(quint64(edit->bytes.size()), emipformat::MaxDataLength,
                                QStringLiteral("data of the edit of path ID %1").arg(edit->pathId));
}

void writeAll(cairn::SafeFile& file, const QByteArray& bytes) { file.write(bytesOf(bytes)); }

// Until the commit the package lives in a temporary file beside the target,
// which any failure removes.
void writePackage(const QString& path, const QByteArray& header, const std::vector<const MeshEdit*>& edits) {
    cairn::SafeFile file(localPath(path));
    writeAll(file, header);
    for (const MeshEdit* edit : edits) {
        writeAll(file, emipformat::recordHead(edit->pathId, edit->typeId, quint32(edit->bytes.size())));
        writeAll(file, edit->bytes);
    }
    file.commit();
}

}  // namespace

QString absoluteDonorPath(const QString& bundlePath) { return QDir::toNativeSeparators(cleanAbsolutePath(bundlePath)); }

QString packagePath(const QString& path) { return path.endsWith(PackageSuffix) ? path : path + PackageSuffix; }

QString donorPathInGameFolder(const QString& bundlePath, const QString& gameFolder) {
    const QString folder = cleanAbsolutePath(gameFolder);
    const QString relative = QDir(folder).relativeFilePath(cleanAbsolutePath(bundlePath));
    if (relative == "." || relative == ".." || relative.startsWith("../") || QDir::isAbsolutePath(relative))
        throw cairn::FormatError("the donor bundle " + cairn::repr(absoluteDonorPath(bundlePath).toStdString()) +
                                 " does not lie inside the game folder " +
                                 cairn::repr(QDir::toNativeSeparators(folder).toStdString()) +
                                 "; choose the game folder that holds the donor bundle");
    return QDir::toNativeSeparators(relative);
}

void writeEmipFile(const EditList& editList, const QString& bundlePath, const QString& outFile,
                   const emipformat::PackageInfo& info) {
    if (!editList.assetName) throw cairn::FormatError("the EMIP package needs the donor asset name, and none is set");
    const QString donorPath = info.recordedDonorPath.isEmpty() ? absoluteDonorPath(bundlePath) : info.recordedDonorPath;
    const std::vector<const MeshEdit*> edits = inPackageOrder(editList.edits);
    const QByteArray header =
        emipformat::header({info.modName.toUtf8(), info.author.toUtf8(), info.description.toUtf8()}, donorPath.toUtf8(),
                           editList.assetName->toUtf8(), quint64(edits.size()));
    requireOneEditPerObject(edits);
    requireDataFits(edits);
    writePackage(outFile, header, edits);
}
