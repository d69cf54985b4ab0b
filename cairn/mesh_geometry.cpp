#include "cairn/mesh_geometry.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "cairn/asset.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/errors.hpp"
#include "cairn/mesh_formats.hpp"
#include "cairn/object_info.hpp"
#include "cairn/selected_fields.hpp"
#include "cairn/streamed_data.hpp"
#include "cairn/type.hpp"
#include "cairn/type_names.hpp"
#include "cairn/value.hpp"
#include "cairn/vertex_format.hpp"

namespace cairn {

// ---- Bounds ----

Bounds Bounds::from_center_extent(const Vector3& center, const Vector3& extent) {
    // The extent is half the box's size, so center 1 and extent 2 give -1 to 3 on an axis. A
    // negative extent would leave min above max; it is not reordered here.
    return {{center.x - extent.x, center.y - extent.y, center.z - extent.z},
            {center.x + extent.x, center.y + extent.y, center.z + extent.z}};
}

// The inverse of from_center_extent, up to rounding: -1 to 3 gives center 1 and extent 2.
Vector3 Bounds::center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2}; }
Vector3 Bounds::extent() const { return {(max.x - min.x) / 2, (max.y - min.y) / 2, (max.z - min.z) / 2}; }
// The full edge lengths, twice the extent.
Vector3 Bounds::size() const { return {max.x - min.x, max.y - min.y, max.z - min.z}; }

// ---- Triangles ----

namespace {

// Calls `emit`(a, b, c) for every triangle of the sub-mesh.
template <class Emit>
void for_each_triangle(std::span<const std::uint32_t> idx, MeshTopology topology, Emit&& emit) {
    // The loops below test i + 2 < n rather than i < n - 2, since n is unsigned and n - 2 would
    // wrap for fewer than two indices. Leftover indices that do not fill a whole triangle or quad
    // are dropped.
    const std::size_t n = idx.size();
    switch (topology) {
    case MeshTopology::Triangles:
        for (std::size_t i = 0; i + 2 < n; i += 3) emit(idx[i], idx[i + 1], idx[i + 2]);
        break;
    case MeshTopology::TriangleStrip:
        // Strips join their runs with degenerate triangles, which draw
        // nothing; every second triangle turns the other way.
        for (std::size_t i = 0; i + 2 < n; ++i) {
            // The strip 0, 1, 2, 3 gives (0, 1, 2), then (1, 2, 3) turned into (2, 1, 3), so both
            // face the same way.
            std::uint32_t a = idx[i], b = idx[i + 1];
            const std::uint32_t c = idx[i + 2];
            if (a == b || b == c || a == c) continue;
            // The parity is that of the position in the strip, not of the triangles emitted:
            // skipped degenerate triangles still count, or every triangle after a join could face
            // the wrong way.
            if (i % 2 == 1) std::swap(a, b);
            emit(a, b, c);
        }
        break;
    case MeshTopology::Quads:
        for (std::size_t i = 0; i + 3 < n; i += 4) {
            // A quad is cut along the diagonal from its first to its third corner: 0, 1, 2, 3
            // becomes (0, 1, 2) and (0, 2, 3). Both halves keep the quad's winding.
            emit(idx[i], idx[i + 1], idx[i + 2]);
            emit(idx[i], idx[i + 2], idx[i + 3]);
        }
        break;
    // Lines and points have no surface, so nothing is emitted and such sub-meshes count as zero
    // triangles.
    case MeshTopology::Lines:
    case MeshTopology::LineStrip:
    case MeshTopology::Points: break;
    }
}

// The range is in elements of mesh.indices, not in the stored index buffer. subspan does not check
// it, so first_index + index_count must not pass the end of the list; read_submeshes sets both to
// match what it appended.
std::span<const std::uint32_t> indices_of(const MeshGeometry& mesh, const SubMeshGeometry& submesh) {
    return std::span(mesh.indices).subspan(submesh.first_index, submesh.index_count);
}

}  // namespace

// Must agree with what triangles() emits, since that call reserves its output from this count.
std::uint64_t MeshGeometry::triangle_count() const {
    std::uint64_t count = 0;
    for (const auto& submesh : submeshes) {
        if (submesh.topology == MeshTopology::Triangles) {
            // A plain list needs no walk: the division drops leftovers just as the loop does, so 8
            // indices make 2 triangles. Strips must be walked because their degenerate triangles
            // are found only by comparing the indices.
            count += submesh.index_count / 3;
            continue;
        }
        for_each_triangle(indices_of(*this, submesh), submesh.topology, [&](auto, auto, auto) { ++count; });
    }
    return count;
}

namespace {

// Appends without clearing `out`, which lets triangles() gather all sub-meshes into one list in
// their stored order.
void append_triangles(const MeshGeometry& mesh, const SubMeshGeometry& submesh,
                      std::vector<std::array<std::uint32_t, 3>>& out) {
    for_each_triangle(indices_of(mesh, submesh), submesh.topology,
                      [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
                          out.push_back({a, b, c});
                      });
}

}  // namespace

std::vector<std::array<std::uint32_t, 3>> MeshGeometry::triangles(const SubMeshGeometry& submesh) const {
    std::vector<std::array<std::uint32_t, 3>> out;
    append_triangles(*this, submesh, out);
    return out;
}

std::vector<std::array<std::uint32_t, 3>> MeshGeometry::triangles() const {
    std::vector<std::array<std::uint32_t, 3>> out;
    // Counts first so that the list is allocated once; the price is a second walk over strips and
    // quads.
    out.reserve(triangle_count());
    for (const auto& submesh : submeshes) append_triangles(*this, submesh, out);
    return out;
}

// Computed from every position, whether or not an index uses it, and independent of stored_bounds.
// A mesh without vertices has no box, which differs from a box of size zero around a single point.
std::optional<Bounds> MeshGeometry::bounds() const {
    if (positions.empty()) return std::nullopt;
    // Starts at the first point so that the box holds nothing but the mesh's own positions.
    Bounds box{positions.front(), positions.front()};
    for (const auto& position : positions) box.add(position);
    return box;
}

// Covers just the vertices the sub-mesh's indices name, so it can be smaller than the whole mesh's
// box. It goes by indices rather than triangles, so line and point sub-meshes get a box too. Each
// index must be below positions.size(), which decoding has checked.
std::optional<Bounds> MeshGeometry::bounds(const SubMeshGeometry& submesh) const {
    const auto idx = indices_of(*this, submesh);
    if (idx.empty()) return std::nullopt;
    Bounds box{positions[idx.front()], positions[idx.front()]};
    for (const std::uint32_t index : idx) box.add(positions[index]);
    return box;
}

// ---- Engine releases ----

std::optional<EngineRelease> parse_release(std::string_view version) {
    // Reads the first two numbers and ignores the rest: "2019.4.1f1" gives 2019 and 4. A text
    // without a dot right after the first number, or without a number after the dot, gives
    // nothing, and the caller then falls back to a default release.
    EngineRelease release;
    const char* const end = version.data() + version.size();
    const auto major = std::from_chars(version.data(), end, release.major);
    // The test for the end comes before the dereference, because a version such as "2019" leaves
    // the pointer one past the last character.
    if (major.ec != std::errc() || major.ptr == end || *major.ptr != '.') return std::nullopt;
    const auto minor = std::from_chars(major.ptr + 1, end, release.minor);
    if (minor.ec != std::errc()) return std::nullopt;
    return release;
}

