/*
 * Checks the loading of a parts bundle and a donor bundle from start to finish: its result codes,
 * edit lists, warnings, log records, progress texts and stop handling. Most tests go through the
 * Worker fixture, which writes the demo files to a temporary directory, runs runLoad in the test's
 * own thread and collects the progress texts and results. A test changes a copy of the fixture's
 * request, or rewrites the files it names, then loads and compares. Two tests use BkProcessor
 * instead, for its signals, its thread and what outlives it. The log file grows over all loads of
 * a test, so tests that need one load's records skip those already there.
 */
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "cairn/blank_mesh.hpp"
#include "cairn/mesh_geometry.hpp"
#include "engine_fixtures.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/mech_demo.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "fixtures/texture_fixture.hpp"
#include "remap/byte_arrays.h"
#include "remap/hand_pairing.h"
#include "remap/bk_processor.h"
#include "remap/grfw_logger.h"

using namespace engine_tests;

namespace {

// Loads of the demo files (with the program's default options), with every
// progress text and result recorded.
class Worker : public ::testing::Test {
protected:
    // Declared first because the log path below is built from it. Members are destroyed in reverse
    // order, so the logger goes before the directory that holds its file.
    QTemporaryDir dir;
    QString logPath = dir.filePath("GRFWLog.txt");
    GrfwLogger logger{logPath};
    // Its token goes into every load of the test. A stop request cannot be taken back, so any load
    // started after one is stopped as well.
    std::stop_source stop;
    QStringList progress;
    // Grows by one for each load that gives a result. Growing may move the elements, so a
    // reference taken from results.back() must not be used after the next load.
    std::vector<LoadResult> results;
    LoadRequest request;

    // The files are written anew for each test, so a test may overwrite them under the same names
    // and leave the request as it is.
    void SetUp() override {
        request.partsBundle = writeFile(dir, fixtures::demo_parts_file, fixtures::demo_parts_bundle().bytes());
        request.donorBundle = writeFile(dir, fixtures::demo_donor_file, fixtures::demo_donor_bundle().bytes());
        request.blankFile = writeFile(dir, fixtures::demo_blank_file, fixtures::demo_blank_mesh());
    }
    // Runs one load; false when it gave no result.
    bool load(const LoadRequest& r) {
        // An empty optional means that the load gave up on a stop request. Failures are results
        // too, with their own code, so load() returns true for them.
        const std::optional<LoadResult> result = runLoad(
            r, logger, [this](const QString& text) { progress << text; }, stop.get_token());
        if (result) results.push_back(*result);
        return result.has_value();
    }
    // Comparing the whole list of codes, not just the last, also shows a load that gave too many
    // or too few results.
    std::vector<LoadResult::Code> codes() const {
        std::vector<LoadResult::Code> out;
        for (const LoadResult& result : results) out.push_back(result.code);
        return out;
    }
    // "donor -> new (path ID, data bytes)" for every edit of the last load, in order.
    QStringList edits() const { return described(results.back()); }
    // A result without an edit list gives an empty list, the same as one whose edit list is empty.
    // Tests that care about the difference check editList itself. The loop binds to a member of
    // the temporary that value_or returns, which keeps that temporary alive until the loop ends.
    static QStringList described(const LoadResult& result) {
        QStringList out;
        for (const MeshEdit& edit : result.editList.value_or(EditList{}).edits)
            out << QStringLiteral("%1 -> %2 (%3, %4)")
                       .arg(edit.donorName, edit.newName())
                       .arg(edit.pathId)
                       .arg(edit.bytes.size());
        return out;
    }
};

// The demo donor without its textures, for tests that give it their own.
fixtures::MechBundle untexturedDemoDonor() {
    // The resources are cleared along with the textures, so a test that adds a streamed texture
    // starts with a bundle that has no resource data of its own.
    fixtures::MechBundle donor = fixtures::demo_donor_bundle();
    donor.textures.clear();
    donor.resources.clear();
    return donor;
}

// In the order a load reports them. A load that ends early has reported a leading part of the
// list, which tests write as mid(0, n).
const QStringList allProgress{"Loading Parts Bundle...", "Loading Donor Bundle...", "Calculating Remap"};

}  // namespace

// The cases follow the order of the load's steps. The blank file is read before the first progress
// text, so its absence gives 0 texts; a bad parts bundle gives 1, a bad donor 2, and a failure in
// the remap itself all 3.
TEST_F(Worker, EachOutcomeGivesItsCodeProgressLogAndEditList) {
    struct Case {
        const char* what;
        std::function<void(LoadRequest&)> change;
        LoadResult::Code result;
        // How many entries of allProgress, from the start, the load reports before it ends.
        int progressTexts;
        const char* heading;  // empty for success
        // Whether the result holds an edit list at all, even an empty one. It does once the remap
        // has begun, whether or not that then fails.
        bool newEditList;
    };
    const Case cases[] = {
        {"missing blank file", [&](LoadRequest& r) { r.blankFile = dir.filePath("absent.dat"); }, LoadResult::Failed, 0,
         "Unhandled Bundle Load Exception:", false},
        {"missing parts bundle", [&](LoadRequest& r) { r.partsBundle = dir.filePath("absent.bundle"); },
         LoadResult::PartsFailed, 1, "Unhandled Parts Bundle Exception:", false},
        {"donor not a bundle", [&](LoadRequest& r) { r.donorBundle = r.blankFile; }, LoadResult::DonorFailed, 2,
         "Unhandled Donor Bundle Exception:", false},
        {"donor without manifest in the weapon step",
         [&](LoadRequest& r) {
             // The body step does not need the manifest, so the load passes both bundles and fails
             // only at the weapons. That is why this case reports all three texts and still has an
             // edit list.
             fixtures::MechBundle donor = fixtures::demo_donor_bundle();
             donor.asset_bundle_object = false;
             r.donorBundle = writeFile(dir, "nomanifest.bundle", donor.bytes());
         },
         LoadResult::Failed, 3, "Unhandled Bundle Load Exception:", true},
        {"both steps off",
         [](LoadRequest& r) {
             // With nothing to import the load still succeeds, and its edit list is present rather
             // than absent.
             r.options.importBody = false;
             r.options.importWeapons = false;
         },
         LoadResult::Success, 3, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Progress and results are collected by the fixture, so without clearing them a case would
        // also see those of the cases before it.
        progress.clear();
        results.clear();
        // The log is only added to, so the number of records before the load marks where this
        // load's records begin.
        const std::size_t logged = readLog(logPath).size();
        LoadRequest r = request;
        c.change(r);

        // An assertion that fails here ends the whole test, not just this case, because
        // results.back() below needs a result.
        ASSERT_TRUE(load(r));

        EXPECT_EQ(codes(), std::vector<LoadResult::Code>{c.result});
        EXPECT_EQ(progress, allProgress.mid(0, c.progressTexts));
        EXPECT_EQ(results.back().editList.has_value(), c.newEditList);
        // The donor path is filled in for failures too, even when the donor bundle was never
        // reached.
        EXPECT_EQ(results.back().donorPath, r.donorBundle);
        const std::vector<LogRecord> all = readLog(logPath);
        const std::vector<LogRecord> log(all.begin() + std::ptrdiff_t(logged), all.end());
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), (LogRecord{"INFO", "---- Bundle Loading ----"}));
        // Success must leave no WARNING or CRITICAL record. The checks after this one are for
        // failures only.
        if (c.result == LoadResult::Success) {
            for (const LogRecord& record : log)
                EXPECT_EQ(record.level, QString("INFO")) << record.message.toStdString();
            continue;
        }
        // The heading, the description one CRITICAL record per line, the last empty.
        auto heading = std::find(log.begin(), log.end(), LogRecord{"CRITICAL", c.heading});
        ASSERT_NE(heading, log.end());
        // At least three records: the heading, one line of description and the closing empty one.
        // This also keeps heading + 1 below within the log.
        ASSERT_GE(log.end() - heading, 3);
        // From the heading on nothing but CRITICAL records may follow, so a failure is the last
        // thing its load logs. The iterator hides the request of the same name.
        for (auto r = heading; r != log.end(); ++r) EXPECT_EQ(r->level, QString("CRITICAL"));
        EXPECT_TRUE((heading + 1)->message.contains("Error: ")) << (heading + 1)->message.toStdString();
        EXPECT_EQ(log.back().message, QString());
    }
}

