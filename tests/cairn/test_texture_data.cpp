/*
 * Checks how texture objects become RGBA pictures with the top row first. Most tests describe a
 * texture, have the fixtures build a bundle of it in memory, then load that bundle, read its
 * objects and decode them. The results are compared with values computed here for uncompressed
 * formats, with libsquish for block-compressed ones, and with the source picture for streamed
 * images. Refusals come from editing a texture's fields before the bundle is built, so that its
 * claims no longer match its image. The last test runs the same reading over real files, where the
 * sizes stored in them are the reference.
 */
#include <gtest/gtest.h>

#include <squish.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "cairn/assetbundle.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/streams.hpp"
#include "cairn/texture_data.hpp"
#include "cairn/texture_decode.hpp"
#include "fixtures/failure.hpp"
#include "fixtures/texture_fixture.hpp"
#include "texture_channels.hpp"

namespace fs = std::filesystem;
using cairn::Bytes;
using cairn::ValueRecord;
using fixtures::FixtureTexture;
using fixtures::TextureFormat;

namespace {

// A picture whose every pixel, row and channel differs, so that a swapped
// channel, a wrong stride or an unflipped row shows.
Bytes test_picture(std::uint32_t width, std::uint32_t height) {
    // Rows are laid out top first, four bytes a pixel, the order in which decoded images are
    // compared.
    Bytes rgba(std::size_t{4} * width * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            // A ramp from 0 at the left edge to 255 at the right: with width 7, x = 3 gives 765 /
            // 6 = 127. The `max` keeps a picture one pixel wide from dividing by zero.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1u));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1u));
            // Mixes x and y, so that blue changes along both axes: the pixel at (1, 1) gets 128,
            // the one at (2, 1) gets 165.
            p[2] = static_cast<std::uint8_t>((x * 37 + y * 91) % 256);
            // Stays between 56 and 255, so alpha varies like the other channels but is never zero.
            p[3] = static_cast<std::uint8_t>(255 - (x * 13 + y * 7) % 200);
        }
    return rgba;
}

// The textures of a bundle, read and decoded by the library.
struct OpenedTextures {
    // Declared before the values, so it is destroyed after them; streamed images lie in this
    // bundle's resource node and not in the objects.
    std::shared_ptr<cairn::AssetBundle> bundle;
    std::vector<cairn::ObjectValue> values;
};

// Collects the values in asset order, then object order, which lets a caller that built one
// texture take index 0. Resource assets are passed over, as they hold raw image bytes.
OpenedTextures open_textures(const Bytes& bundle_bytes) {
    OpenedTextures out;
    out.bundle = cairn::load(std::make_shared<cairn::MemoryStream>(bundle_bytes, "textures.bundle"));
    for (const auto& asset : out.bundle->assets) {
        if (asset->is_resource()) continue;
        for (const auto& info : asset->objects()) out.values.push_back(info.read());
    }
    return out;
}

// `edit` goes to the bundle builder, which lets a test change the texture's fields before they are
// read back. The opened bundle is a temporary that lives until the whole expression ends, so it is
// still there while the image is decoded.
cairn::RgbaImage decoded(const FixtureTexture& texture, const std::function<void(ValueRecord&)>& edit = {}) {
    return cairn::decode_texture(open_textures(fixtures::texture_bundle({texture}, edit)).values.at(0));
}

// ---- Uncompressed formats: exact against the fixture's own encoder ----

using texture_channels::Channels;

// What a channel of `bits` bits holds for an 8-bit value, widened back to 8 bits.
std::uint8_t through_bits(std::uint8_t value, int bits) {
    // The highest value `bits` bits can hold, which must widen to 255. With 5 bits it is 31, and
    // 200 becomes 200 >> 3 = 25, then 25 * 255 / 31 = 205.6, rounded to 206. With 8 bits the value
    // comes back unchanged.
    const int levels = (1 << bits) - 1;
    return static_cast<std::uint8_t>(std::lround((value >> (8 - bits)) * 255.0 / levels));
}

Bytes expected_rgba(const Channels& channels, const Bytes& rgba) {
    Bytes out(rgba.size());
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        const int bits = channels.bits[i % 4];
        // Zero bits mean that the format does not store the channel, so the value comes from
        // `missing_channel`. This also keeps zero away from `through_bits`, which would divide by
        // zero levels.
        out[i] = bits ? through_bits(rgba[i], bits) : texture_channels::missing_channel(channels, i % 4);
    }
    return out;
}