namespace {

using ByteSpan = std::span<const std::uint8_t>;

// ---- Decoded fields ----

using engine::fields_of;
using namespace vertex_format;

constexpr std::uint64_t kFieldLimit = std::numeric_limits<std::uint32_t>::max();

// The value of the integer field `name`, which must lie in [0, limit].
std::uint64_t unsigned_value(std::int64_t value, std::string_view name, std::uint64_t limit = kFieldLimit) {
    if (value < 0 || static_cast<std::uint64_t>(value) > limit)
        throw FormatError("Mesh field " + repr(name) + " holds " + std::to_string(value) + ", outside 0 to " +
                          std::to_string(limit));
    return static_cast<std::uint64_t>(value);
}

std::uint64_t unsigned_field(const ValueRecord& record, std::string_view name, std::uint64_t limit = kFieldLimit) {
    return unsigned_value(record.at(name).as_int(), name, limit);
}

float float_field(const ValueRecord& record, std::string_view name) {
    return static_cast<float>(record.at(name).as_float());
}

Vector3 vector_of(const ObjectValue& value) {
    const ValueRecord& record = fields_of(value, "A vector field");
    return {float_field(record, "x"), float_field(record, "y"), float_field(record, "z")};
}

// The stored form is a center and a half size; it becomes corner points here so that stored and
// computed bounds have the same form.
Bounds bounds_of(const ObjectValue& aabb) {
    const ValueRecord& record = fields_of(aabb, "A bounds field");
    return Bounds::from_center_extent(vector_of(record.at("m_Center")), vector_of(record.at("m_Extent")));
}

std::string text_of(const ObjectValue& value) { return std::string(string_bytes(value)); }

// The numbers of one entry of m_VertexData's channel table, each checked
// as it is read.
struct ChannelNumbers {
    std::uint64_t stream = 0;
    std::uint64_t offset = 0;
    std::uint64_t dimension = 0;
};

Channel channel_from(const ChannelNumbers& numbers, std::uint64_t format, std::size_t place, EngineRelease release) {
    Channel channel;
    channel.stream = static_cast<std::uint32_t>(numbers.stream);
    channel.offset = static_cast<std::uint32_t>(numbers.offset);
    channel.dimension = static_cast<std::uint32_t>(numbers.dimension & mesh_formats::dimension_mask);
    channel.component = component_of(format, place, release);
    return channel;
}

Channel channel_of(const ObjectValue& value, std::size_t place, EngineRelease release) {
    const ValueRecord& record = fields_of(value, "A vertex channel");
    const ChannelNumbers numbers{.stream = unsigned_field(record, "stream"),
                                 .offset = unsigned_field(record, "offset"),
                                 .dimension = unsigned_field(record, "dimension")};
    return channel_from(numbers, unsigned_field(record, "format"), place, release);
}

// Checks a vertex layout against the vertex data that holds it: every
// stream within the data, and a position channel whenever there are
// vertices.
void check_layout(const VertexLayout& layout, std::uint64_t vertex_count, std::size_t data_bytes) {
    if (layout.bytes > data_bytes)
        throw FormatError("Vertex data of " + std::to_string(vertex_count) + " vertices takes " +
                          std::to_string(layout.bytes) + " bytes, but holds only " + std::to_string(data_bytes));
    if (vertex_count > 0 && !layout.has(mesh_formats::position_channel))
        throw FormatError("Vertex data of " + std::to_string(vertex_count) + " vertices has no position channel");
}

// Calls `visit` with the first N components of the channel's value for
// every vertex in order; components the channel lacks keep `fill`'s values.
template <std::size_t N, class Visit>
void for_each_value(ByteSpan data, const VertexLayout& layout, const Channel& channel, std::uint64_t count,
                    const std::array<float, N>& fill, Visit&& visit) {
    const Stream& stream = layout.streams[channel.stream];
    const std::uint32_t step = component_bytes(channel.component);
    const std::uint32_t used = std::min<std::uint32_t>(channel.dimension, N);
    const std::uint8_t* vertex = data.data() + stream.offset + channel.offset;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::array<float, N> values = fill;
        for (std::uint32_t k = 0; k < used; ++k) values[k] = read_component(vertex + k * step, channel.component);
        visit(values);
        vertex += stream.stride;
    }
}

// The same for the channel's values as vectors; components the channel
// lacks are 0.
template <class Visit>
void for_each_vector(ByteSpan data, const VertexLayout& layout, const Channel& channel, std::uint64_t count,
                     Visit&& visit) {
    for_each_value<3>(data, layout, channel, count, {0, 0, 0}, [&](const std::array<float, 3>& v) {
        visit(Vector3{v[0], v[1], v[2]});
    });
}

// The box of the position channel's values; none without vertices.
std::optional<Bounds> position_bounds(ByteSpan data, const VertexLayout& layout, std::uint64_t count) {
    if (count == 0) return std::nullopt;
    const Channel& channel = layout.channels[mesh_formats::position_channel];
    const auto float_at = [](const std::uint8_t* p) { return std::bit_cast<float>(load_u32(p)); };
    const auto read = [&](const std::uint8_t* p) { return Vector3{float_at(p), float_at(p + 4), float_at(p + 8)}; };
    // Three 32-bit floats, as nearly every mesh stores its positions, are
    // read without a turn through the component formats.
    if (channel.component == Component::Float32 && channel.dimension >= 3) {
        const Stream& stream = layout.streams[channel.stream];
        const std::uint8_t* vertex = data.data() + stream.offset + channel.offset;
        Bounds box{read(vertex), read(vertex)};
        for (std::uint64_t i = 1; i < count; ++i) box.add(read(vertex += stream.stride));
        return box;
    }
    std::optional<Bounds> box;
    for_each_vector(data, layout, channel, count, [&](const Vector3& point) {
        if (box)
            box->add(point);
        else
            box = Bounds{point, point};
    });
    return box;
}

// The channel's values, each made by `make` from N components.
template <class T, std::size_t N, class Make>
std::vector<T> read_values(ByteSpan data, const VertexLayout& layout, const Channel& channel, std::uint64_t count,
                           const std::array<float, N>& fill, Make&& make) {
    std::vector<T> out;
    out.reserve(count);
    for_each_value<N>(data, layout, channel, count, fill,
                      [&](const std::array<float, N>& values) { out.push_back(make(values)); });
    return out;
}

// ---- Packed bit vectors ----

struct PackedBits {
    // The number of packed values, not of vertices: three positions make nine items.
    std::uint64_t items = 0;
    // The width of one item; it is checked only when there are items.
    std::uint32_t bits = 0;
    ByteSpan data;
    // Float vectors only.
    float range = 0;
    // The value that a packed 0 stands for.
    float start = 0;
};

// Reads one packed vector's header and checks that its items fit its bytes, so that the unpack
// functions can run without checks.
PackedBits packed_of(const ValueRecord& compressed, std::string_view name) {
    const ValueRecord& record = fields_of(compressed.at(name), name);
    PackedBits packed;
    packed.items = unsigned_field(record, "m_NumItems");
    packed.bits = static_cast<std::uint32_t>(unsigned_field(record, "m_BitSize"));
    packed.data = record.at("m_Data").as_bytes();
    // Vectors of plain integers may lack this field; range and start then stay 0 and are not used
    // by unpack_integers.
    if (record.contains("m_Range")) {
        packed.range = float_field(record, "m_Range");
        packed.start = float_field(record, "m_Start");
    }
    // An empty vector returns before the width check, so a width of 0 is accepted there. The
    // result may therefore carry any width when it has no items.
    if (packed.items == 0) return packed;
    if (packed.bits == 0 || packed.bits > mesh_formats::max_packed_bits)
        throw FormatError("Compressed mesh field " + repr(name) + " packs its " + std::to_string(packed.items) +
                          " items in " + std::to_string(packed.bits) + " bits each (1 to " +
                          std::to_string(mesh_formats::max_packed_bits) + " allowed)");
    // Compared in bits. The item count is below 2^32 and the width at most 32, so the product
    // cannot overflow 64 bits.
    if (packed.items * packed.bits > std::uint64_t{packed.data.size()} * 8)
        throw FormatError("Compressed mesh field " + repr(name) + " holds " + std::to_string(packed.items) +
                          " items of " + std::to_string(packed.bits) + " bits, but only " +
                          std::to_string(packed.data.size()) + " bytes");
    return packed;
}

