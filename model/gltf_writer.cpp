/*
 * Turns a list of meshes into the bytes of one glTF scene and hands them on to be written to a
 * file. Names are made distinct first, then each mesh is added in order: its sub-meshes become
 * index lists, and their vertices are converted to glTF's axes and appended to one shared binary
 * buffer. The JSON arrays refer to one another and to that buffer by position, so entries are only
 * ever appended. The JSON document is built after the last mesh, and the container decides whether
 * the buffer goes inside it as base64 or follows it as a binary chunk.
 */
#include "model/gltf_writer.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "cairn/distinct_names.hpp"
#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "cairn/safe_file.hpp"

namespace model {

namespace {

// add_view copies floats and indices into the buffer just as they lie in memory, so the host's
// byte order becomes the file's.
static_assert(std::endian::native == std::endian::little, "glTF buffers are little-endian, as this machine");

using Json = nlohmann::ordered_json;

// glTF's numbers for component types, buffer targets and primitive modes.
constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kPoints = 0;
constexpr int kLines = 1;
constexpr int kLineStrip = 3;
constexpr int kTriangles = 4;

// The GLB container: its header and chunk kinds.
constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kGlbVersion = 2;
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

// A sub-mesh as glTF draws it: its mode and its indices into the mesh's
// vertices, triangles already turned for right-handed axes.
struct Primitive {
    int mode = kTriangles;
    // These stay numbers into the whole mesh until primitive_json subtracts `first`.
    std::vector<std::uint32_t> indices;
    // The mesh's vertices the primitive holds: [first, last].
    std::uint32_t first = 0;
    // Inclusive, so the primitive holds last - first + 1 vertices. Both bounds mean something only
    // when `indices` is not empty.
    std::uint32_t last = 0;
};

// Comes back with no indices when there is nothing to draw, which is the sign for add to drop it.
// The sub-mesh's index range must lie within mesh.indices, as subspan does not check it.
Primitive primitive_of(const cairn::MeshGeometry& mesh, const cairn::SubMeshGeometry& submesh) {
    Primitive primitive;
    const auto raw = std::span(mesh.indices).subspan(submesh.first_index, submesh.index_count);
    switch (submesh.topology) {
    case cairn::MeshTopology::Triangles:
    case cairn::MeshTopology::TriangleStrip:
    case cairn::MeshTopology::Quads:
        // Mirroring X reverses the way a triangle winds, so its last two corners are swapped to
        // keep the front face in front: 0, 1, 2 becomes 0, 2, 1.
        for (const auto& [a, b, c] : mesh.triangles(submesh))
            primitive.indices.insert(primitive.indices.end(), {a, c, b});
        break;
    case cairn::MeshTopology::Lines:
        primitive.mode = kLines;
        // A line takes two indices, so an odd one left at the end is dropped: of 5 indices, 4 are
        // kept.
        primitive.indices.assign(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(raw.size() / 2 * 2));
        break;
    case cairn::MeshTopology::LineStrip:
        primitive.mode = kLineStrip;
        // A strip needs two points for its first line; a shorter one stays empty and is dropped.
        if (raw.size() >= 2) primitive.indices.assign(raw.begin(), raw.end());
        break;
    case cairn::MeshTopology::Points:
        primitive.mode = kPoints;
        primitive.indices.assign(raw.begin(), raw.end());
        break;
    }
    // minmax must not be called on an empty range.
    if (!primitive.indices.empty()) {
        const auto [low, high] = std::ranges::minmax(primitive.indices);
        primitive.first = low;
        primitive.last = high;
    }
    return primitive;
}

// Where the primitives' vertices follow one another, as the engine's
// sub-meshes usually do, each primitive also holds the vertices before the
// next one's (the first from vertex 0, the last to the end), so that the
// file keeps every vertex, those no index names too, in their order.
void take_every_vertex(std::vector<Primitive>& primitives, std::size_t vertex_count) {
    // One overlap or step backwards leaves all the ranges as they were; a vertex shared by two
    // ranges is then written once for each. Otherwise, with 12 vertices, the ranges [0, 3] and [6,
    // 9] grow to [0, 5] and [6, 11]. The list must not be empty, as front() and back() are used
    // below.
    for (std::size_t i = 1; i < primitives.size(); ++i)
        if (primitives[i].first <= primitives[i - 1].last) return;
    primitives.front().first = 0;
    for (std::size_t i = 0; i + 1 < primitives.size(); ++i) primitives[i].last = primitives[i + 1].first - 1;
    primitives.back().last = static_cast<std::uint32_t>(vertex_count - 1);
}

// The scene's JSON arrays and its one binary buffer, filled mesh by mesh.
class SceneBuilder {
public:
    void add(const ModelMesh& mesh, const std::string& node_name);
    Json document(GltfContainer container) const;
    const std::vector<std::uint8_t>& buffer() const { return buffer_; }

private:
    Json primitive_json(const ModelMesh& mesh, const Primitive& primitive);
    // The values as one buffer view and an accessor of `type` ("VEC3"),
    // with their bounds when `bounded`; FormatError naming the mesh and the
    // channel for a value that is not a finite number.
    template <std::size_t N>
    int add_floats(const std::vector<std::array<float, N>>& values, const char* type, bool bounded,
                   const ModelMesh& mesh, const char* channel, std::uint32_t first_vertex);
    int add_indices(const std::vector<std::uint32_t>& indices);
    int add_view(const void* data, std::size_t bytes, int target);

