/*
 * Finds the meshes that an edit names, the donor mesh by path ID and the parts mesh by name, and
 * gives their geometry. A single preview comes from the inventory's meshGeometry, and a missing
 * inventory, a missing record or a failed decode all end as null. Whole meshes are instead copied
 * from a model or decoded here, and a failure becomes a line of text beside the meshes that did
 * decode.
 */
#include "remap/mesh_previews.h"

#include <QSet>

#include "cairn/mesh_geometry.hpp"
#include "remap/inventory.h"
#include "remap/load.h"

namespace {

PreviewGeometry geometryOf(const Inventory& inventory, const MeshRecord* record) {
    if (!record) return nullptr;
    try {
        return inventory.meshGeometry(*record);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

MeshPreviews::MeshPreviews(std::shared_ptr<const Inventory> parts, std::shared_ptr<const Inventory> donor)
    : m_parts(std::move(parts)), m_donor(std::move(donor)) {}

PreviewGeometry MeshPreviews::donorOf(const MeshEdit& edit) const {
    return m_donor ? geometryOf(*m_donor, m_donor->recordWithPathId(edit.pathId)) : nullptr;
}

PreviewGeometry MeshPreviews::partsOf(const MeshEdit& edit) const {
    if (!m_parts || !edit.partsName) return nullptr;
    return geometryOf(*m_parts, m_parts->recordNamed(*edit.partsName));
}

WholeMeshes MeshPreviews::wholeMeshes(LoadSide side, const std::optional<QList<MeshEdit>>& rows) const {
    const Inventory* inventory = (side == LoadSide::Donor ? m_donor : m_parts).get();
    WholeMeshes whole;
    if (!inventory) return whole;
    // The records the rows name, as donorOf and partsOf find them.
    QSet<const MeshRecord*> chosen;
    // Without rows the set stays empty and is not consulted; an empty list of rows selects no
    // mesh. A failed lookup inserts null, which equals no record's address.
    if (rows) {
        for (const MeshEdit& edit : *rows) {
            if (side == LoadSide::Donor)
                chosen.insert(inventory->recordWithPathId(edit.pathId));
            else if (edit.partsName)
                chosen.insert(inventory->recordNamed(*edit.partsName));
        }
    }
    for (const MeshRecord& record : inventory->records()) {
        // Going through the records rather than the rows keeps the bundle's order and gives a mesh
        // named by two rows once.
        if (rows && !chosen.contains(&record)) continue;
        // A model's meshes are whole already.
        if (const model::ModelMesh* mesh = inventory->modelMesh(record)) {
            whole.meshes.push_back(*mesh);
            continue;
        }
        try {
            whole.meshes.push_back({record.name.toStdString(), cairn::decode_mesh(inventory->objectOf(record)), {}});
        } catch (const std::exception& failure) {
            whole.undecoded.append(
                QStringLiteral("'%1' (path ID %2): %3").arg(record.name).arg(record.pathId).arg(plainCause(failure)));
        }
    }
    return whole;
}
