/*
 * Compares the outlines of the two meshes that each edit joins and turns suspicious differences
 * into notes on the edit and warnings in the log. One pass over the edits collects the outlines
 * through the inventories, and a second runs the three checks on the pairs that have both. A mesh
 * that fails to decode therefore costs its edits the comparison, not their place in the list.
 */
#include "remap/pairing_checks.h"

#include <QSet>

#include <optional>
#include <utility>
#include <vector>

#include "cairn/errors.hpp"
#include "cairn/mesh_pairing.hpp"
#include "remap/inventory.h"
#include "remap/remap_log.h"

namespace {

QString sizeText(const cairn::Bounds& box) {
    const cairn::Vector3 size = box.size();
    // Four significant digits without trailing zeros: 12.3456 prints as 12.35 and 1.5 stays 1.5.
    return QStringLiteral("%1 x %2 x %3").arg(size.x, 0, 'g', 4).arg(size.y, 0, 'g', 4).arg(size.z, 0, 'g', 4);
}

void checkBones(const cairn::MeshOutline& donor, const cairn::MeshOutline& parts, QStringList& notes) {
    if (cairn::bone_counts_differ(donor.bone_count, parts.bone_count))
        notes << QStringLiteral("bones differ: the parts mesh has %1, the donor mesh %2")
                     .arg(parts.bone_count)
                     .arg(donor.bone_count);
}

void checkBounds(const cairn::MeshOutline& donor, const cairn::MeshOutline& parts, QStringList& notes) {
    // Bounds are optional in an outline, so a pair lacking them on either side is passed over
    // without a note.
    if (donor.bounds && parts.bounds && cairn::bounds_differ(*donor.bounds, *parts.bounds, PairingBoundsFactor))
        notes << QStringLiteral("bounds differ by more than %1 times: the parts mesh spans %2, the donor mesh %3")
                     .arg(PairingBoundsFactor)
                     .arg(sizeText(*parts.bounds), sizeText(*donor.bounds));
}

void checkSubmeshes(const cairn::MeshOutline& donor, const cairn::MeshOutline& parts, QStringList& notes) {
    if (cairn::has_extra_submeshes(donor.submesh_count, parts.submesh_count))
        notes << QStringLiteral("more submeshes: the parts mesh has %1, the donor mesh %2; the extra ones do not show")
                     .arg(parts.submesh_count)
                     .arg(donor.submesh_count);
}

using Outline = std::optional<cairn::MeshOutline>;

// The outline of a record's mesh; nothing when there is no record or it
// does not decode. A mesh that does not decode gets a WARNING record the
// first time, when its key joins `failed`.
template <typename Key>
Outline outlineOf(const Inventory& inventory, const MeshRecord* record, const QString& role, const Key& key,
                  QSet<Key>& failed, RemapLog& log) {
    // No record is not a decoding failure: it gives no outline and no warning.
    if (!record) return std::nullopt;
    try {
        return inventory.meshOutline(*record);
    } catch (const std::exception& failure) {
        // Decoding is tried again for every edit that names the mesh; the set only keeps the
        // warning from repeating.
        if (failed.contains(key)) return std::nullopt;
        failed.insert(key);
        log.warning(QStringLiteral("No preview of %1 mesh '%2' (path ID %3): %4")
                        .arg(role, record->name, QString::number(record->pathId),
                             QString::fromStdString(cairn::describe_failure(failure)).trimmed()));
        return std::nullopt;
    }
}

}  // namespace

QStringList pairingNotes(const cairn::MeshOutline& donor, const cairn::MeshOutline& parts) {
    QStringList notes;
    checkBones(donor, parts, notes);
    checkBounds(donor, parts, notes);
    checkSubmeshes(donor, parts, notes);
    return notes;
}

void inspectPairs(EditList& editList, const Inventory& parts, const Inventory& donor, RemapLog& log) {
    // Each edit's two outlines, looked up in the inventories rather than
    // kept per mesh: only the meshes that do not decode are remembered.
    QSet<qint64> failedDonors;
    // Parts are looked up by name, so the name is their key here; donor meshes can share a name
    // and are keyed by path ID.
    QSet<QString> failedParts;
    std::vector<std::pair<Outline, Outline>> outlines;
    outlines.reserve(std::size_t(editList.edits.size()));
    for (const MeshEdit& edit : std::as_const(editList.edits)) {
        const Outline donorOutline =
            outlineOf(donor, donor.recordWithPathId(edit.pathId), "donor", edit.pathId, failedDonors, log);
        // The first parts record of a name is the one the edits copy.
        const Outline partsOutline = edit.partsName ? outlineOf(parts, parts.recordNamed(*edit.partsName), "parts",
                                                                *edit.partsName, failedParts, log)
                                                    : std::nullopt;
        // Added even when both outlines are empty, because the next loop finds an edit's outlines
        // by its position.
        outlines.emplace_back(donorOutline, partsOutline);
    }
    // A separate pass puts all decoding warnings first: if the second edit's mesh fails, that is
    // logged before the first edit's findings.
    for (qsizetype at = 0; at < editList.edits.size(); ++at) {
        const auto& [donorOutline, partsOutline] = outlines[std::size_t(at)];
        // An edit without a parts name ends here too, having nothing to compare.
        if (!donorOutline || !partsOutline) continue;
        const QStringList notes = pairingNotes(*donorOutline, *partsOutline);
        if (notes.isEmpty()) continue;
        // Fetched only once there are notes, since non-const access makes a shared QList copy its
        // data.
        MeshEdit& edit = editList.edits[at];
        edit.warnings += notes;
        for (const QString& note : notes)
            log.warning(QStringLiteral("Pairing of '%1' with '%2': %3").arg(edit.donorName, edit.newName(), note));
    }
}
