// A model file as the load's parts: its objects pair with donor meshes by the
// same rules, and each edit's bytes are the model's geometry in the donor
// mesh's own layout.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "cairn/bundle_rename.hpp"
#include "cairn/object_info.hpp"
#include "engine_fixtures.hpp"
#include "fixtures/gltf_text.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "remap/bundle_export.h"
#include "remap/byte_arrays.h"
#include "remap/emip_reader.h"
#include "remap/emip_writer.h"
#include "remap/hand_pairing.h"
#include "remap/left_out.h"
#include "remap/load.h"

using namespace engine_tests;

namespace {

// The donor's arm is skinned to the bones Root and Root/Arm, hashed as the
// engine hashes their paths.
const std::vector<std::string> kDonorBones{"Root", "Root/Arm"};

cairn::Bytes donorBundle() {
    fixtures::FixtureMesh head = fixtures::cube_mesh();
    head.name = "oldmech_head";
    fixtures::FixtureMesh arm = fixtures::skinned(fixtures::cube_mesh(), 2);
    arm.name = "oldmech_left_arm";
    return fixtures::mesh_bundle({head, arm}, [](cairn::ValueRecord& record) {
        if (record.at("m_Name").as_text() != "oldmech_left_arm") return;
        cairn::ValueList hashes;
        for (const std::string& bone : kDonorBones) hashes.push_back(std::int64_t{cairn::bone_name_hash(bone)});
        record.set("m_BoneNameHashes", std::move(hashes));
        record.set("m_RootBoneNameHash", std::int64_t{cairn::bone_name_hash(kDonorBones[0])});
    });
}

const std::vector<std::array<float, 3>> kTriangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

// A head, and an arm skinned to two joints under an armature: its vertex 0
// weighs 0.25 on the first joint and 0.75 on the second.
void writeModel(const QString& path, const std::string& secondJoint) {
    fixtures::GltfText gltf;
    const int indices = gltf.add_indices({0, 1, 2});
    const int head = gltf.add_mesh({{.positions = gltf.add_vec3(kTriangle), .indices = indices}});
    const std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const int arm = gltf.add_mesh({{.positions = gltf.add_vec3({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}}),
                                    .indices = indices,
                                    .joints = gltf.add_joints({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}}),
                                    .weights = gltf.add_vec4({{0.25f, 0.75f, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}})}});
    // Nodes 0 to 4: the two objects, the armature and its two joints.
    gltf.add_node("newmech_head", head);
    gltf.add_node("newmech_left_arm", arm, {0, 0, 0}, {},
                  gltf.add_skin({3, 4}, gltf.add_matrices({identity, identity})));
    gltf.add_node("Armature", -1, {0, 0, 0}, {3});
    gltf.add_node("Root", -1, {0, 0, 0}, {4});
    gltf.add_node(secondJoint, -1, {1, 0, 0});
    gltf.set_roots({0, 1, 2});
    gltf.write(path.toStdString());
}

class ModelParts : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingLog log;
    LoadRequest request;

    void SetUp() override {
        request.donorBundle = writeFile(dir, "oldmech.bundle", donorBundle());
        request.partsBundle = dir.filePath("newmech.gltf");
        // The donor has meshes only, no weapon prefabs.
        request.options.importWeapons = false;
    }
    LoadResult load() {
        std::optional<LoadResult> result = runLoad(request, log, [](const QString&) {});
        if (!result) throw std::runtime_error("the load gave no result");
        return *result;
    }
    static const MeshEdit& editOf(const LoadResult& result, const QString& donorName) {
        for (const MeshEdit& edit : result.editList->edits)
            if (edit.donorName == donorName) return edit;
        throw std::runtime_error("no edit of " + donorName.toStdString());
    }
    // The edit's bytes as the engine reads them in place of its donor mesh.
    static cairn::MeshGeometry inPlace(const LoadResult& result, const MeshEdit& edit) {
        const Inventory& donor = *result.donorInventory;
        return fixtures::mesh_in_place_of(donor.objectOf(*donor.recordWithPathId(edit.pathId)),
                                          cairn::Bytes(edit.bytes.begin(), edit.bytes.end()));
    }
};

