// The geometry of the meshes a load's edits pair, for the window's previews,
// and of a load's meshes whole, for writing them as a model file.
// The window shows one pair at a time, so each mesh is decoded from the
// load's inventories when first asked for and then kept; only what a preview
// uses is kept (positions, indices, sub-meshes, bind poses, bounds, stream
// path), normals are dropped.
#pragma once

#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

#include "cairn/mesh_geometry.hpp"
#include "model/model_file.hpp"
#include "remap/edit_list.h"

class Inventory;

using PreviewGeometry = std::shared_ptr<const cairn::MeshGeometry>;

// The two bundles of a load.
enum class LoadSide { Donor, Parts };

// A load's meshes decoded whole, with every channel.
struct WholeMeshes {
    std::vector<model::ModelMesh> meshes;
    // The meshes left out because they do not decode, each as "'name'
    // (path ID n): why".
    QStringList undecoded;
};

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

    // The meshes of one side, decoded afresh (nothing is kept), in the
    // bundle's order: every mesh of the side, or only those of `rows`: each
    // edit's donor mesh, or its parts mesh as partsOf finds it (none for a
    // blank edit), each once. Nothing without a successful load. Reads the
    // inventories, so not while a preview is being made in another thread.
    WholeMeshes wholeMeshes(LoadSide side, const std::optional<QList<MeshEdit>>& rows) const;

private:
    std::shared_ptr<const Inventory> m_parts;
    std::shared_ptr<const Inventory> m_donor;
};
