#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

#include "remap/load_worker.h"
#include "cairn/errors.hpp"
#include "engine_fixtures.hpp"
#include "remap/log.h"

using namespace engine_tests;
using fixtures::MechBundle;
using fixtures::WeaponPrefab;

namespace {

constexpr fixtures::MeshGeometry weaponGeometry{8, 12, 1, 0};

class WeaponRules : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString logPath = dir.filePath("GRFWLog.txt");
    GrfwLogger logger{logPath};
    BkProcessor worker{logger};

    void SetUp() override {
        worker.BlankData = QByteArray("BLANK");
        worker.emipGen = std::make_shared<EmipGenerator>(std::nullopt, QStringLiteral("CAB-mech"));
    }
    void setParts(std::initializer_list<const char*> names) {
        worker.PartsAsset = std::make_unique<AssetData>("Mesh", "unused");
        qint64 id = 500;
        for (const char* name : names) {
            ObjectData record;
            record.name = name;
            record.id = id++;
            record.type = 43;
            record.data = QByteArray(name);
            worker.PartsAsset->objects.append(record);
        }
    }
    void setDonor(std::initializer_list<const char*> meshes, std::vector<WeaponPrefab> weapons,
                  bool assetBundleObject = true) {
        MechBundle mech;
        for (const char* name : meshes) mech.meshes.push_back({name, weaponGeometry});
        mech.weapons = std::move(weapons);
        mech.asset_bundle_object = assetBundleObject;
        worker.DonorAsset = std::make_unique<AssetData>("Mesh", writeFile(dir, "donor.bundle", mech.bytes()));
        worker.DonorAsset->load();
        // Keep the prefab entries only: the mesh entries would add a
        // "Disgarding donor asset" record each.
        if (auto& manifest = worker.DonorAsset->bundleManifest)
            manifest->erase(std::remove_if(manifest->begin(), manifest->end(),
                                           [](const ManifestEntry& e) { return e.name.endsWith(".asset"); }),
                            manifest->end());
        logged = readLog(logPath).size();
    }
    QStringList edits() const {
        QStringList out;
        for (const ObjectData& edit : worker.emipGen->editToWrite) out << edit.origName + " -> " + edit.name;
        return out;
    }
    // The records written since the donor was set.
    std::vector<LogRecord> weaponRecords() const {
        const std::vector<LogRecord> all = readLog(logPath);
        return {all.begin() + std::ptrdiff_t(logged), all.end()};
    }
    std::size_t logged = 0;
};

WeaponPrefab prefab(const char* name, const char* container = "") { return {name, container, {}}; }

}  // namespace

TEST_F(WeaponRules, WorkedExampleMatchesByStdThenAltCompareInDonorOrder) {
    struct Case {
        std::initializer_list<const char*> donorMeshes;
        const char* donor;
        const char* how;
    };
    for (const Case& c : {Case{{"old_leftarm_gun_ah1"}, "old_leftarm_gun_ah1", "std"},
                          Case{{"old_leftarm_gun_bh1"}, "old_leftarm_gun_bh1", "alt"},
                          Case{{"old_leftarm_gun_bh1", "old_leftarm_gun_ah1"}, "old_leftarm_gun_bh1", "alt"},
                          Case{{"old_leftarm_gun_ah1", "old_leftarm_gun_bh1"}, "old_leftarm_gun_ah1", "std"}}) {
        SetUp();
        setParts({"new_left_arm_gun_ah1"});
        setDonor(c.donorMeshes, {prefab("chrPrfWeap_old_leftarm_gun_ah1")});
        worker._applyWeapons();
        EXPECT_EQ(edits(), QStringList{QString(c.donor) + " -> new_left_arm_gun_ah1"}) << c.donor;
        EXPECT_EQ(weaponRecords(),
                  (std::vector<LogRecord>{
                      {"INFO", QStringLiteral("Matched using %1 compare: %2 -> leftarm_gun_ah1").arg(c.how, c.donor)}}))
            << c.donor;
    }
}

