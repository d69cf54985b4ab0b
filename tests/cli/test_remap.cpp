#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cairn/asset.hpp"
#include "cairn/assetbundle.hpp"
#include "cairn/environment.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cli_run.hpp"
#include "fixtures/mech_demo.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "remap/emip_reader.h"
#include "remap/load_worker.h"
#include "remap/log.h"

namespace {

using clitest::CliRun;
using clitest::readText;

// graftwell-cli remap over the demo files in a temporary directory.
class RemapCommand : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString parts = write(fixtures::demo_parts_file, fixtures::demo_parts_bundle().bytes());
    QString donor = write(fixtures::demo_donor_file, fixtures::demo_donor_bundle().bytes());
    QString blank = write(fixtures::demo_blank_file, fixtures::demo_blank_mesh());
    QString out = dir.filePath("demo.emip");

    QString write(const char* name, const cairn::Bytes& bytes) {
        fixtures::write_file(dir.filePath(name).toStdString(), bytes);
        return dir.filePath(name);
    }
    std::string inputs() const {
        return " --parts '" + parts.toStdString() + "' --donor '" + donor.toStdString() + "' --blank '" +
               blank.toStdString() + "'";
    }
    CliRun run(const std::string& arguments) const { return clitest::runCli("remap " + arguments, dir.path()); }
};

}  // namespace

TEST_F(RemapCommand, PrintsTheEditTableAndWritesThePackage) {
    const CliRun r = run(inputs() + " --out '" + out.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    EXPECT_NE(header.find("Donor mesh"), std::string::npos);
    EXPECT_NE(header.find("New mesh"), std::string::npos);
    EXPECT_NE(header.find("Path ID"), std::string::npos);
    std::istringstream row(first);
    std::string donorName, newName, pathId;
    row >> donorName >> newName >> pathId;
    EXPECT_EQ(donorName + " " + newName + " " + pathId, "oldmech_head newmech_head 2");
    EXPECT_NE(r.out.find("\n15 edits\n"), std::string::npos);
    EXPECT_NE(r.err.find("Calculating Remap"), std::string::npos);
    EXPECT_GT(QFile(out).size(), 15 * 280);
}

// Without --blank every blank is generated from the donor mesh it replaces:
// read by that donor mesh's tree, the package's blank edits are empty meshes
// named after their donor meshes, with the donor's sub-mesh count.
TEST_F(RemapCommand, WithoutBlankThePackageHoldsBlanksGeneratedFromTheDonorMeshes) {
    const CliRun r = run(" --parts '" + parts.toStdString() + "' --donor '" + donor.toStdString() + "' --out '" +
                         out.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n15 edits\n"), std::string::npos);
    std::size_t generatedRows = 0;
    for (std::size_t at = r.out.find("Blanked (generated)"); at != std::string::npos;
         at = r.out.find("Blanked (generated)", at + 1))
        ++generatedRows;
    EXPECT_EQ(generatedRows, 3u) << r.out;

    const EmipPackage package = readEmipPackage(out);
    ASSERT_EQ(package.edits.size(), 15);
    const auto bundle = cairn::load(std::make_shared<cairn::FileStream>(donor.toStdString()));
    cairn::Asset& asset = *bundle->assets.front();
    std::vector<qint64> emptied;
    for (const EmipEdit& edit : package.edits) {
        SCOPED_TRACE(edit.pathId);
        const cairn::ObjectInfo& donorMesh = *asset.objects().find(edit.pathId);
        const cairn::MeshGeometry written =
            fixtures::mesh_in_place_of(donorMesh, cairn::Bytes(edit.data.begin(), edit.data.end()));
        if (written.vertex_count() != 0) continue;
        emptied.push_back(edit.pathId);
        const cairn::MeshGeometry original = cairn::decode_mesh(donorMesh);
        EXPECT_EQ(written.name, original.name);
        EXPECT_EQ(written.triangle_count(), 0u);
        EXPECT_EQ(written.submeshes.size(), original.submeshes.size());
    }
    // oldmech_centre_torso_explode, oldmech_antenna, oldmech_searchlight
    EXPECT_EQ(emptied, (std::vector<qint64>{6, 12, 13}));
}

TEST_F(RemapCommand, JsonDryRunPrintsTheEditsAndWritesNothing) {
    const CliRun r = run(inputs() + " --json --dry-run --out '" + out.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto report = nlohmann::json::parse(r.out);
    ASSERT_EQ(report.at("edits").size(), 15u);
    EXPECT_EQ(report["edits"][0], (nlohmann::json{{"donor", "oldmech_head"},
                                                  {"new", "newmech_head"},
                                                  {"path_id", 2},
                                                  {"type_id", 43},
                                                  {"data_length", 920}}));
    EXPECT_EQ(report["edits"][9]["new"], "Blanked");
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(RemapCommand, ExitStatusIsTheResultCodeAndEveryFailureIsExplained) {
    const std::string absent = dir.filePath("absent").toStdString();
    const std::string to = " --out '" + out.toStdString() + "'";
    const std::string p = " --parts '" + parts.toStdString() + "'", d = " --donor '" + donor.toStdString() + "'",
                      b = " --blank '" + blank.toStdString() + "'";
    struct Case {
        std::string arguments;
        int status;
        const char* explanation;
    };
    const Case cases[] = {
        {p + d + " --blank '" + absent + "'" + to, 1, "blank mesh file could not be read"},
        {" --parts '" + absent + "'" + d + b + to, 3, "parts bundle could not be loaded"},
        {p + " --donor '" + blank.toStdString() + "'" + b + to, 2, "donor bundle could not be loaded"},
        {inputs() + " --out '" + absent + "/demo.emip'", 4, "package could not be written"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_NE(r.err.find(c.explanation), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty() || c.status == 4) << r.out;
        EXPECT_FALSE(QFile::exists(out));
    }
    // The failure's own description reaches standard error too.
    EXPECT_NE(run(" --parts '" + absent + "'" + d + b + to).err.find("FileError"), std::string::npos);
}

TEST_F(RemapCommand, LogHoldsTheSameRecordsAsTheWindowsLoad) {
    const QString cliLog = dir.filePath("cli.log"), windowLog = dir.filePath("window.log");
    ASSERT_EQ(run(inputs() + " --blank-unmatched-weapons --dry-run --log '" + cliLog.toStdString() + "'").status, 0);
    {
        GrfwLogger logger(windowLog);
        LoadRequest request;
        request.PartsBundle = parts;
        request.DonorBundle = donor;
        request.BlankFile = blank;
        request.blankUnmatchedWeapons = true;
        const std::atomic<bool> stop{false};
        ASSERT_TRUE(runLoad(
            request, logger, [](const QString&) {}, stop));
    }
    const std::string records = readText(cliLog);
    EXPECT_NE(records.find("Matched using alt compare"), std::string::npos);
    EXPECT_NE(records.find("Blanking un-used weapon prefab: oldmech_centre_torso_flamer_bh2"), std::string::npos);
    EXPECT_EQ(records, readText(windowLog));
}
