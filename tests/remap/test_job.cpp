/*
 * Checks that a remap job survives being saved as JSON and that opening it later rebuilds the
 * user's work. The first tests use writeJob and readJob alone: round trip, relative paths,
 * defaults for absent fields and the error for bad input. The later ones share a fixture that
 * loads demo bundles, changes the edit table by hand, records the changes and saves the job. Those
 * tests then alter the donor, the job or an image on disk and call opened(), which reads the saved
 * file again. So a change to the job in memory counts only after another writeJob.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include "cairn/errors.hpp"
#include "engine_fixtures.hpp"
#include "fixtures/mech_demo.hpp"
#include "qt_printers.hpp"
#include "remap/hand_pairing.h"
#include "remap/job.h"
#include "remap/open_job.h"

using namespace engine_tests;

namespace {

// A file that cannot be opened gives an empty array, so the text checks that follow fail instead
// of the helper.
QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion returns from this helper only; the calling test is marked failed but goes on.
// WriteOnly truncates, so one path can be written again and again, and the QFile closes on return,
// which gets the text to disk before readJob opens it.
void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A job whose every field differs from its default.
Job fullJob(const QString& folder, const QString& outside) {
    // Paths lie in two separate trees: those under folder should be saved relative, while
    // blankFile and bundleFile under outside should stay absolute.
    Job job;
    job.request = {.partsBundle = folder + "/parts.bundle",
                   .donorBundle = folder + "/game/donor.bundle",
                   .blankFile = outside + "/blank.dat",
                   .texturesFolder = folder + "/textures",
                   .options = {.blankExplodes = true,
                               .importBody = false,
                               .importWeapons = false,
                               .altWeaponMatches = true,
                               .baseDmgParts = false,
                               .blackJackMode = true,
                               .blankUnmatchedWeapons = true}};
    // The quotes here and the line break in the description must be escaped in JSON, so the round
    // trip covers that as well.
    job.modName = "Mech \"one\"";
    job.author = "Me";
    job.description = "line\nbreak";
    job.gameFolder = folder + "/game";
    job.packageFile = folder + "/out/mod.emip";
    job.bundleFile = outside + "/patched.bundle";
    job.compression = cairn::WriteCompression::lzma;
    job.rename = cairn::BundleRename{"atlas", "wolf"};
    // The first path ID lies far beyond 2^53, the limit up to which a double holds every integer,
    // so it would change if saved as a JSON number. The last member is what the load itself had
    // chosen when the job was saved; the Removed entry leaves it unset to cover that form too.
    job.handChanges = {
        {JobHandChange::Paired, "old_a", -7262818426914443922, "new_b", QString("new_a")},
        {JobHandChange::Blanked, "old_c", 3, {}, QString("new_c")},
        {JobHandChange::Removed, "old_d", 4, {}, std::nullopt},
    };
    // An empty image path stands for a texture dropped by hand, and must come back as such.
    job.textureChanges = {{"old_skin", 9, folder + "/textures/new_other.png"}, {"old_decal", 10, QString()}};
    // 64 characters is the length of a SHA-256 in hex.
    job.donor = FileFingerprint{1234, QString(64, 'a')};
    job.edits = {{"old_a", -7262818426914443922, QString("new_b"), QString(64, 'b')},
                 {"old_c", 3, std::nullopt, QString(64, 'c')}};
    return job;
}

TEST(JobFile, WritesAndReadsEveryFieldWithPathsBesideTheJobRelative) {
    QTemporaryDir dir, elsewhere;
    // Canonical paths hold no symbolic links, so a temporary folder reached through one still
    // compares equal as text.
    const QString folder = QDir(dir.path()).canonicalPath(), outside = QDir(elsewhere.path()).canonicalPath();
    const Job job = fullJob(folder, outside);
    const QString path = folder + "/mech.graftwell";
    writeJob(job, path);
    // Equality alone would miss a mistake that writing and reading share, so the text of the file
    // is checked below.
    EXPECT_EQ(readJob(path), job);

    const QByteArray text = fileText(path);
    // The quotes belong to the searched text: an absolute path ending in /game" does not contain
    // "game" with both its quotes, so only the relative form matches.
    for (const char* relative :
         {"\"parts.bundle\"", "\"game/donor.bundle\"", "\"game\"", "\"out/mod.emip\"", "\"textures/new_other.png\""})
        EXPECT_TRUE(text.contains(relative)) << relative << "\n" << text.constData();
    EXPECT_TRUE(text.contains(("\"" + outside + "/blank.dat\"").toUtf8())) << text.constData();
    // Path IDs as text, so that no JSON reader rounds them.
    EXPECT_TRUE(text.contains("\"-7262818426914443922\"")) << text.constData();
    // The key in the file differs from the member baseDmgParts. Saved jobs depend on the key, so
    // renaming the member must leave it alone.
    EXPECT_TRUE(text.contains("\"baseForDmgParts\": false")) << text.constData();
}

TEST(JobFile, RelativePathsResolveFromTheJobsFolderWhateverTheWorkingDirectory) {
    QTemporaryDir dir, cwd;
    const QString folder = QDir(dir.path()).canonicalPath();
    // The JSON is written by hand to fix the paths exactly. The empty blank must stay empty and
    // not resolve to the job's folder.
    writeText(folder + "/mech.graftwell",
              R"({"format": 1, "inputs": {"parts": "in/p.bundle", "donor": "../d.bundle", "blank": ""}})");
    // The working directory belongs to the whole process, so it is put back before the checks and
    // before the temporary folder is deleted.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    const Job job = readJob(folder + "/mech.graftwell");
    QDir::setCurrent(before);
    EXPECT_EQ(job.request.partsBundle, folder + "/in/p.bundle");
    // The path is cleaned too: with the job in /tmp/a, ../d.bundle becomes /tmp/d.bundle.
    EXPECT_EQ(job.request.donorBundle, QDir::cleanPath(folder + "/../d.bundle"));
    EXPECT_EQ(job.request.blankFile, QString());
}

TEST(JobFile, AnOlderFormatWithoutLaterFieldsReadsWithTheirDefaults) {
    QTemporaryDir dir;
    const QString path = dir.filePath("old.graftwell");
    // An unknown key is skipped without an error, and options that are not named keep their
    // defaults, so only importBody differs below.
    writeText(path, R"({"format": 1, "inputs": {"parts": "p", "donor": "d"}, "options": {"importBody": false},
                        "someFieldOfLater": {"x": 1}})");
    const Job job = readJob(path);
    EXPECT_EQ(job.request.options, (RemapOptions{.importBody = false}));
    EXPECT_EQ(job.compression, cairn::WriteCompression::lz4hc);
    EXPECT_TRUE(job.handChanges.isEmpty());
    EXPECT_FALSE(job.donor);
}

TEST(JobFile, RefusesWhatIsNoJobOrANewerOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.graftwell");
    // One malformed job, with the error it must raise.
    struct Case {
        const char* text;
        const char* message;  // a part of the failure's message
        // Chooses the expected exception: UnsupportedError for a format that is too new,
        // FormatError for the rest.
        bool unsupported;
    };
    // The messages name the field by its path, with the index inside a list, as in
    // handChanges[0].change. A format given as the text "1" counts as no number, and a format
    // above 3 is refused as newer.
    const Case cases[] = {
        {R"({"format": 4, "inputs": {}})", "was written by a newer Graftwell (format 4); this one reads up to 3", true},
        {"not json", "is no Graftwell job: it is not a JSON object", false},
        {"[1]", "is no Graftwell job: it is not a JSON object", false},
        {R"({"inputs": {}})", "has no format number", false},
        {R"({"format": "1"})", "has no format number", false},
        {R"({"format": 1, "inputs": {"parts": 3}})", "the job's field 'inputs.parts' must be text", false},
        {R"({"format": 1, "options": {"importBody": "yes"}})", "'options.importBody' must be true or false", false},
        {R"({"format": 1, "outputs": {"compression": "zip"}})", "'outputs.compression' must be one of", false},
        {R"({"format": 1, "handChanges": [{"change": "swapped", "donor": "a"}]})",
         "'handChanges[0].change' must be 'paired', 'blanked' or 'removed'", false},
        {R"({"format": 1, "handChanges": [{"change": "paired", "donor": "a"}]})", "'handChanges[0]' lacks 'parts'",
         false},
        {R"({"format": 1, "edits": [{"donor": "a", "pathId": "x1"}]})", "'edits[0].pathId' must be a path ID", false},
        {R"({"format": 1, "donor": {"sha256": "00"}})", "'donor.size' must be a whole number", false},
        {R"({"format": 3, "outputs": {"rename": {"old": "atlas", "new": "mechs/wolf"}}})",
         "'outputs.rename' cannot rename the bundle: The new name 'mechs/wolf' holds a path separator", false},
        {R"({"format": 3, "outputs": {"rename": {"old": "atlas"}}})", "'outputs.rename' lacks 'new'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case overwrites the same file, so nothing of the case before remains.
        writeText(path, c.text);
        try {
            // Returning normally is itself a failure. An exception of another type is caught by
            // neither handler and ends the test as failed.
            readJob(path);
            ADD_FAILURE() << "read";
        } catch (const cairn::UnsupportedError& failure) {
            EXPECT_TRUE(c.unsupported);
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
        } catch (const cairn::FormatError& failure) {
            EXPECT_FALSE(c.unsupported);
            EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
        }
    }
    // A path that cannot be read as a file, whether absent or a folder, is a FileError, kept apart
    // from errors in the content.
    EXPECT_THROW(readJob(dir.filePath("absent.graftwell")), cairn::FileError);
    EXPECT_THROW(readJob(dir.path()), cairn::FileError);
}

// The demo loaded into a folder, changed by hand as in the window, and saved
// as a job there.
class OpeningAJob : public ::testing::Test {
protected:
    // Must stay declared before jobPath, whose initialiser uses it.
    QTemporaryDir dir;
    RecordingLog log;
    Job job;
    QString jobPath = dir.filePath("demo.graftwell");
    LoadResult loaded;
    // The edits as changed by hand, which a replay of the saved job should give again.
    QList<MeshEdit> table;

    // Loads the demo, makes one change of each kind and saves. A failed assertion here makes
    // GoogleTest skip the test's body, so the tests may rely on loaded.
    void SetUp() override {
        job.request.partsBundle = writeFile(dir, fixtures::demo_parts_file, fixtures::demo_parts_bundle().bytes());
        job.request.donorBundle = writeFile(dir, fixtures::demo_donor_file, fixtures::demo_donor_bundle().bytes());
        job.request.blankFile = writeFile(dir, fixtures::demo_blank_file, fixtures::demo_blank_mesh());
        loaded = *runLoad(job.request, log, [](const QString&) {});
        ASSERT_EQ(loaded.code, LoadResult::Success);
        // Pair the searchlight with the head, blank the head's damaged mesh
        // and remove the antenna.
        table = loaded.editList->edits;
        // Works on a copy: loaded.editList keeps the load's own edits, which recordTable needs for
        // comparison.
        for (MeshEdit& edit : table) {
            if (edit.donorName == "oldmech_searchlight") edit = loaded.handPairing->paired(edit, "newmech_head", log);
            if (edit.donorName == "oldmech_head_dmg") edit = loaded.handPairing->blanked(edit);
        }
        // A removal is shown only by the edit's absence from the table. It comes after the loop
        // because erasing inside it would invalidate the iterators.
        table.erase(std::remove_if(table.begin(), table.end(),
                                   [](const MeshEdit& edit) { return edit.donorName == "oldmech_antenna"; }),
                    table.end());
        // Takes the table before and after and derives the hand changes from the two; the three
        // changes above give three entries.
        recordTable(job, loaded.editList->edits, table, *loaded.handPairing);
        writeJob(job, jobPath);
    }

    // Reads the job from disk, not the member, which the local job hides. The bundles are loaded
    // anew as well, so files replaced since SetUp take effect. A job without a replay gives an
    // empty one.
    JobReplay opened() {
        const std::optional<OpenedJob> job = openJob(readJob(jobPath), log, [](const QString&) {});
        EXPECT_EQ(job->load.code, LoadResult::Success);
        return job->replay.value_or(JobReplay{});
    }
    // Gives an empty list when the donor has not changed, so a test can compare texts without
    // checking first.
    QStringList differences(const JobReplay& replay) {
        QStringList texts;
        if (replay.donorChange)
            for (const EditDifference& difference : replay.donorChange->differences) texts << difference.text;
        return texts;
    }
};

TEST_F(OpeningAJob, GivesTheTableThatWasSaved) {
    EXPECT_EQ(job.handChanges.size(), 3);
    const JobReplay replay = opened();
    EXPECT_EQ(replay.editList.edits, table);
    EXPECT_EQ(replay.editList.assetName, loaded.editList->assetName);
    EXPECT_EQ(replay.applied, 3);
    EXPECT_TRUE(replay.notApplied.isEmpty()) << replay.notApplied.join('\n').toStdString();
    // An unchanged donor gives no donorChange, and with every change applied the report is empty.
    EXPECT_FALSE(replay.donorChange);
    EXPECT_EQ(replay.report(), QString());
    // The antenna, removed, is untouched now; the head's parts mesh is used.
    EXPECT_TRUE(std::ranges::any_of(replay.leftOut.donorUntouched,
                                    [](const LeftOutMesh& mesh) { return mesh.name == "oldmech_antenna"; }));
}

TEST_F(OpeningAJob, AfterAnUpdateReappliesByNameAndShowsWhatMoved) {
    // The donor rebuilt: every path ID new, the searchlight renamed and the
    // left leg's mesh changed.
    writeFile(dir, fixtures::demo_donor_file, fixtures::demo_updated_donor_bundle().bytes());
    // The new donor took the old one's file name, so the saved job leads to it without being
    // written again.
    const JobReplay replay = opened();
    // Blanking and removal still find their meshes by name; only the pairing of the renamed
    // searchlight is lost.
    EXPECT_EQ(replay.applied, 2);
    EXPECT_EQ(replay.notApplied,
              QStringList{"pair 'oldmech_searchlight' with 'newmech_head': the donor bundle has no mesh named "
                          "'oldmech_searchlight' any more (gone, or renamed)"});
    // Keeps the head's edits and the antenna's, if there were one. Its absence from the result
    // shows that the removal was applied, and 1002 and 1003 are the new path IDs.
    QStringList edits;
    for (const MeshEdit& edit : replay.editList.edits)
        if (edit.donorName.startsWith("oldmech_head") || edit.donorName == "oldmech_antenna")
            edits << QStringLiteral("%1 %2 %3").arg(edit.donorName, QString::number(edit.pathId), edit.reason);
    EXPECT_EQ(edits, (QStringList{"oldmech_head 1002 name match", "oldmech_head_dmg 1003 blanked by hand"}));
    ASSERT_TRUE(replay.donorChange);
    EXPECT_NE(replay.donorChange->saved.sha256, replay.donorChange->now.sha256);
    // Every path ID is new, yet only three differences appear: a new ID alone is not one. The lost
    // mesh is shown with its saved ID, 13, the others with their present ones.
    EXPECT_EQ(differences(replay),
              (QStringList{"different data: the donor mesh 'oldmech_left_leg' (path ID 1010) is not the one saved",
                           "added: 'oldmech_spotlight' (path ID 1013) -> Blanked",
                           "gone: 'oldmech_searchlight' (path ID 13) -> 'newmech_head'"}));
    const QString report = replay.report();
    EXPECT_TRUE(report.contains("1 of the job's hand changes no longer apply")) << report.toStdString();
    EXPECT_TRUE(report.contains("has changed since the job was saved (a game update?)")) << report.toStdString();
    // Each is a warning of the log too.
    EXPECT_TRUE(replay.warnings.contains("Not applied from the job: " + replay.notApplied.first()));
    // Searches the whole log, since it also holds what SetUp's load recorded.
    EXPECT_TRUE(std::ranges::any_of(log.records, [](const LogRecord& record) {
        return record.level == "WARNING" && record.message.contains("has changed since the job was saved");
    }));
}

TEST_F(OpeningAJob, AChangeTheRulesNowMakeDifferentlyIsNotApplied) {
    // With Blank Explodes the load blanks the left arm's explode part, which
    // the job removed while it took the arm's mesh.
    job.handChanges = {
        {JobHandChange::Removed, "oldmech_left_arm_explode", 8, {}, QString("newmech_left_arm")},
        {JobHandChange::Paired, "oldmech_antenna", 12, "newmech_no_such_mesh", std::nullopt},
        {JobHandChange::Blanked, "oldmech_pCone1", 14, {}, std::nullopt},
    };
    // Set after SetUp's load, so the job's recorded expectation and the load on opening disagree.
    // The job must be written again for opened() to see it.
    job.request.options.blankExplodes = true;
    writeJob(job, jobPath);
    const JobReplay replay = opened();
    EXPECT_EQ(replay.applied, 0);
    // Three separate reasons: the load's own choice is no longer the recorded one, the parts mesh
    // does not exist, and the donor mesh has no edit to change.
    EXPECT_EQ(replay.notApplied,
              (QStringList{"remove 'oldmech_left_arm_explode': the load now replaces it with the blank, not with "
                           "'newmech_left_arm' as when the job was saved",
                           "pair 'oldmech_antenna' with 'newmech_no_such_mesh': the parts bundle has no mesh named "
                           "'newmech_no_such_mesh' any more",
                           "blank 'oldmech_pCone1': the load now leaves the donor mesh in no edit (modelling leftover "
                           "(pCone, pSphere, polySurface): never replaced or blanked)"}));
    // A change that is not applied neither adds nor drops an edit.
    EXPECT_EQ(replay.editList.edits.size(), loaded.editList->edits.size());
}

}  // namespace

// The Textures tab's hand changes go into the job and are made again by the
// texture's name; one whose texture or image is gone is listed as not
// applied, and the pairing by name stands there.
TEST_F(OpeningAJob, TextureChangesAreMadeAgainByNameAndThoseThatNoLongerFitAreListed) {
    // The folder must exist before files are written into it. The images are empty files, as the
    // pairing tested here goes by their names.
    ASSERT_TRUE(QDir(dir.path()).mkdir("textures"));
    const QString albedo = writeFile(dir, "textures/newmech_body_albedo.png", {});
    const QString glow = writeFile(dir, "textures/newmech_glow.png", {});
    job.request.texturesFolder = dir.filePath("textures");
    // SetUp loaded without a textures folder, so a second load is needed to get a pairing.
    LoadResult withTextures = *runLoad(job.request, log, [](const QString&) {});
    TexturePairing pairing = withTextures.texturePairing;
    // Guards the indexing below.
    ASSERT_EQ(pairing.textures.size(), 2);
    ASSERT_EQ(pairing.textures[0].image, albedo);
    // The albedo dropped, the normal map given the glow.
    pairing.textures[0] = {.texture = pairing.textures[0].texture, .image = {}, .handMade = true};
    pairing.textures[1] = {.texture = pairing.textures[1].texture, .image = glow, .handMade = true};
    recordTextureChanges(job, pairing);
    // Both changes are recorded with the texture's name and path ID; the dropped one has an empty
    // image.
    EXPECT_EQ(job.textureChanges,
              (QList<JobTextureChange>{{"oldmech_body_albedo", 53, {}}, {"oldmech_body_normal", 54, glow}}));
    // Names a texture the donor lacks. It must not disturb the pairing, which is compared next
    // while the glow image still exists.
    job.textureChanges.append({"oldmech_decal", 60, glow});
    writeJob(job, jobPath);
    EXPECT_EQ(opened().texturePairing, pairing);

    // Only the image goes; the job file stays as it was and still names it.
    ASSERT_TRUE(QFile::remove(glow));
    const JobReplay replay = opened();
    // The glow image is missing for both entries, but the decal is reported for its missing
    // texture, which therefore takes precedence over a missing image.
    EXPECT_EQ(
        replay.notApplied,
        (QStringList{"replace texture 'oldmech_body_normal' with " + glow + ": the image is gone",
                     "replace texture 'oldmech_decal' with " + glow + ": the donor has no texture of that name now"}));
    // Dropping a texture needs no image, so this change still holds.
    EXPECT_TRUE(replay.texturePairing.textures[0].image.isEmpty());
    EXPECT_TRUE(replay.texturePairing.textures[1].image.isEmpty());
    // The refused change leaves the load's own result, which had no image for the normal map, and
    // does not mark it as made by hand.
    EXPECT_FALSE(replay.texturePairing.textures[1].handMade);
}
