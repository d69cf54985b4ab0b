/*
 * Builds the edits of a load from mesh and texture records and merges them into a list with one
 * edit per donor object. A replacement map is resolved through name indexes into record positions,
 * and each pairing or blank becomes a MeshEdit through editOf. Reason and strength have to be set
 * on those edits before appendStrongestEditPerObject compares them. Edits may view the bytes of a
 * record or replacement instead of owning them, so the storage handle travels with the bytes.
 */
#include "remap/edit_list.h"

#include <QHash>

#include <algorithm>
#include <vector>

#include "remap/arena_hash.h"
#include "remap/byte_arrays.h"
#include "remap/chained_index.h"

namespace {

// Reason and strength keep their defaults, so an edit counts as PairingStrength::Blank until a
// rule raises it. Pass the record's storage whenever `bytes` views its memory, or the view dangles
// once the record is gone.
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
    // The two-argument arg() fills both places in one pass, so a mesh name that itself contains
    // "%2" is left as it is.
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

// The positions of the records, by name.
ChainedIndex<QString> positionsByName(const MeshRecordRefs& records) {
    ChainedIndex<QString> positions;
    positions.reserve(int(records.size()));
    for (const MeshRecord* record : records) positions.append(record->name);
    return positions;
}

// The positions, in list order, of the records bearing any of `names`.
QList<int> positionsOfAny(const ChainedIndex<QString>& positions, const QStringList& names) {
    QList<int> found;
    for (const QString& name : names)
        for (int at = positions.first(name); at >= 0; at = positions.next(at)) found.append(at);
    // Names are visited in the order given, and a name listed twice yields its positions twice.
    // With A at 0, B at 1 and 2, and the names B, A, B, `found` is 1, 2, 0, 1, 2 and becomes 0, 1,
    // 2.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

}  // namespace

QString MeshEdit::newName() const {
    if (partsName) return *partsName;
    return generatedBlank ? QStringLiteral("Blanked (generated)") : QStringLiteral("Blanked");
}

TextureEdit textureEditOf(const TextureRecord& texture, const QString& imagePath, cairn::ReplacedTexture&& replaced) {
    // The warnings are copied out first, since the move below takes the contents of `replaced`.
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

// Both arguments are captured by value, so the source stays usable after the caller's variables
// are gone. It ignores the record and so never declines one.
BlankSource blankFromFile(const QByteArray& blankData, const QStringList& warnings) {
    return [blankData, warnings](const MeshRecord&) {
        return Blank{.bytes = blankData, .generated = false, .warnings = warnings};
    };
}

MeshEdit replacementEdit(const MeshRecord& donor, const MeshRecord& parts) {
    MeshEdit edit = editOf(donor, parts.name, parts.bytes, parts.storage);
    if (QString warning = copyWarning(parts); !warning.isEmpty()) edit.warnings << warning;
    return edit;
}

QList<MeshEdit> replacementEdits(const ReplacementMap& dataMap, const MeshRecordRefs& newObjects,
                                 const MeshRecordRefs& donorObjects) {
    const ChainedIndex<QString> partsAt = positionsByName(newObjects);
    const ChainedIndex<QString> donorsAt = positionsByName(donorObjects);
    QList<MeshEdit> edits;
    for (const auto& [partsName, donorNames] : dataMap) {
        const int first = partsAt.first(partsName);
        if (first < 0) continue;
        // Two keys may list the same donor name, which gives that object several edits here;
        // appendStrongestEditPerObject settles which one stands.
        for (const int at : positionsOfAny(donorsAt, donorNames))
            edits.append(replacementEdit(*donorObjects[at], *newObjects[first]));
    }
    return edits;
}

std::optional<MeshEdit> blankEdit(const BlankSource& blanks, const MeshRecord& donor) {
    const std::optional<Blank> blank = blanks(donor);
    if (!blank) return std::nullopt;
    MeshEdit edit = editOf(donor, std::nullopt, blank->bytes);
    edit.generatedBlank = blank->generated;
    edit.warnings = blank->warnings;
    return edit;
}

QList<MeshEdit> appendStrongestEditPerObject(QList<MeshEdit>& list, QList<MeshEdit> edits, RemapLog& log) {
    const int listed = list.size();
    const int total = listed + edits.size();
    const auto editAt = [&](int at) -> const MeshEdit& { return at < listed ? list.at(at) : edits.at(at - listed); };
    // The position of the edit that stands for each path ID.
    ArenaMap<qint64, int> standing(total);
    for (int at = 0; at < total; ++at) {
        const auto [stands, added] = standing.tryEmplace(editAt(at).pathId, at);
        // Strictly greater keeps the earlier edit on a tie, and `list` comes before `edits`. For
        // one path ID with BasePart at 0 and SameName at 1 and 2, the entry goes from 0 to 1 and
        // stays there.
        if (!added && editAt(at).strength > editAt(stands).strength) stands = at;
    }
    std::vector<bool> stands(static_cast<std::size_t>(total));
    bool listLosesSome = false;
    bool editsLoseSome = false;
    QList<MeshEdit> dropped;
    for (int at = 0; at < total; ++at) {
        const MeshEdit& edit = editAt(at);
        const MeshEdit& standingEdit = editAt(standing.value(edit.pathId, at));
        // Addresses are compared because two equal edits of one object would pass ==, and both
        // would be kept. Neither list changes during this loop, so the references hold.
        stands[std::size_t(at)] = &standingEdit == &edit;
        if (stands[std::size_t(at)]) continue;
        (at < listed ? listLosesSome : editsLoseSome) = true;
        dropped.append(edit);
        log.warning(QStringLiteral("Donor mesh '%1' (path ID %2) is replaced by %3 (%4); its replacement by %5 (%6) "
                                   "is dropped. Rename one of the two parts meshes if the other one should stand.")
                        .arg(edit.donorName, QString::number(edit.pathId), replacementText(standingEdit),
                             standingEdit.reason, replacementText(edit), edit.reason));
    }
    // The kept edits are copied only where some around them are dropped:
    // most often the list is empty or keeps every edit, and takes the new
    // ones whole.
    if (listLosesSome) {
        QList<MeshEdit> kept;
        for (int at = 0; at < listed; ++at)
            if (stands[std::size_t(at)]) kept.append(std::move(list[at]));
        list = std::move(kept);
    }
    if (!editsLoseSome && list.isEmpty()) {
        list = std::move(edits);
    } else {
        // The flags keep the positions from before anything moved, hence `listed` and not
        // list.size(): if one of three listed edits was dropped, `list` now holds two, yet the
        // flag of edits[0] is still at 3.
        for (int at = 0; at < edits.size(); ++at)
            if (stands[std::size_t(listed + at)]) list.append(std::move(edits[at]));
    }
    return dropped;
}
