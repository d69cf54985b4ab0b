#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "cairn/errors.hpp"
#include "cli/command.hpp"
#include "cli/inspect.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/serialized_writer.hpp"

namespace fs = std::filesystem;
using cairn::Bytes;
using fixtures::ByteWriter;
using fixtures::TreeNode;

namespace {

constexpr std::int32_t kAlign = 0x4000;

TreeNode string_node(std::string name) {
    return {"string", std::move(name), -1, 0, 0, 1, 0,
            {{"Array", "Array", -1, 0, 1, 1, kAlign, {{"int", "size", 4}, {"char", "data", 1}}}}};
}

TreeNode pointer_node(std::string name) {
    return {"PPtr<Object>", std::move(name), 12, 0, 0, 1, 0, {{"int", "m_FileID", 4}, {"SInt64", "m_PathID", 8}}};
}

Bytes string_bytes(std::string_view text) {
    return ByteWriter().u32(static_cast<std::uint32_t>(text.size())).raw(text).align().bytes;
}

// A mech-like bundle: a mesh, a prefab, an AssetBundle object whose
// container names both, and an object whose data are cut short.
Bytes sample_bundle() {
    const TreeNode named_mesh{"Mesh", "Base", -1, 0, 0, 1, 0, {string_node("m_Name")}};
    const TreeNode game_object{"GameObject", "Base", -1, 0, 0, 1, 0, {string_node("m_Name")}};
    const TreeNode asset_info{"AssetInfo", "second", -1, 0, 0, 1, 0,
                              {{"int", "preloadIndex", 4}, {"int", "preloadSize", 4}, pointer_node("asset")}};
    const TreeNode container{"map", "m_Container", -1, 0, 0, 1, 0,
                             {{"Array", "Array", -1, 0, 1, 1, 0,
                               {{"int", "size", 4}, {"pair", "data", -1, 0, 0, 1, 0, {string_node("first"), asset_info}}}}}};
    const TreeNode asset_bundle{"AssetBundle", "Base", -1, 0, 0, 1, 0, {string_node("m_Name"), container}};
    const TreeNode transform{"Transform", "Base", -1, 0, 0, 1, 0, {{"float", "x", 4}}};

    fixtures::SerializedFile file;
    file.types = {{.class_id = 43, .tree = named_mesh},
                  {.class_id = 1, .tree = game_object},
                  {.class_id = 142, .tree = asset_bundle},
                  {.class_id = 4, .tree = transform}};
    ByteWriter manifest;
    manifest.raw(string_bytes("mech")).u32(2);
    manifest.raw(string_bytes("assets/mech/leftarm_eh1.asset")).i32(0).i32(1).i32(0).i64(-5);
    manifest.raw(string_bytes("assets/mech/chrprfweap_gun.prefab")).i32(1).i32(1).i32(1).i64(77);
    file.objects = {{.path_id = -5, .type_index = 0, .data = string_bytes("mech_leftarm_eh1")},
                    {.path_id = 77, .type_index = 1, .data = string_bytes("chrPrfWeap_gun")},
                    {.path_id = 1, .type_index = 2, .data = manifest.bytes},
                    {.path_id = 9, .type_index = 3, .data = {1, 2}}};
    file.references = {{.asset_path = "library/unity default resources", .type = 3,
                        .file_path = "archive:/CAB-other/CAB-other"}};
    return fixtures::UnityFS::of({{"CAB-mech", file.build()}}).bytes();
}

class InspectCommand : public ::testing::Test {
protected:
    void SetUp() override {
        path = fs::temp_directory_path() / ("cairn-inspect-" + std::to_string(::getpid()) + ".bundle");
        const Bytes bytes = sample_bundle();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { fs::remove(path); }

    int run(std::vector<std::string_view> args) {
        out.str({});
        err.str({});
        return cli::inspect(args, out, err);
    }

    fs::path path;
    std::ostringstream out, err;
};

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

