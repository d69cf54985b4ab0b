/*
 * Takes glTF 2 files apart, binary or text, into their JSON and one buffer, and checks the result
 * against the format's rules for the model tests. Both parsers end by cutting the buffer to its
 * stated byteLength, so the two containers give comparable bytes. span_of turns an accessor number
 * into a place in that buffer, from which floats and indices copy elements. rule_violations works
 * in two passes: the first looks at sizes and references in the JSON, and the second reads
 * elements only when the first found nothing.
 */
#include "gltf_file.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

namespace modeltest {

namespace {

using Json = nlohmann::json;

// The bytes are copied because a span promises no alignment for a direct 32-bit read. The caller
// must have checked that four bytes remain from at onwards.
std::uint32_t word_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    std::uint32_t word;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// A type that is not listed, such as MAT4, makes the at() lookups below throw instead of yielding
// a wrong element size.
const std::map<std::string, int> kComponents{{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}};

// Type codes other than these four count as one byte, which is right for glTF's two byte types,
// 5120 and 5121.
int component_bytes(int type) { return type == 5126 || type == 5125 ? 4 : type == 5123 || type == 5122 ? 2 : 1; }

// The element's bytes of an accessor, checked against its view and the buffer.
struct AccessorSpan {
    std::size_t offset = 0;
    std::size_t count = 0;
    int components = 0;
};

// An accessor's offset counts from the start of its view, so the two are added: a view at byte 48
// and an accessor offset of 12 give byte 60. Either may be left out of the JSON and then counts as
// 0.
AccessorSpan span_of(const GltfFile& file, int accessor) {
    const Json& a = file.json.at("accessors").at(accessor);
    const Json& view = file.json.at("bufferViews").at(a.at("bufferView").get<int>());
    return {view.value("byteOffset", std::size_t{0}) + a.value("byteOffset", std::size_t{0}),
            a.at("count").get<std::size_t>(), kComponents.at(a.at("type").get<std::string>())};
}

}  // namespace

GltfFile parse_glb(std::span<const std::uint8_t> bytes) {
    GltfFile file;
    // The smallest size allowed is the 12-byte file header plus the 8-byte header of one chunk.
    // The size test comes first, as the word_at calls after it read up to byte 12.
    if (bytes.size() < 20 || word_at(bytes, 0) != 0x46546C67 || word_at(bytes, 4) != 2 ||
        word_at(bytes, 8) != bytes.size()) {
        ADD_FAILURE() << "not a glTF 2 binary file of its stated length (" << bytes.size() << " bytes)";
        return file;
    }
    // Each pass moves on by at least the 8 bytes of a chunk header, so a chunk of length 0 cannot
    // stall the loop.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t length = word_at(bytes, at), kind = word_at(bytes, at + 4);
        if (length % 4 != 0 || at + 8 + length > bytes.size()) {
            ADD_FAILURE() << "chunk at " << at << " of length " << length << " is unpadded or past the end";
            return file;
        }
        const auto data = bytes.subspan(at + 8, length);
        // A chunk of another kind is stepped over without a failure, as the format lets files
        // carry further chunks.
        if (kind == 0x4E4F534A)
            file.json = Json::parse(data.begin(), data.end());
        else if (kind == 0x004E4942)
            file.bin.assign(data.begin(), data.end());
        at += 8 + length;
    }
    // The buffer may be padded past its stated length; never shorter.
    if (file.json.contains("buffers")) {
        // The stated length is without padding: a 42-byte buffer sits in a 44-byte chunk, and the
        // resize drops the last two bytes. Were the chunk too short, the expectation would fail
        // and the resize would fill up with zeros.
        const std::size_t stated = file.json["buffers"][0]["byteLength"];
        EXPECT_GE(file.bin.size(), stated);
        file.bin.resize(stated);
    }
    return file;
}

