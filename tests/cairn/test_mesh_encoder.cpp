#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <numbers>
#include <tuple>

#include "cairn/asset.hpp"
#include "cairn/assetbundle.hpp"
#include "cairn/bundle_writer.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/mesh_encoder.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cairn/object_info.hpp"
#include "cairn/vertex_attributes.hpp"
#include "cairn/vertex_format.hpp"
#include "cairn/whole_object.hpp"
#include "corpus_meshes.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "mesh_expectations.hpp"

using namespace cairn;
using fixtures::FixtureMesh;
using fixtures::LoadedMeshes;
using fixtures::MeshLayout;
using fixtures::VertexStorage;

namespace {

// The encoded mesh read back by the donor's own tree, as its engine would.
struct ReadBack {
    MeshGeometry geometry;
    ValueRecord record;
};

ReadBack read_back(const ObjectInfo& donor, const Bytes& bytes) {
    return {fixtures::mesh_in_place_of(donor, bytes), engine::fields_of(decode_data(donor, bytes), "the mesh")};
}

void expect_bounds_near(const std::optional<Bounds>& actual, const std::optional<Bounds>& expected, float tolerance) {
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!actual) return;
    for (const auto& [a, e] : {std::pair{actual->min, expected->min}, std::pair{actual->max, expected->max}}) {
        EXPECT_NEAR(a.x, e.x, tolerance);
        EXPECT_NEAR(a.y, e.y, tolerance);
        EXPECT_NEAR(a.z, e.z, tolerance);
    }
}

// The float precision of a box's corners, stored as a centre and half
// size: a few steps of the largest coordinate.
float box_precision(const MeshGeometry& mesh) {
    const Bounds box = mesh.bounds().value_or(Bounds{});
    const float largest = std::max({1.0f, std::abs(box.min.x), std::abs(box.min.y), std::abs(box.min.z),
                                    std::abs(box.max.x), std::abs(box.max.y), std::abs(box.max.z)});
    return 4 * largest * std::numeric_limits<float>::epsilon();
}

// What a mesh re-encoded into its own layout must keep: counts, sub-meshes
// and indices exactly, each channel within the step of its format, and
// bounds (whole and per sub-mesh) equal to the box of the vertices.
void expect_same_mesh(const MeshGeometry& actual, const MeshGeometry& original,
                      const expectations::ChannelTolerance& tolerance) {
    EXPECT_EQ(actual.name, original.name);
    EXPECT_EQ(actual.vertex_count(), original.vertex_count());
    EXPECT_EQ(actual.triangle_count(), original.triangle_count());
    EXPECT_EQ(actual.indices, original.indices);
    ASSERT_EQ(actual.submeshes.size(), original.submeshes.size());
    for (std::size_t k = 0; k < actual.submeshes.size(); ++k) {
        EXPECT_EQ(actual.submeshes[k].first_index, original.submeshes[k].first_index);
        EXPECT_EQ(actual.submeshes[k].index_count, original.submeshes[k].index_count);
        EXPECT_EQ(actual.submeshes[k].topology, original.submeshes[k].topology);
        expect_bounds_near(actual.submeshes[k].stored_bounds, actual.bounds(actual.submeshes[k]),
                           box_precision(actual));
    }
    expectations::expect_channels_near(actual, original, tolerance);
    expect_bounds_near(actual.stored_bounds, actual.bounds(), box_precision(actual));
    EXPECT_TRUE(actual.stream_path.empty());
}

// ---- Every layout the reader knows ----

struct LayoutCase {
    MeshLayout layout;
    VertexStorage storage;
};

class EncodeIntoLayout : public testing::TestWithParam<LayoutCase> {};

