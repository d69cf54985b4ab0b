// graftwell-cli as a whole: help, version and usage lines, the words of its
// failures, and the check of an output file before any work.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <string>

#include "cairn/repr.hpp"
#include "cli_run.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/mech_demo.hpp"

namespace {

using clitest::CliRun;

// The help test loops over this list twice, so a new command gets no help coverage until its name
// is added here.
const char* const Commands[] = {"inspect", "mesh", "remap", "blank", "apply"};

// GoogleTest builds a fresh fixture for each test, so every test starts with its own folder
// holding just the two demo bundles.
class Program : public ::testing::Test {
protected:
    // Must stay the first member: the initializers of donor and parts call write(), which needs
    // the folder to exist already.
    QTemporaryDir dir;
    // Holds the path of the written bundle, not its bytes, ready to be put into a command line.
    std::string donor = write(fixtures::demo_donor_file, fixtures::demo_donor_bundle().bytes());
    std::string parts = write(fixtures::demo_parts_file, fixtures::demo_parts_bundle().bytes());

    std::string write(const char* name, const cairn::Bytes& bytes) const {
        fixtures::write_file(dir.filePath(name).toStdString(), bytes);
        return dir.filePath(name).toStdString();
    }
    // The arguments travel as one string, which is why the tests put single quotes around paths
    // and write '' for an empty value.
    CliRun run(const std::string& arguments) const { return clitest::runCli(arguments, dir.path()); }
};

// True as soon as one of the five kinds occurs anywhere in the text, so a false result means that
// none of them does.
bool mentionsFailureKinds(const std::string& text) {
    for (const char* kind : {"FileError", "FormatError", "NotFoundError", "UnsupportedError", "EndOfDataError"})
        if (text.find(kind) != std::string::npos) return true;
    return false;
}

}  // namespace

