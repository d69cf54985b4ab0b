#include <gtest/gtest.h>

#include "remap/inventory.h"
#include "cairn/asset.hpp"
#include "cairn/blank_mesh.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "engine_fixtures.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/object_writer.hpp"
#include "fixtures/serialized_writer.hpp"
#include "remap/byte_arrays.h"

using namespace engine_tests;
using fixtures::BuiltObject;
using fixtures::MechBundle;

namespace {

// Type IDs by which the tests pick objects out of a built bundle; they have to equal the ones the
// bundle writer assigns, or the edits below miss their objects.
constexpr std::int32_t meshType = 43;
constexpr std::int32_t scriptType = -2;
constexpr std::int32_t assetBundleType = 142;

// Two meshes and one weapon prefab whose script lists two renderers: one on
// a mount without a mesh, then one on the barrel.
MechBundle gunMech() {
    MechBundle mech;
    mech.meshes = {{"mk2_head", {8, 36, 1, 1}}, {"mk2_leftarm_gun_eh1", {8, 12, 1, 0}}};
    // With the mount first, a walk that stopped at the first renderer would give gun_mount, so an
    // expected gun_barrel shows that the later renderer replaced it.
    mech.weapons = {{"chrPrfWeap_mk2_leftarm_gun_eh1", "", {{"gun_mount", ""}, {"gun_barrel", "mk2_leftarm_gun_eh1"}}}};
    return mech;
}

const ManifestEntry& weaponEntry(const Inventory& inventory) {
    for (const ManifestEntry& entry : *inventory.manifest())
        if (entry.name.contains("chrprfweap")) return entry;
    throw std::runtime_error("no weapon entry");
}

}  // namespace

// The meshes are read in the order of their data, and listed in the table's.
TEST(Inventory, ListsRecordsInTableOrderWhateverTheOrderOfTheirData) {
    MechBundle inOrder = gunMech();
    inOrder.meshes.push_back({"mk2_torso", {8, 12, 1, 0}});
    MechBundle outOfOrder = inOrder;
    outOfOrder.data_in_table_order = false;
    const auto expected = inventoryOf(inOrder.bytes());
    const auto records = inventoryOf(outOfOrder.bytes())->records();
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records, expected->records());
    EXPECT_EQ(records.front().name, QString("mk2_head"));
}

TEST(Inventory, CollectsMeshesWithTheirStoredBytesAndTheManifestWithItsWeaponPrefab) {
    const MechBundle mech = gunMech();
    const auto inventory = inventoryOf(mech.bytes());

    EXPECT_EQ(inventory->name(), QString("CAB-mech"));
    std::vector<BuiltObject> built = mech.objects();
    QVector<MeshRecord> expected;
    for (const BuiltObject& object : built) {
        if (object.type_id != meshType) continue;
        expected << MeshRecord{.name = QString::fromStdString(object.name),
                               .pathId = object.path_id,
                               .typeId = meshType,
                               .assetFile = "CAB-mech",
                               .bytes = byteArrayOf(object.data)};
    }
    ASSERT_EQ(expected.size(), 2);
    EXPECT_EQ(inventory->records(), expected);

    ASSERT_TRUE(inventory->manifest());
    ASSERT_EQ(inventory->manifest()->size(), 3);
    for (const ManifestEntry& entry : *inventory->manifest()) {
        if (entry.name.contains("chrprfweap")) continue;
        EXPECT_TRUE(entry.altMapId.isEmpty()) << entry.name.toStdString();
        EXPECT_TRUE(entry.getAssetName().startsWith("mk2_")) << entry.name.toStdString();
    }
    // The last renderer of the list wins; pointers stay followable after load().
    const ManifestEntry& weapon = weaponEntry(*inventory);
    EXPECT_EQ(weapon.getAssetName(), QString("chrPrfWeap_mk2_leftarm_gun_eh1"));
    EXPECT_EQ(weapon.getMap(), (ManifestMap{"leftarm_gun_eh1", "leftarm_gun_eh1", "gun_barrel"}));
}

