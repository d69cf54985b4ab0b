/*
 * Tests that a bundle written under a new name carries that name throughout: in its text, file
 * names, bone hashes, container paths and references between files. The fixture writes a synthetic
 * donor into a temporary directory of its own and loads it from disk. The tests hand that donor, a
 * rename and sometimes replacement objects to write_renamed_bundle, then load the output again and
 * look its objects up by m_Name. Refusals are compared with the expected message and must leave no
 * output behind. The last test runs the same path over real bundles when a corpus directory is
 * present.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>

#include "cairn/bundle_rename.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_encoder.hpp"
#include "cairn/whole_object.hpp"
#include "fixtures/failure.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/serialized_writer.hpp"

using namespace cairn;
namespace fs = std::filesystem;
using fixtures::failure;

namespace {

// Serves as the node name, as both parts of the stream paths and as the stem of the resource node,
// so one changed file name has to show up in all of these places.
const std::string kDonorFile = "CAB-0123456789abcdef0123456789abcdef";

// A donor whose bundle, prefabs, meshes and bones carry "atlas": two
// prefabs in the container, a skinned mesh whose bones are the prefab's
// game objects, and a mesh and a texture streamed from the bundle's resource
// file.
fixtures::MechBundle atlas_donor() {
    fixtures::MechBundle bundle;
    // The bundle name is lower case while the prefab and body mesh spell the same words in mixed
    // case, so a single rename has to match both without regard to case.
    bundle.bundle_name = "chrprfmech_atlasbase-001";
    bundle.asset_name = kDonorFile;
    // The second bone is given as a path whose two parts both hold the old name, so its hash
    // depends on both being renamed. "plain_part" does not hold it and must come through
    // unchanged.
    bundle.meshes = {
        {"chrPrfMech_atlasBase-001_body", {4, 6, 1, 2}, {}, {"Atlas_hip", "chrPrfMech_atlasBase-001/atlas_arm"}},
        {"atlas_streamed", {3, 3}, "archive:/" + kDonorFile + "/" + kDonorFile + ".resS"},
        {"plain_part", {3, 3}},
    };
    // The second prefab has nothing to rename. It shows that objects without the old name keep
    // theirs although they are written into the same file.
    bundle.weapons = {
        {"chrPrfMech_atlasBase-001", "", {{"Atlas_hip", "chrPrfMech_atlasBase-001_body"}, {"atlas_arm", ""}}},
        {"chrPrfWeap_base", "", {{"gun", "plain_part"}}},
    };
    bundle.textures = {{"atlas_skin", "archive:/" + kDonorFile + "/" + kDonorFile + ".resS", 64}};
    // Becomes the second node of the bundle, after the serialized file; the tests rely on that
    // order when they index nodes and assets.
    bundle.resources = {{kDonorFile + ".resS", Bytes(64, 7)}};
    return bundle;
}

// Gives a test a fresh donor, loaded from a file rather than from memory, because the refusal
// messages quote the donor's path.
class RenamedBundle : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter separates tests within one process and the process ID separates processes
        // running in parallel, so no two fixtures share a directory.
        static std::atomic<int> counter = 0;
        dir = fs::temp_directory_path() /
              ("cairn-rename-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir);
        donor_path = dir / "chrprfmech_atlasbase-001";
        atlas_donor().write(donor_path);
        donor = load(std::make_shared<FileStream>(donor_path.string()));
    }
    // The donor member still exists at this point, since members are destroyed after TearDown;
    // POSIX allows a file to be removed while it is open.
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir, donor_path;
    std::shared_ptr<AssetBundle> donor;
    // The new name is one letter shorter than the old one, so renaming shifts string lengths,
    // object sizes and the offsets after them, not just letters in place.
    const cairn::BundleRename atlas_to_wolf{"atlas", "wolf"};
};

// Decodes an object and returns its fields in one form, whether the decoder gives a typed wrapper
// or a plain record. The result is returned by value because the decoded object is local to the
// call.
ValueRecord record_of(const ObjectInfo& info) {
    const ObjectValue value = decode_whole(info).value;
    return value.kind() == ValueKind::Wrapper ? value.as_wrapper().record() : value.as_record();
}

// Maps m_Name to the object that has it. The pointers refer to the asset's own objects, so the
// asset must outlive the map. If two objects share a name, the later one replaces the earlier.
std::map<std::string, const ObjectInfo*> objects_by_name(Asset& asset) {
    std::map<std::string, const ObjectInfo*> named;
    for (const ObjectInfo& info : asset.objects()) {
        const ValueRecord record = record_of(info);
        // A field that is absent gives a null pointer, so objects of types without m_Name are left
        // out of the map instead of failing the lookup.
        if (const ObjectValue* name = record.find("m_Name")) named[name->as_text()] = &info;
    }
    return named;
}

}  // namespace

// The old name is found in any letter case, and the replacement follows the case found there:
// "Atlas" gives "Wolf" and "ATLAS" gives "WOLF". In "atlasBase" the B stays a capital although the
// new word is shorter. A mixture with no clear pattern, "aTlAs", takes the new name as it was
// given. Text without the old name gives nullopt, which differs from text that was renamed.
TEST(RenamedText, TakesTheCasePatternOfEachPlace) {
    const cairn::BundleRename whole{"chrprfmech_atlasbase-001", "chrprfmech_wolfbase-001"};
    const cairn::BundleRename part{"atlas", "wolf"};
    const struct {
        // A reference to one of the two renames above, which outlive the table.
        const cairn::BundleRename& rename;
        std::string text;
        std::optional<std::string> renamed;
    } cases[] = {
        {whole, "chrprfmech_atlasbase-001", "chrprfmech_wolfbase-001"},
        {whole, "chrPrfMech_atlasBase-001", "chrPrfMech_wolfBase-001"},
        {whole, "assets/chrprfmech_atlasbase-001.prefab", "assets/chrprfmech_wolfbase-001.prefab"},
        {whole, "CHRPRFMECH_ATLASBASE-001_arm", "CHRPRFMECH_WOLFBASE-001_arm"},
        {part, "Atlas_hip", "Wolf_hip"},
        {part, "ATLAS and atlas", "WOLF and wolf"},
        {part, "aTlAs", "wolf"},
        {part, "chrPrfWeap_base", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(renamed_text(c.text, c.rename), c.renamed) << c.text;
}

// The new file name is derived from the old file name and the new bundle name without any random
// part. Repeated writes can therefore be identical, while two different renames of one donor get
// different files.
TEST(RenamedFileName, IsOfTheEngineFormAndTheSameEveryTime) {
    const std::string name = renamed_file_name(kDonorFile, "chrprfmech_wolfbase-001");
    EXPECT_TRUE(std::regex_match(name, std::regex("CAB-[0-9a-f]{32}"))) << name;
    EXPECT_EQ(renamed_file_name(kDonorFile, "chrprfmech_wolfbase-001"), name);
    EXPECT_NE(renamed_file_name(kDonorFile, "chrprfmech_foxbase-001"), name);
    // The CRC-32 of zlib and of the engine's bone hashes: "123456789" gives
    // the check value of the standard.
    EXPECT_EQ(bone_name_hash("123456789"), 0xCBF43926u);
}

// Writes the donor as "wolf", loads the result in one environment with the donor, then follows the
// new name through nodes, object names, container, bone hashes and stream paths.
TEST_F(RenamedBundle, GivesTheWrittenBundleItsOwnIdentity) {
    const fs::path out = dir / "chrprfmech_wolfbase-001";
    const RenameReport report = write_renamed_bundle(*donor, atlas_to_wolf, {}, out);
    // GoogleTest evaluates the streamed message only when the check fails, so front() is not
    // reached on an empty list.
    EXPECT_TRUE(report.still_named.empty()) << report.still_named.front();
    // The second argument is the whole new bundle name, "chrprfmech_wolfbase-001", and not the
    // "wolf" of the rename.
    const std::string new_file = renamed_file_name(kDonorFile, "chrprfmech_wolfbase-001");

    auto environment = std::make_shared<UnityEnvironment>();
    AssetBundle& written = environment->load_beside(std::make_shared<FileStream>(out.string()));
    // An ASSERT, because the lines below index both nodes and would read past the end if one were
    // missing.
    ASSERT_EQ(written.nodes.size(), 2u);
    EXPECT_EQ(string_bytes(written.nodes[0].name), new_file);
    EXPECT_EQ(string_bytes(written.nodes[1].name), new_file + ".resS");
    // The donor loads beside it, as the game would load both; the donor
    // twice does not.
    environment->load_beside(std::make_shared<FileStream>(donor_path.string()));
    EXPECT_TRUE(failure([&] {
                    environment->load_beside(std::make_shared<FileStream>(donor_path.string()));
                }).starts_with("FormatError: The bundles "));

    Asset& asset = *written.assets[0];
    const auto named = objects_by_name(asset);
    // Checks that the expected names exist, including the ones that must not change; the loop
    // after it checks that the old name is gone in any letter case. Either check alone would miss
    // a lost object or a leftover name.
    for (const char* name :
         {"chrprfmech_wolfbase-001", "chrPrfMech_wolfBase-001", "chrPrfMech_wolfBase-001_body", "wolf_streamed",
          "wolf_skin", "Wolf_hip", "wolf_arm", "plain_part", "chrPrfWeap_base", "gun"})
        EXPECT_TRUE(named.contains(name)) << name;
    for (const auto& [name, info] : named) EXPECT_EQ(find_ignoring_case(name, "atlas"), std::string::npos) << name;

    const ValueRecord bundle = record_of(*named.at("chrprfmech_wolfbase-001"));
    EXPECT_EQ(bundle.at("m_AssetBundleName").as_text(), "chrprfmech_wolfbase-001");
    std::vector<std::string> keys;
    for (const ObjectValue& entry : bundle.at("m_Container").as_list()) keys.push_back(entry.as_pair().first.as_text());
    // Sorted again: the streamed mesh's path moved from first to third.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "assets/meshes/chrprfmech_wolfbase-001_body.asset", "assets/meshes/plain_part.asset",
                        "assets/meshes/wolf_streamed.asset", "assets/prefabs/chrprfmech_wolfbase-001.prefab",
                        "assets/prefabs/chrprfweap_base.prefab", "assets/textures/wolf_skin.png"}));

    const ValueRecord body = record_of(*named.at("chrPrfMech_wolfBase-001_body"));
    // The hashes cover the whole bone path, so the second is taken of
    // "chrPrfMech_wolfBase-001/wolf_arm" and not of "wolf_arm". Hashes of the old paths would
    // match none of the renamed bones.
    const ValueList hashes = body.at("m_BoneNameHashes").as_list();
    ASSERT_EQ(hashes.size(), 2u);
    EXPECT_EQ(hashes[0].as_int(), bone_name_hash("Wolf_hip"));
    EXPECT_EQ(hashes[1].as_int(), bone_name_hash("chrPrfMech_wolfBase-001/wolf_arm"));
    EXPECT_EQ(body.at("m_RootBoneNameHash").as_int(), bone_name_hash("Wolf_hip"));

    for (const char* name : {"wolf_streamed", "wolf_skin"}) {
        const ValueRecord streamed = record_of(*named.at(name));
        const std::string stream_path(string_bytes(streamed.at("m_StreamData").as_wrapper().record().at("path")));
        EXPECT_EQ(stream_path, "archive:/" + new_file + "/" + new_file + ".resS");
        // Compares pointers: the path must lead to this bundle's own resource, not to that of the
        // donor, which is loaded in the same environment.
        EXPECT_EQ(environment->get_asset(stream_path), written.assets[1].get());
    }

    // Writing again gives the same bytes.
    const fs::path again = dir / "again";
    // The output path differs from the first one, so equal bytes also show that the path does not
    // enter the data.
    write_renamed_bundle(*donor, atlas_to_wolf, {}, again);
    std::ifstream first(out, std::ios::binary), second(again, std::ios::binary);
    // With an end given for both ranges, std::equal is false when the lengths differ, so a file
    // that is merely a prefix of the other fails.
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(first), {}, std::istreambuf_iterator<char>(second), {}));
}

// A replaced texture keeps the donor's name, so it takes the rename as the
// donor's own would; a replaced mesh's name is the parts mesh's and stands.
TEST_F(RenamedBundle, RenamesReplacedObjectsThatKeepTheDonorsName) {
    const auto named = objects_by_name(*donor->assets[0]);
    const ObjectInfo& texture = *named.at("atlas_skin");
    // Kept in a named variable until the write is done, so that the bytes the edit was made from
    // stay alive. They are the donor's own, unchanged, and so still say "atlas_skin".
    const SharedBytes texture_data = texture.shared_stored();
    const ObjectInfo& part = *named.at("plain_part");
    ValueRecord part_record = record_of(part);
    // The new name holds "atlas" on purpose. It differs from the donor's "plain_part", so the
    // rename must leave it as it is.
    part_record.set("m_Name", std::string("atlas_new_part"));
    // Encoded with the donor's own type tree and options, because new data has to decode by that
    // tree before it is written.
    const Bytes part_data =
        encode_object(*part.type_tree(), ObjectValue(part_record), encode_options_for(*donor->assets[0]));
    const Replacements edits{{kDonorFile, texture.path_id, texture.type_id, texture_data.bytes()},
                             {kDonorFile, part.path_id, part.type_id, part_data}};

    const fs::path out = dir / "out";
    write_renamed_bundle(*donor, atlas_to_wolf, edits, out);
    const auto written = load(std::make_shared<FileStream>(out.string()));
    const auto renamed = objects_by_name(*written->assets[0]);
    EXPECT_TRUE(renamed.contains("wolf_skin"));
    EXPECT_FALSE(renamed.contains("atlas_skin"));
    EXPECT_TRUE(renamed.contains("atlas_new_part"));
}

// A second serialized file of the bundle that refers to the renamed one
// follows its new name.
TEST_F(RenamedBundle, ReferencesBetweenTheBundlesFilesFollowTheNewName) {
    const std::string second = "CAB-fedcba9876543210fedcba9876543210";
    const std::string reference = "archive:/" + kDonorFile + "/" + kDonorFile;
    // Starts from the donor's file so that the types and format match, then drops the objects; the
    // reference table is what this test needs.
    fixtures::SerializedFile referring = atlas_donor().serialized_file();
    referring.objects.clear();
    // The first reference names the file that gets a new name; the second points to the engine's
    // built-in resources and must stay as written.
    referring.references = {{"", {}, 0, reference}, {"", {}, 0, "library/unity default resources"}};
    const fs::path two_files = dir / "two_files";
    fixtures::write_file(
        two_files,
        fixtures::UnityFS::of({{kDonorFile, atlas_donor().asset_bytes()}, {second, referring.build()}}).bytes());
    const auto bundle = load(std::make_shared<FileStream>(two_files.string()));
    const fs::path out = dir / "out";
    const RenameReport report = write_renamed_bundle(*bundle, atlas_to_wolf, {}, out);
    // Both files of the bundle get new names, and the plan maps old to new, so the checks below
    // look them up by the old name.
    EXPECT_EQ(report.plan.node_names.size(), 2u);

    const auto written = load(std::make_shared<FileStream>(out.string()));
    const std::string new_file = report.plan.node_names.at(kDonorFile);
    Asset& renamed_second = *written->assets[1];
    EXPECT_EQ(string_bytes(renamed_second.name), report.plan.node_names.at(second));
    // Called for its effect and not its result: the file's tables have to be parsed before
    // asset_refs is read.
    renamed_second.objects();
    // Two references were written but three entries are expected. The written ones start at index
    // 1, since file ID 0 in Unity means the file itself.
    ASSERT_EQ(renamed_second.asset_refs.size(), 3u);
    EXPECT_EQ(string_bytes(std::get<AssetRef>(renamed_second.asset_refs[1]).file_path),
              "archive:/" + new_file + "/" + new_file);
    EXPECT_EQ(string_bytes(std::get<AssetRef>(renamed_second.asset_refs[2]).file_path),
              "library/unity default resources");
}

// Covers names that are empty, that hold either kind of path separator, or that the donor does not
// contain. The messages are compared in full. The name with one backslash appears with two in its
// message, because the message shows it escaped.
TEST_F(RenamedBundle, RefusesNamesThatCannotBeABundleName) {
    const fs::path out = dir / "out";
    const struct {
        cairn::BundleRename rename;
        std::string failure;
    } cases[] = {
        {{"atlas", ""}, "FormatError: The new name of the rename is empty"},
        {{"", "wolf"}, "FormatError: The old name of the rename is empty"},
        {{"atlas", "mechs/wolf"},
         "FormatError: The new name 'mechs/wolf' holds a path separator; a bundle name cannot"},
        {{"atlas", "mechs\\wolf"},
         "FormatError: The new name 'mechs\\\\wolf' holds a path separator; a bundle name "
         "cannot"},
        {{"zebra", "wolf"},
         "NotFoundError: No bundle name, container path or object name of " + repr(donor_path.string()) +
             " holds 'zebra'; check the old name"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failure([&] { write_renamed_bundle(*donor, c.rename, {}, out); }), c.failure);
        // Checked after each case, since all of them share one output path and a file left by one
        // would be blamed on the next.
        EXPECT_FALSE(fs::exists(out));
    }
    // New data that names the renamed file but that no tree describes.
    const Bytes garbage(kDonorFile.begin(), kDonorFile.end());
    // The map is a temporary, but the object it points to belongs to the donor's asset, so the
    // reference stays valid after this line.
    const ObjectInfo& body = *objects_by_name(*donor->assets[0]).at("chrPrfMech_atlasBase-001_body");
    const Replacements edits{{kDonorFile, body.path_id, body.type_id, garbage}};
    // Data that cannot be decoded cannot be renamed field by field, so the write stops instead of
    // leaving the old file name inside it.
    EXPECT_TRUE(failure([&] { write_renamed_bundle(*donor, atlas_to_wolf, edits, out); })
                    .starts_with("FormatError: Cannot rename mesh 'chrPrfMech_atlasBase-001_body' (path ID " +
                                 std::to_string(body.path_id) + ") in " + repr(kDonorFile) +
                                 ": its type tree does not describe it whole"));
    EXPECT_FALSE(fs::exists(out));
}

// Uses write_bundle with explicit node names, the layer below the rename.
TEST_F(RenamedBundle, RefusesNodeNamesThatCollide) {
    const fs::path out = dir / "out";
    WriteOptions options;
    // Differs from the resource node's name in the case of one letter, which still counts as a
    // collision.
    options.node_names = {{kDonorFile, kDonorFile + ".ress"}};
    EXPECT_EQ(failure([&] { write_bundle(*donor, {}, out, options); }),
              "FormatError: The nodes " + repr(kDonorFile) + " and " + repr(kDonorFile + ".resS") +
                  " would both be named " + repr(kDonorFile + ".resS") + "; choose another name");
    // A name the bundle has no node for is an error and is not passed over in silence.
    options.node_names = {{"CAB-none", "CAB-other"}};
    EXPECT_TRUE(failure([&] { write_bundle(*donor, {}, out, options); }).starts_with("NotFoundError: "));
    EXPECT_FALSE(fs::exists(out));
}

// Every corpus bundle with an AssetBundle object, renamed after its own
// bundle name, writes and reads back with no old identity left.
TEST(RenamedBundleCorpus, EveryBundleWithAnAssetBundleObjectRenames) {
    const fs::path corpus = fs::path(GRAFTWELL_SHARED_DIR) / "corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    // One output path serves all bundles in turn and is removed at the end of each round; the
    // corpus itself is not written to.
    const fs::path out = fs::temp_directory_path() / ("cairn-rename-corpus-" + std::to_string(::getpid()));
    int renamed = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string file = entry.path().string();
        if (!entry.is_regular_file() || entry.path().extension() == ".md" || entry.path().extension() == ".tsv")
            continue;
        std::shared_ptr<AssetBundle> bundle;
        // A file that cairn cannot load is not a subject of this test and is skipped. Exceptions
        // of other types are not caught here and fail the test.
        try {
            auto stream = std::make_shared<FileStream>(file);
            if (!is_bundle_file(*stream)) continue;
            bundle = load(stream);
        } catch (const Error&) {
            continue;
        }
        if (!bundle->is_unityfs()) continue;
        std::string name;
        for (const auto& asset : bundle->assets) {
            if (asset->is_resource()) continue;
            // 142 is Unity's class ID for AssetBundle. If several such objects exist, the last one
            // read gives the name.
            for (const ObjectInfo& info : asset->objects())
                if (info.class_id == 142) name = std::string(string_bytes(record_of(info).at("m_AssetBundleName")));
        }
        if (name.empty()) continue;
        SCOPED_TRACE(file);
        // Takes the part after the last slash: "mechs/atlas" gives "atlas". Without a slash, npos
        // + 1 wraps to 0 and the whole name is kept.
        const std::string old_name = name.substr(name.find_last_of('/') + 1);
        // Drops the last character before adding the suffix, so "atlas" becomes "atla_wolf".
        // Adding it to the full name would leave the old name inside the new one, and a search for
        // leftovers would find it.
        const cairn::BundleRename rename{old_name, old_name.substr(0, old_name.size() - 1) + "_wolf"};
        const RenameReport report = write_renamed_bundle(*bundle, rename, {}, out);
        std::cout << entry.path().filename().string() << " | " << rename.old_name << " -> " << rename.new_name << " | "
                  << report.plan.node_names.size() << " nodes, " << report.plan.renamed_objects.size()
                  << " objects renamed | " << report.written.summary() << " | still named:";
        for (const std::string& object : report.still_named) std::cout << " " << object;
        std::cout << '\n';
        // A new environment for each bundle, so that a clash can only come from the donor and its
        // renamed copy.
        auto environment = std::make_shared<UnityEnvironment>();
        environment->load_beside(std::make_shared<FileStream>(file));
        EXPECT_NO_THROW(environment->load_beside(std::make_shared<FileStream>(out.string())));
        fs::remove(out);
        ++renamed;
    }
    // Fails if every file was skipped, since a run that renamed nothing would otherwise pass.
    EXPECT_GT(renamed, 0);
}
