/*
 * Checks how a mesh name is cut down to its component name, and when another weapon name counts as
 * an alternative spelling of it. The comparison builds on that cut: its first two branches work on
 * the component name, while the third sets the full name against an alternative ID. The inputs sit
 * in tables whose failing rows print their name. A last test covers the printable form of a
 * record.
 */
#include <gtest/gtest.h>

#include "remap/mesh_record.h"
#include "remap/mesh_names.h"

TEST(MeshNames, CompNameDropsTheTextBeforeTheFirstUnderscoreAndAppliesEachRemapRowOnceInOrder) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // The cut takes the first underscore too: "mk2_" leaves nothing, and "a_b_c" loses only "a_".
    // "x_xforearm_y" becomes "xforearm_y" and then "xy", so "forearm_" goes even from inside a
    // word. Matching is case-sensitive, which leaves "Left_Arm" alone.
    for (const Case c : {
             Case{"mk2_left_arm_laser_eh1", "leftarm_laser_eh1"},
             Case{"mk2_centre_torso_dmg", "centertorso_dmg"},
             Case{"mk2_center_torso_dmg", "centertorso_dmg"},
             Case{"mk2_right_forearm_gun_bh2", "right_gun_bh2"},
             // "forearm_" goes after row 1 has run, so the "left_arm" it leaves stays.
             Case{"mk2_left_forearm_armor", "left_armor"},
             Case{"x_right_arm_right_torso", "rightarm_righttorso"},
             Case{"x_left_torso_left_arm", "lefttorso_leftarm"},
             Case{"x_xforearm_y", "xy"},
             Case{"hull", "hull"},
             Case{"a_b_c", "b_c"},
             Case{"mk2_", ""},
             Case{"", ""},
             Case{"x_Left_Arm", "Left_Arm"},
         }) {
        EXPECT_EQ(compName(c.name), QString(c.expected)) << c.name;
    }
}

TEST(MeshNames, AltCompareTakesTheFirstBranchWhoseConditionHoldsEvenWhenItGivesFalse) {
    struct Case {
        const char* name;  // compName is this without its first segment
        const char* stName;
        const char* stAltItemId;
        bool useHbsWhy;
        bool expected;
    };
    // Branch 1 reads "missile" as "srm" or "lrm". Branch 2 reads the a of "_ah" as b, e or m, so
    // "rightarm_gun_ah2" accepts "rightarm_gun_bh2" but neither itself nor "rightarm_gun_xh2".
    // Branch 3 needs useHbsWhy: the same "cannon_up" row passes with it and fails without.
    for (const Case c : {
             Case{"mk2_lefttorso_missile_mh1", "lefttorso_srm_mh1", "any", true, true},
             Case{"mk2_lefttorso_missile_mh1", "lefttorso_lrm_mh1", "any", false, true},
             Case{"mk2_lefttorso_missile_mh1", "lefttorso_missile_mh1", "any", true, false},
             // Branch 1 decides: neither the "_ah" rule nor the alternative ID is consulted.
             Case{"mk2_lefttorso_missile_mh1", "other_ah1", "mk2_lefttorso_missile_mh1", true, false},
             Case{"mk2_missile_bh1", "missile_ah1", "any", false, false},
             Case{"mk2_rightarm_gun_bh2", "rightarm_gun_ah2", "any", false, true},
             Case{"mk2_rightarm_gun_eh2", "rightarm_gun_ah2", "any", false, true},
             Case{"mk2_rightarm_gun_mh2", "rightarm_gun_ah2", "any", false, true},
             Case{"mk2_rightarm_gun_ah2", "rightarm_gun_ah2", "any", false, false},
             // Branch 2 decides against a matching alternative ID.
             Case{"mk2_rightarm_gun_xh2", "rightarm_gun_ah2", "mk2_rightarm_gun_xh2", true, false},
             Case{"mk2_rightarm_gun_bh2", "rightarm_gun_ah", "any", false, false},
             Case{"mk2_bh1", "_ah1", "any", false, false},
             Case{"x__bh1", "_ah1", "any", false, true},
             Case{"x_b", "ah1", "x_b", true, true},
             Case{"mk2_cannon_up", "cannon_ppc", "mk2_cannon_up", true, true},
             Case{"mk2_cannon_up", "cannon_ppc", "mk2_cannon_up", false, false},
             // Branch 3 compares the full name, not the component name.
             Case{"mk2_cannon_up", "cannon_ppc", "cannon_up", true, false},
             Case{"mk2_MISSILE", "srm", "any", false, false},
             Case{"", "", "", true, true},
             Case{"", "", "x", true, false},
         }) {
        EXPECT_EQ(altCompare(c.name, c.stName, c.stAltItemId, c.useHbsWhy), c.expected) << c.name << " vs " << c.stName;
    }
}

TEST(MeshNames, AltCompareTreatsACharacterOutsideTheBasicPlaneAsOneCharacter) {
    // "_ah" followed by U+1F600, stored as two UTF-16 units.
    const QString stName = QString::fromUtf8("gun_ah\xF0\x9F\x98\x80");
    EXPECT_TRUE(altCompare(QString::fromUtf8("x_gun_bh\xF0\x9F\x98\x80"), stName, {}));
    EXPECT_FALSE(altCompare(QString::fromUtf8("x_gun_ah\xF0\x9F\x98\x80"), stName, {}));
}

TEST(MeshRecord, PrintableFormShowsNameDataSizeAndTypeIdWithoutExpandingPlaceholdersInTheName) {
    // Filling placeholders one arg() call at a time would put the size into the name and print
    // "odd3name". The size is the byte count of the data, 3 for "abc".
    const MeshRecord record{.name = "odd%2name", .typeId = 43, .bytes = QByteArray("abc")};
    EXPECT_EQ(record.toString(), QString("Name: odd%2name, Size: 3, tId: 43"));
}