// An inventory that keeps no bytes has every record, geometry and manifest
// map of one that does, only with empty bytes. Only one that makes blanks
// has them, each the blank of its mesh read from the bundle again.
TEST(Inventory, WithoutItsBytesAnInventoryKeepsAllElseAndOnlyMakesBlanksWhenAsked) {
    const MechBundle mech = gunMech();
    const auto kept = inventoryOf(mech.bytes());
    const auto bare = inventoryOf(mech.bytes(), {.keepBytes = false, .makeBlanks = true});

    ASSERT_EQ(bare->records().size(), kept->records().size());
    for (int i = 0; i < bare->records().size(); ++i) {
        const MeshRecord& record = bare->records()[i];
        SCOPED_TRACE(record.name.toStdString());
        EXPECT_TRUE(record.bytes.isEmpty());
        MeshRecord withBytes = record;
        withBytes.bytes = kept->records()[i].bytes;
        EXPECT_EQ(withBytes, kept->records()[i]);
        EXPECT_EQ(bare->meshGeometry(record)->positions, kept->meshGeometry(kept->records()[i])->positions);
        EXPECT_EQ(bare->blankMesh(record), byteArrayOf(cairn::make_blank_mesh(bare->objectOf(record))));
        EXPECT_THROW(kept->blankMesh(kept->records()[i]), cairn::NotFoundError);
    }
    EXPECT_EQ(weaponEntry(*bare).getMap(), weaponEntry(*kept).getMap());
}

TEST(Inventory, ARendererThatFailsOrIsAPlainRecordEndsItsListKeepingWhatWasSet) {
    const MechBundle mech = gunMech();
    struct Case {
        const char* what;
        // A function and not a value, because the path ID of the script is known only once the
        // objects are built.
        std::function<cairn::ObjectValue(const std::vector<BuiltObject>&)> middle;
    };
    const Case cases[] = {{"unresolvable pointer",
                           [](const std::vector<BuiltObject>&) {
                               cairn::ObjectPointer missing;
                               // No object of this small bundle has this path ID, so the pointer
                               // leads nowhere.
                               missing.path_id = 9999;
                               return cairn::ObjectValue(missing);
                           }},
                          // The script component decodes as a plain record: it has no game object.
                          {"plain record", [](const std::vector<BuiltObject>& objects) {
                               cairn::ObjectPointer script;
                               for (const auto& object : objects)
                                   if (object.type_id == scriptType) script.path_id = object.path_id;
                               return cairn::ObjectValue(script);
                           }}};
    for (const Case& c : cases) {
        const auto inventory = inventoryOf(editedBundle(mech, [&](std::vector<BuiltObject>& objects) {
            BuiltObject& script = objectOfType(objects, scriptType);
            const cairn::ValueList original = script.record.at("renderers").as_list();
            // The new order is barrel, broken entry, mount. The barrel sets gun_barrel, the broken
            // entry ends the walk, and the mount is not reached; a walk that skipped the broken
            // entry would end with gun_mount instead.
            script.record.set("renderers", cairn::ValueList{original[1], c.middle(objects), original[0]});
        }));
        EXPECT_EQ(weaponEntry(*inventory).altMapId, QString("gun_barrel")) << c.what;
    }
}