// The donor re-encoded from its own geometry reads back as itself, with the
// vertex data inline and uncompressed whatever the donor's storage was.
TEST_P(EncodeIntoLayout, TheDonorsOwnGeometryReadsBackAsItself) {
    FixtureMesh cube = fixtures::skinned(fixtures::cube_mesh(GetParam().layout));
    cube.name = "oldmech_left_arm";
    const LoadedMeshes bundle(fixtures::mesh_bundle({cube}));
    const ObjectInfo& donor = bundle.object();
    const MeshGeometry original = decode_mesh(donor);

    const EncodedMesh encoded = encode_mesh_as(donor, original);
    const ReadBack back = read_back(donor, encoded.data);
    // Values already on the format's steps write back exactly; a
    // compressed donor's values come back from float channels exactly too.
    expect_same_mesh(back.geometry, original, {});
    EXPECT_TRUE(encoded.notes.empty()) << encoded.notes.front();
    EXPECT_EQ(back.record.at("m_MeshCompression").as_int(), 0);
    EXPECT_EQ(engine::fields_of(back.record.at("m_CompressedMesh"), "compressed")
                  .at("m_Vertices")
                  .as_record()
                  .at("m_NumItems"),
              ObjectValue(0));
    if (const ObjectValue* stream = back.record.find("m_StreamData"))
        EXPECT_EQ(engine::fields_of(*stream, "stream").at("size").as_int(), 0);
}

INSTANTIATE_TEST_SUITE_P(MeshEncoder, EncodeIntoLayout,
                         testing::Values(LayoutCase{MeshLayout::Unity5_6, VertexStorage::Inline},
                                         LayoutCase{MeshLayout::Unity5_6, VertexStorage::Compressed},
                                         LayoutCase{MeshLayout::Unity2017_4, VertexStorage::HalfPositions},
                                         LayoutCase{MeshLayout::Unity2018_4, VertexStorage::Inline},
                                         LayoutCase{MeshLayout::Unity2018_4, VertexStorage::Compressed},
                                         LayoutCase{MeshLayout::Unity2018_4, VertexStorage::Streamed},
                                         LayoutCase{MeshLayout::Unity2020_3, VertexStorage::Inline},
                                         LayoutCase{MeshLayout::Unity2020_3, VertexStorage::Streamed}),
                         [](const auto& info) {
                             std::string name = fixtures::engine_version(info.param.layout) + "_" +
                                                std::to_string(static_cast<int>(info.param.storage));
                             std::ranges::replace(name, '.', '_');
                             return name;
                         });

// A new geometry takes the donor's layout: what it lacks is made, what the
// donor lacks is dropped, and the name is the model's.
TEST(MeshEncoder, AModelMeshTakesTheDonorsChannels) {
    const LoadedMeshes bundle(fixtures::mesh_bundle({fixtures::cube_mesh(MeshLayout::Unity2018_4)}));
    const ObjectInfo& donor = bundle.object();
    MeshGeometry model = decode_mesh(donor);
    model.name = "newmech_left_arm";
    const std::vector<Vector3> stored_normals = model.normals;
    model.normals.clear();
    model.tangents.clear();
    model.colors.clear();
    model.uvs.resize(1);  // UV set 2 missing
    model.uvs.push_back({});
    model.uvs.push_back({});
    model.uvs.push_back(std::vector<Vector2>(8, {0.5f, 0.5f}));  // UV set 3, which the donor lacks

    const EncodedMesh encoded = encode_mesh_as(donor, model);
    const MeshGeometry back = read_back(donor, encoded.data).geometry;
    EXPECT_EQ(back.name, "newmech_left_arm");
    // The cube's corners are smooth: computed normals are the diagonals.
    expectations::expect_channel("normal", back.normals, stored_normals, [](const Vector3& a, const Vector3& b) {
        return std::abs(a.x - b.x) < 1e-5f && std::abs(a.y - b.y) < 1e-5f && std::abs(a.z - b.z) < 1e-5f;
    });
    ASSERT_EQ(back.tangents.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const Vector4& t = back.tangents[i];
        const Vector3& n = back.normals[i];
        // SNorm8 tangents: square to the normal and of unit length within
        // the format's step.
        EXPECT_NEAR(t.x * n.x + t.y * n.y + t.z * n.z, 0, 0.02f);
        EXPECT_NEAR(std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z), 1, 0.02f);
        EXPECT_EQ(std::abs(t.w), 1);
    }
    EXPECT_EQ(back.colors, std::vector<Color>(8));
    ASSERT_EQ(back.uvs.size(), 3u);
    EXPECT_EQ(back.uvs[0], model.uvs[0]);
    EXPECT_EQ(back.uvs[2], std::vector<Vector2>(8));
    EXPECT_EQ(encoded.notes, (std::vector<std::string>{
                                 "normals computed, smoothed within 60°: the model has none",
                                 "tangents computed from the normals and UV set 0: the model has none",
                                 "colours white: the model has none",
                                 "UV set 2 zero: the model has none",
                             }));
}

