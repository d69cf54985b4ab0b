/*
 * Checks how donor meshes are paired with the parts meshes of a body, and how mesh lists are
 * filtered by the last segment of their names. The pairing tests run matchBody on short name lists
 * and flatten its edits with described() into "donor -> new" lines, so one comparison covers
 * pairing, blanking and order. Since the fixtures give each record its own name as bytes, a test
 * can also tell whose data an edit carries. The log passed alongside shows what matchBody reports
 * about names it cannot use.
 */
#include <gtest/gtest.h>

#include "engine_fixtures.hpp"
#include "remap/rules.h"

using namespace engine_tests;

namespace {

// Must stay above blank: objects of one file are initialised from top to bottom, and blank is
// built from these bytes.
const QByteArray blankData("BLANK");
const BlankSource blank = blankFromFile(blankData);

// The program's defaults.
const RemapOptions defaults;

// "donor -> new" for every edit, in order.
QStringList described(const QList<MeshEdit>& edits) {
    QStringList out;
    for (const MeshEdit& edit : edits) out << edit.donorName + " -> " + edit.newName();
    return out;
}

}  // namespace

// Blanks follow the replacements, so old_head_dmg moves behind old_left_arm_explode once
// baseDmgParts is off. old_pCone1 is in no expected list: its last segment starts with a primitive
// prefix, so it is neither replaced nor blanked.
TEST(BodyRules, WorkedExampleUnderEachOptionSetting) {
    struct Case {
        bool baseDmgParts, blankExplodes;
        QStringList expected;
    };
    const Case cases[] = {
        {true,
         false,
         {"old_head -> new_head", "old_head_dmg -> new_head", "old_centre_torso -> new_center_torso",
          "old_centre_torso_dmg -> new_center_torso", "old_left_arm_explode -> new_left_arm"}},
        {false,
         false,
         {"old_head -> new_head", "old_centre_torso -> new_center_torso", "old_left_arm_explode -> new_left_arm",
          "old_head_dmg -> Blanked", "old_centre_torso_dmg -> Blanked"}},
        {true,
         true,
         {"old_head -> new_head", "old_head_dmg -> new_head", "old_centre_torso -> new_center_torso",
          "old_centre_torso_dmg -> new_center_torso", "old_left_arm_explode -> Blanked"}},
    };
    const QVector<MeshRecord> parts = meshes({"new_head", "new_center_torso", "new_left_arm", "new_laser_eh1"}, 1);
    const QVector<MeshRecord> donor = meshes(
        {"old_head", "old_head_dmg", "old_centre_torso", "old_centre_torso_dmg", "old_left_arm_explode", "old_pCone1"},
        100);
    for (const Case& c : cases) {
        RemapOptions options;
        options.baseDmgParts = c.baseDmgParts;
        options.blankExplodes = c.blankExplodes;
        RecordingLog log;
        EXPECT_EQ(described(matchBody(parts, donor, blank, options, log)), c.expected)
            << "baseDmgParts " << c.baseDmgParts << ", blankExplodes " << c.blankExplodes;
        EXPECT_TRUE(log.records.empty());
    }
}

// With the default options the donor's centre is read as center, while the search name is taken as
// it stands. A donor name ending in _explode keeps its spelling, so centre_torso finds
// centre_torso_explode and center_torso does not. Repeated _dmg endings still match head, but
// _explode before _dmg does not.
TEST(BodyRules, OnlyTheDonorNameIsNormalised) {
    struct Case {
        const char *search, *other;
        bool match;
    };
    for (const Case& c :
         {Case{"center_torso", "centre_torso", true}, Case{"centre_torso", "center_torso", false},
          Case{"center_torso", "centre_torso_explode", false}, Case{"centre_torso", "centre_torso_explode", true},
          Case{"head", "head_dmg_dmg", true}, Case{"head", "head_explode_dmg", false}}) {
        EXPECT_EQ(mapNameBody(c.search, c.other, defaults), c.match) << c.search << " vs " << c.other;
    }
}

