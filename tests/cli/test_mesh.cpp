#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <list>
#include <map>
#include <set>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cairn/bundle_writer.hpp"
#include "cairn/class_ids.hpp"
#include "cairn/distinct_names.hpp"
#include "cairn/errors.hpp"
#include "cairn/mesh_encoder.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cli/command.hpp"
#include "cli_run.hpp"
#include "cli/mesh.hpp"
#include "cli/open_file.hpp"
#include "cli/png_renderer.hpp"
#include "fixtures/mech_demo.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "gltf_file.hpp"
#include "listing_command_test.hpp"
#include "model/model_file.hpp"

namespace fs = std::filesystem;
using cairn::ValueRecord;

namespace {

// A cube, a mesh whose name tries to leave the output directory, two
// meshes sharing a name, and one whose indices name missing vertices.
std::vector<fixtures::FixtureMesh> sample_meshes() {
    // Path IDs follow this order and start at 1, so the twins are 3 and 4 and the broken mesh is
    // 5. The tests below rely on these numbers.
    std::vector<fixtures::FixtureMesh> meshes(5, fixtures::cube_mesh());
    meshes[1].name = "../escape";
    meshes[2].name = meshes[3].name = "twin";
    meshes[4].name = "broken";
    return meshes;
}

void break_mesh_named_broken(ValueRecord& record) {
    // Lowers the vertex count from 8 to 4 and leaves the indices alone. Vertices 0 to 3 remain
    // valid, so decoding stops at the first index that names vertex 4, which is number 6 in the
    // list.
    if (record.at("m_Name").as_text() != "broken") return;
    auto vertex_data = record.at("m_VertexData").as_record();
    vertex_data.set("m_VertexCount", 4);
    record.set("m_VertexData", std::move(vertex_data));
}

class MeshCommand : public clitest::ListingCommandTest {
protected:
    MeshCommand()
        : ListingCommandTest("meshes", &cli::mesh,
                             [] { return fixtures::mesh_bundle(sample_meshes(), break_mesh_named_broken); }) {}
};

TEST_F(MeshCommand, ListsEveryMeshAndFailsForTheBrokenOne) {
    EXPECT_EQ(run({}), 1);
    const std::string text = out.str();
    EXPECT_NE(text.find("Path ID  Name       Vertices  Triangles  Submeshes  Bones  Bounds min"), std::string::npos)
        << text;
    // Counts are aligned to the right under their headings and the name to the left; the spaces
    // are part of what is checked.
    EXPECT_NE(text.find("1  cube              8         12          1      0  (-0.5, -0.5, -0.5)  (0.5, 0.5, 0.5)"),
              std::string::npos)
        << text;
    // The 64 spaces are the empty count and bounds columns: the error stands after them, so it
    // does not push the table out of shape.
    EXPECT_NE(text.find("5  broken" + std::string(64, ' ') + "! Sub-mesh 0 index 6 names vertex 4"), std::string::npos)
        << text;
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix.
    EXPECT_EQ(err.str().rfind("Mesh 5 'broken': Sub-mesh 0 index 6", 0), 0u) << err.str();
}

TEST_F(MeshCommand, JsonGivesCountsBoundsAndErrors) {
    EXPECT_EQ(run({"--json"}), 1);
    const auto json = nlohmann::json::parse(out.str());
    ASSERT_EQ(json.at("meshes").size(), 5u);
    const auto& cube = json["meshes"][0];
    EXPECT_EQ(cube, nlohmann::json::parse(
                        R"({"path_id": 1, "path_id_text": "1", "name": "cube", "vertices": 8, "triangles": 12,
        "submeshes": 1, "bones": 0, "bounds": {"min": [-0.5, -0.5, -0.5], "max": [0.5, 0.5, 0.5]}})"));
    const auto& broken = json["meshes"][4];
    // The size check keeps out partial results: with four keys in all, counts and bounds cannot
    // stand beside the error.
    EXPECT_EQ(broken.size(), 4u);
    EXPECT_EQ(broken["name"], "broken");
    EXPECT_EQ(broken["error"].get<std::string>().rfind("Sub-mesh 0 index", 0), 0u);
}

TEST_F(MeshCommand, NamesPickMeshesAndUnknownNamesFail) {
    // A name picks all meshes that bear it, here both twins. The status is 0 because the broken
    // mesh was not asked for.
    EXPECT_EQ(run({"twin", "--json"}), 0);
    const auto json = nlohmann::json::parse(out.str());
    ASSERT_EQ(json["meshes"].size(), 2u);
    EXPECT_EQ(json["meshes"][1]["path_id"], 4);

    // One unknown name is enough for status 1 even though 'cube' exists, and the error output must
    // hold this one line and nothing else.
    EXPECT_EQ(run({"cube", "nothing"}), 1);
    EXPECT_EQ(err.str(), "No mesh named 'nothing' in " + bundle + "\n");
}

TEST_F(MeshCommand, ModelFilesListTheirObjects) {
    const std::string model = (dir / "newmech.obj").string();
    std::ofstream(model) << "o newmech_head\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"
                            "o newmech_arm\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 4 5 7 6\n";
    const auto mesh = [&](std::vector<std::string_view> args) {
        out.str({});
        err.str({});
        args.insert(args.begin(), model);
        return cli::mesh(args, out, err);
    };
    ASSERT_EQ(mesh({}), 0) << err.str();
    EXPECT_NE(out.str().find("      -  newmech_head         3          1          1      0  (-1, 0, 0)"),
              std::string::npos)
        << out.str();
    ASSERT_EQ(mesh({"newmech_arm", "--json"}), 0) << err.str();
    const auto json = nlohmann::json::parse(out.str());
    ASSERT_EQ(json["meshes"].size(), 1u);
    EXPECT_EQ(json["meshes"][0]["name"], "newmech_arm");
    EXPECT_EQ(json["meshes"][0]["triangles"], 2);
    EXPECT_FALSE(json["meshes"][0].contains("path_id"));
    EXPECT_EQ(mesh({"newmech_leg"}), 1);
    EXPECT_NE(err.str().find("No mesh named 'newmech_leg'"), std::string::npos) << err.str();
}

TEST_F(MeshCommand, ObjFilesMirrorXAndTurnTrianglesWithUvsNormalsAndSafeNames) {
    const fs::path obj = dir / "obj";
    EXPECT_EQ(run({"--obj", obj.string()}), 1);
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(obj)) files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"cube.obj", "_escape.obj", "twin_3.obj", "twin_4.obj"}));

    std::ifstream in(obj / "cube.obj");
    std::vector<std::string> vertices, uvs, faces;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("v ")) vertices.push_back(line);
        if (line.starts_with("vt ")) uvs.push_back(line);
        if (line.starts_with("f ")) faces.push_back(line);
    }
    ASSERT_EQ(vertices.size(), 8u);
    ASSERT_EQ(uvs.size(), 8u);
    ASSERT_EQ(faces.size(), 12u);
    // Corner 1 of the cube is (0.5, -0.5, -0.5) with UV (1, 0), as OBJ
    // counts V from the bottom too; its first triangle 0, 2, 3.
    EXPECT_EQ(vertices[1], "v -0.5 -0.5 -0.5");
    EXPECT_EQ(uvs[1], "vt 1 0");
    EXPECT_EQ(faces[0], "f 1/1/1 4/4/4 3/3/3");
}

