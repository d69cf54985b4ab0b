// Why each edit is in the list, why each mesh in no edit was left out, and
// the line that counts them.
#include <gtest/gtest.h>

#include "engine_fixtures.hpp"
#include "remap/left_out.h"
#include "remap/rules.h"

using namespace engine_tests;

namespace {

// Shared by the matching tests. It is built during static initialisation, before any test runs, so
// it can't rely on anything a test sets up.
const BlankSource blank = blankFromFile("BLANK");

// "donor -> new: reason" for each edit.
QStringList reasons(const QList<MeshEdit>& edits) {
    // An edit that blanks its donor mesh has no parts mesh to show; newName() gives "Blanked" for
    // it, which the expected lists below rely on.
    QStringList out;
    for (const MeshEdit& edit : edits) out << edit.donorName + " -> " + edit.newName() + ": " + edit.reason;
    return out;
}

// "name (path ID): reason" for each mesh.
QStringList described(const QList<LeftOutMesh>& meshes) {
    // The path ID is part of the text because two meshes may share a name, as the two n_head
    // meshes do below. Each arg() call fills the lowest placeholder left, so the names used here
    // must not contain "%2" or "%3".
    QStringList out;
    for (const LeftOutMesh& mesh : meshes)
        out << QStringLiteral("%1 (%2): %3").arg(mesh.name).arg(mesh.pathId).arg(mesh.reason);
    return out;
}

// Gives the parts and the donor side the same weapon name, the usual case; the competing-edits
// test has its own helper for differing names. The lambda copies the name because it is called
// after this function has returned, when a reference would dangle.
ManifestItem prefab(const QString& container, const QString& prefabName) {
    return {container, [=] { return ManifestMap{prefabName, prefabName, QString()}; }};
}

}  // namespace

// The expected lists follow the parts meshes, not the donor meshes: o_head_dmg comes right after
// o_head, since n_head serves both, although o_centre_torso stands before it in the donor list.
// Donor meshes without a partner come last. The second run skips its first two edits, the plain
// name matches, and checks the remaining five.
TEST(EditReasons, BodyEditsSayWhichNameRulePairedOrBlankedThem) {
    const QVector<MeshRecord> parts = meshes({"n_head", "n_center_torso", "n_left_arm"}, 1);
    // One donor mesh for each outcome: plain match, "centre" spelling, damage part, explode part,
    // no partner, and no underscore. The parts list has no "_dmg" or "_explode" mesh, so those
    // parts can only fall back on their base mesh.
    const QVector<MeshRecord> donor = meshes(
        {"o_head", "o_centre_torso", "o_head_dmg", "o_centre_torso_dmg", "o_left_arm_explode", "o_antenna", "Cube"},
        100);
    RecordingLog log;
    EXPECT_EQ(reasons(matchBody(parts, donor, blank, RemapOptions{}, log)),
              (QStringList{"o_head -> n_head: name match", "o_head_dmg -> n_head: damage part uses the base mesh",
                           "o_centre_torso -> n_center_torso: name match, \"centre\" read as \"center\"",
                           "o_centre_torso_dmg -> n_center_torso: damage part uses the base mesh",
                           "o_left_arm_explode -> n_left_arm: explode part uses the base mesh",
                           "o_antenna -> Blanked: no partner: blanked",
                           "Cube -> Blanked: no underscore in its name: blanked"}));
    // Without the damage rule a damage part has no partner; with Blank
    // Explodes the explode part is blanked for that option, not for want of
    // a partner.
    EXPECT_EQ(
        reasons(matchBody(parts, donor, blank, RemapOptions{.blankExplodes = true, .baseDmgParts = false}, log)).mid(2),
        (QStringList{"o_head_dmg -> Blanked: no partner: blanked", "o_centre_torso_dmg -> Blanked: no partner: blanked",
                     "o_left_arm_explode -> Blanked: explode part: blanked (Blank Explodes)",
                     "o_antenna -> Blanked: no partner: blanked",
                     "Cube -> Blanked: no underscore in its name: blanked"}));
}