    const auto find_line = [&](std::string_view needle) {
        const auto found = std::ranges::find_if(lines, [&](const std::string& l) { return l.find(needle) != std::string::npos; });
        return found == lines.end() ? std::string() : *found;
    };
    EXPECT_EQ(find_line("Signature"), "Signature       UnityFS");
    EXPECT_EQ(find_line("Target platform"), "  Target platform  WindowsPlayer (2)");
    EXPECT_NE(find_line("archive:/CAB-other/CAB-other").find("library/unity default resources"), std::string::npos);

    // Columns line up under their headings: numbers to the right, text to the left.
    const std::string heading = find_line("Path ID  Type ID");
    const std::string mesh = find_line("mech_leftarm_eh1");
    ASSERT_FALSE(heading.empty());
    EXPECT_EQ(mesh.find("Mesh"), heading.rfind("Type"));
    EXPECT_EQ(mesh.find("-5") + 2, heading.find("Path ID") + 7);
    EXPECT_EQ(mesh.find("mech_leftarm_eh1"), heading.find("Name"));
    EXPECT_NE(find_line("chrPrfWeap_gun").find("GameObject"), std::string::npos);
    EXPECT_NE(find_line("Transform").find("! FormatError: Unexpected end of data"), std::string::npos);

    const std::string entry = find_line("chrprfweap_gun.prefab");
    EXPECT_TRUE(std::regex_search(entry, std::regex(R"(chrprfweap_gun\.prefab +1 +77$)"))) << entry;
    EXPECT_TRUE(err.str().starts_with("CAB-mech, path ID 9: FormatError: Unexpected end of data")) << err.str();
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
    EXPECT_EQ(asset["objects"].at(3)["error"]["kind"], "FormatError");
    EXPECT_TRUE(asset["objects"].at(3)["name"].is_null());
    const auto& entries = report["containers"].at(0)["entries"];
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], (nlohmann::json{{"name", "assets/mech/chrprfweap_gun.prefab"}, {"file_id", 1}, {"path_id", 77}}));
}

TEST_F(InspectCommand, ArgumentsAndBundleFailures) {
    const std::string bundle = path.string();
    for (const auto& args : std::vector<std::vector<std::string_view>>{{}, {"--xml", bundle}, {bundle, bundle}})
        EXPECT_THROW(run(args), cli::UsageError);
    EXPECT_THROW(run({"/nonexistent/bundle"}), cairn::FileError);
}

// The installed program: exit statuses and failure lines.
TEST_F(InspectCommand, ProgramReportsKindAndMessage) {
    const auto run_program = [](const std::string& arguments) {
        const std::string command = std::string(GRAFTWELL_CLI) + " " + arguments + " 2>&1";
        std::FILE* pipe = ::popen(command.c_str(), "r");
        std::string output;
        std::array<char, 4096> buffer;
        for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), got);
        const int status = ::pclose(pipe);
        return std::pair{WEXITSTATUS(status), output};
    };
    EXPECT_EQ(run_program("").first, 2);
    EXPECT_EQ(run_program("frob").first, 2);
    EXPECT_EQ(run_program("inspect").first, 2);
    const auto [missing_status, missing_output] = run_program("inspect /nonexistent/bundle");
    EXPECT_EQ(missing_status, 1);
    EXPECT_EQ(missing_output, "FileError: Cannot open '/nonexistent/bundle': No such file or directory\n");
    EXPECT_EQ(run_program("--help").first, 0);
}

// Every corpus bundle of serialized format 17 or below that holds meshes:
// inspect names each mesh the corpus notes list.
TEST(InspectCorpus, NamesEveryMeshOfTheCorpusBundles) {
    const fs::path corpus = fs::path(GRAFTWELL_SHARED_DIR) / "corpus";
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "no corpus at " << corpus;
    const std::regex format_note(R"(serialized fmt (\d+))");
    const std::regex meshes_note(R"(Mesh objects: \d+ e\.g\. ([^|]*))");
    int inspected = 0;
    for (std::string line; std::getline(manifest, line);) {
        std::smatch format, meshes;
        if (!std::regex_search(line, format, format_note) || std::stoi(format[1]) > 17) continue;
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
            name.erase(0, name.find_first_not_of(' '));
            name.erase(name.find_last_not_of(' ') + 1);
            EXPECT_TRUE(names.contains(name)) << name;
        }
        ++inspected;
    }
    EXPECT_GT(inspected, 0);
}