// Pointers that lead back into the prefab: the game object lists itself as
// a component, and the barrel's renderer names the prefab as its game object.
// The walk follows each pointer once and ends.
TEST(Inventory, PrefabComponentLoopsEndTheWalk) {
    constexpr std::int32_t gameObjectType = 1, meshRendererType = 23;
    const auto inventory = inventoryOf(editedBundle(gunMech(), [](std::vector<BuiltObject>& objects) {
        BuiltObject* prefab = nullptr;
        for (BuiltObject& object : objects)
            if (object.type_id == gameObjectType && object.name.starts_with("chrPrfWeap_")) prefab = &object;
        // ASSERT_TRUE returns from this lambda only, not from the test, and compiles here because
        // the lambda returns void.
        ASSERT_TRUE(prefab);
        const cairn::ObjectPointer toPrefab{.file_id = 0, .path_id = prefab->path_id};
        cairn::ValueList components = prefab->record.at("m_Component").as_list();
        // Both edits below change records in place and add no object, so the prefab pointer into
        // the vector stays valid.
        components.push_back(cairn::ValueRecord{{"component", toPrefab}});
        prefab->record.set("m_Component", components);
        for (BuiltObject& object : objects)
            if (object.type_id == meshRendererType) object.record.set("m_GameObject", toPrefab);
    }));
    const ManifestEntry& weapon = weaponEntry(*inventory);
    // Every mesh renderer now names the prefab as its game object, so the alternative name is the
    // prefab's full name where it was gun_barrel before.
    EXPECT_EQ(weapon.altMapId, QString("chrPrfWeap_mk2_leftarm_gun_eh1"));
    EXPECT_EQ(weapon.getMap(), (ManifestMap{"leftarm_gun_eh1", "leftarm_gun_eh1", "chrPrfWeap_mk2_leftarm_gun_eh1"}));
}

namespace {

// A mech's bundle with one object stored shorter than it decodes.
struct CutShort {
    cairn::Bytes bundle;
    std::int64_t cutPathId = 0;
};

// The mech's bundle, after `edit` changed its objects, with the first object
// that `cut` picks stored one byte short.
CutShort bundleWithObjectCutShort(const MechBundle& mech, const std::function<void(std::vector<BuiltObject>&)>& edit,
                                  const std::function<bool(const BuiltObject&)>& cut) {
    std::vector<BuiltObject> objects = mech.objects();
    edit(objects);
    fixtures::SerializedFile file = mech.serialized_file();
    CutShort result;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        file.objects[i].data = fixtures::write_object(*objects[i].tree, objects[i].record);
        if (!result.cutPathId && cut(objects[i])) {
            file.objects[i].data.pop_back();
            result.cutPathId = objects[i].path_id;
        }
    }
    if (!result.cutPathId) throw std::invalid_argument("no object to cut short");
    result.bundle = fixtures::UnityFS::of({{mech.asset_name, file.build()}}).bytes();
    return result;
}

// How reading the object of that path ID whole fails, for the user.
std::string readFailureOf(const cairn::Bytes& bundle, std::int64_t pathId) {
    const auto loaded = cairn::load(std::make_shared<cairn::MemoryStream>(bundle, "/nonexistent-test-dir/mech.bundle"));
    try {
        loaded->assets.front()->objects().find(pathId)->read();
    } catch (const cairn::Error& failure) {
        return cairn::explain_failure(failure);
    }
    return "it reads";
}

}  // namespace