TEST_F(ModelParts, ModelObjectsReplaceDonorMeshesInTheDonorsLayout) {
    writeModel(request.partsBundle, "Arm");
    const LoadResult result = load();
    ASSERT_EQ(result.code, LoadResult::Success) << result.failureCause.toStdString();

    const MeshEdit& head = editOf(result, "oldmech_head");
    EXPECT_EQ(head.partsName, QString("newmech_head"));
    EXPECT_EQ(head.reason, QString("name match, from model"));
    EXPECT_FALSE(head.refused);
    const cairn::MeshGeometry headInPlace = inPlace(result, head);
    ASSERT_EQ(headInPlace.vertex_count(), 3u);
    EXPECT_EQ(headInPlace.positions[1], (cairn::Vector3{-1, 0, 0}));

    // The arm's bones map to the donor's by their paths below the
    // armature.
    const cairn::MeshGeometry armInPlace = inPlace(result, editOf(result, "oldmech_left_arm"));
    ASSERT_EQ(armInPlace.skin.size(), 3u);
    EXPECT_EQ(armInPlace.skin[0].bones[0], 1u);
    EXPECT_NEAR(armInPlace.skin[0].weights[0], 0.75, 0.01);

    // The previews draw the model's own geometry.
    const PreviewGeometry preview = result.previews.partsOf(head);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->positions, headInPlace.positions);

    // By hand: the same encoding, the hand's reason.
    const MeshEdit byHand = result.handPairing->paired(editOf(result, "oldmech_left_arm"), "newmech_head", log);
    EXPECT_EQ(byHand.reason, QString("paired by hand, from model"));
    EXPECT_EQ(inPlace(result, byHand).positions, headInPlace.positions);
}

TEST_F(ModelParts, SkinWithBonesTheDonorLacksIsRefusedAndWritesNothing) {
    writeModel(request.partsBundle, "Claw");
    const LoadResult result = load();
    ASSERT_EQ(result.code, LoadResult::Success) << result.failureCause.toStdString();
    const MeshEdit& arm = editOf(result, "oldmech_left_arm");
    EXPECT_TRUE(arm.refused);
    EXPECT_EQ(arm.reason, QString("name match, from model: refused"));
    ASSERT_FALSE(arm.warnings.isEmpty());
    EXPECT_TRUE(arm.warnings[0].contains("'Armature/Root/Claw'")) << arm.warnings[0].toStdString();
    EXPECT_FALSE(arm.warnings[0].contains("'Armature/Root'")) << arm.warnings[0].toStdString();
    EXPECT_TRUE(result.warnings.contains(arm.warnings[0]));
    EXPECT_TRUE(
        countsLine(result.editList->edits, result.leftOut).startsWith("2 edits: 1 replaced, 0 blanked, 1 refused"))
        << countsLine(result.editList->edits, result.leftOut).toStdString();

    // Neither the package nor the bundle touches the refused edit's donor
    // mesh.
    const QString package = dir.filePath("out.emip");
    writeEmipFile(*result.editList, request.donorBundle, package);
    const EmipPackage written = readEmipPackage(package);
    ASSERT_EQ(written.edits.size(), 1);
    EXPECT_EQ(written.edits[0].pathId, editOf(result, "oldmech_head").pathId);
    EXPECT_EQ(bundleReplacements(*result.editList).size(), 1u);
}