// ---- Indices ----

TEST(MeshEncoder, IndicesAre32BitOnlyWhereTheVerticesNeedThemAndTheReleaseHasThem) {
    const MeshGeometry big = fixtures::grid_mesh(140000).geometry();
    ASSERT_GT(big.vertex_count(), 65535u);
    MeshGeometry small = fixtures::grid_mesh(1000).geometry();
    // Two sub-meshes: the second starts where the first ends.
    small.submeshes = {{0, 600, MeshTopology::Triangles, {}},
                       {600, static_cast<std::uint32_t>(small.indices.size() - 600), MeshTopology::Triangles, {}}};

    const LoadedMeshes newer(fixtures::mesh_bundle({fixtures::cube_mesh(MeshLayout::Unity2018_4)}));
    for (const MeshGeometry* model : {static_cast<const MeshGeometry*>(&small), &big}) {
        const ReadBack back = read_back(newer.object(), encode_mesh_as(newer.object(), *model).data);
        EXPECT_EQ(back.record.at("m_IndexFormat").as_int(), model == &big ? 1 : 0);
        EXPECT_EQ(back.geometry.indices, model->indices);
        EXPECT_EQ(back.geometry.submeshes.size(), model->submeshes.size());
        const ValueList& submeshes = back.record.at("m_SubMeshes").as_list();
        const ValueRecord& last = engine::fields_of(submeshes.back(), "sub-mesh");
        EXPECT_EQ(last.at("firstByte").as_int(), model->submeshes.back().first_index * (model == &big ? 4 : 2));
        EXPECT_EQ(last.at("baseVertex").as_int(), 0);
    }

    const LoadedMeshes older(fixtures::mesh_bundle({fixtures::cube_mesh(MeshLayout::Unity5_6)}));
    try {
        encode_mesh_as(older.object(), big);
        ADD_FAILURE() << "a 16-bit release took " << big.vertex_count() << " vertices";
    } catch (const UnsupportedError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(std::to_string(big.vertex_count()) + " vertices"), std::string::npos) << message;
        EXPECT_NE(message.find("65535"), std::string::npos) << message;
        EXPECT_NE(message.find("engine 5.6"), std::string::npos) << message;
    }
}

// Sub-meshes record the range of vertices their indices name.
TEST(MeshEncoder, SubMeshesNameTheirFirstVertexAndVertexCount) {
    const LoadedMeshes bundle(fixtures::mesh_bundle({fixtures::cube_mesh(MeshLayout::Unity5_6)}));
    MeshGeometry model = decode_mesh(bundle.object());
    model.indices = {4, 5, 7, 4, 7, 6, 0, 2, 3};
    model.submeshes = {{0, 6, MeshTopology::Triangles, {}}, {6, 3, MeshTopology::Triangles, {}}};
    const ReadBack back = read_back(bundle.object(), encode_mesh_as(bundle.object(), model).data);
    const ValueList& submeshes = back.record.at("m_SubMeshes").as_list();
    ASSERT_EQ(submeshes.size(), 2u);
    const ValueRecord& first = engine::fields_of(submeshes[0], "sub-mesh");
    const ValueRecord& second = engine::fields_of(submeshes[1], "sub-mesh");
    EXPECT_EQ(first.at("firstVertex").as_int(), 4);
    EXPECT_EQ(first.at("vertexCount").as_int(), 4);
    EXPECT_EQ(second.at("firstVertex").as_int(), 0);
    EXPECT_EQ(second.at("vertexCount").as_int(), 4);
    EXPECT_EQ(back.geometry.indices, model.indices);
}

