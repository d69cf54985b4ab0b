#include "model/gltf_reader.hpp"

#include <assimp/quaternion.h>

#include <algorithm>
#include <array>
#include <exception>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <span>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "cairn/errors.hpp"
#include "cairn/parallel.hpp"
#include "cairn/repr.hpp"
#include "model/confined_io.hpp"
#include "model/gltf_accessors.hpp"
#include "model/mesh_builder.hpp"
#include "model/scene_space.hpp"
#include "model/smooth_normals.hpp"

namespace model {

namespace fs = std::filesystem;

namespace {

static_assert(sizeof(aiVector3D) == 3 * sizeof(float) && sizeof(aiColor4D) == 4 * sizeof(float));

// Deeper node trees than any model has; a hostile chain of nodes would make
// placing and naming each node along it take time and memory quadratic in
// its length.
constexpr std::size_t kMaxNodeDepth = 1024;
// More bytes of bone paths than any skin has (the engine's paths are a few
// dozen names): each joint's path is its own string.
constexpr std::size_t kMaxBonePathBytes = std::size_t{16} << 20;

// More vertices in all mesh objects together than any game model has (a
// mech part has a few thousand): mesh objects may share accessors, so a
// small file could otherwise name more vertices than memory holds.
constexpr std::size_t kMaxModelVertices = std::size_t{1} << 25;
// Extensions that compress a mesh's data into a form of their own, leaving
// its accessors without data: read as they stand they would be all zeros.
constexpr std::array<std::string_view, 2> kCompressedMeshExtensions{"KHR_draco_mesh_compression",
                                                                    "EXT_meshopt_compression"};

// Deeper JSON than any model needs; the library parses `extras` and
// `extensions` recursively, so a hostile nesting could exhaust the stack.
constexpr std::size_t kMaxJsonDepth = 256;

// ---- Files ----

// The library's file access: the buffers a model names by URI, read only
// from the model's folder and below, by relative paths; no shell expansion
// of the paths and no writing. The first refusal is kept for the message.
struct FileAccess {
    ModelFolder folder;
    // The folder as the library joins a URI to it.
    std::string base;
    std::string refusal;

    explicit FileAccess(const fs::path& model_file) : folder(model_file) {
        base = folder.path().string();
        if (!base.ends_with('/')) base += '/';
    }

    void refuse(const std::string& uri, const std::string& why) {
        if (refusal.empty()) refusal = "it refers to the file " + cairn::repr(uri) + why;
    }

    bool readable(const std::string& path) {
        // The library's second guess, a path from the working folder, is
        // never taken.
        if (folder.path().empty() || !path.starts_with(base)) return false;
        const std::string uri = path.substr(base.size());
        if (uri.starts_with('/')) {
            refuse(uri, " by an absolute path; a model's files are read only from its folder and below");
            return false;
        }
        if (!folder.holds(path)) {
            refuse(uri, ", which lies outside the model's folder " + cairn::repr(folder.path().string()) +
                            "; a model's files are read only from its folder and below");
            return false;
        }
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        if (status.type() == fs::file_type::not_found) {
            refuse(uri, ", which is not there");
            return false;
        }
        // A named pipe or a device could block the reading or never end.
        if (!fs::is_regular_file(status)) {
            refuse(uri, ", which is not a regular file");
            return false;
        }
        return true;
    }
};

// A file's bytes, not zeroed before they are read.
struct FileBytes {
    std::unique_ptr<unsigned char[]> data;
    std::size_t size = 0;

    std::span<const unsigned char> view() const { return {data.get(), size}; }
};

// The whole file, or no bytes with `error` saying why not.
FileBytes file_bytes(const fs::path& file, std::string& error) {
    std::error_code code;
    const std::uintmax_t size = fs::file_size(file, code);
    if (code) {
        error = code.message();
        return {};
    }
    // The library takes lengths of 32 bits.
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        error = "it is larger than 4 GiB";
        return {};
    }
    FileBytes bytes{std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(size)),
                    static_cast<std::size_t>(size)};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data.get()), static_cast<std::streamsize>(bytes.size));
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size)) {
        error = "it could not be read whole";
        return {};
    }
    return bytes;
}

