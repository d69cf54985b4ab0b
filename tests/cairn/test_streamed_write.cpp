// Replaced textures written into a bundle: a streamed one keeps streaming
// from the bundle's resource node, which keeps every other byte it holds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "cairn/asset.hpp"
#include "cairn/bundle_rename.hpp"
#include "cairn/bundle_writer.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_encoder.hpp"
#include "cairn/object_info.hpp"
#include "cairn/streams.hpp"
#include "cairn/texture_data.hpp"
#include "cairn/texture_replace.hpp"
#include "cairn/whole_object.hpp"
#include "fixtures/failure.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/texture_fixture.hpp"

namespace fs = std::filesystem;
using cairn::Bytes;
using cairn::RgbaImage;
using fixtures::FixtureTexture;
using fixtures::TextureFormat;

namespace {

// Fills all four channels, alpha too, with seed + 13 * i cut to 8 bits. As 13 is odd, no value
// repeats within 256 bytes, so a shifted or misplaced range shows; picture(4, 4, 1) starts 1, 14,
// 27, 40.
RgbaImage picture(std::uint32_t width, std::uint32_t height, std::uint8_t seed) {
    RgbaImage image{width, height, Bytes(std::size_t{4} * width * height)};
    for (std::size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = static_cast<std::uint8_t>(seed + i * 13);
    return image;
}

// Packs the picture as RGBA32, four bytes a pixel, so a 4 x 4 image takes 64 bytes, the count the
// refusal's message gives below. The fixture's sizes are signed, hence the casts.
FixtureTexture texture_of(std::string name, const RgbaImage& image, bool streamed) {
    return {.name = std::move(name),
            .width = static_cast<std::int32_t>(image.width),
            .height = static_cast<std::int32_t>(image.height),
            .image = fixtures::stored_pixels(TextureFormat::RGBA32, image.width, image.height, image.rgba),
            .streamed = streamed};
}

class StreamedWrite : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID keeps test processes that run at once apart; the static counter, which
        // outlives each fixture object, keeps apart the tests of one process.
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("cairn-streamed-write-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir);
        // Named here but not created: the test that expects a refusal checks that nothing exists
        // at this path.
        out = dir / "out.bundle";
        // Three streamed textures and an inline one.
        donor_images = {picture(4, 4, 1), picture(4, 2, 2), picture(2, 2, 3), picture(3, 3, 4)};
        // The order of this list gives the path IDs the tests use: tex_grows is 1, tex_kept 2,
        // tex_same 3 and tex_inline 4. Their pixels take 64, 32, 16 and 36 bytes.
        fixtures::write_file(
            dir / "donor.bundle",
            fixtures::texture_bundle(
                {texture_of("tex_grows", donor_images[0], true), texture_of("tex_kept", donor_images[1], true),
                 texture_of("tex_same", donor_images[2], true), texture_of("tex_inline", donor_images[3], false)}));
        donor = open(dir / "donor.bundle");
    }
    // Runs before the members are destroyed, so `donor` still exists while its file is removed;
    // POSIX allows that even for a file held open.
    void TearDown() override { fs::remove_all(dir); }

    static std::shared_ptr<cairn::AssetBundle> open(const fs::path& path) {
        return cairn::load(std::make_shared<cairn::FileStream>(path.string()));
    }
    // Gives a reference into `donor`, valid as long as that bundle lives. The path ID must be one
    // of 1 to 4, since the lookup's result is dereferenced as it comes.
    const cairn::ObjectInfo& object(std::int64_t path_id) const {
        return *donor->assets.front()->objects().find(path_id);
    }
    // The edit of a texture, viewing `replaced`.
    static cairn::Replacement edit_of(std::int64_t path_id, const cairn::ReplacedTexture& replaced) {
        // Passes the encoded object together with the image bytes, which a streamed texture keeps
        // outside its object. For the inline texture the first test leaves the image out, as the
        // object already holds it.
        return {fixtures::texture_asset_name, path_id, 28, replaced.object, replaced.image};
    }
    static Bytes resource_of(const cairn::AssetBundle& bundle) {
        // Takes the first node whose name ends in .resS and reads its whole range; a bundle
        // without one gives no bytes.
        for (const auto& node : bundle.nodes)
            if (cairn::string_bytes(node.name).ends_with(".resS"))
                return bundle.read_data(node.offset, static_cast<std::size_t>(node.size));
        return {};
    }
    static std::vector<Bytes> images_of(const cairn::AssetBundle& bundle) {
        std::vector<Bytes> images;
        // Decodes each object of the first asset as a texture, in the order the asset lists them,
        // which the first test expects to be path IDs 1 to 4.
        for (const auto& info : bundle.assets.front()->objects())
            images.push_back(cairn::decode_texture(info.read()).rgba);
        return images;
    }

    fs::path dir, out;
    // The texture with path ID n starts out as donor_images[n - 1].
    std::vector<RgbaImage> donor_images;
    std::shared_ptr<cairn::AssetBundle> donor;
};

// A larger image goes after the node's end, one of the same size where the
// old one lay; the other textures' bytes and offsets stay, and each texture
// reads back through the written resource node.
TEST_F(StreamedWrite, StreamedImagesGoIntoTheResourceNodeAndReadBack) {
    // The sizes choose the case: 128 bytes against 64 for the texture that must move, 16 against
    // 16 for the one that can stay, and 20 against 36 for the inline one.
    const RgbaImage larger = picture(8, 4, 50), same = picture(2, 2, 60), inline_image = picture(5, 1, 70);
    const cairn::ReplacedTexture grows = cairn::replace_texture(object(1), larger);
    const cairn::ReplacedTexture same_size = cairn::replace_texture(object(3), same);
    const cairn::ReplacedTexture inlined = cairn::replace_texture(object(4), inline_image);
    // A replacement keeps the kind of storage its texture had. The rest of the test builds on
    // that, so a mismatch stops it here.
    ASSERT_TRUE(grows.streamed && same_size.streamed && !inlined.streamed);
    cairn::write_bundle(
        *donor, {edit_of(1, grows), edit_of(3, same_size), {fixtures::texture_asset_name, 4, 28, inlined.object}}, out);

    const auto written = open(out);
    EXPECT_EQ(images_of(*written),
              (std::vector<Bytes>{larger.rgba, donor_images[1].rgba, same.rgba, inline_image.rgba}));
    // The donor's resource bytes stay where they were, but for the range the
    // same-sized image took over; the larger image follows at a multiple of 16.
    const Bytes before = resource_of(*donor), after = resource_of(*written);
    // `value` is a local because `fields` refers into it; the offset and size leave as plain
    // numbers, which outlive it.
    const auto stream = [](const cairn::AssetBundle& bundle, std::int64_t path_id) {
        const auto value = bundle.assets.front()->objects().find(path_id)->read();
        const auto& fields = cairn::engine::fields_of(cairn::engine::fields_of(value, "t").at("m_StreamData"), "s");
        return std::pair{fields.at("offset").as_int(), fields.at("size").as_int()};
    };
    const auto [same_offset, same_length] = stream(*written, 3);
    EXPECT_EQ(same_offset, stream(*donor, 3).first);
    const auto [grown_offset, grown_length] = stream(*written, 1);
    EXPECT_EQ(same_length, 16);
    // Rounds the old length up to a multiple of 16: 100 would give 115 / 16 = 7 and so 112, while
    // 112 stays 112.
    EXPECT_EQ(grown_offset, (static_cast<std::int64_t>(before.size()) + 15) / 16 * 16);
    // The node ends with the larger image: no padding or other data follows it.
    EXPECT_EQ(after.size(), static_cast<std::size_t>(grown_offset + grown_length));
    for (std::size_t i = 0; i < before.size(); ++i) {
        // The 16 bytes from `same_offset` on belong to the new 2 x 2 image. The old image of
        // tex_grows must still be in place, though its texture now points elsewhere.
        const bool taken_over =
            static_cast<std::int64_t>(i) >= same_offset && static_cast<std::int64_t>(i) < same_offset + 16;
        if (!taken_over) ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
}

// A rename and a streamed replacement in one write: the stream path follows
// the resource node's new name, and the image reads back through it.
TEST_F(StreamedWrite, FollowsTheRenamedResourceNode) {
    // 256 bytes for a texture that held 32, so the image cannot fit into its old range.
    const RgbaImage larger = picture(8, 8, 90);
    const cairn::ReplacedTexture replaced = cairn::replace_texture(object(2), larger);
    const cairn::RenameReport report = cairn::write_renamed_bundle(*donor, {"tex", "pic"}, {edit_of(2, replaced)}, out);

    const auto written = open(out);
    // The plan maps old node names to new ones, and `at` throws if the resource node is not among
    // them.
    const std::string new_resource = report.plan.node_names.at(fixtures::texture_resource_name);
    const auto value = written->assets.front()->objects().find(2)->read();
    const auto& stream = cairn::engine::fields_of(cairn::engine::fields_of(value, "t").at("m_StreamData"), "s");
    // Looks for the name inside the path, since a stream path also has an archive part in front,
    // as in the one the next test sets.
    EXPECT_NE(cairn::string_bytes(stream.at("path")).find(new_resource), std::string_view::npos);
    EXPECT_EQ(cairn::decode_texture(value).rgba, larger.rgba);
    // Texture 1 was not edited, but it streams from the same renamed node, so its image too has to
    // be found under the new name.
    EXPECT_EQ(cairn::decode_texture(written->assets.front()->objects().find(1)->read()).rgba, donor_images[0].rgba);
}

TEST_F(StreamedWrite, RefusesStreamedBytesWithNowhereToGo) {
    // The replacement is usable as it stands; the steps below change nothing in it but the stream
    // path.
    const cairn::ReplacedTexture replaced = cairn::replace_texture(object(1), picture(4, 4, 9));
    // The new data name a resource file the bundle lacks.
    cairn::ValueRecord fields = cairn::engine::fields_of(cairn::decode_data(object(1), replaced.object), "texture");
    // A copy of the nested record, so the new path reaches `fields` through the `set` that puts it
    // back.
    cairn::ValueRecord stream = cairn::engine::fields_of(fields.at("m_StreamData"), "stream");
    stream.set("path", std::string("archive:/CAB-other/CAB-other.resS"));
    fields.set("m_StreamData", stream);
    const Bytes lost = cairn::encode_object(*object(1).type_tree(), fields);
    EXPECT_EQ(fixtures::failure([&] {
                  cairn::write_bundle(*donor, {{fixtures::texture_asset_name, 1, 28, lost, replaced.image}}, out);
              }),
              "NotFoundError: texture2d 'tex_grows' (path ID 1) in 'CAB-textures' streams 64 bytes from "
              "'archive:/CAB-other/CAB-other.resS', which names no resource file of '" +
                  (dir / "donor.bundle").string() + "'");
    // The refusal must leave no output behind, not even a partial file.
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
