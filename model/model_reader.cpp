// Reading a model with assimp and turning each mesh object into engine-space
// geometry.
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <system_error>

#include "cairn/bundle_rename.hpp"
#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "cairn/strings.hpp"
#include "model/confined_io.hpp"
#include "model/model_file.hpp"
#include "model/scene_space.hpp"

namespace model {

namespace fs = std::filesystem;

namespace {

// The engine importer's default angle for smoothing normals it computes.
constexpr float kSmoothingAngleDegrees = 60;
constexpr std::size_t kWeightsPerVertex = 4;

unsigned import_steps(ModelFormat format) {
    // Tangents the file lacks are made when an edit encodes the mesh for a
    // donor that stores them (cairn::encode_mesh_as), not here: assimp's
    // tangent step takes three times as long as reading the file.
    unsigned steps =
        aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_GenSmoothNormals | aiProcess_ValidateDataStructure;
    // FBX, OBJ and COLLADA store a vertex per face corner; glTF's vertices
    // are indexed already and are kept as they are, so that a mesh exported
    // to glTF comes back with its own vertex count.
    if (format != ModelFormat::gltf) steps |= aiProcess_JoinIdenticalVertices;
    return steps;
}

const aiScene* import_scene(Assimp::Importer& importer, const fs::path& file, ModelFormat format) {
    importer.SetIOHandler(new ConfinedIoSystem(file));
    importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, kSmoothingAngleDegrees);
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // COLLADA nodes by the name the modder gave them, not by their ids.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
    const aiScene* scene = nullptr;
    try {
        scene = importer.ReadFile(file.string(), import_steps(format));
    } catch (const std::bad_alloc&) {
        throw cairn::FormatError("The model " + cairn::repr(file.string()) +
                                 " cannot be read: it needs more memory than there is");
    } catch (const std::exception& failure) {
        throw cairn::FormatError("The model " + cairn::repr(file.string()) + " cannot be read: " + failure.what());
    }
    if (scene == nullptr || scene->mRootNode == nullptr)
        throw cairn::FormatError("The model " + cairn::repr(file.string()) + " cannot be read: " +
                                 (scene == nullptr ? importer.GetErrorString() : "it holds no scene"));
    return scene;
}

// The linear part of an affine map, and the map of its normals.
struct VertexMap {
    aiMatrix4x4 points;
    aiMatrix3x3 directions;
    aiMatrix3x3 normals;
    bool mirrors = false;