    // Holds the vertex channels and indices of every primitive in the order they were added. Views
    // refer to it by offset, so it may be reallocated as it grows.
    std::vector<std::uint8_t> buffer_;
    // A node's place here is its mesh's place in the input. `meshes_` can be shorter, as a mesh
    // with nothing to draw gets only a node.
    Json nodes_ = Json::array();
    Json meshes_ = Json::array();
    Json accessors_ = Json::array();
    Json views_ = Json::array();
};

// Appends a copy of the data and returns the new view's index. `data` must not point into buffer_,
// which the resize may move.
int SceneBuilder::add_view(const void* data, std::size_t bytes, int target) {
    // Every component is 4 bytes long, so each view starts aligned as glTF
    // asks.
    const std::size_t offset = buffer_.size();
    buffer_.resize(offset + bytes);
    std::memcpy(buffer_.data() + offset, data, bytes);
    views_.push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}, {"target", target}});
    return static_cast<int>(views_.size() - 1);
}

template <std::size_t N>
int SceneBuilder::add_floats(const std::vector<std::array<float, N>>& values, const char* type, bool bounded,
                             const ModelMesh& mesh, const char* channel, std::uint32_t first_vertex) {
    // Starting from the infinities, the first value replaces both bounds. Callers pass at least
    // one vertex, so no infinity is left to reach the JSON.
    std::array<float, N> min, max;
    min.fill(std::numeric_limits<float>::infinity());
    max.fill(-std::numeric_limits<float>::infinity());
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t k = 0; k < N; ++k) {
            const float value = values[i][k];
            // Checked before the bounds are updated, since a NaN compares false and would slip
            // past std::min and std::max. The number in the message counts from the mesh's first
            // vertex: entry 2 of a primitive starting at vertex 6 is vertex 8.
            if (!std::isfinite(value))
                throw cairn::FormatError("The mesh " + cairn::repr(mesh.name) + " has a " + channel + " of vertex " +
                                         std::to_string(first_vertex + i) +
                                         " that is not a finite number, which glTF cannot hold");
            min[k] = std::min(min[k], value);
            max[k] = std::max(max[k], value);
        }
    }
    // The arrays are tightly packed, 12 bytes a vertex for a VEC3, so the view needs no stride.
    Json accessor{{"bufferView", add_view(values.data(), values.size() * sizeof values[0], kArrayBuffer)},
                  {"componentType", kFloat},
                  {"count", values.size()},
                  {"type", type}};
    // glTF demands bounds for POSITION; the other channels do without.
    if (bounded) {
        accessor["min"] = min;
        accessor["max"] = max;
    }
    accessors_.push_back(std::move(accessor));
    return static_cast<int>(accessors_.size() - 1);
}

int SceneBuilder::add_indices(const std::vector<std::uint32_t>& indices) {
    // Indices are written with 32 bits even for small meshes, which keeps the buffer's length a
    // multiple of four for whatever view comes next.
    accessors_.push_back({{"bufferView", add_view(indices.data(), indices.size() * 4, kElementArrayBuffer)},
                          {"componentType", kUnsignedInt},
                          {"count", indices.size()},
                          {"type", "SCALAR"}});
    return static_cast<int>(accessors_.size() - 1);
}

