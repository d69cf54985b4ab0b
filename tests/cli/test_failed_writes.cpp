// Every writer of graftwell-cli, made to fail by a file size limit: each says
// why and fails, and the file already at its target stays as it was.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "cli_run.hpp"
#include "fixtures/mech_demo.hpp"
#include "fixtures/mech_bundle.hpp"

namespace fs = std::filesystem;

namespace {

// Every file below `folder`, hidden ones too, with its content.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().string()] = clitest::readText(QString::fromStdString(entry.path().string()));
    return files;
}

TEST(FailedWrites, EveryWriterFailsWithTheReasonAndLeavesTheTargetAsItWas) {
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    const std::string parts = path(fixtures::demo_parts_file), donor = path(fixtures::demo_donor_file),
                      blank = path(fixtures::demo_blank_file), package = path("demo.emip");
    fixtures::write_file(parts, fixtures::demo_parts_bundle().bytes());
    fixtures::write_file(donor, fixtures::demo_donor_bundle().bytes());
    fixtures::write_file(blank, fixtures::demo_blank_mesh());
    const std::vector<std::string> load{"remap", "--parts", parts, "--donor", donor, "--blank", blank};
    // The parameter is a copy of the caller's arguments, so each call returns a fresh list and
    // load stays as it is: with --out and a path added to the seven entries of load, the result
    // has nine, the command name first.
    auto withLoad = [&](std::vector<std::string> more) {
        more.insert(more.begin(), load.begin(), load.end());
        return more;
    };
    // The package written here is the input of the apply case, so the cases below cannot all run
    // without it and a failure ends the test.
    ASSERT_EQ(clitest::runCliWithFileSizeLimit(withLoad({"--out", package}), 1 << 20).status, 0);
    // The OBJ and PNG cases put an old file into these folders before the program runs, so both
    // must exist by then.
    fs::create_directories(path("obj"));
    fs::create_directories(path("png"));

    struct Case {
        const char* writer;
        std::vector<std::string> arguments;
        std::string target;
        int status;
    };
    // For OBJ and PNG the arguments name a folder and a mesh, and target is the file expected
    // there. Both bundle cases share one target, which the loop writes anew for each case.
    const Case cases[] = {
        {"package", withLoad({"--out", path("target.emip")}), path("target.emip"), 4},
        {"blank",
         {"blank", "--donor", donor, "--mesh", "oldmech_head", "--out", path("target.dat")},
         path("target.dat"),
         4},
        {"OBJ", {"mesh", donor, "oldmech_head", "--obj", path("obj")}, path("obj/oldmech_head.obj"), 4},
        {"PNG", {"mesh", donor, "oldmech_head", "--png", path("png")}, path("png/oldmech_head.png"), 4},
        {"bundle by apply", {"apply", package, "--out", path("target.bundle")}, path("target.bundle"), 4},
        {"bundle by remap", withLoad({"--bundle-out", path("target.bundle")}), path("target.bundle"), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        fixtures::write_file(c.target, {'g', 'o', 'o', 'd'});
        // Taken after the old target is in place and over the whole folder, so the comparison at
        // the end also catches a changed input or a partly written temporary file left beside the
        // target.
        const auto before = filesBelow(dir.path().toStdString());
        const clitest::CliRun r = clitest::runCliWithFileSizeLimit(c.arguments, 100);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find("Cannot write '" + c.target + "': File too large"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Wrote"), std::string::npos) << r.err;
        EXPECT_EQ(filesBelow(dir.path().toStdString()), before);
    }
}

}  // namespace