// Items are packed one after the other, lowest bit first.
std::vector<std::uint32_t> unpack_integers(const PackedBits& packed) {
    std::vector<std::uint32_t> out(packed.items);
    std::uint64_t bit = 0;
    for (auto& item : out) {
        std::uint32_t value = 0;
        // Each turn takes what is left of the current byte or of the item, whichever is less. With
        // 5-bit items in the bytes 0xA3 0x02, the first item is the low five bits, 3. The second
        // takes the top three bits of 0xA3, 5, then the low two bits of 0x02, 2, shifted up by 3:
        // 5 + 16 = 21.
        for (std::uint32_t got = 0; got < packed.bits;) {
            const std::uint32_t shift = bit & 7;
            const std::uint32_t take = std::min(packed.bits - got, 8 - shift);
            value |= ((std::uint32_t{packed.data[bit >> 3]} >> shift) & ((1u << take) - 1)) << got;
            got += take;
            bit += take;
        }
        item = value;
    }
    return out;
}

// Each item is a fraction of the range above the start, in steps of
// 1 / (2^bits - 1).
std::vector<float> unpack_floats(const PackedBits& packed) {
    // Call this only with at least one item: packed_of leaves the width of an empty vector
    // unchecked, and the shift and division below need it to lie in 1 to 32. Both callers have
    // made sure of that.
    const std::vector<std::uint32_t> integers = unpack_integers(packed);
    // The shift is done in 64 bits because a width of 32 would overflow a 32-bit one. With 8 bits,
    // range 2 and start -1, the item 0 gives -1 and 255 gives 1.
    const float scale = packed.range / static_cast<float>((std::uint64_t{1} << packed.bits) - 1);
    std::vector<float> out(integers.size());
    std::ranges::transform(integers, out.begin(),
                           [&](std::uint32_t value) { return static_cast<float>(value) * scale + packed.start; });
    return out;
}

// ---- Index buffer ----

// The indices the sub-meshes take their ranges from: the index buffer's
// bytes, or the integers of a compressed mesh's m_Triangles.
struct IndexSource {
    ByteSpan bytes;
    // Also needed when the indices come unpacked, since the sub-meshes still state their start in
    // bytes of this width.
    std::uint32_t index_bytes = 2;
    std::vector<std::uint32_t> unpacked;
    bool use_unpacked = false;

    // Counted in indices, not bytes; leftover bytes that make no whole index are not counted.
    std::uint64_t size() const { return use_unpacked ? unpacked.size() : bytes.size() / index_bytes; }
    // Does not check `i`; read_submeshes compares its ranges with size() first.
    std::uint32_t operator[](std::uint64_t i) const {
        if (use_unpacked) return unpacked[i];
        const std::uint8_t* p = bytes.data() + i * index_bytes;
        return index_bytes == 4 ? load_u32(p) : load_u16(p);
    }
};

// The bytes of one index in the format m_IndexFormat holds (16-bit where the
// release stores none).
std::uint32_t index_bytes_for(std::int64_t value) {
    if (value == mesh_formats::index_format_16bit) return 2;
    if (value == mesh_formats::index_format_32bit) return 4;
    throw FormatError("Mesh index format " + std::to_string(value) + " is neither 16-bit (0) nor 32-bit (1)");
}

MeshTopology topology_of(std::uint64_t value, std::size_t submesh) {
    // Must come before the cast, since the switch in for_each_triangle handles only the named
    // topologies and would silently emit nothing for another number.
    if (value > static_cast<std::uint64_t>(MeshTopology::Points))
        throw FormatError("Sub-mesh " + std::to_string(submesh) + " has topology " + std::to_string(value) +
                          ", which is none of 0 to 5");
    return static_cast<MeshTopology>(value);
}

// ---- Sub-meshes ----

// The fields of one sub-mesh, each checked as it is read.
struct SubMeshFields {
    std::uint64_t first_byte = 0;
    std::uint64_t index_count = 0;
    MeshTopology topology = MeshTopology::Triangles;
    std::uint64_t base_vertex = 0;
    std::optional<Bounds> stored_bounds;
};

// Takes indices only to check them.
struct IndexChecker {
    void reserve(std::size_t) {}
    void push_back(std::uint32_t) {}
};

// The `count` sub-meshes whose fields `fields_at`(place) reads, each
// checked against the index buffer and every index against the vertex
// count; `indices` (a vector, or an IndexChecker) gets their indices one
// after the other, each with its sub-mesh's base vertex added.
template <class FieldsAt, class Indices>
std::vector<SubMeshGeometry> checked_submeshes(std::size_t count, const IndexSource& source, std::uint64_t vertex_count,
                                               FieldsAt&& fields_at, Indices& indices) {
    // The sub-meshes take at most every index once (checked below).
    indices.reserve(source.size());
    std::vector<SubMeshGeometry> submeshes;
    std::uint64_t taken = 0;
    for (std::size_t place = 0; place < count; ++place) {
        const SubMeshFields fields = fields_at(place);
        SubMeshGeometry submesh;
        submesh.topology = fields.topology;
        submesh.stored_bounds = fields.stored_bounds;
        if (fields.first_byte % source.index_bytes != 0)
            throw FormatError("Sub-mesh " + std::to_string(place) + " starts at byte " +
                              std::to_string(fields.first_byte) + ", between two " +
                              std::to_string(source.index_bytes) + "-byte indices");
        const std::uint64_t first = fields.first_byte / source.index_bytes;
        const std::uint64_t end = first + fields.index_count;
        if (end > source.size())
            throw FormatError("Sub-mesh " + std::to_string(place) + " takes indices " + std::to_string(first) + " to " +
                              std::to_string(end) + ", past the " + std::to_string(source.size()) +
                              " indices of the mesh");
        // The engine lays sub-meshes one after the other in the index
        // buffer; ranges that add up to more than it holds would only
        // multiply memory.
        submesh.first_index = static_cast<std::uint32_t>(taken);
        submesh.index_count = static_cast<std::uint32_t>(fields.index_count);
        taken += fields.index_count;
        if (taken > source.size())
            throw FormatError("The sub-meshes take " + std::to_string(taken) + " indices, but the mesh holds only " +
                              std::to_string(source.size()));
        for (std::uint64_t i = first; i < end; ++i) {
            const std::uint64_t vertex = std::uint64_t{source[i]} + fields.base_vertex;
            if (vertex >= vertex_count)
                throw FormatError("Sub-mesh " + std::to_string(place) + " index " + std::to_string(i) +
                                  " names vertex " + std::to_string(vertex) + ", but the mesh has " +
                                  std::to_string(vertex_count) + " vertices");
            indices.push_back(static_cast<std::uint32_t>(vertex));
        }
        submeshes.push_back(submesh);
    }
    return submeshes;
}

// ---- The whole mesh ----

class MeshDecoder {
public:
    // Holds a reference to the record, which must outlive the decoder.
    MeshDecoder(const ValueRecord& mesh, EngineRelease release) : mesh_(mesh), release_(release) {}

    MeshGeometry decode() {
        MeshGeometry out = header();
        const Vertices vertices = vertex_source();
        if (vertices.compressed) {
            out.positions = compressed_positions();
            const std::size_t count = out.positions.size();
            out.normals = compressed_normals(count);
            out.tangents = compressed_tangents(count);
            out.colors = compressed_colors(count);
            out.uvs = compressed_uvs(count);
            out.skin = compressed_skin(count);
        } else if (vertices.count > 0) {
            read_channels(vertices, out);
        }
        if (out.skin.empty()) out.skin = skin_array(out.positions.size());
        out.submeshes = read_submeshes(out.positions.size(), out.indices);
        out.bind_poses = read_bind_poses();
        out.bone_name_hashes = read_bone_name_hashes();
        if (const ObjectValue* root = mesh_.find("m_RootBoneNameHash"))
            out.root_bone_name_hash = static_cast<std::uint32_t>(root->as_int());
        keep_skin_within_bones(out);
        return out;
    }

