/*
 * Turns RGBA pictures into the stored bytes of a texture in two steps: make_lower_mips derives the
 * smaller levels from the top one, and encode_texture_levels packs a chain of levels into one
 * buffer. mip_chain joins the two by listing pointers to the levels, so the pictures must stay
 * alive and in place until encoding returns. Rows are flipped while encoding, from top first in
 * the images to bottom first in the output. Both steps hand rows to run_in_parallel, and each task
 * writes a range of bytes that no other task touches.
 */
#include "cairn/texture_encode.hpp"

#include <squish.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "cairn/errors.hpp"
#include "cairn/parallel.hpp"
#include "cairn/texture_formats.hpp"

namespace cairn {

namespace {

using texture_formats::Codec;
using texture_formats::Layout;

}  // namespace

void require_filled(const RgbaImage& image) {
    // Counted in pixels, which a 64-bit number holds for any two 32-bit sides.
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    // Dividing the byte count by 4 instead of multiplying `pixels` avoids a wrap for huge sides.
    // The remainder test has to go with it: 4 x 1 pixels in 17 bytes would otherwise pass, since
    // 17 / 4 is 4.
    if (image.rgba.size() % 4 != 0 || image.rgba.size() / 4 != pixels)
        throw FormatError("An image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                          " pixels needs 4 bytes of RGBA for each, but holds " + std::to_string(image.rgba.size()) +
                          " bytes");
}

namespace {

// ---- Mip levels ----

// The sRGB transfer function and its inverse, by table: stored values to
// linear light, and linear light (in kLinearSteps steps) to the nearest
// stored value.
constexpr std::size_t kLinearSteps = 16384;

struct SrgbTables {
    std::array<float, 256> to_linear{};
    // One entry more than kLinearSteps, so that linear 0.0 and 1.0 both have an index, 0 and
    // 16384.
    std::array<std::uint8_t, kLinearSteps + 1> to_stored{};

    SrgbTables() {
        for (std::size_t v = 0; v < 256; ++v) {
            const double s = static_cast<double>(v) / 255.0;
            to_linear[v] = static_cast<float>(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
        }
        // The steps must be finer than the gaps between dark stored values, or a flat dark area
        // would shift when averaged. Stored 1 is about 0.000304 linear, or 4.97 steps; it rounds
        // to step 5, which maps back to 1.
        for (std::size_t i = 0; i <= kLinearSteps; ++i) {
            const double l = static_cast<double>(i) / kLinearSteps;
            const double s = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1.0 / 2.4) - 0.055;
            to_stored[i] = static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.0, 1.0) * 255.0));
        }
    }
};

// The first caller builds the tables. A function-local static is initialised once even when
// several row tasks arrive together, and it is only read afterwards, so the tasks need no lock.
const SrgbTables& srgb_tables() {
    static const SrgbTables tables;
    return tables;
}

// One row of the level below `above`, averaging the 2 x 2 (or 2 x 1, 1 x 2,
// 1 x 1 at an edge of one pixel) square above each pixel.
void downsample_row(const RgbaImage& above, RgbaImage& below, std::uint32_t y, MipFilter filter) {
    const SrgbTables& tables = srgb_tables();
    // The clamps matter for a side of one pixel: with a height of 1, y1 falls back from 1 to 0 and
    // the row is counted twice, so the sum is still one of four samples and the division by 4
    // holds.
    const std::uint32_t y0 = std::min(2 * y, above.height - 1), y1 = std::min(2 * y + 1, above.height - 1);
    const std::size_t row_bytes = std::size_t{4} * above.width;
    for (std::uint32_t x = 0; x < below.width; ++x) {
        const std::uint32_t x0 = std::min(2 * x, above.width - 1), x1 = std::min(2 * x + 1, above.width - 1);
        const std::array<const std::uint8_t*, 4> corners{
            &above.rgba[y0 * row_bytes + 4 * x0], &above.rgba[y0 * row_bytes + 4 * x1],
            &above.rgba[y1 * row_bytes + 4 * x0], &above.rgba[y1 * row_bytes + 4 * x1]};
        std::uint8_t* out = &below.rgba[(std::size_t{y} * below.width + x) * 4];
        for (int channel = 0; channel < 4; ++channel) {
            if (filter == MipFilter::linear_light && channel < 3) {
                float sum = 0;
                for (const std::uint8_t* p : corners) sum += tables.to_linear[p[channel]];
                // Two black and two white pixels average to linear 0.5, step 8192, which is stored
                // as 188; the plain branch gives (510 + 2) / 4 = 128. The clamp on the next line
                // keeps a float sum that rounds slightly above 1.0 inside the table.
                const auto step = static_cast<std::size_t>(std::lround(sum / 4 * kLinearSteps));
                out[channel] = tables.to_stored[std::min(step, kLinearSteps)];
            } else {
                unsigned sum = 0;
                for (const std::uint8_t* p : corners) sum += p[channel];
                out[channel] = static_cast<std::uint8_t>((sum + 2) / 4);
            }
        }
    }
}

