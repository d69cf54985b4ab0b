#include "remap/edit_list.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <vector>

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "remap/emip_format.h"

namespace {

const QString PackageSuffix = QStringLiteral(".emip");
const QString BlankedName = QStringLiteral("Blanked");

ObjectData makeEdit(const QString& name, const QByteArray& data, const ObjectData& donor) {
    ObjectData edit;
    edit.name = name;
    edit.data = data;
    edit.id = donor.id;
    edit.type = donor.type;
    edit.origName = donor.name;
    return edit;
}

const ObjectData* findByName(const QList<ObjectData>& records, const QString& name) {
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const ObjectData& r) { return r.name == name; });
    return found == records.end() ? nullptr : &*found;
}

// Absolute against the working directory, dot segments and repeated
// separators resolved, with the platform's separator.
QString absoluteDonorPath(const QString& bundlePath) {
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(bundlePath)));
}

// The edits by path ID, ascending; equal IDs keep their list order.
std::vector<const ObjectData*> inPackageOrder(const QList<ObjectData>& edits) {
    std::vector<const ObjectData*> ordered;
    ordered.reserve(std::size_t(edits.size()));
    for (const ObjectData& edit : edits) ordered.push_back(&edit);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ObjectData* a, const ObjectData* b) { return a->id < b->id; });
    return ordered;
}

void requireDataFits(const std::vector<const ObjectData*>& edits) {
    for (const ObjectData* edit : edits)
        emipformat::requireFits(quint64(edit->data.size()), emipformat::MaxDataLength,
                                QStringLiteral("data of the edit of path ID %1").arg(edit->id));
}

void writeAll(QSaveFile& file, const QByteArray& bytes) {
    if (file.write(bytes) != bytes.size())
        throw cairn::FileError("cannot write " + cairn::repr(file.fileName().toStdString()) + ": " +
                               file.errorString().toStdString());
}

void writePackage(const QString& path, const QByteArray& header, const std::vector<const ObjectData*>& edits) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw cairn::FileError("cannot create " + cairn::repr(path.toStdString()) + ": " +
                               file.errorString().toStdString());
    writeAll(file, header);
    for (const ObjectData* edit : edits) {
        writeAll(file, emipformat::recordHead(edit->id, edit->type, quint32(edit->data.size())));
        writeAll(file, edit->data);
    }
    // Until commit the package lives in a temporary file beside the target;
    // an uncommitted QSaveFile removes it.
    if (!file.commit())
        throw cairn::FileError("cannot replace " + cairn::repr(path.toStdString()) + ": " +
                               file.errorString().toStdString());
}

}  // namespace

EmipGenerator::EmipGenerator(const std::optional<QString>& outFile, const std::optional<QString>& assetName)
    : assetModified(assetName) {
    if (outFile) setOutFile(*outFile);
}

void EmipGenerator::setOutFile(const QString& path) {
    outFile = path.endsWith(PackageSuffix) ? path : path + PackageSuffix;
}

void EmipGenerator::addReplacements(const ReplacementMap& dataMap, const QList<ObjectData>& newObjects,
                                    const QList<ObjectData>& DonorObjects) {
    for (const auto& [partsName, donorNames] : dataMap) {
        const ObjectData* replacement = findByName(newObjects, partsName);
        if (!replacement) continue;
        for (const ObjectData& donor : DonorObjects)
            if (donorNames.contains(donor.name)) editToWrite.append(makeEdit(partsName, replacement->data, donor));
    }
}

void EmipGenerator::addBlanks(const QByteArray& blankData, const QStringList& toBlank,
                              const QList<ObjectData>& DonorObjects) {
    for (const QString& name : toBlank)
        if (const ObjectData* donor = findByName(DonorObjects, name))
            editToWrite.append(makeEdit(BlankedName, blankData, *donor));
}

void EmipGenerator::writeEmipFile(const QString& bundlePath) const {
    if (!assetModified) throw cairn::FormatError("the EMIP package needs the donor asset name, and none is set");
    const QByteArray header = emipformat::header(absoluteDonorPath(bundlePath).toUtf8(), assetModified->toUtf8(),
                                                 quint64(editToWrite.size()));
    const std::vector<const ObjectData*> edits = inPackageOrder(editToWrite);
    requireDataFits(edits);
    if (!outFile) throw cairn::FormatError("the EMIP package has no output file set");
    writePackage(*outFile, header, edits);
}
