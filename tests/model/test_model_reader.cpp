/*
 * Tests read_model on small model files written into a temporary folder of each test's own.
 * GltfText builds most glTF input and lets a test edit the JSON before it is written; OBJ and
 * COLLADA input is plain text. The successful reads compare geometry after the change into engine
 * space, where X is mirrored, triangles are turned and V is flipped, and they cover skins,
 * accessor layouts and computed normals. The failing reads check the error's kind and that the
 * message names the file and the cause. The last test reads whatever models a shared folder holds.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "cairn/bundle_rename.hpp"
#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "fixtures/gltf_text.hpp"
#include "model/model_file.hpp"

namespace fs = std::filesystem;

namespace {

using fixtures::GltfText;

class ModelReader : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id separates test processes and the counter separates tests within one
        // process, so no test finds files left by another.
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("graftwell-model-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

// Each axis is compared by itself, so a failure shows which one is off. The tolerance leaves room
// for rounding in transforms and normalisation.
void expect_near(const cairn::Vector3& actual, const cairn::Vector3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// A triangle in the XY plane, its front towards +Z in right-handed axes.
const std::vector<std::array<float, 3>> kTriangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// Two objects: an arm split by material into two primitives, and a head
// with normals, UVs and tangents, moved by its node.
void write_two_objects(const fs::path& file, const fs::path& buffer_file = {}) {
    GltfText gltf;
    // The three primitives share this one index accessor. The reader has to shift the indices
    // itself when it joins primitives into one mesh.
    const int indices = gltf.add_indices({0, 1, 2});
    // The second primitive lies at Z 5, which lets a test tell from a vertex alone which
    // material's part it came from.
    const int arm = gltf.add_mesh(
        {{.positions = gltf.add_vec3(kTriangle), .indices = indices, .material = 0},
         {.positions = gltf.add_vec3({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}), .indices = indices, .material = 1}});
    // Vertex 2 has V 0 and the tangents a sign of 1, so the flip of V and the turn of the sign
    // both show in the result.
    const int head = gltf.add_mesh({{.positions = gltf.add_vec3(kTriangle),
                                     .normals = gltf.add_vec3({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}),
                                     .uvs = gltf.add_vec2({{0, 1}, {1, 1}, {0, 0}}),
                                     .tangents = gltf.add_vec4({{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}}),
                                     .indices = indices}});
    gltf.set_roots({gltf.add_node("newmech_left_arm", arm), gltf.add_node("newmech_head", head, {2, 3, 4})});
    gltf.write(file, buffer_file);
}

TEST_F(ModelReader, GltfNodesBecomeMeshesMirroredIntoEngineSpace) {
    write_two_objects(dir / "mech.gltf");
    const model::ModelFile model = model::read_model(dir / "mech.gltf");
    ASSERT_EQ(model.meshes.size(), 2u);
    const auto& arm = model.meshes[0];
    const auto& head = model.meshes[1];
    EXPECT_EQ(arm.name, "newmech_left_arm");
    EXPECT_EQ(head.name, "newmech_head");

    // One sub-mesh per primitive, in material order.
    ASSERT_EQ(arm.geometry.submeshes.size(), 2u);
    ASSERT_EQ(arm.geometry.vertex_count(), 6u);
    // Z tells the parts apart: the vertices of material 0 come first, and those of material 1
    // start at 3.
    EXPECT_EQ(arm.geometry.positions[0].z, 0);
    EXPECT_EQ(arm.geometry.positions[3].z, 5);
    EXPECT_EQ(arm.geometry.submeshes[1].first_index, 3u);

    // X mirrored, every triangle turned so that its front stays its front;
    // the node's translation is not in the vertices.
    expect_near(head.geometry.positions[1], {-1, 0, 0});
    expect_near(head.geometry.positions[2], {0, 1, 0});
    EXPECT_EQ(head.geometry.indices, (std::vector<std::uint32_t>{0, 2, 1}));
    // The second primitive's 0, 1, 2 moves up by the three vertices before it to 3, 4, 5 and is
    // then turned to 3, 5, 4.
    EXPECT_EQ(arm.geometry.indices, (std::vector<std::uint32_t>{0, 2, 1, 3, 5, 4}));
    expect_near(head.geometry.normals[0], {0, 0, 1});
    // The UVs as the engine reads them (origin bottom left), and the
    // tangent mirrored with its handedness turned.
    ASSERT_EQ(head.geometry.uvs.size(), 1u);
    // The file has V 0 at this vertex, which becomes 1 - 0 = 1.
    EXPECT_NEAR(head.geometry.uvs[0][2].y, 1, 1e-6);
    ASSERT_EQ(head.geometry.tangents.size(), 3u);
    expect_near({head.geometry.tangents[0].x, head.geometry.tangents[0].y, head.geometry.tangents[0].z}, {-1, 0, 0});
    EXPECT_EQ(head.geometry.tangents[0].w, -1);
    // Channels the file does not have stay empty and are not filled with defaults. The missing
    // normals are the exception, and other tests cover them.
    EXPECT_TRUE(arm.geometry.tangents.empty());
    EXPECT_TRUE(arm.bone_names.empty());
    EXPECT_TRUE(arm.geometry.skin.empty());
}

TEST_F(ModelReader, BakingTransformsMovesTheVerticesByTheirNode) {
    write_two_objects(dir / "mech.gltf");
    const model::ModelFile model = model::read_model(dir / "mech.gltf", {.bake_transforms = true});
    // The node's offset comes first and the mirror second: (1, 0, 0) moves to (3, 3, 4) and then
    // becomes (-3, 3, 4). In the other order X would be 1.
    expect_near(model.meshes[1].geometry.positions[1], {-3, 3, 4});
}

TEST_F(ModelReader, MissingNormalsAreComputedFacingTheTrianglesFront) {
    // The two faces run counter-clockwise seen from +Z and share the corners 1 and 4. Their six
    // corners come out as four vertices, because the computed normals agree.
    fixtures::write_text_file(dir / "plate.obj", "o plate\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 4\nf 1 4 3\n");
    const model::ModelFile model = model::read_model(dir / "plate.obj");
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].name, "plate");
    ASSERT_EQ(model.meshes[0].geometry.normals.size(), 4u);
    // The front is still +Z after the import, as the mirror and the turned triangles cancel each
    // other out.
    for (const auto& normal : model.meshes[0].geometry.normals) expect_near(normal, {0, 0, 1});
}

// COLLADA with Z up in centimetres: assimp's conversion to Y up metres,
// then the mirror.
TEST_F(ModelReader, ColladaAxesAndUnitReachEngineMetres) {
    // The point 100 along X is 1 metre and ends at -1 after the mirror. The point 100 along Z, the
    // file's up axis, ends at 1 along Y. The mesh takes its name from the node's name attribute,
    // not from the node's or the geometry's id.
    fixtures::write_text_file(dir / "tri.dae", R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
 <asset><unit meter="0.01" name="centimeter"/><up_axis>Z_UP</up_axis></asset>
 <library_geometries><geometry id="g"><mesh>
  <source id="p"><float_array id="pa" count="9">0 0 0 100 0 0 0 0 100</float_array>
   <technique_common><accessor source="#pa" count="3" stride="3">
    <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/></accessor></technique_common></source>
  <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
  <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
 </mesh></geometry></library_geometries>
 <library_visual_scenes><visual_scene id="s"><node id="tri_node" name="newmech_torso">
  <instance_geometry url="#g"/></node></visual_scene></library_visual_scenes>
 <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>)");
    const model::ModelFile model = model::read_model(dir / "tri.dae");
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_EQ(model.meshes[0].name, "newmech_torso");
    const auto& positions = model.meshes[0].geometry.positions;
    ASSERT_EQ(positions.size(), 3u);
    expect_near(positions[1], {-1, 0, 0});
    expect_near(positions[2], {0, 1, 0});
}

// Two joints under an armature; the weights in the file are not
// normalised.
TEST_F(ModelReader, SkinBonesByPathAndWeightsNormalised) {
    GltfText gltf;
    // glTF stores matrices column by column, so elements 12 to 14 hold the translation.
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 16> arm_inverse = identity;
    arm_inverse[12] = -2;  // the arm joint sits at x = 2
    // Vertex 0 has weights 0.2 and 0.6, which sum to 0.8 and normalise to 0.25 and 0.75. Vertex 1
    // has a single weight of 2, which has to come down to 1. Unused slots name joint 0 with a
    // weight of 0.
    const int mesh = gltf.add_mesh({{.positions = gltf.add_vec3(kTriangle),
                                     .indices = gltf.add_indices({0, 1, 2}),
                                     .joints = gltf.add_joints({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}),
                                     .weights = gltf.add_vec4({{0.2f, 0.6f, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}})}});
    // Nodes 0 to 3: the mesh's object, the armature, its root joint and
    // the arm joint.
    gltf.add_node("newmech_arm", mesh, {0, 0, 0}, {},
                  gltf.add_skin({2, 3}, gltf.add_matrices({identity, arm_inverse})));
    gltf.add_node("Armature", -1, {0, 0, 0}, {2});
    gltf.add_node("Root", -1, {0, 0, 0}, {3});
    gltf.add_node("Arm", -1, {2, 0, 0});
    gltf.set_roots({0, 1});
    gltf.write(dir / "skinned.gltf");

    const model::ModelFile model = model::read_model(dir / "skinned.gltf");
    ASSERT_EQ(model.meshes.size(), 1u);
    const auto& arm = model.meshes[0];
    // A bone is named by its path from the top of the scene. The armature is part of the path
    // although it is no joint of the skin and gets no entry itself.
    ASSERT_EQ(arm.bone_names, (std::vector<std::string>{"Armature/Root", "Armature/Root/Arm"}));
    // Hashes are of the full path, not of the joint's own name, and stand in the same order as
    // bone_names.
    EXPECT_EQ(arm.geometry.bone_name_hashes, (std::vector<std::uint32_t>{cairn::bone_name_hash("Armature/Root"),
                                                                         cairn::bone_name_hash("Armature/Root/Arm")}));
    ASSERT_EQ(arm.geometry.bind_poses.size(), 2u);
    // The arm's bind pose in engine space: the joint at x = -2, so the pose
    // moves by +2.
    EXPECT_NEAR(arm.geometry.bind_poses[1][3], 2, 1e-5);
    ASSERT_EQ(arm.geometry.skin.size(), 3u);
    // Strongest first, summing to one.
    const auto& first = arm.geometry.skin[0];
    // The file lists joint 0 first, but bone 1 has the larger weight and so moves to the front.
    EXPECT_EQ(first.bones[0], 1u);
    EXPECT_NEAR(first.weights[0], 0.75, 1e-6);
    EXPECT_EQ(first.bones[1], 0u);
    EXPECT_NEAR(first.weights[1], 0.25, 1e-6);
    EXPECT_NEAR(arm.geometry.skin[1].weights[0], 1, 1e-6);
    EXPECT_EQ(arm.geometry.skin[1].bones[0], 1u);
}

// Turns a text glTF into a binary one by way of assimp. The exporter owns the blob, so its bytes
// are copied into the string before the exporter goes. A failed step gives an empty string, which
// the caller's check on the size catches.
std::string binary_gltf(const fs::path& source) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(source.string(), 0);
    if (scene == nullptr) return {};
    Assimp::Exporter exporter;
    const aiExportDataBlob* blob = exporter.ExportToBlob(scene, "glb2");
    return blob ? std::string(static_cast<const char*>(blob->data), blob->size) : std::string();
}

TEST_F(ModelReader, UnreadableModelsFailWithTheirKindAndName) {
    write_two_objects(dir / "mech.gltf");
    const std::string glb = binary_gltf(dir / "mech.gltf");
    ASSERT_GT(glb.size(), 100u);
    fixtures::write_text_file(dir / "whole.glb", glb);
    // The uncut file must read first; otherwise the cut ones below might fail for some other
    // reason.
    ASSERT_EQ(model::read_model(dir / "whole.glb").meshes.size(), 2u);

    // A buffer beside the model reads; one outside the model's folder is
    // refused.
    write_two_objects(dir / "beside.gltf", dir / "beside.bin");
    ASSERT_EQ(model::read_model(dir / "beside.gltf").meshes.size(), 2u);
    fs::create_directories(dir / "models");
    // The buffer really exists one folder above the model, so what is refused is its place and not
    // its absence.
    write_two_objects(dir / "models" / "outside.gltf", dir / "secret.bin");
    // A folder with a model's extension is expected to fail as a FileError, like a file that is
    // not there.
    fs::create_directories(dir / "folder.obj");

    struct Case {
        std::string file;
        std::string content;
        std::string kind;
        // What the message says beside the file's name, where it matters.
        std::string says = "";
    };
    // 15,000 corners at three points told apart by their UVs only: joining
    // them would compare each with every other there.
    std::string crowd = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    // Each corner gets a U of its own, so no two corners at one point are equal. With 5,000
    // triangles over the same three points, 5,000 corners lie at each of them.
    for (int corner = 0; corner < 15000; ++corner) crowd += "vt " + std::to_string(corner) + " 0\n";
    // OBJ counts from 1 and writes a corner as position/UV: the first face is 1/1 2/2 3/3 and the
    // next 1/4 2/5 3/6.
    for (int corner = 1; corner <= 15000; corner += 3)
        crowd += "f 1/" + std::to_string(corner) + " 2/" + std::to_string(corner + 1) + " 3/" +
                 std::to_string(corner + 2) + "\n";
    // The message sets the bytes that are there against the length the file's own header states.
    // That header survives the cut, even in the case that keeps 20 bytes.
    const std::string cut = " is cut short: " + cairn::grouped_digits(std::int64_t(glb.size() / 2)) + " of " +
                            cairn::grouped_digits(std::int64_t(glb.size())) + " bytes";
    // Bad content is a FormatError, a path that cannot be read as a file is a FileError, and an
    // extension that is no model's is an UnsupportedError even though the text in notes.txt would
    // be valid OBJ.
    const std::vector<Case> cases{
        {"empty.glb", "", "FormatError"},
        {"cut.glb", glb.substr(0, glb.size() / 2), "FormatError", cut},
        {"header.glb", glb.substr(0, 20), "FormatError", " is cut short: 20 of "},
        {"noise.fbx", std::string(4096, '\xa5'), "FormatError"},
        {"noise.dae", "<COLLADA><library_geometries><geometry><mesh><source>", "FormatError"},
        {"crowd.obj", crowd, "FormatError", " vertices at the same places that joining them would take hours"},
        {"models/outside.gltf", "", "FormatError"},
        {"missing.obj", "", "FileError"},
        {"folder.obj", "", "FileError"},
        {"notes.txt", "v 0 0 0\n", "UnsupportedError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Cases without content rely on what is on disk: the outside model and the folder were
        // made above, and missing.obj must not exist. The empty file is the exception and is
        // created by the next line.
        if (!c.content.empty()) fixtures::write_text_file(dir / c.file, c.content);
        if (c.file == "empty.glb") fixtures::write_text_file(dir / c.file, "");
        try {
            model::read_model(dir / c.file);
            ADD_FAILURE() << "read without failure";
        } catch (const cairn::Error& failure) {
            EXPECT_EQ(failure.kind(), c.kind) << failure.what();
            // The message has to give the bare file name, so the user can tell which of several
            // models failed.
            EXPECT_NE(std::string(failure.what()).find(fs::path(c.file).filename().string()), std::string::npos)
                << failure.what();
            EXPECT_NE(std::string(failure.what()).find(c.says), std::string::npos) << failure.what();
        }
    }
}

// A triangle of three vertices, its indices 16-bit.
GltfText triangle_file() {
    GltfText gltf;
    // Braced lists are evaluated from left to right, so the positions are accessor 0 in view 0
    // with 36 bytes, and the indices accessor 1 in view 1 with 6 bytes. The malformed cases
    // further down edit these by number and expect the numbers in the messages.
    gltf.set_roots({gltf.add_node(
        "part", gltf.add_mesh({{.positions = gltf.add_vec3(kTriangle), .indices = gltf.add_indices({0, 1, 2})}}))});
    return gltf;
}

TEST_F(ModelReader, GltfLayoutsAndModesReadAsTheirTriangles) {
    GltfText gltf;
    constexpr int kUnsignedByte = 5121, kUnsignedShort = 5123, kFloat = 5126;
    // A strip and a fan over the same four vertices, without indices and
    // with 8-bit ones; a points primitive between them is left out.
    const int quad = gltf.add_vec3({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}});
    // The fan goes around the quad, so it needs the corners in the order 0, 1, 3, 2, whereas the
    // strip takes the vertices as they stand.
    const std::array<std::uint8_t, 4> fan_corners{0, 1, 3, 2};
    const int fan_indices = gltf.add_accessor(gltf.add_view(fan_corners.data(), 4), kUnsignedByte, 4, "SCALAR");
    const int strips =
        gltf.add_mesh({{.positions = quad}, {.positions = quad}, {.positions = quad, .indices = fan_indices}});
    // Mode 5 is a triangle strip, 0 is points and 6 is a triangle fan.
    gltf.json()["meshes"][strips]["primitives"][0]["mode"] = 5;
    gltf.json()["meshes"][strips]["primitives"][1]["mode"] = 0;
    gltf.json()["meshes"][strips]["primitives"][2]["mode"] = 6;

    // Positions and normals interleaved 24 bytes apart; the third position
    // replaced by a sparse element; UVs as normalized 16-bit integers and
    // an RGB colour as normalized bytes.
    const std::array<float, 18> interleaved{0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
    // One view serves both channels: each vertex is three floats of position and then three of
    // normal, so the normals start at byte 12 and the next vertex at byte 24.
    const int view = gltf.add_view(interleaved.data(), sizeof interleaved);
    gltf.json()["bufferViews"][view]["byteStride"] = 24;
    const int positions = gltf.add_accessor(view, kFloat, 3, "VEC3");
    const int normals = gltf.add_accessor(view, kFloat, 3, "VEC3");
    gltf.json()["accessors"][normals]["byteOffset"] = 12;
    // The third position is stored as (0, 1, 0), and the sparse entry replaces it with (0, 2, 0).
    // A reader that ignores sparse data would give a Y of 1.
    const std::uint32_t replaced = 2;
    const std::array<float, 3> moved{0, 2, 0};
    gltf.json()["accessors"][positions]["sparse"] = {
        {"count", 1},
        {"indices", {{"bufferView", gltf.add_view(&replaced, 4)}, {"componentType", 5125}}},
        {"values", {{"bufferView", gltf.add_view(moved.data(), 12)}}}};
    // Normalized 16-bit values are divided by 65535, so the first UV is (1, 0) and the third is
    // just above one half on both axes.
    const std::array<std::uint16_t, 6> uvs{65535, 0, 0, 65535, 32768, 32768};
    const int uv = gltf.add_accessor(gltf.add_view(uvs.data(), sizeof uvs), kUnsignedShort, 3, "VEC2");
    gltf.json()["accessors"][uv]["normalized"] = true;
    // Each colour is three bytes and one of padding, hence the stride of 4 set below. The padding
    // is 0, so taking it for an alpha would make the colours transparent.
    const std::array<std::uint8_t, 12> colours{255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0};
    const int colour = gltf.add_accessor(gltf.add_view(colours.data(), sizeof colours), kUnsignedByte, 3, "VEC3");
    gltf.json()["accessors"][colour]["normalized"] = true;
    gltf.json()["bufferViews"][gltf.json()["accessors"][colour]["bufferView"].get<int>()]["byteStride"] = 4;
    const int layouts = gltf.add_mesh({{.positions = positions, .normals = normals, .uvs = uv}});
    gltf.json()["meshes"][layouts]["primitives"][0]["attributes"]["COLOR_0"] = colour;
    gltf.set_roots({gltf.add_node("strips", strips), gltf.add_node("layouts", layouts)});
    gltf.write(dir / "layouts.gltf");

    const model::ModelFile model = model::read_model(dir / "layouts.gltf");
    ASSERT_EQ(model.meshes.size(), 2u);
    const auto& strip = model.meshes[0].geometry;
    ASSERT_EQ(strip.submeshes.size(), 2u);
    // The strip's second triangle turned back to face as the first does,
    // then every triangle turned by the mirror.
    EXPECT_EQ(strip.indices, (std::vector<std::uint32_t>{0, 2, 1, 2, 3, 1, 4, 7, 5, 4, 6, 7}));
    EXPECT_EQ(strip.submeshes[1].first_index, 6u);

    const auto& layout = model.meshes[1].geometry;
    ASSERT_EQ(layout.vertex_count(), 3u);
    expect_near(layout.positions[1], {-1, 0, 0});
    expect_near(layout.positions[2], {0, 2, 0});
    for (const auto& normal : layout.normals) expect_near(normal, {0, 0, 1});
    ASSERT_EQ(layout.uvs.size(), 1u);
    EXPECT_NEAR(layout.uvs[0][0].x, 1, 1e-6);
    // The file's V of 0 comes out as 1 after the flip.
    EXPECT_NEAR(layout.uvs[0][0].y, 1, 1e-6);
    EXPECT_NEAR(layout.uvs[0][2].x, 32768 / 65535.0, 1e-6);
    ASSERT_EQ(layout.colors.size(), 3u);
    EXPECT_EQ(layout.colors[1].g, 1);
    EXPECT_EQ(layout.colors[1].r, 0);
    // No alpha in the file: opaque.
    EXPECT_EQ(layout.colors[1].a, 1);
}

// Two triangles on their own vertices, meeting at an edge: the normals
// computed for the edge's vertices are smoothed across it where the faces
// meet at 60 degrees or less, and kept sharp where they meet at more.
TEST_F(ModelReader, GltfNormalsTheFileLacksAreSmoothedAcrossShallowEdgesOnly) {
    // The second triangle's normal points along (-rise, -rise, 1), so its angle to the flat first
    // one is about 35 degrees for a rise of 0.5 and about 77 degrees for 3. The two values lie on
    // either side of the 60 degree limit.
    for (const auto& [rise, smooth] : {std::pair{0.5f, true}, std::pair{3.0f, false}}) {
        SCOPED_TRACE(rise);
        GltfText gltf;
        const int mesh = gltf.add_mesh(
            {{.positions = gltf.add_vec3({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, rise}, {0, 1, 0}}),
              .indices = gltf.add_indices({0, 1, 2, 3, 4, 5})}});
        gltf.set_roots({gltf.add_node("roof", mesh)});
        gltf.write(dir / "roof.gltf");
        const auto normals = model::read_model(dir / "roof.gltf").meshes.at(0).geometry.normals;
        ASSERT_EQ(normals.size(), 6u);
        // Vertex 0 is not on the shared edge, so its normal stays that of its own face in both
        // cases.
        expect_near(normals[0], {0, 0, 1});
        if (smooth) {
            // Vertices 1 and 3 lie at the same point, one in each triangle. When smoothed they
            // agree and lean towards the second face; the X is positive because of the mirror.
            expect_near(normals[1], normals[3]);
            EXPECT_GT(normals[1].x, 0.1f);
            EXPECT_LT(normals[1].z, 0.99f);
        } else {
            expect_near(normals[1], {0, 0, 1});
        }
    }
}

// A sheet of 60 x 60 quads in the XY plane, waved along X, smooth everywhere.
std::string wavy_sheet_obj() {
    constexpr int kSide = 60;
    std::string text;
    char line[64];
    for (int y = 0; y <= kSide; ++y)
        for (int x = 0; x <= kSide; ++x) {
            // The height changes by at most about 0.2 from one column to the next, so neighbouring
            // faces meet at angles far below the smoothing limit.
            std::snprintf(line, sizeof line, "v %d %d %.6f\n", x, y, std::sin(x * 0.2));
            text += line;
        }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // a is a quad's first corner, counted from 1 as OBJ does, and b is the corner one row
            // further on. The first quad has a = 1 and b = 62, which gives the face 1 2 63 62.
            const int a = y * (kSide + 1) + x + 1, b = a + kSide + 1;
            text += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " + std::to_string(b + 1) + " " +
                    std::to_string(b) + "\n";
        }
    return text;
}

// OBJ corners name their vertices by position only: the corners at an edge
// become one vertex where the normals computed for them are smoothed across
// it, and stay two where the edge is sharp. A sheet in the plane the
// neighbour search sorts along is searched, not taken for a crowd.
TEST_F(ModelReader, ObjCornersJoinWhereTheirComputedNormalsAgree) {
    // The first two cases are the roof shapes of the test above: six corners become four vertices
    // across the shallow edge and stay six across the steep one. The sheet must come down to its
    // 61 * 61 = 3,721 grid points.
    const std::vector<std::pair<std::string, std::size_t>> cases{
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0.5\nf 1 2 3\nf 2 4 3\n", 4},
        {"v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 3\nf 1 2 3\nf 2 4 3\n", 6},
        {wavy_sheet_obj(), 61 * 61},
    };
    for (const auto& [text, vertices] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        fixtures::write_text_file(dir / "roof.obj", "o roof\n" + text);
        EXPECT_EQ(model::read_model(dir / "roof.obj").meshes.at(0).geometry.vertex_count(), vertices);
    }
}

// A hostile file of 300,000 vertices within a thousandth of a unit of each
// other, each triangle moved a little along X so that no two corners are
// one: searching each one's neighbours would take hours, so every vertex
// keeps its own face's normal.
TEST_F(ModelReader, NormalsOfACrowdOfVerticesAreTheirFaces) {
    // The first triangle stands apart at X 10, so the crowd starts at vertex 3, and triangle i has
    // the vertices 3 + 3i to 5 + 3i.
    std::vector<std::array<float, 3>> positions{{10, 0, 0}, {10, 1, 0}, {10, 0, 1}};
    for (int i = 0; i < 100000; ++i) {
        const float angle = static_cast<float>(i) * 0.001f;
        // A step of 1e-9 over 100,000 triangles adds up to only 1e-4, the length of a triangle's
        // side, so the crowd stays closely packed.
        const float x = static_cast<float>(i) * 1e-9f;
        positions.push_back({x, 0, 0});
        positions.push_back({x + 1e-4f, 0, 0});
        positions.push_back({x, 1e-4f * std::cos(angle), 1e-4f * std::sin(angle)});
    }
    const auto write_gltf = [&](const fs::path& file) {
        GltfText gltf;
        std::vector<std::uint32_t> corners(positions.size());
        for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = static_cast<std::uint32_t>(i);
        // The indices are added by hand as 32-bit values, because 300,003 vertices are more than
        // 16 bits can number.
        const int indices =
            gltf.add_accessor(gltf.add_view(corners.data(), corners.size() * 4), 5125, corners.size(), "SCALAR");
        gltf.set_roots(
            {gltf.add_node("crowd", gltf.add_mesh({{.positions = gltf.add_vec3(positions), .indices = indices}}))});
        gltf.write(file);
    };
    const auto write_obj = [&](const fs::path& file) {
        std::string text = "o crowd\n";
        char line[96];
        for (const auto& [x, y, z] : positions) {
            // Nine significant digits are enough to read a float back exactly. With fewer,
            // neighbouring corners could fall together in the text.
            std::snprintf(line, sizeof line, "v %.9g %.9g %.9g\n", x, y, z);
            text += line;
        }
        for (std::size_t i = 1; i <= positions.size(); i += 3)
            text += "f " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + "\n";
        fixtures::write_text_file(file, text);
    };
    for (const auto& [file, write] :
         {std::pair<std::string, std::function<void(const fs::path&)>>{"crowd.gltf", write_gltf},
          {"crowd.obj", write_obj}}) {
        SCOPED_TRACE(file);
        write(dir / file);
        const auto normals = model::read_model(dir / file).meshes.at(0).geometry.normals;
        ASSERT_EQ(normals.size(), positions.size());
        // The samples are the crowd's first vertex, one in the middle and the very last. Integer
        // division takes any corner to its triangle: 300,002 gives 299,999 / 3 = 99,999 and so an
        // angle of 99.999.
        for (const std::size_t i : {std::size_t{3}, std::size_t{150003}, std::size_t{300002}}) {
            const float angle = static_cast<float>((i - 3) / 3) * 0.001f;
            // The face normal (0, -sin, cos), X mirrored.
            expect_near(normals[i], {0, -std::sin(angle), std::cos(angle)});
        }
    }
}

TEST_F(ModelReader, MalformedGltfFilesFailSayingWhatIsWrong) {
    // Every case starts from a fresh valid triangle, so the one change it makes is what has to
    // cause the failure.
    const auto json_of = [](const std::function<void(GltfText&)>& change) {
        GltfText gltf = triangle_file();
        change(gltf);
        return gltf;
    };
    fs::create_directories(dir / "models");
    // The three cases that point at this file state its true size of 48 bytes, so a reader that
    // did not check the path would find a buffer of the right length.
    fixtures::write_text_file(dir / "secret.bin", std::string(48, 'x'));
    // The link lies inside the model's folder and its target outside, so the reader has to follow
    // links before it judges the place.
    fs::create_symlink(dir / "secret.bin", dir / "models" / "link.bin");
    struct Case {
        std::string name;
        std::function<void(GltfText&)> change;
        std::string says;
    };
    // A count of 4 needs 48 bytes of the 36 in view 0. A count of 2 fits its view but leaves index
    // 2 without a vertex. A count of 1 << 62 times 12 bytes wraps around to 0 in 64 bits, so the
    // bounds check must not rest on that product.
    const std::vector<Case> cases{
        {"past_view", [](GltfText& g) { g.json()["accessors"][0]["count"] = 4; },
         "accessor 0 (POSITION of mesh 0's primitive 0) runs past the end of buffer view 0"},
        {"view_past_buffer", [](GltfText& g) { g.json()["bufferViews"][1]["byteOffset"] = 1u << 31; },
         "buffer view 1 (6 bytes from byte 2,147,483,648) runs past the end of buffer 0"},
        {"index_past_vertices", [](GltfText& g) { g.json()["accessors"][0]["count"] = 2; },
         "index 2 names vertex 2 of 2"},
        {"no_vertices", [](GltfText& g) { g.json()["accessors"][0]["count"] = 0; }, "index 0 names vertex 0 of 0"},
        {"huge_count_without_data",
         [](GltfText& g) {
             // An accessor without a view stands for zeros in glTF, so no amount of data in the
             // file limits its count. The reader has to refuse the count before it makes room for
             // the elements.
             g.json()["accessors"][0].erase("bufferView");
             g.json()["accessors"][0]["count"] = std::uint64_t{1} << 40;
         },
         "1,099,511,627,776 elements and no buffer view"},
        {"huge_stride_count", [](GltfText& g) { g.json()["accessors"][0]["count"] = std::uint64_t{1} << 62; },
         "runs past the end of buffer view 0"},
        {"no_glTF_component_type", [](GltfText& g) { g.json()["accessors"][0]["componentType"] = 5128; },
         "the component type 5128"},
        {"float_indices",
         [](GltfText& g) {
             g.json()["accessors"][1]["componentType"] = 5126;
             // One float takes 4 bytes and fits the 6-byte view. With the count left at 3 the case
             // would run past the view, and the type would not be what is wrong.
             g.json()["accessors"][1]["count"] = 1;
         },
         "not an unsigned integer type"},
        {"compressed_meshes", [](GltfText& g) { g.json()["extensionsUsed"] = {"KHR_draco_mesh_compression"}; },
         "compressed with KHR_draco_mesh_compression"},
        {"shared_accessor_flood",
         [](GltfText& g) {
             // 400 primitives over one accessor of 87,381 vertices: a
             // small file naming more vertices than memory should hold.
             static const std::vector<std::uint8_t> zeros(std::size_t{1} << 20);
             // 2^20 bytes hold 87,381 positions of 12 bytes, and 400 primitives over them come to
             // 34,952,400 vertices, just over the limit of 33,554,432.
             const int positions =
                 g.add_accessor(g.add_view(zeros.data(), zeros.size()), 5126, zeros.size() / 12, "VEC3");
             g.set_roots({g.add_node("flood", g.add_mesh(std::vector<GltfText::Primitive>(
                                                  400, GltfText::Primitive{.positions = positions})))});
         },
         "more than 33,554,432 vertices together"},
        {"no_position", [](GltfText& g) { g.json()["meshes"][0]["primitives"][0]["attributes"].erase("POSITION"); },
         "has no POSITION"},
        {"node_loop", [](GltfText& g) { g.json()["nodes"][0]["children"] = {0}; }, "node 0 appears twice"},
        {"node_chain",
         [](GltfText& g) {
             // Each round makes the next node the child of the one before and then adds it, which
             // gives a chain of 1,101 nodes without any loop.
             for (int i = 1; i <= 1100; ++i) {
                 g.json()["nodes"][i - 1]["children"] = {i};
                 g.add_node("link" + std::to_string(i));
             }
         },
         "its nodes nest deeper than 1024 levels"},
        {"missing_node", [](GltfText& g) { g.set_roots({3}); }, "names node 3 of 1"},
        {"climbing_uri",
         [](GltfText& g) {
             // The file named here does exist, so the failure has to come from its place.
             g.json()["buffers"] = {{{"byteLength", 48}, {"uri", "../secret.bin"}}};
         },
         "'../secret.bin', which lies outside the model's folder"},
        {"absolute_uri",
         [&](GltfText& g) {
             g.json()["buffers"] = {{{"byteLength", 48}, {"uri", (dir / "secret.bin").string()}}};
         },
         "by an absolute path"},
        {"link_outside",
         [](GltfText& g) {
             g.json()["buffers"] = {{{"byteLength", 48}, {"uri", "link.bin"}}};
         },
         "'link.bin', which lies outside the model's folder"},
        {"missing_buffer",
         [](GltfText& g) {
             // This is the one URI case whose path stays inside the folder, where only the file is
             // missing.
             g.json()["buffers"] = {{{"byteLength", 48}, {"uri", "gone.bin"}}};
         },
         "'gone.bin', which is not there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GltfText gltf = json_of(c.change);
        const fs::path file = dir / "models" / (c.name + ".gltf");
        // The buffer's own URI is written only when the case left it.
        const bool own_buffer = gltf.json().contains("buffers");
        // The case's own buffer list is kept aside before the write and put back into the written
        // file afterwards, so that the reader meets the URI the case is about.
        const nlohmann::json buffers = own_buffer ? gltf.json()["buffers"] : nlohmann::json();
        gltf.write(file);
        if (own_buffer) {
            nlohmann::json json = nlohmann::json::parse(std::ifstream(file));
            json["buffers"] = buffers;
            fixtures::write_text_file(file, json.dump());
        }
        try {
            model::read_model(file);
            ADD_FAILURE() << "read without failure";
        } catch (const cairn::Error& failure) {
            // Even a missing buffer counts as a fault of the model's format, unlike a missing
            // model file, which is a FileError.
            EXPECT_EQ(failure.kind(), "FormatError") << failure.what();
            EXPECT_NE(std::string(failure.what()).find(file.filename().string()), std::string::npos) << failure.what();
            EXPECT_NE(std::string(failure.what()).find(c.says), std::string::npos) << failure.what();
        }
    }
    // JSON nested deeper than any model's, which the library would parse
    // recursively.
    fixtures::write_text_file(dir / "deep.gltf", "{\"asset\":{\"version\":\"2.0\"},\"extras\":" +
                                                     std::string(100000, '[') + std::string(100000, ']') + "}");
    try {
        model::read_model(dir / "deep.gltf");
        ADD_FAILURE() << "read without failure";
    } catch (const cairn::FormatError& failure) {
        EXPECT_NE(std::string(failure.what()).find("nests deeper than"), std::string::npos) << failure.what();
    }
}

TEST(SharedModels, EveryFileReadsWithNamedMeshes) {
    const fs::path models = fs::path(GRAFTWELL_SHARED_DIR) / "models";
    // The shared models are optional, and where the folder is absent the test is skipped and does
    // not fail.
    if (!fs::is_directory(models)) GTEST_SKIP() << models << " is absent";
    for (const auto& entry : fs::directory_iterator(models)) {
        // Other files may lie in the folder as well; those that are no models by the reader's own
        // test are passed over.
        if (!model::is_model_file(entry.path())) continue;
        SCOPED_TRACE(entry.path().string());
        const model::ModelFile model = model::read_model(entry.path());
        EXPECT_FALSE(model.meshes.empty());
        for (const auto& mesh : model.meshes) {
            EXPECT_FALSE(mesh.name.empty());
            EXPECT_GT(mesh.geometry.triangle_count(), 0u);
            // Normals must be there for each vertex, whether the file had them or the reader
            // computed them.
            EXPECT_EQ(mesh.geometry.normals.size(), mesh.geometry.vertex_count());
        }
    }
}

}  // namespace
