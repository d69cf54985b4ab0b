// The geometry of a Mesh object: its vertex channels (positions, normals,
// tangents, colours, UV sets, bone weights), the index buffer cut into
// sub-meshes, and the bind poses and name hashes of its bones, decoded from
// the vertex data of any engine release the reader supports (or from the
// compressed mesh, or from vertex data streamed into a resource file of the
// same bundle). Every index is checked against the vertex count and every
// size against the data that holds it, so that code drawing or exporting a
// mesh can trust what it gets.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cairn {

class ObjectInfo;
class ObjectValue;
class SharedBytes;

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;
    bool operator==(const Vector3&) const = default;
};

struct Vector2 {
    float x = 0;
    float y = 0;
    bool operator==(const Vector2&) const = default;
};

struct Vector4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
    bool operator==(const Vector4&) const = default;
};

// A vertex colour, each component from 0 to 1.
struct Color {
    float r = 1;
    float g = 1;
    float b = 1;
    float a = 1;
    bool operator==(const Color&) const = default;
};

// Up to four bones per vertex: indices into the mesh's bones (bind_poses /
// bone_name_hashes) and their weights; unused places weigh 0.
struct BoneWeights {
    std::array<float, 4> weights{};
    std::array<std::uint32_t, 4> bones{};
    bool operator==(const BoneWeights&) const = default;
};

// An axis-aligned box, as its two corners.
struct Bounds {
    Vector3 min;
    Vector3 max;

    // The box the engine stores as a centre and a half size (m_Center,
    // m_Extent).
    static Bounds from_center_extent(const Vector3& center, const Vector3& extent);
    Vector3 center() const;
    Vector3 extent() const;
    Vector3 size() const;
    // Grows the box to hold the point. Inline: the bounds of a mesh call it
    // once per vertex or index.
    void add(const Vector3& point) {
        min = {std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z)};
        max = {std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z)};
    }
    bool operator==(const Bounds&) const = default;
};

// How a sub-mesh's indices make primitives (the engine's topology numbers).
enum class MeshTopology : std::int32_t {
    Triangles = 0,
    TriangleStrip = 1,
    Quads = 2,
    Lines = 3,
    LineStrip = 4,
    Points = 5,
};

struct SubMeshGeometry {
    // The sub-mesh's indices are indices[first_index, first_index + index_count).
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    MeshTopology topology = MeshTopology::Triangles;
    // The box the engine stored for the sub-mesh (localAABB), where the
    // release stores one.
    std::optional<Bounds> stored_bounds;
};

// A bind pose: the 16 elements e00 … e33 in stored order (row by row).
using Matrix4x4 = std::array<float, 16>;

// What the pairing of two meshes is judged by: their counts and the box of
// their positions, without the vertex and index arrays.
struct MeshOutline {
    std::size_t submesh_count = 0;
    std::size_t bone_count = 0;
    // The box spanned by all positions; none for a mesh without vertices.
    std::optional<Bounds> bounds;

    bool operator==(const MeshOutline&) const = default;
};

struct MeshGeometry {
    std::int64_t path_id = 0;
    std::string name;
    std::vector<Vector3> positions;
    // One per position, or none when the mesh stores no normals.
    std::vector<Vector3> normals;
    // One per position, or none; w is the handedness sign (+1 or -1).
    std::vector<Vector4> tangents;
    // One per position, or none.
    std::vector<Color> colors;
    // uvs[k] is UV set k (channel UV0, UV1, …), each one per position or
    // empty for a set the mesh lacks; no trailing empty sets.
    std::vector<std::vector<Vector2>> uvs;
    // One per position, or none for a rigid mesh. Every bone named by a
    // non-zero weight is one of the mesh's bones.
    std::vector<BoneWeights> skin;
    // The sub-meshes' indices one after the other, each with its sub-mesh's
    // base vertex added: every index names an element of `positions`.
    std::vector<std::uint32_t> indices;
    std::vector<SubMeshGeometry> submeshes;
    std::vector<Matrix4x4> bind_poses;
    // m_BoneNameHashes: one per bone where the release stores them.
    std::vector<std::uint32_t> bone_name_hashes;
    // m_RootBoneNameHash, where the release stores it.
    std::optional<std::uint32_t> root_bone_name_hash;
    // The box the engine computed from the vertices (m_LocalAABB).
    std::optional<Bounds> stored_bounds;
    // The resource file that m_StreamData names for the vertex data
    // ("archive:/CAB-…/CAB-….resS"), empty when the mesh streams nothing.
    std::string stream_path;