// The result keeps the edit list as far as it got. A failure during the remap leaves the edits
// already made, while a donor that cannot be read leaves no list, since there is nothing to edit.
TEST_F(Worker, FailedRemapKeepsTheEditsAddedBeforeAndFailedDonorGivesNoEditList) {
    fixtures::MechBundle donor = fixtures::demo_donor_bundle();
    donor.asset_bundle_object = false;
    LoadRequest r = request;
    r.donorBundle = writeFile(dir, "nomanifest.bundle", donor.bytes());
    ASSERT_TRUE(load(r));
    // The twelve body edits of the demo, made before the weapon step failed.
    ASSERT_TRUE(results.back().editList);
    // Nine replacements and three blanks from the body step. The three weapon edits of a full demo
    // load are missing.
    EXPECT_EQ(results.back().editList->edits.size(), 12);
    EXPECT_EQ(results.back().editList->assetName, QString("CAB-6f6c646d6563685f646f6e6f72303031"));

    // Starts again from the good request, so that the absent donor is the only thing wrong with
    // this load.
    r = request;
    r.donorBundle = dir.filePath("absent.bundle");
    ASSERT_TRUE(load(r));
    EXPECT_EQ(results.back().code, LoadResult::DonorFailed);
    EXPECT_FALSE(results.back().editList);
}

// Nothing of the first load may show in the second: it has its own options, reports all three
// texts again and starts its edit list from empty.
TEST_F(Worker, TwoLoadsInARowEachGiveTheirOwnResult) {
    ASSERT_TRUE(load(request));
    LoadRequest second = request;
    second.options.importWeapons = false;
    ASSERT_TRUE(load(second));
    EXPECT_EQ(codes(), (std::vector<LoadResult::Code>{LoadResult::Success, LoadResult::Success}));
    EXPECT_EQ(progress, allProgress + allProgress);
    // Twelve body edits and three weapon edits. The second load, without weapons, must give
    // exactly the first twelve in the same order.
    EXPECT_EQ(described(results[0]).size(), 15);
    EXPECT_EQ(described(results[1]), described(results[0]).mid(0, 12));
}

TEST_F(Worker, LoadAskedToStopGivesUpWithoutAResult) {
    // Requested before the load starts, so the outcome does not depend on timing. The load still
    // reports its first text before it looks at the token.
    stop.request_stop();
    EXPECT_FALSE(load(request));
    EXPECT_EQ(progress, allProgress.mid(0, 1));
    // A stop is logged as INFO, not as an error, and it is the last record of the load.
    EXPECT_EQ(readLog(logPath).back(), (LogRecord{"INFO", "Bundle load stopped"}));
}

TEST_F(Worker, DemoGivesTheTableOfTheExamplesReadme) {
    // Row order matters, as the cases below pick rows by index: 0 to 8 are body replacements, 9 to
    // 11 body blanks, 12 to 14 weapons. The number after the path ID is the size of the new mesh
    // data, so two donors replaced by the same parts mesh show the same size (920 for both heads),
    // and blanks show the 280 bytes of the demo's blank file.
    const QStringList table{
        "oldmech_head -> newmech_head (2, 920)",
        "oldmech_head_dmg -> newmech_head (3, 920)",
        "oldmech_centre_torso -> newmech_center_torso (4, 928)",
        "oldmech_centre_torso_dmg -> newmech_center_torso (5, 928)",
        "oldmech_left_arm -> newmech_left_arm (7, 924)",
        "oldmech_left_arm_explode -> newmech_left_arm (8, 924)",
        "oldmech_right_arm_dmg -> newmech_right_arm (9, 928)",
        "oldmech_left_leg -> newmech_left_leg (10, 924)",
        "oldmech_right_leg_dmg -> newmech_right_leg (11, 928)",
        "oldmech_centre_torso_explode -> Blanked (6, 280)",
        "oldmech_antenna -> Blanked (12, 280)",
        "oldmech_searchlight -> Blanked (13, 280)",
        "oldmech_left_arm_laser_eh1 -> newmech_left_arm_laser_eh1 (16, 820)",
        "oldmech_right_arm_gun_bh1 -> newmech_right_arm_gun_ah1 (17, 820)",
        "oldmech_right_torso_missile_bh2 -> newmech_right_torso_srm_bh2 (18, 820)",
    };
    ASSERT_TRUE(load(request));
    EXPECT_EQ(edits(), table);

    // The option variations that the README lists, each alone.
    auto without = [&](std::initializer_list<int> rows) {
        // Leaves out the rows with the given indices and keeps the order of the others.
        QStringList out;
        for (int i = 0; i < table.size(); ++i)
            if (std::find(rows.begin(), rows.end(), i) == rows.end()) out << table[i];
        return out;
    };
    // The first of these is the centre torso's explode part, so blanks.mid(1) in the cases means
    // the antenna and the searchlight.
    const QStringList blanks = table.mid(9, 3);
    const QStringList weapons = table.mid(12);
    struct Case {
        const char* what;
        std::function<void(LoadRequest&)> change;
        QStringList expected;
    };
    // An option that turns a replacement into a blank also moves its row, because blanks follow
    // all body replacements, by rising path ID. With Blank Explodes, row 5 (path ID 8) leaves the
    // replacements and comes back as a blank between path IDs 6 and 12. A blanked weapon comes
    // after the replaced ones. Alternative Weapon Matches changes nothing for the demo.
    const Case cases[] = {
        {"Blank Explodes", [](LoadRequest& r) { r.options.blankExplodes = true; },
         without({5, 9, 10, 11, 12, 13, 14}) +
             QStringList{"oldmech_centre_torso_explode -> Blanked (6, 280)",
                         "oldmech_left_arm_explode -> Blanked (8, 280)"} +
             blanks.mid(1) + weapons},
        {"Use Base for Dmg Parts off", [](LoadRequest& r) { r.options.baseDmgParts = false; },
         QStringList{table[0], table[2], table[4], table[5], table[7], "oldmech_head_dmg -> Blanked (3, 280)",
                     "oldmech_centre_torso_dmg -> Blanked (5, 280)", blanks[0],
                     "oldmech_right_arm_dmg -> Blanked (9, 280)", "oldmech_right_leg_dmg -> Blanked (11, 280)"} +
             blanks.mid(1) + weapons},
        {"Blank Unmatched Weapons", [](LoadRequest& r) { r.options.blankUnmatchedWeapons = true; },
         table + QStringList{"oldmech_centre_torso_flamer_bh2 -> Blanked (19, 280)"}},
        {"Import Weapons off", [](LoadRequest& r) { r.options.importWeapons = false; }, table.mid(0, 12)},
        {"Alternative Weapon Matches", [](LoadRequest& r) { r.options.altWeaponMatches = true; }, table},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that options do not add up from one case to the next.
        LoadRequest r = request;
        c.change(r);
        ASSERT_TRUE(load(r));
        EXPECT_EQ(edits(), c.expected) << c.what;
    }
}

