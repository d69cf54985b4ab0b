#include "remap/edit_list.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "remap/byte_arrays.h"

namespace {

MeshEdit editOf(const MeshRecord& donor, const std::optional<QString>& partsName, const QByteArray& bytes,
                const SharedStorage& storage = {}) {
    return {.donorName = donor.name,
            .partsName = partsName,
            .pathId = donor.pathId,
            .typeId = donor.typeId,
            .bytes = bytes,
            .warnings = {},
            .storage = storage};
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

// The positions of the records of each name, in list order.
QHash<QString, QList<int>> positionsByName(const QList<MeshRecord>& records) {
    QHash<QString, QList<int>> positions;
    for (int at = 0; at < records.size(); ++at) positions[records[at].name].append(at);
    return positions;
}

// The positions, in list order, of the records bearing any of `names`.
QList<int> positionsOfAny(const QHash<QString, QList<int>>& positions, const QStringList& names) {
    QList<int> found;
    const QSet<QString> distinct(names.begin(), names.end());
    for (const QString& name : distinct) found += positions.value(name);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

QString MeshEdit::newName() const {
    if (partsName) return *partsName;
    return generatedBlank ? QStringLiteral("Blanked (generated)") : QStringLiteral("Blanked");
}

TextureEdit textureEditOf(const TextureRecord& texture, const QString& imagePath, cairn::ReplacedTexture&& replaced) {
    QStringList warnings;
    for (const std::string& warning : replaced.warnings) warnings << QString::fromStdString(warning);
    // The edit views the replacement's bytes rather than copying them: a
    // large texture's data would otherwise be held twice.
    const auto kept = std::make_shared<const cairn::ReplacedTexture>(std::move(replaced));
    return {.donorName = texture.name,
            .imagePath = imagePath,
            .assetFile = texture.assetFile,
            .pathId = texture.pathId,
            .typeId = texture.typeId,
            .bytes = byteArrayViewOf(kept->object),
            .streamedBytes = byteArrayViewOf(kept->image),
            .packageBytes = byteArrayViewOf(kept->package_object()),
            .warnings = warnings,
            .storage = {kept}};
}

BlankSource blankFromFile(const QByteArray& blankData, const QStringList& warnings) {
    return [blankData, warnings](const MeshRecord&) {
        return Blank{.bytes = blankData, .generated = false, .warnings = warnings};
    };
}

QList<MeshEdit> replacementEdits(const ReplacementMap& dataMap, const QList<MeshRecord>& newObjects,
                                 const QList<MeshRecord>& donorObjects) {
    const QHash<QString, QList<int>> partsAt = positionsByName(newObjects);
    const QHash<QString, QList<int>> donorsAt = positionsByName(donorObjects);
    QList<MeshEdit> edits;
    for (const auto& [partsName, donorNames] : dataMap) {
        const QList<int> sameName = partsAt.value(partsName);
        if (sameName.isEmpty()) continue;
        const MeshRecord& replacement = newObjects[sameName.first()];
        const QString warning = copyWarning(replacement);
        for (const int at : positionsOfAny(donorsAt, donorNames)) {
            MeshEdit edit = editOf(donorObjects[at], partsName, replacement.bytes, replacement.storage);
            if (!warning.isEmpty()) edit.warnings << warning;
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
            edit.warnings = blank->warnings;
            edits.append(std::move(edit));
        }
    }
    return edits;
}

QList<MeshEdit> appendStrongestEditPerObject(QList<MeshEdit>& list, const QList<MeshEdit>& edits, RemapLog& log) {
    const int listed = list.size();
    const int total = listed + edits.size();
    const auto editAt = [&](int at) -> const MeshEdit& { return at < listed ? list[at] : edits[at - listed]; };
    // The position of the edit that stands for each path ID.
    QHash<qint64, int> standing;
    for (int at = 0; at < total; ++at) {
        const auto found = standing.find(editAt(at).pathId);
        if (found == standing.end())
            standing.insert(editAt(at).pathId, at);
        else if (editAt(at).strength > editAt(*found).strength)
            *found = at;
    }
    QList<MeshEdit> kept;
    QList<MeshEdit> dropped;
    for (int at = 0; at < total; ++at) {
        const MeshEdit& edit = editAt(at);
        const MeshEdit& stands = editAt(standing.value(edit.pathId));
        if (&stands == &edit) {
            kept.append(edit);
            continue;
        }
        dropped.append(edit);
        log.warning(QStringLiteral("Donor mesh '%1' (path ID %2) is replaced by %3 (%4); its replacement by %5 (%6) "
                                   "is dropped. Rename one of the two parts meshes if the other one should stand.")
                        .arg(edit.donorName, QString::number(edit.pathId), replacementText(stands), stands.reason,
                             replacementText(edit), edit.reason));
    }
    list = std::move(kept);
    return dropped;
}
