/*
 * Turns the first level of a texture into RGBA pixels with the top row first.
 * check_texture_decodable comes before any decoding: it settles that the format can be read and
 * that the data cover the level, and the decoders rely on this, as they index the data without
 * checks of their own. Uncompressed formats are converted pixel by pixel and flipped on the way;
 * block formats go through libsquish and are flipped afterwards.
 */
#include "cairn/texture_decode.hpp"

#include <squish.h>

#include <algorithm>
#include <array>
#include <limits>

#include "cairn/errors.hpp"
#include "cairn/texture_formats.hpp"

namespace cairn {

namespace {

using texture_formats::Codec;
using texture_formats::Layout;

std::string size_text(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Formats marked not_decoded pass here, so that texture_level_bytes can still tell their size;
// check_texture_decodable turns them away.
Layout known_layout(std::int64_t format) {
    const auto layout = texture_formats::layout_of(format);
    if (!layout)
        throw UnsupportedError("Texture format " + texture_format_name(format) +
                               " is stored in a way the reader does not decode");
    if (layout->codec == Codec::crunched)
        throw UnsupportedError("Texture format " + texture_format_name(format) +
                               " is compressed a second time with crunch, which the reader does not decode");
    return *layout;
}

// ---- Uncompressed pixels ----

// An n-bit channel value as the nearest 8-bit value of the same fraction of
// its largest value, as the graphics card reads it.
std::uint8_t widened(std::uint32_t value, int bits) {
    // Adding half the divisor rounds to the nearest value. For 5 bits, 16 gives (16 * 255 + 15) /
    // 31 = 132, and the largest value, 31, gives 255.
    const std::uint32_t largest = (1u << bits) - 1;
    return static_cast<std::uint8_t>((value * 255 + largest / 2) / largest);
}

// The low byte comes first: 34 12 reads as 0x1234.
std::uint16_t load_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// One pixel of an uncompressed format at `p` into `out`.
void decode_pixel(Codec codec, const std::uint8_t* p, std::uint8_t* out) {
    switch (codec) {
    case Codec::alpha8: out[0] = out[1] = out[2] = 255, out[3] = p[0]; return;
    case Codec::r8: out[0] = p[0], out[1] = out[2] = 0, out[3] = 255; return;
    case Codec::r16: {
        const std::uint32_t value = load_u16(p);
        // The same rounding as in widened, with 32767 as half of 65535. The largest sum, 16744192,
        // fits easily in 32 bits.
        out[0] = static_cast<std::uint8_t>((value * 255 + 32767) / 65535), out[1] = out[2] = 0, out[3] = 255;
        return;
    }
    case Codec::rgb24: out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255; return;
    case Codec::rgba32: std::copy_n(p, 4, out); return;
    case Codec::argb32: out[0] = p[1], out[1] = p[2], out[2] = p[3], out[3] = p[0]; return;
    case Codec::bgra32: out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3]; return;
    case Codec::rgb565: {
        const std::uint32_t value = load_u16(p);
        out[0] = widened(value >> 11, 5), out[1] = widened((value >> 5) & 0x3F, 6), out[2] = widened(value & 0x1F, 5);
        out[3] = 255;
        return;
    }
    case Codec::rgba4444: {
        const std::uint32_t value = load_u16(p);
        // Red sits in the top four bits and alpha in the lowest: 0xF08C gives red 255, green 0,
        // blue 136 and alpha 204.
        for (int i = 0; i < 4; ++i) out[i] = widened((value >> (12 - 4 * i)) & 0xF, 4);
        return;
    }
    case Codec::argb4444: {
        const std::uint32_t value = load_u16(p);
        // Alpha takes the top four bits here, so the colours start one step lower, at shift 8:
        // 0x8F00 gives alpha 136 and red 255.
        out[3] = widened(value >> 12, 4);
        for (int i = 0; i < 3; ++i) out[i] = widened((value >> (8 - 4 * i)) & 0xF, 4);
        return;
    }
    default: throw UnsupportedError("Not an uncompressed texture format");
    }
}

// Rows stored bottom first, written top first.
void decode_pixels(const Layout& layout, std::span<const std::uint8_t> data, RgbaImage& image) {
    // Blocks are single pixels here, so block_bytes is the size of one pixel. Widening the width
    // first keeps the product out of 32-bit arithmetic.
    const std::size_t row_bytes = std::size_t{image.width} * layout.block_bytes;
    for (std::uint32_t row = 0; row < image.height; ++row) {
        const std::uint8_t* in = data.data() + row_bytes * row;
        // In an image of 4 rows, stored row 0 lands in output row 3.
        std::uint8_t* out = image.rgba.data() + std::size_t{4} * image.width * (image.height - 1 - row);
        for (std::uint32_t x = 0; x < image.width; ++x, in += layout.block_bytes, out += 4)
            decode_pixel(layout.codec, in, out);
    }
}

// ---- Block-compressed pixels ----

void flip_rows(RgbaImage& image) {
    // Without this, height - 1 would wrap around to the largest unsigned value. For an odd height
    // the middle row stays where it is.
    if (image.height == 0) return;
    const std::size_t row_bytes = std::size_t{4} * image.width;
    for (std::uint32_t top = 0, bottom = image.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(image.rgba.begin() + static_cast<std::ptrdiff_t>(row_bytes * top),
                         image.rgba.begin() + static_cast<std::ptrdiff_t>(row_bytes * (top + 1)),
                         image.rgba.begin() + static_cast<std::ptrdiff_t>(row_bytes * bottom));
}

// BC4 and BC5 hold one and two channels in blocks laid out exactly as
// DXT5's alpha block. libsquish's own BC4 and BC5 decoding reads them as
// colour blocks, so each channel is decoded as the alpha of a DXT5 block
// and put into red (and green), as the engine samples these formats.
void decode_channel_blocks(std::span<const std::uint8_t> data, std::uint32_t channels, RgbaImage& image) {
    // Partial blocks count as whole ones: a width of 5 takes 2 columns.
    const std::uint32_t columns = (image.width + 3) / 4, rows = (image.height + 3) / 4;
    const std::uint8_t* block = data.data();
    // The 8 bytes of a channel fill the alpha half of this block. The colour half stays zero, and
    // the colours decoded from it are not used.
    std::array<std::uint8_t, 16> dxt5{};
    std::array<std::uint8_t, 64> pixels{};
    for (std::uint32_t by = 0; by < rows; ++by) {
        for (std::uint32_t bx = 0; bx < columns; ++bx) {
            // Runs over red and green even for BC4, so that green is set to 0. In BC5 the red
            // block of each cell comes directly before the green one, and `block` moves on 8 bytes
            // for each channel stored.
            for (std::uint32_t channel = 0; channel < 2; ++channel) {
                if (channel < channels) {
                    std::copy_n(block, 8, dxt5.begin());
                    block += 8;
                    squish::Decompress(pixels.data(), dxt5.data(), squish::kDxt5);
                }
                for (std::uint32_t i = 0; i < 16; ++i) {
                    const std::uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
                    // Blocks at the right and far edges reach past an image whose size is no
                    // multiple of 4; those pixels have no place in the output.
                    if (x >= image.width || y >= image.height) continue;
                    std::uint8_t* out = image.rgba.data() + (std::size_t{y} * image.width + x) * 4;
                    // Byte 3 of each decoded pixel is its alpha, which carries the channel's
                    // value.
                    out[channel] = channel < channels ? pixels[4 * i + 3] : 0;
                    out[2] = 0, out[3] = 255;
                }
            }
        }
    }
}

// Blocks are decoded in the engine's row order, then turned the right way up.
void decode_blocks(const Layout& layout, std::span<const std::uint8_t> data, RgbaImage& image) {
    // The casts keep their values because check_texture_decodable refuses sizes above the largest
    // int.
    const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
    switch (layout.codec) {
    case Codec::bc1: squish::DecompressImage(image.rgba.data(), width, height, data.data(), squish::kDxt1); break;
    case Codec::bc3: squish::DecompressImage(image.rgba.data(), width, height, data.data(), squish::kDxt5); break;
    case Codec::bc4: decode_channel_blocks(data, 1, image); break;
    case Codec::bc5: decode_channel_blocks(data, 2, image); break;
    default: throw UnsupportedError("Not a block-compressed texture format the reader decodes");
    }
    // Flipping pixels instead of blocks also suits heights that are no multiple of 4. At height 6
    // the second block row yields two rows, 4 and 5, which become rows 1 and 0.
    flip_rows(image);
}

}  // namespace

std::string texture_format_name(std::int64_t format) {
    if (const auto name = enum_member_name(engine::TextureFormat_members, format)) return std::string(*name);
    return "format " + std::to_string(format);
}

// Counts whole blocks, rounding up. With 4 x 4 blocks of 8 bytes, a level of 10 x 6 takes 3 * 2 *
// 8 = 48 bytes.
std::uint64_t texture_level_bytes(std::int64_t format, std::uint32_t width, std::uint32_t height) {
    const Layout layout = known_layout(format);
    // An empty level takes no bytes; returning here also keeps `columns` from being 0 in the
    // division below.
    if (width == 0 || height == 0) return 0;
    const std::uint64_t columns = (std::uint64_t{width} + layout.block_width - 1) / layout.block_width;
    const std::uint64_t rows = (std::uint64_t{height} + layout.block_height - 1) / layout.block_height;
    constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    // Each product is tested by division before it is formed. The second test multiplies columns
    // by rows after the first has shown that this fits.
    if (rows > most / columns || columns * rows > most / layout.block_bytes)
        throw FormatError("A " + texture_format_name(format) + " texture of " + size_text(width, height) +
                          " is too large to address");
    return columns * rows * layout.block_bytes;
}

void check_texture_decodable(std::int64_t format, std::uint32_t width, std::uint32_t height, std::uint64_t available) {
    const Layout layout = known_layout(format);
    if (layout.codec == Codec::not_decoded)
        throw UnsupportedError("Texture format " + texture_format_name(format) +
                               " is not decoded: no decoder for it is at hand");
    const std::uint64_t needed = texture_level_bytes(format, width, height);
    // More bytes than needed are accepted, since the image may hold further levels after the
    // first.
    if (needed > available)
        throw FormatError("A " + texture_format_name(format) + " texture of " + size_text(width, height) + " takes " +
                          std::to_string(needed) + " bytes, but its image holds only " + std::to_string(available));
    if (width > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
        height > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        throw FormatError("A texture of " + size_text(width, height) + " is too large to decode");
}

RgbaImage decode_texture_level(std::int64_t format, std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> data) {
    // Must come before the resize: the claimed size has to be backed by data before 4 bytes per
    // pixel are reserved.
    check_texture_decodable(format, width, height, data.size());
    const Layout layout = known_layout(format);
    RgbaImage image{width, height, {}};
    image.rgba.resize(std::size_t{4} * width * height);
    // A zero width or height gives an image without pixels that keeps its stated size, and the
    // decoders are not called.
    if (image.rgba.empty()) return image;
    // A block width of 1 marks the uncompressed formats.
    if (layout.block_width == 1)
        decode_pixels(layout, data, image);
    else
        decode_blocks(layout, data, image);
    return image;
}

}  // namespace cairn