// Every edit of the demo says which rule made it, and the meshes in no edit
// say why they were left out.
TEST_F(Worker, DemoEditsAndMeshesLeftOutSayWhy) {
    // Uses the default options. The reasons follow the order of the edits, so a rule that fires
    // for the wrong mesh shows at its place in the list.
    ASSERT_TRUE(load(request));
    QStringList reasons;
    for (const MeshEdit& edit : results.back().editList->edits) reasons << edit.donorName + ": " + edit.reason;
    EXPECT_EQ(reasons, (QStringList{
                           "oldmech_head: name match",
                           "oldmech_head_dmg: damage part uses the base mesh",
                           "oldmech_centre_torso: name match, \"centre\" read as \"center\"",
                           "oldmech_centre_torso_dmg: damage part uses the base mesh",
                           "oldmech_left_arm: name match",
                           "oldmech_left_arm_explode: explode part uses the base mesh",
                           "oldmech_right_arm_dmg: damage part uses the base mesh",
                           "oldmech_left_leg: name match",
                           "oldmech_right_leg_dmg: damage part uses the base mesh",
                           "oldmech_centre_torso_explode: no partner: blanked",
                           "oldmech_antenna: no partner: blanked",
                           "oldmech_searchlight: no partner: blanked",
                           "oldmech_left_arm_laser_eh1: weapon prefab chrprfweap_oldmech_leftarm_laser_eh1",
                           "oldmech_right_arm_gun_bh1: weapon prefab chrprfweap_oldmech_rightarm_gun_ah1, "
                           "alternative name match",
                           "oldmech_right_torso_missile_bh2: weapon prefab chrprfweap_oldmech_righttorso_srm_bh2, "
                           "alternative name match",
                       }));
    const LeftOutMeshes& leftOut = results.back().leftOut;
    // Each of the nine parts meshes goes into at least one edit, so none is left over on that
    // side.
    EXPECT_TRUE(leftOut.partsUnused.isEmpty());
    const QString leftover = "modelling leftover (pCone, pSphere, polySurface): never replaced or blanked";
    EXPECT_EQ(leftOut.donorUntouched,
              (QList<LeftOutMesh>{{"oldmech_pCone1", 14, leftover},
                                  {"oldmech_right_arm_pCone1", 15, leftover},
                                  {"oldmech_centre_torso_flamer_bh2", 19,
                                   "weapon mesh without a replacement: Blank Unmatched Weapons is off"}}));
    // The counts fit together: 12 replaced and 3 blanked make the 15 edits, and with the 3
    // untouched they cover the demo donor's 18 meshes.
    EXPECT_EQ(countsLine(results.back().editList->edits, leftOut),
              "15 edits: 12 replaced, 3 blanked; 0 parts meshes unused; 3 donor meshes untouched");

    // Without the body step its parts meshes are unused for that reason.
    LoadRequest r = request;
    // The next load appends to results, which may move its elements, so leftOut is not used from
    // here on and the new result is read through results.back().
    r.options.importBody = false;
    ASSERT_TRUE(load(r));
    // The six body parts of the parts bundle. Its three weapon meshes are still used by the weapon
    // step.
    ASSERT_EQ(results.back().leftOut.partsUnused.size(), 6);
    EXPECT_EQ(results.back().leftOut.partsUnused.first(),
              (LeftOutMesh{"newmech_head", 102, "body part: Import Mech Body is off"}));
}

// Without a blank mesh file every unmatched donor mesh, of the body step and
// of the weapon step, gets a blank made from itself: the edits are those of
// the load with the file, and each blank is read by its donor's tree as an
// empty mesh named after the donor mesh, with the donor's sub-mesh count.
TEST_F(Worker, LoadWithoutABlankFileGeneratesEachBlankFromItsDonorMesh) {
    // Set on the fixture's own request so that both loads have it. It brings in the flamer, a
    // blank made by the weapon step, besides the three of the body step.
    request.options.blankUnmatchedWeapons = true;
    ASSERT_TRUE(load(request));
    // A copy, because the second load may move the results.
    const EditList withFile = *results.back().editList;
    LoadRequest r = request;
    r.blankFile.clear();
    ASSERT_TRUE(load(r));
    ASSERT_EQ(results.back().code, LoadResult::Success);
    const EditList generated = *results.back().editList;
    // A reference is enough here, as no further load follows in this test.
    const HandPairing& byHand = *results.back().handPairing;
    EXPECT_EQ(generated.assetName, withFile.assetName);
    // The 15 edits of the demo and the blanked flamer.
    ASSERT_EQ(generated.edits.size(), 16);
    ASSERT_EQ(generated.edits.size(), withFile.edits.size());

    // The donor is read a second time, apart from the load, so that the expected blanks come from
    // the bundle's own meshes and not from what the load kept.
    const auto donor = inventoryOf(fixtures::demo_donor_bundle().bytes());
    QStringList blanked;
    for (int i = 0; i < generated.edits.size(); ++i) {
        const MeshEdit& edit = generated.edits[i];
        SCOPED_TRACE(edit.donorName.toStdString());
        const cairn::ObjectInfo& donorMesh =
            donor->objectOf({.pathId = edit.pathId, .assetFile = *generated.assetName});
        // Blanked by hand, a donor mesh gets the load's blank: the one its
        // mesh read from the bundle again gives.
        const MeshEdit blankedByHand = byHand.blanked(edit);
        // Blanking by hand is tried on every edit, replacements included, and without a blank file
        // it too has to generate the blank.
        EXPECT_TRUE(blankedByHand.generatedBlank);
        EXPECT_EQ(blankedByHand.bytes, byteArrayOf(cairn::make_blank_mesh(donorMesh)));
        // Replacements do not depend on the blank file, so they must equal those of the first load
        // in every field.
        if (edit.partsName) {
            EXPECT_EQ(edit, withFile.edits[i]);
            continue;
        }
        EXPECT_EQ(blankedByHand.bytes, edit.bytes);
        blanked << edit.donorName;
        // Only the bytes and the generated mark may differ from the load with the file. With those
        // two set to match, comparing the whole edit covers all its other fields.
        MeshEdit asWithFile = edit;
        asWithFile.bytes = withFile.edits[i].bytes;
        asWithFile.generatedBlank = false;
        EXPECT_EQ(asWithFile, withFile.edits[i]);
        EXPECT_EQ(edit.newName(), QString("Blanked (generated)"));

        // Decodes the blank in place of the donor mesh, so the donor's own type tree has to be
        // able to read it.
        const cairn::MeshGeometry blank =
            fixtures::mesh_in_place_of(donorMesh, cairn::Bytes(edit.bytes.begin(), edit.bytes.end()));
        EXPECT_EQ(blank.name, edit.donorName.toStdString());
        EXPECT_EQ(blank.vertex_count(), 0u);
        EXPECT_EQ(blank.triangle_count(), 0u);
        // The count is taken from the donor mesh as decoded, not from a fixed number, so it holds
        // for each donor mesh whatever its layout.
        EXPECT_EQ(blank.submeshes.size(), cairn::decode_mesh(donorMesh).submeshes.size());
    }
    EXPECT_EQ(blanked, (QStringList{"oldmech_centre_torso_explode", "oldmech_antenna", "oldmech_searchlight",
                                    "oldmech_centre_torso_flamer_bh2"}));
    const std::vector<LogRecord> log = readLog(logPath);
    EXPECT_NE(std::find(log.begin(), log.end(),
                        LogRecord{"INFO", "Blank meshes: generated from each donor mesh (no blank mesh file given)"}),
              log.end());
}