// Names that become one file name once made safe (or once letter case is
// ignored, as some file systems do) still give one file per mesh, each
// holding its own mesh; a safe name with a path ID added may itself be
// another mesh's name.
TEST(MeshFileNames, EveryMeshGetsAFileOfItsOwn) {
    const std::vector<std::vector<std::string>> cases{
        {"a/b", "a_b", "a_b_2"},
        {"twin", "twin", "twin_2", "twin_2"},
        {"", "", "mesh_2", "mesh_1", "mesh"},
        {"Head", "head", ".head"},
    };
    const fs::path dir = fs::temp_directory_path() / ("graftwell-mesh-names-" + std::to_string(::getpid()));
    for (const auto& names : cases) {
        SCOPED_TRACE(names.front() + "...");
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::vector<fixtures::FixtureMesh> meshes;
        for (const auto& name : names) {
            meshes.push_back(fixtures::cube_mesh());
            meshes.back().name = name;
        }
        const std::string bundle = (dir / "names.bundle").string();
        const auto bytes = fixtures::mesh_bundle(meshes);
        std::ofstream(bundle, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::ostringstream out, err;
        const std::string obj = (dir / "obj").string(), png = (dir / "png").string();
        ASSERT_EQ(cli::mesh(std::vector<std::string_view>{bundle, "--obj", obj, "--png", png}, out, err), 0)
            << err.str();
        // Each OBJ file's first line names the mesh's path ID (1, 2, ...).
        std::set<std::string> stems, lower_stems, first_lines;
        for (const auto& entry : fs::directory_iterator(obj)) {
            std::string stem = entry.path().stem().string(), first_line;
            std::getline(std::ifstream(entry.path()), first_line);
            first_lines.insert(first_line.substr(first_line.find(" (path ID ")));
            std::ranges::transform(stem, stem.begin(), [](unsigned char c) { return std::tolower(c); });
            lower_stems.insert(stem);
            stems.insert(entry.path().stem().string());
        }
        std::set<std::string> wanted_lines, pngs;
        for (std::size_t id = 1; id <= names.size(); ++id)
            wanted_lines.insert(" (path ID " + std::to_string(id) +
                                "), written by graftwell-cli mesh with x "
                                "mirrored into right-handed axes");
        EXPECT_EQ(first_lines, wanted_lines);
        EXPECT_EQ(lower_stems.size(), names.size());
        for (const auto& entry : fs::directory_iterator(png)) pngs.insert(entry.path().stem().string());
        EXPECT_EQ(pngs, stems);
    }
    fs::remove_all(dir);
}

TEST_F(MeshCommand, PngPreviewsShowTheMesh) {
    const fs::path png = dir / "png";
    EXPECT_EQ(run({"cube", "--png", png.string()}), 0);
    const QImage image(QString::fromStdString((png / "cube.png").string()));
    // An image that failed to load has size 0 by 0, so a missing or unreadable file stops the test
    // here.
    ASSERT_EQ(image.size(), QSize(512, 512));
    // The cube must cover the middle of the picture, so that pixel has to differ from one near the
    // corner. The actual colours are left open.
    EXPECT_NE(image.pixel(256, 256), image.pixel(2, 2));
}

// The PNG module is loaded from one folder only; a missing or broken file
// there is a FileError naming the file, never a crash.
TEST_F(MeshCommand, PngModuleThatCannotBeLoadedIsNamed) {
    const fs::path modules = dir / "modules";
    const fs::path module = modules / fs::path(GRAFTWELL_PNG_MODULE).filename();
    fs::create_directories(modules);
    for (const bool present : {false, true}) {
        if (present) std::ofstream(module) << std::string(4096, 'x');
        try {
            cli::PngRenderer renderer(modules);
            ADD_FAILURE() << "loaded " << module;
        } catch (const cairn::FileError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(module.string()), std::string::npos) << message;
            EXPECT_EQ(message.find("no such file") == std::string::npos, present) << message;
        }
    }
}