// A weapon prefab, and each component it lists, must read whole: one that
// does not fails the load as reading it fails. A game object that is no
// weapon prefab is still named from the fields before the one that fails
// (the last byte of a game object is its m_IsActive, after its m_Name).
TEST(Inventory, PrefabObjectsThatDoNotReadWholeFailTheLoadAsTheirReadingFails) {
    constexpr std::int32_t gameObjectType = 1;
    const std::function<bool(const BuiltObject&)> isPrefab = [](const BuiltObject& object) {
        return object.type_id == gameObjectType && object.name.starts_with("chrPrfWeap_");
    };
    const std::function<bool(const BuiltObject&)> isScript = [](const BuiltObject& object) {
        return object.type_id == scriptType;
    };
    for (const auto& [what, cut] :
         {std::pair{"the weapon prefab", isPrefab}, std::pair{"its script component", isScript}}) {
        const CutShort cutShort = bundleWithObjectCutShort(
            gunMech(), [](std::vector<BuiltObject>&) {}, cut);
        const std::string expected = readFailureOf(cutShort.bundle, cutShort.cutPathId);
        ASSERT_NE(expected, "it reads") << what;
        try {
            inventoryOf(cutShort.bundle);
            ADD_FAILURE() << what << ": the load succeeded";
        } catch (const cairn::Error& failure) {
            EXPECT_EQ(cairn::explain_failure(failure), expected) << what;
        }
    }

    const CutShort notAWeapon = bundleWithObjectCutShort(
        gunMech(),
        [&](std::vector<BuiltObject>& objects) {
            for (BuiltObject& object : objects)
                if (isPrefab(object)) object.record.set("m_Name", std::string("gun_prefab"));
        },
        isPrefab);
    const auto inventory = inventoryOf(notAWeapon.bundle);
    const ManifestEntry& entry = weaponEntry(*inventory);
    EXPECT_EQ(entry.getAssetName(), QString("gun_prefab"));
    EXPECT_EQ(entry.altMapId, QString());
}

TEST(Inventory, NullManifestPointerHasNoAssetNameNoAltMapAndFailsGetMap) {
    const auto inventory = inventoryOf(editedBundle(gunMech(), [](std::vector<BuiltObject>& objects) {
        BuiltObject& assetBundle = objectOfType(objects, assetBundleType);
        cairn::ValueList container = assetBundle.record.at("m_Container").as_list();
        for (cairn::ObjectValue& item : container) {
            // This refers into the item that is overwritten below. That works because the new pair
            // is built whole, from pair.first, before it is assigned.
            const cairn::ValuePair& pair = item.as_pair();
            cairn::ValueRecord info = pair.second.as_record();
            // A default pointer is the null pointer. The entry keeps its name, which is how
            // weaponEntry() still finds it.
            info.set("asset", cairn::ObjectPointer{});
            item = cairn::ValuePair{pair.first, info};
        }
        assetBundle.record.set("m_Container", container);
    }));
    const ManifestEntry& weapon = weaponEntry(*inventory);
    EXPECT_FALSE(weapon.assetId);
    // Qt compares a null and an empty QString as equal, so these two checks accept either.
    EXPECT_EQ(weapon.getAssetName(), QString());
    EXPECT_EQ(weapon.altMapId, QString());
    EXPECT_THROW(weapon.getMap(), cairn::NotFoundError);
}

TEST(Inventory, BundleVariantsChangeOnlyWhatTheyShould) {
    struct Case {
        const char* what;
        std::function<void(MechBundle&)> change;
        QStringList names;
        bool manifest;
    };
    const Case cases[] = {
        {"no AssetBundle object",
         [](MechBundle& m) { m.asset_bundle_object = false; },
         {"mk2_head", "mk2_leftarm_gun_eh1"},
         false},
        {"meshes without m_Name", [](MechBundle& m) { m.mesh_names = false; }, {"", ""}, true},
        {"a resource node beside the asset file",
         [](MechBundle& m) {
             m.resources = {{"CAB-mech.resS", cairn::Bytes(5000, 7)}};
         },
         {"mk2_head", "mk2_leftarm_gun_eh1"},
         true},
    };
    for (const Case& c : cases) {
        MechBundle mech = gunMech();
        c.change(mech);
        const auto inventory = inventoryOf(mech.bytes());
        EXPECT_EQ(namesOf(inventory->records()), c.names) << c.what;
        EXPECT_EQ(inventory->manifest().has_value(), c.manifest) << c.what;
        EXPECT_EQ(inventory->name(), QString("CAB-mech")) << c.what;
    }
}