bool confined_file_exists(const std::string& path, void* access) {
    return static_cast<FileAccess*>(access)->readable(path);
}

std::string unexpanded_path(const std::string& path, void*) { return path; }

bool read_confined_file(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* access) {
    std::string error = "it may not be read";
    if (static_cast<FileAccess*>(access)->readable(path)) {
        const FileBytes bytes = file_bytes(path, error);
        out->assign(bytes.view().begin(), bytes.view().end());
    }
    if (!out->empty()) return true;
    if (err != nullptr) *err += error;
    return false;
}

bool write_no_file(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err != nullptr) *err += "no file is written while a model is read";
    return false;
}

// Images are never decoded: a model's textures are no part of its meshes.
bool skip_image(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

// The deepest nesting of arrays and objects in JSON text.
std::size_t json_depth(std::string_view text) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// The JSON of a glTF file: all of a text file, the first chunk of a binary
// one (whose container the library checks).
std::string_view json_text(std::span<const unsigned char> bytes, bool binary) {
    const auto* text = reinterpret_cast<const char*>(bytes.data());
    if (!binary) return {text, bytes.size()};
    if (bytes.size() < 20) return {};
    std::uint32_t length;
    std::memcpy(&length, bytes.data() + 12, 4);
    return {text + 20, std::min<std::size_t>(length, bytes.size() - 20)};
}

tinygltf::Model load_model(const fs::path& file, const std::string& shown) {
    std::string error;
    const FileBytes file_data = file_bytes(file, error);
    const std::span<const unsigned char> bytes = file_data.view();
    if (bytes.empty()) throw cairn::FileError("Cannot read the model " + shown + ": " + error);
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    if (json_depth(json_text(bytes, binary)) > kMaxJsonDepth)
        throw cairn::FormatError("The model " + shown + " cannot be read: its JSON nests deeper than " +
                                 std::to_string(kMaxJsonDepth) + " levels");
    FileAccess access(file);
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&confined_file_exists, &unexpanded_path, &read_confined_file, &write_no_file, &access});
    loader.SetImageLoader(&skip_image, nullptr);
    tinygltf::Model model;
    std::string warnings;
    const auto size = static_cast<unsigned>(bytes.size());
    bool loaded = false;
    try {
        loaded = binary ? loader.LoadBinaryFromMemory(&model, &error, &warnings, bytes.data(), size, access.base)
                        : loader.LoadASCIIFromString(&model, &error, &warnings,
                                                     reinterpret_cast<const char*>(bytes.data()), size, access.base);
    } catch (const std::bad_alloc&) {
        error = "it needs more memory than there is";
    } catch (const std::exception& failure) {
        error = failure.what();
    }
    if (!loaded) {
        if (!access.refusal.empty()) error = access.refusal;
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
        throw cairn::FormatError("The model " + shown +
                                 " cannot be read: " + (error.empty() ? "no reason given" : error));
    }
    return model;
}

// ---- The scene ----

// The nodes of the scene in the order they are met from its roots, each
// with its parent, checked to form trees.
struct SceneTree {
    std::vector<int> order;
    // -1 for a root and for a node outside the scene.
    std::vector<int> parent;
    // A scene of one root node is that node; its name is no part of the
    // bone paths below it.
    int single_root = -1;
};

