// The geometry of the meshes a load's edits pair, for the window's previews.
// The window shows one pair at a time, so each mesh is decoded from the
// load's inventories when first asked for and then kept; only what a preview
// uses is kept (positions, indices, sub-meshes, bind poses, bounds, stream
// path), normals are dropped.
#pragma once

#include <memory>

#include "cairn/mesh_geometry.hpp"
#include "remap/edit_list.h"

class Inventory;

using PreviewGeometry = std::shared_ptr<const cairn::MeshGeometry>;

class MeshPreviews {
public:
    // Previews of nothing: every mesh is null.
    MeshPreviews() = default;
    // Previews of the meshes of the two inventories, which they keep.
    MeshPreviews(std::shared_ptr<const Inventory> parts, std::shared_ptr<const Inventory> donor);

    // The geometry of an edit's donor mesh, or null when it does not decode
    // (the load's log says why).
    PreviewGeometry donorOf(const MeshEdit& edit) const;
    // The geometry of the first parts mesh of the name that replaces the
    // donor mesh; null for a blank edit and for a mesh that does not decode.
    PreviewGeometry partsOf(const MeshEdit& edit) const;

private:
    std::shared_ptr<const Inventory> m_parts;
    std::shared_ptr<const Inventory> m_donor;
};