// ---- Uncompressed pixels ----

// An 8-bit value as the nearest value of `bits` bits.
std::uint32_t narrowed(std::uint8_t value, int bits) {
    // Adding 127, half of 255, before the division rounds to the nearest value where a shift would
    // cut off. For 5 bits, 250 gives (250 * 31 + 127) / 255 = 30, while 250 >> 3 is 31.
    const std::uint32_t largest = (1u << bits) - 1;
    return (value * largest + 127) / 255;
}

// Writes the low byte first whatever the host's byte order is.
void store_u16(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

// One RGBA pixel `p` as `codec` stores it, at `out`.
void encode_pixel(Codec codec, const std::uint8_t* p, std::uint8_t* out) {
    switch (codec) {
    case Codec::alpha8: out[0] = p[3]; return;
    case Codec::r8: out[0] = p[0]; return;
    // Multiplying by 257 repeats the byte in both halves, so 0 stays 0 and 255 becomes 65535, the
    // full 16-bit range.
    case Codec::r16: store_u16(out, p[0] * 257u); return;
    case Codec::rgb24: std::copy_n(p, 3, out); return;
    case Codec::rgba32: std::copy_n(p, 4, out); return;
    case Codec::argb32: out[0] = p[3], out[1] = p[0], out[2] = p[1], out[3] = p[2]; return;
    case Codec::bgra32: out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3]; return;
    case Codec::rgb565: store_u16(out, narrowed(p[0], 5) << 11 | narrowed(p[1], 6) << 5 | narrowed(p[2], 5)); return;
    case Codec::rgba4444:
        store_u16(out, narrowed(p[0], 4) << 12 | narrowed(p[1], 4) << 8 | narrowed(p[2], 4) << 4 | narrowed(p[3], 4));
        return;
    case Codec::argb4444:
        store_u16(out, narrowed(p[3], 4) << 12 | narrowed(p[0], 4) << 8 | narrowed(p[1], 4) << 4 | narrowed(p[2], 4));
        return;
    default: throw UnsupportedError("Not an uncompressed texture format");
    }
}

// ---- Encoding a level's rows ----

// One level's place in the output and how its block rows are encoded.
struct LevelJob {
    const RgbaImage* image;
    // Where this level starts in the output buffer shared by the levels; the buffer must not be
    // resized while tasks run.
    std::uint8_t* out;
    // 0 for a level without pixels, which then gets no task.
    std::uint32_t block_rows;
};

// libsquish's flag for a block format. Its BC4 and BC5 blocks hold red (and
// green) as the engine reads them, though its own decoding of them does not.
int squish_format(Codec codec) {
    switch (codec) {
    case Codec::bc1: return squish::kDxt1;
    case Codec::bc3: return squish::kDxt5;
    case Codec::bc4: return squish::kBc4;
    case Codec::bc5: return squish::kBc5;
    default: throw UnsupportedError("Not a block-compressed texture format the encoder writes");
    }
}