GltfFile parse_gltf_text(std::span<const std::uint8_t> bytes) {
    GltfFile file{Json::parse(bytes.begin(), bytes.end()), {}};
    // A scene without geometry has no buffers entry, and its empty bin is a valid result.
    if (!file.json.contains("buffers")) return file;
    const std::string uri = file.json["buffers"][0].at("uri");
    const std::string prefix = "data:application/octet-stream;base64,";
    if (!uri.starts_with(prefix)) {
        ADD_FAILURE() << "the buffer is not embedded: " << uri.substr(0, 60);
        return file;
    }
    const std::string encoded = uri.substr(prefix.size());
    // Four base64 characters decode to three bytes, padding included, so a 50-byte buffer arrives
    // as 68 characters and needs room for 51 bytes here. The resize to byteLength below takes the
    // extra one off again.
    file.bin.resize(encoded.size() / 4 * 3);
    const int decoded = EVP_DecodeBlock(file.bin.data(), reinterpret_cast<const unsigned char*>(encoded.data()),
                                        static_cast<int>(encoded.size()));
    EXPECT_GE(decoded, 0);
    // EVP_DecodeBlock keeps the padding's zero bytes.
    file.bin.resize(file.json["buffers"][0]["byteLength"].get<std::size_t>());
    return file;
}

// The extension must be exactly .gltf in lower case to be read as text; any other name goes to
// parse_glb. A .glb path that cannot be opened gives no bytes, which parse_glb reports as a
// failure.
GltfFile read_gltf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    return path.extension() == ".gltf" ? parse_gltf_text(bytes) : parse_glb(bytes);
}

template <std::size_t N>
std::vector<std::array<float, N>> floats(const GltfFile& file, int accessor) {
    const AccessorSpan span = span_of(file, accessor);
    std::vector<std::array<float, N>> out(span.count);
    // One copy fills the whole vector, since its arrays lie end to end. That needs an accessor of
    // 32-bit floats with N components and no stride between elements.
    std::memcpy(out.data(), file.bin.data() + span.offset, span.count * N * 4);
    return out;
}

// The template's body is in this source file, so other sources can link only against the sizes
// instantiated here. A test that needs another N needs another line.
template std::vector<std::array<float, 2>> floats<2>(const GltfFile&, int);
template std::vector<std::array<float, 3>> floats<3>(const GltfFile&, int);
template std::vector<std::array<float, 4>> floats<4>(const GltfFile&, int);

std::vector<std::uint32_t> indices(const GltfFile& file, int accessor) {
    const AccessorSpan span = span_of(file, accessor);
    std::vector<std::uint32_t> out(span.count);
    // Indices are taken as 32-bit values lying end to end, so the accessor's component type has to
    // be 5125.
    std::memcpy(out.data(), file.bin.data() + span.offset, span.count * 4);
    return out;
}