// One scene of every mesh that decodes, each a node named after it (the
// twins by their path IDs), that keeps glTF's rules.
TEST_F(MeshCommand, GltfSceneHoldsEveryDecodedMeshAsANamedNode) {
    const fs::path scene = dir / "scene.glb";
    EXPECT_EQ(run({"--gltf", scene.string()}), 1);
    const modeltest::GltfFile file = modeltest::read_gltf(scene);
    EXPECT_EQ(modeltest::rule_violations(file), std::vector<std::string>{});
    std::vector<std::string> nodes;
    for (const auto& node : file.json["nodes"]) nodes.push_back(node["name"]);
    EXPECT_EQ(nodes, (std::vector<std::string>{"cube", "../escape", "twin_3", "twin_4"}));
    const auto& cube = file.json["meshes"][0]["primitives"][0];
    EXPECT_EQ(file.json["accessors"][cube["attributes"]["POSITION"].get<int>()]["count"], 8);
    EXPECT_EQ(file.json["accessors"][cube["indices"].get<int>()]["count"], 36);
}

// A --gltf that cannot be written fails before any mesh is decoded, and
// the bundle itself is never overwritten.
TEST_F(MeshCommand, GltfFileThatCannotBeWrittenFailsAtOnce) {
    const auto size = fs::file_size(bundle);
    for (const std::string& target : {bundle, (dir / "missing" / "scene.glb").string()}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(run({"--gltf", target}), 4);
        EXPECT_EQ(err.str().rfind("Nothing was written: ", 0), 0u) << err.str();
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(fs::file_size(bundle), size);
    EXPECT_THROW(run({"--gltf", dir.string()}), cli::UsageError);
}

TEST_F(MeshCommand, ArgumentErrors) {
    for (const auto& args : std::vector<std::vector<std::string_view>>{{"--obj"}, {"--png"}, {"--gltf"}, {"--frob"}})
        EXPECT_THROW(run(args), cli::UsageError);
    std::ostringstream out, err;
    EXPECT_THROW(cli::mesh({}, out, err), cli::UsageError);
}

}  // namespace