// The bits of a stored box's centre and half size, which tell -0 from +0
// and keep NaN.
std::vector<std::uint32_t> box_bits(const ObjectValue& aabb) {
    std::vector<std::uint32_t> bits;
    for (const char* corner : {"m_Center", "m_Extent"})
        for (const char* axis : {"x", "y", "z"})
            bits.push_back(std::bit_cast<std::uint32_t>(static_cast<float>(
                engine::fields_of(engine::fields_of(aabb, "box").at(corner), corner).at(axis).as_float())));
    return bits;
}

std::vector<std::uint32_t> box_bits(const Bounds& box) {
    std::vector<std::uint32_t> bits;
    for (const Vector3& v : {box.center(), box.extent()})
        for (const float f : {v.x, v.y, v.z}) bits.push_back(std::bit_cast<std::uint32_t>(f));
    return bits;
}

// A sub-mesh's stored box is that of the box grown index by index, bit for
// bit: where the smallest or every x is a zero met first as -0 or as +0,
// and where a NaN is met after the first index (and so left out) ahead of
// the smallest x.
TEST(MeshEncoder, SubMeshBoundsAreTheBoxGrownInIndexOrder) {
    const LoadedMeshes bundle(fixtures::mesh_bundle({fixtures::cube_mesh(MeshLayout::Unity5_6)}));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::pair<std::string, std::vector<float>>> cases{
        {"-0 first", {1, 2, -0.0f, 3, 4, 0.0f, 5, 6, 7, 8, 9, 1}},
        {"+0 first", {1, 0.0f, 2, 3, 4, 5, -0.0f, 6, 7, 8, 9, 1}},
        {"only zeros", {0.0f, -0.0f, 0.0f, -0.0f, -0.0f, 0.0f, -0.0f, 0.0f, 0.0f}},
        {"NaN ahead of the smallest", {1, nan, 2, 3, 4, -5, 6, 7, 8, 9, 4, 1}},
        {"no zero or NaN", {1, 2, 3, -4, 5, 6, 7, 8, 9, -2, 4, 1}},
    };
    for (const auto& [name, xs] : cases) {
        MeshGeometry model;
        for (std::size_t i = 0; i < xs.size(); ++i) model.positions.push_back({xs[i], float(i), 1});
        for (std::uint32_t i = 0; i < xs.size(); ++i) model.indices.push_back(i);
        model.submeshes = {{0, static_cast<std::uint32_t>(xs.size()), MeshTopology::Triangles, {}}};
        const ReadBack back = read_back(bundle.object(), encode_mesh_as(bundle.object(), model).data);
        const ValueList& submeshes = back.record.at("m_SubMeshes").as_list();
        EXPECT_EQ(box_bits(engine::fields_of(submeshes[0], "sub-mesh").at("localAABB")),
                  box_bits(*model.bounds(model.submeshes[0])))
            << name;
    }
}

// Normalised components are rounded to the nearest step, halves away from
// zero, after clamping; NaN is 0.
TEST(VertexFormat, NormalisedComponentsRoundHalvesAwayFromZero) {
    using vertex_format::Component;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::tuple<Component, float, std::uint32_t>> cases{
        {Component::UNorm8, 0.5f, 128},    {Component::UNorm8, 0.49f, 125},   {Component::UNorm8, 2.0f, 255},
        {Component::UNorm8, nan, 0},       {Component::SNorm8, -0.5f, 0xc0},  {Component::SNorm8, 0.5f, 64},
        {Component::SNorm8, -2.0f, 0x81},  {Component::UNorm16, 0.5f, 32768}, {Component::SNorm16, -0.5f, 0xc000},
        {Component::SNorm16, 0.25f, 8192},
    };
    for (const auto& [component, value, expected] : cases) {
        std::array<std::uint8_t, 4> bytes{};
        vertex_format::write_component(bytes.data(), component, value);
        const std::uint32_t written =
            vertex_format::component_bytes(component) == 1 ? bytes[0] : vertex_format::load_u16(bytes.data());
        EXPECT_EQ(written, expected) << int(component) << " " << value;
    }
}