std::vector<std::string> rule_violations(const GltfFile& file) {
    std::vector<std::string> broken;
    const Json& doc = file.json;
    const auto fail = [&](const std::string& what) { broken.push_back(what); };
    if (doc.value("/asset/version"_json_pointer, "") != "2.0") fail("asset.version is not 2.0");
    // An absent array is fine, but glTF forbids one that is present and empty.
    for (const char* array : {"scenes", "nodes", "meshes", "accessors", "bufferViews", "buffers"})
        if (doc.contains(array) && doc[array].empty()) fail(std::string(array) + " is empty");
    // Without a buffer the length is 0, and every view is then reported as outside.
    const std::size_t buffer_length = doc.contains("buffers") ? doc["buffers"][0]["byteLength"].get<std::size_t>() : 0;
    if (file.bin.size() < buffer_length) fail("the buffer is shorter than its byteLength");
    const Json views = doc.value("bufferViews", Json::array());
    for (std::size_t i = 0; i < views.size(); ++i) {
        const std::size_t offset = views[i].value("byteOffset", std::size_t{0}), length = views[i].at("byteLength");
        if (length == 0 || offset + length > buffer_length) fail("bufferView " + std::to_string(i) + " is outside");
    }
    const Json accessors = doc.value("accessors", Json::array());
    for (std::size_t i = 0; i < accessors.size(); ++i) {
        const Json& a = accessors[i];
        const int view = a.at("bufferView");
        const std::size_t count = a.at("count"), size = component_bytes(a.at("componentType"));
        const std::size_t element = size * kComponents.at(a.at("type").get<std::string>());
        const std::size_t offset = a.value("byteOffset", std::size_t{0});
        if (count == 0) fail("accessor " + std::to_string(i) + " is empty");
        if (view < 0 || static_cast<std::size_t>(view) >= views.size()) {
            fail("accessor " + std::to_string(i) + " names no bufferView");
            continue;
        }
        // A view without a byteStride is tightly packed, so the step from one element to the next
        // is the element's own size.
        const std::size_t stride = views[view].value("byteStride", element);
        if ((offset + views[view].value("byteOffset", std::size_t{0})) % size != 0)
            fail("accessor " + std::to_string(i) + " is misaligned");
        // The last element needs only its own bytes, not a full stride. Three VEC3 floats at
        // offset 12 with a stride of 24 end at 12 + 24 * 2 + 12 = 72, which just fits a 72-byte
        // view.
        if (offset + stride * (count - 1) + element > views[view].at("byteLength").get<std::size_t>())
            fail("accessor " + std::to_string(i) + " runs past its bufferView");
    }
    // The checks below copy elements through floats and indices, which do not test bounds
    // themselves. Going on with a broken view or accessor would read outside the buffer.
    if (!broken.empty()) return broken;
    const Json meshes = doc.value("meshes", Json::array());
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        for (const Json& primitive : meshes[m].at("primitives")) {
            const std::string where = "mesh " + std::to_string(m) + ": ";
            const Json& attributes = primitive.at("attributes");
            if (!attributes.contains("POSITION")) {
                fail(where + "a primitive without POSITION");
                continue;
            }
            const Json& position = accessors.at(attributes["POSITION"].get<int>());
            const std::size_t vertices = position.at("count");
            for (const auto& [name, accessor] : attributes.items())
                if (accessors.at(accessor.get<int>()).at("count") != vertices)
                    fail(where + name + " has another count than POSITION");
            if (!position.contains("min") || !position.contains("max")) {
                fail(where + "POSITION without min and max");
            } else {
                // Starting from the infinities lets the first vertex set both bounds. The
                // comparison is exact, so the min and max in the JSON must read back as the very
                // floats stored in the buffer.
                std::array<float, 3> low{INFINITY, INFINITY, INFINITY}, high{-INFINITY, -INFINITY, -INFINITY};
                for (const auto& p : floats<3>(file, attributes["POSITION"]))
                    for (int k = 0; k < 3; ++k) low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
                if (position["min"].get<std::array<float, 3>>() != low ||
                    position["max"].get<std::array<float, 3>>() != high)
                    fail(where + "POSITION's min and max are not its bounds");
            }
            // The squared length may be off by 0.005, which lets the length itself be off by about
            // 0.0025: 1.002 passes and 1.003 does not.
            const auto unit = [](float x, float y, float z) { return std::abs(x * x + y * y + z * z - 1) < 5e-3f; };
            if (attributes.contains("NORMAL"))
                for (const auto& n : floats<3>(file, attributes["NORMAL"]))
                    if (!unit(n[0], n[1], n[2])) {
                        fail(where + "a NORMAL that is not a unit vector");
                        // One report per primitive is enough; a mesh with wrong normals would
                        // otherwise fill the list.
                        break;
                    }
            if (attributes.contains("TANGENT"))
                for (const auto& t : floats<4>(file, attributes["TANGENT"]))
                    if (!unit(t[0], t[1], t[2]) || std::abs(t[3]) != 1) {
                        fail(where + "a TANGENT that is not a unit vector with a sign of 1 or -1");
                        break;
                    }
            // A primitive that names no mode is a triangle list, mode 4. Mode 1 draws separate
            // lines and needs pairs, and mode 3 draws a line strip and needs two points.
            const int mode = primitive.value("mode", 4);
            const std::vector<std::uint32_t> list = indices(file, primitive.at("indices"));
            if ((mode == 4 && list.size() % 3 != 0) || (mode == 1 && list.size() % 2 != 0) ||
                (mode == 3 && list.size() < 2))
                fail(where + std::to_string(list.size()) + " indices for mode " + std::to_string(mode));
            for (const std::uint32_t index : list)
                if (index >= vertices) {
                    fail(where + "index " + std::to_string(index) + " past " + std::to_string(vertices) + " vertices");
                    break;
                }
        }
    }
    const Json nodes = doc.value("nodes", Json::array());
    for (const Json& node : nodes)
        if (node.contains("mesh") && node["mesh"].get<std::size_t>() >= meshes.size()) fail("a node names no mesh");
    for (const Json& scene : doc.at("scenes"))
        for (const Json& node : scene.value("nodes", Json::array()))
            if (node.get<std::size_t>() >= nodes.size()) fail("a scene names no node");
    return broken;
}

}  // namespace modeltest