// Block row `by` of a level (a pixel row for the uncompressed formats),
// counted from the bottom as the engine stores it.
void encode_block_row(const Layout& layout, const LevelJob& level, std::uint32_t by) {
    const RgbaImage& image = *level.image;
    // Rounded up, so a level 6 pixels wide has 2 columns of 4 x 4 blocks. The place of a row in
    // the output follows from `by` alone, which lets the rows be encoded in any order.
    const std::uint32_t columns = (image.width + layout.block_width - 1) / layout.block_width;
    std::uint8_t* out = level.out + std::size_t{by} * columns * layout.block_bytes;
    // Flips the rows: engine row 0 is the image's last row, height - 1.
    const auto pixel = [&](std::uint32_t x, std::uint32_t engine_y) {
        return &image.rgba[(std::size_t{image.height - 1 - engine_y} * image.width + x) * 4];
    };
    if (layout.block_width == 1) {
        for (std::uint32_t x = 0; x < image.width; ++x, out += layout.block_bytes)
            encode_pixel(layout.codec, pixel(x, by), out);
        return;
    }
    // libsquish's DXT1 can spend a block's codes on transparent pixels when alpha is low. Forcing
    // alpha to 255 keeps the blocks opaque.
    const bool opaque = layout.codec == Codec::bc1;
    const int flags = squish_format(layout.codec) | squish::kColourIterativeClusterFit;
    std::array<std::uint8_t, 64> block{};
    for (std::uint32_t bx = 0; bx < columns; ++bx, out += layout.block_bytes) {
        // Bit i marks pixel i of the block as present. A 2 x 2 level sets bits 0, 1, 4 and 5 (mask
        // 51); the other pixels lie outside the image and must not be read. Their places in
        // `block` may still hold the previous block's colours, which the clear bits tell libsquish
        // to ignore.
        int mask = 0;
        for (std::uint32_t i = 0; i < 16; ++i) {
            const std::uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
            if (x >= image.width || y >= image.height) continue;
            mask |= 1 << i;
            std::copy_n(pixel(x, y), 4, &block[4 * i]);
            if (opaque) block[4 * i + 3] = 255;
        }
        squish::CompressMasked(block.data(), mask, out, flags);
    }
}

// The dereference relies on the check before it: texture_encodable is false for a format without a
// layout.
Layout encodable_layout(std::int64_t format) {
    if (!texture_encodable(format))
        throw UnsupportedError("Texture format " + texture_format_name(format) +
                               " is not written: the encoder writes the uncompressed formats, DXT1, DXT5, BC4 and BC5");
    return *texture_formats::layout_of(format);
}

}  // namespace

// Halving a side drops one bit, so the bits of the longer side count the levels: 5 has 3 bits, for
// sides 5, 2 and 1.
std::uint32_t full_mip_count(std::uint32_t width, std::uint32_t height) {
    return static_cast<std::uint32_t>(std::bit_width(std::max(width, height)));
}

std::uint64_t texture_chain_bytes(std::int64_t format, std::uint32_t width, std::uint32_t height, std::uint32_t mips) {
    std::uint64_t total = 0;
    // The shift is capped at 31 because shifting a 32-bit value by 32 or more is undefined. Sides
    // never fall below 1: RGBA32 at 4 x 4 with 3 levels takes 64 + 16 + 4 = 84 bytes.
    for (std::uint32_t level = 0; level < mips; ++level) {
        total += texture_level_bytes(format, std::max(width >> std::min(level, 31u), 1u),
                                     std::max(height >> std::min(level, 31u), 1u));
    }
    return total;
}

// A codec added to the table counts as encodable unless it is listed here, so it also needs a case
// in encode_pixel or squish_format, which throw for codecs they do not know.
bool texture_encodable(std::int64_t format) {
    const auto layout = texture_formats::layout_of(format);
    if (!layout) return false;
    switch (layout->codec) {
    case Codec::not_decoded:
    case Codec::crunched: return false;
    default: return true;
    }
}