TEST(Inventory, RawBytesIncludeWhatDecodingLeavesUnread) {
    MechBundle mech;
    mech.meshes = {{"mk2_head", {8, 36, 1, 1}}};
    fixtures::SerializedFile file = mech.serialized_file();
    auto& mesh = file.objects[1];
    mesh.data.insert(mesh.data.end(), {0xde, 0xad, 0xbe, 0xef});
    const auto inventory = inventoryOf(fixtures::UnityFS::of({{mech.asset_name, file.build()}}).bytes());
    ASSERT_EQ(inventory->records().size(), 1);
    EXPECT_EQ(inventory->records()[0].name, QString("mk2_head"));
    EXPECT_EQ(inventory->records()[0].bytes, byteArrayOf(mesh.data));
}

// A blank written by a tree that leaves stored bytes unread would not have
// the layout the engine reads: the load still takes the mesh, but makes no
// blank of it.
TEST(Inventory, AMeshItsTreeDoesNotDescribeWholeGetsNoBlankButLoads) {
    MechBundle mech;
    mech.meshes = {{"mk2_head", {8, 36, 1, 1}}};
    fixtures::SerializedFile file = mech.serialized_file();
    file.objects[1].data.push_back(0);
    const auto inventory =
        inventoryOf(fixtures::UnityFS::of({{mech.asset_name, file.build()}}).bytes(), {.makeBlanks = true});
    ASSERT_EQ(inventory->records().size(), 1);
    EXPECT_THROW(inventory->blankMesh(inventory->records()[0]), cairn::FormatError);
}

TEST(Inventory, LoadFailuresAndAStopRequestLeaveThroughLoad) {
    EXPECT_THROW(Inventory::load(std::make_shared<cairn::FileStream>("/nonexistent-test-dir/absent.bundle"), {}),
                 cairn::FileError);

    EXPECT_THROW(inventoryOf(cairn::Bytes(64, 'x')), cairn::Error);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(inventoryOf(gunMech().bytes(), {.stop = stop.get_token()}), LoadStopped);
}

namespace {

// A bundle on a share that the user gives up on: once the reader is past
// its first 64 KiB, the window asks the load to stop. Counts what it hands
// out.
class ClosedWhileReadingStream final : public cairn::ByteStream {
public:
    ClosedWhileReadingStream(cairn::Bytes bytes, std::stop_source stop)
        : m_inner(std::move(bytes)), m_stop(std::move(stop)) {}

    std::size_t read_into(std::uint8_t* dst, std::size_t n) override {
        const std::size_t got = m_inner.read_into(dst, n);
        delivered += got;
        if (m_inner.tell() > 64 * 1024) m_stop.request_stop();
        return got;
    }
    void seek(std::int64_t offset, int whence) override { m_inner.seek(offset, whence); }
    std::int64_t tell() const override { return m_inner.tell(); }
    std::int64_t size() const override { return m_inner.size(); }

    // Sums the bytes of each read, so a range read twice counts twice.
    std::size_t delivered = 0;

private:
    cairn::MemoryStream m_inner;
    std::stop_source m_stop;
};

}  // namespace

// The bundle is one stored block of about 1 MB, read in one request: the
// stop must be seen inside that read, not only at the next object.
TEST(Inventory, StopRequestedDuringOneLongReadEndsItEarly) {
    MechBundle mech;
    mech.meshes = {{"big_body", {20000, 12, 1, 0}}};
    const cairn::Bytes asset = mech.asset_bytes();
    std::stop_source stop;
    const auto stream = std::make_shared<ClosedWhileReadingStream>(
        fixtures::UnityFS::of({{mech.asset_name, asset}}, asset.size()).bytes(), stop);
    EXPECT_THROW(Inventory::load(stream, {.stop = stop.get_token()}), LoadStopped);
    EXPECT_LT(stream->delivered, std::size_t(stream->size() / 2));
}

