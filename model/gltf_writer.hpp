// Meshes written as one glTF 2.0 scene, for a 3D editor and back into the
// program: the modder's round trip. The engine's axes are left-handed with Y
// up, glTF's right-handed with Y up, so X is mirrored (and with it every
// tangent's handedness) and every triangle turned; glTF's texture
// coordinates start at the top of the image, the engine's at the bottom, so V
// is flipped. Reading the file back undoes each of these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "model/model_file.hpp"

namespace model {

enum class GltfContainer {
    // One binary .glb file.
    Binary,
    // A .gltf text file with its buffer embedded as base64.
    Text,
};

// The container a file name asks for: Text for a name ending in ".gltf" (in
// any letter case), else Binary.
GltfContainer gltf_container_for(const std::filesystem::path& file);

// The scene of `meshes` as the bytes of a file of `container`. One node per
// mesh, named by the mesh's name or, where names repeat, by the name and the
// mesh's path ID; its sub-meshes are the primitives of the node's mesh, in
// order: triangles (strips and quads made into triangles), lines, line
// strips or points, each with the vertices its indices span. Each primitive
// carries the channels the mesh has: POSITION, NORMAL, TANGENT, TEXCOORD_n
// for every UV set up to the last one it has (a set it lacks in between as
// zeros), COLOR_0. Bones are not written: a mesh stores only hashes of
// their names. A mesh without vertices is a node without a mesh, and a
// sub-mesh without indices no primitive, as glTF allows no empty ones.
// FormatError for a position that is not a finite number, UnsupportedError
// for a scene too large for the container.
std::vector<std::uint8_t> gltf_bytes(const std::vector<ModelMesh>& meshes, GltfContainer container);

// Writes the scene of `meshes` to `out` through cairn::SafeFile, in the
// container its name asks for; fails as gltf_bytes does, and with
// cairn::FileError when the file cannot be written.
void write_gltf(const std::vector<ModelMesh>& meshes, const std::filesystem::path& out);

}  // namespace model
