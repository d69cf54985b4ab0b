#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cairn/bundle_rename.hpp"
#include "cairn/environment.hpp"
#include "cairn/strings.hpp"
#include "cli_run.hpp"
#include "fixtures/mech_demo.hpp"
#include "remap/byte_arrays.h"
#include "remap/edit_list.h"
#include "remap/emip_writer.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t kMesh = 43;

using clitest::CliRun;
using clitest::inspectJson;
using clitest::readText;

// graftwell-cli in a temporary directory holding the demo's bundles.
class ApplyCommand : public ::testing::Test {
protected:
    // Must stay the first member: members are initialized in declaration order, and the ones below
    // call dir.filePath while the fixture is being built.
    QTemporaryDir dir;
    QString parts = write(fixtures::demo_parts_file, fixtures::demo_parts_bundle().bytes());
    QString donor = write(fixtures::demo_donor_file, fixtures::demo_donor_bundle().bytes());
    QString blank = write(fixtures::demo_blank_file, fixtures::demo_blank_mesh());
    QString package = dir.filePath("demo.emip");
    QString out = dir.filePath("patched.bundle");

    QString write(const char* name, const cairn::Bytes& bytes) {
        fixtures::write_file(dir.filePath(name).toStdString(), bytes);
        return dir.filePath(name);
    }
    // The leading space lets options and paths be joined with plain +. The path itself must hold
    // no single quote, which would end the quoting.
    static std::string quoted(const QString& path) { return " '" + path.toStdString() + "'"; }
    CliRun run(const std::string& arguments) const { return clitest::runCli(arguments, dir.path()); }
    // Has to run before apply, and returns void because ASSERT_EQ leaves the function with a bare
    // return.
    void makePackage() {
        const CliRun r = run("remap --parts" + quoted(parts) + " --donor" + quoted(donor) + " --blank" + quoted(blank) +
                             " --out" + quoted(package));
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

// The IDs keep the report's order, so comparing two results also compares object order. Assets
// without an objects list add nothing.
std::vector<std::int64_t> pathIds(const nlohmann::json& report) {
    std::vector<std::int64_t> ids;
    for (const auto& asset : report.at("assets"))
        if (asset.contains("objects"))
            for (const auto& object : asset["objects"]) ids.push_back(object.at("path_id"));
    return ids;
}

}  // namespace

// The demo end to end: remap writes the package, apply writes the bundle,
// and inspect finds the parts meshes' names where the donor's were.
TEST_F(ApplyCommand, AppliesTheDemoPackageAndInspectShowsTheNewMeshes) {
    makePackage();
    const CliRun r = run("apply" + quoted(package) + " --out" + quoted(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Wrote " + out.toStdString() + ": 54 objects, 15 replaced, verified\n");

    const auto [status, report] = inspectJson(out.toStdString());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pathIds(report), pathIds(inspectJson(donor.toStdString()).second));
    auto names = clitest::objectNames(report);
    EXPECT_EQ(names[2], "newmech_head");
    EXPECT_EQ(names[18], "newmech_right_torso_srm_bh2");
    EXPECT_EQ(names[6], "");  // blanked
}

// The mod's texts come first, each on one line: whatever characters the
// package holds, none reaches the terminal as a control character.
// --rename writes a bundle with an identity of its own: inspect loads it
// beside the donor, as the game would, and finds the new names.
TEST_F(ApplyCommand, RenameWritesABundleThatLoadsBesideTheDonor) {
    makePackage();
    const QString renamed = dir.filePath("chrprfmech_wolfbase-001");
    const CliRun r = run("apply" + quoted(package) + " --out" + quoted(renamed) + " --rename oldmech=wolf");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string newFile =
        cairn::renamed_file_name("CAB-6f6c646d6563685f646f6e6f72303031", "chrprfmech_wolfbase-001");
    // The two textures are renamed too, and the resource file they stream
    // from follows the serialized file's new name.
    EXPECT_EQ(r.out, "Wrote " + renamed.toStdString() + ": 54 objects, 30 replaced, verified\n" +
                         "Renamed oldmech to wolf: 15 objects, CAB-6f6c646d6563685f646f6e6f72303031 to " + newFile +
                         ", CAB-6f6c646d6563685f646f6e6f72303031.resS to " + newFile + ".resS\n");
    EXPECT_EQ(r.err, "");

    const CliRun both = run("inspect" + quoted(donor) + quoted(renamed) + " --json");
    ASSERT_EQ(both.status, 0) << both.err;
    const auto reports = nlohmann::json::parse(both.out);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]["name"], newFile);
    const std::string listed = reports[1].dump();
    EXPECT_NE(listed.find("chrprfweap_wolf_leftarm_laser_eh1"), std::string::npos);
    EXPECT_EQ(cairn::find_ignoring_case(listed, "oldmech"), std::string::npos);
    EXPECT_NE(run("inspect" + quoted(donor) + quoted(donor)).err.find("both hold the serialized file"),
              std::string::npos);
}