// ---- Skin ----

// A donor whose vertices weigh 0.8 on bone 2 and 0.2 on bone 1 of four.
FixtureMesh donor_on_bone_two(MeshLayout layout) {
    FixtureMesh cube = fixtures::skinned(fixtures::cube_mesh(layout), 4);
    for (auto& vertex : cube.skin) vertex = {{0.8f, 0.2f, 0, 0}, {2, 1, 0, 0}};
    return cube;
}

TEST(MeshEncoder, ARigidModelIsBoundToTheDonorsDominantBone) {
    for (const MeshLayout layout : {MeshLayout::Unity5_6, MeshLayout::Unity2020_3}) {
        SCOPED_TRACE(fixtures::engine_version(layout));
        const LoadedMeshes bundle(fixtures::mesh_bundle({donor_on_bone_two(layout)}));
        MeshGeometry rigid = fixtures::cube_mesh(layout).geometry();
        rigid.bone_name_hashes.clear();
        rigid.bind_poses.clear();

        const EncodedMesh encoded = encode_mesh_as(bundle.object(), rigid);
        const MeshGeometry back = read_back(bundle.object(), encoded.data).geometry;
        EXPECT_EQ(back.skin, std::vector<BoneWeights>(8, {{1, 0, 0, 0}, {2, 0, 0, 0}}));
        // The donor's bones stay.
        EXPECT_EQ(back.bone_count(), 4u);
        EXPECT_EQ(back.bone_name_hashes, bundle.decode().bone_name_hashes);
        EXPECT_EQ(encoded.notes,
                  (std::vector<std::string>{"every vertex bound to the donor's bone 2 (hash 0x000003eb), "
                                            "which carries 80% of its weight"}));
    }
}

// The model's bones are the donor's by name hash, whatever their order;
// weights come out heaviest first, normalised.
TEST(MeshEncoder, ModelBonesAreMappedByNameHashAndWeightsNormalised) {
    const LoadedMeshes bundle(fixtures::mesh_bundle({fixtures::skinned(fixtures::cube_mesh(MeshLayout::Unity2018_4))}));
    MeshGeometry model = fixtures::cube_mesh(MeshLayout::Unity2018_4).geometry();
    // Two bones: the donor's bones 3 and 1, listed the other way round.
    model.bone_name_hashes = {fixtures::fixture_bone_hash(3), fixtures::fixture_bone_hash(1)};
    model.skin.assign(8, {{1, 3, 0, 0}, {0, 1, 0, 0}});
    model.skin[5] = {};  // weighs nothing

    const EncodedMesh encoded = encode_mesh_as(bundle.object(), model);
    const MeshGeometry back = read_back(bundle.object(), encoded.data).geometry;
    ASSERT_EQ(back.skin.size(), 8u);
    EXPECT_EQ(back.skin[0], (BoneWeights{{0.75f, 0.25f, 0, 0}, {1, 3, 0, 0}}));
    // An unweighted vertex goes to the dominant bone (bone 0 of the
    // fixture's skin).
    EXPECT_EQ(back.skin[5], (BoneWeights{{1, 0, 0, 0}, {0, 0, 0, 0}}));
    ASSERT_EQ(encoded.notes.size(), 1u);
    EXPECT_EQ(encoded.notes[0].rfind("1 vertices without bone weights bound to the donor's bone 0", 0), 0u)
        << encoded.notes[0];
}

TEST(MeshEncoder, WeightedBonesTheDonorLacksAreRefusedByHash) {
    const LoadedMeshes bundle(fixtures::mesh_bundle({fixtures::skinned(fixtures::cube_mesh(MeshLayout::Unity5_6))}));
    MeshGeometry model = fixtures::cube_mesh(MeshLayout::Unity5_6).geometry();
    // Bone 0 is the donor's; bones 1 and 2 are not, and only bone 1 weighs.
    model.bone_name_hashes = {fixtures::fixture_bone_hash(0), 0xDEADBEEF, 0xFEEDFACE};
    model.skin.assign(8, {{0.5f, 0.5f, 0, 0}, {0, 1, 2, 0}});
    try {
        encode_mesh_as(bundle.object(), model);
        ADD_FAILURE() << "unknown bones were taken";
    } catch (const UnsupportedError& error) {
        EXPECT_NE(std::string(error.what()).find("1 bones the donor mesh lacks, by name hash: 0xdeadbeef"),
                  std::string::npos)
            << error.what();
    }
}

