/*
 * Pins down how matchWeapons pairs donor weapon meshes with parts meshes through the prefabs of a
 * manifest. The tests build mesh lists and manifest entries with small helpers, run the step
 * against a recording log, then compare both the edits and the exact log records. Since both are
 * compared as ordered lists, a change in the order of edits or in the wording of a message fails a
 * test just as a wrong pairing does.
 */
#include <gtest/gtest.h>

#include "cairn/errors.hpp"
#include "engine_fixtures.hpp"
#include "remap/rules.h"

using namespace engine_tests;

namespace {

const QByteArray blankData("BLANK");
// Built from blankData during static initialisation, so it must stay below it: globals of one
// source file are initialised in the order they are written.
const BlankSource blank = blankFromFile(blankData);

// A manifest entry for the prefab `prefabName`, filed under `container`
// (by default the path the demo bundles give a prefab), mapped as the
// inventory maps it.
ManifestItem prefab(const QString& prefabName, const QString& container = {}, const QString& altMapId = {}) {
    // With no container given, chrPrfWeap_old_gun_eh1 is filed as
    // assets/prefabs/chrprfweap_old_gun_eh1.prefab.
    const QString name =
        container.isEmpty() ? QStringLiteral("assets/prefabs/%1.prefab").arg(prefabName.toLower()) : container;
    // Captures by copy because the mapping runs later, inside matchWeapons, when the arguments of
    // this call are gone.
    return {name, [=] {
                return ManifestMap{ManifestEntry::chopModel(name), ManifestEntry::chopModel(prefabName), altMapId};
            }};
}

RemapOptions options(bool altWeaponMatches = false, bool blankUnmatchedWeapons = false) {
    return {.altWeaponMatches = altWeaponMatches, .blankUnmatchedWeapons = blankUnmatchedWeapons};
}

// Gives one "donor -> new" line per edit in the order of the edits; a blanked mesh reads "->
// Blanked".
QStringList described(const QList<MeshEdit>& edits) {
    QStringList out;
    for (const MeshEdit& edit : edits) out << edit.donorName + " -> " + edit.newName();
    return out;
}

}  // namespace

// The prefab chops to leftarm_gun_ah1. A donor mesh ending in ah1 matches it by std, one ending in
// bh1 by alt, and the first donor mesh in the list that fits either way wins. So in the third case
// bh1 is taken by alt although the std match ah1 comes right after it.
TEST(WeaponRules, WorkedExampleMatchesByStdThenAltCompareInDonorOrder) {
    struct Case {
        std::initializer_list<const char*> donorMeshes;
        const char* donor;
        const char* how;
    };
    for (const Case& c : {Case{{"old_leftarm_gun_ah1"}, "old_leftarm_gun_ah1", "std"},
                          Case{{"old_leftarm_gun_bh1"}, "old_leftarm_gun_bh1", "alt"},
                          Case{{"old_leftarm_gun_bh1", "old_leftarm_gun_ah1"}, "old_leftarm_gun_bh1", "alt"},
                          Case{{"old_leftarm_gun_ah1", "old_leftarm_gun_bh1"}, "old_leftarm_gun_ah1", "std"}}) {
        // A fresh log for every case, so the single expected record cannot come from an earlier
        // one.
        RecordingLog log;
        const QList<MeshEdit> edits =
            matchWeapons(meshes({"new_left_arm_gun_ah1"}, 500), meshes(c.donorMeshes, 1),
                         QList<ManifestItem>{prefab("chrPrfWeap_old_leftarm_gun_ah1")}, blank, options(), log);
        EXPECT_EQ(described(edits), QStringList{QString(c.donor) + " -> new_left_arm_gun_ah1"}) << c.donor;
        EXPECT_EQ(log.records,
                  (std::vector<LogRecord>{
                      {"INFO", QStringLiteral("Matched using %1 compare: %2 -> leftarm_gun_ah1").arg(c.how, c.donor)}}))
            << c.donor;
    }
}

TEST(WeaponRules, DuplicatePairingKeepsTheFirstAndItsDonorCountsAsUnmatched) {
    RecordingLog log;
    // Both containers chop to the parts mesh's component name; the prefabs
    // name different donor meshes.
    const QList<MeshEdit> edits = matchWeapons(
        meshes({"new_left_arm_gun_eh1"}, 500), meshes({"old_leftarm_gun_eh1", "old_leftarm_gun_mh1"}, 1),
        QList<ManifestItem>{prefab("chrPrfWeap_old_leftarm_gun_eh1", "assets/a/chrprfweap_x_leftarm_gun_eh1.prefab"),
                            prefab("chrPrfWeap_old_leftarm_gun_mh1", "assets/b/chrprfweap_y_leftarm_gun_eh1.prefab")},
        blank, options(false, true), log);
    EXPECT_EQ(described(edits),
              (QStringList{"old_leftarm_gun_eh1 -> new_left_arm_gun_eh1", "old_leftarm_gun_mh1 -> Blanked"}));
    EXPECT_EQ(edits[1].bytes, blankData);
    // The match is logged before the duplicate is found, so a "Matched" record does not prove that
    // an edit follows. The mh1 mesh loses its pairing this way and is then blanked.
    EXPECT_EQ(log.records,
              (std::vector<LogRecord>{
                  {"INFO", "Matched using std compare: old_leftarm_gun_eh1 -> leftarm_gun_eh1"},
                  {"INFO", "Matched using std compare: old_leftarm_gun_mh1 -> leftarm_gun_mh1"},
                  {"WARNING", "Encountered Duplicate Re-Map: assets/b/chrprfweap_y_leftarm_gun_eh1.prefab"},
                  {"INFO", "Blanking un-used weapon prefab: old_leftarm_gun_mh1"},
              }));
}

