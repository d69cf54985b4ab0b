// The geometry of the meshes a load's edits pair, kept for the window's
// previews after the load's inventories are gone: every donor mesh an edit
// replaces, by path ID, and every parts mesh that replaces one, by name.
// Only what a preview and the pairing checks use is kept (positions,
// indices, sub-meshes, bind poses, bounds, stream path); normals are dropped.
#pragma once

#include <QHash>
#include <QString>
#include <QtGlobal>

#include <memory>

#include "cairn/mesh_geometry.hpp"
#include "remap/edit_list.h"

class AssetData;
class RemapLog;

using PreviewGeometry = std::shared_ptr<const cairn::MeshGeometry>;

struct MeshPreviews {
    QHash<qint64, PreviewGeometry> donors;
    QHash<QString, PreviewGeometry> parts;

    // The geometry of an edit's donor mesh, or null when it did not decode.
    PreviewGeometry donorOf(const MeshEdit& edit) const { return donors.value(edit.pathId); }
    // The geometry of the parts mesh that replaces the donor mesh; null for
    // a blank edit and for a mesh that did not decode.
    PreviewGeometry partsOf(const MeshEdit& edit) const;
};

// The geometry that the inventories decoded for the donor and parts meshes
// the edits name. A mesh that did not decode gets no preview and a WARNING
// record; the load goes on.
MeshPreviews decodeMeshPreviews(const EditList& editList, const AssetData& parts, const AssetData& donor,
                                RemapLog& log);