TEST(EditReasons, WeaponEditsNameTheirPrefabOrTheOptionThatMadeThem) {
    // n_flamer_bh1 has the same component name as o_flamer_bh1, but no prefab names it. The donor
    // mesh is therefore blanked, which shows that a shared name alone does not pair weapons.
    const QVector<MeshRecord> parts = meshes({"n_gun_eh1", "n_srm_mh1", "n_laser_eh2", "n_flamer_bh1"}, 1);
    const QVector<MeshRecord> donor =
        meshes({"o_gun_eh1", "o_missile_mh1", "o_laser_eh2", "n_laser_eh2", "o_flamer_bh1", "o_spare_bh3"}, 100);
    // The second prefab says "srm_mh1", while the donor mesh is o_missile_mh1. Its component name
    // "missile_mh1" fits only once "missile" is read as "srm", hence the "alternative name match"
    // in the reason.
    const QList<ManifestItem> manifest{prefab("assets/chrprfweap_o_gun_eh1.prefab", "gun_eh1"),
                                       prefab("assets/chrprfweap_o_srm_mh1.prefab", "srm_mh1"),
                                       prefab("assets/chrprfweap_o_laser_eh2.prefab", "laser_eh2")};
    RecordingLog log;
    // Both options show in the result. The first moves n_laser_eh2 to the donor mesh of the same
    // full name, which leaves o_laser_eh2 without any edit: it is not blanked either, although the
    // second option blanks the other weapons without a partner.
    const RemapOptions options{.altWeaponMatches = true, .blankUnmatchedWeapons = true};
    // The laser's prefab paired it with o_laser_eh2 first; the same full name
    // then took it over.
    EXPECT_EQ(reasons(matchWeapons(parts, donor, manifest, blank, options, log)),
              (QStringList{"o_gun_eh1 -> n_gun_eh1: weapon prefab chrprfweap_o_gun_eh1",
                           "o_missile_mh1 -> n_srm_mh1: weapon prefab chrprfweap_o_srm_mh1, alternative name match",
                           "n_laser_eh2 -> n_laser_eh2: same full name (Alternative Weapon Matches)",
                           "o_flamer_bh1 -> Blanked: no partner: blanked (Blank Unmatched Weapons)",
                           "o_spare_bh3 -> Blanked: no partner: blanked (Blank Unmatched Weapons)"}));
}

