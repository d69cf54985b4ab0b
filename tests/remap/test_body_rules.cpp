#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "remap/load_worker.h"
#include "cairn/errors.hpp"
#include "remap/log.h"

namespace {

ObjectData mesh(const char* name, qint64 id) {
    ObjectData record;
    record.name = name;
    record.id = id;
    record.type = 43;
    record.data = QByteArray(name);
    return record;
}

std::unique_ptr<AssetData> inventory(std::initializer_list<const char*> names, qint64 firstId) {
    auto data = std::make_unique<AssetData>("Mesh", "unused");
    qint64 id = firstId;
    for (const char* name : names) data->objects.append(mesh(name, id++));
    return data;
}

class BodyRules : public ::testing::Test {
protected:
    QTemporaryDir dir;
    GrfwLogger logger{dir.filePath("GRFWLog.txt")};
    BkProcessor worker{logger};

    void SetUp() override {
        worker.BlankData = QByteArray("BLANK");
        worker.emipGen = std::make_shared<EmipGenerator>(std::nullopt, QStringLiteral("CAB-donor"));
    }
    // "donor -> new" for every edit, in edit-list order.
    QStringList edits() const {
        QStringList out;
        for (const ObjectData& edit : worker.emipGen->editToWrite) out << edit.origName + " -> " + edit.name;
        return out;
    }
    QString log() const {
        QFile file(dir.filePath("GRFWLog.txt"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }
};

}  // namespace

TEST_F(BodyRules, WorkedExampleUnderEachOptionSetting) {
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
    for (const Case& c : cases) {
        SetUp();
        worker.BaseDmgParts = c.baseDmgParts;
        worker.BlankExplodes = c.blankExplodes;
        worker.PartsAsset = inventory({"new_head", "new_center_torso", "new_left_arm", "new_laser_eh1"}, 1);
        worker.DonorAsset = inventory({"old_head", "old_head_dmg", "old_centre_torso", "old_centre_torso_dmg",
                                       "old_left_arm_explode", "old_pCone1"},
                                      100);
        worker._applyBody();
        EXPECT_EQ(edits(), c.expected) << "BaseDmgParts " << c.baseDmgParts << ", BlankExplodes " << c.blankExplodes;
    }
}

TEST_F(BodyRules, OnlyTheDonorNameIsNormalised) {
    struct Case {
        const char *search, *other;
        bool match;
    };
    for (const Case& c :
         {Case{"center_torso", "centre_torso", true}, Case{"centre_torso", "center_torso", false},
          Case{"center_torso", "centre_torso_explode", false}, Case{"centre_torso", "centre_torso_explode", true},
          Case{"head", "head_dmg_dmg", true}, Case{"head", "head_explode_dmg", false}}) {
        EXPECT_EQ(worker._mapNameBody(c.search, c.other), c.match) << c.search << " vs " << c.other;
    }
}

TEST_F(BodyRules, SharedNamesAndDoubleMatchesGiveOneEditPerPair) {
    worker.PartsAsset = inventory({"a_head", "b_head", "a_head"}, 1);
    worker.DonorAsset = inventory({"x_head", "y_arm"}, 100);
    worker._applyBody();
    // a_head's key collects x_head twice (once per parts record of that name);
    // addReplacements still gives one edit per donor record and key.
    EXPECT_EQ(edits(), (QStringList{"x_head -> a_head", "x_head -> b_head", "y_arm -> Blanked"}));
    EXPECT_EQ(worker.emipGen->editToWrite[0].data, QByteArray("a_head"));
    EXPECT_EQ(worker.emipGen->editToWrite[2].data, QByteArray("BLANK"));
}

TEST_F(BodyRules, PartsNameWithoutUnderscoreIsLoggedAndSkipped) {
    worker.PartsAsset = inventory({"hull", "a_head"}, 1);
    worker.DonorAsset = inventory({"x_head"}, 100);
    worker._applyBody();
    EXPECT_EQ(edits(), (QStringList{"x_head -> a_head"}));
    const QStringList lines = log().split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(") SearchName Exception:"));
    EXPECT_TRUE(lines[1].endsWith(") Item Name: hull"));
    EXPECT_TRUE(lines[2].contains(") NotFoundError: "));
}

TEST_F(BodyRules, DonorNameWithoutUnderscoreFailsOnceAPartsRecordReachesIt) {
    worker.PartsAsset = inventory({"a_head"}, 1);
    worker.DonorAsset = inventory({"hull"}, 100);
    EXPECT_THROW(worker._applyBody(), cairn::NotFoundError);
    EXPECT_TRUE(worker.emipGen->editToWrite.isEmpty());

    worker.PartsAsset = inventory({}, 1);
    worker._applyBody();
    EXPECT_EQ(edits(), (QStringList{"hull -> Blanked"}));
}

TEST(MeshFilter, LastSegmentPrefixesSelectWeaponMeshes) {
    auto data = inventory({"x_ehx", "x_ahead", "a_b_", "eh", "x_pcone1", "x_pCone1", "x_upper", "x_leftarm"}, 1);
    auto names = [](const QList<ObjectData>& records) {
        QStringList out;
        for (const auto& r : records) out << r.name;
        return out;
    };
    EXPECT_EQ(names(data->getObjectsFiltered(BkProcessor::weaponsFilter, true)),
              (QStringList{"x_ehx", "x_ahead", "eh"}));
    EXPECT_EQ(names(data->getObjectsFiltered(BkProcessor::bodyDonorFilter, false)),
              (QStringList{"a_b_", "x_pcone1", "x_upper", "x_leftarm"}));
    EXPECT_EQ(names(data->getObjectsFiltered(BkProcessor::weaponsHbsWhy, true)),
              (QStringList{"x_ehx", "x_ahead", "eh", "x_upper", "x_leftarm"}));
}