TEST(MeshEncoder, ARigidDonorLeavesTheModelsSkinOut) {
    const LoadedMeshes bundle(fixtures::mesh_bundle({fixtures::cube_mesh(MeshLayout::Unity2020_3)}));
    const MeshGeometry model = fixtures::skinned(fixtures::cube_mesh(MeshLayout::Unity2020_3)).geometry();
    const EncodedMesh encoded = encode_mesh_as(bundle.object(), model);
    EXPECT_TRUE(read_back(bundle.object(), encoded.data).geometry.skin.empty());
    EXPECT_EQ(encoded.notes,
              std::vector<std::string>{"the model's bone weights left out: the donor mesh has no bones"});
}

// ---- Bad input ----

TEST(MeshEncoder, AGeometryThatDoesNotFitItsCountsFails) {
    const LoadedMeshes bundle(fixtures::mesh_bundle({fixtures::cube_mesh()}));
    const MeshGeometry good = bundle.decode();
    const std::vector<std::pair<std::string, std::function<void(MeshGeometry&)>>> cases{
        {"names vertex 8", [](MeshGeometry& m) { m.indices[4] = 8; }},
        {"7 normals for 8 vertices", [](MeshGeometry& m) { m.normals.pop_back(); }},
        {"past its 36 indices", [](MeshGeometry& m) { m.submeshes[0].index_count = 37; }},
        {"9 UVs in a set", [](MeshGeometry& m) { m.uvs[0].push_back({}); }},
    };
    for (const auto& [message, edit] : cases) {
        MeshGeometry bad = good;
        edit(bad);
        try {
            encode_mesh_as(bundle.object(), bad);
            ADD_FAILURE() << message;
        } catch (const FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
        }
    }
}

// The encoding decodes a rigid donor's geometry only as far as its checks,
// a skinned one's whole: either way a donor whose index names a vertex it
// lacks is refused as its decoding fails.
TEST(MeshEncoder, ADonorWhoseGeometryDoesNotDecodeFails) {
    const auto index_past_the_vertices = [](ValueRecord& record) {
        const auto stored = record.at("m_IndexBuffer").as_bytes();
        Bytes indices(stored.begin(), stored.end());
        indices[0] = 0xff;
        record.set("m_IndexBuffer", indices);
    };
    const MeshGeometry model = fixtures::cube_mesh().geometry();
    for (const FixtureMesh& donor : {fixtures::cube_mesh(), fixtures::skinned(fixtures::cube_mesh())}) {
        const LoadedMeshes bundle(fixtures::mesh_bundle({donor}, index_past_the_vertices));
        EXPECT_THROW(encode_mesh_as(bundle.object(), model), FormatError) << donor.bones << " bones";
    }
}

// ---- Made attributes ----

// A quad of two triangles in the xz plane, facing up (clockwise seen from
// above, as the engine winds front faces).
MeshGeometry quad(std::vector<Vector2> uvs) {
    MeshGeometry mesh;
    mesh.positions = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.submeshes = {{0, 6, MeshTopology::Triangles, {}}};
    mesh.uvs = {std::move(uvs)};
    return mesh;
}