// The edits share the parts meshes' bytes with the load's inventories
// instead of copying them: the bytes must stay whole once the load, its
// inventories and its result are gone.
TEST_F(Worker, EditsKeepThePartsMeshBytesAfterTheLoadIsGone) {
    ASSERT_TRUE(load(request));
    // The copy is all that is left after the results are cleared, so its edits alone must keep the
    // mesh bytes alive.
    const EditList editList = *results.back().editList;
    results.clear();
    // Read again from the fixture, because the load's own inventories are gone and the bytes need
    // something independent to be compared with.
    const auto parts = inventoryOf(fixtures::demo_parts_bundle().bytes());
    int replacements = 0;
    for (const MeshEdit& edit : editList.edits) {
        // Blanks have no parts mesh to compare with.
        if (!edit.partsName) continue;
        ++replacements;
        const auto named = [&](const MeshRecord& record) { return record.name == *edit.partsName; };
        const auto record = std::find_if(parts->records().begin(), parts->records().end(), named);
        ASSERT_NE(record, parts->records().end()) << edit.partsName->toStdString();
        EXPECT_EQ(edit.bytes, record->bytes) << edit.partsName->toStdString();
    }
    // Without this the test would also pass if the edit list held no replacements and the loop had
    // checked nothing.
    EXPECT_GT(replacements, 0);
}

// The donor bundle loads while the parts bundle does, yet the reader's
// warnings come as when the two load one after the other: the parts
// bundle's first, however much sooner the donor's are raised.
TEST_F(Worker, ReaderWarningsOfTheTwoBundlesComeInTheOrderTheyLoad) {
    // Builds a bundle of two serialized files: the demo's own and a small one with a single
    // object, whose class has no type tree. Reading it draws a warning that begins with the class
    // number, which tells the two bundles apart in the log.
    const auto withOddFile = [](const fixtures::MechBundle& mech, std::int32_t classWithoutTree) {
        fixtures::SerializedFile odd;
        odd.has_type_trees = false;
        odd.types = {{.class_id = classWithoutTree}};
        odd.objects = {{.path_id = 1, .type_index = 0, .data = {1, 2}}};
        return fixtures::UnityFS::of({{mech.asset_name, mech.serialized_file().build()}, {"CAB-odd", odd.build()}})
            .bytes();
    };
    fixtures::MechBundle parts = fixtures::demo_parts_bundle();
    // Meshes that pair with nothing, so that the parts bundle takes longer.
    for (int i = 0; i < 24; ++i)
        parts.meshes.push_back({"newmech_ballast" + std::to_string(i), fixtures::kBodyPartGeometry});
    // The parts bundle gets 999998 and the donor 999999. With 24 more meshes in the parts bundle,
    // the donor's warning is likely to be raised first, and a load that logged warnings as they
    // arise would then show the wrong order.
    LoadRequest r = request;
    r.partsBundle = writeFile(dir, "odd_parts.bundle", withOddFile(parts, 999998));
    r.donorBundle = writeFile(dir, "odd_donor.bundle", withOddFile(fixtures::demo_donor_bundle(), 999999));

    ASSERT_TRUE(load(r));
    ASSERT_EQ(results.back().code, LoadResult::Success);
    // Only the first six characters are kept, which are the class number.
    QStringList logged;
    for (const LogRecord& record : readLog(logPath))
        if (record.level == "WARNING" && record.message.contains(" absent from ")) logged << record.message.left(6);
    EXPECT_EQ(logged, (QStringList{"999998", "999999"}));
    // The result has both warnings too, in the same order as the log.
    EXPECT_EQ(results.back().warnings.filter(" absent from ").size(), 2);
    EXPECT_TRUE(results.back().warnings.first().startsWith("999998")) << results.back().warnings.first().toStdString();
}

// A donor mesh whose stored data run on past what its type tree describes
// cannot get a blank of the layout its engine reads: it keeps its data, the
// log says why, and the rest of the load stands.
TEST_F(Worker, DonorMeshWithoutAGeneratedBlankStaysAsItIsWithAWarning) {
    const fixtures::MechBundle mech = fixtures::demo_donor_bundle();
    // The serialized file is changed on its own and then packed again, since the extra bytes go
    // into the finished object data and not into the mesh description.
    fixtures::SerializedFile file = mech.serialized_file();
    // Four more bytes at the end of one object are enough: the type tree then describes less than
    // the object holds, and no blank is made for it.
    for (auto& object : file.objects)
        if (object.path_id == 12) object.data.insert(object.data.end(), 4, 0);  // oldmech_antenna
    LoadRequest r = request;
    // Without a blank file each blank has to be generated. With one, the donor mesh's own layout
    // would not be needed.
    r.blankFile.clear();
    r.donorBundle = writeFile(dir, "overlong.bundle", fixtures::UnityFS::of({{mech.asset_name, file.build()}}).bytes());

    ASSERT_TRUE(load(r));
    EXPECT_EQ(results.back().code, LoadResult::Success);
    QStringList blanked;
    for (const MeshEdit& edit : results.back().editList->edits)
        if (!edit.partsName) blanked << edit.donorName;
    EXPECT_EQ(blanked, (QStringList{"oldmech_centre_torso_explode", "oldmech_searchlight"}));
    // One fewer than the demo's 15: the antenna gets no edit at all, rather than an edit without
    // data.
    EXPECT_EQ(results.back().editList->edits.size(), 14);
    // The mesh must not vanish from the report. Having no edit, it is listed among the untouched
    // donor meshes with its own reason.
    EXPECT_TRUE(results.back().leftOut.donorUntouched.contains(
        LeftOutMesh{"oldmech_antenna", 12, "no blank could be made from it"}));
    const std::vector<LogRecord> log = readLog(logPath);
    const auto warning = std::find_if(log.begin(), log.end(), [](const LogRecord& record) {
        return record.level == "WARNING" &&
               record.message.startsWith("Cannot generate a blank for donor mesh oldmech_antenna (path ID 12)");
    });
    ASSERT_NE(warning, log.end());
    // The record also has to carry the cause, not just the name of the mesh.
    EXPECT_TRUE(warning->message.contains("describes")) << warning->message.toStdString();
}