// When two pairings reach one donor mesh, the stronger one stands, whichever
// parts mesh comes first: the same name over a weapon prefab, over "centre"
// read as "center", over a damage or explode part taking its base mesh;
// among equals the first in edit order. The dropped one is logged, naming
// both.
TEST(CompetingEdits, TheStrongestPairingStandsInEitherPartsOrder) {
    // Every dropped pairing's message ends with this advice, so the rows below spell out only the
    // part before it.
    const QString rename = QStringLiteral(" Rename one of the two parts meshes if the other one should stand.");
    // Unlike prefab(), this takes separate names for the two sides, so that two prefabs can aim
    // different parts meshes at one donor mesh.
    const auto item = [](const QString& container, const QString& parts, const QString& donor) {
        return ManifestItem{container, [=] { return ManifestMap{parts, donor, QString()}; }};
    };
    struct Case {
        const char* what;
        QStringList parts;
        QStringList donor;
        QList<ManifestItem> manifest;
        // Must be in sorted order, because the result is sorted before it is compared.
        QStringList kept;
        QString dropped;
    };
    // Each row lets two parts meshes reach one donor mesh. In the weapon match row,
    // x_left_arm_gun_eh1 is found under "leftarm_gun_eh1", its component name, and loses to the
    // parts mesh called o_gun_eh1 like the donor mesh. In the last row both pairings are equally
    // strong, so the order of the manifest decides, and reversing the parts must not change that.
    const Case cases[] = {
        {"damage part",
         {"n_head", "n_head_dmg"},
         {"o_head", "o_head_dmg"},
         {},
         {"o_head -> n_head: name match", "o_head_dmg -> n_head_dmg: name match"},
         "Donor mesh 'o_head_dmg' (path ID 101) is replaced by 'n_head_dmg' (name match); its replacement by "
         "'n_head' (damage part uses the base mesh) is dropped."},
        {"explode part",
         {"n_left_arm", "n_left_arm_explode"},
         {"o_left_arm_explode"},
         {},
         {"o_left_arm_explode -> n_left_arm_explode: name match"},
         "Donor mesh 'o_left_arm_explode' (path ID 100) is replaced by 'n_left_arm_explode' (name match); its "
         "replacement by 'n_left_arm' (explode part uses the base mesh) is dropped."},
        {"centre read as center",
         {"nx_center_torso", "nx_centre_torso"},
         {"ox_centre_torso"},
         {},
         {"ox_centre_torso -> nx_centre_torso: name match"},
         "Donor mesh 'ox_centre_torso' (path ID 100) is replaced by 'nx_centre_torso' (name match); its replacement "
         "by 'nx_center_torso' (name match, \"centre\" read as \"center\") is dropped."},
        {"centre read as center over the base mesh",
         {"n_centre_torso", "n_center_torso_dmg"},
         {"o_centre_torso_dmg"},
         {},
         {"o_centre_torso_dmg -> n_center_torso_dmg: name match, \"centre\" read as \"center\""},
         "Donor mesh 'o_centre_torso_dmg' (path ID 100) is replaced by 'n_center_torso_dmg' (name match, \"centre\" "
         "read as \"center\"); its replacement by 'n_centre_torso' (damage part uses the base mesh) is dropped."},
        {"alternative weapon match",
         {"x_left_arm_gun_eh1", "o_gun_eh1"},
         {"o_gun_eh1"},
         {item("assets/chrprfweap_x_leftarm_gun_eh1.prefab", "leftarm_gun_eh1", "gun_eh1")},
         {"o_gun_eh1 -> o_gun_eh1: same full name (Alternative Weapon Matches)"},
         "Donor mesh 'o_gun_eh1' (path ID 100) is replaced by 'o_gun_eh1' (same full name (Alternative Weapon "
         "Matches)); its replacement by 'x_left_arm_gun_eh1' (weapon prefab chrprfweap_x_leftarm_gun_eh1) is "
         "dropped."},
        {"two weapon prefabs: the first in the manifest",
         {"n_laser_eh1", "n_gun_eh1"},
         {"o_gun_eh1"},
         {item("assets/chrprfweap_a.prefab", "laser_eh1", "gun_eh1"),
          item("assets/chrprfweap_b.prefab", "gun_eh1", "gun_eh1")},
         {"o_gun_eh1 -> n_laser_eh1: weapon prefab chrprfweap_a"},
         "Donor mesh 'o_gun_eh1' (path ID 100) is replaced by 'n_laser_eh1' (weapon prefab chrprfweap_a); its "
         "replacement by 'n_gun_eh1' (weapon prefab chrprfweap_b) is dropped."},
    };
    // One set of options serves all the rows. Only the same-full-name row needs this one; the body
    // rows are decided by the other rules.
    const RemapOptions options{.altWeaponMatches = true};
    // Numbers the meshes upwards from firstId: the donor list "o_head", "o_head_dmg" gets 100 and
    // 101, the IDs that the dropped messages quote.
    const auto records = [](const QStringList& names, qint64 firstId) {
        QVector<MeshRecord> out;
        for (const QString& name : names) out << mesh(name, firstId + out.size());
        return out;
    };
    for (const Case& c : cases) {
        // Running each row in both orders tells strength from luck. With n_head first, its damage
        // pairing reaches o_head_dmg before the plain match does; reversed, the plain match is
        // there first. A rule that kept the first or the last comer would fail one of the two
        // runs.
        for (const bool reversed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (reversed ? ", parts reversed" : ""));
            QVector<MeshRecord> parts = records(c.parts, 1);
            // Reversed only after numbering, so each parts mesh keeps its path ID and nothing but
            // the order differs between the runs.
            if (reversed) std::reverse(parts.begin(), parts.end());
            const QVector<MeshRecord> donor = records(c.donor, 100);
            RecordingLog log;
            QList<MeshEdit> edits;
            runRemapSteps(edits, parts, donor, c.manifest, blank, options, log);
            QStringList kept = reasons(edits);
            // Edits come out in an order that depends on the parts list; sorting lets both runs
            // share one expectation.
            kept.sort();
            EXPECT_EQ(kept, c.kept);
            QStringList warnings;
            for (const LogRecord& record : log.records)
                if (record.level == "WARNING") warnings << record.message;
            // Comparing the whole list demands exactly one warning: a conflict that goes
            // unreported fails, and so does one reported twice.
            EXPECT_EQ(warnings, QStringList{c.dropped + rename});
        }
    }
}