    explicit VertexMap(const aiMatrix4x4& map) : points(map), directions(map) {
        normals = directions;
        normals.Inverse().Transpose();
        mirrors = directions.Determinant() < 0;
    }
};

cairn::Vector3 engine_vector(const aiVector3D& v) { return {v.x, v.y, v.z}; }

aiVector3D unit(const aiVector3D& v) {
    const float length = v.Length();
    return length > 0 && std::isfinite(length) ? v / length : v;
}

// The helper nodes that assimp makes for an FBX object's pivots and
// offsets, which are no objects of the model.
bool is_fbx_helper(const aiNode& node) {
    return std::string_view(node.mName.C_Str()).find("_$AssimpFbx$_") != std::string_view::npos;
}

// The node names from below the scene's root down to the node, joined by
// "/", as the engine names a bone by its path of game objects.
std::string node_path(const aiNode& node) {
    std::string path(node.mName.C_Str());
    for (const aiNode* up = node.mParent; up != nullptr && up->mParent != nullptr; up = up->mParent)
        if (!is_fbx_helper(*up)) path = std::string(up->mName.C_Str()) + "/" + path;
    return path;
}

std::string bone_path(const aiScene& scene, const aiBone& bone) {
    const aiNode* node = scene.mRootNode->FindNode(bone.mName);
    return node != nullptr ? node_path(*node) : std::string(bone.mName.C_Str());
}

cairn::Matrix4x4 engine_matrix(const aiMatrix4x4& m) {
    return {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4, m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
}

// Collects one node's primitives into one geometry, one sub-mesh each.
class MeshBuilder {
public:
    MeshBuilder(const aiScene& scene, const aiMatrix4x4& scene_map, const aiMatrix4x4& vertex_map)
        : scene_(scene), map_(vertex_map), bind_map_(scene_map), unmap_(aiMatrix4x4(vertex_map).Inverse()) {}

    // Makes room for the primitives' vertices and indices.
    void reserve(const std::vector<const aiMesh*>& primitives);
    void add(const aiMesh& primitive);
    ModelMesh finish(std::string name);

private:
    void add_vertices(const aiMesh& primitive, std::size_t base);
    void add_triangles(const aiMesh& primitive, std::uint32_t base);
    void add_bones(const aiMesh& primitive, std::uint32_t base);
    template <class T>
    static void fill_to(std::vector<T>& channel, std::size_t size, const T& value) {
        if (channel.size() < size) channel.resize(size, value);
    }

    const aiScene& scene_;
    VertexMap map_;
    aiMatrix4x4 bind_map_;
    aiMatrix4x4 unmap_;
    cairn::MeshGeometry geometry_;
    // Per vertex: every (bone, weight) the primitives give it.
    std::vector<std::vector<std::pair<float, std::uint32_t>>> influences_;
    std::vector<std::string> bone_names_;
    std::map<std::string, std::uint32_t> bone_numbers_;
};

void MeshBuilder::reserve(const std::vector<const aiMesh*>& primitives) {
    std::size_t vertices = 0, indices = 0;
    unsigned uv_sets = 0;
    for (const aiMesh* primitive : primitives) {
        vertices += primitive->mNumVertices;
        indices += std::size_t{primitive->mNumFaces} * 3;
        uv_sets = std::max(uv_sets, primitive->GetNumUVChannels());
    }
    geometry_.positions.reserve(vertices);
    geometry_.normals.reserve(vertices);
    geometry_.indices.reserve(indices);
    geometry_.uvs.resize(uv_sets);
    for (auto& set : geometry_.uvs) set.reserve(vertices);
}

void MeshBuilder::add(const aiMesh& primitive) {
    const std::size_t base = geometry_.positions.size();
    if (primitive.mNumVertices > std::numeric_limits<std::uint32_t>::max() - base)
        throw cairn::FormatError("The mesh " + cairn::repr(std::string(primitive.mName.C_Str())) +
                                 " has more vertices than 32-bit indices can name");
    add_vertices(primitive, base);
    add_triangles(primitive, static_cast<std::uint32_t>(base));
    add_bones(primitive, static_cast<std::uint32_t>(base));
}

void MeshBuilder::add_vertices(const aiMesh& primitive, std::size_t base) {
    const std::size_t count = primitive.mNumVertices;
    auto& g = geometry_;
    for (std::size_t i = 0; i < count; ++i) {
        const aiVector3D position = map_.points * primitive.mVertices[i];
        if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
            throw cairn::FormatError("The mesh " + cairn::repr(std::string(primitive.mName.C_Str())) + "'s vertex " +
                                     std::to_string(i) + " lies at no finite position");
        g.positions.push_back(engine_vector(position));
    }
    if (primitive.HasNormals()) {
        fill_to(g.normals, base, {});
        for (std::size_t i = 0; i < count; ++i)
            g.normals.push_back(engine_vector(unit(map_.normals * primitive.mNormals[i])));
    }
    if (primitive.HasTangentsAndBitangents()) {
        fill_to(g.tangents, base, {1, 0, 0, 1});
        for (std::size_t i = 0; i < count; ++i) {
            const aiVector3D tangent = unit(map_.directions * primitive.mTangents[i]);
            const aiVector3D bitangent = map_.directions * primitive.mBitangents[i];
            const aiVector3D normal = primitive.HasNormals() ? map_.normals * primitive.mNormals[i] : aiVector3D();
            const float handedness = ((normal ^ tangent) * bitangent) < 0 ? -1.0f : 1.0f;
            g.tangents.push_back({tangent.x, tangent.y, tangent.z, handedness});
        }
    }
    if (primitive.HasVertexColors(0)) {
        fill_to(g.colors, base, {});
        for (std::size_t i = 0; i < count; ++i) {
            const aiColor4D& c = primitive.mColors[0][i];
            g.colors.push_back({c.r, c.g, c.b, c.a});
        }
    }
    const unsigned sets = primitive.GetNumUVChannels();
    if (g.uvs.size() < sets) g.uvs.resize(sets);
    for (unsigned set = 0; set < sets; ++set) {
        if (!primitive.HasTextureCoords(set)) continue;
        fill_to(g.uvs[set], base, {});
        for (std::size_t i = 0; i < count; ++i)
            g.uvs[set].push_back({primitive.mTextureCoords[set][i].x, primitive.mTextureCoords[set][i].y});
    }
}

void MeshBuilder::add_triangles(const aiMesh& primitive, std::uint32_t base) {
    cairn::SubMeshGeometry submesh;
    submesh.first_index = static_cast<std::uint32_t>(geometry_.indices.size());
    for (unsigned f = 0; f < primitive.mNumFaces; ++f) {
        const aiFace& face = primitive.mFaces[f];
        if (face.mNumIndices != 3) continue;
        // A mirroring map turns the triangle, so that its front stays its
        // front.
        const unsigned second = map_.mirrors ? 2 : 1;
        const unsigned third = map_.mirrors ? 1 : 2;
        for (unsigned corner : {0u, second, third}) geometry_.indices.push_back(base + face.mIndices[corner]);
    }
    submesh.index_count = static_cast<std::uint32_t>(geometry_.indices.size()) - submesh.first_index;
    geometry_.submeshes.push_back(submesh);
}

void MeshBuilder::add_bones(const aiMesh& primitive, std::uint32_t base) {
    for (unsigned b = 0; b < primitive.mNumBones; ++b) {
        const aiBone& bone = *primitive.mBones[b];
        const std::string path = bone_path(scene_, bone);
        auto [entry, added] = bone_numbers_.try_emplace(path, static_cast<std::uint32_t>(bone_names_.size()));
        if (added) {
            bone_names_.push_back(path);
            // The bind pose takes engine-space vertices to the bone's space,
            // itself expressed in engine space.
            geometry_.bind_poses.push_back(engine_matrix(bind_map_ * bone.mOffsetMatrix * unmap_));
        }
        for (unsigned w = 0; w < bone.mNumWeights; ++w) {
            const aiVertexWeight& weight = bone.mWeights[w];
            if (weight.mVertexId >= primitive.mNumVertices || !(weight.mWeight > 0)) continue;
            const std::size_t vertex = base + weight.mVertexId;
            if (influences_.size() <= vertex) influences_.resize(geometry_.positions.size());
            influences_[vertex].emplace_back(weight.mWeight, entry->second);
        }
    }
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
        weights.weights[i] = influences[i].first / total;
        weights.bones[i] = influences[i].second;
    }
    return weights;
}

ModelMesh MeshBuilder::finish(std::string name) {
    const std::size_t size = geometry_.positions.size();
    if (!geometry_.normals.empty()) fill_to(geometry_.normals, size, {});
    if (!geometry_.tangents.empty()) fill_to(geometry_.tangents, size, {1, 0, 0, 1});
    if (!geometry_.colors.empty()) fill_to(geometry_.colors, size, {});
    for (auto& set : geometry_.uvs)
        if (!set.empty()) fill_to(set, size, {});
    while (!geometry_.uvs.empty() && geometry_.uvs.back().empty()) geometry_.uvs.pop_back();
    if (!bone_names_.empty()) {
        geometry_.skin.reserve(size);
        influences_.resize(size);
        for (auto& influences : influences_) geometry_.skin.push_back(strongest_weights(influences));
        for (const std::string& bone : bone_names_) geometry_.bone_name_hashes.push_back(cairn::bone_name_hash(bone));
    }
    geometry_.name = name;
    return {std::move(name), std::move(geometry_), std::move(bone_names_)};
}

std::string mesh_name(const aiScene& scene, const aiNode& node) {
    if (node.mName.length > 0) return node.mName.C_Str();
    return scene.mMeshes[node.mMeshes[0]]->mName.C_Str();
}

void collect_meshes(const aiScene& scene, const aiNode& node, ModelFormat format, const ReadModelOptions& options,
                    std::vector<ModelMesh>& meshes) {
    std::vector<const aiMesh*> primitives;
    for (unsigned i = 0; i < node.mNumMeshes; ++i) {
        const aiMesh* primitive = node.mMeshes[i] < scene.mNumMeshes ? scene.mMeshes[node.mMeshes[i]] : nullptr;
        if (primitive != nullptr && (primitive->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0)
            primitives.push_back(primitive);
    }
    if (!primitives.empty()) {
        // A glTF mesh lists its primitives in the exporter's material order
        // already, while assimp numbers glTF materials by their first use;
        // the other formats' meshes are split by assimp's material numbers.
        if (format != ModelFormat::gltf)
            std::stable_sort(primitives.begin(), primitives.end(),
                             [](const aiMesh* a, const aiMesh* b) { return a->mMaterialIndex < b->mMaterialIndex; });
        const aiMatrix4x4 to_engine = scene_to_engine(scene, format);
        MeshBuilder builder(
            scene, to_engine,
            to_engine * (options.bake_transforms ? node_placement(node, format) : geometry_offset(node)));
        builder.reserve(primitives);
        for (const aiMesh* primitive : primitives) builder.add(*primitive);
        meshes.push_back(builder.finish(mesh_name(scene, node)));
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i) collect_meshes(scene, *node.mChildren[i], format, options, meshes);
}

// A binary glTF file gives its whole length in its header, after the magic
// "glTF" and the version. One shorter than that was cut short (a download
// or a copy that stopped), which assimp only reports as a file it has no
// reader for; a file without the magic is left for assimp to name.
void check_binary_gltf_length(const fs::path& file, std::uintmax_t size, const std::string& shown) {
    if (cairn::ascii_lower(file.extension().string()) != ".glb") return;
    std::array<unsigned char, 12> header{};
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    if (in.gcount() < std::streamsize(header.size()) || std::memcmp(header.data(), "glTF", 4) != 0) return;
    const std::uint32_t length = std::uint32_t(header[8]) | std::uint32_t(header[9]) << 8 |
                                 std::uint32_t(header[10]) << 16 | std::uint32_t(header[11]) << 24;
    if (size < length)
        throw cairn::FormatError("The model " + shown + " is cut short: " + cairn::grouped_digits(std::int64_t(size)) +
                                 " of " + cairn::grouped_digits(std::int64_t{length}) + " bytes");
}

}  // namespace

bool is_model_file(const fs::path& file) { return model_format(file).has_value(); }

ModelFile read_model(const fs::path& file, const ReadModelOptions& options) {
    const auto format = model_format(file);
    if (!format)
        throw cairn::UnsupportedError("The file " + cairn::repr(file.string()) +
                                      " is no model: its name ends in none of .gltf, .glb, .fbx, .obj, .dae");
    const std::string shown = cairn::repr(file.string());
    std::error_code error;
    const fs::file_status status = fs::status(file, error);
    if (status.type() == fs::file_type::not_found)
        throw cairn::FileError("Cannot open the model " + shown + ": file not found");
    if (error) throw cairn::FileError("Cannot open the model " + shown + ": " + error.message());
    // A named pipe or a device could block the reading or never end.
    if (!fs::is_regular_file(status)) throw cairn::FileError("Cannot open the model " + shown + ": not a regular file");
    const std::uintmax_t size = fs::file_size(file, error);
    if (size == 0 && !error) throw cairn::FormatError("The model " + shown + " is empty");
    if (!error) check_binary_gltf_length(file, size, shown);
    Assimp::Importer importer;
    const aiScene* scene = import_scene(importer, file, *format);
    ModelFile model;
    cairn::with_context([&] { return "reading the model " + cairn::repr(file.string()); },
                        [&] { collect_meshes(*scene, *scene->mRootNode, *format, options, model.meshes); });
    return model;
}

}  // namespace model
