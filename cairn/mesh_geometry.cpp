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
#include "cairn/streamed_data.hpp"
#include "cairn/value.hpp"

namespace cairn {

// ---- Bounds ----

Bounds Bounds::from_center_extent(const Vector3& center, const Vector3& extent) {
    return {{center.x - extent.x, center.y - extent.y, center.z - extent.z},
            {center.x + extent.x, center.y + extent.y, center.z + extent.z}};
}

Vector3 Bounds::center() const { return {(min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2}; }
Vector3 Bounds::extent() const { return {(max.x - min.x) / 2, (max.y - min.y) / 2, (max.z - min.z) / 2}; }
Vector3 Bounds::size() const { return {max.x - min.x, max.y - min.y, max.z - min.z}; }

void Bounds::add(const Vector3& point) {
    min = {std::min(min.x, point.x), std::min(min.y, point.y), std::min(min.z, point.z)};
    max = {std::max(max.x, point.x), std::max(max.y, point.y), std::max(max.z, point.z)};
}

// ---- Triangles ----

namespace {

// Calls `emit`(a, b, c) for every triangle of the sub-mesh.
template <class Emit>
void for_each_triangle(std::span<const std::uint32_t> idx, MeshTopology topology, Emit&& emit) {
    const std::size_t n = idx.size();
    switch (topology) {
    case MeshTopology::Triangles:
        for (std::size_t i = 0; i + 2 < n; i += 3) emit(idx[i], idx[i + 1], idx[i + 2]);
        break;
    case MeshTopology::TriangleStrip:
        // Strips join their runs with degenerate triangles, which draw
        // nothing; every second triangle turns the other way.
        for (std::size_t i = 0; i + 2 < n; ++i) {
            std::uint32_t a = idx[i], b = idx[i + 1];
            const std::uint32_t c = idx[i + 2];
            if (a == b || b == c || a == c) continue;
            if (i % 2 == 1) std::swap(a, b);
            emit(a, b, c);
        }
        break;
    case MeshTopology::Quads:
        for (std::size_t i = 0; i + 3 < n; i += 4) {
            emit(idx[i], idx[i + 1], idx[i + 2]);
            emit(idx[i], idx[i + 2], idx[i + 3]);
        }
        break;
    case MeshTopology::Lines:
    case MeshTopology::LineStrip:
    case MeshTopology::Points: break;
    }
}

std::span<const std::uint32_t> indices_of(const MeshGeometry& mesh, const SubMeshGeometry& submesh) {
    return std::span(mesh.indices).subspan(submesh.first_index, submesh.index_count);
}

}  // namespace

std::uint64_t MeshGeometry::triangle_count() const {
    std::uint64_t count = 0;
    for (const auto& submesh : submeshes) {
        if (submesh.topology == MeshTopology::Triangles) {
            count += submesh.index_count / 3;
            continue;
        }
        for_each_triangle(indices_of(*this, submesh), submesh.topology, [&](auto, auto, auto) { ++count; });
    }
    return count;
}

namespace {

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
    out.reserve(triangle_count());
    for (const auto& submesh : submeshes) append_triangles(*this, submesh, out);
    return out;
}

std::optional<Bounds> MeshGeometry::bounds() const {
    if (positions.empty()) return std::nullopt;
    Bounds box{positions.front(), positions.front()};
    for (const auto& position : positions) box.add(position);
    return box;
}

std::optional<Bounds> MeshGeometry::bounds(const SubMeshGeometry& submesh) const {
    const auto idx = indices_of(*this, submesh);
    if (idx.empty()) return std::nullopt;
    Bounds box{positions[idx.front()], positions[idx.front()]};
    for (const std::uint32_t index : idx) box.add(positions[index]);
    return box;
}

// ---- Engine releases ----

std::optional<EngineRelease> parse_release(std::string_view version) {
    EngineRelease release;
    const char* const end = version.data() + version.size();
    const auto major = std::from_chars(version.data(), end, release.major);
    if (major.ec != std::errc() || major.ptr == end || *major.ptr != '.') return std::nullopt;
    const auto minor = std::from_chars(major.ptr + 1, end, release.minor);
    if (minor.ec != std::errc()) return std::nullopt;
    return release;
}

namespace {

using ByteSpan = std::span<const std::uint8_t>;

// ---- Decoded fields ----

using engine::fields_of;

// An integer field that must lie in [0, limit].
std::uint64_t unsigned_field(const ValueRecord& record, std::string_view name,
                             std::uint64_t limit = std::numeric_limits<std::uint32_t>::max()) {
    const std::int64_t value = record.at(name).as_int();
    if (value < 0 || static_cast<std::uint64_t>(value) > limit)
        throw FormatError("Mesh field " + repr(name) + " holds " + std::to_string(value) + ", outside 0 to " +
                          std::to_string(limit));
    return static_cast<std::uint64_t>(value);
}

float float_field(const ValueRecord& record, std::string_view name) {
    return static_cast<float>(record.at(name).as_float());
}

Vector3 vector_of(const ObjectValue& value) {
    const ValueRecord& record = fields_of(value, "A vector field");
    return {float_field(record, "x"), float_field(record, "y"), float_field(record, "z")};
}

Bounds bounds_of(const ObjectValue& aabb) {
    const ValueRecord& record = fields_of(aabb, "A bounds field");
    return Bounds::from_center_extent(vector_of(record.at("m_Center")), vector_of(record.at("m_Extent")));
}

std::string text_of(const ObjectValue& value) { return std::string(string_bytes(value)); }

// ---- Numbers in vertex data ----

std::uint16_t load_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t load_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

float half_to_float(std::uint16_t half) {
    const bool negative = (half & 0x8000u) != 0;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    float magnitude;
    if (exponent == 0)
        magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 0x1F)
        magnitude = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        magnitude = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return negative ? -magnitude : magnitude;
}

// The number types a vertex channel's components may have.
enum class Component {
    Float32,
    Float16,
    UNorm8,
    SNorm8,
    UNorm16,
    SNorm16,
    UInt8,
    SInt8,
    UInt16,
    SInt16,
    UInt32,
    SInt32
};

// The vertex formats by their stored number, with and without the colour
// format of releases before 2019 (a four-byte colour: unsigned-normalised
// bytes).
constexpr std::array kFormatsWithColor{Component::Float32, Component::Float16, Component::UNorm8,  Component::UNorm8,
                                       Component::SNorm8,  Component::UNorm16, Component::SNorm16, Component::UInt8,
                                       Component::SInt8,   Component::UInt16,  Component::SInt16,  Component::UInt32,
                                       Component::SInt32};
constexpr std::array kFormats{Component::Float32, Component::Float16, Component::UNorm8, Component::SNorm8,
                              Component::UNorm16, Component::SNorm16, Component::UInt8,  Component::SInt8,
                              Component::UInt16,  Component::SInt16,  Component::UInt32, Component::SInt32};

std::uint32_t component_bytes(Component component) {
    switch (component) {
    case Component::UNorm8:
    case Component::SNorm8:
    case Component::UInt8:
    case Component::SInt8: return 1;
    case Component::Float16:
    case Component::UNorm16:
    case Component::SNorm16:
    case Component::UInt16:
    case Component::SInt16: return 2;
    case Component::Float32:
    case Component::UInt32:
    case Component::SInt32: return 4;
    }
    return 4;
}

float read_component(const std::uint8_t* p, Component component) {
    switch (component) {
    case Component::Float32: return std::bit_cast<float>(load_u32(p));
    case Component::Float16: return half_to_float(load_u16(p));
    case Component::UNorm8: return static_cast<float>(p[0]) / 255.0f;
    case Component::SNorm8: return std::max(static_cast<float>(static_cast<std::int8_t>(p[0])) / 127.0f, -1.0f);
    case Component::UNorm16: return static_cast<float>(load_u16(p)) / 65535.0f;
    case Component::SNorm16:
        return std::max(static_cast<float>(static_cast<std::int16_t>(load_u16(p))) / 32767.0f, -1.0f);
    case Component::UInt8: return static_cast<float>(p[0]);
    case Component::SInt8: return static_cast<float>(static_cast<std::int8_t>(p[0]));
    case Component::UInt16: return static_cast<float>(load_u16(p));
    case Component::SInt16: return static_cast<float>(static_cast<std::int16_t>(load_u16(p)));
    case Component::UInt32: return static_cast<float>(load_u32(p));
    case Component::SInt32: return static_cast<float>(static_cast<std::int32_t>(load_u32(p)));
    }
    return 0;
}

// ---- Vertex data ----

struct Channel {
    std::uint32_t stream = 0;
    std::uint32_t offset = 0;
    std::uint32_t dimension = 0;
    Component component = Component::Float32;

    std::uint32_t bytes() const { return dimension * component_bytes(component); }
};

struct Stream {
    std::uint64_t offset = 0;
    std::uint64_t stride = 0;
};

// Where each channel's values lie in the vertex data.
struct VertexLayout {
    std::vector<Channel> channels;
    std::vector<Stream> streams;
    // Bytes the layout takes for its vertex count.
    std::uint64_t bytes = 0;
};

Channel channel_of(const ObjectValue& value, std::size_t place, EngineRelease release) {
    const ValueRecord& record = fields_of(value, "A vertex channel");
    Channel channel;
    channel.stream = static_cast<std::uint32_t>(unsigned_field(record, "stream"));
    channel.offset = static_cast<std::uint32_t>(unsigned_field(record, "offset"));
    channel.dimension = static_cast<std::uint32_t>(unsigned_field(record, "dimension") & mesh_formats::dimension_mask);
    const std::uint64_t format = unsigned_field(record, "format");
    const std::span<const Component> formats = mesh_formats::has_color_vertex_format(release)
                                                   ? std::span<const Component>(kFormatsWithColor)
                                                   : std::span<const Component>(kFormats);
    if (format >= formats.size())
        throw FormatError("Vertex channel " + std::to_string(place) + " has format " + std::to_string(format) +
                          ", which engine " + std::to_string(release.major) + "." + std::to_string(release.minor) +
                          " does not have (0 to " + std::to_string(formats.size() - 1) + ")");
    channel.component = formats[format];
    return channel;
}

// Streams follow one another, each aligned; a stream's stride is the sum of
// its channels' sizes, and every channel must lie within its stream's stride.
VertexLayout layout_of(std::vector<Channel> channels, std::uint64_t vertex_count) {
    VertexLayout layout;
    layout.channels = std::move(channels);
    for (const auto& channel : layout.channels) {
        if (channel.dimension == 0) continue;
        if (channel.stream >= layout.streams.size()) layout.streams.resize(channel.stream + 1);
        layout.streams[channel.stream].stride += channel.bytes();
    }
    std::uint64_t offset = 0;
    for (auto& stream : layout.streams) {
        offset = (offset + mesh_formats::stream_alignment - 1) / mesh_formats::stream_alignment *
                 mesh_formats::stream_alignment;
        stream.offset = offset;
        offset += stream.stride * vertex_count;
        if (stream.stride > 0) layout.bytes = offset;
    }
    for (std::size_t place = 0; place < layout.channels.size(); ++place) {
        const Channel& channel = layout.channels[place];
        if (channel.dimension == 0) continue;
        const std::uint64_t stride = layout.streams[channel.stream].stride;
        if (channel.offset + std::uint64_t{channel.bytes()} > stride)
            throw FormatError("Vertex channel " + std::to_string(place) + " takes bytes " +
                              std::to_string(channel.offset) + " to " +
                              std::to_string(channel.offset + channel.bytes()) + " of a vertex, beyond the stride " +
                              std::to_string(stride) + " of stream " + std::to_string(channel.stream));
    }
    return layout;
}

// Calls `visit` with the channel's value of every vertex in order, as a
// vector; components the channel lacks are 0.
template <class Visit>
void for_each_vector(ByteSpan data, const VertexLayout& layout, const Channel& channel, std::uint64_t count,
                     Visit&& visit) {
    const Stream& stream = layout.streams[channel.stream];
    const std::uint32_t step = component_bytes(channel.component);
    const std::uint32_t used = std::min<std::uint32_t>(channel.dimension, 3);
    const std::uint8_t* vertex = data.data() + stream.offset + channel.offset;
    for (std::uint64_t i = 0; i < count; ++i) {
        float values[3] = {0, 0, 0};
        for (std::uint32_t k = 0; k < used; ++k) values[k] = read_component(vertex + k * step, channel.component);
        visit(Vector3{values[0], values[1], values[2]});
        vertex += stream.stride;
    }
}

std::vector<Vector3> read_vectors(ByteSpan data, const VertexLayout& layout, const Channel& channel,
                                  std::uint64_t count) {
    std::vector<Vector3> out;
    out.reserve(count);
    for_each_vector(data, layout, channel, count, [&](const Vector3& vector) { out.push_back(vector); });
    return out;
}

// ---- Packed bit vectors ----

struct PackedBits {
    std::uint64_t items = 0;
    std::uint32_t bits = 0;
    ByteSpan data;
    // Float vectors only.
    float range = 0;
    float start = 0;
};

PackedBits packed_of(const ValueRecord& compressed, std::string_view name) {
    const ValueRecord& record = fields_of(compressed.at(name), name);
    PackedBits packed;
    packed.items = unsigned_field(record, "m_NumItems");
    packed.bits = static_cast<std::uint32_t>(unsigned_field(record, "m_BitSize"));
    packed.data = record.at("m_Data").as_bytes();
    if (record.contains("m_Range")) {
        packed.range = float_field(record, "m_Range");
        packed.start = float_field(record, "m_Start");
    }
    if (packed.items == 0) return packed;
    if (packed.bits == 0 || packed.bits > mesh_formats::max_packed_bits)
        throw FormatError("Compressed mesh field " + repr(name) + " packs its " + std::to_string(packed.items) +
                          " items in " + std::to_string(packed.bits) + " bits each (1 to " +
                          std::to_string(mesh_formats::max_packed_bits) + " allowed)");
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
    const std::vector<std::uint32_t> integers = unpack_integers(packed);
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
    std::uint32_t index_bytes = 2;
    std::vector<std::uint32_t> unpacked;
    bool use_unpacked = false;

    std::uint64_t size() const { return use_unpacked ? unpacked.size() : bytes.size() / index_bytes; }
    std::uint32_t operator[](std::uint64_t i) const {
        if (use_unpacked) return unpacked[i];
        const std::uint8_t* p = bytes.data() + i * index_bytes;
        return index_bytes == 4 ? load_u32(p) : load_u16(p);
    }
};

std::uint32_t index_bytes_of(const ValueRecord& mesh) {
    const ObjectValue* format = mesh.find("m_IndexFormat");
    const std::int64_t value = format ? format->as_int() : mesh_formats::index_format_16bit;
    if (value == mesh_formats::index_format_16bit) return 2;
    if (value == mesh_formats::index_format_32bit) return 4;
    throw FormatError("Mesh index format " + std::to_string(value) + " is neither 16-bit (0) nor 32-bit (1)");
}

MeshTopology topology_of(std::uint64_t value, std::size_t submesh) {
    if (value > static_cast<std::uint64_t>(MeshTopology::Points))
        throw FormatError("Sub-mesh " + std::to_string(submesh) + " has topology " + std::to_string(value) +
                          ", which is none of 0 to 5");
    return static_cast<MeshTopology>(value);
}

// ---- The whole mesh ----

class MeshDecoder {
public:
    MeshDecoder(const ValueRecord& mesh, EngineRelease release) : mesh_(mesh), release_(release) {}

    MeshGeometry decode() {
        MeshGeometry out = header();
        const Vertices vertices = vertex_source();
        if (vertices.compressed) {
            out.positions = compressed_positions();
            out.normals = compressed_normals(out.positions.size());
        } else if (vertices.count > 0) {
            out.positions = read_vectors(vertices.data, vertices.layout,
                                         vertices.channel(mesh_formats::position_channel), vertices.count);
            if (vertices.has(mesh_formats::normal_channel))
                out.normals = read_vectors(vertices.data, vertices.layout,
                                           vertices.channel(mesh_formats::normal_channel), vertices.count);
        }
        out.submeshes = read_submeshes(out.positions.size(), out.indices);
        out.bind_poses = read_bind_poses();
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
            // Decoded only for their checks, so that a mesh outlines
            // exactly when it decodes.
            compressed_normals(vertex_count);
        } else if (vertices.count > 0) {
            for_each_vector(vertices.data, vertices.layout, vertices.channel(mesh_formats::position_channel),
                            vertices.count, add);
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

        bool has(std::size_t place) const {
            return place < layout.channels.size() && layout.channels[place].dimension > 0;
        }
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

        std::vector<Channel> channels;
        const ValueList& list = vertex_data.at("m_Channels").as_list();
        for (std::size_t place = 0; place < list.size(); ++place)
            channels.push_back(channel_of(list[place], place, release_));
        vertices.layout = layout_of(std::move(channels), vertices.count);
        if (vertices.layout.bytes > vertices.data.size())
            throw FormatError("Vertex data of " + std::to_string(vertices.count) + " vertices takes " +
                              std::to_string(vertices.layout.bytes) + " bytes, but holds only " +
                              std::to_string(vertices.data.size()));
        if (vertices.count > 0 && !vertices.has(mesh_formats::position_channel))
            throw FormatError("Vertex data of " + std::to_string(vertices.count) + " vertices has no position channel");
        return vertices;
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
        const std::vector<float> xy = unpack_floats(normals);
        const std::vector<std::uint32_t> sign = unpack_integers(signs);
        std::vector<Vector3> out(vertex_count);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const float x = xy[2 * i], y = xy[2 * i + 1];
            const float z = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
            out[i] = {x, y, sign[i] ? z : -z};
        }
        return out;
    }

    IndexSource index_source() const {
        IndexSource source;
        source.index_bytes = index_bytes_of(mesh_);
        source.bytes = mesh_.at("m_IndexBuffer").as_bytes();
        const ValueRecord* mesh = compressed();
        if (source.bytes.empty() && mesh) {
            source.unpacked = unpack_integers(packed_of(*mesh, "m_Triangles"));
            source.use_unpacked = true;
        }
        return source;
    }

    // Takes indices only to check them.
    struct IndexChecker {
        void reserve(std::size_t) {}
        void push_back(std::uint32_t) {}
    };

    // The sub-meshes, each checked against the index buffer and every index
    // against the vertex count; `indices` (a vector, or an IndexChecker)
    // gets their indices one after the other, each with its sub-mesh's base
    // vertex added.
    template <class Indices>
    std::vector<SubMeshGeometry> read_submeshes(std::uint64_t vertex_count, Indices& indices) const {
        const ValueList& list = mesh_.at("m_SubMeshes").as_list();
        if (list.empty()) return {};
        const IndexSource source = index_source();
        // The sub-meshes take at most every index once (checked below).
        indices.reserve(source.size());
        std::vector<SubMeshGeometry> submeshes;
        std::uint64_t taken = 0;
        for (std::size_t place = 0; place < list.size(); ++place) {
            const ValueRecord& record = fields_of(list[place], "A sub-mesh");
            SubMeshGeometry submesh;
            const std::uint64_t first_byte = unsigned_field(record, "firstByte");
            const std::uint64_t count = unsigned_field(record, "indexCount");
            submesh.topology = topology_of(unsigned_field(record, "topology"), place);
            const ObjectValue* base_value = record.find("baseVertex");
            const std::uint64_t base = base_value ? unsigned_field(record, "baseVertex") : 0;
            if (const ObjectValue* aabb = record.find("localAABB")) submesh.stored_bounds = bounds_of(*aabb);

            if (first_byte % source.index_bytes != 0)
                throw FormatError("Sub-mesh " + std::to_string(place) + " starts at byte " +
                                  std::to_string(first_byte) + ", between two " + std::to_string(source.index_bytes) +
                                  "-byte indices");
            const std::uint64_t first = first_byte / source.index_bytes;
            if (first + count > source.size())
                throw FormatError("Sub-mesh " + std::to_string(place) + " takes indices " + std::to_string(first) +
                                  " to " + std::to_string(first + count) + ", past the " +
                                  std::to_string(source.size()) + " indices of the mesh");
            // The engine lays sub-meshes one after the other in the index
            // buffer; ranges that add up to more than it holds would only
            // multiply memory.
            submesh.first_index = static_cast<std::uint32_t>(taken);
            submesh.index_count = static_cast<std::uint32_t>(count);
            taken += count;
            if (taken > source.size())
                throw FormatError("The sub-meshes take " + std::to_string(taken) +
                                  " indices, but the mesh holds only " + std::to_string(source.size()));
            for (std::uint64_t i = first; i < first + count; ++i) {
                const std::uint64_t vertex = std::uint64_t{source[i]} + base;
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

MeshGeometry decode_mesh(const ObjectInfo& info, const ObjectValue& decoded) {
    MeshGeometry mesh = decode_mesh(decoded, release_of(info));
    mesh.path_id = info.path_id;
    return mesh;
}

MeshOutline outline_mesh(const ObjectInfo& info, const ObjectValue& decoded) {
    return MeshDecoder(fields_of(decoded, "A Mesh object"), release_of(info).value_or(kNewestKnownRelease)).outline();
}

}  // namespace cairn