SceneTree scene_tree(const tinygltf::Model& model) {
    if (model.scenes.empty()) throw cairn::FormatError("it holds no scene");
    const int chosen = model.defaultScene < 0 ? 0 : model.defaultScene;
    if (static_cast<std::size_t>(chosen) >= model.scenes.size())
        throw cairn::FormatError("its scene is scene " + std::to_string(chosen) + " of " +
                                 std::to_string(model.scenes.size()));
    const std::vector<int>& roots = model.scenes[static_cast<std::size_t>(chosen)].nodes;
    const std::size_t nodes = model.nodes.size();
    SceneTree tree;
    tree.parent.assign(nodes, -1);
    if (roots.size() == 1) tree.single_root = roots.front();
    std::vector<bool> met(nodes, false);
    struct Step {
        int node, parent;
        std::size_t depth;
    };
    std::vector<Step> stack;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) stack.push_back({*root, -1, 1});
    while (!stack.empty()) {
        const auto [node, parent, depth] = stack.back();
        stack.pop_back();
        if (node < 0 || static_cast<std::size_t>(node) >= nodes)
            throw cairn::FormatError((parent < 0 ? "its scene" : "node " + std::to_string(parent)) + " names node " +
                                     std::to_string(node) + " of " + std::to_string(nodes));
        if (met[static_cast<std::size_t>(node)])
            throw cairn::FormatError("node " + std::to_string(node) +
                                     " appears twice in the scene's trees (in a loop, under two parents or as a "
                                     "root twice)");
        met[static_cast<std::size_t>(node)] = true;
        tree.parent[static_cast<std::size_t>(node)] = parent;
        tree.order.push_back(node);
        const std::vector<int>& children = model.nodes[static_cast<std::size_t>(node)].children;
        if (!children.empty() && depth == kMaxNodeDepth)
            throw cairn::FormatError("its nodes nest deeper than " + std::to_string(kMaxNodeDepth) +
                                     " levels, below node " + std::to_string(node));
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            stack.push_back({*child, node, depth + 1});
    }
    return tree;
}

std::string node_name(const tinygltf::Model& model, int node) {
    const std::string& name = model.nodes[static_cast<std::size_t>(node)].name;
    return name.empty() ? "nodes[" + std::to_string(node) + "]" : name;
}

// The node names from below the scene's root down to the node, joined by
// "/", as the engine names a bone by its path of game objects.
std::string node_path(const tinygltf::Model& model, const SceneTree& tree, int node) {
    std::vector<std::string> names{node_name(model, node)};
    for (int up = tree.parent[static_cast<std::size_t>(node)]; up >= 0 && up != tree.single_root;
         up = tree.parent[static_cast<std::size_t>(up)])
        names.push_back(node_name(model, up));
    std::string path;
    for (auto name = names.rbegin(); name != names.rend(); ++name) path += (path.empty() ? "" : "/") + *name;
    return path;
}

// The numbers of a node's matrix, translation, rotation or scale, as floats.
template <std::size_t N>
std::array<float, N> node_numbers(const std::vector<double>& values, int node, const char* what) {
    if (values.size() != N)
        throw cairn::FormatError("node " + std::to_string(node) + "'s " + what + " has " +
                                 std::to_string(values.size()) + " numbers, not " + std::to_string(N));
    std::array<float, N> numbers;
    for (std::size_t i = 0; i < N; ++i) numbers[i] = static_cast<float>(values[i]);
    return numbers;
}

// A column-major 4 × 4 matrix of the file.
aiMatrix4x4 file_matrix(const float* m) {
    return {m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3], m[7], m[11], m[15]};
}

// The node's transform relative to its parent: its matrix, or its
// translation, rotation and scale applied in the reverse of that order.
aiMatrix4x4 local_transform(const tinygltf::Node& node, int index) {
    if (!node.matrix.empty()) return file_matrix(node_numbers<16>(node.matrix, index, "matrix").data());
    aiMatrix4x4 matrix;
    if (!node.translation.empty()) {
        const auto t = node_numbers<3>(node.translation, index, "translation");
        aiMatrix4x4 translation;
        aiMatrix4x4::Translation(aiVector3D(t[0], t[1], t[2]), translation);
        matrix = matrix * translation;
    }
    if (!node.rotation.empty()) {
        const auto r = node_numbers<4>(node.rotation, index, "rotation");
        matrix = matrix * aiMatrix4x4(aiQuaternion(r[3], r[0], r[1], r[2]).GetMatrix());
    }
    if (!node.scale.empty()) {
        const auto s = node_numbers<3>(node.scale, index, "scale");
        aiMatrix4x4 scaling;
        aiMatrix4x4::Scaling(aiVector3D(s[0], s[1], s[2]), scaling);
        matrix = matrix * scaling;
    }
    return matrix;
}