// Bundles of the newer engine releases lay their files out differently;
// the demo written in each gives the same edits as in 2018.4.
TEST_F(Worker, DemoOfEachNewerReleaseGivesTheSameEdits) {
    ASSERT_TRUE(load(request));
    const QStringList expected = edits();
    // Makes sure that the comparisons below are not between empty lists.
    ASSERT_EQ(expected.size(), 15);
    // Each pair is the format number of the serialized file and the engine release written into
    // it. Format 22 comes twice, with an early and a much later release.
    for (const auto& [format, version] : {std::pair{19u, "2019.2.21f1"}, std::pair{21u, "2019.4.39f1"},
                                          std::pair{22u, "2020.3.30f1"}, std::pair{22u, "6000.3.11f1"}}) {
        fixtures::MechBundle parts = fixtures::demo_parts_bundle(), donor = fixtures::demo_donor_bundle();
        for (fixtures::MechBundle* mech : {&parts, &donor}) {
            // Both bundles get the same format and release, so a load never mixes two releases
            // here.
            mech->format = format;
            mech->engine_version = version;
        }
        // Overwrites the files that the fixture's request already names, so the request itself
        // needs no change.
        writeFile(dir, fixtures::demo_parts_file, parts.bytes());
        writeFile(dir, fixtures::demo_donor_file, donor.bytes());
        ASSERT_TRUE(load(request));
        EXPECT_EQ(edits(), expected) << version;
        EXPECT_EQ(results.back().code, LoadResult::Success) << version;
    }
}

TEST_F(Worker, LoadRequestedFromAnotherThreadRunsInTheWorkerThreadAndReportsInOrder) {
    // QCoreApplication keeps references to argc and argv, so both have to live as long as it does.
    // The application object is needed for the event loop and the queued calls below.
    int argc = 1;
    char name[] = "remap_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QThread thread;
    // Created without a parent, as an object that has one cannot be moved to another thread.
    BkProcessor threaded(logger);
    threaded.moveToThread(&thread);
    thread.start();

    QObject receiver;
    QStringList received;
    QThread* ranIn = nullptr;
    QEventLoop loop;
    // A direct connection runs the lambda in the thread that emits the signal, so ranIn records
    // where the load really ran.
    QObject::connect(
        &threaded, &BkProcessor::BkUpdate, &threaded, [&](const QString&) { ranIn = QThread::currentThread(); },
        Qt::DirectConnection);
    // The receiver lives in the test's thread, so these calls are queued and run there. The list
    // is thus touched by one thread only, and the texts arrive in the order they were sent.
    QObject::connect(&threaded, &BkProcessor::BkUpdate, &receiver, [&](const QString& text) { received << text; });
    std::optional<LoadResult> result;
    QObject::connect(&threaded, &BkProcessor::BundleLoadDone, &receiver, [&](const LoadResult& r) {
        // The code goes into the same list as the texts, so one comparison also shows that the
        // result came last.
        received << QString::number(r.code);
        result = r;
        loop.quit();
    });
    // Queued: the call runs in the worker's thread, as the window's request does.
    QMetaObject::invokeMethod(&threaded, [&] { threaded.loadBundles(request); });
    // Signals sent before the loop starts are not lost: they wait in this thread's event queue
    // until exec handles them. The loop ends when the result arrives.
    loop.exec();
    // The thread has to end before the objects above are destroyed, and waiting for it also means
    // that ranIn, written over there, is read only once that thread is done.
    thread.quit();
    thread.wait();

    EXPECT_EQ(ranIn, &thread);
    // The three texts, then "0", the code of a successful load.
    EXPECT_EQ(received, allProgress + QStringList{"0"});
    ASSERT_TRUE(result && result->editList);
    EXPECT_EQ(result->editList->edits.size(), 15);
}

// What a load leaves for the window (its previews and hand pairing) reads
// the bundles on demand, through reads that check the stop request; they
// must stay usable after the worker that ran the load is gone. The donor's
// two large meshes lie in different stored blocks, and it keeps no bytes
// when a blank mesh file is given, so the first one's preview reads the
// bundle file again.
TEST_F(Worker, PreviewsAndHandPairingOutliveTheWorkerThatLoaded) {
    fixtures::MechBundle donor;
    donor.compression = fixtures::CompressionType::NONE;
    donor.meshes = {{"oldmech_head", {20000, 12, 1, 0}}, {"oldmech_left_leg", {20000, 12, 1, 0}}};
    // Replaces the donor file that the fixture's request names. The parts bundle and the blank
    // file stay those of the demo.
    writeFile(dir, fixtures::demo_donor_file, donor.bytes());
    std::optional<LoadResult> result;
    {
        // Lives only in this block, so everything checked below happens after the worker has been
        // destroyed.
        BkProcessor worker(logger);
        // Connected without a receiver object, the lambda runs within the emit. The worker is in
        // this thread, so the result is there when loadBundles returns.
        QObject::connect(&worker, &BkProcessor::BundleLoadDone, [&](const LoadResult& r) { result = r; });
        worker.loadBundles(request);
    }
    ASSERT_TRUE(result && result->handPairing);
    const MeshEdit& head = result->editList->edits.first();
    ASSERT_EQ(head.donorName, "oldmech_head");
    // Asking for the preview is what makes the donor mesh be read. A read that still depended on
    // the worker's stop request would fail here.
    ASSERT_NE(result->previews.donorOf(head), nullptr);
    // Hand pairing finds the parts mesh by name, so the parts bundle's inventory must also still
    // be usable.
    EXPECT_EQ(result->handPairing->paired(head, QStringLiteral("newmech_head"), logger).partsName, "newmech_head");
}

