// A texture level's stored pixels decoded to 8-bit RGBA.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "cairn/repr.hpp"

namespace cairn {

// Pixels as 8-bit red, green, blue and alpha, the top row first.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Bytes rgba;
};

// The name of a texture format number ("DXT5"), or "format N" for a number
// the engine's list lacks.
std::string texture_format_name(std::int64_t format);

// The bytes one level of `width` × `height` pixels takes in `format`.
// UnsupportedError for a format whose storage is not known (crunched ones
// and those outside the format table).
std::uint64_t texture_level_bytes(std::int64_t format, std::uint32_t width, std::uint32_t height);

// Fails as decode_texture_level does, without decoding, when a first level
// of `width` × `height` in `format` cannot be decoded from `available` bytes.
void check_texture_decodable(std::int64_t format, std::uint32_t width, std::uint32_t height, std::uint64_t available);

// The first level of `data` (the engine's row order: bottom row first)
// decoded to RGBA, top row first. Channels a format lacks are as the engine
// samples them: red-only formats give green and blue 0, colour formats an
// opaque alpha, Alpha8 a white colour. The level's size is checked against
// `data` before anything is reserved: FormatError when `data` holds fewer
// bytes than it takes; UnsupportedError, naming the format, for one the
// reader does not decode. A level of no pixels (an empty font texture)
// decodes to an empty image.
RgbaImage decode_texture_level(std::int64_t format, std::uint32_t width, std::uint32_t height,
                               std::span<const std::uint8_t> data);

}  // namespace cairn
