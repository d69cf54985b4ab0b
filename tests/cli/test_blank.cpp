/*
 * These tests call the blank command in-process on a small donor bundle and check the file it
 * writes, the messages it gives and the files it must leave untouched. The fixture writes a fresh
 * donor before each test, and run() collects what the command prints. Failures reach the caller in
 * two forms, as a returned status with text in `err` or as an exception, and the tests accept
 * either where the user would read the same explanation.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cairn/asset.hpp"
#include "cairn/engine/mesh.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cli/blank.hpp"
#include "cli/command.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/object_writer.hpp"

namespace fs = std::filesystem;
using cairn::Bytes;

namespace {

constexpr std::int32_t mesh_class = 43;

// A donor with a mesh of two sub-meshes and a mesh whose data run on past
// what the type tree describes.
fixtures::MechBundle donor_mech() {
    fixtures::MechBundle mech;
    // The meshes get path IDs 2 and 3 in this order, which the messages expected below rely on.
    // The third number of each is its sub-mesh count, 2 for the head and 1 for the arm.
    mech.meshes = {{"oldmech_head", {24, 36, 2, 1}}, {"oldmech_arm", {3, 3, 1, 0}}};
    return mech;
}

Bytes donor_bundle() {
    const fixtures::MechBundle mech = donor_mech();
    fixtures::SerializedFile file = mech.serialized_file();
    // Four zero bytes are added after the arm's data, so decoding by the type tree ends before the
    // data do. This has to happen before build() turns the objects into the file's bytes.
    for (auto& object : file.objects)
        if (object.path_id == 3) object.data.insert(object.data.end(), 4, 0);  // oldmech_arm
    return fixtures::UnityFS::of({{mech.asset_name, file.build()}}).bytes();
}

Bytes read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

class BlankCommand : public ::testing::Test {
protected:
    // `dir` has to stay the first member: the initializers of the two paths below call path(),
    // which reads it, and members are initialized in the order of their declaration.
    QTemporaryDir dir;
    std::string donor = path("donor.bundle");
    std::string out_file = path("blank.dat");
    std::ostringstream out, err;

    void SetUp() override { fixtures::write_file(donor, donor_bundle()); }

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
    // Both streams are emptied first, so the tests see the output of the latest run only. The
    // arguments are views, so the strings behind them have to live until the call returns.
    int run(std::vector<std::string_view> args) {
        out.str({});
        err.str({});
        return cli::blank(args, out, err);
    }
};

// The file decodes by the donor's Mesh tree as an empty mesh with the donor
// mesh's name and sub-mesh count.
TEST_F(BlankCommand, WritesAnEmptyMeshNamedAfterTheDonorMesh) {
    // The joined "--out=" string is a temporary that lives until the end of this full expression,
    // long enough for the view that run() receives.
    ASSERT_EQ(run({"--donor", donor, "--mesh", "oldmech_head", "--out=" + out_file}), 0) << err.str();
    EXPECT_NE(err.str().find("Wrote the blank of mesh 'oldmech_head' (path ID 2"), std::string::npos) << err.str();

    const Bytes written = read_file(out_file);
    cairn::Asset asset;
    asset.format = 17;
    const cairn::ObjectInfo info(&asset);
    cairn::BinaryReader reader(std::make_shared<cairn::MemoryStream>(written));
    const cairn::ObjectValue value = info.read_value(*fixtures::engine_tree(mesh_class), reader);
    // The reader must stop exactly at the end of the file: a blank with surplus bytes could decode
    // without error and would be caught only here.
    EXPECT_EQ(reader.tell(), static_cast<std::int64_t>(written.size()));
    const auto& mesh = cairn::engine::wrapper_for<cairn::engine::Mesh>(value, "name");
    EXPECT_EQ(mesh.name(), cairn::ObjectValue("oldmech_head"));
    // The count 2 comes from the donor's oldmech_head; it is kept although the indices and
    // vertices are gone.
    EXPECT_EQ(mesh.submeshes().as_list().size(), 2u);
    EXPECT_TRUE(mesh.index_buffer().as_bytes().empty());
    EXPECT_EQ(cairn::field_of(fixtures::plain(mesh.vertex_data()), "m_VertexCount"), cairn::ObjectValue(0));
}

TEST_F(BlankCommand, FailuresSayWhatHappenedAndLeaveTheOutputAlone) {
    // The output exists beforehand with known content, so a failure that empties, replaces or
    // deletes it is noticed.
    fixtures::write_file(out_file, Bytes{7, 7, 7});
    struct Case {
        std::vector<std::string> args;
        std::string message;
        // A mesh that cannot be blanked fails (1); an output that cannot
        // be written is told as every command's output is (4).
        int status = 1;
    };
    // Two failures are listed twice with the same arguments, once for the reason and once for the
    // line that says what was being done at the time, because each case looks for one piece of
    // text.
    const std::vector<Case> cases{
        {{"--donor", donor, "--mesh", "oldmech_leg", "--out", out_file},
         "has no mesh named 'oldmech_leg'. Its meshes are: 'oldmech_head', 'oldmech_arm'."},
        {{"--donor", donor, "--mesh", "oldmech_arm", "--out", out_file}, "The type tree of object 3"},
        {{"--donor", donor, "--mesh", "oldmech_arm", "--out", out_file},
         "\n  while blanking mesh 'oldmech_arm' (path ID 3)\n"},
        {{"--donor", path("absent.bundle"), "--mesh", "oldmech_head", "--out", out_file},
         "Cannot open '" + path("absent.bundle") + "'"},
        {{"--donor", path("absent.bundle"), "--mesh", "oldmech_head", "--out", out_file},
         "\n  while reading the donor bundle '" + path("absent.bundle") + "'\n"},
        {{"--donor", donor, "--mesh", "oldmech_head", "--out", path("absent/blank.dat")},
         "cannot write '" + path("absent/blank.dat") + "'",
         4},
        {{"--donor", donor, "--mesh", "oldmech_head", "--out", donor},
         "--out '" + donor + "' is the donor bundle itself; choose another path",
         4},
    };
    // Taken before any case runs, since the last one names the donor itself as the output.
    const Bytes donor_bytes = read_file(donor);
    // What the user reads: the command's own words, or the program's
    // explanation of the failure that ended the command.
    const auto said = [&](const std::vector<std::string>& args, int status) -> std::string {
        try {
            // The views are made from the case's own strings, which outlive the call. The status
            // is compared only when run() returns; a thrown failure goes to the handler, which
            // yields its explanation as the text.
            EXPECT_EQ(run({args.begin(), args.end()}), status);
            return err.str();
        } catch (const std::exception& e) {
            return cairn::explain_failure(e);
        }
    };
    for (const Case& c : cases) {
        const std::string text = said(c.args, c.status);
        EXPECT_NE(text.find(c.message), std::string::npos) << text;
        EXPECT_EQ(read_file(out_file), (Bytes{7, 7, 7}));
        EXPECT_EQ(read_file(donor), donor_bytes);
    }
    // Several cases name paths in this folder, for reading and for writing, and none may create
    // it.
    EXPECT_FALSE(fs::exists(path("absent")));
}

TEST_F(BlankCommand, WrongArgumentsAreUsageErrorsAndHelpIsNot) {
    // The three usage errors are a required option left out, an option the command does not know,
    // and an option without its value.
    EXPECT_THROW(run({"--donor", donor, "--out", out_file}), cli::UsageError);
    EXPECT_THROW(run({"--donor", donor, "--mesh", "x", "--out", out_file, "--json"}), cli::UsageError);
    EXPECT_THROW(run({"--donor", donor, "--mesh"}), cli::UsageError);
    EXPECT_EQ(run({"--help"}), 0);
    // Help goes to `out`, not `err`, and the match includes the column spacing of the option list.
    EXPECT_NE(out.str().find("--mesh NAME     The name of the mesh to blank"), std::string::npos);
}

}  // namespace