// The std compare first pairs old_leftarm_gun_eh1, then the alt match moves the same parts mesh to
// z_leftarm_gun_eh1. Blanking is on, yet the earlier donor gets neither an edit nor a blanking
// record, unlike the loser of a duplicate pairing.
TEST(WeaponRules, AltWeaponMatchesRepointsAKeyAndTheEarlierDonorStaysMatched) {
    RecordingLog log;
    const QList<MeshEdit> edits =
        matchWeapons(meshes({"z_leftarm_gun_eh1"}, 500), meshes({"old_leftarm_gun_eh1", "z_leftarm_gun_eh1"}, 1),
                     QList<ManifestItem>{prefab("chrPrfWeap_old_leftarm_gun_eh1")}, blank, options(true, true), log);
    EXPECT_EQ(described(edits), QStringList{"z_leftarm_gun_eh1 -> z_leftarm_gun_eh1"});
    EXPECT_EQ(log.records, (std::vector<LogRecord>{
                               {"INFO", "Matched using std compare: old_leftarm_gun_eh1 -> leftarm_gun_eh1"},
                               {"INFO", "Found Weapon using alt match: z_leftarm_gun_eh1"},
                           }));
}

TEST(WeaponRules, UnpairedEntryLogsItsMissesAtDebugOnlyAfterEnableDebug) {
    for (const bool debug : {false, true}) {
        RecordingLog log;
        if (debug) log.enableDebug();
        const QList<MeshEdit> edits =
            matchWeapons(meshes({"new_head"}, 500), {}, QList<ManifestItem>{prefab("chrPrfWeap_old_gun_eh1")}, blank,
                         options(), log);
        EXPECT_TRUE(edits.isEmpty());
        std::vector<LogRecord> expected{{"INFO", "Disgarding donor asset: gun_eh1, gun_eh1"}};
        // The two misses are logged before the entry is discarded, hence the insertion at the
        // front.
        if (debug)
            expected.insert(expected.begin(), {{"DEBUG", "Missed mapping to part: gun_eh1"},
                                               {"DEBUG", "Missed mapping to donor: gun_eh1"}});
        EXPECT_EQ(log.records, expected) << "debug " << debug;
    }
}

TEST(WeaponRules, EntryWithEmptyChoppedPrefabNameIsSkippedSilently) {
    RecordingLog log;
    // Debug is on so that even a debug record about the skipped entry would fail the test.
    log.enableDebug();
    EXPECT_TRUE(matchWeapons(meshes({"new_gun_eh1"}, 500), {}, QList<ManifestItem>{prefab("chrPrfWeap_")}, blank,
                             options(), log)
                    .isEmpty());
    EXPECT_TRUE(log.records.empty());
}

TEST(WeaponRules, MissingManifestOrAFailingEntryFailsTheStepWithoutEdits) {
    // Shared by both calls: the check that it is empty after the first lets the final comparison
    // speak for the second alone.
    RecordingLog log;
    const QVector<MeshRecord> parts = meshes({"new_leftarm_gun_eh1"}, 500);
    const QVector<MeshRecord> donor = meshes({"old_leftarm_gun_eh1", "old_rightarm_gun_eh1"}, 1);
    EXPECT_THROW(matchWeapons(parts, donor, std::nullopt, blank, options(false, true), log), cairn::NotFoundError);
    EXPECT_TRUE(log.records.empty());

    // The failing entry is read only once the step reaches it: the entry
    // before it has been matched and logged.
    const ManifestItem unreadable{"assets/prefabs/broken.prefab",
                                  []() -> ManifestMap { throw cairn::FormatError("unreadable prefab"); }};
    EXPECT_THROW(matchWeapons(parts, donor, QList<ManifestItem>{prefab("chrPrfWeap_old_leftarm_gun_eh1"), unreadable},
                              blank, options(false, true), log),
                 cairn::FormatError);
    // Blanking is on and old_rightarm_gun_eh1 has no match, so the absence of a blanking record
    // shows that the exception ends the step before unmatched donors are blanked.
    EXPECT_EQ(log.records,
              (std::vector<LogRecord>{{"INFO", "Matched using std compare: old_leftarm_gun_eh1 -> leftarm_gun_eh1"}}));
}