TEST(LeftOutMeshes, EachMeshInNoEditSaysWhy) {
    // Body: n_head pairs, n_hull has no underscore, n_arm has no partner, and
    // the second n_head is not the one copied. Weapons: n_gun_eh1 pairs with
    // o_gun_eh1; n_laser_eh1 lost to a duplicate; n_ppc_eh2 has no prefab.
    const QVector<MeshRecord> parts =
        meshes({"n_head", "hull", "n_arm", "n_head", "n_gun_eh1", "n_laser_eh1", "n_ppc_eh2"}, 1);
    // IDs follow the position in the list, so o_leg is 101 and o_gun_eh1 is 103; the edits and the
    // outcome below refer to these numbers.
    const QVector<MeshRecord> donor =
        meshes({"o_head", "o_leg", "o_pCone1", "o_gun_eh1", "o_laser_eh1", "o_flamer_bh1"}, 100);
    // The edits are written by hand, not matched, so that this test depends only on how the
    // leftovers are explained.
    const QList<MeshEdit> edits{
        {.donorName = "o_head", .partsName = "n_head", .pathId = 100},
        {.donorName = "o_gun_eh1", .partsName = "n_gun_eh1", .pathId = 103},
    };
    // What the edits alone can't tell: which pairing lost to another, and which donor mesh could
    // not be blanked. Without these entries, n_laser_eh1 and o_leg would have nothing to point to
    // their real reasons.
    RemapOutcome outcome{.dropped = {{.donorName = "o_gun_eh1", .partsName = "n_laser_eh1", .pathId = 103}},
                         .unblankable = {101}};
    const LeftOutMeshes leftOut = leftOutMeshes(parts, donor, edits, outcome, RemapOptions{});
    // n_head (1) and n_gun_eh1 (5) are missing because edits use them. An edit names its parts
    // mesh by name and the first one of that name counts as used, so n_head (4) is still listed.
    EXPECT_EQ(described(leftOut.partsUnused),
              (QStringList{"hull (2): no underscore in its name", "n_arm (3): no donor body mesh of that name",
                           "n_head (4): an earlier parts mesh of the same name is used instead",
                           "n_laser_eh1 (6): duplicate dropped: donor mesh o_gun_eh1 is already replaced by n_gun_eh1",
                           "n_ppc_eh2 (7): no weapon prefab of the donor pairs it"}));
    // o_laser_eh1 gets the plain weapon reason: the dropped pairing was aimed at o_gun_eh1, not at
    // it.
    EXPECT_EQ(described(leftOut.donorUntouched),
              (QStringList{"o_leg (101): no blank could be made from it",
                           "o_pCone1 (102): modelling leftover (pCone, pSphere, polySurface): never replaced or "
                           "blanked",
                           "o_laser_eh1 (104): weapon mesh without a replacement: Blank Unmatched Weapons is off",
                           "o_flamer_bh1 (105): weapon mesh without a replacement: Blank Unmatched Weapons is off"}));

    // With Blank Unmatched Weapons an untouched weapon mesh was paired and
    // lost its parts mesh to a same-name pairing.
    const LeftOutMeshes blanking =
        leftOutMeshes({}, meshes({"o_laser_eh1"}, 1), {}, {}, RemapOptions{.blankUnmatchedWeapons = true});
    EXPECT_EQ(described(blanking.donorUntouched),
              (QStringList{"o_laser_eh1 (1): paired through a weapon prefab, but Alternative Weapon Matches gave the "
                           "parts mesh to the donor mesh of its own name"}));
}

