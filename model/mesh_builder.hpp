// The engine-space geometry of one mesh object, made from its primitives as
// any model reader gives them: arrays in the file's own coordinates, mapped
// into the engine's space here.
#pragma once

#include <assimp/color4.h>
#include <assimp/matrix4x4.h>
#include <assimp/mesh.h>
#include <assimp/vector3.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/model_file.hpp"

namespace model {

// One primitive of a mesh object: every array has `positions.size()`
// elements or none, every index of `triangles` names one of them.
struct PrimitiveData {
    // For messages.
    std::string_view name;
    std::span<const aiVector3D> positions;
    std::span<const aiVector3D> normals;
    // Each with its bitangent; the handedness is the side the bitangent lies
    // on.
    std::span<const aiVector3D> tangents;
    std::span<const aiVector3D> bitangents;
    // Colour set 0.
    std::span<const aiColor4D> colors;
    // Every UV set, (u, v) in x and y.
    std::vector<std::span<const aiVector3D>> uvs;
    // Three corners per triangle, each turning counter-clockwise seen from
    // its front.
    std::span<const std::uint32_t> triangles;

    struct Bone {
        // The bone's path of node names (see ModelMesh::bone_names).
        std::string path;
        // From the mesh's space to the bone's, in the file's coordinates.
        aiMatrix4x4 offset;
        std::span<const aiVertexWeight> weights;
    };
    std::vector<Bone> bones;
};

// Collects one node's primitives into one geometry, one sub-mesh each.
class MeshBuilder {
public:
    // `scene_map` takes the file's coordinates to the engine's; `vertex_map`
    // takes the mesh's own coordinates there (scene_map with the node's
    // placement or geometry offset).
    MeshBuilder(const aiMatrix4x4& scene_map, const aiMatrix4x4& vertex_map);

    // Makes room for this many vertices and indices in all, in at most
    // `uv_sets` UV sets.
    void reserve(std::size_t vertices, std::size_t indices, std::size_t uv_sets);
    void add(const PrimitiveData& primitive);
    ModelMesh finish(std::string name);

private:
    void add_vertices(const PrimitiveData& primitive, std::size_t base);
    void add_triangles(const PrimitiveData& primitive, std::uint32_t base);
    void add_bones(const PrimitiveData& primitive, std::uint32_t base);

    // The linear part of an affine map, and the map of its normals.
    struct VertexMap {
        aiMatrix4x4 points;
        aiMatrix3x3 directions;
        aiMatrix3x3 normals;
        bool mirrors = false;

        explicit VertexMap(const aiMatrix4x4& map);
    };

    VertexMap map_;
    aiMatrix4x4 bind_map_;
    aiMatrix4x4 unmap_;
    cairn::MeshGeometry geometry_;
    // Per vertex: every (weight, bone) the primitives give it.
    std::vector<std::vector<std::pair<float, std::uint32_t>>> influences_;
    std::vector<std::string> bone_names_;
    std::map<std::string, std::uint32_t> bone_numbers_;
};

}  // namespace model