// The node's placement in the scene: its transform and its ancestors'.
aiMatrix4x4 node_placement(const tinygltf::Model& model, const SceneTree& tree, int node) {
    aiMatrix4x4 placement;
    for (int step = node; step >= 0; step = tree.parent[static_cast<std::size_t>(step)])
        placement = local_transform(model.nodes[static_cast<std::size_t>(step)], step) * placement;
    return placement;
}

// ---- Primitives ----

// The attribute's accessor, or -1.
int attribute(const tinygltf::Primitive& primitive, const std::string& name) {
    const auto found = primitive.attributes.find(name);
    return found == primitive.attributes.end() ? -1 : found->second;
}

// The triangles a primitive draws, three corners each, turning as the
// file's front faces turn: a list as it is (a last incomplete triangle
// dropped), a strip's every other triangle turned back, a fan around its
// first vertex.
std::vector<std::uint32_t> triangles_of(std::vector<std::uint32_t> corners, int mode) {
    if (mode == TINYGLTF_MODE_TRIANGLES) {
        corners.resize(corners.size() / 3 * 3);
        return corners;
    }
    std::vector<std::uint32_t> triangles;
    if (corners.size() < 3) return triangles;
    triangles.reserve((corners.size() - 2) * 3);
    for (std::size_t i = 0; i + 2 < corners.size(); ++i) {
        if (mode == TINYGLTF_MODE_TRIANGLE_FAN)
            triangles.insert(triangles.end(), {corners[0], corners[i + 1], corners[i + 2]});
        else if (i % 2 == 0)
            triangles.insert(triangles.end(), {corners[i], corners[i + 1], corners[i + 2]});
        else
            triangles.insert(triangles.end(), {corners[i + 1], corners[i], corners[i + 2]});
    }
    return triangles;
}

// One primitive's arrays, decoded from the file; `data` looks at them.
struct DecodedPrimitive {
    std::vector<aiVector3D> positions, normals, tangents, bitangents;
    std::vector<aiColor4D> colors;
    std::vector<std::vector<aiVector3D>> uvs;
    std::vector<std::uint32_t> triangles;
    std::vector<std::vector<aiVertexWeight>> weights;
    PrimitiveData data;
};

class PrimitiveDecoder {
public:
    PrimitiveDecoder(const tinygltf::Model& model, const SceneTree& tree)
        : model_(model), tree_(tree), accessors_(model) {}

    // The primitive's triangles, or none for one of points or lines.
    bool decode(int mesh, int index, int node, DecodedPrimitive& out) const;
    std::size_t vertex_count(int mesh, int index) const;

private:
    template <class Element>
    void floats(int accessor, const std::string& what, std::initializer_list<int> types, std::size_t count,
                std::vector<Element>& out) const {
        out.resize(count);
        accessors_.floats(accessor, what, types, sizeof(Element) / sizeof(float),
                          {reinterpret_cast<float*>(out.data()), count * (sizeof(Element) / sizeof(float))});
    }
    void decode_tangents(int accessor, const std::string& what, DecodedPrimitive& out) const;
    void decode_skin(const tinygltf::Primitive& primitive, int node, const std::string& where,
                     DecodedPrimitive& out) const;

    const tinygltf::Model& model_;
    const SceneTree& tree_;
    GltfAccessors accessors_;
};

std::string primitive_place(int mesh, int index) {
    return "mesh " + std::to_string(mesh) + "'s primitive " + std::to_string(index);
}

std::size_t PrimitiveDecoder::vertex_count(int mesh, int index) const {
    const tinygltf::Primitive& primitive =
        model_.meshes[static_cast<std::size_t>(mesh)].primitives[static_cast<std::size_t>(index)];
    const std::string where = primitive_place(mesh, index);
    const int positions = attribute(primitive, "POSITION");
    if (positions < 0) throw cairn::FormatError(where + " has no POSITION");
    return accessors_.count(positions, "POSITION of " + where);
}

