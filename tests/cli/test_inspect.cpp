/*
 * Checks the inspect command, mostly by calling cli::inspect directly on small files built here,
 * and also through the installed program and over a corpus where one is present. Type trees and
 * object data are built separately, so both must give the same fields in the same order. The
 * fixture writes a sample bundle before each of its tests; run() passes arguments to the command
 * and leaves its output in two streams, which the tests read as text lines or parsed JSON. One
 * sample object cannot be decoded, so inspecting the sample returns 1 yet still gives a report.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"
#include "cli/command.hpp"
#include "cli/inspect.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/failure.hpp"
#include "fixtures/serialized_writer.hpp"

namespace fs = std::filesystem;
using cairn::Bytes;
using fixtures::ByteWriter;
using fixtures::TreeNode;

namespace {

// Marks a tree node whose data are padded afterwards. It belongs with the align() in string_bytes:
// with only one of the two, the fields after a string would be read from the wrong offset.
constexpr std::int32_t kAlign = 0x4000;

// A string is a node around an Array of a size and characters. The size -1 stands for a length
// that varies, and the 1 after the Array's first 0 marks it as an array.
TreeNode string_node(std::string name) {
    return {"string", std::move(name),
            -1,       0,
            0,        1,
            0,        {{"Array", "Array", -1, 0, 1, 1, kAlign, {{"int", "size", 4}, {"char", "data", 1}}}}};
}

// The size 12 is the sum of the two fields, 4 + 8, so data for a pointer are always an i32 file ID
// followed by an i64 path ID.
TreeNode pointer_node(std::string name) {
    return {"PPtr<Object>", std::move(name), 12, 0, 0, 1, 0, {{"int", "m_FileID", 4}, {"SInt64", "m_PathID", 8}}};
}

// Padding is counted from the start of this string alone, so the result must be appended at an
// offset that is itself aligned. The callers see to that by writing whole 4-byte and 8-byte
// values, or an align(), before it.
Bytes string_bytes(std::string_view text) {
    return ByteWriter().u32(static_cast<std::uint32_t>(text.size())).raw(text).align().bytes;
}

// A mech-like serialized file in `format`: a mesh, a prefab, an AssetBundle
// object whose container names both, and an object whose data are cut short.
fixtures::SerializedFile sample_file(std::uint32_t format = 17) {
    // The tree has a name and nothing else, so an object of this type decodes whole from
    // string_bytes alone, with no vertex data.
    const TreeNode named_mesh{"Mesh", "Base", -1, 0, 0, 1, 0, {string_node("m_Name")}};
    const TreeNode game_object{"GameObject", "Base", -1, 0, 0, 1, 0, {string_node("m_Name")}};
    const TreeNode asset_info{
        "AssetInfo", "second", -1, 0,
        0,           1,        0,  {{"int", "preloadIndex", 4}, {"int", "preloadSize", 4}, pointer_node("asset")}};
    // A map is stored as an array of pairs, the key first and then the AssetInfo. The manifest
    // bytes below follow this order: key, preloadIndex, preloadSize, file ID, path ID.
    const TreeNode container{
        "map",
        "m_Container",
        -1,
        0,
        0,
        1,
        0,
        {{"Array",
          "Array",
          -1,
          0,
          1,
          1,
          0,
          {{"int", "size", 4}, {"pair", "data", -1, 0, 0, 1, 0, {string_node("first"), asset_info}}}}}};
    const TreeNode asset_bundle{"AssetBundle", "Base", -1, 0, 0, 1, 0, {string_node("m_Name"), container}};
    const TreeNode transform{"Transform", "Base", -1, 0, 0, 1, 0, {{"float", "x", 4}}};

    fixtures::SerializedFile file;
    file.format = format;
    // Objects refer to these entries by position through type_index, so reordering them gives the
    // objects other trees.
    file.types = {{.class_id = 43, .tree = named_mesh},
                  {.class_id = 1, .tree = game_object},
                  {.class_id = 142, .tree = asset_bundle},
                  {.class_id = 4, .tree = transform}};
    // After the bundle name and the entry count 2 come the entries. The first ends in file ID 0
    // and path ID -5, the mesh in this same file; the second in file ID 1 and path ID 77, the
    // numbers both report tests look for.
    ByteWriter manifest;
    manifest.raw(string_bytes("mech")).u32(2);
    manifest.raw(string_bytes("assets/mech/leftarm_eh1.asset")).i32(0).i32(1).i32(0).i64(-5);
    manifest.raw(string_bytes("assets/mech/chrprfweap_gun.prefab")).i32(1).i32(1).i32(1).i64(77);
    // Path ID -5 shows that IDs are signed. The last object has 2 bytes where its tree wants a
    // 4-byte float, which gives the end-of-data error the tests expect.
    file.objects = {{.path_id = -5, .type_index = 0, .data = string_bytes("mech_leftarm_eh1")},
                    {.path_id = 77, .type_index = 1, .data = string_bytes("chrPrfWeap_gun")},
                    {.path_id = 1, .type_index = 2, .data = manifest.bytes},
                    {.path_id = 9, .type_index = 3, .data = {1, 2}}};
    file.references = {
        {.asset_path = "library/unity default resources", .type = 3, .file_path = "archive:/CAB-other/CAB-other"}};
    return file;
}

Bytes sample_bundle() { return fixtures::UnityFS::of({{"CAB-mech", sample_file().build()}}).bytes(); }

// The stream is a temporary that closes at the end of the statement, so the file is complete on
// return and can be opened at once. An existing file is replaced.
void write_file(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Both paths carry the process ID, which keeps test processes running side by side apart. Only the
// bundle is written up front; a test that wants a plain file writes plain_path itself.
class InspectCommand : public ::testing::Test {
protected:
    void SetUp() override {
        path = fs::temp_directory_path() / ("cairn-inspect-" + std::to_string(::getpid()) + ".bundle");
        write_file(path, sample_bundle());
    }
    // Removing a file that does not exist is no error for fs::remove, so tests that never write
    // plain_path need no special case.
    void TearDown() override {
        fs::remove(path);
        fs::remove(plain_path);
    }

    // Both streams are emptied first, so they hold the output of the last call only; a test that
    // needs an earlier output must copy it. The arguments are views, so their strings must live
    // until the call returns.
    int run(std::vector<std::string_view> args) {
        out.str({});
        err.str({});
        return cli::inspect(args, out, err);
    }

    fs::path path;
    fs::path plain_path = fs::temp_directory_path() / ("cairn-inspect-" + std::to_string(::getpid()) + ".assets");
    std::ostringstream out, err;
};

// A file as the editor saves it, for no target platform (-2), with one
// script type whose objects start with their game object and script
// pointers and their name.
fixtures::SerializedFile editor_file() {
    // Returned without objects or references. Each test adds its own objects, with type_index 0
    // for the one type here.
    fixtures::SerializedFile file;
    file.platform = 0xFFFFFFFEu;
    // Object data for this type start with two pointers of 12 bytes each, so the name begins at
    // byte 24.
    const std::vector<TreeNode> fields{pointer_node("m_GameObject"), pointer_node("m_Script"), string_node("m_Name")};
    const TreeNode script{"MonoBehaviour", "Base", -1, 0, 0, 1, 0, fields};
    file.types = {{.class_id = 114, .script_index = 0, .tree = script}};
    return file;
}

// A newline at the end of the text adds no empty last line, and empty text gives an empty list, so
// check for that before taking lines[0].
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST_F(InspectCommand, TextListsAssetsObjectsAndContainerInColumns) {
    const std::string bundle = path.string();
    EXPECT_EQ(run({bundle}), 1);  // the cut-short transform
    const auto lines = lines_of(out.str());

    // Gives the first line that contains the needle, or an empty string when there is none, so a
    // missing row fails the comparison below instead of reading past the end.
    const auto find_line = [&](std::string_view needle) {
        const auto found =
            std::ranges::find_if(lines, [&](const std::string& l) { return l.find(needle) != std::string::npos; });
        return found == lines.end() ? std::string() : *found;
    };
    // The whole row is compared, so the padding between label and value counts too.
    EXPECT_EQ(find_line("Signature"), "Signature       UnityFS");
    EXPECT_EQ(find_line("Target platform"), "  Target platform  WindowsPlayer (2)");
    EXPECT_NE(find_line("archive:/CAB-other/CAB-other").find("library/unity default resources"), std::string::npos);

    // Columns line up under their headings: numbers to the right, text to the left.
    const std::string heading = find_line("Path ID  Type ID");
    const std::string mesh = find_line("mech_leftarm_eh1");
    // Checked first because a missing heading would make the finds below return npos, and two npos
    // values compare equal.
    ASSERT_FALSE(heading.empty());
    // The heading has "Type ID" before "Type", so rfind is needed to reach the later column.
    EXPECT_EQ(mesh.find("Mesh"), heading.rfind("Type"));
    // Both sides are the column just past the text: "-5" is 2 wide and "Path ID" 7, so with the
    // heading at column 0 the number must start at column 5.
    EXPECT_EQ(mesh.find("-5") + 2, heading.find("Path ID") + 7);
    EXPECT_EQ(mesh.find("mech_leftarm_eh1"), heading.find("Name"));
    EXPECT_NE(find_line("chrPrfWeap_gun").find("GameObject"), std::string::npos);
    EXPECT_NE(find_line("Transform").find("! Unexpected end of data"), std::string::npos);

    // The container key is in lower case and the object's name is not, so this needle cannot pick
    // the object's row by mistake.
    const std::string entry = find_line("chrprfweap_gun.prefab");
    EXPECT_TRUE(std::regex_search(entry, std::regex(R"(chrprfweap_gun\.prefab +1 +77$)"))) << entry;
    EXPECT_TRUE(err.str().starts_with("CAB-mech, path ID 9: Unexpected end of data")) << err.str();
}

TEST_F(InspectCommand, JsonHoldsTheSameReport) {
    const std::string bundle = path.string();
    EXPECT_EQ(run({"--json", bundle}), 1);
    const auto report = nlohmann::json::parse(out.str());
    EXPECT_EQ(report["signature"], "UnityFS");
    EXPECT_EQ(report["name"], "CAB-mech");
    const auto& asset = report["assets"].at(0);
    EXPECT_EQ(asset["format"], 17);
    EXPECT_EQ(asset["references"].at(0)["file_path"], "archive:/CAB-other/CAB-other");
    const auto& mesh = asset["objects"].at(0);
    EXPECT_EQ(mesh["path_id"], -5);
    EXPECT_EQ(mesh["type"], "Mesh");
    EXPECT_EQ(mesh["name"], "mech_leftarm_eh1");
    EXPECT_GT(mesh["data_offset"].get<std::int64_t>(), 0);
    // The object that fails keeps its place in the list, with an error and a null name, so the
    // indexes of the others do not shift.
    EXPECT_EQ(asset["objects"].at(3)["error"]["kind"], "FormatError");
    EXPECT_TRUE(asset["objects"].at(3)["name"].is_null());
    const auto& entries = report["containers"].at(0)["entries"];
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(
        entries[1],
        (nlohmann::json{
            {"name", "assets/mech/chrprfweap_gun.prefab"}, {"file_id", 1}, {"path_id", 77}, {"path_id_text", "77"}}));
}

// A plain serialized file, here of the newest layout, opens through
// load_from_file and shows the same objects without a container header.
TEST_F(InspectCommand, OpensPlainSerializedFiles) {
    write_file(plain_path, sample_file(22).build());
    const std::string plain = plain_path.string();
    EXPECT_EQ(run({plain}), 1);  // the cut-short transform
    const auto lines = lines_of(out.str());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Serialized file  " + plain);
    EXPECT_EQ(out.str().find("Signature"), std::string::npos);

    // Here the option follows the file, while the test above puts it first; both orders must work.
    EXPECT_EQ(run({plain, "--json"}), 1);
    const auto report = nlohmann::json::parse(out.str());
    EXPECT_EQ(report["kind"], "serialized file");
    EXPECT_FALSE(report.contains("signature"));
    const auto& asset = report["assets"].at(0);
    // Only the end is compared, which leaves room for a folder in front of the file name.
    EXPECT_TRUE(asset["name"].get<std::string>().ends_with(plain_path.filename().string()));
    EXPECT_EQ(asset["format"], 22);
    EXPECT_EQ(asset["objects"].at(0)["name"], "mech_leftarm_eh1");
    EXPECT_EQ(asset["objects"].at(1)["name"], "chrPrfWeap_gun");
    EXPECT_EQ(report["containers"].at(0)["entries"].size(), 2u);
}

// A player file without type trees: what fits the library's default trees
// decodes whole, the rest is named from its leading fields (a script object
// by the MonoBehaviour fields it starts with) or listed unread. None of it
// is a failure of the file.
TEST_F(InspectCommand, ObjectsWithoutTreesOfTheirOwnAreNamedFromTheirLeadingFields) {
    fixtures::SerializedFile file;
    file.has_type_trees = false;
    file.types = {{.class_id = 1}, {.class_id = 21}, {.class_id = 114, .script_index = 0}};
    // An empty component list, a layer, the name, a tag and the active flag: these are all the
    // fields of a GameObject, so it decodes whole.
    const Bytes game_object = ByteWriter().u32(0).u32(0).raw(string_bytes("Turret")).u16(0).u8(1).bytes;
    // The name comes first and can be read, but the single byte after it does not fit the rest of
    // a Material.
    const Bytes material_of_another_release = ByteWriter().raw(string_bytes("FloorMat")).u8(0xFF).bytes;
    // The first pointer takes 12 bytes and the flag 1, padded from 13 to 16; the script pointer
    // ends at 28, where the name starts. The float after it is the script's own field, so the
    // object is named but not decoded whole.
    const Bytes script_object =
        ByteWriter().i32(0).i64(1).u8(1).align().i32(1).i64(5).raw(string_bytes("Ammo")).f32(3.5f).bytes;
    file.objects = {{.path_id = 1, .type_index = 0, .data = game_object},
                    {.path_id = 2, .type_index = 1, .data = material_of_another_release},
                    {.path_id = 3, .type_index = 2, .data = script_object},
                    {.path_id = 4, .type_index = 0, .data = {1, 2}}};
    write_file(plain_path, file.build());

    testing::internal::CaptureStderr();  // the script type's warning
    const int status = run({plain_path.string(), "--json"});
    // The text is dropped, but the call is needed: it ends the capture, and googletest allows only
    // one capture of standard error at a time.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 0) << err.str();
    const auto report = nlohmann::json::parse(out.str());
    const auto& objects = report["assets"].at(0)["objects"];
    ASSERT_EQ(objects.size(), 4u);
    const std::vector<std::array<std::string, 3>> expected{{"GameObject", "whole", "Turret"},
                                                           {"Material", "name", "FloorMat"},
                                                           {"MonoBehaviour", "name", "Ammo"},
                                                           {"GameObject", "none", "null"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& object = objects[i];
        const std::string name = object["name"].is_null() ? "null" : object["name"].get<std::string>();
        EXPECT_EQ((std::array<std::string, 3>{object["type"], object["decoded"], name}), expected[i]) << object;
        EXPECT_FALSE(object["own_tree"].get<bool>());
        EXPECT_FALSE(object.contains("error"));
        // Only the first object decodes whole. The others say why they did not under "misfit",
        // which is kept apart from "error" and leaves the status at 0.
        EXPECT_EQ(object.contains("misfit"), i > 0);
    }

    testing::internal::CaptureStderr();
    run({plain_path.string()});
    testing::internal::GetCapturedStderr();
    EXPECT_NE(out.str().find("The file holds no type tree for 4 of its objects"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("engine 2018.4.36f1"), std::string::npos);
}

// The library's warnings reach the command's error output, marked as such,
// and nothing else writes to the process's standard error.
TEST_F(InspectCommand, LibraryWarningsGoToTheErrorOutput) {
    fixtures::SerializedFile file;
    file.has_type_trees = false;
    // The file brings no tree for this class and the library has no default one for the ID, which
    // is what raises the warning expected below.
    file.types = {{.class_id = 999999}};
    file.objects = {{.path_id = 1, .type_index = 0, .data = {1, 2}}};
    write_file(plain_path, file.build());
    testing::internal::CaptureStderr();
    run({plain_path.string()});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(err.str().starts_with("warning: 999999 absent from structs.dat\n")) << err.str();
}

// The editor saves scenes and prefabs for no target platform (-2); their
// script objects show the engine class, not their script type's own ID.
TEST_F(InspectCommand, EditorFilesOpenAndScriptObjectsShowTheirEngineClass) {
    fixtures::SerializedFile file = editor_file();
    const Bytes null_pointers = ByteWriter().i32(0).i64(0).i32(0).i64(0).bytes;
    file.objects = {
        {.path_id = 3, .type_index = 0, .data = ByteWriter().raw(null_pointers).raw(string_bytes("Ammo")).bytes}};
    write_file(plain_path, file.build());

    EXPECT_EQ(run({plain_path.string(), "--json"}), 0) << err.str();
    // Copied by value, because the parsed report is a temporary that ends with this statement and
    // a reference into it would dangle.
    const auto asset = nlohmann::json::parse(out.str())["assets"].at(0);
    EXPECT_EQ(asset["target_platform"], "NoTarget");
    EXPECT_EQ(asset["target_platform_id"], -2);
    const auto& object = asset["objects"].at(0);
    EXPECT_EQ(object["name"], "Ammo");
    EXPECT_EQ(object["class_id"], 114);
    EXPECT_EQ(object["type_id"], -2);
}

// Editor files point their scripts into files that are not loaded (the
// engine's built-in resources, a project asset known only by its GUID): the
// objects still read whole, and only their script class is unknown, which
// the row says with the reason.
TEST_F(InspectCommand, ScriptClassesInFilesThatAreNotThereAreUnknownWithTheReason) {
    fixtures::SerializedFile file = editor_file();
    // The file ID counts the references below from 1, so 1 picks the first of them and 2 the
    // second; the game object pointer is null.
    const auto script_object = [&](std::int32_t file_id, std::string_view name) {
        return ByteWriter().i32(0).i64(0).i32(file_id).i64(11500000).raw(string_bytes(name)).bytes;
    };
    file.objects = {{.path_id = 3, .type_index = 0, .data = script_object(1, "Camera rig")},
                    {.path_id = 4, .type_index = 0, .data = script_object(2, "Ammo")}};
    file.references = {{.asset_path = "", .type = 0, .file_path = "library/unity default resources"},
                       {.asset_path = "", .type = 3, .file_path = ""}};
    write_file(plain_path, file.build());

    // An unknown script class is no failure: the status is 0 and nothing goes to the error output.
    EXPECT_EQ(run({plain_path.string()}), 0) << err.str();
    EXPECT_EQ(err.str(), "");
    const auto lines = lines_of(out.str());
    const auto row = [&](std::string_view name) {
        const auto found =
            std::ranges::find_if(lines, [&](const std::string& l) { return l.find(name) != std::string::npos; });
        return found == lines.end() ? std::string() : *found;
    };
    // The anchors hold the pattern to the whole row: path ID 3, a negative type ID, class 114, a
    // question mark for the type, then the name with the reason.
    EXPECT_TRUE(std::regex_search(
        row("Camera rig"),
        std::regex(
            R"(^ +3 +-\d+ +114 +\? .* whole +Camera rig \(type unknown: No such asset: 'library/unity default resources'\)$)")))
        << out.str();
    EXPECT_TRUE(std::regex_search(row("Ammo"), std::regex(R"(whole +Ammo \(type unknown: No such asset: ''\)$)")))
        << out.str();

    EXPECT_EQ(run({plain_path.string(), "--json"}), 0) << err.str();
    const auto report = nlohmann::json::parse(out.str());
    const auto& object = report["assets"].at(0)["objects"].at(0);
    // Where the text shows a question mark, JSON gives null, with the reason under "type_unknown"
    // and no "error".
    EXPECT_TRUE(object["type"].is_null());
    EXPECT_EQ(object["name"], "Camera rig");
    EXPECT_EQ(
        object["type_unknown"],
        (nlohmann::json{{"kind", "NotFoundError"}, {"message", "No such asset: 'library/unity default resources'"}}));
    EXPECT_FALSE(object.contains("error"));
}

TEST_F(InspectCommand, ArgumentsAndBundleFailures) {
    const std::string bundle = path.string();
    for (const auto& args : std::vector<std::vector<std::string_view>>{{}, {"--xml", bundle}})
        EXPECT_THROW(run(args), cli::UsageError);
    // Called directly, the command throws for a file it cannot open; in the program the same
    // failure becomes a message and status 1.
    EXPECT_THROW(run({"/nonexistent/bundle"}), cairn::FileError);
}

// Several bundles load into one environment, as the game loads them: each
// gets its report, and two that hold a serialized file of one name fail.
TEST_F(InspectCommand, SeveralBundlesLoadTogetherUnlessTheyShareAFileName) {
    // The extension is replaced in a copy, so the fixture's own path stays as it was. TearDown
    // does not know these two files, so the test removes them itself.
    const fs::path other = fs::path(path).replace_extension(".other");
    const fs::path copy = fs::path(path).replace_extension(".copy");
    write_file(other, fixtures::UnityFS::of({{"CAB-other", sample_file().build()}}).bytes());
    // Without overwrite_existing, a file left by an earlier run under the same process ID would
    // make the copy throw.
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
    const std::string bundle = path.string();

    // The sample holds an object that fails to decode: status 1 alone and
    // together.
    ASSERT_EQ(run({bundle}), 1);
    // Kept as a copy, since the next run() empties the stream.
    const std::string alone = out.str();
    ASSERT_EQ(run({bundle, other.string()}), 1) << err.str();
    EXPECT_TRUE(out.str().starts_with(alone + "\n")) << out.str();
    EXPECT_NE(out.str().find("CAB-other"), std::string::npos);
    run({bundle, other.string(), "--json"});
    const auto reports = nlohmann::json::parse(out.str());
    // Several bundles give a JSON array with one report each, in the order of the arguments, where
    // a single bundle gives a plain object.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]["name"], "CAB-other");

    // The same path given twice and a copy under another path must fail alike, since what clashes
    // is the serialized file name inside.
    for (const auto& second : {bundle, copy.string()}) {
        const std::string message = fixtures::failure([&] { run({bundle, second}); });
        EXPECT_TRUE(message.starts_with("FormatError: The bundles ")) << message;
        EXPECT_NE(message.find(cairn::repr(bundle)), std::string::npos) << message;
        EXPECT_NE(message.find(cairn::repr(second)), std::string::npos) << message;
        EXPECT_NE(message.find("'CAB-mech'"), std::string::npos) << message;
    }
    fs::remove(other);
    fs::remove(copy);
}

// The installed program: exit statuses and failure lines.
TEST_F(InspectCommand, ProgramReportsKindAndMessage) {
    // popen reads standard output only, so 2>&1 brings the failure lines into the same text.
    const auto run_program = [](const std::string& arguments) {
        const std::string command = std::string(GRAFTWELL_CLI) + " " + arguments + " 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        std::array<char, 4096> buffer;
        // Reading goes on until nothing is left, so output longer than the 4096-byte buffer is
        // kept whole and the program is not held up by a full pipe.
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            output.append(buffer.data(), got);
        // pclose returns a wait status, not the exit code: an exit with 1 arrives as 256 on Linux,
        // and WEXITSTATUS turns it back into 1.
        const int status = ::pclose(pipe);
        return std::pair{WEXITSTATUS(status), output};
    };
    EXPECT_EQ(run_program("").first, 64);
    EXPECT_EQ(run_program("frob").first, 64);
    EXPECT_EQ(run_program("inspect").first, 64);
    const auto [missing_status, missing_output] = run_program("inspect /nonexistent/bundle");
    EXPECT_EQ(missing_status, 1);
    // The whole output is compared, so the failure must be this one line and nothing more.
    EXPECT_EQ(missing_output, "graftwell-cli inspect: Cannot open '/nonexistent/bundle': No such file or directory\n");
    EXPECT_EQ(run_program("--help").first, 0);
}

// Every corpus bundle that holds meshes, of every serialized format: inspect
// names each mesh the corpus notes list.
TEST(InspectCorpus, NamesEveryMeshOfTheCorpusBundles) {
    const fs::path corpus = fs::path(GRAFTWELL_SHARED_DIR) / "corpus";
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "no corpus at " << corpus;
    // The group takes everything up to the next bar: "Mesh objects: 2 e.g. head; arm | ..." gives
    // "head; arm ", which is split at the semicolons and trimmed below.
    const std::regex meshes_note(R"(Mesh objects: \d+ e\.g\. ([^|]*))");
    int inspected = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::smatch meshes;
        if (!std::regex_search(line, meshes, meshes_note)) continue;
        const std::string file = (corpus / line.substr(0, line.find('\t'))).string();
        SCOPED_TRACE(file);
        std::ostringstream out, err;
        const std::vector<std::string_view> args{file, "--json"};
        ASSERT_EQ(cli::inspect(args, out, err), 0) << err.str();
        const auto report = nlohmann::json::parse(out.str());
        std::set<std::string> names;
        for (const auto& asset : report["assets"])
            for (const auto& object : asset.value("objects", nlohmann::json::array()))
                if (object["type"] == "Mesh") names.insert(object["name"].get<std::string>());
        std::istringstream listed(meshes[1].str());
        for (std::string name; std::getline(listed, name, ';');) {
            // A piece of blanks only becomes empty here: the first erase removes all of it, and in
            // the second npos + 1 wraps to 0.
            name.erase(0, name.find_first_not_of(' '));
            name.erase(name.find_last_not_of(' ') + 1);
            EXPECT_TRUE(names.contains(name)) << name;
        }
        ++inspected;
    }
    // Without this, a manifest in which no line matches the pattern would pass with nothing
    // checked.
    EXPECT_GT(inspected, 0);
}

// Every corpus file, bundle or plain serialized file, of every engine
// release: inspect lists as many objects and container entries as the
// corpus notes give, and every container entry of the file's own objects
// names one of them. No object fails and every one has a type: bundles
// decode every object whole; the two plain files are player data without
// type trees, whose objects that do not fit the library's default trees are
// named from their leading fields.
TEST(InspectCorpus, ListsEveryObjectOfEveryCorpusFile) {
    const fs::path corpus = fs::path(GRAFTWELL_SHARED_DIR) / "corpus";
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "no corpus at " << corpus;
    const std::regex objects_note(R"(serialized fmt \d+, (\d+) objects)");
    const std::regex container_note(R"(m_Container (\d+) entries)");
    int inspected = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::smatch objects_noted, container_noted;
        if (!std::regex_search(line, objects_noted, objects_note)) continue;
        const std::string file = (corpus / line.substr(0, line.find('\t'))).string();
        SCOPED_TRACE(file);
        std::ostringstream out, err;
        const std::vector<std::string_view> args{file, "--json"};
        testing::internal::CaptureStderr();  // the player files' warnings of script types without trees
        const int status = cli::inspect(args, out, err);
        testing::internal::GetCapturedStderr();
        const auto report = nlohmann::json::parse(out.str());
        const bool bundle = report["kind"] == "bundle";
        EXPECT_EQ(status, 0) << err.str();

        std::size_t objects = 0;
        // Path IDs are unique only within one serialized file, so they are kept by file and a
        // container is checked against its own file's set.
        std::map<std::string, std::set<std::int64_t>> path_ids;  // by asset file
        for (const auto& asset : report["assets"]) {
            for (const auto& object : asset.value("objects", nlohmann::json::array())) {
                ++objects;
                path_ids[asset["name"]].insert(object["path_id"].get<std::int64_t>());
                EXPECT_TRUE(object["type"].is_string()) << object;
                EXPECT_FALSE(object.contains("error")) << object;
                if (bundle) EXPECT_EQ(object["decoded"], "whole") << object;
            }
        }
        // The count runs over all serialized files in the bundle, not just the first.
        EXPECT_EQ(objects, std::stoul(objects_noted[1]));
        std::size_t entries = 0;
        for (const auto& container : report["containers"]) {
            const auto& own = path_ids[container["asset"]];
            for (const auto& entry : container["entries"]) {
                // Null entries and those that point into other files count too; only the check
                // against the file's own objects leaves them out.
                ++entries;
                // File ID 0 with path ID 0 is a null pointer (a scene's entry).
                if (entry["file_id"] == 0 && entry["path_id"] != 0)
                    EXPECT_TRUE(own.contains(entry["path_id"].get<std::int64_t>())) << entry;
            }
        }
        // Not every line has to note a container; without a note the entry count is not compared.
        if (std::regex_search(line, container_noted, container_note))
            EXPECT_EQ(entries, std::stoul(container_noted[1]));
        ++inspected;
    }
    EXPECT_GE(inspected, 15);
}