// ---- Real files ----

namespace {

float tolerance_for(const cairn::Bounds& box) {
    const cairn::Vector3 size = box.size();
    // The error of a float grows with its size, so the tolerance scales with the largest
    // coordinate or extent, and never drops below 1e-4. A box from -200 to 300 along X has the
    // extent 500, which allows 0.05.
    return 1e-4f * std::max({1.0f, std::abs(box.min.x), std::abs(box.min.y), std::abs(box.min.z), std::abs(box.max.x),
                             std::abs(box.max.y), std::abs(box.max.z), size.x, size.y, size.z});
}

::testing::AssertionResult same_box(const cairn::Bounds& decoded, const cairn::Bounds& stored) {
    const float tolerance = tolerance_for(stored);
    // A NaN makes this comparison false, so a box with one is reported as different.
    const auto near = [&](float a, float b) { return std::abs(a - b) <= tolerance; };
    if (near(decoded.min.x, stored.min.x) && near(decoded.min.y, stored.min.y) && near(decoded.min.z, stored.min.z) &&
        near(decoded.max.x, stored.max.x) && near(decoded.max.y, stored.max.y) && near(decoded.max.z, stored.max.z))
        return ::testing::AssertionSuccess();
    const auto text = [](const cairn::Bounds& box) {
        std::ostringstream out;
        out << "(" << box.min.x << ", " << box.min.y << ", " << box.min.z << ")-(" << box.max.x << ", " << box.max.y
            << ", " << box.max.z << ")";
        return out.str();
    };
    return ::testing::AssertionFailure() << "decoded " << text(decoded) << ", stored " << text(stored);
}

// Triangles whose vertex normals point away from the side the triangle
// faces (where cross(b - a, c - a) points, in the engine's own axes). A
// normal channel decoded from the wrong place turns about half of them; a
// modeller's model may hold a few flipped faces of its own (the community
// vehicle bundle has 2 of 19,282 in one mesh).
std::size_t faces_against_their_normals(const cairn::MeshGeometry& mesh) {
    if (mesh.normals.empty()) return 0;
    std::size_t against = 0;
    for (const auto& [a, b, c] : mesh.triangles()) {
        const auto& pa = mesh.positions[a];
        const cairn::Vector3 e1{mesh.positions[b].x - pa.x, mesh.positions[b].y - pa.y, mesh.positions[b].z - pa.z};
        const cairn::Vector3 e2{mesh.positions[c].x - pa.x, mesh.positions[c].y - pa.y, mesh.positions[c].z - pa.z};
        // The cross product of the two edges. For corners (0,0,0), (1,0,0) and (0,1,0) it is
        // (0,0,1).
        const cairn::Vector3 face{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        float facing = 0;
        for (const std::uint32_t vertex : {a, b, c}) {
            const auto& n = mesh.normals[vertex];
            // Sums over the three corners, so a single normal that leans away on a smooth edge
            // does not decide the matter; just the sign of the sum counts. Three normals of
            // (0,0,-1) against (0,0,1) give -3, and the triangle is counted. A triangle without
            // area gives 0 and is not.
            facing += face.x * n.x + face.y * n.y + face.z * n.z;
        }
        against += facing < 0;
    }
    return against;
}

}  // namespace

// Every mesh stores the box the engine computed from its vertices, so the
// box the decoded positions span must be that box, for the whole mesh and
// for each sub-mesh; triangle lists make a third of their indices; and the
// decoded normals agree with the faces around them, but for at most one
// triangle in a hundred.
TEST(MeshCorpus, DecodedGeometryMatchesWhatTheEngineStored) {
    const fs::path corpus = fs::path(GRAFTWELL_SHARED_DIR) / "corpus";
    if (!fs::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
    int decoded = 0;
    std::ostringstream table;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string file = entry.path().filename().string();
        if (file == "MANIFEST.tsv" || file == "README.md") continue;
        SCOPED_TRACE(file);
        const cli::OpenedFile opened = cli::open_file(entry.path().string());
        for (const auto& asset : opened.assets) {
            if (asset->is_resource()) continue;
            for (const auto& info : asset->objects()) {
                if (info.class_id != 43) continue;
                SCOPED_TRACE("path ID " + std::to_string(info.path_id));
                cairn::MeshGeometry mesh;
                try {
                    mesh = cairn::decode_mesh(info);
                } catch (const cairn::FormatError& error) {
                    table << file << '\t' << info.path_id << "\tFormatError: " << error.what() << '\n';
                    continue;
                }
                ++decoded;
                table << file << '\t' << info.path_id << '\t' << mesh.name << '\t' << mesh.vertex_count()
                      << " vertices, " << mesh.triangle_count() << " triangles, " << mesh.submeshes.size()
                      << " submeshes, " << mesh.bone_count() << " bones"
                      << (mesh.stream_path.empty() ? "" : ", streamed") << '\n';
                ASSERT_TRUE(mesh.stored_bounds && mesh.bounds());
                EXPECT_TRUE(same_box(*mesh.bounds(), *mesh.stored_bounds));
                std::uint64_t listed = 0;
                for (const auto& submesh : mesh.submeshes) {
                    if (submesh.stored_bounds && submesh.index_count > 0)
                        EXPECT_TRUE(same_box(*mesh.bounds(submesh), *submesh.stored_bounds));
                    if (submesh.topology == cairn::MeshTopology::Triangles) listed += submesh.index_count / 3;
                }
                EXPECT_EQ(mesh.triangle_count(), listed);
                EXPECT_LE(faces_against_their_normals(mesh), mesh.triangle_count() / 100);
            }
        }
    }
    std::cout << table.str();
    EXPECT_GT(decoded, 0);
}

// Every corpus bundle's meshes make one scene that keeps glTF's rules.
TEST(MeshCorpus, GltfScenesKeepTheFormatsRules) {
    const fs::path corpus = fs::path(GRAFTWELL_SHARED_DIR) / "corpus";
    if (!fs::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
    const fs::path scene = fs::temp_directory_path() / ("graftwell-corpus-" + std::to_string(::getpid()) + ".glb");
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string file = entry.path().filename().string();
        if (file == "MANIFEST.tsv" || file == "README.md") continue;
        SCOPED_TRACE(file);
        std::ostringstream out, err;
        const int status =
            cli::mesh(std::vector<std::string_view>{entry.path().string(), "--gltf", scene.string()}, out, err);
        EXPECT_LE(status, 1) << err.str();
        if (!fs::exists(scene)) continue;
        EXPECT_EQ(modeltest::rule_violations(modeltest::read_gltf(scene)), std::vector<std::string>{});
        fs::remove(scene);
    }
}

// ---- The round trip through a 3D editor's file ----

namespace {

// How far a mesh that went out as glTF and came back into its own place
// lies from what it was: its largest change of a position, a normal's
// direction and a UV component, and what does not match at all (counts,
// triangles, the stored bounds against `box`), empty when nothing.
struct RoundTrip {
    float position = 0;
    float normal = 0;
    float uv = 0;
    std::string mismatch;

