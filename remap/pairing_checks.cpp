#include "remap/pairing_checks.h"

#include <QHash>

#include <optional>

#include "cairn/errors.hpp"
#include "cairn/mesh_pairing.hpp"
#include "remap/inventory.h"
#include "remap/remap_log.h"

namespace {

QString sizeText(const cairn::Bounds& box) {
    const cairn::Vector3 size = box.size();
    return QStringLiteral("%1 x %2 x %3").arg(size.x, 0, 'g', 4).arg(size.y, 0, 'g', 4).arg(size.z, 0, 'g', 4);
}

void checkBones(const cairn::MeshOutline& donor, const cairn::MeshOutline& parts, QStringList& notes) {
    if (cairn::bone_counts_differ(donor.bone_count, parts.bone_count))
        notes << QStringLiteral("bones differ: the parts mesh has %1, the donor mesh %2")
                     .arg(parts.bone_count)
                     .arg(donor.bone_count);
}

void checkBounds(const cairn::MeshOutline& donor, const cairn::MeshOutline& parts, QStringList& notes) {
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

// The outline of a record's mesh, or nothing (after a WARNING record) when
// it does not decode.
Outline outlineOf(const Inventory& inventory, const MeshRecord* record, const QString& role, RemapLog& log) {
    if (!record) return std::nullopt;
    try {
        return inventory.meshOutline(*record);
    } catch (const std::exception& failure) {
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
    QHash<qint64, Outline> donors;
    QHash<QString, Outline> partsMeshes;
    for (const MeshEdit& edit : editList.edits) {
        if (!donors.contains(edit.pathId))
            donors.insert(edit.pathId, outlineOf(donor, donor.recordWithPathId(edit.pathId), "donor", log));
        // The first parts record of a name is the one the edits copy.
        if (edit.partsName && !partsMeshes.contains(*edit.partsName))
            partsMeshes.insert(*edit.partsName, outlineOf(parts, parts.recordNamed(*edit.partsName), "parts", log));
    }
    for (MeshEdit& edit : editList.edits) {
        const Outline donorOutline = donors.value(edit.pathId);
        const Outline partsOutline = edit.partsName ? partsMeshes.value(*edit.partsName) : std::nullopt;
        if (!donorOutline || !partsOutline) continue;
        const QStringList notes = pairingNotes(*donorOutline, *partsOutline);
        edit.warnings += notes;
        for (const QString& note : notes)
            log.warning(QStringLiteral("Pairing of '%1' with '%2': %3").arg(edit.donorName, edit.newName(), note));
    }
}
