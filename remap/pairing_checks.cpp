/*
 * Compares the two meshes of each pair and words what differs. inspectPairs fills the previews,
 * then checkPairings looks up both geometries of each edit there and passes them to pairingNotes,
 * whose three checks append to one shared list. The notes end up on the edit and in the log.
 */
#include "remap/pairing_checks.h"

#include "cairn/mesh_pairing.hpp"
#include "remap/inventory.h"
#include "remap/remap_log.h"

namespace {

// Four significant digits per axis: 1.23456 reads "1.235", 12345.6 reads "1.235e+04".
QString sizeText(const cairn::Bounds& box) {
    const cairn::Vector3 size = box.size();
    return QStringLiteral("%1 x %2 x %3").arg(size.x, 0, 'g', 4).arg(size.y, 0, 'g', 4).arg(size.z, 0, 'g', 4);
}

void checkBones(const cairn::MeshGeometry& donor, const cairn::MeshGeometry& parts, QStringList& notes) {
    if (cairn::bone_counts_differ(donor.bone_count(), parts.bone_count()))
        notes << QStringLiteral("bones differ: the parts mesh has %1, the donor mesh %2")
                     .arg(parts.bone_count())
                     .arg(donor.bone_count());
}

void checkBounds(const cairn::MeshGeometry& donor, const cairn::MeshGeometry& parts, QStringList& notes) {
    // A mesh may have no bounds; without both boxes there is nothing to compare and no note.
    const std::optional<cairn::Bounds> donorBox = donor.bounds();
    const std::optional<cairn::Bounds> partsBox = parts.bounds();
    if (donorBox && partsBox && cairn::bounds_differ(*donorBox, *partsBox, PairingBoundsFactor))
        notes << QStringLiteral("bounds differ by more than %1 times: the parts mesh spans %2, the donor mesh %3")
                     .arg(PairingBoundsFactor)
                     .arg(sizeText(*partsBox), sizeText(*donorBox));
}

void checkSubmeshes(const cairn::MeshGeometry& donor, const cairn::MeshGeometry& parts, QStringList& notes) {
    if (cairn::has_extra_submeshes(donor.submeshes.size(), parts.submeshes.size()))
        notes << QStringLiteral("more submeshes: the parts mesh has %1, the donor mesh %2; the extra ones do not show")
                     .arg(parts.submeshes.size())
                     .arg(donor.submeshes.size());
}

}  // namespace

QStringList pairingNotes(const cairn::MeshGeometry& donor, const cairn::MeshGeometry& parts) {
    QStringList notes;
    checkBones(donor, parts, notes);
    checkBounds(donor, parts, notes);
    checkSubmeshes(donor, parts, notes);
    return notes;
}

void checkPairings(EditList& editList, const MeshPreviews& previews, RemapLog& log) {
    for (MeshEdit& edit : editList.edits) {
        const PreviewGeometry parts = previews.partsOf(edit);
        const PreviewGeometry donor = previews.donorOf(edit);
        // Blank edits leave here too, since they have no parts geometry.
        if (!parts || !donor) continue;
        const QStringList notes = pairingNotes(*donor, *parts);
        // Appended, so warnings already on the edit stay; a second run over the same list would
        // add the notes again.
        edit.warnings += notes;
        for (const QString& note : notes)
            log.warning(QStringLiteral("Pairing of '%1' with '%2': %3").arg(edit.donorName, edit.newName(), note));
    }
}

MeshPreviews inspectPairs(EditList& editList, const AssetData& parts, const AssetData& donor, RemapLog& log) {
    // Decoding has to come first: checkPairings skips a pair whose geometry is not in the
    // previews, without a word in the log.
    MeshPreviews previews = decodeMeshPreviews(editList, parts, donor, log);
    checkPairings(editList, previews, log);
    return previews;
}
