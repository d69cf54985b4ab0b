#include "remap/edit_list.h"

#include <algorithm>

namespace {

MeshEdit editOf(const MeshRecord& donor, const std::optional<QString>& partsName, const QByteArray& bytes) {
    return {.donorName = donor.name,
            .partsName = partsName,
            .pathId = donor.pathId,
            .typeId = donor.typeId,
            .bytes = bytes,
            .pairingNotes = {}};
}

const MeshRecord* findByName(const QList<MeshRecord>& records, const QString& name) {
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const MeshRecord& r) { return r.name == name; });
    return found == records.end() ? nullptr : &*found;
}

}  // namespace

QString MeshEdit::newName() const { return partsName.value_or(QStringLiteral("Blanked")); }

QList<MeshEdit> replacementEdits(const ReplacementMap& dataMap, const QList<MeshRecord>& newObjects,
                                 const QList<MeshRecord>& donorObjects) {
    QList<MeshEdit> edits;
    for (const auto& [partsName, donorNames] : dataMap) {
        const MeshRecord* replacement = findByName(newObjects, partsName);
        if (!replacement) continue;
        for (const MeshRecord& donor : donorObjects)
            if (donorNames.contains(donor.name)) edits.append(editOf(donor, partsName, replacement->bytes));
    }
    return edits;
}

QList<MeshEdit> blankEdits(const QByteArray& blankData, const QStringList& toBlank,
                           const QList<MeshRecord>& donorObjects) {
    QList<MeshEdit> edits;
    for (const QString& name : toBlank)
        if (const MeshRecord* donor = findByName(donorObjects, name))
            edits.append(editOf(*donor, std::nullopt, blankData));
    return edits;
}