    void widen(const RoundTrip& other) {
        position = std::max(position, other.position);
        normal = std::max(normal, other.normal);
        uv = std::max(uv, other.uv);
    }
};

// glTF holds unit normals only, so a normal comes back as its direction.
cairn::Vector3 direction(const cairn::Vector3& v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return length > 0 ? cairn::Vector3{v.x / length, v.y / length, v.z / length} : v;
}

float largest_change(const cairn::Vector3& a, const cairn::Vector3& b) {
    return std::max({std::abs(a.x - b.x), std::abs(a.y - b.y), std::abs(a.z - b.z)});
}

RoundTrip round_trip(const cairn::MeshGeometry& was, const cairn::MeshGeometry& is, const cairn::Bounds& box) {
    RoundTrip trip;
    std::ostringstream why;
    if (is.vertex_count() != was.vertex_count())
        why << is.vertex_count() << " vertices, not " << was.vertex_count() << "; ";
    if (is.submeshes.size() != was.submeshes.size())
        why << is.submeshes.size() << " sub-meshes, not " << was.submeshes.size() << "; ";
    if (is.triangles() != was.triangles()) why << "other triangles; ";
    if (is.normals.size() != was.normals.size() || is.uvs.size() < was.uvs.size()) why << "other channels; ";
    trip.mismatch = why.str();
    if (!trip.mismatch.empty()) return trip;
    for (std::size_t i = 0; i < was.vertex_count(); ++i) {
        trip.position = std::max(trip.position, largest_change(is.positions[i], was.positions[i]));
        if (!was.normals.empty())
            trip.normal = std::max(trip.normal, largest_change(direction(is.normals[i]), direction(was.normals[i])));
    }
    for (std::size_t set = 0; set < was.uvs.size(); ++set)
        for (std::size_t i = 0; i < was.uvs[set].size(); ++i)
            trip.uv = std::max({trip.uv, std::abs(is.uvs[set][i].x - was.uvs[set][i].x),
                                std::abs(is.uvs[set][i].y - was.uvs[set][i].y)});
    // Normals and UVs are stored as the donor stores them, so a channel of
    // 8 or 16 bits comes back within its own step.
    if (trip.position > tolerance_for(box)) why << "positions moved by " << trip.position << "; ";
    if (trip.normal > 1e-2f) why << "normals turned by " << trip.normal << "; ";
    if (trip.uv > 1e-3f) why << "UVs moved by " << trip.uv << "; ";
    if (!is.stored_bounds || !same_box(*is.stored_bounds, box)) why << "other bounds; ";
    trip.mismatch = why.str();
    return trip;
}

}  // namespace

// Every corpus mesh written by `mesh --gltf`, read back as a model and
// encoded into its own place in its own bundle, decodes to what it was, and
// the bundle written with all of them verifies. Prints one row per bundle:
// its meshes, how many came back equal, and each one refused with why.
TEST(MeshCorpus, EveryMeshComesBackFromGltfAsItWas) {
    const fs::path corpus = fs::path(GRAFTWELL_SHARED_DIR) / "corpus";
    if (!fs::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << corpus;
    const fs::path scratch = fs::temp_directory_path() / ("graftwell-round-trip-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    std::ostringstream table;
    table << "Bundle\tMeshes\tEqual\tLargest change of a position, normal, UV\tWritten bundle; refused (why)\n";
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(corpus))
        if (entry.path().filename() != "MANIFEST.tsv" && entry.path().filename() != "README.md")
            files.push_back(entry.path());
    std::ranges::sort(files);
    for (const fs::path& path : files) {
        const std::string file = path.filename().string();
        SCOPED_TRACE(file);
        const fs::path scene = scratch / (file + ".glb");
        std::ostringstream out, err;
        cli::mesh(std::vector<std::string_view>{path.string(), "--gltf", scene.string()}, out, err);
        const cli::OpenedFile opened = cli::open_file(path.string());
        // The scene's node names, in the order the command wrote them.
        std::vector<const cairn::ObjectInfo*> meshes;
        std::vector<std::string> names;
        std::vector<std::int64_t> path_ids;
        for (const auto& asset : opened.assets)
            if (!asset->is_resource())
                for (const auto& info : asset->objects())
                    if (info.class_id == cairn::class_ids::mesh) {
                        meshes.push_back(&info);
                        names.push_back(cli::object_name(info));
                        path_ids.push_back(info.path_id);
                    }
        if (meshes.empty()) {
            table << file << "\t0\n";
            continue;
        }
        names = cairn::distinct_names(names, path_ids, [](const std::string& name) { return name; });
        std::map<std::string, model::ModelMesh> model;
        for (auto& mesh : model::read_model(scene).meshes) model.emplace(mesh.name, std::move(mesh));

        std::vector<std::string> refused;
        // The replacements view these bytes, so they never move.
        std::list<cairn::Bytes> encoded;
        cairn::Replacements replacements;
        std::size_t equal = 0;
        RoundTrip widest;
        for (std::size_t i = 0; i < meshes.size(); ++i) {
            const cairn::ObjectInfo& info = *meshes[i];
            const auto refuse = [&](const std::string& why) { refused.push_back(names[i] + ": " + why); };
            cairn::MeshGeometry was;
            try {
                was = cairn::decode_mesh(info);
            } catch (const cairn::Error& error) {
                refuse(std::string("does not decode: ") + error.what());
                continue;
            }
            const auto found = model.find(names[i]);
            if (found == model.end()) {
                refuse("not in the scene (no triangles)");
                continue;
            }
            try {
                encoded.push_back(cairn::encode_mesh_as(info, found->second.geometry).data);
            } catch (const cairn::Error& error) {
                refuse(std::string("not encoded: ") + error.what());
                continue;
            }
            const RoundTrip trip =
                round_trip(was, fixtures::mesh_in_place_of(info, encoded.back()), *was.stored_bounds);
            EXPECT_EQ(trip.mismatch, "") << names[i];
            if (!trip.mismatch.empty()) {
                refuse("differs: " + trip.mismatch);
                continue;
            }
            widest.widen(trip);
            ++equal;
            replacements.push_back(
                {std::get<std::string>(info.asset->name), info.path_id, info.type_id, encoded.back()});
        }
        std::string written = "not a UnityFS bundle, not written";
        if (opened.bundle && opened.bundle->signature == cairn::StringValue(std::string("UnityFS"))) {
            const cairn::WriteReport report = cairn::write_bundle(*opened.bundle, replacements, scratch / file);
            written = "written: " + report.summary();
        }
        table << file << '\t' << meshes.size() << '\t' << equal << '\t' << widest.position << ", " << widest.normal
              << ", " << widest.uv << '\t' << written;
        for (const auto& why : refused) table << "\n\t\t\t" << why;
        table << '\n';
    }
    std::cout << table.str();
    fs::remove_all(scratch);
}

// The loop on the demo donor: its meshes through `mesh --gltf`, the model
// as the parts of a load with the donor itself, the patched bundle written,
// and every replaced mesh in it as the donor's was. The demo's made-up
// meshes store neither unit normals nor the box of their vertices, so the
// normals come back as their directions and the box as the vertices span it.
TEST(MeshRoundTrip, TheDonorsMeshesComeBackThroughAModelAsTheParts) {
    QTemporaryDir dir;
    const QString donor = dir.filePath(fixtures::demo_donor_file), model = dir.filePath("model.glb"),
                  patched = dir.filePath("patched.bundle");
    fixtures::demo_donor_bundle().write(donor.toStdString());
    const auto quoted = [](const QString& path) { return " '" + path.toStdString() + "'"; };
    const clitest::CliRun exported = clitest::runCli("mesh" + quoted(donor) + " --gltf" + quoted(model), dir.path());
    ASSERT_EQ(exported.status, 0) << exported.err;
    const clitest::CliRun remapped = clitest::runCli(
        "remap --parts" + quoted(model) + " --donor" + quoted(donor) + " --bundle-out" + quoted(patched), dir.path());
    ASSERT_EQ(remapped.status, 0) << remapped.err;
    EXPECT_NE(remapped.err.find("14 replaced, verified"), std::string::npos) << remapped.err;

    const cli::OpenedFile was = cli::open_file(donor.toStdString()), is = cli::open_file(patched.toStdString());
    std::size_t replaced = 0;
    for (const auto& info : was.assets.front()->objects()) {
        if (info.class_id != cairn::class_ids::mesh) continue;
        SCOPED_TRACE(cli::object_name(info));
        const cairn::ObjectInfo* written = is.assets.front()->objects().find(info.path_id);
        ASSERT_NE(written, nullptr);
        if (written->stored_bytes() == info.stored_bytes()) continue;
        const cairn::MeshGeometry mesh = cairn::decode_mesh(info);
        EXPECT_EQ(round_trip(mesh, cairn::decode_mesh(*written), *mesh.bounds()).mismatch, "");
        ++replaced;
    }
    EXPECT_EQ(replaced, 14u);
}