namespace {

constexpr std::int32_t scriptType = -2;
constexpr std::int32_t assetBundleType = 142;
// A small shape for meshes whose names matter to a test and whose contents do not.
constexpr fixtures::MeshGeometry box{8, 36, 1, 1};

// Adds a container entry for the object of path ID `pathId` (0: a null
// pointer) to the AssetBundle object.
void addContainerEntry(std::vector<fixtures::BuiltObject>& objects, const std::string& name, std::int64_t pathId) {
    // A reference to the object in the list, so that the change below reaches the bundle built
    // from it.
    fixtures::BuiltObject& assetBundle = objectOfType(objects, assetBundleType);
    // Taken as a list of its own, extended and then set back at the end. Without the last step the
    // new entry would be lost.
    cairn::ValueList container = assetBundle.record.at("m_Container").as_list();
    cairn::ObjectPointer pointer;
    pointer.path_id = pathId;
    container.push_back(
        cairn::ValuePair{name, cairn::ValueRecord{{"preloadIndex", 0}, {"preloadSize", 0}, {"asset", pointer}}});
    assetBundle.record.set("m_Container", container);
}

// "donor -> new (path ID)" for every edit of a result, in order.
QStringList editsOf(const LoadResult& result) {
    // Leaves out the data size that the fixture's edits() shows. Cases that load another blank
    // file can then be compared with the demo's rows, although their blanks differ in size.
    QStringList out;
    for (const MeshEdit& edit : result.editList.value_or(EditList{}).edits)
        out << QStringLiteral("%1 -> %2 (%3)").arg(edit.donorName, edit.newName()).arg(edit.pathId);
    return out;
}

// The demo's parts bundle with the vertex data of newmech_head streamed
// from the bundle's resource file.
cairn::Bytes streamedParts() {
    fixtures::MechBundle parts = fixtures::demo_parts_bundle();
    // The first mesh is newmech_head. The last part of the path has to equal the name of the
    // resource added below, as that is how the mesh points to its data.
    parts.meshes.front().stream_path = "archive:/" + parts.asset_name + "/" + parts.asset_name + ".resS";
    parts.resources = {{parts.asset_name + ".resS", cairn::Bytes(512, 0)}};
    return parts.bytes();
}

// Takes the list by value, so the caller's list stays as it was and can be used again for other
// cases.
QStringList inserted(QStringList list, int at, const QString& row) {
    list.insert(at, row);
    return list;
}

}  // namespace

TEST_F(Worker, LogGivesTheInputsEveryOptionAndTheCounts) {
    ASSERT_TRUE(load(request));
    const std::vector<LogRecord> log = readLog(logPath);
    // Each record is looked for anywhere in the log, so neither their order nor the records
    // between them are fixed here.
    const std::vector<LogRecord> expected{
        {"INFO", "Parts bundle: " + request.partsBundle},
        {"INFO", "Donor bundle: " + request.donorBundle},
        {"INFO", "Blank mesh file: " + request.blankFile},
        {"INFO",
         "Options: Import Mech Body on, Import Weapons on, Blank Explodes off, Use Base for Dmg Parts on, "
         "Alternative Weapon Matches off, Damm BlackJack Mode off, Blank Unmatched Weapons off"},
        {"INFO",
         "Remap of asset file CAB-6f6c646d6563685f646f6e6f72303031: 9 parts meshes, 18 donor meshes, 15 "
         "edits (3 blanks), 0 dropped duplicates, 0 skipped manifest entries"},
    };
    for (const LogRecord& record : expected)
        EXPECT_NE(std::find(log.begin(), log.end(), record), log.end()) << record.message.toStdString();
    // The demo loads without a single warning, so any warning in the cases of other tests comes
    // from what they changed.
    EXPECT_TRUE(results.back().warnings.isEmpty()) << results.back().warnings.join('\n').toStdString();
}

