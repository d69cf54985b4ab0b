// RGBA images made into a texture's stored levels: the mip chain made from
// the top level, and each level encoded in a texture format in the engine's
// row order (bottom row first), as decode_texture_level reads it back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cairn/repr.hpp"
#include "cairn/texture_decode.hpp"

namespace cairn {

// How a mip level is made from the one above it: by averaging each 2 x 2
// square of pixels, in linear light for colour images (their stored values
// are sRGB), or on the stored values themselves for data that is no colour
// (normal maps, masks). Alpha is always averaged as stored.
enum class MipFilter { linear_light, plain };

// The levels of a full chain for a top level of `width` × `height`: down to
// 1 × 1, each side halved (rounded down, at least 1) from one to the next;
// 0 for an empty level.
std::uint32_t full_mip_count(std::uint32_t width, std::uint32_t height);

// The bytes `mips` levels take in `format`, the first of `width` × `height`,
// as the engine sums them for m_CompleteImageSize. The failures of
// texture_level_bytes.
std::uint64_t texture_chain_bytes(std::int64_t format, std::uint32_t width, std::uint32_t height, std::uint32_t mips);

// FormatError when the image's pixels do not fill its size (4 bytes each).
void require_filled(const RgbaImage& image);

// Whether the encoder writes `format`: the uncompressed formats the decoder
// reads, DXT1, DXT5, BC4 and BC5.
bool texture_encodable(std::int64_t format);

// Whether `format` keeps an alpha channel (an image's transparency is lost
// in one that does not).
bool texture_keeps_alpha(std::int64_t format);

// The levels below `top` in a chain of `mips` levels (at least 1, at most
// full_mip_count), largest first; the top level itself is not copied. The
// rows of a level are shared out among `threads` (0: one per core).
std::vector<RgbaImage> make_lower_mips(const RgbaImage& top, std::uint32_t mips, MipFilter filter,
                                       unsigned threads = 0);

// The top level and the levels below it, as encode_texture_levels takes them.
std::vector<const RgbaImage*> mip_chain(const RgbaImage& top, const std::vector<RgbaImage>& lower);

// The levels encoded in `format`, one after the other, each in the engine's
// row order: the uncompressed formats exactly (channels of fewer than 8 bits
// rounded to the nearest value they hold), DXT1 and DXT5 with libsquish's
// iterative cluster fit (DXT1 opaque: the engine samples it so), BC4 (red)
// and BC5 (red and green) with libsquish too. The blocks
// of all levels are compressed on `threads` (0: one per core).
// UnsupportedError naming the format for one the encoder does not write;
// FormatError for an image whose pixels do not fill its size.
Bytes encode_texture_levels(std::int64_t format, std::span<const RgbaImage* const> levels, unsigned threads = 0);

}  // namespace cairn
