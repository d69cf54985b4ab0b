// Model files from 3D editors (glTF 2.0, FBX, Wavefront OBJ, COLLADA) read
// into the reader's mesh geometry, so that a modder's own model can stand
// where a parts bundle stands. Every mesh arrives in the engine's space:
// left-handed, Y up, metres.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cairn/mesh_geometry.hpp"

namespace model {

// One mesh object of a model: a node of the scene with its mesh; a mesh that
// the 3D editor split by material into several primitives is one ModelMesh
// with one sub-mesh per primitive, in material order.
struct ModelMesh {
    // The node (object) name as the modder typed it.
    std::string name;
    // In engine space: positions, normals (computed, smooth by angle, where
    // the file has none), the file's tangents (w the handedness sign;
    // cairn::encode_mesh_as makes them for a donor that stores them),
    // colours, every UV set, and for a skinned mesh the skin, the bind poses
    // and the hashes of `bone_names`.
    cairn::MeshGeometry geometry;
    // One per bone of geometry.skin, in its bone order: the bone's path of
    // node names below the scene's root, joined by "/"; empty for a rigid
    // mesh.
    std::vector<std::string> bone_names;
};

struct ModelFile {
    std::vector<ModelMesh> meshes;
};

struct ReadModelOptions {
    // Bake each node's placement in the scene into its mesh's vertices, for
    // models exported with the transforms on the objects. Off, the vertices
    // are the mesh's own, since the donor's prefab places each part.
    bool bake_transforms = false;
};

// Whether the file is a model by its extension, in any letter case: .gltf,
// .glb, .fbx, .obj or .dae.
bool is_model_file(const std::filesystem::path& file);

// Reads every mesh object of the model. A file that cannot be opened fails
// with FileError, one of another extension with UnsupportedError, and one
// that does not read as its format, or holds geometry that does not fit its
// own counts, with FormatError naming the file and the reason.
ModelFile read_model(const std::filesystem::path& file, const ReadModelOptions& options = {});

}  // namespace model
