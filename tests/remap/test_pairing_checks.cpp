/*
 * Compares the outline of a parts mesh with that of the donor mesh it replaces, and checks the
 * notes this gives. The first test changes copies of one cube, so that each note can be traced to
 * a single change. The second runs a whole load and follows the notes into the edit's warnings and
 * the log, where they must change neither the pairs nor the bytes. It also checks which meshes get
 * a preview.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "engine_fixtures.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "fixtures/pairing_fixture.hpp"
#include "remap/load.h"
#include "remap/pairing_checks.h"

using namespace engine_tests;
using fixtures::FixtureMesh;

namespace {

// Scales x alone, so the cube's y and z spans stay 1 and the note for a factor of 3.5 reads "3.5 x
// 1 x 1".
void widen(FixtureMesh& mesh, float factor) {
    for (cairn::Vector3& position : mesh.positions) position.x *= factor;
}

// The two ranges meet at index 18 and cover 36 indices once. As 18 is a multiple of three, no
// triangle is cut in half.
void splitInTwo(FixtureMesh& mesh) {
    mesh.submeshes = {{.first_index = 0, .index_count = 18}, {.first_index = 18, .index_count = 18}};
}

// An empty change leaves the cube as it is. It has to be tested first, because calling an empty
// std::function throws.
cairn::MeshGeometry geometryOf(const std::function<void(FixtureMesh&)>& change) {
    FixtureMesh mesh = fixtures::cube_mesh();
    if (change) change(mesh);
    return mesh.geometry();
}

}  // namespace

TEST(PairingChecks, EachCheckFindsItsFaultAndOnlyIt) {
    using Change = std::function<void(FixtureMesh&)>;
    struct Case {
        const char* what;
        Change donor;
        Change parts;
        QStringList notes;
    };
    // Bones and submeshes are checked one way only: 12 bones on a rigid donor are noted, rigid
    // parts on a skinned donor are not, and fewer submeshes pass. Bounds count both ways: a factor
    // of 0.3 makes the donor about 3.33 times as wide, which is over the limit, while 2.5 stays
    // under it.
    const Case cases[] = {
        {"same mesh", {}, {}, {}},
        {"skinned parts for a rigid donor",
         {},
         [](FixtureMesh& m) { m.bones = 12; },
         {"bones differ: the parts mesh has 12, the donor mesh 0"}},
        {"other bone count",
         [](FixtureMesh& m) { m.bones = 10; },
         [](FixtureMesh& m) { m.bones = 12; },
         {"bones differ: the parts mesh has 12, the donor mesh 10"}},
        {"rigid parts for a skinned donor", [](FixtureMesh& m) { m.bones = 10; }, {}, {}},
        {"3.5 times as wide",
         {},
         [](FixtureMesh& m) { widen(m, 3.5f); },
         {"bounds differ by more than 3 times: the parts mesh spans 3.5 x 1 x 1, the donor mesh 1 x 1 x 1"}},
        {"a third as wide",
         {},
         [](FixtureMesh& m) { widen(m, 0.3f); },
         {"bounds differ by more than 3 times: the parts mesh spans 0.3 x 1 x 1, the donor mesh 1 x 1 x 1"}},
        {"2.5 times as wide", {}, [](FixtureMesh& m) { widen(m, 2.5f); }, {}},
        {"extra submesh",
         {},
         splitInTwo,
         {"more submeshes: the parts mesh has 2, the donor mesh 1; the extra ones do not show"}},
        {"fewer submeshes", splitInTwo, {}, {}},
        {"everything at once",
         {},
         [&](FixtureMesh& m) {
             m.bones = 1;
             widen(m, 4);
             splitInTwo(m);
         },
         {"bones differ: the parts mesh has 1, the donor mesh 0",
          "bounds differ by more than 3 times: the parts mesh spans 4 x 1 x 1, the donor mesh 1 x 1 x 1",
          "more submeshes: the parts mesh has 2, the donor mesh 1; the extra ones do not show"}},
    };
    for (const Case& c : cases) {
        // The donor outline goes first; swapped arguments would turn the one-way checks around.
        // Comparing whole lists also catches a note too many or one out of order.
        EXPECT_EQ(pairingNotes(geometryOf(c.donor).outline(), geometryOf(c.parts).outline()), c.notes) << c.what;
    }
}

TEST(PairingChecks, TheLoadNotesAndLogsEachPairsFaultsKeepsTheEditsAndKeepsPreviews) {
    QTemporaryDir dir;
    const fixtures::PairingBundles bundles = fixtures::pairing_bundles();
    LoadRequest request;
    request.partsBundle = writeFile(dir, "parts.bundle", bundles.parts);
    request.donorBundle = writeFile(dir, "donor.bundle", bundles.donor);
    request.blankFile = writeFile(dir, "blank.dat", {1, 2, 3});
    // With the weapon step off, the four edits below come from body matching alone.
    request.options.importWeapons = false;
    RecordingLog log;
    const std::optional<LoadResult> result = runLoad(request, log, [](const QString&) {});
    ASSERT_TRUE(result);
    ASSERT_EQ(result->code, LoadResult::Success);

    // The edits are those the rules make, whatever the checks find.
    const QList<MeshEdit>& edits = result->editList->edits;
    const auto parts = inventoryOf(bundles.parts);
    QStringList pairs;
    for (const MeshEdit& edit : edits) pairs << edit.donorName + " -> " + edit.newName();
    ASSERT_EQ(pairs,
              (QStringList{"old_arm -> new_arm", "old_leg -> new_leg", "old_head -> Blanked", "old_hip -> Blanked"}));
    // The edit carries the parts mesh's bytes unchanged although this pair has faults to note.
    EXPECT_EQ(edits[0].bytes, parts->records()[0].bytes);

    // The streamed arm's warning comes with its edit; the pairing checks'
    // findings follow it.
    ASSERT_EQ(edits[0].warnings.size(), 4);
    EXPECT_TRUE(edits[0].warnings[0].contains("CAB-meshes.resS")) << edits[0].warnings[0].toStdString();
    EXPECT_EQ(edits[1].warnings, QStringList());
    // The three-byte blank mesh file is warned of on the blanks it makes;
    // that is not the pairs' business.
    for (int i = 2; i < edits.size(); ++i) {
        ASSERT_EQ(edits[i].warnings.size(), 1) << i;
        EXPECT_TRUE(edits[i].warnings[0].startsWith("The blank mesh file")) << edits[i].warnings[0].toStdString();
    }
    std::vector<LogRecord> warnings;
    for (const LogRecord& record : log.records)
        if (record.level == "WARNING" && !record.message.startsWith("The blank mesh file")) warnings.push_back(record);
    // Five in all: the streamed arm's own warning, the failed preview of old_hip, and the three
    // pairing notes of old_arm.
    ASSERT_EQ(warnings.size(), 5u);
    EXPECT_EQ(warnings[0].message, edits[0].warnings[0]);
    EXPECT_TRUE(warnings[1].message.startsWith("No preview of donor mesh 'old_hip' (path ID 4): FormatError: "))
        << warnings[1].message.toStdString();
    // The preview warning at index 1 shifts the notes by one: the edit's warnings 1 to 3 are the
    // log's 2 to 4.
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(warnings[std::size_t(i) + 1].message, "Pairing of 'old_arm' with 'new_arm': " + edits[0].warnings[i]);

    // Previews of every mesh the edits name that decodes, without normals.
    const MeshPreviews& previews = result->previews;
    // old_hip has no donor preview because it does not decode, and the blanked old_head has no
    // parts preview because no parts mesh stands behind it.
    EXPECT_TRUE(previews.donorOf(edits[0]));
    EXPECT_FALSE(previews.donorOf(edits[3]));
    EXPECT_FALSE(previews.partsOf(edits[2]));
    const PreviewGeometry arm = previews.partsOf(edits[0]);
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->name, "new_arm");
    EXPECT_EQ(arm->vertex_count(), 8u);
    EXPECT_EQ(arm->triangle_count(), 12u);
    EXPECT_EQ(arm->bone_count(), 12u);
    EXPECT_TRUE(arm->normals.empty());
    ASSERT_TRUE(previews.donorOf(edits[2]));
    EXPECT_EQ(previews.donorOf(edits[2])->name, "old_head");
}
