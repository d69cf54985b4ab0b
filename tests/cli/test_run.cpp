/*
 * Saves jobs with the remap command, runs them with the run command, and checks the files written,
 * the exit status, the messages and the summary table. Remap works inside a folder that holds the
 * demo inputs, with relative paths, while run starts in a second folder and so has to find a job's
 * files from the job's own place. Where a test compares output bytes, it removes the first set of
 * files before the second run, so that leftovers cannot pass for new results. Table rows are
 * compared after their padding is squeezed out.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>
#include <string>

#include "cli_run.hpp"
#include "fixtures/mech_demo.hpp"
#include "remap/mech_rename.h"

namespace {

using clitest::CliRun;
using clitest::readText;

// Jobs saved by graftwell-cli remap --save-job over the demo files of a
// temporary folder, and run by graftwell-cli run.
class RunCommand : public ::testing::Test {
protected:
    // Holds the inputs, the saved jobs and the outputs written beside them. GoogleTest builds a
    // new fixture for each test, so no job or output carries over from one test to the next.
    QTemporaryDir dir;
    // Working folder of run. It starts empty, so a relative input path wrongly taken from the
    // working folder would find nothing here.
    QTemporaryDir elsewhere;
    // Where the command's output passes through.
    QTemporaryDir scratch;

    void SetUp() override {
        write(fixtures::demo_parts_file, fixtures::demo_parts_bundle().bytes());
        write(fixtures::demo_donor_file, fixtures::demo_donor_bundle().bytes());
        write(fixtures::demo_blank_file, fixtures::demo_blank_mesh());
    }
    // Also called on files that exist, to swap the donor or change a saved job, so it has to
    // replace the old contents whole.
    void write(const char* name, const cairn::Bytes& bytes) const {
        fixtures::write_file(dir.filePath(name).toStdString(), bytes);
    }
    // Full path of a file in the demo folder, needed because run starts elsewhere. Callers put it
    // in single quotes, since all arguments travel in one string.
    std::string path(const QString& name) const { return dir.filePath(name).toStdString(); }
    // remap in the demo's folder, with relative paths.
    CliRun remap(const std::string& arguments) const {
        return clitest::runCliIn(
            dir.path(),
            "remap --parts newmech_parts.bundle --donor oldmech_donor.bundle --blank blank_mesh.dat " + arguments,
            scratch.path());
    }
    // Saves the job `name`.graftwell of a remap with `arguments`, without
    // writing its outputs.
    void saveJob(const std::string& name, const std::string& arguments) const {
        const CliRun saved = remap(arguments + " --dry-run --save-job " + name + ".graftwell");
        // A fatal assertion leaves this helper but not the calling test, which goes on with the
        // failure recorded.
        ASSERT_EQ(saved.status, 0) << saved.err;
    }
    // run from another folder than the jobs'.
    CliRun run(const std::string& arguments) const {
        return clitest::runCliIn(elsewhere.path(), "run " + arguments, scratch.path());
    }
    // Two maps of empty texts compare equal, so tests that use this check separately that the
    // reference bytes are not empty.
    std::map<std::string, std::string> outputs(const std::vector<std::string>& names) const {
        std::map<std::string, std::string> bytes;
        for (const std::string& name : names) bytes[name] = readText(dir.filePath(QString::fromStdString(name)));
        return bytes;
    }
};

// The summary table's row of `job` in `out`, its columns one blank apart;
// empty when there is none.
std::string rowOf(const std::string& printed, const std::string& job) {
    // The added newline lets a header or row on the very first line match the same newline-led
    // searches as later ones.
    const std::string out = "\n" + printed;
    // Starting at the last header skips progress lines such as "mech: Loading Parts Bundle...".
    // The blank after the job's name in the next search keeps "nodonor" from matching a row of
    // "nodonorpath".
    const std::size_t table = out.rfind("\nJob ");
    std::size_t at = table == std::string::npos ? std::string::npos : out.find("\n" + job + " ", table + 1);
    if (at == std::string::npos) return {};
    // `at` is the newline before the row: with it at 10 and the next at 25, this takes the 14
    // characters from 11 to 24. Without a closing newline the length is huge and substr stops at
    // the end of the text.
    const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    std::string row;
    // Keeps the first blank of each run, so "a   15  0" becomes "a 15 0" and the expected rows do
    // not depend on column widths.
    for (const char c : line)
        if (c != ' ' || row.empty() || row.back() != ' ') row += c;
    return row;
}

}  // namespace

TEST_F(RunCommand, AJobSavedByRemapWritesTheSameBytesWhereverItIsRunFrom) {
    const std::string changes =
        " --pair oldmech_searchlight=newmech_head --pair oldmech_head_dmg=blank"
        " --remove oldmech_antenna --mod-name Newmech --compression lzma";
    const CliRun remapped = remap(changes + " --out mod.emip --bundle-out patched.bundle --save-job mech.graftwell");
    ASSERT_EQ(remapped.status, 0) << remapped.err;
    const std::map<std::string, std::string> byRemap = outputs({"mod.emip", "patched.bundle"});
    ASSERT_FALSE(byRemap.at("patched.bundle").empty());
    // Without these removals the comparison below would pass on remap's own files even if run
    // wrote nothing.
    QFile::remove(dir.filePath("mod.emip"));
    QFile::remove(dir.filePath("patched.bundle"));
    // The job names the files beside it by their names alone.
    const std::string job = readText(dir.filePath("mech.graftwell"));
    EXPECT_NE(job.find("\"parts\": \"newmech_parts.bundle\""), std::string::npos) << job;
    EXPECT_NE(job.find("\"bundle\": \"patched.bundle\""), std::string::npos) << job;

    const CliRun r = run("'" + path("mech.graftwell") + "'");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(outputs({"mod.emip", "patched.bundle"}), byRemap);
    // Not a terminal: each progress text on a line of its own, then the table.
    EXPECT_NE(r.out.find("mech: Loading Parts Bundle...\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nJob   Edits  Warnings  Outputs"), std::string::npos) << r.out;
    EXPECT_EQ(rowOf(r.out, "mech"), "mech 14 0 " + path("mod.emip") + ", " + path("patched.bundle") + " done");
}

// The four jobs read the same inputs but write five different files, so running them together can
// only change the bytes if they disturb one another.
TEST_F(RunCommand, FourJobsAtOnceWriteWhatTheyWriteOneAfterTheOther) {
    saveJob("a", "--out a.emip");
    saveJob("b", "--blank-unmatched-weapons --pair oldmech_antenna=newmech_left_arm --bundle-out b.bundle");
    saveJob("c", "--no-weapons --remove oldmech_head --out c.emip --bundle-out c.bundle --compression none");
    saveJob("d", "--blank-explodes --pair oldmech_head=blank --bundle-out d.bundle --compression lz4");
    const std::string jobs = "'" + path("a.graftwell") + "' '" + path("b.graftwell") + "' '" + path("c.graftwell") +
                             "' '" + path("d.graftwell") + "'";
    const std::vector<std::string> written{"a.emip", "b.bundle", "c.emip", "c.bundle", "d.bundle"};
    const CliRun inTurn = run(jobs + " --jobs 1");
    ASSERT_EQ(inTurn.status, 0) << inTurn.out << inTurn.err;
    const std::map<std::string, std::string> oneByOne = outputs(written);
    // Each reference file must have content, and is then removed so that the parallel run has to
    // write it again.
    for (const std::string& name : written) {
        EXPECT_FALSE(oneByOne.at(name).empty()) << name;
        QFile::remove(dir.filePath(QString::fromStdString(name)));
    }
    const CliRun atOnce = run(jobs + " --jobs 4");
    ASSERT_EQ(atOnce.status, 0) << atOnce.out << atOnce.err;
    EXPECT_EQ(outputs(written), oneByOne);
}

TEST_F(RunCommand, TheStatusIsTheWorstJobsAndEachRowSaysWhy) {
    saveJob("good", "--out good.emip");
    saveJob("nodonor", "--out nodonor.emip");
    saveJob("nooutput", "");
    {
        // The inner scope closes the file, which flushes it to disk before the command reads it.
        QFile newer(dir.filePath("newer.graftwell"));
        ASSERT_TRUE(newer.open(QIODevice::WriteOnly));
        newer.write(R"({"format": 99})");
    }
    std::string job = readText(dir.filePath("nodonor.graftwell"));
    // 22 is the length of the donor's file name, 20 characters, plus its two quotes. If the job
    // did not hold that text, replace would throw on npos instead of leaving the job unchanged.
    job.replace(job.find("\"oldmech_donor.bundle\""), 22, "\"missing.bundle\"");
    write("nodonor.graftwell", cairn::Bytes(job.begin(), job.end()));

    const std::string some =
        "'" + path("good.graftwell") + "' '" + path("nodonor.graftwell") + "' '" + path("newer.graftwell") + "'";
    const CliRun r = run(some);
    // One job succeeds and two fail; the success does not hide the failures, and the failures do
    // not stop the good job from being done.
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_EQ(rowOf(r.out, "good"), "good 15 0 " + path("good.emip") + " done");
    EXPECT_EQ(rowOf(r.out, "nodonor"), "nodonor 0 0 - donor failed: " + path("missing.bundle") + ": file not found");
    EXPECT_EQ(rowOf(r.out, "newer"), "newer 0 0 - not read: '" + path("newer.graftwell") +
                                         "' was written by a newer Graftwell (format 99); this one reads up to 3");
    {
        QFile noDonor(dir.filePath("nodonorpath.graftwell"));
        ASSERT_TRUE(noDonor.open(QIODevice::WriteOnly));
        // Parts and an output are given, so the row can name the missing donor as the reason.
        noDonor.write(
            R"({"format": 1, "inputs": {"parts": "newmech_parts.bundle"}, "outputs": {"package": "x.emip"}})");
    }
    const CliRun unusable = run("'" + path("nooutput.graftwell") + "' '" + path("nodonorpath.graftwell") + "'");
    EXPECT_EQ(unusable.status, 64);
    EXPECT_EQ(rowOf(unusable.out, "nooutput"),
              "nooutput 0 0 - names no output: save it with a package or a bundle, or give --bundle-out-dir");
    EXPECT_EQ(rowOf(unusable.out, "nodonorpath"),
              "nodonorpath 0 0 - names no donor bundle: choose one in the window and save the job again");
}

TEST_F(RunCommand, AfterADonorUpdateTheRowAndTheWarningsSayWhatMoved) {
    saveJob("mech", "--pair oldmech_searchlight=newmech_head --out mech.emip");
    // Replaces the donor under the same file name after the job was saved, so the job still finds
    // a donor, but one whose meshes differ from those it recorded.
    write(fixtures::demo_donor_file, fixtures::demo_updated_donor_bundle().bytes());
    const CliRun r = run("'" + path("mech.graftwell") + "'");
    // A hand-made pair that no longer fits is dropped and reported, not treated as a failure: the
    // status stays 0 and the package is written.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(rowOf(r.out, "mech"),
              "mech 15 2 " + path("mech.emip") + " done: 1 hand change not applied, donor changed");
    // The texts that begin with a newline must stand at the start of a line, indent included. They
    // are looked for in the error output, while the table is in the standard output.
    for (const char* line :
         {"pair 'oldmech_searchlight' with 'newmech_head': the donor bundle has no mesh named "
          "'oldmech_searchlight' any more (gone, or renamed)\n",
          "\n  different data: the donor mesh 'oldmech_left_leg' (path ID 1010) is not the one saved\n",
          "\n  added: 'oldmech_spotlight' (path ID 1013) -> Blanked\n",
          "\n  gone: 'oldmech_searchlight' (path ID 13) -> 'newmech_head'\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

TEST_F(RunCommand, BundleOutDirTakesTheDonorsNameAndRefusesTwoJobsWritingOneFile) {
    saveJob("one", "--out one.emip");
    saveJob("two", "--pair oldmech_head=blank --out two.emip");
    const std::string jobs = "'" + path("one.graftwell") + "' '" + path("two.graftwell") + "'";
    // Both jobs use the same donor, so both bundles would get the name oldmech_donor.bundle in
    // this one folder.
    const CliRun both = run(jobs + " --bundle-out-dir '" + elsewhere.path().toStdString() + "'");
    EXPECT_EQ(both.status, 64) << both.out << both.err;
    EXPECT_NE(both.err.find("would both write '" + elsewhere.filePath("oldmech_donor.bundle").toStdString() + "'"),
              std::string::npos)
        << both.err;
    // The clash is found before anything is written: even the package of the first job, which
    // clashes with nothing, is absent.
    EXPECT_FALSE(QFile::exists(dir.filePath("one.emip")));

    // The dot means run's working folder, not the job's: the bundle lands in `elsewhere` while the
    // package stays beside the job.
    const CliRun one = run("'" + path("one.graftwell") + "' --bundle-out-dir .");
    EXPECT_EQ(one.status, 0) << one.out << one.err;
    EXPECT_TRUE(QFile::exists(elsewhere.filePath("oldmech_donor.bundle")));
    EXPECT_TRUE(QFile::exists(dir.filePath("one.emip")));
}

// A job keeps remap's --rename: run writes the new mech, under
// --bundle-out-dir named after it, and the game loads it beside the donor;
// a job that writes a package alone says what only a bundle can rename.
TEST_F(RunCommand, AJobWithANewMechsNameWritesTheNewMech) {
    saveJob("wolf", "--rename oldmech=wolf --out wolf.emip");
    // Matches line breaks and indents too, so a change in the layout of saved jobs fails here as
    // well.
    EXPECT_NE(readText(dir.filePath("wolf.graftwell"))
                  .find("\"rename\": {\n      \"old\": \"oldmech\",\n      \"new\": \"wolf\"\n    }"),
              std::string::npos)
        << readText(dir.filePath("wolf.graftwell"));
    const CliRun packageOnly = run("'" + path("wolf.graftwell") + "'");
    ASSERT_EQ(packageOnly.status, 0) << packageOnly.out << packageOnly.err;
    // Joins both streams, so the notice may appear in either.
    EXPECT_NE((packageOnly.out + packageOnly.err).find(packageRenameNotice().toStdString()), std::string::npos)
        << packageOnly.out << packageOnly.err;

    const CliRun r = run("'" + path("wolf.graftwell") + "' --bundle-out-dir .");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The new name replaces the old one inside the donor's file name: oldmech_donor.bundle gives
    // wolf_donor.bundle.
    const QString renamed = elsewhere.filePath("wolf_donor.bundle");
    ASSERT_TRUE(QFile::exists(renamed)) << r.out;
    // Inspects the donor and the new bundle in one call, so status 0 speaks for the two side by
    // side.
    const CliRun both = clitest::runCli(
        "inspect '" + path(fixtures::demo_donor_file) + "' '" + renamed.toStdString() + "'", scratch.path());
    EXPECT_EQ(both.status, 0) << both.err;
}