    MeshOutline outline() {
        const MeshGeometry head = header();
        const Vertices vertices = vertex_source();
        MeshOutline out;
        std::uint64_t vertex_count = 0;
        const auto add = [&](const Vector3& position) {
            if (vertex_count++ == 0)
                out.bounds = Bounds{position, position};
            else
                out.bounds->add(position);
        };
        if (vertices.compressed) {
            std::ranges::for_each(compressed_positions(), add);
            // Decoded or sized only for their checks, so that a mesh
            // outlines exactly when it decodes.
            compressed_normals(vertex_count);
            check_compressed_channels();
        } else if (vertices.count > 0) {
            out.bounds = position_bounds(vertices.data, vertices.layout, vertices.count);
            vertex_count = vertices.count;
        }
        IndexChecker checked;
        out.submesh_count = read_submeshes(vertex_count, checked).size();
        out.bone_count = read_bind_poses().size();
        return out;
    }

private:
    const ValueRecord& mesh_;
    EngineRelease release_;
    // Vertex data streamed from a resource file.
    Bytes streamed_;

    // Where the vertices are read from: the vertex data's channels, or the
    // compressed mesh.
    struct Vertices {
        std::uint64_t count = 0;
        ByteSpan data;
        VertexLayout layout;
        bool compressed = false;

        bool has(std::size_t place) const { return layout.has(place); }
        const Channel& channel(std::size_t place) const { return layout.channels[place]; }
    };

    // The name, the stored box and the stream path.
    MeshGeometry header() const {
        MeshGeometry out;
        if (const ObjectValue* name = mesh_.find("m_Name")) out.name = text_of(*name);
        if (const ObjectValue* aabb = mesh_.find("m_LocalAABB")) out.stored_bounds = bounds_of(*aabb);
        if (const ObjectValue* stream = mesh_.find("m_StreamData"))
            out.stream_path = text_of(fields_of(*stream, "m_StreamData").at("path"));
        return out;
    }

    // The compressed mesh, where the release stores one.
    const ValueRecord* compressed() const {
        const ObjectValue* value = mesh_.find("m_CompressedMesh");
        return value ? &fields_of(*value, "m_CompressedMesh") : nullptr;
    }

    // Only the item count matters here, but packed_of also checks the header, so a malformed
    // m_Vertices raises an error already at this point.
    bool has_compressed_vertices() const {
        const ValueRecord* mesh = compressed();
        return mesh && packed_of(*mesh, "m_Vertices").items > 0;
    }

    // The vertex data checked against its layout: every channel within its
    // stream and every stream within the data, and a position channel
    // whenever there are vertices.
    Vertices vertex_source() {
        const ValueRecord& vertex_data = fields_of(mesh_.at("m_VertexData"), "m_VertexData");
        if (vertex_data.contains("m_Streams"))
            throw UnsupportedError(
                "Vertex data with stream records of its own (engine releases before 5.0) is not supported");
        Vertices vertices;
        vertices.count = unsigned_field(vertex_data, "m_VertexCount");
        vertices.data = vertex_data.at("m_DataSize").as_bytes();
        if (vertices.data.empty()) vertices.data = streamed_data();
        if (vertices.data.empty() && has_compressed_vertices()) {
            vertices.compressed = true;
            return vertices;
        }

        vertices.layout = stored_layout(vertex_data, vertices.count, release_);
        check_layout(vertices.layout, vertices.count, vertices.data.size());
        return vertices;
    }

    // The values of the channel at `place`, or none when the vertex data
    // lacks it.
    template <class T, std::size_t N, class Make>
    static std::vector<T> channel_values(const Vertices& vertices, std::size_t place, const std::array<float, N>& fill,
                                         Make&& make) {
        if (!vertices.has(place)) return {};
        return read_values<T, N>(vertices.data, vertices.layout, vertices.channel(place), vertices.count, fill, make);
    }

    // Every channel of plain or streamed vertex data, by its place for the
    // release.
    void read_channels(const Vertices& vertices, MeshGeometry& out) const {
        const mesh_formats::ChannelPlaces places = mesh_formats::channel_places(release_);
        const auto vector3 = [](const auto& v) { return Vector3{v[0], v[1], v[2]}; };
        const auto four = [](const auto& v) { return v; };
        out.positions = channel_values<Vector3, 3>(vertices, mesh_formats::position_channel, {}, vector3);
        out.normals = channel_values<Vector3, 3>(vertices, mesh_formats::normal_channel, {}, vector3);
        out.tangents = channel_values<Vector4, 4>(vertices, places.tangent, {0, 0, 0, 1}, [](const auto& v) {
            return Vector4{v[0], v[1], v[2], v[3]};
        });
        out.colors = channel_values<Color, 4>(vertices, places.color, {1, 1, 1, 1}, [](const auto& v) {
            return Color{v[0], v[1], v[2], v[3]};
        });
        for (std::size_t set = 0; set < places.uv_sets; ++set) {
            auto uv = channel_values<Vector2, 2>(vertices, places.first_uv + set, {}, [](const auto& v) {
                return Vector2{v[0], v[1]};
            });
            if (uv.empty()) continue;
            out.uvs.resize(set + 1);
            out.uvs[set] = std::move(uv);
        }
        if (!places.has_blend_channels || !vertices.has(places.blend_weights) || !vertices.has(places.blend_indices))
            return;
        const auto weights = channel_values<std::array<float, 4>, 4>(vertices, places.blend_weights, {}, four);
        const auto bones = channel_values<std::array<float, 4>, 4>(vertices, places.blend_indices, {}, four);
        out.skin.resize(vertices.count);
        for (std::size_t i = 0; i < out.skin.size(); ++i) {
            out.skin[i].weights = weights[i];
            std::ranges::transform(bones[i], out.skin[i].bones.begin(), bone_number);
        }
    }

    // m_Skin, the bone weights of releases before 2018: one record per
    // vertex, or none.
    std::vector<BoneWeights> skin_array(std::size_t vertex_count) const {
        const ObjectValue* value = mesh_.find("m_Skin");
        if (!value) return {};
        const ValueList& list = value->as_list();
        if (list.size() != vertex_count) return {};
        static constexpr std::array<std::string_view, 4> weight_names{"weight[0]", "weight[1]", "weight[2]",
                                                                      "weight[3]"};
        static constexpr std::array<std::string_view, 4> bone_names{"boneIndex[0]", "boneIndex[1]", "boneIndex[2]",
                                                                    "boneIndex[3]"};
        std::vector<BoneWeights> skin(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            const ValueRecord& record = fields_of(list[i], "A bone influence");
            for (std::size_t k = 0; k < mesh_formats::max_bone_weights; ++k) {
                skin[i].weights[k] = float_field(record, weight_names[k]);
                skin[i].bones[k] = bone_number(static_cast<float>(record.at(bone_names[k]).as_int()));
            }
        }
        return skin;
    }

    // A stored bone index as a bone number; one that names no bone (negative
    // or not whole) becomes a number no mesh has, so that the skin's check
    // drops it.
    static std::uint32_t bone_number(float stored) {
        if (!(stored >= 0) || stored != std::floor(stored) || stored >= 4294967296.0f)
            return std::numeric_limits<std::uint32_t>::max();
        return static_cast<std::uint32_t>(stored);
    }

    // A skin whose weights name bones the mesh lacks is left out, so that
    // code skinning or exporting the mesh can index its bones by any weight;
    // places of weight 0 name bone 0.
    static void keep_skin_within_bones(MeshGeometry& mesh) {
        const std::size_t bones = mesh.bind_poses.size();
        for (auto& vertex : mesh.skin) {
            for (std::size_t k = 0; k < vertex.bones.size(); ++k) {
                if (vertex.weights[k] == 0) {
                    vertex.bones[k] = 0;
                } else if (vertex.bones[k] >= bones) {
                    mesh.skin.clear();
                    return;
                }
            }
        }
    }