bool PrimitiveDecoder::decode(int mesh, int index, int node, DecodedPrimitive& out) const {
    const tinygltf::Primitive& primitive =
        model_.meshes[static_cast<std::size_t>(mesh)].primitives[static_cast<std::size_t>(index)];
    const std::string where = primitive_place(mesh, index);
    switch (primitive.mode) {
    case TINYGLTF_MODE_POINTS:
    case TINYGLTF_MODE_LINE:
    case TINYGLTF_MODE_LINE_LOOP:
    case TINYGLTF_MODE_LINE_STRIP: return false;
    case TINYGLTF_MODE_TRIANGLES:
    case TINYGLTF_MODE_TRIANGLE_STRIP:
    case TINYGLTF_MODE_TRIANGLE_FAN: break;
    default:
        throw cairn::FormatError(where + " has the mode " + std::to_string(primitive.mode) + ", which glTF has not");
    }
    const std::size_t count = vertex_count(mesh, index);
    floats(attribute(primitive, "POSITION"), "POSITION of " + where, {TINYGLTF_TYPE_VEC3}, count, out.positions);
    std::vector<std::uint32_t> corners;
    if (primitive.indices >= 0) {
        corners = accessors_.indices(primitive.indices, "indices of " + where);
        for (std::size_t i = 0; i < corners.size(); ++i)
            if (corners[i] >= count)
                throw cairn::FormatError(where + "'s index " + std::to_string(i) + " names vertex " +
                                         std::to_string(corners[i]) + " of " + std::to_string(count));
    } else {
        corners.resize(count);
        for (std::size_t i = 0; i < count; ++i) corners[i] = static_cast<std::uint32_t>(i);
    }
    out.triangles = triangles_of(std::move(corners), primitive.mode);
    if (out.triangles.empty()) return false;

    const int normals = attribute(primitive, "NORMAL");
    if (normals >= 0) {
        floats(normals, "NORMAL of " + where, {TINYGLTF_TYPE_VEC3}, count, out.normals);
        // Tangents count only beside the file's own normals.
        const int tangents = attribute(primitive, "TANGENT");
        if (tangents >= 0) decode_tangents(tangents, "TANGENT of " + where, out);
    } else {
        out.normals = smooth_normals(out.positions, out.triangles);
    }
    if (const int colors = attribute(primitive, "COLOR_0"); colors >= 0) {
        out.colors.assign(count, aiColor4D(0, 0, 0, 1));
        accessors_.floats(colors, "COLOR_0 of " + where, {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, 4,
                          {&out.colors.data()->r, count * 4});
    }
    for (int set = 0;; ++set) {
        const std::string name = "TEXCOORD_" + std::to_string(set);
        const int uvs = attribute(primitive, name);
        if (uvs < 0) break;
        std::vector<aiVector3D>& uv = out.uvs.emplace_back(count);
        accessors_.floats(uvs, name + " of " + where, {TINYGLTF_TYPE_VEC2}, 3, {&uv.data()->x, count * 3});
        // The engine's V runs up from the image's bottom, glTF's down from
        // its top.
        for (aiVector3D& v : uv) v.y = 1 - v.y;
    }
    decode_skin(primitive, node, where, out);

    PrimitiveData& data = out.data;
    data.positions = out.positions;
    data.normals = out.normals;
    data.tangents = out.tangents;
    data.bitangents = out.bitangents;
    data.colors = out.colors;
    for (const auto& set : out.uvs) data.uvs.emplace_back(set);
    data.triangles = out.triangles;
    return true;
}

void PrimitiveDecoder::decode_tangents(int accessor, const std::string& what, DecodedPrimitive& out) const {
    std::vector<aiColor4D> tangents;
    floats(accessor, what, {TINYGLTF_TYPE_VEC4}, out.positions.size(), tangents);
    out.tangents.reserve(tangents.size());
    out.bitangents.reserve(tangents.size());
    for (std::size_t i = 0; i < tangents.size(); ++i) {
        const aiVector3D tangent(tangents[i].r, tangents[i].g, tangents[i].b);
        out.tangents.push_back(tangent);
        // w says on which side of the normal and tangent the bitangent lies.
        out.bitangents.push_back((out.normals[i] ^ tangent) * tangents[i].a);
    }
}

void PrimitiveDecoder::decode_skin(const tinygltf::Primitive& primitive, int node, const std::string& where,
                                   DecodedPrimitive& out) const {
    const int skin_index = model_.nodes[static_cast<std::size_t>(node)].skin;
    if (skin_index < 0) return;
    if (static_cast<std::size_t>(skin_index) >= model_.skins.size())
        throw cairn::FormatError("node " + std::to_string(node) + " names skin " + std::to_string(skin_index) + " of " +
                                 std::to_string(model_.skins.size()));
    const tinygltf::Skin& skin = model_.skins[static_cast<std::size_t>(skin_index)];
    const std::size_t joints = skin.joints.size();
    const std::string skin_name = "skin " + std::to_string(skin_index);
    std::vector<float> inverse_binds;
    if (skin.inverseBindMatrices >= 0) {
        const std::string what = "inverseBindMatrices of " + skin_name;
        const std::size_t matrices = accessors_.count(skin.inverseBindMatrices, what);
        if (matrices < joints)
            throw cairn::FormatError(what + " holds " + std::to_string(matrices) + " matrices for " +
                                     std::to_string(joints) + " joints");
        inverse_binds.resize(matrices * 16);
        accessors_.floats(skin.inverseBindMatrices, what, {TINYGLTF_TYPE_MAT4}, 16, inverse_binds);
    }
    const std::size_t count = out.positions.size();
    out.weights.assign(joints, {});
    for (int set = 0;; ++set) {
        const int joint_accessor = attribute(primitive, "JOINTS_" + std::to_string(set));
        const int weight_accessor = attribute(primitive, "WEIGHTS_" + std::to_string(set));
        if (joint_accessor < 0 || weight_accessor < 0) break;
        const std::string suffix = "_" + std::to_string(set) + " of " + where;
        const std::vector<std::uint32_t> bones = accessors_.integers4(joint_accessor, "JOINTS" + suffix);
        std::vector<float> weights(count * 4);
        accessors_.floats(weight_accessor, "WEIGHTS" + suffix, {TINYGLTF_TYPE_VEC4}, 4, weights);
        if (bones.size() != weights.size())
            throw cairn::FormatError("JOINTS" + suffix + " has " + std::to_string(bones.size() / 4) + " elements for " +
                                     std::to_string(count) + " vertices");
        for (std::size_t i = 0; i < weights.size(); ++i) {
            if (!(weights[i] > 0)) continue;
            if (bones[i] >= joints)
                throw cairn::FormatError("JOINTS" + suffix + " names joint " + std::to_string(bones[i]) + " of " +
                                         skin_name + "'s " + std::to_string(joints));
            out.weights[bones[i]].push_back({static_cast<unsigned>(i / 4), weights[i]});
        }
    }
    std::size_t path_bytes = 0;
    for (std::size_t j = 0; j < joints; ++j) {
        const int joint = skin.joints[j];
        if (joint < 0 || static_cast<std::size_t>(joint) >= model_.nodes.size())
            throw cairn::FormatError(skin_name + " names node " + std::to_string(joint) + " of " +
                                     std::to_string(model_.nodes.size()));
        std::string path = node_path(model_, tree_, joint);
        path_bytes += path.size();
        if (path_bytes > kMaxBonePathBytes)
            throw cairn::FormatError(skin_name + "'s bone paths take more than " +
                                     cairn::grouped_digits(kMaxBonePathBytes) + " bytes");
        out.data.bones.push_back({std::move(path),
                                  inverse_binds.empty() ? aiMatrix4x4() : file_matrix(&inverse_binds[j * 16]),
                                  out.weights[j]});
    }
}

// The mesh object's name: its node's, else its mesh's, else the node's
// place in the file.
std::string mesh_name(const tinygltf::Model& model, int node) {
    const tinygltf::Node& n = model.nodes[static_cast<std::size_t>(node)];
    const std::string& mesh = model.meshes[static_cast<std::size_t>(n.mesh)].name;
    return !n.name.empty() ? n.name : !mesh.empty() ? mesh : node_name(model, node);
}

}  // namespace