// The primitive with the channels of its vertices, mirrored into glTF's
// axes.
Json SceneBuilder::primitive_json(const ModelMesh& mesh, const Primitive& primitive) {
    const cairn::MeshGeometry& g = mesh.geometry;
    const std::uint32_t low = primitive.first, high = primitive.last;
    const std::uint32_t count = high - low + 1;
    // Runs `convert` on each vertex from low to high and collects the results. The size of the
    // array it returns sets N in add_floats, and so must agree with the type named there. `i` is
    // wider than `high`, so the loop ends even at the largest 32-bit index.
    const auto vertices = [&](auto&& convert) {
        std::vector<decltype(convert(std::size_t{}))> out;
        out.reserve(count);
        for (std::size_t i = low; i <= high; ++i) out.push_back(convert(i));
        return out;
    };
    Json attributes;
    attributes["POSITION"] = add_floats(vertices([&](std::size_t i) {
                                            return std::array{-g.positions[i].x, g.positions[i].y, g.positions[i].z};
                                        }),
                                        "VEC3", true, mesh, "position", low);
    // An optional channel is written only if it has one entry per position, so a missing one is
    // left out and indexing by vertex stays within its bounds.
    if (g.normals.size() == g.positions.size())
        attributes["NORMAL"] = add_floats(vertices([&](std::size_t i) {
                                              return std::array{-g.normals[i].x, g.normals[i].y, g.normals[i].z};
                                          }),
                                          "VEC3", false, mesh, "normal", low);
    // The sign in w says which way the bitangent, the cross product of normal and tangent, points.
    // Mirroring both vectors flips that product against the mirrored surface, so w changes sign
    // along with x.
    if (g.tangents.size() == g.positions.size())
        attributes["TANGENT"] = add_floats(vertices([&](std::size_t i) {
                                               const auto& t = g.tangents[i];
                                               return std::array{-t.x, t.y, t.z, -t.w};
                                           }),
                                           "VEC4", false, mesh, "tangent", low);
    // glTF numbers its texture coordinate sets from 0 without gaps, so a set that is absent is
    // filled with zeros to let later sets keep their numbers. V is flipped on the way: 0.25
    // becomes 0.75.
    for (std::size_t set = 0; set < g.uvs.size(); ++set) {
        const auto& uvs = g.uvs[set];
        const bool present = uvs.size() == g.positions.size();
        attributes["TEXCOORD_" + std::to_string(set)] = add_floats(vertices([&](std::size_t i) {
                                                                       if (!present) return std::array{0.0f, 0.0f};
                                                                       return std::array{uvs[i].x, 1.0f - uvs[i].y};
                                                                   }),
                                                                   "VEC2", false, mesh, "UV", low);
    }
    if (g.colors.size() == g.positions.size())
        attributes["COLOR_0"] = add_floats(vertices([&](std::size_t i) {
                                               const auto& c = g.colors[i];
                                               return std::array{c.r, c.g, c.b, c.a};
                                           }),
                                           "VEC4", false, mesh, "colour", low);
    // The accessors above begin at vertex `low`, so the indices must count from there too: with
    // low 6, the indices 6, 8, 7 become 0, 2, 1.
    std::vector<std::uint32_t> local = primitive.indices;
    for (auto& index : local) index -= low;
    return {{"attributes", std::move(attributes)}, {"indices", add_indices(local)}, {"mode", primitive.mode}};
}

// Gathers all the primitives before writing any, because take_every_vertex needs the range of the
// next one to widen the one before it.
void SceneBuilder::add(const ModelMesh& mesh, const std::string& node_name) {
    Json node{{"name", node_name}};
    std::vector<Primitive> drawn;
    for (const auto& submesh : mesh.geometry.submeshes) {
        Primitive primitive = primitive_of(mesh.geometry, submesh);
        if (!primitive.indices.empty()) drawn.push_back(std::move(primitive));
    }
    if (!drawn.empty()) take_every_vertex(drawn, mesh.geometry.vertex_count());
    Json primitives = Json::array();
    for (const Primitive& primitive : drawn) primitives.push_back(primitive_json(mesh, primitive));
    if (!primitives.empty()) {
        // Read before the push below, so the size is the index the new mesh is about to get.
        node["mesh"] = meshes_.size();
        meshes_.push_back({{"name", node_name}, {"primitives", std::move(primitives)}});
    }
    // Reached for a mesh with nothing to draw as well, so its name still appears in the scene.
    nodes_.push_back(std::move(node));
}

std::string base64(std::span<const std::uint8_t> bytes) {
    // Whole groups of three bytes per call, so that only the last one pads.
    constexpr std::size_t kPiece = 3 << 20;
    std::string out;
    // Four characters for each group of three bytes begun: 4 bytes give 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    // EVP_EncodeBlock ends its output with a zero byte, hence the one extra. The length it returns
    // leaves that byte out, so it never enters the text.
    std::vector<unsigned char> encoded(kPiece / 3 * 4 + 1);
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        // The length is passed as an int, so a large buffer has to go in pieces.
        const std::size_t length = std::min(kPiece, bytes.size() - at);
        const int written = EVP_EncodeBlock(encoded.data(), bytes.data() + at, static_cast<int>(length));
        out.append(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(written));
    }
    return out;
}

