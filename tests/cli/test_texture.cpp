/*
 * Calls the textures command in-process on a bundle of seven small textures and checks its table,
 * JSON, PNG files, messages and status. The tests lean on the order of the samples, because path
 * IDs count up from 1 in that order. A texture that cannot be decoded makes the status 1 but
 * leaves the others listed and written, while wrong arguments are thrown as a UsageError instead
 * of returned as a status.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "cli/command.hpp"
#include "cli/program.hpp"
#include "cli/texture.hpp"
#include "fixtures/texture_fixture.hpp"
#include "listing_command_test.hpp"

namespace fs = std::filesystem;
using cairn::Bytes;
using fixtures::FixtureTexture;
using fixtures::TextureFormat;

namespace {

// 3 x 2 pixels: the top row red, green, blue; the bottom row grey.
const Bytes kPicture{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 90, 90, 90, 255, 90, 90, 90, 255, 90, 90, 90, 128};

// Six pixels of four bytes make the 24 bytes that the listing and the JSON report, streamed or
// not.
FixtureTexture picture_texture(std::string name, bool streamed = false) {
    return {.name = std::move(name),
            .width = 3,
            .height = 2,
            .image = fixtures::stored_pixels(TextureFormat::RGBA32, 3, 2, kPicture),
            .streamed = streamed};
}

// A picture, one streamed, two sharing a name, one whose name tries to
// leave the output directory, a BC7 texture and an empty font texture.
std::vector<FixtureTexture> sample_textures() {
    // Position sets the path ID: the twins are 3 and 4 and "sealed" is 6, at index 5 in the JSON.
    // Inserting a texture earlier shifts the IDs expected below.
    std::vector<FixtureTexture> textures{picture_texture("albedo"), picture_texture("streamed", true),
                                         picture_texture("twin"), picture_texture("twin"),
                                         picture_texture("../escape\x1b[2J")};
    // A BC7 block covers 4 x 4 pixels in 16 bytes, so the data has its full size and the format
    // alone is what gets refused.
    textures.push_back({.name = "sealed", .format = 25, .width = 4, .height = 4, .image = Bytes(16, 0)});
    textures.push_back({.name = "Font Texture", .width = 0, .height = 0});
    return textures;
}

class TextureCommand : public clitest::ListingCommandTest {
protected:
    TextureCommand()
        : ListingCommandTest("textures", &cli::texture, [] { return fixtures::texture_bundle(sample_textures()); }) {}
};

TEST_F(TextureCommand, ListsEveryTextureEscapedAndFailsForTheUndecodedOne) {
    EXPECT_EQ(run({}), 1);
    const std::string text = out.str();
    EXPECT_NE(text.find("Path ID  Name"), std::string::npos) << text;
    // The name column is as wide as the longest escaped name, 16 characters for the one with the
    // escape byte, plus a gap of two. A longer sample name would move this row.
    EXPECT_NE(text.find("      2  streamed          RGBA32  3 x 2     1  streamed     24"), std::string::npos) << text;
    EXPECT_NE(text.find("../escape\\x1b[2J"), std::string::npos) << text;
    // A raw escape byte in a name could drive the terminal that shows the table, so it must appear
    // as text.
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_NE(text.find("! Texture format BC7 is not decoded"), std::string::npos) << text;
    // rfind with position 0 tests that the message stands at the very start of the error output.
    EXPECT_EQ(err.str().rfind("Texture 6 'sealed': Texture format BC7 is not decoded", 0), 0u) << err.str();
}

TEST_F(TextureCommand, PngFilesAreTheRightWayUpWithSafeUniqueNames) {
    const fs::path png = dir / "png";
    EXPECT_EQ(run({"--png", png.string(), "--json"}), 1);
    const auto json = nlohmann::json::parse(out.str());
    ASSERT_EQ(json.at("textures").size(), 7u);
    EXPECT_EQ(json["textures"][1], nlohmann::json::parse(R"({"path_id": 2, "path_id_text": "2", "name": "streamed",
        "format": "RGBA32", "width": 3, "height": 2, "mips": 1, "streamed": true, "bytes": 24,
        "png": "streamed.png"})"));
    // A failed texture has an error and no "png" key, while the empty font texture has a null
    // "png": nothing to write, but no failure.
    EXPECT_EQ(json["textures"][5]["error"], "Texture format BC7 is not decoded: no decoder for it is at hand");
    EXPECT_FALSE(json["textures"][5].contains("png"));
    EXPECT_EQ(json["textures"][6]["png"], nullptr);

    // A set, because directory_iterator gives no fixed order. Both twins carry their path ID, and
    // in the escaping name the slash, the escape byte and the bracket each become an underscore
    // while the leading dots go.
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(png)) files.insert(entry.path().filename().string());
    EXPECT_EQ(files,
              (std::set<std::string>{"albedo.png", "streamed.png", "twin_3.png", "twin_4.png", "_escape__2J.png"}));
    for (const char* file : {"albedo.png", "streamed.png"}) {
        const QImage image =
            QImage(QString::fromStdString((png / file).string())).convertToFormat(QImage::Format_RGBA8888);
        ASSERT_EQ(image.size(), QSize(3, 2)) << file;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                // Four bytes a pixel, top row first: x 2, y 1 starts at byte 20, the grey with
                // alpha 128. An upside-down image would show grey where red, green and blue are
                // expected.
                const std::uint8_t* expected = &kPicture[(y * 3 + x) * 4];
                const QRgb pixel = image.pixel(x, y);
                EXPECT_EQ((std::array{qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)}),
                          (std::array<int, 4>{expected[0], expected[1], expected[2], expected[3]}))
                    << file << " at " << x << ", " << y;
            }
    }
}

TEST_F(TextureCommand, NamesPickTexturesAndUnknownNamesFail) {
    // Status 0, since the undecodable texture is not among those picked; one name picks both
    // textures that bear it.
    EXPECT_EQ(run({"twin", "--json"}), 0);
    const auto json = nlohmann::json::parse(out.str());
    ASSERT_EQ(json["textures"].size(), 2u);
    EXPECT_EQ(json["textures"][1]["path_id"], 4);

    EXPECT_EQ(run({"albedo", "nothing"}), 1);
    EXPECT_EQ(err.str(), "No texture named 'nothing' in " + bundle + "\n");
}

// A PNG folder that cannot be made is an output not written, told as such.
TEST_F(TextureCommand, UnwritableOutputIsStatusFour) {
    // A plain file where a parent folder is needed makes creating the folder fail whatever rights
    // the user has.
    std::ofstream(dir / "file") << "x";
    EXPECT_EQ(run({"albedo", "--png", (dir / "file" / "png").string()}), cli::OutputNotWrittenStatus);
    EXPECT_NE(err.str().find("Cannot create the output directory"), std::string::npos) << err.str();
}

TEST_F(TextureCommand, ArgumentErrors) {
    // The first lacks the folder that --png needs; the second is an option this command does not
    // take.
    for (const auto& args : std::vector<std::vector<std::string_view>>{{"--png"}, {"--obj", "x"}})
        EXPECT_THROW(run(args), cli::UsageError);
    std::ostringstream out, err;
    // Called directly, without even the bundle's path, which the fixture's run supplies.
    EXPECT_THROW(cli::texture({}, out, err), cli::UsageError);
}

}  // namespace