    std::size_t vertex_count() const { return positions.size(); }
    std::size_t bone_count() const { return bind_poses.size(); }
    // Triangles made by all sub-meshes: a third of a triangle list's
    // indices, two per quad, the non-degenerate triangles of a strip; lines
    // and points make none.
    std::uint64_t triangle_count() const;
    // The box spanned by all positions; none for a mesh without vertices.
    std::optional<Bounds> bounds() const;
    MeshOutline outline() const { return {submeshes.size(), bone_count(), bounds()}; }
    // The box spanned by the vertices the sub-mesh's indices name; none when
    // it has no indices.
    std::optional<Bounds> bounds(const SubMeshGeometry& submesh) const;
    // The sub-mesh's triangles as three indices into `positions` each.
    std::vector<std::array<std::uint32_t, 3>> triangles(const SubMeshGeometry& submesh) const;
    // Every triangle of every sub-mesh, counted as triangle_count() counts
    // them.
    std::vector<std::array<std::uint32_t, 3>> triangles() const;
};

// The engine release that wrote a file ("2018.4.2f1" is 2018.4).
struct EngineRelease {
    int major = 0;
    int minor = 0;
    auto operator<=>(const EngineRelease&) const = default;
};

// The release named at the start of a generator version text, or none when
// the text does not begin with "major.minor".
std::optional<EngineRelease> parse_release(std::string_view version);

// The geometry of a Mesh object, decoded by its type tree. Failures of the
// object's decoding pass through; geometry that does not fit its own counts
// fails with FormatError, and vertex data of a layout the reader does not
// know (the separate streams of releases before 5.0) with UnsupportedError.
MeshGeometry decode_mesh(const ObjectInfo& info);
// The same from the object's value, already decoded as info.read() decodes
// it, so that a caller that has it decodes nothing twice.
MeshGeometry decode_mesh(const ObjectInfo& info, const ObjectValue& decoded);
// The same from an already decoded Mesh value (a Mesh wrapper or a record
// with its fields) written by `release`; vertex data streamed from a
// resource is read through the asset that the decoder found for it. Newer
// layouts are assumed when the release is unknown.
MeshGeometry decode_mesh(const ObjectValue& mesh, std::optional<EngineRelease> release);

// The outline of a Mesh object from its value, decoded as info.read()
// decodes it: what decode_mesh(info, decoded).outline() gives, with the
// same checks and failures, but without building the arrays, so it costs
// little more than one pass over the positions and indices.
MeshOutline outline_mesh(const ObjectInfo& info, const ObjectValue& decoded);

// The fields of a Mesh that outline_mesh reads, its name and its stream path
// among them: a value holding only these (as SelectedFields decodes it)
// outlines exactly as the whole value does.
const std::vector<std::vector<std::string>>& outline_fields();

// What a load reads of a Mesh object to pair it: its name, the path of the
// resource file its vertex data streams from, and its outline.
struct MeshSummary {
    std::string name;
    // m_StreamData's path; none where the release stores no m_StreamData.
    std::optional<std::string> stream_path;
    MeshOutline outline;

    bool operator==(const MeshSummary&) const = default;
};

// Summarizes Mesh objects straight from their stored bytes, walking each by
// a plan made once per type tree and reading the few fields the outline
// needs where they lie, without decoding any into values.
class MeshSummarizer {
public:
    MeshSummarizer();
    ~MeshSummarizer();
    MeshSummarizer(const MeshSummarizer&) = delete;
    MeshSummarizer& operator=(const MeshSummarizer&) = delete;

    // The summary of the mesh whose stored bytes are `stored`: the name and
    // stream path that its decoded fields hold and what outline_mesh gives
    // for them. None, rather than a failure, whenever anything is out of
    // the ordinary: any check that fails, a layout this reading does not
    // know, vertex data that is streamed or compressed. The decoded fields
    // then give the result or the failure.
    std::optional<MeshSummary> summarize(const ObjectInfo& info, const SharedBytes& stored);

private:
    struct Layouts;
    std::unique_ptr<Layouts> layouts_;
};

}  // namespace cairn