    std::vector<std::uint32_t> read_bone_name_hashes() const {
        std::vector<std::uint32_t> hashes;
        if (const ObjectValue* value = mesh_.find("m_BoneNameHashes"))
            for (const ObjectValue& hash : value->as_list())
                hashes.push_back(static_cast<std::uint32_t>(hash.as_int()));
        return hashes;
    }

    // The vertex data that m_StreamData places in a resource file; none
    // when the mesh streams nothing.
    ByteSpan streamed_data() {
        if (const ObjectValue* value = mesh_.find("m_StreamData"))
            read_streamed(*value, "Mesh", "vertex data", streamed_);
        return streamed_;
    }

    // m_CompressedMesh's positions: three packed floats each.
    std::vector<Vector3> compressed_positions() const {
        const PackedBits vertices = packed_of(*compressed(), "m_Vertices");
        if (vertices.items % 3 != 0)
            throw FormatError("Compressed mesh holds " + std::to_string(vertices.items) +
                              " vertex coordinates, not a multiple of 3");
        const std::vector<float> coordinates = unpack_floats(vertices);
        std::vector<Vector3> positions(coordinates.size() / 3);
        for (std::size_t i = 0; i < positions.size(); ++i)
            positions[i] = {coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]};
        return positions;
    }

    // m_CompressedMesh's normals: two packed floats and the sign of the
    // third each. Normals that do not match the vertices one for one are
    // left out: the geometry stands without them.
    std::vector<Vector3> compressed_normals(std::size_t vertex_count) const {
        const ValueRecord& mesh = *compressed();
        const PackedBits normals = packed_of(mesh, "m_Normals");
        const PackedBits signs = packed_of(mesh, "m_NormalSigns");
        if (normals.items != 2 * vertex_count || signs.items != vertex_count) return {};
        return unit_vectors(unpack_floats(normals), unpack_integers(signs), 1);
    }

    // Unit vectors from packed x and y pairs and the sign of each z, the
    // signs `sign_step` apart.
    static std::vector<Vector3> unit_vectors(const std::vector<float>& xy, const std::vector<std::uint32_t>& sign,
                                             std::size_t sign_step) {
        std::vector<Vector3> out(xy.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float x = xy[2 * i], y = xy[2 * i + 1];
            const float z = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
            out[i] = {x, y, sign[sign_step * i] ? z : -z};
        }
        return out;
    }

    // The size checks of the packed channels besides positions and normals.
    void check_compressed_channels() const {
        const ValueRecord& mesh = *compressed();
        for (const std::string_view name : {"m_UV", "m_Tangents", "m_TangentSigns", "m_Weights", "m_BoneIndices"})
            packed_of(mesh, name);
        if (mesh.contains("m_FloatColors")) packed_of(mesh, "m_FloatColors");
    }

    // m_CompressedMesh's tangents: two packed floats each and the signs of
    // the third and of the handedness.
    std::vector<Vector4> compressed_tangents(std::size_t vertex_count) const {
        const ValueRecord& mesh = *compressed();
        const PackedBits tangents = packed_of(mesh, "m_Tangents");
        const PackedBits signs = packed_of(mesh, "m_TangentSigns");
        if (vertex_count == 0 || tangents.items != 2 * vertex_count || signs.items != 2 * vertex_count) return {};
        // The handedness signs lie between the z signs.
        const std::vector<std::uint32_t> sign = unpack_integers(signs);
        const std::vector<Vector3> directions = unit_vectors(unpack_floats(tangents), sign, 2);
        std::vector<Vector4> out(vertex_count);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = {directions[i].x, directions[i].y, directions[i].z, sign[2 * i + 1] ? 1.0f : -1.0f};
        return out;
    }

    // m_CompressedMesh's colours: four packed floats each.
    std::vector<Color> compressed_colors(std::size_t vertex_count) const {
        const ValueRecord& mesh = *compressed();
        const ObjectValue* value = mesh.find("m_FloatColors");
        if (!value || vertex_count == 0) return {};
        const PackedBits colors = packed_of(mesh, "m_FloatColors");
        if (colors.items != 4 * vertex_count) return {};
        const std::vector<float> rgba = unpack_floats(colors);
        std::vector<Color> out(vertex_count);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
        return out;
    }

    // m_CompressedMesh's UV sets, as m_UVInfo lays them out in m_UV. Sets
    // that do not fit the vertices are all left out.
    std::vector<std::vector<Vector2>> compressed_uvs(std::size_t vertex_count) const {
        const ValueRecord& mesh = *compressed();
        const PackedBits packed = packed_of(mesh, "m_UV");
        if (packed.items == 0 || vertex_count == 0) return {};
        const std::vector<float> values = unpack_floats(packed);
        std::vector<std::vector<Vector2>> sets;
        std::size_t at = 0;
        const auto take = [&](std::size_t set, std::size_t dimension) {
            if (values.size() - at < dimension * vertex_count) return false;
            sets.resize(set + 1);
            sets[set].resize(vertex_count);
            for (std::size_t i = 0; i < vertex_count; ++i, at += dimension)
                sets[set][i] = {values[at], dimension > 1 ? values[at + 1] : 0.0f};
            return true;
        };
        const ObjectValue* info_value = mesh.find("m_UVInfo");
        const std::uint64_t info = info_value ? unsigned_field(mesh, "m_UVInfo") : 0;
        if (info == 0) {
            if (!take(0, 2)) return {};
            take(1, 2);
        } else {
            for (std::size_t set = 0; set < mesh_formats::compressed_uv_sets; ++set) {
                const std::uint64_t bits = info >> (set * mesh_formats::uv_info_bits);
                if ((bits & mesh_formats::uv_info_stored) == 0) continue;
                if (!take(set, (bits & mesh_formats::uv_info_dimension_mask) + 1)) return {};
            }
        }
        if (at != values.size()) return {};
        return sets;
    }

    // m_CompressedMesh's bone weights; a skin that does not fit the
    // vertices is left out.
    std::vector<BoneWeights> compressed_skin(std::size_t vertex_count) const {
        const ValueRecord& mesh = *compressed();
        const PackedBits packed_weights = packed_of(mesh, "m_Weights");
        if (packed_weights.items == 0 || vertex_count == 0) return {};
        const std::vector<std::uint32_t> weights = unpack_integers(packed_weights);
        const std::vector<std::uint32_t> bones = unpack_integers(packed_of(mesh, "m_BoneIndices"));
        constexpr float full = mesh_formats::compressed_full_weight;
        std::vector<BoneWeights> skin(vertex_count);
        std::size_t vertex = 0, bone = 0, place = 0;
        std::uint32_t sum = 0;
        const auto put = [&](std::uint32_t weight) {
            if (vertex >= vertex_count || bone >= bones.size()) return false;
            skin[vertex].weights[place] = static_cast<float>(weight) / full;
            skin[vertex].bones[place] = bones[bone++];
            ++place;
            return true;
        };
        for (const std::uint32_t weight : weights) {
            if (!put(weight)) return {};
            sum += weight;
            if (sum < mesh_formats::compressed_full_weight && place == mesh_formats::max_bone_weights - 1 &&
                !put(mesh_formats::compressed_full_weight - sum))
                return {};
            if (sum >= mesh_formats::compressed_full_weight || place == mesh_formats::max_bone_weights) {
                ++vertex;
                place = 0;
                sum = 0;
            }
        }
        if (vertex != vertex_count || place != 0) return {};
        return skin;
    }

    IndexSource index_source() const {
        IndexSource source;
        const ObjectValue* format = mesh_.find("m_IndexFormat");
        source.index_bytes = index_bytes_for(format ? format->as_int() : mesh_formats::index_format_16bit);
        source.bytes = mesh_.at("m_IndexBuffer").as_bytes();
        const ValueRecord* mesh = compressed();
        if (source.bytes.empty() && mesh) {
            source.unpacked = unpack_integers(packed_of(*mesh, "m_Triangles"));
            source.use_unpacked = true;
        }
        return source;
    }

    // The sub-meshes as checked_submeshes gives them.
    template <class Indices>
    std::vector<SubMeshGeometry> read_submeshes(std::uint64_t vertex_count, Indices& indices) const {
        const ValueList& list = mesh_.at("m_SubMeshes").as_list();
        if (list.empty()) return {};
        const IndexSource source = index_source();
        const auto fields_at = [&](std::size_t place) {
            const ValueRecord& record = fields_of(list[place], "A sub-mesh");
            SubMeshFields fields;
            fields.first_byte = unsigned_field(record, "firstByte");
            fields.index_count = unsigned_field(record, "indexCount");
            fields.topology = topology_of(unsigned_field(record, "topology"), place);
            const ObjectValue* base_value = record.find("baseVertex");
            fields.base_vertex = base_value ? unsigned_field(record, "baseVertex") : 0;
            if (const ObjectValue* aabb = record.find("localAABB")) fields.stored_bounds = bounds_of(*aabb);
            return fields;
        };
        return checked_submeshes(list.size(), source, vertex_count, fields_at, indices);
    }

    std::vector<Matrix4x4> read_bind_poses() const {
        std::vector<Matrix4x4> poses;
        for (const ObjectValue& value : mesh_.at("m_BindPose").as_list()) {
            const ValueRecord& record = fields_of(value, "A bind pose");
            Matrix4x4 matrix{};
            if (record.size() != matrix.size())
                throw FormatError("A bind pose holds " + std::to_string(record.size()) + " values, not 16");
            std::ranges::transform(record, matrix.begin(),
                                   [](const auto& entry) { return static_cast<float>(entry.second.as_float()); });
            poses.push_back(matrix);
        }
        return poses;
    }
};

