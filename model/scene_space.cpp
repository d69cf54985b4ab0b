/*
 * Builds the matrices that bring a scene's coordinates into the engine's space. The format, told
 * from the file name, decides what scene_to_engine applies before the X mirror; the caller
 * multiplies that map by either node_placement or geometry_offset on its right. Products act from
 * right to left, so the node's matrix reaches a vertex first.
 */
#include "model/scene_space.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "cairn/errors.hpp"
#include "cairn/strings.hpp"

namespace model {

namespace {

constexpr float kCentimetresPerMetre = 100;

// Get leaves `value` alone when the key is missing or holds another type, so the fallback comes
// back.
std::int32_t metadata_int(const aiScene& scene, const char* key, std::int32_t fallback) {
    std::int32_t value = fallback;
    if (scene.mMetaData != nullptr) scene.mMetaData->Get(key, value);
    return value;
}

float metadata_float(const aiScene& scene, const char* key, float fallback) {
    float value = fallback;
    if (scene.mMetaData != nullptr) scene.mMetaData->Get(key, value);
    return value;
}

struct Axis {
    std::int32_t index;
    std::int32_t sign;
};

// The range check also keeps `index` inside the matrix row that fbx_to_y_up_metres writes with it.
Axis fbx_axis(const aiScene& scene, const std::string& name, std::int32_t default_index) {
    const Axis axis{metadata_int(scene, name.c_str(), default_index), metadata_int(scene, (name + "Sign").c_str(), 1)};
    if (axis.index < 0 || axis.index > 2 || (axis.sign != 1 && axis.sign != -1))
        throw cairn::FormatError("The FBX file's " + name + " is axis " + std::to_string(axis.index) + " with sign " +
                                 std::to_string(axis.sign) + "; an axis is 0, 1 or 2 and a sign 1 or -1");
    return axis;
}

// Rows: the scene's X, Y and Z of right-handed Y up come from the file's
// coord, up and front axes.
aiMatrix4x4 fbx_to_y_up_metres(const aiScene& scene) {
    const std::array<Axis, 3> rows{fbx_axis(scene, "CoordAxis", 0), fbx_axis(scene, "UpAxis", 1),
                                   fbx_axis(scene, "FrontAxis", 2)};
    if (rows[0].index == rows[1].index || rows[0].index == rows[2].index || rows[1].index == rows[2].index)
        throw cairn::FormatError("The FBX file's axes (coord " + std::to_string(rows[0].index) + ", up " +
                                 std::to_string(rows[1].index) + ", front " + std::to_string(rows[2].index) +
                                 ") name one axis twice");
    // A factor of 100 gives 1 metre per unit, 2.54 gives 0.0254. Zero, negative or non-finite
    // factors would flatten, flip or spoil the mesh, so they fall back to one centimetre per unit.
    float metres = metadata_float(scene, "UnitScaleFactor", 1) / kCentimetresPerMetre;
    if (!std::isfinite(metres) || metres <= 0) metres = 1 / kCentimetresPerMetre;
    aiMatrix4x4 matrix;
    for (unsigned row = 0; row < 3; ++row) {
        // The matrix starts as identity, so the diagonal is cleared before the row's one entry is
        // set. With up axis 2, front axis 1 of sign -1 and 0.01 metres per unit, (1, 2, 3) becomes
        // (0.01, 0.03, -0.02).
        matrix[row][row] = 0;
        matrix[row][rows[row].index] = static_cast<float>(rows[row].sign) * metres;
    }
    return matrix;
}

}  // namespace

std::optional<ModelFormat> model_format(const std::filesystem::path& file) {
    const std::string extension = cairn::ascii_lower(file.extension().string());
    if (extension == ".gltf" || extension == ".glb") return ModelFormat::gltf;
    if (extension == ".fbx") return ModelFormat::fbx;
    if (extension == ".obj") return ModelFormat::obj;
    if (extension == ".dae") return ModelFormat::collada;
    return std::nullopt;
}

aiMatrix4x4 right_handed_to_engine() {
    aiMatrix4x4 mirror_x;
    mirror_x.a1 = -1;
    return mirror_x;
}

aiMatrix4x4 scene_to_engine(const aiScene& scene, ModelFormat format) {
    const aiMatrix4x4 mirror_x = right_handed_to_engine();
    switch (format) {
    case ModelFormat::fbx: return mirror_x * fbx_to_y_up_metres(scene);
    case ModelFormat::collada: return mirror_x * scene.mRootNode->mTransformation;
    case ModelFormat::gltf:
    case ModelFormat::obj: break;
    }
    return mirror_x;
}

aiMatrix4x4 node_placement(const aiNode& node, ModelFormat format) {
    aiMatrix4x4 placement;
    for (const aiNode* step = &node; step != nullptr; step = step->mParent) {
        if (step->mParent == nullptr && format == ModelFormat::collada) break;
        // Each parent goes on the left: a node N under P under root R gives R * P * N.
        placement = step->mTransformation * placement;
    }
    return placement;
}

aiMatrix4x4 geometry_offset(const aiNode& node) {
    aiMatrix4x4 offset;
    const std::string helper = std::string(node.mName.C_Str()) + "_$AssimpFbx$_Geometric";
    // Stops at the first ancestor that is no helper of this node, so the offset stays identity
    // when the direct parent is none.
    for (const aiNode* up = node.mParent; up != nullptr && std::string_view(up->mName.C_Str()).starts_with(helper);
         up = up->mParent)
        offset = up->mTransformation * offset;
    return offset;
}

}  // namespace model
