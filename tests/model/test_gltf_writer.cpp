/*
 * Tests the glTF writer by reading its output back, first with the helpers of gltf_file.hpp and
 * then with assimp as an independent reader. Most tests build small meshes, pass them through
 * scene_of, expect no rule violations and then compare single elements with values worked out by
 * hand. The tests on the GltfFiles fixture write real files into a temporary folder, to cover the
 * choice of container and what happens to an existing file when writing fails.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "cairn/errors.hpp"
#include "cairn/mesh_geometry.hpp"
#include "gltf_file.hpp"
#include "model/gltf_writer.hpp"

namespace fs = std::filesystem;
using cairn::MeshTopology;
using modeltest::GltfFile;

namespace {

// Two sub-meshes over vertices 0-3 and 4-6: a quad as two triangles with
// every channel, UV sets 0 and 2 (1 missing), and a triangle.
model::ModelMesh two_part_mesh(std::string name, std::int64_t path_id) {
    // Vertex 4 starts the second part, whose indices 4, 5 and 6 therefore show whether the writer
    // counts them anew from the part's first vertex. The empty UV set in the middle shows whether
    // the later set keeps its number.
    cairn::MeshGeometry g;
    g.path_id = path_id;
    g.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}, {3, 0, 1}, {2, 1, 1}};
    g.normals.assign(7, {0, 0, -1});
    g.tangents.assign(7, {1, 0, 0, 1});
    g.colors.assign(7, {1, 0.5f, 0.25f, 1});
    g.uvs = {{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.25f, 0.25f}, {0.75f, 0.25f}, {0.5f, 0.75f}},
             {},
             std::vector<cairn::Vector2>(7, {0.5f, 0.125f})};
    g.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    g.submeshes = {{0, 6, MeshTopology::Triangles, {}}, {6, 3, MeshTopology::Triangles, {}}};
    return {std::move(name), std::move(g), {}};
}

GltfFile scene_of(const std::vector<model::ModelMesh>& meshes) {
    return modeltest::parse_glb(model::gltf_bytes(meshes, model::GltfContainer::Binary));
}

TEST(GltfWriter, MirrorsXFlipsVAndTheTangentSignAndTurnsEveryTriangle) {
    const GltfFile file = scene_of({two_part_mesh("hull", 7)});
    EXPECT_EQ(modeltest::rule_violations(file), std::vector<std::string>{});
    const auto& primitives = file.json["meshes"][0]["primitives"];
    // An assertion, not an expectation, because the lines below index into both primitives.
    ASSERT_EQ(primitives.size(), 2u);
    const auto& quad = primitives[0];
    EXPECT_EQ(quad["mode"], 4);
    // Each primitive holds the vertices its indices span, counted from the first.
    EXPECT_EQ(modeltest::indices(file, quad["indices"]), (std::vector<std::uint32_t>{0, 2, 1, 0, 3, 2}));
    // The input 4, 5, 6 becomes 0, 1, 2 once counted from vertex 4, and swapping the last two
    // corners makes it 0, 2, 1. The swap makes up for the mirrored X, which alone would turn the
    // front to the back.
    EXPECT_EQ(modeltest::indices(file, primitives[1]["indices"]), (std::vector<std::uint32_t>{0, 2, 1}));
    const auto& a = quad["attributes"];
    EXPECT_EQ(modeltest::floats<3>(file, a["POSITION"])[1], (std::array<float, 3>{-1, 0, 0}));
    EXPECT_EQ(modeltest::floats<3>(file, primitives[1]["attributes"]["POSITION"])[0], (std::array<float, 3>{-2, 0, 1}));
    // The minimum covers the quad's own vertices, whose X runs from -1 to 0. Bounds taken over the
    // whole mesh would reach -3, from the second part.
    EXPECT_EQ(file.json["accessors"][a["POSITION"].get<int>()]["min"], nlohmann::json::parse("[-1, 0, 0]"));
    EXPECT_EQ(modeltest::floats<3>(file, a["NORMAL"])[0], (std::array<float, 3>{0, 0, -1}));
    // The mirror negates the tangent's X and also its sign in w.
    EXPECT_EQ(modeltest::floats<4>(file, a["TANGENT"])[0], (std::array<float, 4>{-1, 0, 0, -1}));
    EXPECT_EQ(modeltest::floats<2>(file, a["TEXCOORD_0"])[2], (std::array<float, 2>{1, 0}));
    // The missing set is written as zeros, so that the set after it is still TEXCOORD_2.
    EXPECT_EQ(modeltest::floats<2>(file, a["TEXCOORD_1"])[2], (std::array<float, 2>{0, 0}));
    // V is counted from the other edge, so 0.125 becomes 1 - 0.125 = 0.875 while U stays.
    EXPECT_EQ(modeltest::floats<2>(file, a["TEXCOORD_2"])[2], (std::array<float, 2>{0.5f, 0.875f}));
    EXPECT_EQ(modeltest::floats<4>(file, a["COLOR_0"])[0], (std::array<float, 4>{1, 0.5f, 0.25f, 1}));
}

// Strips and quads become triangle lists facing the same way; lines and
// points keep their modes; a sub-mesh without indices and a mesh without
// vertices have no primitive (glTF has no empty ones), the mesh still a node.
TEST(GltfWriter, TopologiesBecomeGltfModes) {
    struct Case {
        MeshTopology topology;
        std::vector<std::uint32_t> indices;
        int mode;
        std::vector<std::uint32_t> written;
    };
    // The strip is the triangles 0 1 2 and 1 2 3, the second turned to 2 1 3 to face like the
    // first; the mirror then gives 0 2 1 and 2 3 1. The third index of the lines case has no
    // partner and is dropped. The points keep 3 and 1 although vertex 0 is unnamed, because the
    // mesh's only written primitive holds all four vertices.
    const std::vector<Case> cases{
        {MeshTopology::TriangleStrip, {0, 1, 2, 3}, 4, {0, 2, 1, 2, 3, 1}},
        {MeshTopology::Quads, {0, 1, 2, 3}, 4, {0, 2, 1, 0, 3, 2}},
        {MeshTopology::Lines, {0, 1, 2}, 1, {0, 1}},
        {MeshTopology::LineStrip, {0, 1, 2}, 3, {0, 1, 2}},
        {MeshTopology::Points, {3, 1}, 0, {3, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.topology));
        model::ModelMesh mesh{"m", {}, {}};
        mesh.geometry.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        mesh.geometry.indices = c.indices;
        const auto count = static_cast<std::uint32_t>(c.indices.size());
        // The second sub-mesh starts at the end of the indices and has none of its own, so one
        // primitive is expected and not two.
        mesh.geometry.submeshes = {{0, count, c.topology, {}}, {count, 0, MeshTopology::Triangles, {}}};
        const GltfFile file = scene_of({mesh, model::ModelMesh{"empty", {}, {}}});
        EXPECT_EQ(modeltest::rule_violations(file), std::vector<std::string>{});
        const auto& primitives = file.json["meshes"][0]["primitives"];
        ASSERT_EQ(primitives.size(), 1u);
        EXPECT_EQ(primitives[0]["mode"], c.mode);
        EXPECT_EQ(modeltest::indices(file, primitives[0]["indices"]), c.written);
        // Comparing the whole node also proves that it has no mesh key.
        EXPECT_EQ(file.json["nodes"][1], nlohmann::json::parse(R"({"name": "empty"})"));
        EXPECT_EQ(file.json["meshes"].size(), 1u);
    }
}

// Sub-meshes over vertices that follow one another hold the vertices no
// index names as well, so that every vertex comes back in its place;
// sub-meshes that share vertices hold the vertices their indices span.
TEST(GltfWriter, EveryVertexStaysWhereSubMeshesFollowOneAnother) {
    model::ModelMesh mesh{"m", {}, {}};
    mesh.geometry.positions.resize(9);
    for (std::size_t i = 0; i < 9; ++i) mesh.geometry.positions[i] = {float(i), 0, 0};
    struct Case {
        std::vector<std::uint32_t> indices;
        std::vector<std::size_t> counts;
    };
    // In the first case the indices span 1 to 3 and 6 to 7, which do not overlap: the first part
    // takes vertices 0 to 5 and the second 6 to 8, nine in all. In the second case 1 to 3 and 2 to
    // 4 overlap, so each part holds just its own span of three.
    for (const auto& [indices, counts] : {Case{{1, 2, 3, 6, 7, 6}, {6, 3}}, Case{{1, 2, 3, 2, 3, 4}, {3, 3}}}) {
        mesh.geometry.indices = indices;
        mesh.geometry.submeshes = {{0, 3, MeshTopology::Triangles, {}}, {3, 3, MeshTopology::Triangles, {}}};
        const GltfFile file = scene_of({mesh});
        EXPECT_EQ(modeltest::rule_violations(file), std::vector<std::string>{});
        const auto& primitives = file.json["meshes"][0]["primitives"];
        std::vector<std::size_t> written;
        for (const auto& primitive : primitives)
            written.push_back(file.json["accessors"][primitive["attributes"]["POSITION"].get<int>()]["count"]);
        EXPECT_EQ(written, counts);
    }
}

TEST(GltfWriter, NodesAreNamedAfterTheirMeshesAndRepeatedNamesTakeThePathId) {
    const GltfFile file = scene_of({two_part_mesh("twin", 3), two_part_mesh("head", 4), two_part_mesh("twin", 5)});
    std::vector<std::string> names;
    for (const auto& node : file.json["nodes"]) names.push_back(node["name"]);
    // Both twins take their path id, the first one too, while the unique name stays as it is.
    EXPECT_EQ(names, (std::vector<std::string>{"twin_3", "head", "twin_5"}));
    EXPECT_EQ(file.json["scenes"][0]["nodes"], nlohmann::json::parse("[0, 1, 2]"));
}

class GltfFiles : public ::testing::Test {
protected:
    GltfFiles() { fs::create_directories(dir); }
    ~GltfFiles() override { fs::remove_all(dir); }
    // The process id keeps test processes that run side by side out of each other's folder, which
    // the destructor deletes whole.
    const fs::path dir = fs::temp_directory_path() / ("graftwell-gltf-" + std::to_string(::getpid()));
};

// The name's extension chooses the container; both hold the same scene, and
// assimp, which reads models back, takes either with its vertices
// unchanged.
TEST_F(GltfFiles, BinaryAndTextFilesHoldOneSceneThatAssimpReads) {
    const std::vector<model::ModelMesh> meshes{two_part_mesh("hull", 1), two_part_mesh("arm", 2)};
    // The upper-case extension checks that the writer's choice of container ignores case.
    for (const char* name : {"scene.glb", "scene.GLTF"}) {
        SCOPED_TRACE(name);
        model::write_gltf(meshes, dir / name);
        Assimp::Importer importer;
        // Flags of 0 ask assimp for no post-processing, which could join or reorder vertices. The
        // importer owns the scene, so it has to outlive the references taken below.
        const aiScene* scene = importer.ReadFile((dir / name).string(), 0);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mRootNode->mNumChildren, 2u);
        EXPECT_STREQ(scene->mRootNode->mChildren[1]->mName.C_Str(), "arm");
        // Each primitive becomes a mesh of its own in assimp, two for each model, so mesh 1 is the
        // second part of the hull.
        ASSERT_EQ(scene->mNumMeshes, 4u);
        const aiMesh& triangle = *scene->mMeshes[1];
        ASSERT_EQ(triangle.mNumVertices, 3u);
        EXPECT_EQ(triangle.mVertices[1], aiVector3D(-3, 0, 1));
        // Vertex 5 had V 0.25, the file holds 0.75, and assimp turns V back while importing.
        EXPECT_EQ(triangle.mTextureCoords[0][1], aiVector3D(0.75f, 0.25f, 0));
    }
    const GltfFile binary = modeltest::read_gltf(dir / "scene.glb");
    // The text form is made in memory, since read_gltf takes only a lower-case .gltf for text.
    GltfFile text = modeltest::parse_gltf_text(model::gltf_bytes(meshes, model::GltfContainer::Text));
    EXPECT_EQ(text.bin, binary.bin);
    // The embedded data is the one difference allowed between the two JSON documents.
    text.json["buffers"][0].erase("uri");
    EXPECT_EQ(text.json, binary.json);
}

// A position glTF cannot hold fails the whole scene before anything is
// written, so the file already there stays.
TEST_F(GltfFiles, APositionThatIsNoNumberIsRefusedAndTheOldFileStays) {
    model::ModelMesh broken = two_part_mesh("hull", 1);
    broken.geometry.positions[5].y = NAN;
    // The temporary stream is closed at the end of this statement, so the old content is on disk
    // before the writer runs.
    std::ofstream(dir / "scene.glb") << "good";
    try {
        model::write_gltf({broken}, dir / "scene.glb");
        ADD_FAILURE() << "written";
    } catch (const cairn::FormatError& error) {
        // The vertex is numbered within the whole mesh: vertex 5 is the second one of the second
        // part.
        EXPECT_STREQ(error.what(),
                     "The mesh 'hull' has a position of vertex 5 that is not a finite number, which glTF cannot hold");
    }
    std::string kept;
    std::getline(std::ifstream(dir / "scene.glb"), kept);
    EXPECT_EQ(kept, "good");
}

}  // namespace