// Releases after the newest one the reader knows keep its layouts.
constexpr EngineRelease kNewestKnownRelease{6000, 3};

}  // namespace

// The release only decides which list of vertex formats applies. Without one, the layouts of the
// newest known release are assumed, so an old mesh should be passed with its release.
MeshGeometry decode_mesh(const ObjectValue& mesh, std::optional<EngineRelease> release) {
    return MeshDecoder(fields_of(mesh, "A Mesh object"), release.value_or(kNewestKnownRelease)).decode();
}

MeshGeometry decode_mesh(const ObjectInfo& info) { return decode_mesh(info, info.read()); }

namespace {

std::optional<EngineRelease> release_of(const ObjectInfo& info) {
    const auto* version = std::get_if<std::string>(&info.asset->tree.generator_version);
    return version ? parse_release(*version) : std::nullopt;
}

}  // namespace

EngineRelease vertex_format::mesh_release(const ObjectInfo& info) {
    return release_of(info).value_or(kNewestKnownRelease);
}

VertexLayout vertex_format::stored_layout(const ValueRecord& vertex_data, std::uint64_t vertex_count,
                                          EngineRelease release) {
    std::vector<Channel> channels;
    const ValueList& list = vertex_data.at("m_Channels").as_list();
    for (std::size_t place = 0; place < list.size(); ++place)
        channels.push_back(channel_of(list[place], place, release));
    return layout_of(std::move(channels), vertex_count);
}

MeshGeometry decode_mesh(const ObjectInfo& info, const ObjectValue& decoded) {
    MeshGeometry mesh = decode_mesh(decoded, release_of(info));
    mesh.path_id = info.path_id;
    return mesh;
}

const std::vector<std::vector<std::string>>& outline_fields() {
    static const std::vector<std::vector<std::string>> fields{
        {"m_Name"},
        {"m_LocalAABB"},
        {"m_StreamData"},
        {"m_VertexData"},
        {"m_IndexFormat"},
        {"m_IndexBuffer"},
        {"m_SubMeshes"},
        {"m_BindPose"},
        {"m_CompressedMesh", "m_Vertices"},
        {"m_CompressedMesh", "m_Normals"},
        {"m_CompressedMesh", "m_NormalSigns"},
        {"m_CompressedMesh", "m_Triangles"},
        // Only checked, so that a mesh outlines exactly when it decodes.
        {"m_CompressedMesh", "m_UV"},
        {"m_CompressedMesh", "m_Tangents"},
        {"m_CompressedMesh", "m_TangentSigns"},
        {"m_CompressedMesh", "m_Weights"},
        {"m_CompressedMesh", "m_BoneIndices"},
        {"m_CompressedMesh", "m_FloatColors"},
    };
    return fields;
}

MeshOutline outline_mesh(const ObjectInfo& info, const ObjectValue& decoded) {
    return MeshDecoder(fields_of(decoded, "A Mesh object"), vertex_format::mesh_release(info)).outline();
}

// ---- A mesh's summary straight from its stored bytes ----

namespace {

// The fields a summary reads, located in this order.
enum SummaryField : std::size_t {
    kName,
    kStreamPath,
    kVertexCount,
    kChannels,
    kVertexBytes,
    kVertexStreams,
    kIndexFormat,
    kIndexBuffer,
    kSubMeshes,
    kBindPose,
    kLocalBounds,
};

std::vector<FieldPath> summary_fields() {
    return {{"m_Name"},
            {"m_StreamData", "path"},
            {"m_VertexData", "m_VertexCount"},
            {"m_VertexData", "m_Channels"},
            {"m_VertexData", "m_DataSize"},
            {"m_VertexData", "m_Streams"},
            {"m_IndexFormat"},
            {"m_IndexBuffer"},
            {"m_SubMeshes"},
            {"m_BindPose"},
            {"m_LocalAABB"}};
}

constexpr std::int64_t kAlignment = 4;
constexpr std::int64_t kCountBytes = 4;
constexpr std::size_t kBindPoseValues = 16;

std::int64_t aligned(std::int64_t at) { return (at + kAlignment - 1) / kAlignment * kAlignment; }

bool is_integer(Primitive kind) {
    return kind != Primitive::Bool && kind != Primitive::Float && kind != Primitive::Double &&
           kind != Primitive::String;
}

bool is_floating(const NodeShape& shape) {
    return shape.kind == NodeShape::Kind::Primitive &&
           (shape.primitive->kind == Primitive::Float || shape.primitive->kind == Primitive::Double);
}

const TypeTree* child_named(const TypeTree& node, std::string_view name) {
    for (const TypeTree& child : node.children)
        if (field_name(child) == name) return &child;
    return nullptr;
}

// A record that the decoder reads as a record of fields, whose names all
// differ (so that each is found where it stands).
bool is_plain_record(const NodeShape& shape) {
    return shape.kind == NodeShape::Kind::Record && !shape.looks_up_file && shape.distinct_child_names;
}

// Whether every one of the named children of a plain record decodes to a
// floating-point number.
bool has_floating_fields(const TypeTree& node, NodeShapes& shapes, std::initializer_list<std::string_view> names) {
    if (!is_plain_record(shapes.of(node))) return false;
    return std::ranges::all_of(names, [&](std::string_view name) {
        const TypeTree* child = child_named(node, name);
        return child && is_floating(shapes.of(*child));
    });
}

// Whether a node decodes to what bounds_of reads: a centre and an extent
// of three floating-point numbers each.
bool is_bounds_node(const TypeTree& node, NodeShapes& shapes) {
    if (!is_plain_record(shapes.of(node))) return false;
    return std::ranges::all_of(std::array<std::string_view, 2>{"m_Center", "m_Extent"}, [&](std::string_view name) {
        const TypeTree* vector = child_named(node, name);
        return vector && has_floating_fields(*vector, shapes, {"x", "y", "z"});
    });
}

// The element node of an array node; null for any other node.
const TypeTree* element_of(const TypeTree& node, NodeShapes& shapes) {
    const NodeShape& shape = shapes.of(node);
    if (shape.kind != NodeShape::Kind::Array || shape.array->children.size() < 2) return nullptr;
    return &shape.array->children[1];
}

bool is_byte_array(const TypeTree& node, NodeShapes& shapes) {
    const TypeTree* element = element_of(node, shapes);
    return element && is_byte_element(*element);
}

// Where the value of an integer field of a fixed record lies from the
// record's start, and how it is stored.
struct NumberField {
    std::int64_t offset = 0;
    Primitive kind = Primitive::SInt32;
};

// A record of fields of fixed sizes (numbers and records of numbers) as the
// decoder reads one that starts at a multiple of 4, so that an array of them
// repeats from there: the bytes each takes and its integer fields by name.
struct FixedRecord {
    std::int64_t bytes = 0;
    std::vector<std::pair<std::string_view, NumberField>> integers;