TEST(BodyRules, SharedNamesAndDoubleMatchesGiveOneEditPerPair) {
    RecordingLog log;
    const QList<MeshEdit> edits =
        matchBody(meshes({"a_head", "b_head", "a_head"}, 1), meshes({"x_head", "y_arm"}, 100), blank, defaults, log);
    // a_head's key collects x_head twice (once per parts record of that name);
    // the edits still give one per donor record and key.
    EXPECT_EQ(described(edits), (QStringList{"x_head -> a_head", "x_head -> b_head", "y_arm -> Blanked"}));
    EXPECT_EQ(edits[0].bytes, QByteArray("a_head"));
    EXPECT_EQ(edits[2].bytes, blankData);
}

TEST(BodyRules, PartsNameWithoutUnderscoreIsLoggedAndSkipped) {
    RecordingLog log;
    const QList<MeshEdit> edits =
        matchBody(meshes({"hull", "a_head"}, 1), meshes({"x_head"}, 100), blank, defaults, log);
    EXPECT_EQ(described(edits), (QStringList{"x_head -> a_head"}));
    // Asserted before the indexing below, which is undefined on a shorter vector. Four is the
    // least a report takes: heading, item name, description and the closing empty record.
    ASSERT_GE(log.records.size(), 4u);
    EXPECT_EQ(log.records[0], (LogRecord{"CRITICAL", "SearchName Exception:"}));
    EXPECT_EQ(log.records[1], (LogRecord{"CRITICAL", "Item Name: hull"}));
    EXPECT_TRUE(log.records[2].message.startsWith("NotFoundError: ")) << log.records[2].message.toStdString();
    EXPECT_EQ(log.records.back(), (LogRecord{"CRITICAL", ""}));
}

TEST(BodyRules, DonorNameWithoutUnderscoreMatchesNothingAndIsBlankedWithAWarning) {
    RecordingLog log;
    // Cube is the first donor, yet its edit comes last, because blanks are listed after
    // replacements.
    EXPECT_EQ(
        described(matchBody(meshes({"a_head", "a_cube"}, 1), meshes({"Cube", "x_head"}, 100), blank, defaults, log)),
        (QStringList{"x_head -> a_head", "Cube -> Blanked"}));
    EXPECT_EQ(log.records, (std::vector<LogRecord>{{"WARNING",
                                                    "Donor mesh 'Cube' (path ID 100) has no underscore in "
                                                    "its name, so no parts mesh can replace it; it is "
                                                    "blanked."}}));
}

// The last argument true keeps the matches, false keeps the rest. The segment is what follows the
// last underscore, or the whole name without one, so "eh" matches. "a_b_" has an empty segment and
// matches no prefix. Case counts: pCone1 is filtered out and pcone1 stays.
TEST(MeshFilter, LastSegmentPrefixesSelectWeaponMeshes) {
    const QVector<MeshRecord> records =
        meshes({"x_ehx", "x_ahead", "a_b_", "eh", "x_pcone1", "x_pCone1", "x_upper", "x_leftarm"}, 1);
    EXPECT_EQ(namesOf(getObjectsFiltered(records, weaponSuffixes(false), true)),
              (QStringList{"x_ehx", "x_ahead", "eh"}));
    EXPECT_EQ(namesOf(getObjectsFiltered(records, bodyDonorSuffixes(false), false)),
              (QStringList{"a_b_", "x_pcone1", "x_upper", "x_leftarm"}));
    EXPECT_EQ(namesOf(getObjectsFiltered(records, weaponSuffixes(true), true)),
              (QStringList{"x_ehx", "x_ahead", "eh", "x_upper", "x_leftarm"}));
}

// The six prefix lists of the two modes, as the steps use them.
TEST(MeshFilter, SuffixTableGivesTheFilterOfEachStepAndMode) {
    const QStringList hardPoints{"eh", "mh", "bh", "ah"};
    const QStringList blackJack{"up",    "down", "left", "right", "ppc",  "mg",
                                "gauss", "lbx",  "uac5", "ac5",   "ac10", "ac20"};
    const QStringList primitives{"pCone", "pSphere", "polySurface"};
    // List equality includes order, so hard points come first and primitives, which only the donor
    // lists have, come last.
    EXPECT_EQ(weaponSuffixes(false), hardPoints);
    EXPECT_EQ(weaponSuffixes(true), hardPoints + blackJack);
    EXPECT_EQ(bodyDonorSuffixes(false), hardPoints + primitives);
    EXPECT_EQ(bodyDonorSuffixes(true), hardPoints + blackJack + primitives);
}