TEST(ManifestEntry, ChopModelLowerCasesAndKeepsWhatFollowsTheLastWeaponMarkerAndItsFirstSegment) {
    struct Case {
        std::optional<QString> in;
        const char* chopped;
    };
    // Traced by example: chrprfweap_x_chrprfweap_y_z is cut behind the last marker to y_z and then
    // loses its first segment, leaving z. With nothing but gun behind the marker there is no
    // segment to drop, so gun stays. A name without the marker just loses its first segment, and a
    // repeated .prefab ending goes completely.
    for (const Case& c :
         {Case{"assets/weapons/chrprfweap_old_leftarm_laser_eh1.prefab", "leftarm_laser_eh1"},
          Case{"chrPrfWeap_old_leftarm_laser_eh1", "leftarm_laser_eh1"},
          Case{"old_leftarm_laser_eh1", "leftarm_laser_eh1"}, Case{"chrprfweap_x_chrprfweap_y_z", "z"},
          Case{"chrprfweap_gun", "gun"}, Case{"a_b.prefab.prefab", "b"}, Case{"", ""}, Case{std::nullopt, ""}}) {
        EXPECT_EQ(ManifestEntry::chopModel(c.in), QString(c.chopped)) << c.in.value_or("(absent)").toStdString();
    }
}

// The lookups by path ID and by name give the first record of either, the
// one the previews and the pairing checks take.
TEST(Inventory, NameIsTheFirstNamedSerializedFileAndEachFileKeepsItsOwnRecords) {
    MechBundle first, second;
    first.asset_bundle_object = second.asset_bundle_object = false;
    first.meshes = {{"a_head", {8, 36, 1, 1}}, {"a_arm", {8, 36, 1, 1}}};
    second.meshes = {{"a_arm", {8, 36, 1, 1}}};
    // A resource file listed first is no asset file to name.
    const auto inventory = inventoryOf(
        fixtures::UnityFS::of(
            {{"CAB-second.resS", cairn::Bytes(64, 7)}, {"", first.asset_bytes()}, {"CAB-second", second.asset_bytes()}})
            .bytes());
    EXPECT_EQ(inventory->name(), QString("CAB-second"));
    // Both files number their meshes from path ID 1; neither replaces the other.
    EXPECT_EQ(namesOf(inventory->records()), (QStringList{"a_head", "a_arm", "a_arm"}));
    QStringList files;
    for (const MeshRecord& record : inventory->records()) files << record.assetFile;
    EXPECT_EQ(files, (QStringList{"", "", "CAB-second"}));

    ASSERT_EQ(inventory->records()[2].pathId, inventory->records()[0].pathId);
    EXPECT_EQ(inventory->recordWithPathId(inventory->records()[2].pathId), &inventory->records()[0]);
    // Each file's record leads to its own object; another file's name to none.
    EXPECT_NE(&inventory->objectOf(inventory->records()[2]), &inventory->objectOf(inventory->records()[0]));
    EXPECT_THROW(inventory->objectOf({.pathId = inventory->records()[0].pathId, .assetFile = "CAB-elsewhere"}),
                 cairn::NotFoundError);
    EXPECT_EQ(inventory->recordNamed("a_arm"), &inventory->records()[1]);
    EXPECT_FALSE(inventory->recordNamed("absent_arm"));
    EXPECT_FALSE(inventory->recordWithPathId(999));
}

// The reader's warnings reach the inventory's listener, here a class that has
// neither a tree in the file nor a default one.
TEST(Inventory, ReaderWarningsGoToTheListener) {
    fixtures::SerializedFile file;
    file.has_type_trees = false;
    file.types = {{.class_id = 999999}};
    file.objects = {{.path_id = 1, .type_index = 0, .data = {1, 2}}};
    const cairn::Bytes bundle = fixtures::UnityFS::of({{"CAB-odd", file.build()}}).bytes();
    QStringList warnings;
    Inventory::load(std::make_shared<cairn::MemoryStream>(bundle, "/nonexistent-test-dir/odd.bundle"),
                    {.onWarning = [&](const QString& warning) { warnings.append(warning); }});
    EXPECT_EQ(warnings, QStringList{QStringLiteral("999999 absent from structs.dat")});
}