// The lists follow the table: a hand pair takes an unused parts mesh out of
// them, a removed row puts its donor mesh in, and a parts mesh no row uses
// any more joins them; a later mesh of a used name stays listed.
TEST(LeftOutMeshes, AfterTableChangesFollowHandPairsAndRemovals) {
    const QVector<MeshRecord> parts = meshes({"n_head", "n_arm", "n_head", "n_leg"}, 1);
    const QVector<MeshRecord> donor = meshes({"o_head", "o_leg", "o_tail"}, 100);
    // o_tail has no edit, so it is untouched from the start and must keep its entry through every
    // later change.
    const QList<MeshEdit> loadedEdits{
        {.donorName = "o_head", .partsName = "n_head", .pathId = 100},
        {.donorName = "o_leg", .partsName = "n_leg", .pathId = 101},
    };
    const LeftOutMeshes loaded = leftOutMeshes(parts, donor, loadedEdits, {}, RemapOptions{});
    ASSERT_EQ(described(loaded.partsUnused),
              (QStringList{"n_arm (2): no donor body mesh of that name",
                           "n_head (3): an earlier parts mesh of the same name is used instead"}));
    // With the same edits before and after, nothing may move: reasons from the load stay word for
    // word.
    EXPECT_EQ(afterTableChanges(loaded, loadedEdits, loadedEdits, parts), loaded);

    // o_head paired by hand with n_arm, o_leg's row removed.
    const QList<MeshEdit> now{{.donorName = "o_head", .partsName = "n_arm", .pathId = 100}};
    // Takes the lists from the load and the edits then and now; the difference between the two
    // sets of edits decides what joins or leaves the lists.
    const LeftOutMeshes changed = afterTableChanges(loaded, loadedEdits, now, parts);
    // n_arm leaves the list because a row now uses it. n_head (1) and n_leg (4) join it, each at
    // its place in the parts order, while n_head (3) keeps the reason from the load, even though
    // the earlier n_head is no longer used.
    EXPECT_EQ(described(changed.partsUnused),
              (QStringList{"n_head (1): taken out of the table: its rows were removed or re-paired",
                           "n_head (3): an earlier parts mesh of the same name is used instead",
                           "n_leg (4): taken out of the table: its rows were removed or re-paired"}));
    // o_head still has a row, only with another parts mesh, so it is not listed. o_leg is added
    // after the existing entry of o_tail, although its path ID is lower. That entry is taken from
    // the loaded list, so its wording is not pinned here.
    EXPECT_EQ(described(changed.donorUntouched),
              (QStringList{described(loaded.donorUntouched).front(),
                           "o_leg (101): its row was removed from the table: keeps its data"}));
}