class UncompressedFormat : public ::testing::TestWithParam<Channels> {};

TEST_P(UncompressedFormat, DecodesExactlyTopRowFirst) {
    const Channels channels = GetParam();
    // Width and height differ and both are odd, so mixing them up or assuming an even row length
    // changes the result. Being constants, they also fit the fixture's signed fields without a
    // cast.
    const std::uint32_t width = 7, height = 5;
    const Bytes picture = test_picture(width, height);
    FixtureTexture texture{.format = static_cast<std::int32_t>(channels.format),
                           .width = width,
                           .height = height,
                           .image = fixtures::stored_pixels(channels.format, width, height, picture)};
    const cairn::RgbaImage image = decoded(texture);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    // `picture` has its top row first, so this one comparison covers the row order as well as the
    // channels.
    EXPECT_EQ(image.rgba, expected_rgba(channels, picture));
}

// Runs the test once for each entry of the channel table, so a format added there is tested
// without a change here.
INSTANTIATE_TEST_SUITE_P(Texture, UncompressedFormat, ::testing::ValuesIn(texture_channels::uncompressed),
                         texture_channels::name_of);

// ---- Block-compressed formats: libsquish's blocks ----

// The picture's rows in the engine's order, bottom first.
Bytes bottom_up(const Bytes& rgba, std::uint32_t width, std::uint32_t height) {
    Bytes out;
    // The test comes before the decrement, so the unsigned counter runs from height - 1 down to 0
    // and stops without wrapping. Flipping twice restores the input, which is why the same
    // function also turns engine rows back.
    for (std::uint32_t row = height; row-- > 0;)
        out.insert(out.end(), rgba.begin() + std::size_t{row} * width * 4,
                   rgba.begin() + std::size_t{row + 1} * width * 4);
    return out;
}

// Sizes that are not multiples of the block size: the last blocks are cut.
TEST(TextureBlocks, DxtDecodesAsLibsquishDecodesItsOwnBlocks) {
    // 10 x 6 pixels need 3 x 2 blocks of 4 x 4, which cover 12 x 8; the decoder has to drop the
    // surplus columns and rows.
    const std::uint32_t width = 10, height = 6;
    const Bytes picture = test_picture(width, height);
    for (const auto& [format, flags] :
         {std::pair{TextureFormat::DXT1, squish::kDxt1}, {TextureFormat::DXT5, squish::kDxt5}}) {
        SCOPED_TRACE(std::string(member_name(format)));
        // The flip has to come before compression, because it decides which rows share a block:
        // here the first row of blocks holds picture rows 5 to 2 and the second rows 1 and 0.
        const Bytes engine_rows = bottom_up(picture, width, height);
        Bytes blocks(static_cast<std::size_t>(squish::GetStorageRequirements(width, height, flags)));
        squish::CompressImage(engine_rows.data(), width, height, blocks.data(), flags);
        // Compression loses detail, so the reference is what libsquish itself gets back from the
        // blocks, not the picture. That allows an exact comparison.
        Bytes squish_rows(picture.size());
        squish::DecompressImage(squish_rows.data(), width, height, blocks.data(), flags);

        FixtureTexture texture{.format = static_cast<std::int32_t>(format), .width = 10, .height = 6, .image = blocks};
        EXPECT_EQ(decoded(texture).rgba, bottom_up(squish_rows, width, height));
    }
}

// BC4 and BC5 keep one and two channels at eight levels a block: close to
// the picture, in red and green.
TEST(TextureBlocks, Bc4AndBc5DecodeTheirChannelsIntoRedAndGreen) {
    const std::uint32_t width = 10, height = 6;
    const Bytes picture = test_picture(width, height);
    // The last number is how many channels the format stores, counted from red.
    for (const auto& [format, flags, channels] :
         {std::tuple{TextureFormat::BC4, squish::kBc4, 1}, {TextureFormat::BC5, squish::kBc5, 2}}) {
        SCOPED_TRACE(std::string(member_name(format)));
        const Bytes engine_rows = bottom_up(picture, width, height);
        Bytes blocks(static_cast<std::size_t>(squish::GetStorageRequirements(width, height, flags)));
        squish::CompressImage(engine_rows.data(), width, height, blocks.data(), flags);
        FixtureTexture texture{.format = static_cast<std::int32_t>(format), .width = 10, .height = 6, .image = blocks};
        const Bytes rgba = decoded(texture).rgba;
        ASSERT_EQ(rgba.size(), picture.size());
        // A stored channel may be off by up to 20, the loss of compression, but the others must
        // hold their fixed fill exactly: for BC4 green and blue are 0 and alpha is 255.
        for (std::size_t i = 0; i < rgba.size(); ++i) {
            const int channel = static_cast<int>(i % 4);
            if (channel < channels)
                ASSERT_NEAR(rgba[i], picture[i], 20) << "byte " << i;
            else
                ASSERT_EQ(rgba[i], channel == 3 ? 255 : 0) << "byte " << i;
        }
    }
}