TEST_F(WeaponRules, DuplicatePairingKeepsTheFirstAndItsDonorCountsAsUnmatched) {
    worker.blankUnmatchedWeapons = true;
    setParts({"new_left_arm_gun_eh1"});
    // Both containers chop to the parts mesh's component name; the prefabs
    // name different donor meshes.
    setDonor({"old_leftarm_gun_eh1", "old_leftarm_gun_mh1"},
             {prefab("chrPrfWeap_old_leftarm_gun_eh1", "assets/a/chrprfweap_x_leftarm_gun_eh1.prefab"),
              prefab("chrPrfWeap_old_leftarm_gun_mh1", "assets/b/chrprfweap_y_leftarm_gun_eh1.prefab")});
    worker._applyWeapons();
    EXPECT_EQ(edits(), (QStringList{"old_leftarm_gun_eh1 -> new_left_arm_gun_eh1", "old_leftarm_gun_mh1 -> Blanked"}));
    EXPECT_EQ(worker.emipGen->editToWrite[1].data, QByteArray("BLANK"));
    EXPECT_EQ(weaponRecords(),
              (std::vector<LogRecord>{
                  {"INFO", "Matched using std compare: old_leftarm_gun_eh1 -> leftarm_gun_eh1"},
                  {"INFO", "Matched using std compare: old_leftarm_gun_mh1 -> leftarm_gun_mh1"},
                  {"WARNING", "Encountered Duplicate Re-Map: assets/b/chrprfweap_y_leftarm_gun_eh1.prefab"},
                  {"INFO", "Blanking un-used weapon prefab: old_leftarm_gun_mh1"},
              }));
}

TEST_F(WeaponRules, AltWeaponPatternRepointsAKeyAndTheEarlierDonorStaysMatched) {
    worker.AltWeaponPattern = true;
    worker.blankUnmatchedWeapons = true;
    setParts({"z_leftarm_gun_eh1"});
    setDonor({"old_leftarm_gun_eh1", "z_leftarm_gun_eh1"}, {prefab("chrPrfWeap_old_leftarm_gun_eh1")});
    worker._applyWeapons();
    EXPECT_EQ(edits(), QStringList{"z_leftarm_gun_eh1 -> z_leftarm_gun_eh1"});
    EXPECT_EQ(weaponRecords(), (std::vector<LogRecord>{
                                   {"INFO", "Matched using std compare: old_leftarm_gun_eh1 -> leftarm_gun_eh1"},
                                   {"INFO", "Found Weapon using alt match: z_leftarm_gun_eh1"},
                               }));
}

TEST_F(WeaponRules, UnpairedEntryLogsItsMissesAtDebugOnlyAfterEnableDebug) {
    for (const bool debug : {false, true}) {
        SetUp();
        if (debug) logger.enableDebug();
        setParts({"new_head"});
        setDonor({}, {prefab("chrPrfWeap_old_gun_eh1")});
        worker._applyWeapons();
        EXPECT_TRUE(edits().isEmpty());
        std::vector<LogRecord> expected{{"INFO", "Disgarding donor asset: gun_eh1, gun_eh1"}};
        if (debug)
            expected.insert(expected.begin(), {{"DEBUG", "Missed mapping to part: gun_eh1"},
                                               {"DEBUG", "Missed mapping to donor: gun_eh1"}});
        EXPECT_EQ(weaponRecords(), expected) << "debug " << debug;
    }
}

TEST_F(WeaponRules, EntryWithEmptyChoppedPrefabNameIsSkippedSilently) {
    logger.enableDebug();
    setParts({"new_gun_eh1"});
    setDonor({}, {prefab("chrPrfWeap_")});
    worker._applyWeapons();
    EXPECT_TRUE(edits().isEmpty());
    EXPECT_TRUE(weaponRecords().empty());
}

TEST_F(WeaponRules, DonorWithoutManifestFailsBeforeAnyEdit) {
    setParts({"new_leftarm_gun_eh1"});
    setDonor({"old_leftarm_gun_eh1"}, {}, false);
    worker.emipGen->editToWrite.append(ObjectData{});
    EXPECT_THROW(worker._applyWeapons(), cairn::NotFoundError);
    EXPECT_EQ(worker.emipGen->editToWrite.size(), 1);
}