    const NumberField* find(std::string_view name) const {
        const auto found = std::ranges::find(integers, name, &std::pair<std::string_view, NumberField>::first);
        return found == integers.end() ? nullptr : &found->second;
    }
};

// The position after a node read from `at` as the decoder reads it, when
// the node takes the same bytes whatever it holds (a number, or a record of
// such nodes); none otherwise.
std::optional<std::int64_t> fixed_end(const TypeTree& node, std::int64_t at, NodeShapes& shapes, unsigned depth) {
    const NodeShape& shape = shapes.of(node);
    if (shape.kind == NodeShape::Kind::Primitive && shape.primitive->kind != Primitive::String) {
        if (is_floating(shape)) at = aligned(at);
        at += shape.primitive->min_bytes;
    } else if (shape.kind == NodeShape::Kind::Record && !shape.looks_up_file && depth < TypeTree::max_depth) {
        for (const TypeTree& child : node.children) {
            const auto end = fixed_end(child, at, shapes, depth + 1);
            if (!end) return std::nullopt;
            at = *end;
        }
    } else {
        return std::nullopt;
    }
    return node.post_align() ? aligned(at) : at;
}

std::optional<FixedRecord> fixed_record(const TypeTree& node, NodeShapes& shapes) {
    if (!is_plain_record(shapes.of(node))) return std::nullopt;
    FixedRecord record;
    std::int64_t at = 0;
    for (const TypeTree& child : node.children) {
        const NodeShape& shape = shapes.of(child);
        if (shape.kind == NodeShape::Kind::Primitive && is_integer(shape.primitive->kind))
            record.integers.push_back({field_name(child), {at, shape.primitive->kind}});
        const auto end = fixed_end(child, at, shapes, 1);
        if (!end) return std::nullopt;
        at = *end;
    }
    record.bytes = node.post_align() ? aligned(at) : at;
    if (record.bytes <= 0 || record.bytes % kAlignment != 0) return std::nullopt;
    return record;
}

// How the summary reads the fields of the meshes of one type tree: the
// element records of the channel table and of the sub-meshes, and the
// integer fields in them.
struct SummaryLayout {
    // Whether the release stores m_StreamData.
    bool streams = false;
    FixedRecord channel;
    FixedRecord submesh;
    NumberField stream, offset, format, dimension;
    NumberField first_byte, index_count, topology;
    std::optional<NumberField> base_vertex;
};

// The integer fields of a fixed record by name, in order; none unless it
// has all of them.
template <std::size_t N>
std::optional<std::array<NumberField, N>> integers_of(const FixedRecord& record,
                                                      const std::array<std::string_view, N>& names) {
    std::array<NumberField, N> fields;
    for (std::size_t i = 0; i < N; ++i) {
        const NumberField* field = record.find(names[i]);
        if (!field) return std::nullopt;
        fields[i] = *field;
    }
    return fields;
}

// The layout of the meshes of a tree, judged by the nodes that its located
// fields have; none when any of them is not one the summary knows how to
// read exactly as the decoded fields read, so that every mesh of the tree
// is left to the decoded fields.
std::optional<SummaryLayout> summary_layout(const TypeTree& root, const std::vector<LocatedField>& found,
                                            NodeShapes& shapes) {
    const auto node = [&](SummaryField field) { return found[field].node; };
    const TypeTree* vertex_data = child_named(root, "m_VertexData");
    if (type_name(root) != "Mesh" || !shapes.of(root).distinct_child_names || !vertex_data ||
        !shapes.of(*vertex_data).distinct_child_names || !node(kName) || node(kVertexStreams) || !node(kVertexCount) ||
        !node(kChannels) || !node(kVertexBytes) || !node(kIndexBuffer) || !node(kSubMeshes) || !node(kBindPose))
        return std::nullopt;
    if (!is_byte_array(*node(kVertexBytes), shapes) || !is_byte_array(*node(kIndexBuffer), shapes)) return std::nullopt;
    if (node(kLocalBounds) && !is_bounds_node(*node(kLocalBounds), shapes)) return std::nullopt;
    // m_CompressedMesh, where the release stores it, must be a record: the
    // decoded fields read it for every mesh with sub-meshes.
    if (const TypeTree* compressed = child_named(root, "m_CompressedMesh");
        compressed && !is_plain_record(shapes.of(*compressed)))
        return std::nullopt;
    // m_StreamData, where the release stores it, must be a record with a
    // path (which is then text, or the decoding fails).
    const bool streams = child_named(root, "m_StreamData") != nullptr;
    if (streams && !node(kStreamPath)) return std::nullopt;

    const TypeTree* channel = element_of(*node(kChannels), shapes);
    const TypeTree* submesh = element_of(*node(kSubMeshes), shapes);
    const TypeTree* bind_pose = element_of(*node(kBindPose), shapes);
    if (!channel || !submesh || !bind_pose) return std::nullopt;
    if (!is_plain_record(shapes.of(*bind_pose)) || bind_pose->children.size() != kBindPoseValues ||
        !std::ranges::all_of(bind_pose->children, [&](const TypeTree& value) { return is_floating(shapes.of(value)); }))
        return std::nullopt;
    const TypeTree* submesh_bounds = child_named(*submesh, "localAABB");
    if (submesh_bounds && !is_bounds_node(*submesh_bounds, shapes)) return std::nullopt;

    SummaryLayout layout;
    layout.streams = streams;
    auto channel_record = fixed_record(*channel, shapes);
    auto submesh_record = fixed_record(*submesh, shapes);
    if (!channel_record || !submesh_record) return std::nullopt;
    const auto channel_fields =
        integers_of<4>(*channel_record, {std::string_view("stream"), "offset", "format", "dimension"});
    const auto submesh_fields =
        integers_of<3>(*submesh_record, {std::string_view("firstByte"), "indexCount", "topology"});
    if (!channel_fields || !submesh_fields) return std::nullopt;
    // A baseVertex that is no integer fails the decoded fields' reading.
    if (child_named(*submesh, "baseVertex") && !submesh_record->find("baseVertex")) return std::nullopt;
    layout.stream = (*channel_fields)[0];
    layout.offset = (*channel_fields)[1];
    layout.format = (*channel_fields)[2];
    layout.dimension = (*channel_fields)[3];
    layout.first_byte = (*submesh_fields)[0];
    layout.index_count = (*submesh_fields)[1];
    layout.topology = (*submesh_fields)[2];
    if (const NumberField* base = submesh_record->find("baseVertex")) layout.base_vertex = *base;
    layout.channel = std::move(*channel_record);
    layout.submesh = std::move(*submesh_record);
    return layout;
}

// A mesh's located fields read from its stored bytes by its tree's layout.
// Every number is checked as the decoded fields' reading checks it and
// fails as that does; anything that reading would take further (streamed or
// compressed data) gives no summary.
class SummaryReader {
public:
    SummaryReader(const SummaryLayout& layout, const std::vector<LocatedField>& found, ByteSpan bytes,
                  EngineRelease release)
        : layout_(layout), found_(found), bytes_(bytes), release_(release) {}

