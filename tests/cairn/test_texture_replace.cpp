/*
 * Checks the replacement of a texture's image by round trip: a small bundle with one texture is
 * built in memory, a picture computed from pixel coordinates goes to replace_texture, and the
 * object that comes back is decoded again and compared. The result is read through the original
 * texture's ObjectInfo, so a Donor has to stay alive for as long as its result is being examined.
 * Uncompressed formats must match byte for byte, and block formats must come within a set noise
 * level. The later tests look at level counts, sizes, untouched fields, mip averaging, warnings,
 * exact error texts and the two forms of a streamed texture. The tests share helpers but no state,
 * since each builds its own bundles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "cairn/asset.hpp"
#include "cairn/assetbundle.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cairn/streams.hpp"
#include "cairn/texture_data.hpp"
#include "cairn/texture_replace.hpp"
#include "cairn/whole_object.hpp"
#include "fixtures/failure.hpp"
#include "fixtures/texture_fixture.hpp"
#include "texture_channels.hpp"

using cairn::Bytes;
using cairn::RgbaImage;
using cairn::ValueRecord;
using fixtures::FixtureTexture;
using fixtures::TextureFormat;

namespace {

std::int32_t code(TextureFormat format) { return static_cast<std::int32_t>(format); }

// A bundle of one texture and its object, kept open together.
struct Donor {
    // Owns the bundle that info points into. Keep the two together: a copy of info alone dangles
    // once the last owner of the bundle is gone.
    std::shared_ptr<cairn::AssetBundle> bundle;
    const cairn::ObjectInfo* info = nullptr;
};

// Builds the bundle in memory, so no file is needed on disk. The edit callback can change the
// texture's record before it is stored; left empty, the fixture's values stand.
Donor donor_of(const FixtureTexture& texture, const std::function<void(ValueRecord&)>& edit = {}) {
    Donor donor;
    donor.bundle = cairn::load(
        std::make_shared<cairn::MemoryStream>(fixtures::texture_bundle({texture}, edit), "textures.bundle"));
    // The fixture's texture is object 1 of the first asset, the same path ID that the expected
    // error messages below name. Callers dereference info without a check, so this lookup has to
    // find it.
    donor.info = donor.bundle->assets.front()->objects().find(1);
    return donor;
}

// A texture of `format` with one level of 8 x 8 pixels (`mips` levels when
// more), its image of no importance: it is replaced.
FixtureTexture donor_texture(TextureFormat format, std::int32_t mips = 1, std::string name = "donor") {
    FixtureTexture texture{.name = std::move(name), .format = code(format), .width = 8, .height = 8, .mips = mips};
    // The zero bytes are sized for the whole chain of levels, not just the 8 x 8 one. Four levels
    // (8, 4, 2, 1) is the full chain for these sides.
    texture.image.assign(cairn::texture_chain_bytes(code(format), 8, 8, static_cast<std::uint32_t>(mips)), 0);
    return texture;
}

// The replacement's fields, decoded by the donor's tree.
ValueRecord fields_of(const Donor& donor, const Bytes& object) {
    return cairn::engine::fields_of(cairn::decode_data(*donor.info, object), "the texture");
}

// Decodes the replacement's bytes with the donor's description of the type, as fields_of does,
// then turns the fields into RGBA pixels that a test can hold against its picture.
RgbaImage decoded(const Donor& donor, const Bytes& object) {
    return cairn::decode_texture(cairn::decode_data(*donor.info, object));
}

// Fills an image by asking pixel for each coordinate, row by row from y = 0. Pixels are four bytes
// in the order red, green, blue, alpha, with no padding between rows.
RgbaImage image_of(std::uint32_t width, std::uint32_t height,
                   const std::function<std::array<std::uint8_t, 4>(std::uint32_t, std::uint32_t)>& pixel) {
    // Starting the product with a size_t keeps it from being computed in 32 bits.
    RgbaImage image{width, height, Bytes(std::size_t{4} * width * height)};
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto p = pixel(x, y);
            // For a width of 6, pixel (2, 1) is number 1 * 6 + 2 = 8 and starts at byte 32.
            std::copy(p.begin(), p.end(), &image.rgba[(std::size_t{y} * width + x) * 4]);
        }
    return image;
}

// An n-bit value widened to 8 bits, as the graphics card reads it.
std::uint8_t widened(std::uint32_t value, int bits) {
    // Needs at least one bit: with none, largest is 0 and the division below has no meaning. With
    // 5 bits largest is 31, so 1 becomes 8 (from 8.23), 16 becomes 132 and 31 becomes 255; with 8
    // bits the value is unchanged.
    const std::uint32_t largest = (1u << bits) - 1;
    return static_cast<std::uint8_t>(std::lround(value * 255.0 / largest));
}

// Peak signal-to-noise ratio in decibels over all bytes, alpha included; higher is closer. An
// error of 4 in every byte gives about 36.1 and an error of 5 about 34.2, so the limit of 35 used
// below allows a root mean square error of about 4.5. got must hold at least as many bytes as
// want.
double psnr(const Bytes& got, const Bytes& want) {
    double squared = 0;
    for (std::size_t i = 0; i < want.size(); ++i) squared += std::pow(double(got[i]) - double(want[i]), 2);
    // Equal images would divide by zero below, so they get a fixed high score instead.
    if (squared == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (squared / static_cast<double>(want.size())));
}

// ---- Uncompressed formats: exact ----

using texture_channels::Channels;

// Carries no state of its own; each run takes one row of texture_channels::uncompressed as its
// parameter.
class ReplacedUncompressed : public ::testing::TestWithParam<Channels> {};

// Pixels whose every channel holds a value the format keeps come back
// exactly, the right way up; a channel the format lacks as the engine
// samples it.
TEST_P(ReplacedUncompressed, DecodesToThePictureExactly) {
    const Channels channels = GetParam();
    // Picks a level that the channel can hold and widens it, so that storing it loses nothing.
    // With 5 bits, channel 1 at (5, 4) gives 35 + 52 + 5 = 92, 92 % 32 = 28, and 28 widens to 230.
    // The different factors for x, y and channel make swapped axes, flipped rows or swapped
    // channels show up.
    const auto value = [&](int channel, std::uint32_t x, std::uint32_t y) -> std::uint8_t {
        const int bits = channels.bits[static_cast<std::size_t>(channel)];
        const std::uint32_t level =
            (x * 7 + y * 13 + static_cast<std::uint32_t>(channel) * 5) % (1u << (bits ? bits : 8));
        // A channel with 0 bits is one the format lacks. It still gets varied values, so the test
        // notices if they leak into the result instead of being replaced by the missing channel's
        // value.
        return bits ? widened(level, bits) : static_cast<std::uint8_t>(level);
    };
    // 6 x 5 differs from the donor's 8 x 8 and has unequal sides, neither a power of two, so a
    // size left over from the donor or a mix-up of width and height cannot pass.
    const RgbaImage picture = image_of(6, 5, [&](auto x, auto y) {
        return std::array{value(0, x, y), value(1, x, y), value(2, x, y), value(3, x, y)};
    });
    const Donor donor = donor_of(donor_texture(channels.format));
    const cairn::ReplacedTexture replaced = cairn::replace_texture(*donor.info, picture);

    Bytes expected = picture.rgba;
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (channels.bits[i % 4] == 0) expected[i] = texture_channels::missing_channel(channels, i % 4);
    const RgbaImage back = decoded(donor, replaced.object);
    EXPECT_EQ(back.width, 6u);
    EXPECT_EQ(back.height, 5u);
    EXPECT_EQ(back.rgba, expected);
}

INSTANTIATE_TEST_SUITE_P(Texture, ReplacedUncompressed, ::testing::ValuesIn(texture_channels::uncompressed),
                         texture_channels::name_of);

// ---- DXT: close to the picture ----

RgbaImage smooth_gradient(std::uint32_t size) {
    // Red follows x, green follows y, blue their sum, and alpha falls from 255 in the first row to
    // 55 in the last. size must be at least 2, as size - 1 is a divisor.
    return image_of(size, size, [size](std::uint32_t x, std::uint32_t y) {
        return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(x * 255 / (size - 1)),
                                           static_cast<std::uint8_t>(y * 255 / (size - 1)),
                                           static_cast<std::uint8_t>((x + y) * 255 / (2 * size - 2)),
                                           static_cast<std::uint8_t>(255 - y * 200 / (size - 1))};
    });
}

// Soft shapes, edges and a little grain, as a photograph has them.
RgbaImage photo_like(std::uint32_t size) {
    return image_of(size, size, [](std::uint32_t x, std::uint32_t y) {
        const double u = x / 9.0, v = y / 13.0;
        // The two waves add at most 0.45 either way, so shade stays between 0.05 and 0.95. All
        // three colours are scaled from this one value and therefore rise and fall together.
        const double shade = 0.5 + 0.3 * std::sin(u) * std::cos(v) + 0.15 * std::sin(u * 0.3 + v * 0.7);
        // Unsigned multiplication wraps, which makes this a repeatable hash of the position rather
        // than a random number: the grain runs from -3 to 3 and is the same on every run.
        const int grain = static_cast<int>((x * 2654435761u ^ y * 40503u) % 7) - 3;
        const auto channel = [&](double scale, double offset) {
            return static_cast<std::uint8_t>(std::clamp(255.0 * (shade * scale + offset) + grain, 0.0, 255.0));
        };
        // Alpha is 255 where x < y and between 128 and 227 elsewhere, which puts a hard edge along
        // the diagonal for DXT5 to keep.
        return std::array{channel(0.9, 0.05), channel(0.7, 0.2), channel(0.5, 0.1),
                          static_cast<std::uint8_t>(x < y ? 255 : 128 + (x * 3) % 100)};
    });
}

// Each block format against the picture's channels it keeps; the others as
// the engine samples them (DXT1 opaque, BC4 and BC5 without blue, opaque).
TEST(ReplacedBlocks, AreWithin35DecibelsOfThePicture) {
    for (const auto& [what, picture] : {std::pair{"gradient", smooth_gradient(64)}, {"photo", photo_like(64)}}) {
        for (const auto& [format, kept] : {std::pair{TextureFormat::DXT1, 3},
                                           {TextureFormat::DXT5, 4},
                                           {TextureFormat::BC4, 1},
                                           {TextureFormat::BC5, 2}}) {
            SCOPED_TRACE(std::string(what) + " " + std::string(member_name(format)));
            // The donor has mips, so the picture's sides must be powers of two; 64 x 64 meets
            // that.
            const Donor donor = donor_of(donor_texture(format, 4));
            const cairn::ReplacedTexture replaced = cairn::replace_texture(*donor.info, picture);
            RgbaImage want = picture;
            // kept counts channels from red onwards. For BC4 it is 1, so green and blue become 0
            // and alpha 255; for DXT5 it is 4 and the picture stays as it is. These fixed channels
            // count in the mean that psnr takes.
            for (std::size_t i = 0; i < want.rgba.size(); ++i)
                if (static_cast<int>(i % 4) >= kept) want.rgba[i] = i % 4 == 3 ? 255 : 0;
            EXPECT_GE(psnr(decoded(donor, replaced.object).rgba, want.rgba), 35.0);
        }
    }
}

// ---- Mips and size fields ----

// The engine's level sizes: each side halved down to 1, blocks of 4 x 4
// (at least one) for DXT.
std::uint64_t engine_chain_bytes(std::uint32_t width, std::uint32_t height, std::uint32_t block_bytes, bool blocks) {
    // Works the total out independently of the library, to have something to check it against.
    // DXT5 at 64 x 16 takes 1024 + 256 + 64 + 32 + 16 + 16 + 16 = 1424 bytes over seven levels;
    // the last levels still cost a whole block each.
    std::uint64_t total = 0;
    for (;;) {
        total += blocks ? std::uint64_t{(width + 3) / 4} * ((height + 3) / 4) * block_bytes
                        : std::uint64_t{width} * height * block_bytes;
        if (width == 1 && height == 1) return total;
        // The shorter side stays at 1 while the longer one goes on halving, so the loop ends only
        // after the 1 x 1 level has been counted.
        width = std::max(width / 2, 1u), height = std::max(height / 2, 1u);
    }
}

TEST(ReplacedTextureFields, FullChainAndSizesAsTheEngineCountsThem) {
    struct Case {
        TextureFormat format;
        // block_bytes is the size of a 4 x 4 block when blocks is true and of a single pixel
        // otherwise.
        std::uint32_t width, height, block_bytes;
        bool blocks;
        std::uint32_t mips;
    };
    for (const Case& c :
         {Case{TextureFormat::DXT5, 64, 16, 16, true, 7}, Case{TextureFormat::DXT1, 4, 32, 8, true, 6},
          Case{TextureFormat::RGBA32, 12, 5, 4, false, 4}, Case{TextureFormat::RGB565, 1, 3, 2, false, 2}}) {
        SCOPED_TRACE(std::string(member_name(c.format)) + " " + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        // The donor has four levels whatever the case, while the cases expect 7, 6, 4 and 2: the
        // count has to follow from the new picture's longer side, not from the donor.
        const Donor donor = donor_of(donor_texture(c.format, 4));
        const RgbaImage picture = image_of(c.width, c.height, [](auto, auto) {
            return std::array<std::uint8_t, 4>{9, 8, 7, 255};
        });
        const cairn::ReplacedTexture replaced = cairn::replace_texture(*donor.info, picture);
        const ValueRecord fields = fields_of(donor, replaced.object);
        const std::uint64_t bytes = engine_chain_bytes(c.width, c.height, c.block_bytes, c.blocks);
        EXPECT_EQ(fields.at("m_Width").as_int(), c.width);
        EXPECT_EQ(fields.at("m_Height").as_int(), c.height);
        EXPECT_EQ(fields.at("m_MipCount").as_int(), c.mips);
        EXPECT_EQ(fields.at("m_CompleteImageSize").as_int(), static_cast<std::int64_t>(bytes));
        EXPECT_EQ(fields.at("m_ImageCount").as_int(), 1);
        EXPECT_EQ(fields.at("image data").as_bytes().size(), bytes);
    }
}

// A donor of one level stays one level; every field that does not describe
// the image stays as the donor has it.
TEST(ReplacedTextureFields, KeepsTheDonorsOtherFields) {
    const Donor donor = donor_of(donor_texture(TextureFormat::RGBA32), [](ValueRecord& record) {
        record.set("m_ColorSpace", 1);
        record.set("m_LightmapFormat", 6);
        record.set("m_IsReadable", true);
    });
    const cairn::ReplacedTexture replaced = cairn::replace_texture(*donor.info, image_of(16, 4, [](auto, auto) {
        return std::array<std::uint8_t, 4>{1, 2, 3, 4};
    }));
    const ValueRecord before = cairn::engine::fields_of(cairn::decode_whole(*donor.info).value, "donor");
    const ValueRecord after = fields_of(donor, replaced.object);
    EXPECT_EQ(after.at("m_MipCount").as_int(), 1);
    for (const auto& [name, value] : before) {
        // Only these four fields may differ. m_MipCount and m_StreamData are not skipped, so they
        // must equal the donor's as well.
        if (name == "m_Width" || name == "m_Height" || name == "m_CompleteImageSize" || name == "image data") continue;
        EXPECT_EQ(after.at(name), value) << name;
    }
    EXPECT_FALSE(replaced.streamed);
    EXPECT_TRUE(replaced.image.empty());
    // Without streaming there is a single form: the image is inside the object, replaced.image
    // stays empty and the package gets the same bytes.
    EXPECT_EQ(replaced.package_object(), replaced.object);
}

// A colour texture's mips average light, not stored sRGB values: black and
// white average to 188, not 128. Normal maps and masks average as stored.
TEST(ReplacedTextureMips, ColourAveragesInLinearLightDataAsStored) {
    // Two pixels of 0 and two of 255 make the one pixel of the second level. As stored they
    // average to 127.5, rounded to 128; in linear light the mean is 0.5, which is 188 in sRGB.
    const RgbaImage checker = image_of(2, 2, [](std::uint32_t x, std::uint32_t y) {
        const std::uint8_t v = (x + y) % 2 ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    struct Case {
        std::string name;
        std::int32_t color_space;
        std::int32_t lightmap_format;
        std::uint8_t second_level;
    };
    // Where the two settings are 1 and 0, the name alone decides between 188 and 128. The rows
    // "nameless" and "bumpy_plain" change one setting each and expect 128 without help from the
    // name.
    for (const Case& c : {Case{"body_albedo", 1, 0, 188}, Case{"body_nrm", 1, 0, 128}, Case{"lrm-msk", 1, 0, 128},
                          Case{"SmokeNormalMap", 1, 0, 128}, Case{"body_N", 1, 0, 128}, Case{"nameless", 0, 0, 128},
                          Case{"bumpy_plain", 1, 3, 128}, Case{"mission", 1, 0, 188}}) {
        SCOPED_TRACE(c.name);
        const Donor donor = donor_of(donor_texture(TextureFormat::RGBA32, 2, c.name), [&](ValueRecord& record) {
            record.set("m_ColorSpace", c.color_space);
            record.set("m_LightmapFormat", c.lightmap_format);
        });
        const cairn::ReplacedTexture replaced = cairn::replace_texture(*donor.info, checker);
        const auto image = fields_of(donor, replaced.object).at("image data").as_bytes();
        // Level one is 2 x 2 pixels of 4 bytes, 16 in all, and level two is one pixel of 4 bytes.
        // Byte 16 is thus the second level's red and byte 19 its alpha.
        ASSERT_EQ(image.size(), 4u * 4 + 4);
        EXPECT_EQ(image[16], c.second_level);
        EXPECT_EQ(image[19], 255);
    }
}

// ---- Warnings and refusals ----

TEST(ReplacedTextureWarnings, TransparencyLostInAFormatWithoutAlpha) {
    // Alpha is 0, 60, 120 or 180 by column, so no pixel is opaque. 4 x 4 is a size that the DXT
    // formats accept too, which leaves the warning as the only thing under test.
    const RgbaImage see_through = image_of(4, 4, [](auto x, auto) {
        return std::array<std::uint8_t, 4>{5, 5, 5, std::uint8_t(x * 60)};
    });
    const RgbaImage opaque = image_of(4, 4, [](auto, auto) { return std::array<std::uint8_t, 4>{5, 5, 5, 255}; });
    for (const auto& [format, warns] : {std::pair{TextureFormat::DXT1, true},
                                        {TextureFormat::RGB24, true},
                                        {TextureFormat::BC5, true},
                                        {TextureFormat::DXT5, false},
                                        {TextureFormat::RGBA32, false}}) {
        SCOPED_TRACE(std::string(member_name(format)));
        const Donor donor = donor_of(donor_texture(format));
        const auto warnings = cairn::replace_texture(*donor.info, see_through).warnings;
        // Exactly one warning is expected, even for BC5, which drops blue as well: only lost
        // transparency is reported. The opaque picture below, with blue at 5, must give none in
        // any of these formats.
        ASSERT_EQ(warnings.size(), warns ? 1u : 0u);
        if (warns) EXPECT_NE(warnings.front().find("its alpha is lost"), std::string::npos) << warnings.front();
        EXPECT_TRUE(cairn::replace_texture(*donor.info, opaque).warnings.empty());
    }
}

TEST(ReplacedTextureRefusals, SizesAndFormatsItCannotWrite) {
    struct Case {
        std::string what;
        TextureFormat format;
        std::int32_t mips;
        RgbaImage image;
        std::string failure;
    };
    const auto blank = [](std::uint32_t w, std::uint32_t h) {
        return RgbaImage{w, h, Bytes(std::size_t{4} * w * h, 255)};
    };
    // Each case is meant to hit one check. 65536 x 32768 also has too few bytes, yet the side
    // limit must be what is reported; 16384 x 16384 sits exactly on that limit and so gets as far
    // as the byte count. The claimed sizes are never allocated here, as both images hold 64 bytes.
    // The unsupported formats come with a valid 8 x 8 image, so their size is no reason to refuse.
    const std::vector<Case> cases{
        {"no pixels", TextureFormat::RGBA32, 1, RgbaImage{0, 0, {}},
         "FormatError: An image without pixels cannot replace a texture; the image for texture2d 'donor' (path ID 1) "
         "is "
         "0 x 0"},
        {"2^31 pixels claimed on 64 bytes", TextureFormat::RGBA32, 1, RgbaImage{65536, 32768, Bytes(64)},
         "FormatError: A texture side is at most 16384 pixels; the image for texture2d 'donor' (path ID 1) is 65536 x "
         "32768"},
        {"pixels that do not fill the size", TextureFormat::RGBA32, 1, RgbaImage{16384, 16384, Bytes(64)},
         "FormatError: An image of 16384 x 16384 pixels needs 4 bytes of RGBA for each, but holds 64 bytes"},
        {"not a power of two with mips", TextureFormat::DXT5, 4, blank(96, 64),
         "FormatError: A DXT5 texture with mips takes sides that are powers of two from 4 to 16384 (such as 512, "
         "1024 or 2048); the image for texture2d 'donor' (path ID 1) is 96 x 64: scale it to 128 x 64, for instance"},
        {"a DXT side of 2 with mips", TextureFormat::DXT1, 2, blank(2, 8),
         "FormatError: A DXT1 texture with mips takes sides that are powers of two from 4 to 16384 (such as 512, "
         "1024 or 2048); the image for texture2d 'donor' (path ID 1) is 2 x 8: scale it to 4 x 8, for instance"},
        {"not a multiple of 4", TextureFormat::DXT1, 1, blank(30, 8),
         "FormatError: A DXT1 texture takes sides that are multiples of 4; the image for texture2d 'donor' (path ID 1) "
         "is 30 x 8"},
        {"BC7", TextureFormat::BC7, 1, blank(8, 8),
         "UnsupportedError: Cannot replace the image of texture2d 'donor' (path ID 1): its format BC7 is not written "
         "(the uncompressed formats, DXT1, DXT5, BC4 and BC5 are)"},
        {"BC6H", TextureFormat::BC6H, 1, blank(8, 8),
         "UnsupportedError: Cannot replace the image of texture2d 'donor' (path ID 1): its format BC6H is not written "
         "(the uncompressed formats, DXT1, DXT5, BC4 and BC5 are)"},
        {"crunched", TextureFormat::DXT5Crunched, 1, blank(8, 8),
         "UnsupportedError: Cannot replace the image of texture2d 'donor' (path ID 1): its format DXT5Crunched is not "
         "written (the uncompressed formats, DXT1, DXT5, BC4 and BC5 are)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureTexture texture{.name = "donor", .format = code(c.format), .width = 8, .height = 8, .mips = c.mips};
        // Every donor here gets 64 zero bytes, whatever its format and level count, so
        // texture_chain_bytes is not called for formats such as DXT5Crunched.
        texture.image.assign(64, 0);
        const Donor donor = donor_of(texture);
        // Compares the whole text, error type included, so a change of wording in the library has
        // to be made here too.
        EXPECT_EQ(fixtures::failure([&] { cairn::replace_texture(*donor.info, c.image); }), c.failure);
    }
    // A DXT texture of one level takes any multiple of 4; an uncompressed one with mips any size.
    EXPECT_NO_THROW(cairn::replace_texture(*donor_of(donor_texture(TextureFormat::DXT5)).info, blank(20, 12)));
    // The temporary Donor lives until the end of the full expression, which keeps the bundle open
    // during the call.
    EXPECT_NO_THROW(cairn::replace_texture(*donor_of(donor_texture(TextureFormat::RGBA32, 4)).info, blank(7, 3)));
}

// ---- Streamed donors ----

// A streamed donor gives the object that keeps streaming (its place in the
// resource file left to the bundle writer) and, for a package, the object
// with the image inline and m_StreamData cleared.
TEST(ReplacedStreamedTexture, GivesTheStreamedAndTheInlineForm) {
    FixtureTexture texture = donor_texture(TextureFormat::RGBA32);
    texture.streamed = true;
    const Donor donor = donor_of(texture);
    const RgbaImage picture = image_of(3, 2, [](auto x, auto y) {
        return std::array<std::uint8_t, 4>{std::uint8_t(x * 80), std::uint8_t(y * 90), 7, 200};
    });
    const cairn::ReplacedTexture replaced = cairn::replace_texture(*donor.info, picture);
    ASSERT_TRUE(replaced.streamed);
    // 3 x 2 pixels of 4 bytes. The pixels are handed over here, separately from the object, whose
    // own "image data" must be empty.
    EXPECT_EQ(replaced.image.size(), 24u);

    const ValueRecord donor_fields = cairn::engine::fields_of(cairn::decode_whole(*donor.info).value, "donor");
    const ValueRecord& donor_stream = cairn::engine::fields_of(donor_fields.at("m_StreamData"), "stream");
    const ValueRecord streamed = fields_of(donor, replaced.object);
    const ValueRecord& stream = cairn::engine::fields_of(streamed.at("m_StreamData"), "stream");
    EXPECT_TRUE(streamed.at("image data").as_bytes().empty());
    // The size is already the new one, while offset and path still hold the donor's values.
    EXPECT_EQ(stream.at("size").as_int(), 24);
    EXPECT_EQ(stream.at("offset"), donor_stream.at("offset"));
    EXPECT_EQ(stream.at("path"), donor_stream.at("path"));

    const ValueRecord inline_fields = fields_of(donor, replaced.package_object());
    const ValueRecord& cleared = cairn::engine::fields_of(inline_fields.at("m_StreamData"), "stream");
    EXPECT_EQ(cleared.at("size").as_int(), 0);
    EXPECT_EQ(cleared.at("offset").as_int(), 0);
    EXPECT_EQ(cleared.at("path").as_text(), "");
    // Decoding the inline form must give the picture back from the object alone, as its
    // m_StreamData no longer points anywhere.
    EXPECT_EQ(decoded(donor, replaced.package_object()).rgba, picture.rgba);
}

// Handing the picture over lets it go once encoded, with the same objects
// as when the caller keeps it.
TEST(ReplacedTextureHandedOver, SameObjectsAndThePictureReleased) {
    for (const bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "inline");
        FixtureTexture texture = donor_texture(TextureFormat::RGBA32);
        texture.streamed = streamed;
        const Donor donor = donor_of(texture);
        // Not const, because std::move on a const image could not empty it.
        RgbaImage picture = image_of(4, 4, [](auto x, auto y) {
            return std::array<std::uint8_t, 4>{std::uint8_t(x * 60), std::uint8_t(y * 70), 9, 255};
        });
        const cairn::ReplacedTexture kept = cairn::replace_texture(*donor.info, picture);
        // This call has to come second: it takes the pixels away, and the first call needs them
        // intact for the comparison.
        const cairn::ReplacedTexture handed = cairn::replace_texture(*donor.info, std::move(picture));
        // Reads the image after the move on purpose: that its pixels are gone is part of what is
        // promised to the caller.
        EXPECT_TRUE(picture.rgba.empty());
        EXPECT_EQ(handed.object, kept.object);
        EXPECT_EQ(handed.image, kept.image);
        EXPECT_EQ(handed.package_object(), kept.package_object());
    }
}

}  // namespace