TEST_F(ApplyCommand, PrintsTheModTextsWithTheirControlCharactersEscaped) {
    const CliRun made = run("remap --parts" + quoted(parts) + " --donor" + quoted(donor) + " --out" + quoted(package) +
                            " --mod-name 'Atlas' --mod-description 'two\nlines\x1b[2J'");
    ASSERT_EQ(made.status, 0) << made.err;
    const CliRun r = run("apply" + quoted(package) + " --out" + quoted(out));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Mod: Atlas\nDescription: two\\nlines\\x1b[2J\nWrote ")) << r.out;
}

// A package whose recorded donor has moved names it in the failure; --bundle
// gives the new place.
TEST_F(ApplyCommand, BundleOptionReplacesTheRecordedDonorPath) {
    makePackage();
    const QString moved = dir.filePath("moved.bundle");
    // The package still records the old path, so apply without --bundle has to fail on opening it.
    ASSERT_TRUE(QFile::rename(donor, moved));
    const CliRun missing = run("apply" + quoted(package) + " --out" + quoted(out));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("graftwell-cli apply: Cannot open '" + donor.toStdString() + "'"), std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("give its path with --bundle DONOR"), std::string::npos) << missing.err;
    EXPECT_FALSE(QFile::exists(out));

    const CliRun r =
        run("apply" + quoted(package) + " --out" + quoted(out) + " --bundle" + quoted(moved) + " --compression=lzma");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("15 replaced, verified"), std::string::npos);
}

// A failure exits with status 1, an output that cannot be written with 4
// (as remap's), wrong arguments with 64; none writes anything.
TEST_F(ApplyCommand, FailuresExitWithTheirStatusAndWriteNothing) {
    makePackage();
    const QByteArray whole = [&] {
        QFile file(package);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const auto packageOf = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return dir.filePath(name);
    };
    // The same edits for another asset file name (same length).
    QByteArray otherAsset = whole;
    otherAsset.replace("CAB-6f6c", "CAB-0000");
    write("patched.bundle", {'o', 'l', 'd'});
    // A named pipe would wait for a writer if it were opened to be read.
    const QString pipe = dir.filePath("pipe.emip");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Case {
        const char* name;
        std::string arguments;
        int status;
        const char* failure;
        // The --out given; the default `out` when empty.
        QString target = {};
    };
    const Case cases[] = {
        {"a truncated package", "apply" + quoted(packageOf("cut.emip", whole.left(whole.size() - 5))), 1,
         "graftwell-cli apply: The package"},
        {"a named pipe as the package", "apply" + quoted(pipe), 1, "not a regular file"},
        {"no bundle the reader can open", "apply" + quoted(package) + " --bundle" + quoted(blank), 1,
         "graftwell-cli apply: File does not start with b'Unity'"},
        {"edits the bundle refuses", "apply" + quoted(packageOf("other.emip", otherAsset)), 1,
         "graftwell-cli apply: The bundle"},
        {"the donor as output", "apply" + quoted(package) + " --bundle" + quoted(donor), 4,
         "The bundle could not be written: The output", donor},
        {"an output in a missing folder", "apply" + quoted(package), 4, "Nothing was written: cannot write",
         dir.filePath("absent/patched.bundle")},
        {"the package as output", "apply" + quoted(package), 4, "is the package itself; choose another path", package},
        {"no package", "apply", 64, "missing the package"},
        {"an unknown compression", "apply" + quoted(package) + " --compression zip", 64,
         "unknown compression 'zip'; use one of lz4hc, lz4, lzma, none, keep"},
        {"a rename without a new name", "apply" + quoted(package) + " --rename oldmech=", 64,
         "--rename: The new name of the rename is empty"},
        {"a rename to a path", "apply" + quoted(package) + " --rename oldmech=mechs/wolf", 64,
         "--rename: The new name 'mechs/wolf' holds a path separator; a bundle name cannot"},
        {"a rename without =", "apply" + quoted(package) + " --rename oldmech", 64, "--rename needs OLD=NEW"},
        {"a rename of a name the donor lacks", "apply" + quoted(package) + " --rename zebra=wolf", 1,
         "holds 'zebra'; check the old name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run(c.arguments + " --out" + quoted(c.target.isEmpty() ? out : c.target));
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.failure), std::string::npos) << r.err;
        EXPECT_EQ(readText(out), "old");
    }
    EXPECT_TRUE(QByteArray::fromStdString(readText(package)) == whole);
    EXPECT_EQ(run("apply" + quoted(package)).status, 64);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp").size(), 0);
}