TEST(VertexAttributes, TangentsFollowIncreasingUWithTheHandednessOfTheMapping) {
    struct Case {
        const char* name;
        std::vector<Vector2> uvs;
        Vector4 tangent;
    };
    const Case cases[] = {
        // u along +x, v along +z: the bitangent cross(n, t) is -z, against v.
        {"u along x", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {1, 0, 0, -1}},
        // u mirrored: the tangent turns round and so does the handedness.
        {"u mirrored", {{1, 0}, {1, 1}, {0, 1}, {0, 0}}, {-1, 0, 0, 1}},
        // No UV area: some unit vector square to the normal, w +1.
        {"no UV area", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        const MeshGeometry mesh = quad(c.uvs);
        const auto normals = compute_normals(mesh);
        EXPECT_EQ(normals[0], (Vector3{0, 1, 0})) << c.name;
        const auto tangents = compute_tangents(mesh, normals, mesh.uvs[0]);
        for (const Vector4& t : tangents) {
            EXPECT_NEAR(t.x, c.tangent.x, 1e-6f) << c.name;
            EXPECT_NEAR(t.z, c.tangent.z, 1e-6f) << c.name;
            EXPECT_EQ(t.w, c.tangent.w) << c.name;
        }
    }
}

// A box whose faces have vertices of their own keeps its hard edges (90° is
// past the smoothing angle); a flat surface split at a seam is smoothed
// across it.
TEST(VertexAttributes, NormalsSmoothSplitVerticesOnlyWithinTheSmoothingAngle) {
    MeshGeometry box;
    const Vector3 up{0, 1, 0}, side{1, 0, 0};
    // The top face (y = 1) and the side face (x = 1) share an edge, each
    // with its own two vertices on it.
    box.positions = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0}};
    box.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    box.submeshes = {{0, 12, MeshTopology::Triangles, {}}};
    const auto hard = compute_normals(box);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(hard[i], up) << i;
    for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(hard[i], side) << i;

    // The same side face laid flat beside the top (a UV seam).
    MeshGeometry flat = box;
    flat.positions = {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {1, 1, 0}, {1, 1, 1}, {2, 1, 1}, {2, 1, 0}};
    const auto smooth = compute_normals(flat);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(smooth[i], up) << i;
    // A steeper angle smooths the box's edge too.
    const auto rounded = compute_normals(box, 100);
    EXPECT_NEAR(rounded[2].x, std::numbers::sqrt2_v<float> / 2, 0.1f);
    EXPECT_NEAR(rounded[2].y, rounded[2].x, 1e-5f);
}

// ---- The patched bundle ----

TEST(MeshEncoder, ABundleWithTheEncodedMeshIsWrittenAndVerified) {
    FixtureMesh donor_mesh = fixtures::skinned(fixtures::cube_mesh(MeshLayout::Unity2018_4));
    donor_mesh.storage = VertexStorage::Streamed;
    const LoadedMeshes bundle(fixtures::mesh_bundle({donor_mesh, fixtures::cube_mesh(MeshLayout::Unity2018_4)}));
    MeshGeometry model = fixtures::grid_mesh(200).geometry();
    model.name = "newmech_left_arm";
    const EncodedMesh encoded = encode_mesh_as(bundle.object(1), model);

    const std::filesystem::path out = std::filesystem::path(testing::TempDir()) / "encoded_mesh.bundle";
    const WriteReport report = write_bundle(bundle.bundle(), {{fixtures::mesh_asset_name, 1, 43, encoded.data}}, out);
    EXPECT_EQ(report.summary(), "2 objects, 1 replaced, verified");
    std::ifstream file(out, std::ios::binary);
    const LoadedMeshes written(Bytes(std::istreambuf_iterator<char>(file), {}));
    const MeshGeometry back = written.decode(1);
    EXPECT_EQ(back.name, "newmech_left_arm");
    EXPECT_EQ(back.positions, model.positions);
    EXPECT_EQ(back.indices, model.indices);
    EXPECT_TRUE(back.stream_path.empty());
    EXPECT_EQ(written.decode(2).positions, bundle.decode(2).positions);
    std::filesystem::remove(out);
}

}  // namespace

// ---- Real files ----

namespace real_files {

// The angle in degrees between two tangents' directions.
double angle_between(const Vector4& a, const Vector4& b) {
    const double dot = a.x * b.x + a.y * b.y + a.z * b.z;
    const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    if (la == 0 || lb == 0) return 0;
    return std::acos(std::clamp(dot / (la * lb), -1.0, 1.0)) * 180 / std::numbers::pi;
}

struct BundleRow {
    std::size_t meshes = 0, identical = 0, within_tolerance = 0;
    std::vector<std::string> refused;
    // Tangents computed from the donor's normals and UV set 0 against the
    // donor's own.
    double tangent_angles = 0;
    std::size_t tangents = 0, same_handedness = 0;
};

bool same_channels(const MeshGeometry& a, const MeshGeometry& b) {
    return a.positions == b.positions && a.normals == b.normals && a.tangents == b.tangents && a.colors == b.colors &&
           a.uvs == b.uvs && a.skin == b.skin;
}

}  // namespace real_files

