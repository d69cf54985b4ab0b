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

// cleanPath works on the text alone: "mods/../a.bundle" under "/games" becomes "/games/a.bundle",
// and symbolic links are not followed. The result keeps forward slashes, so native separators are
// applied only at the very end.
QString cleanAbsolutePath(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

// One record of the package: an object's new data, a mesh's or a texture's.
struct PackageRecord {
    qint64 pathId;
    qint32 typeId;
    const QByteArray* bytes;
    // The donor object and what replaces it, for a message.
    QString donorName;
    QString newName;
};

// The mesh edits that write data (a refused one leaves its donor mesh as it
// is) and the texture edits (in their inline form: a package carries object
// data only) by path ID, ascending; equal IDs keep their list order.
std::vector<PackageRecord> inPackageOrder(const EditList& editList) {
    std::vector<PackageRecord> ordered;
    ordered.reserve(std::size_t(editList.edits.size() + editList.textureEdits.size()));
    for (const MeshEdit& edit : editList.edits)
        if (!edit.refused) ordered.push_back({edit.pathId, edit.typeId, &edit.bytes, edit.donorName, edit.newName()});
    for (const TextureEdit& edit : editList.textureEdits)
        ordered.push_back({edit.pathId, edit.typeId, &edit.packageBytes, edit.donorName, edit.imagePath});
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const PackageRecord& a, const PackageRecord& b) { return a.pathId < b.pathId; });
    return ordered;
}

// Two records for one object would leave which one applies to the package
// reader; the rules keep one edit per object, and this holds the writer to it.
void requireOneEditPerObject(const std::vector<PackageRecord>& ordered) {
    const auto twin =
        std::adjacent_find(ordered.begin(), ordered.end(),
                           [](const PackageRecord& a, const PackageRecord& b) { return a.pathId == b.pathId; });
    if (twin == ordered.end()) return;
    throw cairn::FormatError(
        "the edit list holds two edits of path ID " + std::to_string(twin->pathId) + " (" +
        cairn::repr(twin->donorName.toStdString()) + " by " + cairn::repr(twin->newName.toStdString()) + " and by " +
        cairn::repr((twin + 1)->newName.toStdString()) + "); a package holds one record per object");
}

void requireDataFits(const std::vector<PackageRecord>& records) {
    for (const PackageRecord& record : records)
        emipformat::requireFits(quint64(record.bytes->size()), emipformat::MaxDataLength,
                                QStringLiteral("data of the edit of path ID %1").arg(record.pathId));
}

void writeAll(cairn::SafeFile& file, const QByteArray& bytes) { file.write(bytesOf(bytes)); }

// Until the commit the package lives in a temporary file beside the target,
// which any failure removes.
void writePackage(const QString& path, const QByteArray& header, const std::vector<PackageRecord>& records) {
    cairn::SafeFile file(localPath(path));
    writeAll(file, header);
    for (const PackageRecord& record : records) {
        writeAll(file, emipformat::recordHead(record.pathId, record.typeId, quint32(record.bytes->size())));
        writeAll(file, *record.bytes);
    }
    file.commit();
}

}  // namespace

QString absoluteDonorPath(const QString& bundlePath) { return QDir::toNativeSeparators(cleanAbsolutePath(bundlePath)); }

QString packagePath(const QString& path) { return path.endsWith(PackageSuffix) ? path : path + PackageSuffix; }

QString donorPathInGameFolder(const QString& bundlePath, const QString& gameFolder) {
    const QString folder = cleanAbsolutePath(gameFolder);
    const QString relative = QDir(folder).relativeFilePath(cleanAbsolutePath(bundlePath));
    // A path outside the folder comes out as "..", or with a leading "../" ("/games/a" to
    // "/games/b/x" gives "../b/x"), and one on another Windows drive stays absolute. Testing for
    // "../" with its slash still accepts a folder inside whose name merely begins with two dots.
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
    const std::vector<PackageRecord> records = inPackageOrder(editList);
    const QByteArray header =
        emipformat::header({info.modName.toUtf8(), info.author.toUtf8(), info.description.toUtf8()}, donorPath.toUtf8(),
                           editList.assetName->toUtf8(), quint64(records.size()));
    requireOneEditPerObject(records);
    requireDataFits(records);
    writePackage(outFile, header, records);
}