// An edit whose data does not decode whole by the donor's own Mesh tree is
// refused, naming the donor mesh, its path ID and what did not fit: empty
// data, and a wrong blank (the parts bundle itself given as the blank mesh).
// The target stays as it was and no file is left behind.
TEST_F(ApplyCommand, RefusesEditsWhoseDataDoesNotDecodeAndWritesNothing) {
    const std::string assetName = fixtures::demo_donor_bundle().asset_name;
    const QString emptyData = dir.filePath("empty-data.emip");
    writeEmipFile({QString::fromStdString(assetName), {MeshEdit{{}, {}, 2, kMesh, {}}}}, donor, emptyData);
    const QString wrongBlank = dir.filePath("wrong-blank.emip");
    ASSERT_EQ(run("remap --parts" + quoted(parts) + " --donor" + quoted(donor) + " --blank" + quoted(parts) + " --out" +
                  quoted(wrongBlank))
                  .status,
              0);
    const std::string fails = "' does not decode by the donor's type tree: ";
    const std::pair<QString, std::string> cases[] = {
        {emptyData, "The new data of mesh 'oldmech_head' (path ID 2) in '" + assetName + fails +
                        "Unexpected end of data: wanted 4 bytes at offset 0, got 0; nothing was written"},
        {wrongBlank, "The new data of mesh 'oldmech_centre_torso_explode' (path ID 6) in '" + assetName + fails +
                         "String of 1953066581 bytes at <string m_Name"},
    };
    write("patched.bundle", {'o', 'l', 'd'});
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const auto& [package, failure] : cases) {
        SCOPED_TRACE(package.toStdString());
        const CliRun r = run("apply" + quoted(package) + " --out" + quoted(out));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("graftwell-cli apply: " + failure), std::string::npos) << r.err;
        EXPECT_EQ(readText(out), "old");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }
}

// Every UnityFS bundle of the corpus that holds meshes, each mesh replaced
// by the bundle's last mesh: the package applies, verifies, and inspect of
// the result lists every object of the donor.
TEST(ApplyCorpus, ReplacesEveryMeshOfEveryCorpusBundle) {
    const fs::path corpus = fs::path(GRAFTWELL_SHARED_DIR) / "corpus";
    std::ifstream manifest(corpus / "MANIFEST.tsv");
    if (!manifest) GTEST_SKIP() << "no corpus at " << corpus;
    std::vector<fs::path> bundles;
    for (std::string line; std::getline(manifest, line);)
        if (line.find("\tUnityFS\t") != std::string::npos && line.find("Mesh objects: 0") == std::string::npos &&
            line.find("Mesh objects:") != std::string::npos)
            bundles.push_back(corpus / line.substr(0, line.find('\t')));
    ASSERT_GE(bundles.size(), 2u);

    QTemporaryDir dir;
    for (const fs::path& path : bundles) {
        SCOPED_TRACE(path.string());
        const auto bundle = cairn::load(std::make_shared<cairn::FileStream>(path.string()));
        const auto& asset = *bundle->assets.front();
        EditList list{QString::fromStdString(std::string(cairn::string_bytes(asset.name))), {}};
        QByteArray lastMesh;
        for (const auto& info : bundle->assets.front()->objects()) {
            if (info.type_id != kMesh) continue;
            lastMesh = byteArrayOf(info.stored_bytes());
            list.edits.append(MeshEdit{{}, {}, info.path_id, info.type_id, {}});
        }
        for (MeshEdit& edit : list.edits) edit.bytes = lastMesh;
        const QString package = dir.filePath("corpus.emip");
        writeEmipFile(list, QString::fromStdString(path.string()), package);
        const std::string out = dir.filePath("corpus.bundle").toStdString();
        const CliRun r = clitest::runCli("apply '" + package.toStdString() + "' --out '" + out + "'", dir.path());
        const std::string said = r.out + r.err;
        ASSERT_EQ(r.status, 0) << said;
        EXPECT_NE(said.find(std::to_string(list.edits.size()) + " replaced, verified"), std::string::npos) << said;
        EXPECT_EQ(pathIds(inspectJson(out).second), pathIds(inspectJson(path.string()).second));
        std::cout << path.filename().string() << ": " << said;
    }
}