TEST_F(Program, EachCommandsHelpStartsWithItsOwnUsageLine) {
    for (const char* command : Commands) {
        SCOPED_TRACE(command);
        const CliRun help = run(std::string(command) + " --help");
        EXPECT_EQ(help.status, 0) << help.err;
        // With start position 0, rfind can match only at index 0, which makes this a prefix test.
        // The space after the command demands that the name ends there and that something follows
        // it.
        EXPECT_EQ(help.out.rfind("Usage: graftwell-cli " + std::string(command) + " ", 0), 0u) << help.out;
        // A usage line alone would satisfy the prefix test; the length makes sure that there is
        // real help text below it.
        EXPECT_GT(help.out.size(), 200u) << help.out;
        const CliRun viaHelp = run(std::string("help ") + command);
        EXPECT_EQ(viaHelp.status, 0);
        EXPECT_EQ(viaHelp.out, help.out);
    }
    const CliRun list = run("help");
    EXPECT_EQ(list.status, 0);
    // The leading line break and two spaces tie the match to the start of a row in the list, so a
    // command merely mentioned in running text does not count.
    for (const char* command : Commands)
        EXPECT_NE(list.out.find("\n  " + std::string(command) + " "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Exit status"), std::string::npos);

    const CliRun version = run("--version");
    EXPECT_EQ(version.status, 0);
    // The version macro has to be a string literal, since it is joined to its neighbours at
    // compile time. The comparison is exact, so extra output fails too.
    EXPECT_EQ(version.out, "graftwell-cli " GRAFTWELL_VERSION_TEXT "\n");
}

TEST_F(Program, WrongArgumentsShowTheCommandsUsageLineAndExit64) {
    // In order: an option without its value, an unknown option, a missing file, a missing --out,
    // an unknown help topic and an unknown command. The last two belong to no command and so
    // expect the general COMMAND line.
    const struct {
        std::string arguments;
        std::string usage;
    } cases[] = {
        {"remap --parts", "Usage: graftwell-cli remap --parts P --donor D"},
        {"remap --bogus", "Usage: graftwell-cli remap --parts P --donor D"},
        {"inspect", "Usage: graftwell-cli inspect FILE"},
        {"apply x.emip", "Usage: graftwell-cli apply PACKAGE.emip --out FILE"},
        {"help nothing", "Usage: graftwell-cli COMMAND"},
        {"nothing", "Usage: graftwell-cli COMMAND"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, 64) << c.arguments;
        EXPECT_NE(r.err.find(c.usage), std::string::npos) << c.arguments << '\n' << r.err;
        EXPECT_EQ(r.err.find("Usage: graftwell-cli [options]"), std::string::npos) << r.err;
    }
}

// A user reads what failed in plain words; the failure's kind and where the
// program raised it go to standard error only with --verbose.
TEST_F(Program, FailuresSpeakPlainlyAndInFullOnlyWithVerbose) {
    const std::string absent = "'" + dir.filePath("absent.bundle").toStdString() + "'";
    const std::string out = " --out '" + dir.filePath("out.file").toStdString() + "'";
    // The donor bundle exists and can be opened, so apply gets past opening the file and has to
    // fail on its content instead.
    const std::string notAPackage = " '" + donor + "'";
    // Only remap tells its inputs apart by status: 3 for the parts bundle, 2 for the donor bundle.
    // The other commands return 1 for a failed load.
    const struct {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {"inspect " + absent, 1, "graftwell-cli inspect: Cannot open"},
        {"mesh " + absent, 1, "graftwell-cli mesh: Cannot open"},
        {"blank --donor " + absent + " --mesh m" + out, 1, "graftwell-cli blank: Cannot open"},
        {"apply" + notAPackage + out, 1, "is not an EMIP package"},
        {"remap --parts " + absent + " --donor '" + donor + "'" + out, 3,
         "The parts bundle could not be loaded: Cannot open"},
        {"remap --parts '" + parts + "' --donor " + absent + out, 2,
         "The donor bundle could not be loaded: Cannot open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun plain = run(c.arguments);
        EXPECT_EQ(plain.status, c.status);
        EXPECT_NE(plain.err.find(c.says), std::string::npos) << plain.err;
        EXPECT_FALSE(mentionsFailureKinds(plain.err)) << plain.err;
        EXPECT_EQ(plain.err.find(".cpp"), std::string::npos) << plain.err;

        // The same failure again: --verbose may only add to the report, so the status and the
        // plain words must both still be there.
        const CliRun verbose = run(c.arguments + " --verbose");
        EXPECT_EQ(verbose.status, c.status);
        EXPECT_NE(verbose.err.find(c.says), std::string::npos) << verbose.err;
        EXPECT_TRUE(mentionsFailureKinds(verbose.err)) << verbose.err;
        // The colon after .cpp asks for a position following the source file's name, not just the
        // name.
        EXPECT_NE(verbose.err.find(".cpp:"), std::string::npos) << verbose.err;
    }
}

// A bundle cut short (a download or copy that stopped) is reported as such,
// with its size and the size its header gives, by every command that reads
// one.
TEST_F(Program, ABundleCutShortSaysSoWithItsSizesInEveryCommand) {
    const cairn::Bytes whole = fixtures::demo_donor_bundle().bytes();
    // The demo donor bundle must be longer than 5000 bytes; with a shorter one, begin() + 5000
    // would run past its end. The "5,000" in the expected message has to change together with this
    // length.
    const std::string cut = write("cut.bundle", cairn::Bytes(whole.begin(), whole.begin() + 5000));
    const std::string says =
        "Bundle '" + cut + "' is cut short: 5,000 of " + cairn::grouped_digits(std::int64_t(whole.size())) + " bytes";
    const std::string package = dir.filePath("demo.emip").toStdString();
    // apply needs a valid package to get as far as reading its --bundle. This is an assertion
    // because without the package the apply case below would fail for an unrelated reason.
    ASSERT_EQ(run("remap --parts '" + parts + "' --donor '" + donor + "' --out '" + package + "'").status, 0);
    const std::string out = " --out '" + dir.filePath("out.file").toStdString() + "'";
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"inspect '" + cut + "'", 1},
        {"mesh '" + cut + "'", 1},
        {"blank --donor '" + cut + "' --mesh oldmech_head" + out, 1},
        {"remap --parts '" + parts + "' --donor '" + cut + "' --dry-run", 2},
        {"remap --parts '" + cut + "' --donor '" + donor + "' --dry-run", 3},
        {"apply '" + package + "' --bundle '" + cut + "'" + out, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    }
    // blank and apply were both given this path, so neither may leave even a partial file behind
    // after failing.
    EXPECT_FALSE(QFile::exists(dir.filePath("out.file")));
}

// Names come from the bundles and may hold any character. In every text
// table the control characters among them (an ESC that starts a terminal
// command, a CR or LF that fakes a row, a NUL) are escaped, and the backslash
// with them, so that no name can pass for another; other text stays as it is.
TEST_F(Program, ControlCharactersInNamesAreEscapedInEveryTextTable) {
    // The explicit length 13 (8 characters, the NUL, then 4) keeps the tail, which a plain C
    // string would lose at the NUL. U+009B takes two bytes in UTF-8 but is shown as the single
    // escape \x9b, so escaping goes by character, not by byte. The last name has accents only and
    // must come through unchanged.
    const struct {
        std::string raw, shown;
    } names[] = {
        {"mech_\x1b[2Jhead", "mech_\\x1b[2Jhead"},
        {"mech_arm\rforged", "mech_arm\\rforged"},
        {"mech_leg\n    7  forged_row", "mech_leg\\n    7  forged_row"},
        {std::string("mech_nul\0tail", 13), "mech_nul\\x00tail"},
        {"mech_csi\u009b2J", "mech_csi\\x9b2J"},
        {"mech_back\\slash", "mech_back\\\\slash"},
        {"mech_na\u00efve_\u00e9t\u00e9", "mech_na\u00efve_\u00e9t\u00e9"},
    };
    fixtures::MechBundle donorBundle, partsBundle;
    for (const auto& name : names) {
        donorBundle.meshes.push_back({name.raw});
        // substr(5) drops "mech_", so each part shares the rest of its name with one donor mesh:
        // "mech_arm\rforged" gives "part_arm\rforged".
        partsBundle.meshes.push_back({"part_" + name.raw.substr(5)});
    }
    const std::string hostileDonor = write("hostile_donor.bundle", donorBundle.bytes());
    const std::string hostileParts = write("hostile_parts.bundle", partsBundle.bytes());
    // blank lists the bundle's meshes when the one asked for is missing.
    const struct {
        std::string arguments;
        int status;
        // Selects the stream to examine: the tables come on standard output, but blank's list of
        // meshes is part of its failure and goes to standard error.
        std::string CliRun::*shown;
    } cases[] = {
        {"inspect '" + hostileDonor + "'", 0, &CliRun::out},
        {"mesh '" + hostileDonor + "'", 0, &CliRun::out},
        {"remap --parts '" + hostileParts + "' --donor '" + hostileDonor + "' --dry-run", 0, &CliRun::out},
        {"blank --donor '" + hostileDonor + "' --mesh absent --out '" + dir.filePath("b.dat").toStdString() + "'", 1,
         &CliRun::err},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string& text = r.*c.shown;
        for (const auto& name : names) {
            EXPECT_NE(text.find(name.shown), std::string::npos) << name.shown << '\n' << text;
            // The accented name has equal raw and shown forms; without this condition the two
            // expectations would contradict each other.
            if (name.raw != name.shown) EXPECT_EQ(text.find(name.raw), std::string::npos) << name.shown;
        }
        // The parameter is unsigned because, where char is signed, the UTF-8 bytes of accented
        // letters would be negative and count as below 0x20. Line breaks are allowed since they
        // end the rows. U+009B escapes this scan, its bytes being above 0x7f, and is caught by the
        // search for raw names.
        const auto control =
            std::ranges::find_if(text, [](unsigned char c) { return (c < 0x20 && c != '\n') || c == 0x7f; });
        EXPECT_EQ(control, text.end()) << "control character at " << control - text.begin();
    }
}

// An output that cannot be written is refused before anything is read: a
// folder or no file name as wrong arguments, an unwritable place as the
// command's failure to write (status 4 for every command alike).
TEST_F(Program, OutputFilesAreCheckedBeforeTheLoad) {
    const std::string inputs = " --parts '" + parts + "' --donor '" + donor + "'";
    const std::string folder = dir.path().toStdString(), missingFolder = folder + "/absent/";
    // x.emip is never created, so the apply cases also prove the order: opening the package first
    // would end in a failed load with status 1, not in 64 or 4.
    const struct {
        std::string arguments;
        int status;
        std::string says;
    } cases[] = {
        {"remap" + inputs + " --out '" + folder + "'", 64, "names a folder"},
        {"remap" + inputs + " --out '" + folder + "/'", 64, "names a folder"},
        {"remap" + inputs + " --out ''", 64, "--out needs a file name"},
        {"remap" + inputs + " --bundle-out ''", 64, "--bundle-out needs a file name"},
        {"remap" + inputs + " --out '" + missingFolder + "x.emip'", 4, "cannot write"},
        {"remap" + inputs + " --bundle-out '" + missingFolder + "x.bundle'", 4, "cannot write"},
        {"blank --donor '" + donor + "' --mesh oldmech_head --out '" + folder + "'", 64, "names a folder"},
        {"blank --donor '" + donor + "' --mesh oldmech_head --out '" + missingFolder + "b.dat'", 4, "cannot write"},
        {"apply x.emip --out '" + folder + "'", 64, "names a folder"},
        {"apply x.emip --out '" + missingFolder + "p.bundle'", 4, "cannot write"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun r = run(c.arguments);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Even with the right status and words, a "Loading" message would show that work began
        // before the output was checked.
        EXPECT_EQ(r.err.find("Loading"), std::string::npos) << r.err;
    }
    // The fixture's two bundles are among the four entries, which leaves room for just two more
    // from all the runs together. An output or a leftover temporary file, hidden ones included,
    // would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size(), 4)
        << QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(' ').toStdString();
}

// The program runs inspect itself; the other commands run in its command
// module, and a copy of the program without the module says which file it
// looked for.
TEST_F(Program, WithoutItsCommandModuleInspectStillAnswersAndTheOthersNameTheModule) {
    const QTemporaryDir moved;
    ASSERT_TRUE(QDir(moved.path()).mkpath("bin"));
    const QString program = QDir(moved.path()).filePath("bin/graftwell-cli");
    // Only the program itself is copied, so the new folder holds no command module for it to find.
    ASSERT_TRUE(QFile::copy(GRAFTWELL_CLI, program));

    EXPECT_EQ(clitest::runCli("help inspect", dir.path(), program.toStdString()).status, 0);
    // Both bundles are valid and --dry-run needs no output file, which leaves the absent module as
    // the only reason to fail. Status 1 also keeps this apart from remap's 2 and 3 for a bundle
    // that could not be loaded.
    const CliRun remap = clitest::runCli("remap --parts '" + parts + "' --donor '" + donor + "' --dry-run", dir.path(),
                                         program.toStdString());
    EXPECT_EQ(remap.status, 1);
    EXPECT_NE(remap.err.find("Cannot load the command module"), std::string::npos) << remap.err;
    // The path in the message must lie under the copy's folder, which shows that the module is
    // looked for relative to the running program and not where it was built.
    EXPECT_NE(remap.err.find(moved.path().toStdString()), std::string::npos) << remap.err;
    // Only the stem is compared, because the suffix of a shared library differs between platforms.
    EXPECT_NE(remap.err.find("libgraftwell-commands"), std::string::npos) << remap.err;
}