ModelFile read_gltf(const fs::path& file, const std::string& shown, const ReadModelOptions& options) {
    const tinygltf::Model model = load_model(file, shown);
    // What is wrong with the file's structure, in a message that names it.
    const auto checked = [&](auto&& step) {
        try {
            return step();
        } catch (const cairn::FormatError& failure) {
            throw cairn::FormatError("The model " + shown + " cannot be read: " + failure.what());
        }
    };
    for (const std::string_view extension : kCompressedMeshExtensions)
        if (std::ranges::find(model.extensionsUsed, extension) != model.extensionsUsed.end())
            throw cairn::FormatError("The model " + shown + " cannot be read: its meshes are compressed with " +
                                     std::string(extension) +
                                     ", which the reader does not decode; export it without mesh compression");
    const SceneTree tree = checked([&] { return scene_tree(model); });
    const PrimitiveDecoder decoder(model, tree);
    const aiMatrix4x4 to_engine = right_handed_to_engine();

    // The mesh object of a node: none where no primitive draws triangles.
    const auto mesh_object = [&](int node) -> std::optional<ModelMesh> {
        const int mesh = model.nodes[static_cast<std::size_t>(node)].mesh;
        const aiMatrix4x4 placement = checked([&] {
            if (static_cast<std::size_t>(mesh) >= model.meshes.size())
                throw cairn::FormatError("node " + std::to_string(node) + " names mesh " + std::to_string(mesh) +
                                         " of " + std::to_string(model.meshes.size()));
            return options.bake_transforms ? node_placement(model, tree, node) : aiMatrix4x4();
        });
        const std::string name = mesh_name(model, node);
        MeshBuilder builder(to_engine, to_engine * placement);
        const auto& primitives = model.meshes[static_cast<std::size_t>(mesh)].primitives;
        std::size_t vertices = 0;
        for (std::size_t p = 0; p < primitives.size(); ++p)
            vertices += checked([&] { return decoder.vertex_count(mesh, static_cast<int>(p)); });
        builder.reserve(vertices, vertices * 3, 0);
        bool drawn = false;
        for (std::size_t p = 0; p < primitives.size(); ++p) {
            DecodedPrimitive decoded;
            if (!checked([&] { return decoder.decode(mesh, static_cast<int>(p), node, decoded); })) continue;
            decoded.data.name = name;
            builder.add(decoded.data);
            drawn = true;
        }
        if (!drawn) return std::nullopt;
        return builder.finish(name);
    };

    std::vector<int> nodes;
    for (const int node : tree.order)
        if (model.nodes[static_cast<std::size_t>(node)].mesh >= 0) nodes.push_back(node);
    checked([&] {
        std::size_t vertices = 0;
        for (const int node : nodes) {
            const auto mesh = static_cast<std::size_t>(model.nodes[static_cast<std::size_t>(node)].mesh);
            if (mesh >= model.meshes.size()) continue;  // refused with its node below
            for (std::size_t p = 0; p < model.meshes[mesh].primitives.size(); ++p)
                vertices += decoder.vertex_count(static_cast<int>(mesh), static_cast<int>(p));
            if (vertices > kMaxModelVertices)
                throw cairn::FormatError("its mesh objects hold more than " + cairn::grouped_digits(kMaxModelVertices) +
                                         " vertices together, more than any game model");
        }
    });
    // The objects share nothing but the parsed file: read on the cores. Each
    // keeps its own failure, so that the one reported is the first object's
    // in the file however the threads ran.
    std::vector<std::optional<ModelMesh>> objects(nodes.size());
    std::vector<std::exception_ptr> failures(nodes.size());
    cairn::run_in_parallel(nodes.size(), cairn::thread_count(0), [&](std::size_t i) {
        try {
            objects[i] = mesh_object(nodes[i]);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    ModelFile result;
    cairn::with_context([&] { return "reading the model " + shown; },
                        [&] {
                            for (const std::exception_ptr& failure : failures)
                                if (failure) std::rethrow_exception(failure);
                        });
    for (auto& object : objects)
        if (object) result.meshes.push_back(std::move(*object));
    return result;
}

}  // namespace model
