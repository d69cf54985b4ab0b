#include "remap/edit_list.h"

#include <algorithm>

namespace {

MeshEdit editOf(const MeshRecord& donor, const std::optional<QString>& partsName, const QByteArray& bytes) {
    return {.donorName = donor.name,
            .partsName = partsName,
            .pathId = donor.pathId,
            .typeId = donor.typeId,
            .bytes = bytes,
            .warnings = {}};
}

// The warning of an edit that copies `parts`: a mesh whose vertex data lives
// in a resource file of the parts bundle arrives without it.
QString copyWarning(const MeshRecord& parts) {
    if (parts.streamPath.isEmpty()) return QString();
    return QStringLiteral(
               "Parts mesh '%1' keeps its vertex data in the resource file '%2', which the donor bundle "
               "does not have: in the game it draws garbage or nothing. Build the parts bundle with the "
               "mesh's vertex data stored in the mesh itself (no streamed data).")
        .arg(parts.name, parts.streamPath);
}

// How a log record names what an edit puts in place of its donor mesh.
QString replacementText(const MeshEdit& edit) {
    return edit.partsName ? QStringLiteral("'%1'").arg(*edit.partsName) : QStringLiteral("the blank mesh");
}

const MeshRecord* findByName(const QList<MeshRecord>& records, const QString& name) {
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const MeshRecord& r) { return r.name == name; });
    return found == records.end() ? nullptr : &*found;
}

}  // namespace

QString MeshEdit::newName() const {
    if (partsName) return *partsName;
    return generatedBlank ? QStringLiteral("Blanked (generated)") : QStringLiteral("Blanked");
}

BlankSource blankFromFile(const QByteArray& blankData) {
    return [blankData](const MeshRecord&) { return Blank{.bytes = blankData, .generated = false}; };
}

QList<MeshEdit> replacementEdits(const ReplacementMap& dataMap, const QList<MeshRecord>& newObjects,
                                 const QList<MeshRecord>& donorObjects) {
    QList<MeshEdit> edits;
    for (const auto& [partsName, donorNames] : dataMap) {
        const MeshRecord* replacement = findByName(newObjects, partsName);
        if (!replacement) continue;
        for (const MeshRecord& donor : donorObjects) {
            if (!donorNames.contains(donor.name)) continue;
            MeshEdit edit = editOf(donor, partsName, replacement->bytes);
            if (const QString warning = copyWarning(*replacement); !warning.isEmpty()) edit.warnings << warning;
            edits.append(std::move(edit));
        }
    }
    return edits;
}

QList<MeshEdit> blankEdits(const BlankSource& blanks, const QList<MeshRecord>& toBlank) {
    QList<MeshEdit> edits;
    for (const MeshRecord& donor : toBlank) {
        if (const std::optional<Blank> blank = blanks(donor)) {
            MeshEdit edit = editOf(donor, std::nullopt, blank->bytes);
            edit.generatedBlank = blank->generated;
            edits.append(std::move(edit));
        }
    }
    return edits;
}

int appendFirstEditPerObject(QList<MeshEdit>& list, const QList<MeshEdit>& edits, RemapLog& log) {
    int dropped = 0;
    for (const MeshEdit& edit : edits) {
        const auto first =
            std::find_if(list.cbegin(), list.cend(), [&](const MeshEdit& kept) { return kept.pathId == edit.pathId; });
        if (first == list.cend()) {
            list.append(edit);
            continue;
        }
        ++dropped;
        log.warning(
            QStringLiteral("Donor mesh '%1' (path ID %2) is already replaced by %3; its replacement by %4 "
                           "is dropped. Rename one of the two parts meshes if the other one should stand.")
                .arg(edit.donorName, QString::number(edit.pathId), replacementText(*first), replacementText(edit)));
    }
    return dropped;
}
