/*
 * Joins the primitives of one mesh object into a single engine-space geometry. Each add appends
 * the mapped vertices, then the triangles as a new sub-mesh, then the bone influences, with
 * indices shifted by the vertices already held. An optional channel stays empty until some
 * primitive brings it, and is then padded to line up with the positions. The finish step pads once
 * more, reduces the influences to skin weights and moves the geometry out, so it comes once, after
 * the last add.
 */
#include "model/mesh_builder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cairn/bundle_rename.hpp"
#include "cairn/errors.hpp"
#include "cairn/repr.hpp"

namespace model {

namespace {

constexpr std::size_t kWeightsPerVertex = 4;

cairn::Vector3 engine_vector(const aiVector3D& v) { return {v.x, v.y, v.z}; }

// A zero, infinite or NaN length gives the vector back as it came, since dividing by it would
// yield no direction.
aiVector3D unit(const aiVector3D& v) {
    const float length = v.Length();
    return length > 0 && std::isfinite(length) ? v / length : v;
}

cairn::Matrix4x4 engine_matrix(const aiMatrix4x4& m) {
    return {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4, m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
}

template <class T>
void fill_to(std::vector<T>& channel, std::size_t size, const T& value) {
    if (channel.size() < size) channel.resize(size, value);
}

// The strongest four influences of a vertex, their weights summing to one.
cairn::BoneWeights strongest_weights(std::vector<std::pair<float, std::uint32_t>>& influences) {
    const std::size_t kept = std::min(influences.size(), kWeightsPerVertex);
    std::partial_sort(influences.begin(), influences.begin() + static_cast<std::ptrdiff_t>(kept), influences.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    float total = 0;
    for (std::size_t i = 0; i < kept; ++i) total += influences[i].first;
    cairn::BoneWeights weights;
    for (std::size_t i = 0; i < kept; ++i) {
        // Weights 4, 2, 1, 1 and 0.5 keep the first four, total 8, and become 0.5, 0.25, 0.125 and
        // 0.125. Without influences the loop does not run, so nothing is divided by zero.
        weights.weights[i] = influences[i].first / total;
        weights.bones[i] = influences[i].second;
    }
    return weights;
}

}  // namespace

MeshBuilder::VertexMap::VertexMap(const aiMatrix4x4& map) : points(map), directions(map) {
    normals = directions;
    // The inverse transpose keeps normals at right angles to the surface under uneven scaling:
    // with X doubled, normal (1, 1, 0) becomes (0.5, 1, 0), still perpendicular to the edge (1,
    // -1, 0) mapped to (2, -1, 0).
    normals.Inverse().Transpose();
    mirrors = directions.Determinant() < 0;
}

// Inverse works in place, hence the copy of `vertex_map`. `unmap_` leads engine-space vertices
// back to the mesh's own coordinates, where bone offsets start.
MeshBuilder::MeshBuilder(const aiMatrix4x4& scene_map, const aiMatrix4x4& vertex_map)
    : map_(vertex_map), bind_map_(scene_map), unmap_(aiMatrix4x4(vertex_map).Inverse()) {}

void MeshBuilder::reserve(std::size_t vertices, std::size_t indices, std::size_t uv_sets) {
    geometry_.positions.reserve(vertices);
    geometry_.normals.reserve(vertices);
    geometry_.indices.reserve(indices);
    geometry_.uvs.resize(uv_sets);
    for (auto& set : geometry_.uvs) set.reserve(vertices);
}

void MeshBuilder::add(const PrimitiveData& primitive) {
    const std::size_t base = geometry_.positions.size();
    // Subtracting from the limit avoids an overflowing sum; `base` cannot exceed the limit because
    // earlier calls passed the same test. The casts of `base` below therefore lose nothing.
    if (primitive.positions.size() > std::numeric_limits<std::uint32_t>::max() - base)
        throw cairn::FormatError("The mesh " + cairn::repr(std::string(primitive.name)) +
                                 " has more vertices than 32-bit indices can name");
    add_vertices(primitive, base);
    add_triangles(primitive, static_cast<std::uint32_t>(base));
    add_bones(primitive, static_cast<std::uint32_t>(base));
}

void MeshBuilder::add_vertices(const PrimitiveData& primitive, std::size_t base) {
    const std::size_t count = primitive.positions.size();
    auto& g = geometry_;
    for (std::size_t i = 0; i < count; ++i) {
        const aiVector3D position = map_.points * primitive.positions[i];
        if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
            throw cairn::FormatError("The mesh " + cairn::repr(std::string(primitive.name)) + "'s vertex " +
                                     std::to_string(i) + " lies at no finite position");
        g.positions.push_back(engine_vector(position));
    }
    const bool has_normals = !primitive.normals.empty();
    if (has_normals) {
        // Earlier primitives without normals get default ones first: after 10 such vertices, this
        // primitive's first normal lands at index 10, beside its position.
        fill_to(g.normals, base, {});
        for (std::size_t i = 0; i < count; ++i)
            g.normals.push_back(engine_vector(unit(map_.normals * primitive.normals[i])));
    }
    if (!primitive.tangents.empty()) {
        fill_to(g.tangents, base, {1, 0, 0, 1});
        for (std::size_t i = 0; i < count; ++i) {
            const aiVector3D tangent = unit(map_.directions * primitive.tangents[i]);
            const aiVector3D bitangent = map_.directions * primitive.bitangents[i];
            // Only the sign of the product below counts, so this normal needs no unit length. With
            // X mirrored, normal (0, 0, 1), tangent (1, 0, 0) and bitangent (0, 1, 0) give -1;
            // unmirrored they give 1. Without normals the product is zero and the sign 1.
            const aiVector3D normal = has_normals ? map_.normals * primitive.normals[i] : aiVector3D();
            const float handedness = ((normal ^ tangent) * bitangent) < 0 ? -1.0f : 1.0f;
            g.tangents.push_back({tangent.x, tangent.y, tangent.z, handedness});
        }
    }
    if (!primitive.colors.empty()) {
        fill_to(g.colors, base, {});
        for (const aiColor4D& c : primitive.colors) g.colors.push_back({c.r, c.g, c.b, c.a});
    }
    const std::size_t sets = primitive.uvs.size();
    if (g.uvs.size() < sets) g.uvs.resize(sets);
    for (std::size_t set = 0; set < sets; ++set) {
        if (primitive.uvs[set].empty()) continue;
        fill_to(g.uvs[set], base, {});
        for (const aiVector3D& uv : primitive.uvs[set]) g.uvs[set].push_back({uv.x, uv.y});
    }
}

void MeshBuilder::add_triangles(const PrimitiveData& primitive, std::uint32_t base) {
    cairn::SubMeshGeometry submesh;
    submesh.first_index = static_cast<std::uint32_t>(geometry_.indices.size());
    // A mirroring map turns the triangle, so that its front stays its front.
    const std::size_t second = map_.mirrors ? 2 : 1;
    const std::size_t third = map_.mirrors ? 1 : 2;
    const auto& corners = primitive.triangles;
    const std::size_t triangles = corners.size() / 3;
    geometry_.indices.resize(submesh.first_index + triangles * 3);
    std::uint32_t* out = geometry_.indices.data() + submesh.first_index;
    for (std::size_t t = 0; t < triangles * 3; t += 3, out += 3) {
        // With `base` 10, corners 0, 1, 2 become 10, 11, 12, or 10, 12, 11 under a mirroring map.
        out[0] = base + corners[t];
        out[1] = base + corners[t + second];
        out[2] = base + corners[t + third];
    }
    submesh.index_count = static_cast<std::uint32_t>(geometry_.indices.size()) - submesh.first_index;
    geometry_.submeshes.push_back(submesh);
}

void MeshBuilder::add_bones(const PrimitiveData& primitive, std::uint32_t base) {
    for (const PrimitiveData::Bone& bone : primitive.bones) {
        // A bone's number is its place in both `bone_names_` and `bind_poses`. A path named by an
        // earlier primitive keeps its number and its first bind pose.
        auto [entry, added] = bone_numbers_.try_emplace(bone.path, static_cast<std::uint32_t>(bone_names_.size()));
        if (added) {
            bone_names_.push_back(bone.path);
            // The bind pose takes engine-space vertices to the bone's space,
            // itself expressed in engine space.
            geometry_.bind_poses.push_back(engine_matrix(bind_map_ * bone.offset * unmap_));
        }
        for (const aiVertexWeight& weight : bone.weights) {
            // The negated test skips a NaN weight too. What remains is above zero, and so is the
            // total that strongest_weights divides by.
            if (weight.mVertexId >= primitive.positions.size() || !(weight.mWeight > 0)) continue;
            const std::size_t vertex = base + weight.mVertexId;
            // Grows to cover all positions so far, which is why the vertices must be added before
            // the bones.
            if (influences_.size() <= vertex) influences_.resize(geometry_.positions.size());
            influences_[vertex].emplace_back(weight.mWeight, entry->second);
        }
    }
}

ModelMesh MeshBuilder::finish(std::string name) {
    const std::size_t size = geometry_.positions.size();
    if (!geometry_.normals.empty()) fill_to(geometry_.normals, size, {});
    if (!geometry_.tangents.empty()) fill_to(geometry_.tangents, size, {1, 0, 0, 1});
    if (!geometry_.colors.empty()) fill_to(geometry_.colors, size, {});
    // An empty set between filled ones stays, so that later sets keep their numbers; only empty
    // ones at the end are dropped.
    for (auto& set : geometry_.uvs)
        if (!set.empty()) fill_to(set, size, {});
    while (!geometry_.uvs.empty() && geometry_.uvs.back().empty()) geometry_.uvs.pop_back();
    if (!bone_names_.empty()) {
        geometry_.skin.reserve(size);
        // Primitives without weights may leave this list short, and the skin needs one entry per
        // vertex.
        influences_.resize(size);
        for (auto& influences : influences_) geometry_.skin.push_back(strongest_weights(influences));
        for (const std::string& bone : bone_names_) geometry_.bone_name_hashes.push_back(cairn::bone_name_hash(bone));
    }
    geometry_.name = name;
    return {std::move(name), std::move(geometry_), std::move(bone_names_)};
}

}  // namespace model