// ---- Where the image lies ----

TEST(TextureData, StreamedImageIsReadThroughTheResourceFile) {
    const Bytes picture = test_picture(6, 4);
    FixtureTexture inline_texture{.name = "kept",
                                  .width = 6,
                                  .height = 4,
                                  .image = fixtures::stored_pixels(TextureFormat::RGBA32, 6, 4, picture)};
    FixtureTexture streamed = inline_texture;
    // The name doubles as the expected answer: the loop below takes a texture to be streamed when
    // it is called "streamed".
    streamed.name = "streamed";
    streamed.streamed = true;
    // Two streamed images, so that the second starts past the first.
    const OpenedTextures opened = open_textures(fixtures::texture_bundle({streamed, streamed, inline_texture}));
    for (const auto& value : opened.values) {
        const cairn::TextureSummary summary = cairn::summarize_texture(value);
        // The size is that of the image wherever it lies, 6 * 4 * 4 = 96 bytes for the streamed
        // and the inline texture alike.
        EXPECT_EQ(summary.bytes, picture.size());
        EXPECT_EQ(summary.streamed, summary.name == "streamed");
        EXPECT_EQ(cairn::decode_texture(value).rgba, picture) << summary.name;
    }
}

// ---- Hostile and unknown ----

struct RefusedCase {
    // Becomes the end of the test's name, so it must be unique and made of characters GoogleTest
    // accepts there, such as letters and digits.
    std::string name;
    std::function<void(ValueRecord&)> edit;
    // The kind must open the failure text, followed by a colon; the message may be any part of
    // what comes after.
    std::string kind;
    std::string message;
};

class RefusedTexture : public ::testing::TestWithParam<RefusedCase> {};

// Each is refused with its reason before anything is reserved for the
// pixels it claims.
TEST_P(RefusedTexture, FailsPlainly) {
    // 64 bytes are just enough for one 4 x 4 level at four bytes a pixel, so the texture is sound
    // until the case's edit makes one claim wrong.
    FixtureTexture texture{.width = 4, .height = 4, .image = Bytes(64, 0x7F), .streamed = true};
    const RefusedCase& refused = GetParam();
    const std::string failure = fixtures::failure([&] { decoded(texture, refused.edit); });
    // Searching backwards from position 0 can match only at the very start, so this is a test of
    // the prefix.
    EXPECT_EQ(failure.rfind(refused.kind + ": ", 0), 0u) << failure;
    EXPECT_NE(failure.find(refused.message), std::string::npos) << failure;
}

// Changes the claimed size and leaves the image alone, so the two disagree. The parameters are
// signed so that a case can store a negative width.
void set_size(ValueRecord& texture, std::int32_t width, std::int32_t height) {
    texture.set("m_Width", width);
    texture.set("m_Height", height);
}

