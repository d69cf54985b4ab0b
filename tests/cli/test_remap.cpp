/*
 * Runs the command line's remap over small demo bundles and checks its exit status, both output
 * streams and the files it leaves or must not leave. The shared test class writes the inputs into
 * a temporary folder before each test body, and tests that need other inputs reassign the path
 * members first, since the argument text is built from them at the moment of the call. Results are
 * read back by other routes: parsing the JSON, reading the package, decoding meshes by the donor's
 * type trees, or running inspect, apply and texture on what was written. One test also makes the
 * same load in this process and compares the two logs.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "cairn/asset.hpp"
#include "cairn/assetbundle.hpp"
#include "cairn/bundle_rename.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cairn/strings.hpp"
#include "cairn/whole_object.hpp"
#include "cli_run.hpp"
#include "fixtures/mech_demo.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "remap/emip_reader.h"
#include "remap/load.h"
#include "remap/mech_rename.h"
#include "remap/grfw_logger.h"

namespace {

using clitest::CliRun;
using clitest::readText;

// graftwell-cli remap over the demo files in a temporary directory.
class RemapCommand : public ::testing::Test {
protected:
    // Declared first because members are initialised in order of declaration and the paths below
    // are built from it. It is also destroyed last, and takes the folder with everything the
    // command wrote along with it.
    QTemporaryDir dir;
    // The three input files are written by these initialisers, so they exist before a test body
    // starts. GoogleTest makes a new object for each test, so a test that overwrites or reassigns
    // one does not affect the next.
    QString parts = write(fixtures::demo_parts_file, fixtures::demo_parts_bundle().bytes());
    QString donor = write(fixtures::demo_donor_file, fixtures::demo_donor_bundle().bytes());
    QString blank = write(fixtures::demo_blank_file, fixtures::demo_blank_mesh());
    // Just a path: nothing is created here, so a file found at this place later was written by the
    // command.
    QString out = dir.filePath("demo.emip");

    // Returns the full path so that the result can be assigned straight to parts, donor or blank,
    // which makes later calls of inputs() use the new file.
    QString write(const char* name, const cairn::Bytes& bytes) {
        fixtures::write_file(dir.filePath(name).toStdString(), bytes);
        return dir.filePath(name);
    }
    // Reads the members when called, so reassign parts, donor or blank before the call. The
    // leading space lets the text follow other arguments, and the single quotes keep each path one
    // argument. Tests of a load without --blank cannot use it and spell out their arguments.
    std::string inputs() const {
        return " --parts '" + parts.toStdString() + "' --donor '" + donor.toStdString() + "' --blank '" +
               blank.toStdString() + "'";
    }
    // Puts remap before the arguments. Tests that need inspect, apply or texture call
    // clitest::runCli themselves.
    CliRun run(const std::string& arguments) const { return clitest::runCli("remap " + arguments, dir.path()); }
};

}  // namespace

TEST_F(RemapCommand, APathHoldingPlaceholdersIsLoggedAsItIs) {
    // The markers %1 and %2 are those of QString::arg. If the path were put into a message before
    // a later arg() call, the count would land inside it: "%1 with %2 edits" filled with this path
    // and then with 15 would give "pct15x%2.emip with %2 edits".
    const QString log = dir.filePath("remap.log"), pct = dir.filePath("pct%1x%2.emip");
    ASSERT_EQ(run(inputs() + " --out '" + pct.toStdString() + "' --log '" + log.toStdString() + "'").status, 0);
    QFile records(log);
    ASSERT_TRUE(records.open(QIODevice::ReadOnly));
    EXPECT_TRUE(records.readAll().contains(("Wrote the package " + pct + " with 15 edits\n").toUtf8()));
}

// Checks the readable form of the report: the table's header and first row, the counts and lists
// under it, and that progress goes to standard error, not into the table.
TEST_F(RemapCommand, PrintsTheEditTableAndWritesThePackage) {
    const QString log = dir.filePath("remap.log");
    const CliRun r = run(inputs() + " --out '" + out.toStdString() + "' --log '" + log.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string header, first;
    std::getline(lines, header);
    std::getline(lines, first);
    EXPECT_NE(header.find("Donor mesh"), std::string::npos);
    EXPECT_NE(header.find("New mesh"), std::string::npos);
    EXPECT_NE(header.find("Path ID"), std::string::npos);
    EXPECT_NE(header.find("Reason"), std::string::npos);
    std::istringstream row(first);
    std::string donorName, newName, pathId, reason;
    // Mesh names and path IDs hold no spaces, so stream extraction splits these three columns
    // whatever their padding.
    row >> donorName >> newName >> pathId;
    // The reason is itself several words ("name match"), so the rest of the line is taken whole
    // once the padding before it is skipped.
    std::getline(row >> std::ws, reason);
    EXPECT_EQ(donorName + " " + newName + " " + pathId + " " + reason, "oldmech_head newmech_head 2 name match");
    // Under the table: the counts line and the meshes in no edit.
    EXPECT_NE(r.out.find("\n15 edits: 12 replaced, 3 blanked; 0 parts meshes unused; 3 donor meshes untouched\n"
                         "Donor meshes untouched:\n"
                         "  oldmech_pCone1                   14  modelling leftover"),
              std::string::npos)
        << r.out;
    // A weapon mesh without a replacement is listed with the option that would have blanked it.
    // This entry and the leftover above are two of the three untouched meshes in the counts line.
    EXPECT_NE(r.out.find("  oldmech_centre_torso_flamer_bh2  19  weapon mesh without a replacement: Blank Unmatched "
                         "Weapons is off\n"),
              std::string::npos)
        << r.out;
    // With 0 parts meshes unused, the heading of that list is left out as well.
    EXPECT_EQ(r.out.find("Parts meshes unused"), std::string::npos);
    EXPECT_NE(r.err.find("Calculating Remap"), std::string::npos);
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    // A lower bound only: the package must hold more than 280 bytes for each of its 15 edits on
    // average, so a file of headers without mesh data would not pass.
    EXPECT_GT(QFile(out).size(), 15 * 280);
    EXPECT_NE(readText(log).find("Wrote the package " + out.toStdString() + " with 15 edits"), std::string::npos);
}

// Without --blank every blank is generated from the donor mesh it replaces:
// read by that donor mesh's tree, the package's blank edits are empty meshes
// named after their donor meshes, with the donor's sub-mesh count.
TEST_F(RemapCommand, WithoutBlankThePackageHoldsBlanksGeneratedFromTheDonorMeshes) {
    // inputs() would add --blank, so the arguments are written out here without it.
    const CliRun r = run(" --parts '" + parts.toStdString() + "' --donor '" + donor.toStdString() + "' --out '" +
                         out.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n15 edits: 12 replaced, 3 blanked;"), std::string::npos);
    std::size_t generatedRows = 0;
    // Counts the occurrences in the table: each search starts one character after the last hit and
    // the loop ends when find returns npos.
    for (std::size_t at = r.out.find("Blanked (generated)"); at != std::string::npos;
         at = r.out.find("Blanked (generated)", at + 1))
        ++generatedRows;
    EXPECT_EQ(generatedRows, 3u) << r.out;

    const EmipPackage package = readEmipPackage(out);
    ASSERT_EQ(package.edits.size(), 15);
    // The donor is loaded for its objects' type trees, by which the package's raw bytes are
    // decoded. The bundle owns the asset referred to below, so it has to stay in scope through the
    // loop.
    const auto bundle = cairn::load(std::make_shared<cairn::FileStream>(donor.toStdString()));
    cairn::Asset& asset = *bundle->assets.front();
    // Filled in the package's order and compared as a vector, so the final check covers the order
    // of the blank edits as well as which they are.
    std::vector<qint64> emptied;
    for (const EmipEdit& edit : package.edits) {
        SCOPED_TRACE(edit.pathId);
        const cairn::ObjectInfo& donorMesh = *asset.objects().find(edit.pathId);
        // An edit's data has no description of its own layout. It is decoded as if it stood in the
        // donor object with the same path ID, just as it will once it is put in place.
        const cairn::MeshGeometry written =
            fixtures::mesh_in_place_of(donorMesh, cairn::Bytes(edit.data.begin(), edit.data.end()));
        // A mesh without vertices is how a blank is told from a replacement here. The 12 replaced
        // meshes leave the loop at this point, and only the blanks are compared with their donors.
        if (written.vertex_count() != 0) continue;
        emptied.push_back(edit.pathId);
        // The name and sub-mesh count must come from the donor mesh at this path ID, which is what
        // separates a generated blank from one fixed blank used for all.
        const cairn::MeshGeometry original = cairn::decode_mesh(donorMesh);
        EXPECT_EQ(written.name, original.name);
        EXPECT_EQ(written.triangle_count(), 0u);
        EXPECT_EQ(written.submeshes.size(), original.submeshes.size());
    }
    // oldmech_centre_torso_explode, oldmech_antenna, oldmech_searchlight
    EXPECT_EQ(emptied, (std::vector<qint64>{6, 12, 13}));
}

TEST_F(RemapCommand, JsonDryRunPrintsTheEditsAndWritesNothing) {
    // The output path is given on purpose: with --dry-run it must be ignored, which the last check
    // of this test proves.
    const CliRun r = run(inputs() + " --json --dry-run --out '" + out.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto report = nlohmann::json::parse(r.out);
    // Asserted, not expected, because the report is const and operator[] on a const json may only
    // be used with an index or key that exists.
    ASSERT_EQ(report.at("edits").size(), 15u);
    // The whole object is compared, so a key added to the edits, or one taken away, fails here
    // too. The nested pairs with text first are read by nlohmann::json as an object.
    EXPECT_EQ(report["edits"][0], (nlohmann::json{{"donor", "oldmech_head"},
                                                  {"new", "newmech_head"},
                                                  {"path_id", 2},
                                                  {"path_id_text", "2"},
                                                  {"type_id", 43},
                                                  {"data_length", 920},
                                                  {"reason", "name match"}}));
    EXPECT_EQ(report["edits"][9]["new"], "Blanked");
    EXPECT_EQ(report["counts"], "15 edits: 12 replaced, 3 blanked; 0 parts meshes unused; 3 donor meshes untouched");
    // An empty list is still present in the JSON, unlike the table, which leaves the heading out.
    EXPECT_EQ(report["parts_unused"], nlohmann::json::array());
    ASSERT_EQ(report.at("donor_untouched").size(), 3u);
    // The last of the three untouched entries, the same weapon mesh and reason that the table
    // lists.
    EXPECT_EQ(report["donor_untouched"][2],
              (nlohmann::json{{"name", "oldmech_centre_torso_flamer_bh2"},
                              {"path_id", 19},
                              {"path_id_text", "19"},
                              {"reason", "weapon mesh without a replacement: Blank Unmatched Weapons is off"}}));
    EXPECT_FALSE(QFile::exists(out));
}

// The patched donor comes with or without the package, verified, and
// inspect finds the parts meshes' names in it.
TEST_F(RemapCommand, BundleOutWritesThePatchedDonorWithOrWithoutThePackage) {
    // No --out is given in this test, so the bundle is the only thing the command is asked to
    // write.
    const QString patched = dir.filePath("patched.bundle");
    // The default, a named compression and keep, with the value given once after a space and once
    // after an equals sign, so both spellings of the option are covered.
    for (const char* more : {"", " --compression lzma", " --compression=keep"}) {
        SCOPED_TRACE(more);
        // Without this the bundle of the round before would still lie here, and the checks below
        // could pass on it although this round wrote nothing.
        QFile::remove(patched);
        const CliRun r = run(inputs() + " --bundle-out '" + patched.toStdString() + "'" + more);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("Wrote " + patched.toStdString() + ": 54 objects, 15 replaced, verified\n"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(QFile::exists(out));
        const auto [status, report] = clitest::inspectJson(patched.toStdString());
        EXPECT_EQ(status, 0);
        // The names are looked up by path ID. Path ID 2 belongs to the donor's oldmech_head, so
        // finding newmech_head there shows that the new mesh took over the old object's ID.
        auto names = clitest::objectNames(report);
        EXPECT_EQ(names[2], "newmech_head");
        EXPECT_EQ(names[18], "newmech_right_torso_srm_bh2");
    }
}

// A parts mesh whose vertex data stays in the parts bundle's resource file
// is warned of, but its data decodes by the donor's tree: the bundle is
// written, though the donor lacks that file.
TEST_F(RemapCommand, BundleOutTakesAStreamedPartsMeshItWarnsOf) {
    // Only the first parts mesh, newmech_head, is made a streamed one. The others keep their data
    // inline.
    fixtures::MechBundle streamed = fixtures::demo_parts_bundle();
    // The path names the parts bundle's own resource file by its asset name. The matching file is
    // added next, so the parts bundle is complete in itself and only the donor lacks it.
    streamed.meshes.front().stream_path = "archive:/" + streamed.asset_name + "/" + streamed.asset_name + ".resS";
    streamed.resources = {{streamed.asset_name + ".resS", cairn::Bytes(512, 0)}};
    // Reassigning parts makes inputs() below name the streamed bundle in place of the demo one.
    parts = write("streamed_parts.bundle", streamed.bytes());
    const QString patched = dir.filePath("patched.bundle");
    const CliRun r = run(inputs() + " --bundle-out '" + patched.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("keeps its vertex data in the resource file"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("15 replaced, verified"), std::string::npos) << r.err;
}

// Each case gives one wrong input or output and expects one status: 1 for the blank file, 3 for
// the parts bundle, 2 for the donor bundle, 4 for an output that cannot be written and 64 for a
// wrong argument.
TEST_F(RemapCommand, ExitStatusIsTheResultCodeAndEveryFailureIsExplained) {
    // Nothing is ever created at this path. It serves as a missing input file and, with a name
    // after it, as an output in a folder that does not exist.
    const std::string absent = dir.filePath("absent").toStdString();
    const std::string patched = dir.filePath("patched.bundle").toStdString();
    const std::string to = " --out '" + out.toStdString() + "'";
    // The three inputs are kept apart so that a case can replace one and leave the other two
    // valid. That way the status can only come from the one replaced.
    const std::string p = " --parts '" + parts.toStdString() + "'", d = " --donor '" + donor.toStdString() + "'",
                      b = " --blank '" + blank.toStdString() + "'";
    // The explanation is a part of standard error that must be found, not its full text.
    struct Case {
        std::string arguments;
        int status;
        std::string explanation;
    };
    // The donor case gives an existing file that is no bundle, not a missing one. The case with
    // the parts bundle as blank file gets through the load, since that file can be read, and fails
    // when the bundle is written: the first blanked mesh, path ID 6, does not decode by the
    // donor's tree.
    const Case cases[] = {
        {p + d + " --blank '" + absent + "'" + to, 1, "blank mesh file could not be read"},
        {" --parts '" + absent + "'" + d + b + to, 3, "parts bundle could not be loaded"},
        {p + " --donor '" + blank.toStdString() + "'" + b + to, 2, "donor bundle could not be loaded"},
        {inputs() + " --out '" + absent + "/demo.emip'", 4, "Nothing was loaded: cannot write"},
        {inputs() + " --bundle-out '" + absent + "/patched.bundle'", 4, "Nothing was loaded: cannot write"},
        {inputs() + " --bundle-out '" + donor.toStdString() + "'", 4,
         "is the donor bundle itself; choose another path, the donor bundle is never overwritten"},
        {inputs() + " --bundle-out '" + parts.toStdString() + "'", 4,
         "is the parts bundle itself; choose another path, the parts bundle is never overwritten"},
        {p + d + " --blank '" + parts.toStdString() + "' --bundle-out '" + patched + "'", 4,
         "The bundle could not be written: The new data of mesh 'oldmech_centre_torso_explode' (path ID 6) in '" +
             fixtures::demo_donor_bundle().asset_name + "' does not decode by the donor's type tree: "},
        {inputs() + to + " --compression zip", 64, "unknown compression 'zip'"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << c.arguments;
        EXPECT_NE(r.err.find(c.explanation), std::string::npos) << r.err;
        // Status 4 is let off because a write can fail after the load, when the table may already
        // be out. With the other statuses nothing may have been printed.
        EXPECT_TRUE(r.out.empty() || c.status == 4) << r.out;
        // Both outputs are checked after every case, whichever of them it asked for, so a failure
        // may not leave a partial file either.
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(patched)));
    }
    // Two cases named the donor and the parts bundle as the output, and the existence checks in
    // the loop cannot see an input being overwritten. The files are therefore compared byte for
    // byte with freshly built demo bundles.
    const cairn::Bytes original = fixtures::demo_donor_bundle().bytes(), model = fixtures::demo_parts_bundle().bytes();
    EXPECT_EQ(readText(donor), std::string(original.begin(), original.end()));
    EXPECT_EQ(readText(parts), std::string(model.begin(), model.end()));
}

// Path IDs past 2^53 lose their last digits in JSON readers that hold
// numbers as doubles; the text beside each number keeps them whole.
TEST_F(RemapCommand, JsonCarriesEachPathIdAsTextAsWell) {
    // 9007199254740993, the first whole number a double cannot hold: it would be read as
    // 9007199254740992. The 1 is widened before the shift because shifting a 32-bit int by 53
    // places is undefined.
    constexpr std::int64_t FirstId = (std::int64_t(1) << 53) + 1;
    fixtures::MechBundle farDonor = fixtures::demo_donor_bundle(), farParts = fixtures::demo_parts_bundle();
    // Both bundles are moved to high path IDs, so the entries of the unused parts meshes are
    // tested as well as those of the donor's.
    farDonor.first_path_id = farParts.first_path_id = FirstId;
    donor = write("far.bundle", farDonor.bytes());
    parts = write("far_parts.bundle", farParts.bytes());
    // The removal leaves newmech_left_leg unused, so every list has entries.
    const CliRun r = run(inputs() + " --json --dry-run --remove oldmech_left_leg");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto remapped = nlohmann::json::parse(r.out);
    for (const char* list : {"edits", "parts_unused", "donor_untouched"}) {
        SCOPED_TRACE(list);
        // An empty list would let the loop below pass without having checked anything.
        ASSERT_FALSE(remapped.at(list).empty());
        for (const auto& entry : remapped.at(list)) {
            // In effect "at least FirstId". A number that had been through a double would come out
            // as FirstId - 1 for the first ID and fail here, so this also shows that the number
            // itself is written whole.
            EXPECT_GT(entry.at("path_id").get<std::int64_t>(), FirstId - 1);
            EXPECT_EQ(entry.at("path_id_text"), std::to_string(entry.at("path_id").get<std::int64_t>()));
        }
    }
    // inspect gives the same pair of number and text, both for the objects and for the entries of
    // a container.
    const auto [status, report] = clitest::inspectJson(donor.toStdString());
    const auto& first = report.at("assets").at(0).at("objects").at(0);
    EXPECT_EQ(first.at("path_id_text"), std::to_string(FirstId));
    const auto& entry = report.at("containers").at(0).at("entries").at(0);
    EXPECT_EQ(entry.at("path_id_text"), std::to_string(entry.at("path_id").get<std::int64_t>()));
}

// The hint names the switches when they turned the steps off that could have
// made edits.
TEST_F(RemapCommand, LoadWithoutEditsSaysSoAndNamesTheSwitchesThatCausedIt) {
    // Two cut-down bundles, one without weapons and one without a body, let each remap step be
    // left with nothing to do because of the data and not because of a switch.
    fixtures::MechBundle noWeapons = fixtures::demo_parts_bundle(), onlyWeapons = fixtures::demo_donor_bundle();
    // The demo's weapon meshes are told by the ending of their names, as in
    // newmech_right_torso_srm_bh2. Removing these leaves the body meshes.
    std::erase_if(noWeapons.meshes,
                  [](const auto& mesh) { return mesh.name.ends_with("h1") || mesh.name.ends_with("h2"); });
    // Drops what is neither a weapon nor a pCone mesh: oldmech_head goes, while
    // oldmech_centre_torso_flamer_bh2 and oldmech_pCone1 stay. The leftover is kept to show that
    // it does not count as a body mesh when the hint says there is none.
    std::erase_if(onlyWeapons.meshes, [](const auto& mesh) {
        return !mesh.name.ends_with("h1") && !mesh.name.ends_with("h2") && mesh.name.find("pCone") == std::string::npos;
    });
    // The loop overwrites both members, and the cases and the last run still need the demo paths.
    const QString demoParts = parts, demoDonor = donor;
    const QString partsWithoutWeapons = write("no_weapons.bundle", noWeapons.bytes());
    const QString donorOfWeapons = write("only_weapons.bundle", onlyWeapons.bytes());
    struct Case {
        QString parts, donor;
        const char* switches;
        const char* hint;
    };
    // One case for each cause: both steps switched off, the body step off with no weapon to pair,
    // the weapon step off with no body in the donor, and no switch at all but bundles that have no
    // mesh in common. In the last case the hint must name no switch and point to the mesh names.
    const Case cases[] = {
        {demoParts, demoDonor, " --no-body --no-weapons", "--no-body and --no-weapons switch off both remap steps"},
        {partsWithoutWeapons, demoDonor, " --no-body",
         "--no-body switches off the body step, and the weapon step paired no weapon mesh"},
        {demoParts, donorOfWeapons, " --no-weapons",
         "--no-weapons switches off the weapon step, and the donor bundle has no body mesh"},
        {partsWithoutWeapons, donorOfWeapons, "",
         "no donor mesh was paired with a parts mesh or blanked. Check that the parts meshes are named after the "
         "donor's."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        parts = c.parts;
        donor = c.donor;
        const CliRun r = run(inputs() + c.switches + " --out '" + out.toStdString() + "'");
        // A load without edits is a success with a notice, not an error, even when a package was
        // asked for.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("The load made no edits, so a package would change nothing: " + std::string(c.hint)),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.out.find("0 edits"), std::string::npos) << r.out;
    }
    parts = demoParts;
    donor = demoDonor;
    // The counter-check: with the demo bundles back in place the load makes edits, and the notice
    // must be absent.
    EXPECT_EQ(run(inputs() + " --dry-run").err.find("made no edits"), std::string::npos);
}

// The package records the mod's texts, and with --package-path the donor's
// path below the game folder, which must hold the donor.
TEST_F(RemapCommand, PackageRecordsTheModTextsAndTheDonorPathInTheGameFolder) {
    // The game folder is built inside the temporary one, with the donor a level further down, so
    // that the recorded path has a folder in it.
    QDir(dir.path()).mkpath("game/data");
    const QString moved = dir.filePath("game/data/oldmech.bundle");
    ASSERT_TRUE(QFile::copy(donor, moved));
    // From here on inputs() names the copy inside the game folder, which --package-path requires.
    donor = moved;
    // The bytes c3 a4 are one non-ASCII letter in UTF-8. The t after them is no hex digit and so
    // ends the escape. The text has to come through the command line and the package unchanged.
    const std::string texts =
        " --mod-name 'Atlas Mk II' --mod-author 'K\xc3\xa4the' --mod-description 'New torso and arms.'";
    const CliRun r = run(inputs() + texts + " --package-path '" + dir.filePath("game").toStdString() + "' --out '" +
                         out.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const EmipPackage package = readEmipPackage(out);
    // The recorded path is what is left of the donor's path below the game folder:
    // game/data/oldmech.bundle with --package-path game gives data/oldmech.bundle.
    EXPECT_EQ(package.info, (emipformat::PackageInfo{.modName = "Atlas Mk II",
                                                     .author = QString::fromUtf8("K\xc3\xa4the"),
                                                     .description = "New torso and arms.",
                                                     .recordedDonorPath = "data/oldmech.bundle"}));
    EXPECT_EQ(package.edits.size(), 15);

    // The donor lies in game/data, the parent of the folder named here, so it is outside although
    // the two paths share their beginning.
    const CliRun outside = run(inputs() + " --package-path '" + dir.filePath("game/data/sub").toStdString() +
                               "' --out '" + dir.filePath("other.emip").toStdString() + "'");
    EXPECT_EQ(outside.status, 64);
    EXPECT_NE(outside.err.find("does not lie inside the game folder"), std::string::npos) << outside.err;
    // The argument is refused before any bundle is loaded, so a wrong folder costs no waiting and
    // leaves no package.
    EXPECT_EQ(outside.err.find("Loading"), std::string::npos) << outside.err;
    EXPECT_FALSE(QFile::exists(dir.filePath("other.emip")));
}

// Makes the same load twice, once through the command and once by calling runLoad here, and
// requires the two logs to be the same text.
TEST_F(RemapCommand, LogHoldsTheSameRecordsAsTheWindowsLoad) {
    const QString cliLog = dir.filePath("cli.log"), windowLog = dir.filePath("window.log");
    ASSERT_EQ(run(inputs() + " --blank-unmatched-weapons --dry-run --log '" + cliLog.toStdString() + "'").status, 0);
    {
        // The inner block ends the logger's life before its file is read below.
        GrfwLogger logger(windowLog);
        // The request has to match the command line above item by item, including the option for
        // unmatched weapons, or the logs would differ for a reason that is not under test.
        LoadRequest request;
        request.partsBundle = parts;
        request.donorBundle = donor;
        request.blankFile = blank;
        request.options.blankUnmatchedWeapons = true;
        // The progress messages go to an empty callback, as only the log matters here.
        ASSERT_TRUE(runLoad(request, logger, [](const QString&) {}));
    }
    const std::string records = readText(cliLog);
    // Equality alone would also hold for two empty logs, so two records that this load must make
    // are looked for first.
    EXPECT_NE(records.find("Matched using alt compare"), std::string::npos);
    EXPECT_NE(records.find("Blanking un-used weapon prefab: oldmech_centre_torso_flamer_bh2"), std::string::npos);
    EXPECT_EQ(records, readText(windowLog));
}

namespace {

// Sets environment variables for the processes started while it lives, and
// puts back what was there before.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::initializer_list<std::pair<const char*, QByteArray>> values) {
        for (const auto& [name, value] : values) {
            // Recorded before the variable is changed. The flag is needed because qgetenv returns
            // an empty array both for an unset variable and for one set to nothing.
            m_before.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qputenv(name, value);
        }
    }
    // A variable that was unset is removed again, not set to empty, since a program can tell the
    // two apart.
    ~ScopedEnvironment() {
        for (const Before& before : m_before) {
            if (before.wasSet)
                qputenv(before.name, before.value);
            else
                qunsetenv(before.name);
        }
    }

private:
    struct Before {
        // Only the pointer is kept, so the name must outlive this object. The string literals used
        // here do.
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    std::vector<Before> m_before;
};

}  // namespace

// The log is what whoever answers a request for help reads: Qt's logging
// settings in the environment neither drop, add nor make fatal any record.
TEST_F(RemapCommand, QtLoggingSettingsInTheEnvironmentChangeNothingInTheLog) {
    // The record is a piece of text that the plain log must hold, which shows that the run logged
    // at the level the settings try to change.
    struct Case {
        const char* what;
        std::string arguments;
        int status;
        const char* record;
    };
    const std::string missingBlank = " --parts '" + parts.toStdString() + "' --donor '" + donor.toStdString() +
                                     "' --blank '" + dir.filePath("missing.dat").toStdString() + "'";
    // One run that succeeds with INFO records and one that fails with a CRITICAL record, so both
    // the rules that drop records and the settings that make them fatal have something to act on.
    const Case cases[] = {
        {"weapon step with DEBUG records below the threshold", inputs() + " --blank-unmatched-weapons", 0,
         "INFO       ("},
        {"failure report", missingBlank, LoadResult::Failed, "CRITICAL   ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString plainLog = dir.filePath("plain.log"), ruledLog = dir.filePath("ruled.log");
        // The run for comparison, made before the settings are in the environment.
        const CliRun plain = run(c.arguments + " --dry-run --log '" + plainLog.toStdString() + "'");
        // Declared outside the block so that the result is still there after the environment has
        // been put back.
        CliRun ruled{};
        {
            // If these were obeyed, the info, warning and critical records would vanish, debug
            // records would appear, and the first warning or critical message would abort the
            // process. Each effect would show below as a different log or exit status.
            const ScopedEnvironment qtSettings{
                {"QT_LOGGING_RULES", "GRFW.info=false;GRFW.warning=false;GRFW.critical=false;GRFW.debug=true"},
                {"QT_FATAL_WARNINGS", "1"},
                {"QT_FATAL_CRITICALS", "1"}};
            ruled = run(c.arguments + " --dry-run --log '" + ruledLog.toStdString() + "'");
        }
        EXPECT_EQ(plain.status, c.status);
        EXPECT_EQ(ruled.status, c.status) << ruled.err;
        EXPECT_NE(readText(plainLog).find(c.record), std::string::npos);
        // The full text is compared, which catches records that were added as well as records that
        // were dropped.
        EXPECT_EQ(readText(ruledLog), readText(plainLog));
    }
}

// A log that cannot take its records (a full disk) is said once on standard
// error, with the reason; the load goes on.
TEST_F(RemapCommand, ALogThatCannotBeWrittenIsSaidOnce) {
    // On Linux this device can be opened for writing but fails each write with "No space left on
    // device", a full disk without filling one. Systems without it skip the test.
    if (!QFile::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const CliRun r = run(inputs() + " --dry-run --log /dev/full");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string said =
        "The log '/dev/full' cannot be written: No space left on device; the records after this "
        "one are missing from it.\n";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    // The first and the last place where the text is found are the same, so it occurs exactly once
    // although many records fail to be written.
    EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << r.err;
}

// Sets up two separate causes for a warning, a streamed parts mesh and a blank file that is no
// mesh, and checks that they are counted, listed in order and repeated in the JSON without
// changing the status.
TEST_F(RemapCommand, WarningsGoToStandardErrorWithACountAndLeaveTheExitStatusAlone) {
    fixtures::MechBundle streamed = fixtures::demo_parts_bundle();
    streamed.meshes.front().stream_path = "archive:/" + streamed.asset_name + "/" + streamed.asset_name + ".resS";
    streamed.resources = {{streamed.asset_name + ".resS", cairn::Bytes(512, 0)}};
    parts = write("streamed.bundle", streamed.bytes());
    // Five bytes of text can be read as a file, so this is a warning and not the failure that a
    // missing blank file is. With --dry-run nothing is written that would have to decode.
    blank = write("text.dat", cairn::Bytes{'t', 'e', 'x', 't', '\n'});

    const CliRun r = run(inputs() + " --json --dry-run");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::size_t count = r.err.find("2 warnings:\n");
    ASSERT_NE(count, std::string::npos) << r.err;
    // Reading starts at the count line, which the first getline takes away. The two lines after it
    // are the warnings themselves.
    std::istringstream lines(r.err.substr(count));
    std::string line, first, second;
    std::getline(lines, line);
    std::getline(lines, first);
    std::getline(lines, second);
    // rfind with position 0 can only match at the very start, so this tests how the line begins.
    // Expecting 0 also fails when the text is not found, as npos is another number.
    EXPECT_EQ(first.rfind("The blank mesh file '", 0), 0u) << first;
    EXPECT_EQ(second.rfind("Parts mesh 'newmech_head' keeps its vertex data in the resource file", 0), 0u) << second;

    // The edits that copy the streamed mesh carry its warning; the others none.
    const auto edits = nlohmann::json::parse(r.out).at("edits");
    // The JSON carries the same words as the line on standard error. Two edits have them because
    // newmech_head goes into more than one donor mesh.
    EXPECT_EQ(edits[0].at("warning"), second);
    EXPECT_EQ(edits[1].at("warning"), second);
    EXPECT_FALSE(edits[2].contains("warning"));
}

// The donor given as the parts bundle too is said on standard error; the
// load still succeeds.
TEST_F(RemapCommand, SameBundleOnBothSidesIsSaidAndTheExitStatusStaysZero) {
    // Written out without inputs(), because the parts argument has to name the donor's file and no
    // blank file is given.
    const CliRun r = run(" --parts '" + donor.toStdString() + "' --donor '" + donor.toStdString() + "' --dry-run");
    EXPECT_EQ(r.status, 0) << r.err;
    // The line break before the text requires the notice to start a line of its own.
    EXPECT_NE(r.err.find("\nThe parts bundle and the donor bundle are the same file ('" + donor.toStdString() + "')"),
              std::string::npos)
        << r.err;
}

// --pair and --remove change the load's edits as the window's hand pairing
// and Delete do, one after the other in the order given; the meshes in no
// edit follow.
TEST_F(RemapCommand, PairAndRemoveChangeTheEditsInTheOrderGiven) {
    // The left leg is paired first and removed afterwards, which works only if the changes are
    // applied from left to right. The run at the end gives the same two in reverse.
    const CliRun r = run(inputs() +
                         " --json --dry-run --pair oldmech_antenna=newmech_head --pair oldmech_head=blank"
                         " --pair oldmech_left_leg=newmech_head --remove oldmech_left_leg");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto report = nlohmann::json::parse(r.out);
    const auto& edits = report.at("edits");
    ASSERT_EQ(edits.size(), 14u);
    // Finds an edit by its donor mesh and gives a null json when there is none, which is how the
    // removed edit is recognised below.
    const auto editOf = [&](const std::string& donorName) {
        for (const auto& edit : edits)
            if (edit.at("donor") == donorName) return edit;
        return nlohmann::json();
    };
    EXPECT_EQ(editOf("oldmech_antenna").at("new"), "newmech_head");
    EXPECT_EQ(editOf("oldmech_antenna").at("reason"), "paired by hand");
    // The data really changed, not just the name shown: oldmech_head_dmg still takes newmech_head,
    // so the lengths must agree. The edit of oldmech_head cannot serve for this, as it is now
    // blank.
    EXPECT_EQ(editOf("oldmech_antenna").at("data_length"), editOf("oldmech_head_dmg").at("data_length"));
    EXPECT_EQ(editOf("oldmech_head").at("new"), "Blanked");
    EXPECT_EQ(editOf("oldmech_head").at("reason"), "blanked by hand");
    EXPECT_TRUE(editOf("oldmech_left_leg").is_null());
    // From 12 replaced and 3 blanked: the antenna was blank and is now replaced (13 and 2), the
    // head goes the other way (12 and 3), and removing the leg leaves 11 and 3. The leg's donor
    // mesh makes the untouched 4, and newmech_left_leg has no other use.
    EXPECT_EQ(report.at("counts"), "14 edits: 11 replaced, 3 blanked; 1 parts mesh unused; 4 donor meshes untouched");
    // The mesh of a removed edit comes after those that the load itself left untouched.
    EXPECT_EQ(report.at("donor_untouched").back().at("name"), "oldmech_left_leg");
    EXPECT_EQ(report.at("parts_unused").at(0).at("name"), "newmech_left_leg");

    // Removed first, the edit is no longer there to pair.
    const CliRun removedFirst =
        run(inputs() + " --dry-run --remove oldmech_left_leg --pair oldmech_left_leg=newmech_head");
    EXPECT_EQ(removedFirst.status, 64);
    EXPECT_NE(removedFirst.err.find("--pair 'oldmech_left_leg=newmech_head': no edit replaces a donor mesh named "
                                    "'oldmech_left_leg'"),
              std::string::npos)
        << removedFirst.err;
}

// A name that no edit or parts mesh has is a wrong argument: nothing is
// printed or written, and the message names the meshes there are (of many,
// the closest few).
TEST_F(RemapCommand, UnknownMeshNamesInHandChangesAreUsageErrorsNamingTheMeshesThereAre) {
    // The loads flag says whether the mistake can be found only after the load. Text without a
    // proper pair is refused at once, while a name can be judged only against the meshes that were
    // loaded.
    struct Case {
        std::string change;
        const char* message;
        bool loads;
    };
    const Case cases[] = {
        {"--pair oldmech_hed=newmech_head",
         "--pair 'oldmech_hed=newmech_head': no edit replaces a donor mesh named 'oldmech_hed'; the closest of the 15 "
         "donor meshes of edits are 'oldmech_head', 'oldmech_head_dmg', ",
         true},
        {"--pair oldmech_head=newmech_hed",
         "--pair 'oldmech_head=newmech_hed': the parts bundle has no mesh named 'newmech_hed' ('blank' blanks the "
         "donor mesh); the parts meshes are 'newmech_head', 'newmech_center_torso', ",
         true},
        {"--remove oldmech_pCone1",
         "--remove 'oldmech_pCone1': the donor mesh 'oldmech_pCone1' is in no edit (modelling leftover (pCone, "
         "pSphere, polySurface): never replaced or blanked)",
         true},
        {"--pair oldmech_head", "--pair 'oldmech_head': give DONOR_MESH=PARTS_MESH (or DONOR_MESH=blank)", false},
        {"--pair =newmech_head", "--pair '=newmech_head': give DONOR_MESH=PARTS_MESH", false},
        {"--pair oldmech_head=", "--pair 'oldmech_head=': give DONOR_MESH=PARTS_MESH", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const CliRun r = run(inputs() + " --out '" + out.toStdString() + "' " + c.change);
        EXPECT_EQ(r.status, 64);
        EXPECT_NE(r.err.find("graftwell-cli remap: " + std::string(c.message)), std::string::npos) << r.err;
        // Compares two truth values, so the case fails when a load was started needlessly as well
        // as when an expected one is missing.
        EXPECT_EQ(r.err.find("Calculating Remap") != std::string::npos, c.loads) << r.err;
        // Even after a full load nothing is printed, so the edit table must wait until the hand
        // changes have been accepted.
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(QFile::exists(out));
    }
}

// A donor name that several meshes bear names all of their edits.
TEST_F(RemapCommand, HandChangesOfARepeatedDonorNameChangeEveryEditOfIt) {
    fixtures::MechBundle twice = fixtures::demo_donor_bundle();
    // Adds a second mesh with the same name. Passing push_back an element of the same vector is
    // allowed, even when the vector has to grow.
    twice.meshes.push_back(twice.meshes.front());
    // The rest of the test asks for this name, so it must be the mesh that was doubled.
    ASSERT_EQ(twice.meshes.front().name, "oldmech_head");
    donor = write("twice.bundle", twice.bytes());
    // Runs the load with one change and returns "new reason" for each edit of oldmech_head. It
    // uses EXPECT for the status because the ASSERT macros return without a value and cannot stand
    // in a function that returns one.
    const auto editsOfHead = [&](const std::string& change) {
        const CliRun r = run(inputs() + " --json --dry-run " + change);
        EXPECT_EQ(r.status, 0) << r.err;
        const auto report = nlohmann::json::parse(r.out);
        std::vector<std::string> found;
        for (const auto& edit : report.at("edits"))
            if (edit.at("donor") == "oldmech_head")
                found.push_back(edit.at("new").get<std::string>() + " " + edit.at("reason").get<std::string>());
        return found;
    };
    // Without a change both meshes are paired by name, so the two runs below start from two edits
    // and must change or remove both.
    EXPECT_EQ(editsOfHead(""), (std::vector<std::string>{"newmech_head name match", "newmech_head name match"}));
    EXPECT_EQ(editsOfHead("--pair oldmech_head=newmech_left_arm"),
              (std::vector<std::string>{"newmech_left_arm paired by hand", "newmech_left_arm paired by hand"}));
    EXPECT_EQ(editsOfHead("--remove oldmech_head"), std::vector<std::string>{});
}

// The help lists only options that work, and says what each switch does in
// the words of the window's tooltip for its option.
TEST_F(RemapCommand, HelpSaysWhatEachSwitchDoesAndListsNoHelpAll) {
    const CliRun help = run("--help");
    ASSERT_EQ(help.status, 0) << help.err;
    // The help's lines are wrapped; its words are compared.
    const std::string words = QString::fromStdString(help.out).simplified().toStdString();
    // The option and its description are matched as one run of words, so the text must stand
    // beside its own switch and not just somewhere in the help.
    for (const char* said : {"--no-body Import Mech Body off: the body is left as it is.",
                             "--blank-unmatched-weapons Blank Unmatched Weapons on: Blank the donor's weapon meshes "
                             "that no parts weapon replaces, so the old mech's guns do not show on the new one.",
                             "--no-base-dmg Use Base for Dmg Parts off: a damaged mesh takes only a parts mesh named "
                             "like it (new_head_dmg) and is blanked when there is none."})
        EXPECT_NE(words.find(said), std::string::npos) << said << '\n' << help.out;
    EXPECT_EQ(help.out.find("help-all"), std::string::npos) << help.out;
    // Not being listed is not enough: the option must also be refused as a wrong argument.
    const CliRun helpAll = run("--help-all");
    EXPECT_EQ(helpAll.status, 64);
    EXPECT_NE(helpAll.err.find("Unknown option 'help-all'"), std::string::npos) << helpAll.err;
}

namespace {

// The names of an AssetBundle object's data: its name, bundle name and
// container keys, decoded by the donor's own AssetBundle object's tree.
std::vector<std::string> assetBundleNames(const QString& donorPath, const QByteArray& data) {
    const auto donorBundle = cairn::load(std::make_shared<cairn::FileStream>(donorPath.toStdString()));
    for (const cairn::ObjectInfo& info : donorBundle->assets.at(0)->objects()) {
        // 142 is the class ID of the AssetBundle object. The donor's own object is wanted here for
        // its type tree, not for its contents.
        if (info.class_id != 142) continue;
        // Decodes the edit's bytes by the layout of the donor's object. The bytes are passed as a
        // pointer and length into data, without a copy.
        const cairn::ObjectValue value = cairn::decode_data(
            info, {reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size())});
        const cairn::ValueRecord& record = cairn::engine::fields_of(value, "the AssetBundle object");
        // The order matters to the caller, which takes the first two entries as the object's name
        // and bundle name. The container keys follow.
        std::vector<std::string> names{record.at("m_Name").as_text(), record.at("m_AssetBundleName").as_text()};
        for (const cairn::ObjectValue& entry : record.at("m_Container").as_list())
            names.push_back(entry.as_pair().first.as_text());
        return names;
    }
    // Empty when the donor has no AssetBundle object. The caller asserts on the size before it
    // indexes the result.
    return {};
}

}  // namespace

// --rename with --bundle-out writes a new mech: every identity field takes
// the new name and the game (like inspect) loads it beside the donor. The
// package beside it carries the same edits and, as edits of their own in
// path ID order, the renamed objects, whose names are new but whose stream
// paths still name the donor's file, the only one a package can edit.
TEST_F(RemapCommand, RenameWritesANewMechAndThePackageCarriesTheRenamedObjects) {
    // A package of the same load without the rename, kept to show below that renaming leaves the
    // mesh edits alone.
    const QString plainPackage = dir.filePath("plain.emip");
    ASSERT_EQ(run(inputs() + " --out '" + plainPackage.toStdString() + "'").status, 0);
    const QString renamed = dir.filePath("chrprfmech_wolfbase-001");
    const CliRun r = run(inputs() + " --rename oldmech=wolf --out '" + out.toStdString() + "' --bundle-out '" +
                         renamed.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string donorFile = fixtures::demo_donor_bundle().asset_name;
    // The new serialized file name is computed by the library from the donor's file name and the
    // new bundle name, so the test does not depend on how it is made up.
    const std::string newFile = cairn::renamed_file_name(donorFile, "chrprfmech_wolfbase-001");
    // The 15 renamed objects come on top of the 15 mesh edits, which is why the bundle line below
    // counts 30 replaced of the same 54 objects.
    EXPECT_NE(r.err.find("The package renames 15 objects beside the 15 edits\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Wrote " + renamed.toStdString() + ": 54 objects, 30 replaced, verified\n" +
                         "Renamed oldmech to wolf: 15 objects, " + donorFile + " to " + newFile + ", " + donorFile +
                         ".resS to " + newFile + ".resS\n"),
              std::string::npos)
        << r.err;
    // A bundle is written, so the package's limits need no notice.
    EXPECT_EQ(r.err.find(packageRenameNotice().toStdString()), std::string::npos);

    // Both bundles are given to one inspect call, donor first, which shows that they can be loaded
    // side by side. The second report is therefore the renamed one.
    const CliRun both =
        clitest::runCli("inspect '" + donor.toStdString() + "' '" + renamed.toStdString() + "' --json", dir.path());
    ASSERT_EQ(both.status, 0) << both.err;
    const auto reports = nlohmann::json::parse(both.out);
    EXPECT_EQ(reports.at(1)["name"], newFile);
    const std::string listed = reports.at(1).dump();
    // The search ignores case, so an old name written with capitals would be found as well.
    EXPECT_EQ(cairn::find_ignoring_case(listed, "oldmech"), std::string::npos);
    EXPECT_EQ(listed.find(donorFile), std::string::npos);

    const EmipPackage plain = readEmipPackage(plainPackage);
    const EmipPackage package = readEmipPackage(out);
    ASSERT_EQ(package.edits.size(), plain.edits.size() + 15);
    // A package edits the donor's existing file, so the asset name it addresses stays the old one
    // even with a rename.
    EXPECT_EQ(package.assetName, plain.assetName);
    // Strictly rising path IDs prove both the order and that no object is edited twice, once as a
    // mesh and once for its name.
    for (qsizetype i = 1; i < package.edits.size(); ++i)
        EXPECT_LT(package.edits[i - 1].pathId, package.edits[i].pathId);
    for (const EmipEdit& edit : plain.edits) {
        const auto same = std::find_if(package.edits.begin(), package.edits.end(),
                                       [&](const EmipEdit& e) { return e.pathId == edit.pathId; });
        ASSERT_NE(same, package.edits.end());
        // Compared inside EXPECT_TRUE so that a failure prints the path ID and not two byte
        // arrays.
        EXPECT_TRUE(same->data == edit.data) << edit.pathId;
    }
    const auto assetBundle =
        std::find_if(package.edits.begin(), package.edits.end(), [](const EmipEdit& e) { return e.typeId == 142; });
    ASSERT_NE(assetBundle, package.edits.end());
    const std::vector<std::string> names = assetBundleNames(donor, assetBundle->data);
    ASSERT_GT(names.size(), 2u);
    EXPECT_EQ(names[0], "chrprfmech_wolfbase-001");
    EXPECT_EQ(names[1], "chrprfmech_wolfbase-001");
    // Container keys are asset paths, and the old name is replaced inside them too, not just in
    // fields that consist of the name.
    EXPECT_NE(std::find(names.begin(), names.end(), "assets/prefabs/chrprfweap_wolf_leftarm_laser_eh1.prefab"),
              names.end());
    for (const std::string& name : names) EXPECT_EQ(cairn::find_ignoring_case(name, "oldmech"), std::string::npos);
    // A streamed texture takes its new name but keeps its stream path.
    const auto texture =
        std::find_if(package.edits.begin(), package.edits.end(), [](const EmipEdit& e) { return e.typeId == 28; });
    ASSERT_NE(texture, package.edits.end());
    EXPECT_TRUE(texture->data.contains("wolf"));
    // The package cannot rename the resource file, so a path changed to the new name would point
    // to a file that does not exist in the donor.
    EXPECT_TRUE(texture->data.contains(QByteArray::fromStdString("archive:/" + donorFile + "/" + donorFile + ".resS")));
}

// A package alone cannot rename the serialized file: remap says so, and
// apply --rename finishes the rename from that package, taking the renamed
// objects it carries for the donor's identity.
TEST_F(RemapCommand, RenameIntoAPackageAloneSaysWhatOnlyABundleCanRename) {
    // Only --out is given. Together with --bundle-out the same notice must be absent, as the test
    // before this one checks.
    const CliRun r = run(inputs() + " --rename oldmech=wolf --out '" + out.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(
        r.err.find("The package renames 15 objects beside the 15 edits\n" + packageRenameNotice().toStdString() + "\n"),
        std::string::npos)
        << r.err;

    const QString renamed = dir.filePath("wolf.bundle");
    // The command names no donor, so apply has to find it from what the package records. The same
    // OLD=NEW is given again because the package holds objects already renamed and the file names
    // are still to be done.
    const CliRun applied = clitest::runCli(
        "apply '" + out.toStdString() + "' --rename oldmech=wolf --out '" + renamed.toStdString() + "'", dir.path());
    ASSERT_EQ(applied.status, 0) << applied.err;
    // A status of 0 for both bundles in one call shows that the finished mech no longer shares the
    // donor's identity.
    EXPECT_EQ(
        clitest::runCli("inspect '" + donor.toStdString() + "' '" + renamed.toStdString() + "'", dir.path()).status, 0);
}

// Names that cannot name a bundle are refused before the load, as apply
// refuses them; an old name the donor lacks, and a new file name that an
// existing node already bears, after it, and nothing is written.
TEST_F(RemapCommand, RenameRefusesNamesThatCannotMakeANewMech) {
    // A donor in which the rename of the first resource file would give it the name that the
    // second one already has.
    fixtures::MechBundle crowded = fixtures::demo_donor_bundle();
    // Its resource file, renamed, takes the name of another node.
    crowded.resources = {
        {crowded.asset_name + ".resS", cairn::Bytes(8, 1)},
        {cairn::renamed_file_name(crowded.asset_name, "chrprfmech_wolfbase-001") + ".resS", cairn::Bytes(8, 2)}};
    const QString crowdedDonor = write("crowded.bundle", crowded.bytes());
    const QString patched = dir.filePath("patched.bundle");
    const std::string bundleOut = " --bundle-out '" + patched.toStdString() + "'";
    // The name labels the case in the trace. The failure text is a part of standard error that
    // must be found.
    const struct {
        const char* name;
        std::string arguments;
        // 64 for a name refused from the argument alone, before the load, and 4 for one that shows
        // itself wrong only against the donor's contents.
        int status;
        // The text as it is printed: the message doubles a backslash in the name it quotes, so one
        // in the argument is two in the output and four in the literal.
        std::string failure;
    } cases[] = {
        {"an empty new name", inputs() + " --rename oldmech=" + bundleOut, 64,
         "--rename: The new name of the rename is empty"},
        {"a new name with a path separator", inputs() + " --rename 'oldmech=mechs\\wolf'" + bundleOut, 64,
         "--rename: The new name 'mechs\\\\wolf' holds a path separator; a bundle name cannot"},
        {"no OLD=NEW", inputs() + " --rename wolf" + bundleOut, 64, "--rename needs OLD=NEW, not 'wolf'"},
        {"an old name the donor lacks", inputs() + " --rename zebra=wolf" + bundleOut, 4,
         "holds 'zebra'; check the old name"},
        {"an old name the donor lacks, for a package",
         inputs() + " --rename zebra=wolf --out '" + out.toStdString() + "'", 4,
         "The package could not be written: No bundle name"},
        {"a new file name an existing node bears",
         " --parts '" + parts.toStdString() + "' --donor '" + crowdedDonor.toStdString() + "' --rename oldmech=wolf" +
             bundleOut,
         4, "would both be named"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.failure), std::string::npos) << r.err;
        // Neither output may exist after any case, including those that fail only after the whole
        // load.
        EXPECT_FALSE(QFile::exists(patched));
        EXPECT_FALSE(QFile::exists(out));
    }
}

// A textures folder: the body colour's image replaces the donor's texture in
// the package (inline) and in the bundle (still streamed), each read back by
// `texture --png` as the image itself; an image that cannot be read is a
// warning that leaves its texture as it is.
// The demo's new body colour, saved as newmech_body_albedo.png in a new
// folder "textures" of `dir`.
QImage saveBodyImage(const QTemporaryDir& dir) {
    const fixtures::MechTexture body = fixtures::demo_texture_images().front();
    // This QImage constructor only points at the pixel buffer, with width times 4 bytes to a row.
    // The copy that follows gives the result its own pixels, which it needs because the buffer is
    // gone when this function returns.
    const QImage bodyImage =
        QImage(body.rgba.data(), int(body.width), int(body.height), int(body.width * 4), QImage::Format_RGBA8888)
            .copy();
    // Creates the folder, so call this before writing another file into textures. The expectation
    // fails if the folder is already there.
    EXPECT_TRUE(QDir(dir.path()).mkdir("textures"));
    EXPECT_TRUE(bodyImage.save(dir.filePath("textures/newmech_body_albedo.png")));
    return bodyImage;
}

TEST_F(RemapCommand, TexturesReplaceTheirDonorTexturesInThePackageAndTheBundle) {
    const QImage bodyImage = saveBodyImage(dir);
    // Named like an image of the set, so it is matched to oldmech_body_normal, but its content is
    // no PNG. This tests that one bad image is left out while the rest of the folder is used.
    write("textures/newmech_body_normal.png", cairn::Bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    const QString patched = dir.filePath("patched.bundle"), applied = dir.filePath("applied.bundle");
    const CliRun r = run(inputs() + " --textures '" + dir.filePath("textures").toStdString() + "' --out '" +
                         out.toStdString() + "' --bundle-out '" + patched.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Textures:\n  oldmech_body_albedo  53  newmech_body_albedo.png  replaced\n"
                         "  oldmech_body_normal  54  newmech_body_normal.png  kept: see the warning\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("newmech_body_normal.png' for texture 'oldmech_body_normal' (path ID 54) is left out: "),
              std::string::npos)
        << r.err;
    // The 15 meshes and one texture. The unreadable image adds nothing to the count.
    EXPECT_NE(r.err.find("Wrote " + patched.toStdString() + ": 54 objects, 16 replaced, verified\n"), std::string::npos)
        << r.err;
    ASSERT_EQ(
        clitest::runCli("apply '" + out.toStdString() + "' --out '" + applied.toStdString() + "'", dir.path()).status,
        0);

    // The bundle streams the new image, the applied package holds it inline.
    for (const auto& [bundle, streamed] : {std::pair{patched, true}, std::pair{applied, false}}) {
        SCOPED_TRACE(bundle.toStdString());
        // The --png option takes a folder and puts a file named after the texture in it, so each
        // bundle gets its own.
        const QString pngs = bundle + ".png";
        const CliRun listed = clitest::runCli(
            "texture '" + bundle.toStdString() + "' oldmech_body_albedo --json --png '" + pngs.toStdString() + "'",
            dir.path());
        ASSERT_EQ(listed.status, 0) << listed.err;
        const auto texture = nlohmann::json::parse(listed.out)["textures"][0];
        EXPECT_EQ(texture["streamed"], streamed);
        EXPECT_EQ(texture["width"], bodyImage.width());
        // Converted first because a loaded PNG may come in another pixel format, and images of
        // different formats do not compare equal even when their colours do.
        EXPECT_EQ(QImage(pngs + "/oldmech_body_albedo.png").convertToFormat(QImage::Format_RGBA8888), bodyImage);
    }

    // The package written above exists at this path, so the refusal is for a file that is no
    // folder and not for something missing.
    const CliRun notAFolder = run(inputs() + " --textures '" + out.toStdString() + "' --dry-run");
    EXPECT_EQ(notAFolder.status, 64);
    EXPECT_NE(notAFolder.err.find("--textures: '" + out.toStdString() + "' is not a folder"), std::string::npos)
        << notAFolder.err;
}

// A replaced texture keeps its donor texture's name, so a rename reaches it
// as it reaches the textures kept: in the bundle and in the package alike.
TEST_F(RemapCommand, RenameReachesTheReplacedTextures) {
    const QImage bodyImage = saveBodyImage(dir);
    const QString renamed = dir.filePath("chrprfmech_wolfbase-001"), applied = dir.filePath("applied.bundle");
    const CliRun r =
        run(inputs() + " --textures '" + dir.filePath("textures").toStdString() + "' --rename oldmech=wolf --out '" +
            out.toStdString() + "' --bundle-out '" + renamed.toStdString() + "'");
    ASSERT_EQ(r.status, 0) << r.err;
    // No message may report that an old name is left over after the rename.
    EXPECT_EQ(r.err.find("still holds"), std::string::npos) << r.err;
    // apply is run without --rename, so the new texture names found below come from the package's
    // own edits.
    ASSERT_EQ(
        clitest::runCli("apply '" + out.toStdString() + "' --out '" + applied.toStdString() + "'", dir.path()).status,
        0);
    for (const QString& bundle : {renamed, applied}) {
        SCOPED_TRACE(bundle.toStdString());
        const CliRun listed = clitest::runCli("texture '" + bundle.toStdString() + "' --json", dir.path());
        ASSERT_EQ(listed.status, 0) << listed.err;
        const auto listing = nlohmann::json::parse(listed.out);
        // The width serves to tell the new image from the old one under the same name, so a single
        // comparison covers both the rename and the replacement.
        std::map<std::string, int> widths;
        for (const auto& texture : listing["textures"])
            widths[texture["name"].get<std::string>()] = texture["width"].get<int>();
        // Comparing the whole map also rules out a texture left under its old name. The body
        // colour has the new image's width, while the normal map, for which no image was given, is
        // renamed and otherwise as it was.
        EXPECT_EQ(widths,
                  (std::map<std::string, int>{{"wolf_body_albedo", bodyImage.width()}, {"wolf_body_normal", 32}}));
    }
}