// A donor mesh whose vertex data lies in the bundle's resource file is read
// from the bundle by its encoding, and one that does not decode is refused
// with its decoder's failure; the other edits are encoded as ever.
TEST_F(ModelParts, StreamedAndUndecodableDonorMeshesAreEncodedOrRefusedAlone) {
    writeModel(request.partsBundle, "Arm");
    fixtures::FixtureMesh head = fixtures::cube_mesh();
    head.name = "oldmech_head";
    fixtures::FixtureMesh arm = fixtures::cube_mesh();
    arm.name = "oldmech_left_arm";
    arm.storage = fixtures::VertexStorage::Streamed;
    const auto headIndexPastTheVertices = [](cairn::ValueRecord& record) {
        if (record.at("m_Name").as_text() != "oldmech_head") return;
        const auto stored = record.at("m_IndexBuffer").as_bytes();
        cairn::Bytes indices(stored.begin(), stored.end());
        indices[0] = 0xff;
        record.set("m_IndexBuffer", indices);
    };
    request.donorBundle = writeFile(dir, "mixed.bundle", fixtures::mesh_bundle({head, arm}, headIndexPastTheVertices));
    const LoadResult result = load();
    ASSERT_EQ(result.code, LoadResult::Success) << result.failureCause.toStdString();
    const MeshEdit& armEdit = editOf(result, "oldmech_left_arm");
    ASSERT_FALSE(armEdit.refused);
    EXPECT_EQ(inPlace(result, armEdit).positions[1], (cairn::Vector3{-1, 0, 1}));
    const MeshEdit& headEdit = editOf(result, "oldmech_head");
    EXPECT_TRUE(headEdit.refused);
    ASSERT_FALSE(headEdit.warnings.isEmpty());
    EXPECT_TRUE(headEdit.warnings[0].contains("255")) << headEdit.warnings[0].toStdString();
}

TEST_F(ModelParts, UnreadableModelFailsThePartsNamingIt) {
    writeFile(dir, "newmech.gltf", cairn::Bytes{'{', '"', 'a'});
    const LoadResult result = load();
    EXPECT_EQ(result.code, LoadResult::PartsFailed);
    EXPECT_TRUE(result.failureCause.contains("newmech.gltf")) << result.failureCause.toStdString();
}

}  // namespace

// Many more model edits than cores, encoded side by side: each edit still
// gets its own mesh's geometry.
TEST_F(ModelParts, EveryEditOfAModelOfManyMeshesGetsItsOwnMesh) {
    const int count = static_cast<int>(4 * std::max(1u, std::thread::hardware_concurrency()) + 3);
    std::vector<fixtures::FixtureMesh> donorMeshes;
    fixtures::GltfText gltf;
    const int indices = gltf.add_indices({0, 1, 2});
    std::vector<int> nodes;
    for (int i = 0; i < count; ++i) {
        fixtures::FixtureMesh cube = fixtures::cube_mesh();
        cube.name = "oldmech_part" + std::to_string(i);
        donorMeshes.push_back(cube);
        const auto y = static_cast<float>(i);
        const int mesh =
            gltf.add_mesh({{.positions = gltf.add_vec3({{0, y, 0}, {1, y, 0}, {0, y + 1, 0}}), .indices = indices}});
        nodes.push_back(gltf.add_node("newmech_part" + std::to_string(i), mesh));
    }
    gltf.set_roots(nodes);
    gltf.write(request.partsBundle.toStdString());
    request.donorBundle = writeFile(dir, "many.bundle", fixtures::mesh_bundle(donorMeshes));

    const LoadResult result = load();
    ASSERT_EQ(result.code, LoadResult::Success) << result.failureCause.toStdString();
    for (int i = 0; i < count; ++i) {
        const MeshEdit& edit = editOf(result, QStringLiteral("oldmech_part%1").arg(i));
        ASSERT_FALSE(edit.refused) << i;
        const cairn::MeshGeometry inPlaceOf = inPlace(result, edit);
        ASSERT_EQ(inPlaceOf.vertex_count(), 3u) << i;
        EXPECT_EQ(inPlaceOf.positions[1], (cairn::Vector3{-1, static_cast<float>(i), 0})) << i;
    }
}