Json SceneBuilder::document(GltfContainer container) const {
    // glTF allows no empty arrays, so each is written only with something in it.
    Json doc{{"asset", {{"version", "2.0"}, {"generator", "Graftwell"}}}, {"scene", 0}};
    Json scene = Json::object();
    if (!nodes_.empty()) {
        scene["nodes"] = Json::array();
        // Every node is a root of the scene; there is no hierarchy.
        for (std::size_t i = 0; i < nodes_.size(); ++i) scene["nodes"].push_back(i);
    }
    doc["scenes"] = Json::array({std::move(scene)});
    if (!nodes_.empty()) doc["nodes"] = nodes_;
    if (!meshes_.empty()) doc["meshes"] = meshes_;
    if (!accessors_.empty()) doc["accessors"] = accessors_;
    if (!views_.empty()) doc["bufferViews"] = views_;
    if (!buffer_.empty()) {
        Json buffer{{"byteLength", buffer_.size()}};
        // In a .glb the buffer has no URI, which is how glTF points to the binary chunk that glb
        // appends.
        if (container == GltfContainer::Text) buffer["uri"] = "data:application/octet-stream;base64," + base64(buffer_);
        doc["buffers"] = Json::array({std::move(buffer)});
    }
    return doc;
}

// Writes compact JSON without line breaks. Invalid bytes turn into the replacement character,
// where the library's default would be to throw.
std::string json_text(const Json& doc) {
    // Names from a bundle may hold bytes that are not UTF-8.
    return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Low byte first, as GLB wants: 2 becomes 02 00 00 00.
void append_word(std::vector<std::uint8_t>& out, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

std::vector<std::uint8_t> glb(std::string json, const std::vector<std::uint8_t>& buffer) {
    // Chunks must end on a multiple of four bytes, and trailing spaces mean nothing in JSON: 13
    // bytes are padded to 16. The buffer needs no padding, being made of 4-byte components only.
    json.resize((json.size() + 3) / 4 * 4, ' ');
    // 12 bytes of file header, then 8 of chunk header before each chunk: 16 bytes of JSON and a
    // buffer of 36 make 80. The limit is checked before the narrowing casts below, and since each
    // chunk is smaller than the total, they all fit.
    const std::uint64_t total = 12 + 8 + json.size() + (buffer.empty() ? 0 : 8 + buffer.size());
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw cairn::UnsupportedError("The scene takes " + std::to_string(total) +
                                      " bytes, more than the 4,294,967,295 a .glb file can hold; write a .gltf file");
    std::vector<std::uint8_t> out;
    out.reserve(total);
    append_word(out, kGlbMagic);
    append_word(out, kGlbVersion);
    append_word(out, static_cast<std::uint32_t>(total));
    append_word(out, static_cast<std::uint32_t>(json.size()));
    append_word(out, kJsonChunk);
    out.insert(out.end(), json.begin(), json.end());
    // With no buffer the chunk is left out, to match a document that lists no buffers.
    if (!buffer.empty()) {
        append_word(out, static_cast<std::uint32_t>(buffer.size()));
        append_word(out, kBinChunk);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
}

}  // namespace

GltfContainer gltf_container_for(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // The parameter is an unsigned char because std::tolower is undefined for negative values,
    // which a plain char may hold.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".gltf" ? GltfContainer::Text : GltfContainer::Binary;
}

std::vector<std::uint8_t> gltf_bytes(const std::vector<ModelMesh>& meshes, GltfContainer container) {
    std::vector<std::string> names;
    std::vector<std::int64_t> path_ids;
    for (const auto& mesh : meshes) {
        names.push_back(mesh.name);
        path_ids.push_back(mesh.geometry.path_id);
    }
    // Needs all the names at once to see which repeat. The result is matched to the meshes by
    // position, while error messages keep using the mesh's own name.
    names = cairn::distinct_names(std::move(names), path_ids, [](const std::string& name) { return name; });
    SceneBuilder scene;
    for (std::size_t i = 0; i < meshes.size(); ++i) scene.add(meshes[i], names[i]);
    const Json doc = scene.document(container);
    if (container == GltfContainer::Binary) return glb(json_text(doc), scene.buffer());
    const std::string text = json_text(doc);
    return {text.begin(), text.end()};
}

void write_gltf(const std::vector<ModelMesh>& meshes, const std::filesystem::path& out) {
    // The bytes are complete before write_whole_file is called, so a scene that cannot be
    // converted throws without touching the file.
    cairn::write_whole_file(out, gltf_bytes(meshes, gltf_container_for(out)));
}

}  // namespace model