// Parts meshes of two asset files may share a path ID: after a change each
// unused one keeps its own entry.
TEST(LeftOutMeshes, AfterTableChangesKeepEachUnusedMeshOfASharedPathId) {
    QVector<MeshRecord> parts = meshes({"n_head", "n_arm", "n_leg"}, 1);
    // n_arm and n_leg now both have path ID 2 and differ in name and asset file. A lookup by path
    // ID alone would give both the same entry or lose one of them.
    parts[2].pathId = parts[1].pathId;
    parts[2].assetFile = "CAB-other";
    const QList<MeshEdit> loadedEdits{{.donorName = "o_head", .partsName = "n_head", .pathId = 100}};
    const LeftOutMeshes loaded = leftOutMeshes(parts, meshes({"o_head"}, 100), loadedEdits, {}, RemapOptions{});
    ASSERT_EQ(described(loaded.partsUnused), (QStringList{"n_arm (2): no donor body mesh of that name",
                                                          "n_leg (2): no donor body mesh of that name"}));

    // The only row removed.
    EXPECT_EQ(
        described(afterTableChanges(loaded, loadedEdits, {}, parts).partsUnused),
        (QStringList{"n_head (1): taken out of the table: its rows were removed or re-paired",
                     "n_arm (2): no donor body mesh of that name", "n_leg (2): no donor body mesh of that name"}));
}

// All the edit lists here are empty, though the names would pair. The reason must then name the
// option that is off, not a missing partner. With only weapons off, n_arm_left shows how it was
// classed: it can get the weapon reason only if its ending made it a weapon.
TEST(LeftOutMeshes, AStepThatDidNotRunIsTheReason) {
    const QVector<MeshRecord> parts = meshes({"n_head", "n_gun_eh1"}, 1);
    const QVector<MeshRecord> donor = meshes({"o_head", "o_gun_eh1"}, 100);
    EXPECT_EQ(
        described(
            leftOutMeshes(parts, donor, {}, {}, RemapOptions{.importBody = false, .importWeapons = false}).partsUnused),
        (QStringList{"n_head (1): body part: Import Mech Body is off",
                     "n_gun_eh1 (2): weapon part: Import Weapons is off"}));
    EXPECT_EQ(described(leftOutMeshes(parts, donor, {}, {}, RemapOptions{.importBody = false, .importWeapons = false})
                            .donorUntouched),
              (QStringList{"o_head (100): body mesh: Import Mech Body is off",
                           "o_gun_eh1 (101): weapon mesh: Import Weapons is off"}));
    // In BlackJack mode a mesh ending in a mounting direction is a weapon.
    EXPECT_EQ(described(leftOutMeshes(meshes({"n_arm_left"}, 1), {}, {}, {},
                                      RemapOptions{.importWeapons = false, .blackJackMode = true})
                            .partsUnused),
              (QStringList{"n_arm_left (1): weapon part: Import Weapons is off"}));
}

TEST(CountsLine, CountsEditsBlanksAndMeshesLeftOut) {
    // An edit counts as replaced when it names a parts mesh; the next one names none and counts as
    // blanked.
    const MeshEdit replaced{.donorName = "o_head", .partsName = "n_head"};
    const MeshEdit blanked{.donorName = "o_arm"};
    const LeftOutMesh mesh{.name = "x"};
    struct Case {
        QList<MeshEdit> edits;
        // The first inner list holds the unused parts meshes, the second the untouched donor
        // meshes: {{mesh, mesh}, {}} reads as 2 and 0.
        LeftOutMeshes leftOut;
        const char* line;
    };
    // Only a count of one takes the singular: 0 gives "0 edits" and 1 gives "1 edit". No edit here
    // is refused, and the line then says nothing of refusals.
    for (const Case& c : {
             Case{{}, {}, "0 edits: 0 replaced, 0 blanked; 0 parts meshes unused; 0 donor meshes untouched"},
             Case{{replaced},
                  {{mesh}, {mesh}},
                  "1 edit: 1 replaced, 0 blanked; 1 parts mesh unused; 1 donor mesh untouched"},
             Case{{replaced, blanked, replaced},
                  {{mesh, mesh}, {}},
                  "3 edits: 2 replaced, 1 blanked; 2 parts meshes unused; 0 donor meshes untouched"},
         })
        EXPECT_EQ(countsLine(c.edits, c.leftOut), c.line);
}