// bc1 is listed because encode_block_row writes it opaque. A format the table lacks gives false as
// well.
bool texture_keeps_alpha(std::int64_t format) {
    const auto layout = texture_formats::layout_of(format);
    if (!layout) return false;
    switch (layout->codec) {
    case Codec::r8:
    case Codec::r16:
    case Codec::rgb24:
    case Codec::rgb565:
    case Codec::bc1:
    case Codec::bc4:
    case Codec::bc5: return false;
    default: return true;
    }
}

std::vector<RgbaImage> make_lower_mips(const RgbaImage& top, std::uint32_t mips, MipFilter filter, unsigned threads) {
    require_filled(top);
    // Refusing 0 also keeps `mips - 1` below from wrapping. An image without pixels has a full
    // count of 0, so no number of levels is accepted for it.
    if (mips == 0 || mips > full_mip_count(top.width, top.height))
        throw FormatError("An image of " + std::to_string(top.width) + " x " + std::to_string(top.height) +
                          " has 1 to " + std::to_string(full_mip_count(top.width, top.height)) + " mip levels, not " +
                          std::to_string(mips));
    std::vector<RgbaImage> lower;
    lower.reserve(mips - 1);
    // Levels are made one after another because each reads the finished one above it; only the
    // rows within a level run in parallel. `below` gets its full size first, so the tasks write
    // into memory that stays put.
    for (std::uint32_t level = 1; level < mips; ++level) {
        const RgbaImage& above = lower.empty() ? top : lower.back();
        RgbaImage below{std::max(above.width / 2, 1u), std::max(above.height / 2, 1u), {}};
        below.rgba.resize(std::size_t{4} * below.width * below.height);
        run_in_parallel(below.height, thread_count(threads),
                        [&](std::size_t y) { downsample_row(above, below, static_cast<std::uint32_t>(y), filter); });
        lower.push_back(std::move(below));
    }
    return lower;
}

// The pointers borrow from both arguments: `top` and `lower` must outlive the chain, and `lower`
// must not grow meanwhile.
std::vector<const RgbaImage*> mip_chain(const RgbaImage& top, const std::vector<RgbaImage>& lower) {
    std::vector<const RgbaImage*> chain{&top};
    for (const RgbaImage& level : lower) chain.push_back(&level);
    return chain;
}

Bytes encode_texture_levels(std::int64_t format, std::span<const RgbaImage* const> levels, unsigned threads) {
    const Layout layout = encodable_layout(format);
    // This first pass checks each image before any output is reserved, and its sum fixes the
    // buffer's size for good.
    std::uint64_t total = 0;
    for (const RgbaImage* level : levels) {
        require_filled(*level);
        total += texture_level_bytes(format, level->width, level->height);
    }
    Bytes out(total);
    // Every block row of every level is one task, so that small levels do
    // not wait for large ones.
    std::vector<LevelJob> jobs;
    // The number of the first task of each level, in ascending order, from which a task finds its
    // level again.
    std::vector<std::size_t> first_task;
    std::size_t tasks = 0, offset = 0;
    for (const RgbaImage* level : levels) {
        const std::uint32_t rows = (level->height + layout.block_height - 1) / layout.block_height;
        jobs.push_back({level, out.data() + offset, level->width == 0 ? 0 : rows});
        first_task.push_back(tasks);
        tasks += jobs.back().block_rows;
        offset += texture_level_bytes(format, level->width, level->height);
    }
    run_in_parallel(tasks, thread_count(threads), [&](std::size_t task) {
        // Finds the last level that starts at or before the task. With 4, 2 and 1 block rows the
        // starts are 0, 4 and 6, so task 5 belongs to level 1, row 5 - 4 = 1. An empty level
        // shares its start with the next one and is passed over.
        const auto level = static_cast<std::size_t>(std::upper_bound(first_task.begin(), first_task.end(), task) -
                                                    first_task.begin() - 1);
        encode_block_row(layout, jobs[level], static_cast<std::uint32_t>(task - first_task[level]));
    });
    return out;
}

}  // namespace cairn