// The first case sits just below the 64-bit limit: 2147483647 squared times 4 is
// 18446744056529682436, so the product must be computed without wrapping in a narrower type. A 4 x
// 4 texture has the levels 4, 2 and 1, hence the 3 in the mip case.
INSTANTIATE_TEST_SUITE_P(
    Texture, RefusedTexture,
    ::testing::Values(RefusedCase{"HugeSizeOnSmallImage", [](ValueRecord& t) { set_size(t, 0x7FFFFFFF, 0x7FFFFFFF); },
                                  "FormatError", "takes 18446744056529682436 bytes, but its image holds only 64"},
                      RefusedCase{"HugeDxtSizeOnSmallImage",
                                  [](ValueRecord& t) {
                                      // 65536 * 32768 is 2^31, one more than a signed 32-bit
                                      // integer can hold.
                                      set_size(t, 1 << 16, 1 << 15);
                                      t.set("m_TextureFormat", 10);
                                  },
                                  "FormatError", "but its image holds only 64"},
                      RefusedCase{"MoreMipsThanTheSizeHas", [](ValueRecord& t) { t.set("m_MipCount", 65536); },
                                  "FormatError", "'m_MipCount' holds 65536, more than the 3 levels a texture of 4 x 4"},
                      RefusedCase{"NegativeWidth", [](ValueRecord& t) { set_size(t, -4, 4); }, "FormatError",
                                  "'m_Width' holds -4"},
                      RefusedCase{"StreamedPastTheResource",
                                  [](ValueRecord& t) {
                                      // Works on a copy of the nested record and puts it back,
                                      // leaving its path and size as they were. The offset is
                                      // above the signed 32-bit range but fits an unsigned one.
                                      auto stream = t.at("m_StreamData").as_record();
                                      stream.set("offset", 4000000000u);
                                      t.set("m_StreamData", std::move(stream));
                                  },
                                  "FormatError", "streams 64 bytes of image data from offset 4000000000"},
                      RefusedCase{"Crunched", [](ValueRecord& t) { t.set("m_TextureFormat", 29); }, "UnsupportedError",
                                  "DXT5Crunched is compressed a second time with crunch"},
                      RefusedCase{"Bc7", [](ValueRecord& t) { t.set("m_TextureFormat", 25); }, "UnsupportedError",
                                  "BC7 is not decoded"},
                      RefusedCase{"UnknownFormat", [](ValueRecord& t) { t.set("m_TextureFormat", 99); },
                                  "UnsupportedError", "format 99 is stored in a way"}),
    [](const auto& info) { return info.param.name; });

// A texture of 0 x 0 without an image is valid input: it gives an empty picture, not a failure.
TEST(TextureData, EmptyTextureDecodesToNoPixels) {
    FixtureTexture font{.name = "Font Texture", .width = 0, .height = 0};
    const cairn::RgbaImage image = decoded(font);
    EXPECT_EQ(image.width, 0u);
    EXPECT_TRUE(image.rgba.empty());
}

// ---- Real textures ----

// Every texture of the corpus that its file's reading decodes: its levels'
// sizes add up to the engine's own m_CompleteImageSize, the image holds
// them, and the first level decodes.
TEST(CorpusTextures, MatchTheEnginesStoredSizes) {
    const fs::path corpus = fs::path(GRAFTWELL_SHARED_DIR) / "corpus";
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::set<std::string> formats;
    // Holds whether textures were streamed, so it reaches size 2 once both kinds have been met.
    std::set<bool> storage;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (entry.path().extension() == ".md" || entry.path().extension() == ".tsv") continue;
        std::shared_ptr<cairn::AssetBundle> bundle;
        try {
            bundle = cairn::load(std::make_shared<cairn::FileStream>(entry.path().string()));
        } catch (const cairn::Error&) {
            continue;  // plain asset files and files this test is not about
        }
        for (const auto& asset : bundle->assets) {
            if (asset->is_resource()) continue;
            for (const auto& info : asset->objects()) {
                if (info.class_id != 28) continue;
                SCOPED_TRACE(entry.path().filename().string() + " " + std::to_string(info.path_id));
                // Outside the `try` above: once a bundle has opened, a texture in it that cannot
                // be read or decoded fails the test.
                const cairn::ObjectValue value = info.read();
                const cairn::TextureSummary summary = cairn::summarize_texture(value);
                std::uint64_t levels = 0;
                // Each level halves both sides, but neither goes below 1: 8 x 2 is followed by 4 x
                // 1, 2 x 1 and 1 x 1. The width check keeps an empty texture at 0 bytes, since the
                // `max` would otherwise count it as 1 x 1.
                for (std::uint32_t level = 0; level < summary.mips && summary.width > 0; ++level)
                    levels += cairn::texture_level_bytes(summary.format, std::max(summary.width >> level, 1u),
                                                         std::max(summary.height >> level, 1u));
                EXPECT_EQ(static_cast<std::int64_t>(levels), summary.complete_image_size);
                EXPECT_EQ(summary.bytes, levels);
                const cairn::RgbaImage image = cairn::decode_texture(value);
                // The decoded image is the first level alone, at four bytes a pixel whatever the
                // stored format.
                EXPECT_EQ(image.rgba.size(), std::size_t{4} * summary.width * summary.height);
                formats.insert(cairn::texture_format_name(summary.format));
                storage.insert(summary.streamed);
            }
        }
    }
    // Guards against a corpus that passes because it holds too little: it must contain both kinds
    // of storage and at least three formats.
    EXPECT_EQ(storage.size(), 2u) << "both inline and streamed textures";
    EXPECT_GE(formats.size(), 3u);
}

}  // namespace
