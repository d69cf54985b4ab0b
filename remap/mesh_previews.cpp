#include "remap/mesh_previews.h"

#include "remap/inventory.h"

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