    std::optional<MeshSummary> summary() const {
        MeshSummary summary;
        const ObjectValue& name = found_[kName].value;
        if (!is_text(name)) return std::nullopt;
        summary.name = std::string(string_bytes(name));
        if (layout_.streams) {
            // Vertex data streamed from a resource file is read by the
            // decoded fields, which look that file up.
            const ObjectValue& path = found_[kStreamPath].value;
            if (!is_text(path) || !string_bytes(path).empty()) return std::nullopt;
            summary.stream_path.emplace();
        }

        const std::uint64_t vertex_count = unsigned_value(found_[kVertexCount].value.as_int(), "m_VertexCount");
        const ByteSpan data = byte_run(found_[kVertexBytes]);
        if (data.empty()) return std::nullopt;
        const Elements table = elements(found_[kChannels], layout_.channel);
        std::vector<Channel> channels;
        channels.reserve(table.count);
        for (std::size_t place = 0; place < table.count; ++place) {
            const std::uint8_t* channel = table[place];
            const ChannelNumbers numbers{.stream = unsigned_value(number(channel, layout_.stream), "stream"),
                                         .offset = unsigned_value(number(channel, layout_.offset), "offset"),
                                         .dimension = unsigned_value(number(channel, layout_.dimension), "dimension")};
            channels.push_back(
                channel_from(numbers, unsigned_value(number(channel, layout_.format), "format"), place, release_));
        }
        const VertexLayout vertices = layout_of(std::move(channels), vertex_count);
        check_layout(vertices, vertex_count, data.size());
        summary.outline.bounds = position_bounds(data, vertices, vertex_count);

        const std::uint32_t submeshes = count_of(found_[kSubMeshes]);
        if (submeshes > 0 && !check_submeshes(vertex_count)) return std::nullopt;
        summary.outline.submesh_count = submeshes;
        summary.outline.bone_count = count_of(found_[kBindPose]);
        return summary;
    }

private:
    const SummaryLayout& layout_;
    const std::vector<LocatedField>& found_;
    ByteSpan bytes_;
    EngineRelease release_;

    static bool is_text(const ObjectValue& value) {
        return value.kind() == ValueKind::Text || value.kind() == ValueKind::Bytes;
    }

    // `bytes` from `at`, which must lie within the object's bytes.
    const std::uint8_t* at(std::int64_t position, std::int64_t bytes) const {
        if (position < 0 || bytes < 0 || static_cast<std::uint64_t>(position) > bytes_.size() ||
            static_cast<std::uint64_t>(bytes) > bytes_.size() - static_cast<std::uint64_t>(position))
            throw FormatError("Mesh field of " + std::to_string(bytes) + " bytes at " + std::to_string(position) +
                              " lies outside the object's " + std::to_string(bytes_.size()) + " bytes");
        return bytes_.data() + position;
    }

    std::uint32_t count_of(const LocatedField& array) const { return load_u32(at(array.start, kCountBytes)); }

    // An array of bytes, as the decoder reads it: fewer at the end of the
    // data.
    ByteSpan byte_run(const LocatedField& array) const {
        const std::int64_t first = array.start + kCountBytes;
        const std::int64_t count = std::min<std::int64_t>(count_of(array), std::int64_t(bytes_.size()) - first);
        return {at(first, count), static_cast<std::size_t>(count)};
    }

    // The elements of an array of fixed records, within the object's bytes.
    struct Elements {
        const std::uint8_t* first = nullptr;
        std::size_t count = 0;
        std::int64_t bytes = 0;

        const std::uint8_t* operator[](std::size_t place) const { return first + place * bytes; }
    };

    Elements elements(const LocatedField& array, const FixedRecord& record) const {
        const std::int64_t first = array.start + kCountBytes;
        const std::uint32_t count = count_of(array);
        // Element offsets hold from a multiple of 4 only.
        if (first % kAlignment != 0)
            throw FormatError("Mesh array of fixed records starts at " + std::to_string(first) +
                              ", which is not a multiple of 4");
        return {at(first, std::int64_t{count} * record.bytes), count, record.bytes};
    }

    // The integer value of a field as the decoder reads it.
    static std::int64_t number(const std::uint8_t* record, const NumberField& field) {
        const std::uint8_t* p = record + field.offset;
        switch (field.kind) {
        case Primitive::SInt8: return static_cast<std::int8_t>(p[0]);
        case Primitive::UInt8: return p[0];
        case Primitive::SInt16: return static_cast<std::int16_t>(load_u16(p));
        case Primitive::UInt16: return load_u16(p);
        case Primitive::SInt32: return static_cast<std::int32_t>(load_u32(p));
        case Primitive::UInt32: return load_u32(p);
        case Primitive::SInt64:
        case Primitive::UInt64:
            return static_cast<std::int64_t>(std::uint64_t{load_u32(p)} | std::uint64_t{load_u32(p + 4)} << 32);
        default: throw FormatError("Mesh field is no integer");
        }
    }

    // The sub-meshes' checks against the index buffer and the vertices;
    // false for indices that the decoded fields take from the compressed
    // mesh.
    bool check_submeshes(std::uint64_t vertex_count) const {
        IndexSource source;
        const LocatedField& format = found_[kIndexFormat];
        source.index_bytes = index_bytes_for(format.node ? format.value.as_int() : mesh_formats::index_format_16bit);
        source.bytes = byte_run(found_[kIndexBuffer]);
        if (source.bytes.empty()) return false;
        const Elements submeshes = elements(found_[kSubMeshes], layout_.submesh);
        const auto fields_at = [&](std::size_t place) {
            const std::uint8_t* record = submeshes[place];
            SubMeshFields fields;
            fields.first_byte = unsigned_value(number(record, layout_.first_byte), "firstByte");
            fields.index_count = unsigned_value(number(record, layout_.index_count), "indexCount");
            fields.topology = topology_of(unsigned_value(number(record, layout_.topology), "topology"), place);
            if (layout_.base_vertex)
                fields.base_vertex = unsigned_value(number(record, *layout_.base_vertex), "baseVertex");
            return fields;
        };
        IndexChecker checked;
        checked_submeshes(submeshes.count, source, vertex_count, fields_at, checked);
        return true;
    }
};

}  // namespace

struct MeshSummarizer::Layouts {
    SelectedFields fields{summary_fields()};
    NodeShapes shapes;
    std::unordered_map<const TypeTree*, std::optional<SummaryLayout>> by_tree;

    // Whether the tree is known to have no layout the summary reads, so that
    // its meshes are not walked for nothing before the decoded fields.
    bool known_unread(const ObjectInfo& info) const {
        const auto known = by_tree.find(info.type_tree().get());
        return known != by_tree.end() && !known->second;
    }

    const SummaryLayout* layout_for(const ObjectInfo& info, const std::vector<LocatedField>& found) {
        const std::shared_ptr<const TypeTree> tree = info.type_tree();
        auto known = by_tree.find(tree.get());
        if (known == by_tree.end()) {
            // The located nodes are the tree's, the same for every object.
            shapes.keep(tree);
            known = by_tree.emplace(tree.get(), summary_layout(*tree, found, shapes)).first;
        }
        return known->second ? &*known->second : nullptr;
    }
};

MeshSummarizer::MeshSummarizer() : layouts_(std::make_unique<Layouts>()) {}

MeshSummarizer::~MeshSummarizer() = default;

std::optional<MeshSummary> MeshSummarizer::summarize(const ObjectInfo& info, const SharedBytes& stored) {
    if (layouts_->known_unread(info)) return std::nullopt;
    try {
        const std::vector<LocatedField> found = layouts_->fields.locate(info, stored);
        const SummaryLayout* layout = layouts_->layout_for(info, found);
        if (!layout) return std::nullopt;
        return SummaryReader(*layout, found, stored.bytes(), vertex_format::mesh_release(info)).summary();
    } catch (const Error&) {
        // The decoded fields meet the same failure and report it.
        return std::nullopt;
    }
}

}  // namespace cairn
