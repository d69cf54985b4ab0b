/*
 * Builds small meshes in memory, packs them into bundles in several engine layouts and storage
 * modes, and checks that decoding gives back the vertices, triangles, bounds and skin that went
 * in. A second group edits the mesh record before it is packed and expects decoding and outlining
 * to fail with a message naming the problem. Smaller tests call the triangle, release-parsing and
 * mesh-pairing functions directly. The last test runs over a corpus of real meshes, where no
 * expected geometry exists, so it compares the decoded channels with the mesh's own channel table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>

#include "cairn/assetbundle.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cairn/mesh_pairing.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "corpus_meshes.hpp"
#include "mesh_expectations.hpp"

using namespace cairn;
using fixtures::FixtureMesh;
using fixtures::MeshLayout;
using fixtures::VertexStorage;

namespace {

using MeshBundle = fixtures::LoadedMeshes;

// The bundle is a temporary that is gone once this returns, so a test that also needs outline()
// keeps a MeshBundle of its own.
MeshGeometry decoded(const FixtureMesh& mesh) { return MeshBundle(fixtures::mesh_bundle({mesh})).decode(); }

// A tolerance of 0 demands equality, since EXPECT_NEAR passes when the difference is at most the
// tolerance.
void expect_near(const Vector3& actual, const Vector3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void expect_near(const Bounds& actual, const Bounds& expected, float tolerance) {
    expect_near(actual.min, expected.min, tolerance);
    expect_near(actual.max, expected.max, tolerance);
}

// Serves both the test names and the failure messages, so a failing layout can be recognised in
// the output.
std::string layout_name(MeshLayout layout) { return fixtures::engine_version(layout); }

// ---- Layouts ----

struct LayoutCase {
    MeshLayout layout;
    VertexStorage storage;
    // Compressed positions come back on the packing grid.
    float tolerance;
};

// The steps of the channels' formats: byte colours and tangents (SNorm8 in
// 2018), half-float UV set 0; a compressed mesh's 10-bit tangents and
// weights in 31sts.
expectations::ChannelTolerance channel_tolerance(const LayoutCase& layout) {
    const bool compressed = layout.storage == VertexStorage::Compressed;
    // Zero leaves no slack: outside compressed storage, UVs and weights are expected back
    // unchanged. A colour may be off by one byte step, 1/255, whatever the storage.
    return {.position = layout.tolerance,
            .normal = 0.01f,
            .tangent = 0.01f,
            .color = 1.0f / 255,
            .uv = compressed ? 1e-4f : 0,
            .weight = compressed ? 1.0f / 31 : 0};
}

class EveryLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(EveryLayout, CubeDecodesToItsVerticesTrianglesAndStoredBounds) {
    FixtureMesh cube = fixtures::skinned(fixtures::cube_mesh(GetParam().layout));
    // Set before the bundle is built, because the storage mode decides how the vertices are
    // written.
    cube.storage = GetParam().storage;
    const MeshBundle bundle(fixtures::mesh_bundle({cube}));
    const MeshGeometry mesh = bundle.decode();

    EXPECT_EQ(mesh.name, "cube");
    // Fatal on a wrong size, because the loop below indexes eight elements without a check. The
    // same holds for the normals.
    ASSERT_EQ(mesh.positions.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) expect_near(mesh.positions[i], cube.positions[i], GetParam().tolerance);
    ASSERT_EQ(mesh.normals.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) expect_near(mesh.normals[i], cube.normals[i], 0.01f);
    // Compared exactly in each storage mode, compressed included: packing may move positions
    // slightly but must not change which vertices a triangle names.
    EXPECT_EQ(mesh.indices, cube.indices);
    ASSERT_EQ(mesh.submeshes.size(), 1u);
    // Six faces of two triangles each, from 36 indices.
    EXPECT_EQ(mesh.triangle_count(), 12u);
    // Both bounds are optional and are dereferenced on the next line, so a missing one has to stop
    // the test here.
    ASSERT_TRUE(mesh.stored_bounds && mesh.bounds());
    expect_near(*mesh.bounds(), *mesh.stored_bounds, GetParam().tolerance);
    // A resource path is expected exactly when the vertices are streamed; the other modes must
    // leave it empty.
    EXPECT_EQ(mesh.stream_path.empty(), GetParam().storage != VertexStorage::Streamed);
    // The outline taken straight from the bundle must equal the one derived from the full decode,
    // so the two paths cannot drift apart.
    EXPECT_EQ(bundle.outline(), mesh.outline());
    expectations::expect_channels_near(mesh, cube.geometry(), channel_tolerance(GetParam()));
}

// Each layout is paired with a selection of storage modes, not all of them. The HalfPositions
// cases use tolerance 0, which holds only while the cube's coordinates are exactly representable
// as half floats.
INSTANTIATE_TEST_SUITE_P(MeshGeometry, EveryLayout,
                         testing::Values(LayoutCase{MeshLayout::Unity5_6, VertexStorage::Inline, 0},
                                         LayoutCase{MeshLayout::Unity5_6, VertexStorage::Compressed, 1e-4f},
                                         LayoutCase{MeshLayout::Unity2017_4, VertexStorage::Inline, 0},
                                         LayoutCase{MeshLayout::Unity2017_4, VertexStorage::HalfPositions, 0},
                                         LayoutCase{MeshLayout::Unity2018_4, VertexStorage::Inline, 0},
                                         LayoutCase{MeshLayout::Unity2018_4, VertexStorage::Compressed, 1e-4f},
                                         LayoutCase{MeshLayout::Unity2018_4, VertexStorage::Streamed, 0},
                                         LayoutCase{MeshLayout::Unity2020_3, VertexStorage::Inline, 0},
                                         LayoutCase{MeshLayout::Unity2020_3, VertexStorage::HalfPositions, 0},
                                         LayoutCase{MeshLayout::Unity2020_3, VertexStorage::Streamed, 0}),
                         [](const auto& info) {
                             // The storage number keeps names distinct when one layout appears
                             // with several storage modes; gtest rejects duplicate names.
                             std::string name = layout_name(info.param.layout) + "_" +
                                                std::to_string(static_cast<int>(info.param.storage));
                             // gtest parameter names may not contain dots, which the version text
                             // does.
                             std::ranges::replace(name, '.', '_');
                             return name;
                         });

TEST(MeshGeometry, ThirtyTwoBitIndicesWithBaseVerticesNameTheRightVertices) {
    FixtureMesh mesh;
    mesh.index32 = true;
    // The x coordinate equals the vertex number, so the two triangles span x 0 to 2 and 3 to 5.
    // Bounds computed from the wrong vertices would show at once.
    for (int i = 0; i < 6; ++i) mesh.positions.push_back({float(i), float(i % 2), 0});
    // Two sub-meshes; the second counts its indices from vertex 3.
    mesh.indices = {0, 1, 2, 0, 1, 2};
    // The last number is the base vertex. The second sub-mesh starts at index 3 and stores 0, 1,
    // 2, which with base 3 mean vertices 3, 4, 5.
    mesh.submeshes = {{0, 3, 0, 0}, {3, 3, 0, 3}};
    const MeshGeometry decoded_mesh = decoded(mesh);

    // Decoded indices already include the base vertex, so code using them must not add it again.
    EXPECT_EQ(decoded_mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(decoded_mesh.submeshes.size(), 2u);
    for (const auto& submesh : decoded_mesh.submeshes)
        expect_near(*decoded_mesh.bounds(submesh), *submesh.stored_bounds, 0);
}

TEST(MeshGeometry, TopologiesMakeTheirTriangles) {
    MeshGeometry mesh;
    // Eight vertices, so that the indices 0 to 7 used below all name an existing one.
    mesh.positions.resize(8);
    // A strip with a degenerate join, two quads, a line list.
    mesh.indices = {0, 1, 2, 3, 3, 4, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3};
    // Each entry gives first index, index count and topology: 9 + 8 + 4 covers the 21 indices.
    mesh.submeshes = {
        {0, 9, MeshTopology::TriangleStrip, {}}, {9, 8, MeshTopology::Quads, {}}, {17, 4, MeshTopology::Lines, {}}};
    const auto triangles = mesh.triangles();
    // Strip 0-1-2, 1-2-3 (turned), 4-5-6; then two triangles per quad.
    EXPECT_EQ(mesh.triangle_count(), 7u);
    // The nine strip indices give seven windows, of which 2-3-3, 3-3-4, 3-4-4 and 4-4-5 repeat a
    // vertex and are dropped, leaving three. The quads add four and the lines none.
    ASSERT_EQ(triangles.size(), 7u);
    // Every second window of a strip runs the other way round, so 1-2-3 swaps its first two
    // vertices to keep the facing.
    EXPECT_EQ(triangles[1], (std::array<std::uint32_t, 3>{2, 1, 3}));
    // The second quad, 4-5-6-7, splits along 4-6 into 4-5-6 and 4-6-7; this is the latter.
    EXPECT_EQ(triangles[6], (std::array<std::uint32_t, 3>{4, 6, 7}));
}

TEST(MeshGeometry, BonesAreTheBindPoses) {
    FixtureMesh mesh = fixtures::cube_mesh();
    mesh.bones = 3;
    const MeshGeometry decoded_mesh = decoded(mesh);
    // Fatal, since the last of the three poses is read next.
    ASSERT_EQ(decoded_mesh.bone_count(), 3u);
    EXPECT_EQ(decoded_mesh.bind_poses[2][0], 1.0f);
    EXPECT_EQ(decoded_mesh.bind_poses[2][1], 0.0f);
}

// Code that skins or exports a mesh indexes its bones by every weight: a
// skin naming bones the mesh lacks is left out, the rest of the mesh kept.
TEST(MeshGeometry, SkinNamingMissingBonesIsLeftOut) {
    // The two layouts keep their skin in different places: the older one in the m_Skin array, the
    // newer one in vertex channels. Both paths need the bone check.
    for (const MeshLayout layout : {MeshLayout::Unity5_6, MeshLayout::Unity2020_3}) {
        const FixtureMesh cube = fixtures::skinned(fixtures::cube_mesh(layout), 4);
        // Cuts the bind poses to two after the cube was skinned, so its weights still name bones
        // that no longer have a pose.
        const auto two_bones = [](ValueRecord& m) {
            ValueList poses = m.at("m_BindPose").as_list();
            poses.resize(2);
            m.set("m_BindPose", std::move(poses));
        };
        const MeshGeometry mesh = MeshBundle(fixtures::mesh_bundle({cube}, two_bones)).decode();
        // The skin goes as a whole, while the vertices and tangents checked below must survive.
        EXPECT_TRUE(mesh.skin.empty()) << layout_name(layout);
        EXPECT_EQ(mesh.vertex_count(), 8u);
        EXPECT_EQ(mesh.tangents.size(), 8u);
    }
}

TEST(MeshGeometry, ReleasesAreReadFromTheGeneratorVersion) {
    EXPECT_EQ(parse_release("2018.4.2f1"), (EngineRelease{2018, 4}));
    EXPECT_EQ(parse_release("5.6.6f2"), (EngineRelease{5, 6}));
    EXPECT_EQ(parse_release("6000.3.11f1"), (EngineRelease{6000, 3}));
    // Text without a numeric major and minor gives no release rather than a zero or partial one.
    // What follows the minor number is not part of the result.
    EXPECT_EQ(parse_release(""), std::nullopt);
    EXPECT_EQ(parse_release("5.x.x"), std::nullopt);
}

// ---- Bad geometry ----

using Edit = std::function<void(ValueRecord&)>;

// The hostile cases change fields of the mesh record that the test built
// itself, in place.

ValueRecord& vertex_data(ValueRecord& mesh) { return const_cast<ValueRecord&>(mesh.at("m_VertexData").as_record()); }

// Casting away const is allowed because the underlying record is itself mutable; at() merely hands
// out a const view. The reference points into the record, so it must not be kept after that field
// is replaced.
ValueRecord& field_record(ValueRecord& record, std::string_view name) {
    return const_cast<ValueRecord&>(record.at(name).as_record());
}

ValueRecord& first_submesh(ValueRecord& mesh) {
    return const_cast<ValueRecord&>(mesh.at("m_SubMeshes").as_list().front().as_record());
}

// The place is not range-checked, so the list must still hold that channel when an edit calls
// this.
ValueRecord& channel(ValueRecord& mesh, std::size_t place) {
    return const_cast<ValueRecord&>(vertex_data(mesh).at("m_Channels").as_list()[place].as_record());
}

struct HostileCase {
    // Used unchanged as the gtest parameter name, so it must be unique and made of letters, digits
    // or underscores.
    std::string name;
    VertexStorage storage;
    // Applied to the mesh record while the bundle is being built, so the reader meets the changed
    // values as if they had been stored that way.
    Edit edit;
    // A phrase the message must hold.
    std::string message;
};

class BadGeometry : public testing::TestWithParam<HostileCase> {};

// Outlining a mesh makes the checks that decoding it makes.
TEST_P(BadGeometry, FailsWithFormatErrorWhetherDecodedOrOutlined) {
    FixtureMesh cube = fixtures::cube_mesh();
    cube.storage = GetParam().storage;
    const MeshBundle bundle(fixtures::mesh_bundle({cube}, GetParam().edit));
    // Both ways of reading go through the same loop and share one bundle, captured by reference.
    const std::pair<const char*, std::function<void()>> reads[] = {{"decode", [&] { bundle.decode(); }},
                                                                   {"outline", [&] { bundle.outline(); }}};
    for (const auto& [way, read] : reads) {
        try {
            read();
            // Does not throw, so the loop still tries the other way of reading.
            ADD_FAILURE() << way << " made without failure";
        } catch (const FormatError& error) {
            // Matching a phrase proves that the intended check fired; a FormatError raised for
            // some other reason would otherwise pass.
            EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
                << way << ": " << error.what();
        }
    }
}

// The values sit just past a limit where possible. The cube has 8 vertices and 36 indices, so a
// vertex count of 7 leaves index 7 without a vertex, and an index count of 37 is one too many.
INSTANTIATE_TEST_SUITE_P(
    MeshGeometry, BadGeometry,
    testing::Values(
        HostileCase{"VertexCountPastTheData", VertexStorage::Inline,
                    [](ValueRecord& m) { vertex_data(m).set("m_VertexCount", 4000000000u); }, "holds only"},
        HostileCase{"IndexPastTheVertices", VertexStorage::Inline,
                    [](ValueRecord& m) { vertex_data(m).set("m_VertexCount", 7); }, "names vertex 7"},
        HostileCase{"SubMeshPastTheIndexBuffer", VertexStorage::Inline,
                    [](ValueRecord& m) { first_submesh(m).set("indexCount", 37); }, "past the 36 indices"},
        HostileCase{"SubMeshBetweenTwoIndices", VertexStorage::Inline,
                    [](ValueRecord& m) { first_submesh(m).set("firstByte", 1); }, "between two"},
        HostileCase{"SubMeshesTakingTheBufferManyTimes", VertexStorage::Inline,
                    [](ValueRecord& m) {
                        // A thousand sub-meshes each claim the same 36 indices, so each is valid
                        // alone. The expected 72 shows the running total is refused at the second
                        // one, not after adding up 36,000.
                        ValueList many(1000, m.at("m_SubMeshes").as_list().front());
                        m.set("m_SubMeshes", std::move(many));
                    },
                    "take 72 indices"},
        HostileCase{"ChannelOffsetBeyondTheStride", VertexStorage::Inline,
                    [](ValueRecord& m) { channel(m, 0).set("offset", 250); }, "beyond the stride"},
        HostileCase{"UnknownVertexFormat", VertexStorage::Inline,
                    [](ValueRecord& m) { channel(m, 0).set("format", 13); }, "format 13"},
        HostileCase{"NoPositionChannel", VertexStorage::Inline,
                    [](ValueRecord& m) { vertex_data(m).set("m_Channels", ValueList()); }, "no position channel"},
        HostileCase{"UnknownTopology", VertexStorage::Inline,
                    [](ValueRecord& m) { first_submesh(m).set("topology", 9); }, "topology 9"},
        HostileCase{"UnknownIndexFormat", VertexStorage::Inline, [](ValueRecord& m) { m.set("m_IndexFormat", 2); },
                    "index format 2"},
        HostileCase{"PackedItemsWithoutBits", VertexStorage::Compressed,
                    [](ValueRecord& m) {
                        auto& vertices = field_record(field_record(m, "m_CompressedMesh"), "m_Vertices");
                        // Three billion items of zero bits need no data at all, so comparing the
                        // needed bytes with those present would not catch this; the bit size
                        // itself must be refused.
                        vertices.set("m_NumItems", 3000000000u);
                        vertices.set("m_BitSize", 0);
                    },
                    "in 0 bits"},
        HostileCase{"PackedItemsPastTheirData", VertexStorage::Compressed,
                    [](ValueRecord& m) {
                        field_record(field_record(m, "m_CompressedMesh"), "m_Triangles").set("m_NumItems", 3000);
                    },
                    "but only"},
        HostileCase{"PackedTangentsPastTheirData", VertexStorage::Compressed,
                    [](ValueRecord& m) {
                        field_record(field_record(m, "m_CompressedMesh"), "m_Tangents").set("m_NumItems", 3000);
                    },
                    "but only"},
        HostileCase{"StreamedDataPastTheResource", VertexStorage::Streamed,
                    [](ValueRecord& m) { field_record(m, "m_StreamData").set("size", 4000000000u); },
                    "bytes are there"},
        HostileCase{"StreamedDataFarBeyondTheResource", VertexStorage::Streamed,
                    [](ValueRecord& m) { field_record(m, "m_StreamData").set("offset", 4000000000u); },
                    "bytes are there"}),
    [](const auto& info) { return info.param.name; });

// ---- Pairing checks ----

TEST(MeshPairing, BoneCountsDifferOnlyWhenThePartsMeshIsSkinned) {
    EXPECT_TRUE(bone_counts_differ(0, 12));
    EXPECT_TRUE(bone_counts_differ(10, 12));
    EXPECT_FALSE(bone_counts_differ(12, 12));
    // The second count belongs to the part's mesh: with no bones there, nothing can mismatch.
    EXPECT_FALSE(bone_counts_differ(12, 0));
}

TEST(MeshPairing, BoundsDifferBeyondAFactorOfThreeOnAnyAxis) {
    const Bounds unit{{0, 0, 0}, {1, 1, 1}};
    const Bounds flat{{0, 0, 0}, {1, 0, 1}};
    // Exactly three times is still accepted; 3.1 on one axis is not. The check works both ways, as
    // the third case puts the larger box first.
    EXPECT_FALSE(bounds_differ(unit, {{0, 0, 0}, {3, 1, 1}}));
    EXPECT_TRUE(bounds_differ(unit, {{0, 0, 0}, {1, 3.1f, 1}}));
    EXPECT_TRUE(bounds_differ({{0, 0, 0}, {1, 1, 3.1f}}, unit));
    // Two zero extents agree, but zero against 1 on the y axis differs, as no factor relates them.
    EXPECT_FALSE(bounds_differ(flat, flat));
    EXPECT_TRUE(bounds_differ(flat, unit));
    EXPECT_FALSE(bounds_differ({}, {}));
}

TEST(MeshPairing, ExtraSubMeshesAreOnlyThoseBeyondTheDonors) {
    // The donor's count comes first, so having fewer sub-meshes than the donor is fine.
    EXPECT_TRUE(has_extra_submeshes(1, 2));
    EXPECT_FALSE(has_extra_submeshes(2, 2));
    EXPECT_FALSE(has_extra_submeshes(3, 1));
}

}  // namespace

// ---- Real files ----

namespace real_files {

// The release that wrote the mesh's file.
EngineRelease release_of(const ObjectInfo& info) {
    // The version need not be held as a string. In that case, or when the text does not parse,
    // 6000.3 is assumed, which selects the channel list used since 2018.
    const auto* version = std::get_if<std::string>(&info.asset->tree.generator_version);
    return version ? parse_release(*version).value_or(EngineRelease{6000, 3}) : EngineRelease{6000, 3};
}

// The channels m_Channels says the vertex data holds, by their places in
// the release's list.
std::vector<bool> stored_channels(const ValueRecord& vertex_data) {
    std::vector<bool> stored;
    // Only the low four bits of the dimension count, so 0x13 reads as 3 and 0x10 as an absent
    // channel.
    for (const ObjectValue& channel : vertex_data.at("m_Channels").as_list())
        stored.push_back((engine::fields_of(channel, "channel").at("dimension").as_int() & 0x0F) != 0);
    return stored;
}

}  // namespace real_files

// Every mesh of the real files decodes (or is refused as a layout the reader
// does not know) with each channel that its channel table stores, one value
// per vertex, and no channel it does not store.
TEST(MeshGeometryOnRealFiles, EveryChannelTheTableStoresIsDecoded) {
    if (!corpus::present()) GTEST_SKIP() << corpus::directory() << " is absent";
    std::size_t meshes = 0, refused = 0;
    corpus::for_each_mesh([&](const std::string& file, const ObjectInfo& info) {
        SCOPED_TRACE(file + ", path ID " + std::to_string(info.path_id));
        // The record references taken below point into this value, so it must live as long as they
        // do.
        const ObjectValue value = info.read();
        MeshGeometry mesh;
        try {
            // Only UnsupportedError counts as a refusal; other exceptions are not caught here.
            mesh = decode_mesh(info, value);
        } catch (const UnsupportedError& error) {
            ++refused;
            std::cout << file << " path ID " << info.path_id << ": " << error.what() << "\n";
            return;
        }
        ++meshes;
        const std::size_t n = mesh.vertex_count();
        const ValueRecord& record = engine::fields_of(value, "mesh");
        const ValueRecord& vertex_data = engine::fields_of(record.at("m_VertexData"), "vertex data");
        // Vertices came out although the vertex data declares none, so they were read from the
        // compressed form.
        const bool compressed = n > 0 && vertex_data.at("m_VertexCount").as_int() == 0;
        const bool list_2018 = real_files::release_of(info) >= EngineRelease{2018, 0};

        // A stored channel must have exactly n values and an absent one none. For compressed
        // meshes any non-empty channel is taken as stored, so 0 or n passes, but a partial count
        // fails.
        const auto expect_per_vertex = [&](const char* name, std::size_t size, bool stored) {
            if (compressed) stored = size > 0;  // a compressed mesh has no table to check
            EXPECT_EQ(size, stored ? n : 0) << name;
        };
        std::vector<bool> stored = real_files::stored_channels(vertex_data);
        // Older tables are shorter; padding with false lets the fixed places up to 13 be read
        // safely as not stored.
        stored.resize(14);
        expect_per_vertex("normals", mesh.normals.size(), stored[1]);
        // The 2018 list moved tangents from place 7 to place 2, which pushes colours from 2 to 3
        // and the first UV set from 3 to 4.
        expect_per_vertex("tangents", mesh.tangents.size(), stored[list_2018 ? 2 : 7]);
        expect_per_vertex("colours", mesh.colors.size(), stored[list_2018 ? 3 : 2]);
        const std::size_t first_uv = list_2018 ? 4 : 3, uv_sets = list_2018 ? 8 : 4;
        // A set beyond the end of mesh.uvs counts as empty, so the decoder may return a shorter
        // list than the release allows.
        for (std::size_t set = 0; set < uv_sets; ++set)
            expect_per_vertex("UV set", set < mesh.uvs.size() ? mesh.uvs[set].size() : 0, stored[first_uv + set]);
        // Empty sets may stand between filled ones to keep their numbers, but trailing ones must
        // be trimmed.
        EXPECT_TRUE(mesh.uvs.empty() || !mesh.uvs.back().empty());
        const ObjectValue* skin_array = record.find("m_Skin");
        // From 2018 on both skin channels must be present; before that, a missing or empty m_Skin
        // means no skin.
        const bool skin_stored = list_2018 ? stored[12] && stored[13] : skin_array && !skin_array->as_list().empty();
        expect_per_vertex("bone weights", mesh.skin.size(), skin_stored);
        EXPECT_EQ(mesh.bone_name_hashes.size(), record.at("m_BoneNameHashes").as_list().size());
        // Slots of zero weight may hold any bone number, since they contribute nothing. A failed
        // assertion leaves just this callback, so the remaining meshes are still examined.
        for (const auto& vertex : mesh.skin)
            for (std::size_t k = 0; k < 4; ++k)
                if (vertex.weights[k] != 0) ASSERT_LT(vertex.bones[k], mesh.bone_count());
    });
    std::cout << "Decoded " << meshes << " real meshes, " << refused << " refused\n";
    // Guards against a corpus that is present but yields nothing, or where each mesh was refused.
    EXPECT_GT(meshes, 0u);
}