// Each unusual input either gives its WARNING records (the rest of the load
// going on) or fails the load with a message that says why.
TEST_F(Worker, UnusualInputsGiveWarningsOrAClearFailure) {
    // An unchanged load first, to get the rows that most cases below expect to keep in spite of
    // their odd input.
    ASSERT_TRUE(load(request));
    const QStringList demo = editsOf(results.back());
    ASSERT_EQ(demo.size(), 15);
    const fixtures::MechBundle demoDonor = fixtures::demo_donor_bundle();
    const std::string donorAsset = demoDonor.asset_name;

    // The last two fields have defaults, so a case that expects neither a failure text nor a
    // certain asset name can leave them out.
    struct Case {
        const char* what;
        std::function<void(LoadRequest&)> change;
        LoadResult::Code code;
        // Each warning of the load holds the text in its place.
        QStringList warnings;
        // The edits, or, for a failure, a text of its log records.
        QStringList edits;
        QString failure = {};
        // The asset file the edits are for, where the case is about it.
        std::string assetName = {};
    };
    const auto donorEdited = [&](const char* file,
                                 const std::function<void(std::vector<fixtures::BuiltObject>&)>& edit) {
        // The returned function runs long after this call has ended, so it has to own copies of
        // the edit and the bundle. Capturing by reference would leave it with the caller's
        // temporary.
        return [=, this](LoadRequest& r) { r.donorBundle = writeFile(dir, file, editedBundle(demoDonor, edit)); };
    };
    const auto donorWithMesh = [&](const char* file, const char* mesh) {
        return [=, this](LoadRequest& r) {
            // Works on a copy of the demo donor, so the cases do not build on one another. The
            // added mesh gets path ID 20, the one after the demo's last.
            fixtures::MechBundle donor = demoDonor;
            donor.meshes.push_back({mesh, box});
            r.donorBundle = writeFile(dir, file, donor.bytes());
        };
    };
    const auto blankOf = [this](const cairn::Bytes& bytes) {
        // The blank cases share one file name. That works because the file is written when the
        // case runs, just before its load, and not when the table is built.
        return [=, this](LoadRequest& r) { r.blankFile = writeFile(dir, "blank.dat", bytes); };
    };
    // Read with "centre" as "center", both parts meshes match the single donor mesh. The one that
    // matches without the respelling is expected to win, whatever its place in the bundle, and the
    // other to be dropped with a warning.
    fixtures::MechBundle centreParts, centreDonor;
    centreParts.meshes = {{"nx_center_torso", box}, {"nx_centre_torso", box}};
    centreDonor.meshes = {{"ox_centre_torso", box}};
    // The second serialized file of the split donor. It has its own mesh and no AssetBundle
    // object, which leaves the one in the first file as the only one.
    fixtures::MechBundle split = centreDonor;
    split.asset_bundle_object = false;
    split.meshes = {{"ox_left_arm", box}};
    // Four bytes after a whole mesh: the demo's blank takes 280 bytes, so the file has 284 and the
    // warning names both numbers.
    cairn::Bytes meshAndMore = fixtures::demo_blank_mesh();
    meshAndMore.insert(meshAndMore.end(), {1, 2, 3, 4});
    const std::string text = "not a mesh\n";
    // The opening that the warnings of all misfitting blank files share. Warnings are compared by
    // how they start, so a case may stop here or go on with the exact cause.
    const QString misfit = "The blank mesh file '" + dir.filePath("blank.dat") +
                           "' does not decode whole as a Mesh of the donor's engine release 2018.4.36f1: ";

    // The values follow the field order: name, change, code, warnings, edits, failure text, asset
    // name. A donor mesh added without a partner is expected at row 12, behind the demo's body
    // blanks and before its weapons.
    const Case cases[] = {
        {"container entry to a nameless script object",
         donorEdited("nameless.bundle",
                     [](auto& objects) {
                         addContainerEntry(objects, "assets/data/settings.asset",
                                           objectOfType(objects, scriptType).path_id);
                     }),
         LoadResult::Success,
         {"Skipped the donor manifest entry 'assets/data/settings.asset': the WeaponRepresentation object it "
          "points to (path ID "},
         demo},
        {"container entry holding a null pointer",
         donorEdited("null.bundle", [](auto& objects) { addContainerEntry(objects, "assets/data/none.asset", 0); }),
         LoadResult::Success,
         {"Skipped the donor manifest entry 'assets/data/none.asset': it holds a null pointer."},
         demo},
        {"donor mesh without underscore",
         donorWithMesh("cube.bundle", "Cube"),
         LoadResult::Success,
         {"Donor mesh 'Cube' (path ID 20) has no underscore in its name"},
         inserted(demo, 12, "Cube -> Blanked (20)")},
        {"two donor meshes named alike, both unmatched",
         donorWithMesh("twins.bundle", "oldmech_antenna"),
         LoadResult::Success,
         {},
         inserted(demo, 12, "oldmech_antenna -> Blanked (20)")},
        {"two parts meshes reaching one donor mesh",
         [&](LoadRequest& r) {
             r.partsBundle = writeFile(dir, "centre_parts.bundle", centreParts.bytes());
             r.donorBundle = writeFile(dir, "centre_donor.bundle", centreDonor.bytes());
         },
         LoadResult::Success,
         {"Donor mesh 'ox_centre_torso' (path ID 2) is replaced by 'nx_centre_torso' (name match); its replacement "
          "by 'nx_center_torso' (name match, \"centre\" read as \"center\") is dropped."},
         {"ox_centre_torso -> nx_centre_torso (2)"}},
        {"donor meshes in two serialized files",
         [&](LoadRequest& r) {
             // An edit list names one asset file, so meshes spread over two cannot be expressed in
             // it. The load has to fail and name both files, not edit just one of them.
             r.donorBundle = writeFile(
                 dir, "split.bundle",
                 fixtures::UnityFS::of({{"CAB-one", centreDonor.asset_bytes()}, {"CAB-two", split.asset_bytes()}})
                     .bytes());
         },
         LoadResult::Failed,
         {},
         {},
         "UnsupportedError: The donor bundle's meshes lie in 2 serialized files (CAB-one, CAB-two), but a package "
         "edits one asset file"},
        {"resource file listed before the asset file",
         [&](LoadRequest& r) {
             // The asset file is the second entry here, so a load that took the name of the first
             // entry would aim its edits at the resource file. The asset name at the end of this
             // case checks that.
             r.donorBundle = writeFile(dir, "resS_first.bundle",
                                       fixtures::UnityFS::of({{donorAsset + ".resS", cairn::Bytes(64, 7)},
                                                              {donorAsset, demoDonor.asset_bytes()}})
                                           .bytes());
         },
         LoadResult::Success,
         {},
         demo,
         {},
         donorAsset},
        {"parts mesh with streamed vertex data",
         [&](LoadRequest& r) { r.partsBundle = writeFile(dir, "streamed.bundle", streamedParts()); },
         LoadResult::Success,
         {"Parts mesh 'newmech_head' keeps its vertex data in the resource file 'archive:/"
          "CAB-6e65776d6563685f7061727473303031/CAB-6e65776d6563685f7061727473303031.resS', which the donor "
          "bundle does not have"},
         demo},
        {"empty blank file",
         blankOf({}),
         LoadResult::Failed,
         {},
         {},
         "FormatError: The blank mesh file '" + dir.filePath("blank.dat") + "' is empty"},
        {"text as blank file", blankOf(cairn::Bytes(text.begin(), text.end())), LoadResult::Success, {misfit}, demo},
        {"bundle as blank file", blankOf(demoDonor.bytes()), LoadResult::Success, {misfit}, demo},
        {"blank mesh with bytes after it",
         blankOf(meshAndMore),
         LoadResult::Success,
         {misfit + "the Mesh type tree reads 280 of its 284 bytes."},
         demo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t logged = readLog(logPath).size();
        LoadRequest r = request;
        c.change(r);
        ASSERT_TRUE(load(r));
        const LoadResult& result = results.back();

        EXPECT_EQ(result.code, c.code);
        // A failed load without an edit list counts as having no rows, which is what the failing
        // cases expect.
        EXPECT_EQ(editsOf(result), c.edits);
        // An assertion, because the loop below indexes both lists up to the same count.
        ASSERT_EQ(result.warnings.size(), c.warnings.size()) << result.warnings.join('\n').toStdString();
        for (int i = 0; i < c.warnings.size(); ++i)
            EXPECT_TRUE(result.warnings[i].startsWith(c.warnings[i])) << result.warnings[i].toStdString();
        // The warnings are the load's WARNING records, in order.
        const std::vector<LogRecord> all = readLog(logPath);
        QStringList logWarnings, logText;
        for (auto record = all.begin() + std::ptrdiff_t(logged); record != all.end(); ++record) {
            if (record->level == "WARNING") logWarnings << record->message;
            logText << record->message;
        }
        // Compares whole texts in order, so a warning that reached only the log or only the result
        // shows up.
        EXPECT_EQ(logWarnings, result.warnings);
        if (!c.failure.isEmpty())
            EXPECT_TRUE(logText.join('\n').contains(c.failure)) << logText.join('\n').toStdString();
        if (!c.assetName.empty()) {
            // Asserted first, since the next line reads through the optional.
            ASSERT_TRUE(result.editList);
            EXPECT_EQ(result.editList->assetName, QString::fromStdString(c.assetName));
        }
    }
}

// A load whose inputs look wrong still succeeds, and says why they look
// wrong: the same file on both sides (however its path is written), or more
// than half of the donor's meshes blanked.
TEST_F(Worker, InputsThatLookWrongAreToldAndTheLoadStillSucceeds) {
    // A link gives the same donor file a second path. Comparing path texts would not notice that
    // the two are one file.
    const QString sameDonor = dir.filePath("same_donor.bundle");
    ASSERT_TRUE(QFile::link(request.donorBundle, sameDonor));
    // Builds a bundle in which only the mesh names matter, since the pairing goes by them.
    const auto bundleOf = [this](const char* file, std::initializer_list<const char*> names) {
        fixtures::MechBundle mech;
        for (const char* name : names) mech.meshes.push_back({name, box});
        return writeFile(dir, file, mech.bytes());
    };
    const QString onePart = bundleOf("one_part.bundle", {"n_arm"});
    struct Case {
        const char* what;
        QString parts;
        QString donor;
        QString doubt;
    };
    // The doubt begins above one half, not at it. "n_arm" pairs with "o_arm" only, so of two donor
    // meshes one is blanked (1 of 2, no doubt), and of three donor meshes two (2 of 3, doubt).
    const Case cases[] = {
        {"the demo", request.partsBundle, request.donorBundle, ""},
        {"the donor as parts bundle, by another path", sameDonor, request.donorBundle,
         "The parts bundle and the donor bundle are the same file ('" + QDir::toNativeSeparators(sameDonor) +
             "'), so each donor mesh is replaced by itself."},
        {"half of the donor's meshes blanked", onePart, bundleOf("two.bundle", {"o_arm", "o_leg"}), ""},
        {"more than half blanked", onePart, bundleOf("three.bundle", {"o_arm", "o_leg", "o_head"}),
         "More than half of the donor bundle's meshes are blanked (2 of 3): no parts mesh pairs with them. The parts "
         "bundle ('" +
             QDir::toNativeSeparators(onePart) + "') and the donor bundle ('" +
             QDir::toNativeSeparators(dir.filePath("three.bundle")) + "') may be swapped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadRequest r = request;
        r.partsBundle = c.parts;
        r.donorBundle = c.donor;
        ASSERT_TRUE(load(r));
        const LoadResult& result = results.back();
        EXPECT_EQ(result.code, LoadResult::Success);
        // Compares only as many characters as the case gives. For an empty text that would hold
        // for any doubt, so the next check asks for emptiness as well.
        EXPECT_EQ(result.inputsDoubt.left(c.doubt.size()), c.doubt);
        EXPECT_EQ(result.inputsDoubt.isEmpty(), c.doubt.isEmpty()) << result.inputsDoubt.toStdString();
        // It is a warning of the load, in the log too.
        if (!c.doubt.isEmpty()) EXPECT_EQ(result.warnings.last(), result.inputsDoubt);
    }
}

// The streamed newmech_head replaces both the head and its damage part, so two edits carry the
// mark.
TEST_F(Worker, StreamedPartsMeshMarksEachEditThatCopiesIt) {
    LoadRequest r = request;
    r.partsBundle = writeFile(dir, "streamed.bundle", streamedParts());
    ASSERT_TRUE(load(r));
    ASSERT_TRUE(results.back().editList);
    QStringList marked;
    for (const MeshEdit& edit : results.back().editList->edits)
        if (!edit.warnings.isEmpty()) marked << edit.donorName;
    EXPECT_EQ(marked, (QStringList{"oldmech_head", "oldmech_head_dmg"}));
    // One parts mesh, one WARNING record, however many donor meshes it replaces.
    EXPECT_EQ(results.back().warnings.size(), 1);
}

// A blank mesh file that does not decode as the donor's meshes marks each
// blank it makes, by the rules or by hand, with its one WARNING.
TEST_F(Worker, BlankFileThatDoesNotDecodeMarksEachBlankItMakes) {
    // The parts bundle serves as a blank file that is certainly no mesh. The load goes on and uses
    // its bytes for the blanks all the same.
    LoadRequest r = request;
    r.blankFile = r.partsBundle;
    ASSERT_TRUE(load(r));
    const LoadResult& result = results.back();
    ASSERT_TRUE(result.editList);
    ASSERT_EQ(result.warnings.size(), 1);
    EXPECT_TRUE(result.warnings[0].startsWith("The blank mesh file '" + r.partsBundle + "' does not decode whole"))
        << result.warnings[0].toStdString();
    QStringList marked;
    for (const MeshEdit& edit : result.editList->edits) {
        if (edit.warnings.isEmpty()) continue;
        marked << edit.donorName;
        // Each blank carries the same single warning as the load, not a text of its own.
        EXPECT_EQ(edit.warnings, result.warnings);
    }
    EXPECT_EQ(marked, (QStringList{"oldmech_centre_torso_explode", "oldmech_antenna", "oldmech_searchlight"}));
    // The first edit is a replacement and so has no mark. Blanked by hand it takes the load's
    // blank, and with it the warning.
    EXPECT_EQ(result.handPairing->blanked(result.editList->edits.first()).warnings, result.warnings);
}

TEST_F(Worker, DonorTexturesArePairedWithTheTexturesFolderAndReadOnlyWhenAsked) {
    // Four bytes for each pixel: with the side of 4 that the width check below expects, 4 * 4 * 4
    // = 64 bytes.
    cairn::Bytes pixels(4 * fixtures::mech_texture_side * fixtures::mech_texture_side);
    // Values that rise by 3 and do not repeat within 64 bytes (the last is 63 * 3 = 189), so
    // pixels out of place or cut short would show.
    for (std::size_t at = 0; at < pixels.size(); ++at) pixels[at] = std::uint8_t(at * 3);
    request.donorBundle =
        writeFile(dir, "textured_donor.bundle",
                  fixtures::with_streamed_texture(untexturedDemoDonor(), "oldmech_body_albedo", pixels).bytes());
    ASSERT_TRUE(QDir(dir.path()).mkdir("textures"));
    request.texturesFolder = dir.filePath("textures");
    // The image files are empty, so the pairing can only go by their names. This one matches the
    // donor's texture once the mech's own prefix is set aside.
    const QString image = writeFile(dir, "textures/newmech_body_albedo.png", {});
    // No donor texture has this name, so it is the one image that stays unpaired.
    writeFile(dir, "textures/newmech_decal.png", {});

    ASSERT_TRUE(load(request));
    const LoadResult& result = results.back();
    ASSERT_EQ(result.code, LoadResult::Success) << result.failureCause.toStdString();
    const TexturePairing& pairing = result.texturePairing;
    ASSERT_EQ(pairing.textures.size(), 1);
    const TexturePair& pair = pairing.textures.first();
    EXPECT_EQ(pair.texture.name, "oldmech_body_albedo");
    EXPECT_EQ(pair.texture.format, "RGBA32");
    EXPECT_EQ(pair.texture.width, 4u);
    EXPECT_TRUE(pair.texture.streamed);
    EXPECT_EQ(pair.image, image);
    EXPECT_EQ(pairing.unpairedImages().size(), 1);
    // The image is read from the bundle when it is shown, not by the load.
    EXPECT_EQ(result.donorInventory->textureImage(pair.texture).rgba, pixels);

    // The references above point into the first result, which the next load may move, so what
    // follows reads results.back() anew. A folder that does not exist is no failure: the donor's
    // textures are still listed, without an image, and a warning names the folder.
    request.texturesFolder = dir.filePath("missing");
    ASSERT_TRUE(load(request));
    EXPECT_EQ(results.back().code, LoadResult::Success);
    EXPECT_TRUE(results.back().texturePairing.textures.first().image.isEmpty());
    EXPECT_TRUE(results.back().warnings.last().contains("missing")) << results.back().warnings.last().toStdString();
}
