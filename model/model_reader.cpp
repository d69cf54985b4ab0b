// Reading a model and turning each mesh object into engine-space geometry:
// glTF with tinygltf (gltf_reader.cpp), the other formats with assimp.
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
#include "model/gltf_reader.hpp"
#include "model/mesh_builder.hpp"
#include "model/model_file.hpp"
#include "model/scene_space.hpp"
#include "model/smooth_normals.hpp"

namespace model {

namespace fs = std::filesystem;

namespace {

// Tangents the file lacks are made when an edit encodes the mesh for a donor
// that stores them (cairn::encode_mesh_as), not here: assimp's tangent step
// takes three times as long as reading the file. Normals the file lacks are
// made by smooth_normals, as for glTF, between the reading steps and the
// join: FBX, OBJ and COLLADA store a vertex per face corner, joined where
// they are the same once each has its normal, so that corners on either
// side of a sharp edge stay apart.
constexpr unsigned kReadSteps = aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_ValidateDataStructure;
constexpr unsigned kJoinSteps = aiProcess_JoinIdenticalVertices;

// The corners of the mesh's triangles, three each.
void triangle_corners(const aiMesh& mesh, std::vector<std::uint32_t>& corners) {
    corners.clear();
    corners.reserve(std::size_t{mesh.mNumFaces} * 3);
    for (unsigned f = 0; f < mesh.mNumFaces; ++f)
        if (mesh.mFaces[f].mNumIndices == 3)
            corners.insert(corners.end(), mesh.mFaces[f].mIndices, mesh.mFaces[f].mIndices + 3);
}

void add_missing_normals(aiScene& scene) {
    std::vector<std::uint32_t> corners;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        aiMesh& mesh = *scene.mMeshes[m];
        if (mesh.HasNormals() || (mesh.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) == 0) continue;
        triangle_corners(mesh, corners);
        const std::vector<aiVector3D> normals = smooth_normals({mesh.mVertices, mesh.mNumVertices}, corners);
        // The mesh frees them as it frees the arrays assimp made.
        mesh.mNormals = new aiVector3D[mesh.mNumVertices];
        std::copy(normals.begin(), normals.end(), mesh.mNormals);
    }
}

// Joining compares each vertex with every other at its position; a mesh
// that crowds too many there (one point told apart by UVs only, in a hostile
// file) would take hours.
void check_joinable(const aiScene& scene, const fs::path& file) {
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        if (!neighbour_search_is_bounded({mesh.mVertices, mesh.mNumVertices}, 0))
            throw cairn::FormatError("The model " + cairn::repr(file.string()) + " cannot be read: its mesh " +
                                     cairn::repr(mesh.mName.C_Str()) + " has so many of its " +
                                     cairn::grouped_digits(std::int64_t{mesh.mNumVertices}) +
                                     " vertices at the same places that joining them would take hours");
    }
}

// Reads the file, with normals wherever a mesh has none.
const aiScene* read_scene(Assimp::Importer& importer, const fs::path& file) {
    const aiScene* scene = importer.ReadFile(file.string(), kReadSteps);
    if (scene == nullptr) return nullptr;
    check_joinable(*scene, file);
    // The importer's own steps change its scene in place just so.
    add_missing_normals(const_cast<aiScene&>(*scene));
    return importer.ApplyPostProcessing(kJoinSteps);
}

const aiScene* import_scene(Assimp::Importer& importer, const fs::path& file) {
    importer.SetIOHandler(new ConfinedIoSystem(file));
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // COLLADA nodes by the name the modder gave them, not by their ids.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_COLLADA_USE_COLLADA_NAMES, true);
    const aiScene* scene = nullptr;
    try {
        scene = read_scene(importer, file);
    } catch (const cairn::Error&) {
        throw;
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

// An assimp mesh as a primitive: `triangles` receives its triangles' corners.
PrimitiveData primitive_data(const aiScene& scene, const aiMesh& mesh, std::vector<std::uint32_t>& triangles) {
    const std::size_t count = mesh.mNumVertices;
    PrimitiveData data;
    data.name = std::string_view(mesh.mName.C_Str(), mesh.mName.length);
    data.positions = {mesh.mVertices, count};
    if (mesh.HasNormals()) data.normals = {mesh.mNormals, count};
    if (mesh.HasTangentsAndBitangents()) {
        data.tangents = {mesh.mTangents, count};
        data.bitangents = {mesh.mBitangents, count};
    }
    if (mesh.HasVertexColors(0)) data.colors = {mesh.mColors[0], count};
    for (unsigned set = 0; set < mesh.GetNumUVChannels(); ++set)
        data.uvs.push_back(mesh.HasTextureCoords(set) ? std::span<const aiVector3D>(mesh.mTextureCoords[set], count)
                                                      : std::span<const aiVector3D>());
    triangle_corners(mesh, triangles);
    data.triangles = triangles;
    for (unsigned b = 0; b < mesh.mNumBones; ++b) {
        const aiBone& bone = *mesh.mBones[b];
        data.bones.push_back({bone_path(scene, bone), bone.mOffsetMatrix, {bone.mWeights, bone.mNumWeights}});
    }
    return data;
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
        // The meshes are split by assimp's material numbers.
        std::stable_sort(primitives.begin(), primitives.end(),
                         [](const aiMesh* a, const aiMesh* b) { return a->mMaterialIndex < b->mMaterialIndex; });
        const aiMatrix4x4 to_engine = scene_to_engine(scene, format);
        MeshBuilder builder(
            to_engine, to_engine * (options.bake_transforms ? node_placement(node, format) : geometry_offset(node)));
        std::size_t vertices = 0, indices = 0, uv_sets = 0;
        for (const aiMesh* primitive : primitives) {
            vertices += primitive->mNumVertices;
            indices += std::size_t{primitive->mNumFaces} * 3;
            uv_sets = std::max<std::size_t>(uv_sets, primitive->GetNumUVChannels());
        }
        builder.reserve(vertices, indices, uv_sets);
        std::vector<std::uint32_t> triangles;
        for (const aiMesh* primitive : primitives) builder.add(primitive_data(scene, *primitive, triangles));
        meshes.push_back(builder.finish(mesh_name(scene, node)));
    }
    for (unsigned i = 0; i < node.mNumChildren; ++i) collect_meshes(scene, *node.mChildren[i], format, options, meshes);
}

// A binary glTF file gives its whole length in its header, after the magic
// "glTF" and the version. One shorter than that was cut short (a download
// or a copy that stopped), which says more than an invalid container; a
// file without the magic is left for the reader to name.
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
    if (*format == ModelFormat::gltf) return read_gltf(file, shown, options);
    Assimp::Importer importer;
    const aiScene* scene = import_scene(importer, file);
    ModelFile model;
    cairn::with_context([&] { return "reading the model " + cairn::repr(file.string()); },
                        [&] { collect_meshes(*scene, *scene->mRootNode, *format, options, model.meshes); });
    return model;
}

}  // namespace model