// Every mesh of the real files, re-encoded into its own layout, reads back
// as itself by its own tree, and a bundle with all of them written in place
// of the originals verifies.
TEST(MeshEncoderOnRealFiles, EveryMeshReadsBackAsItselfAndTheBundleVerifies) {
    if (!corpus::present()) GTEST_SKIP() << corpus::directory() << " is absent";
    std::map<std::string, real_files::BundleRow> rows;
    corpus::for_each_bundle([&](const std::string& file, const AssetBundle& bundle) {
        real_files::BundleRow& row = rows[file];
        std::vector<Bytes> encoded_meshes;
        Replacements replacements;
        for (const ObjectInfo* info : corpus::meshes_of(bundle)) {
            SCOPED_TRACE(file + ", path ID " + std::to_string(info->path_id));
            ++row.meshes;
            const MeshGeometry original = decode_mesh(*info);
            EncodedMesh encoded;
            try {
                encoded = encode_mesh_as(*info, original);
            } catch (const UnsupportedError& error) {
                row.refused.push_back(error.what());
                continue;
            }
            const MeshGeometry back = fixtures::mesh_in_place_of(*info, encoded.data);
            expect_same_mesh(back, original, {});
            EXPECT_TRUE(encoded.notes.empty()) << encoded.notes.front();
            // The engine's own box and the one made from the vertices agree
            // to the float precision of a centre and half size.
            const Vector3 size = original.bounds().value_or(Bounds{}).size();
            const float scale = std::max({1.0f, size.x, size.y, size.z});
            expect_bounds_near(back.stored_bounds, original.stored_bounds, 1e-5f * scale);
            ++(real_files::same_channels(back, original) ? row.identical : row.within_tolerance);

            if (original.tangents.size() == original.vertex_count() && !original.uvs.empty() &&
                !original.uvs[0].empty()) {
                const auto computed = compute_tangents(original, original.normals, original.uvs[0]);
                for (std::size_t i = 0; i < computed.size(); ++i) {
                    row.tangent_angles += real_files::angle_between(computed[i], original.tangents[i]);
                    row.same_handedness += computed[i].w == original.tangents[i].w;
                }
                row.tangents += computed.size();
            }
            encoded_meshes.push_back(std::move(encoded.data));
            replacements.push_back({std::get<std::string>(info->asset->name), info->path_id, 43, {}});
        }
        for (std::size_t i = 0; i < replacements.size(); ++i) replacements[i].data = encoded_meshes[i];
        if (replacements.empty() || !bundle.is_unityfs()) return;
        const std::filesystem::path out = std::filesystem::path(testing::TempDir()) / ("encoded_" + file);
        const WriteReport report = write_bundle(bundle, replacements, out, {.compression = WriteCompression::lz4});
        EXPECT_EQ(report.replaced, replacements.size()) << file;
        std::filesystem::remove(out);
    });
    ASSERT_FALSE(rows.empty());

    std::cout << std::left << std::setw(66) << "bundle"
              << "meshes identical within-tolerance refused "
              << "tangent-angle same-w\n";
    for (const auto& [file, row] : rows) {
        std::cout << std::setw(66) << file << std::setw(7) << row.meshes << std::setw(10) << row.identical
                  << std::setw(17) << row.within_tolerance << std::setw(8) << row.refused.size();
        if (row.tangents > 0)
            std::cout << std::fixed << std::setprecision(2) << std::setw(14) << row.tangent_angles / row.tangents
                      << 100.0 * row.same_handedness / row.tangents << "%";
        std::cout << "\n";
        for (const auto& why : row.refused) std::cout << "    refused: " << why << "\n";
    }
}
