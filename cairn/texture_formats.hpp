// The engine's texture formats as their pixels are stored: each format in
// blocks of a fixed number of pixels and bytes (a block of one pixel for the
// uncompressed formats), and how the reader decodes it. Formats absent from
// the table are stored in ways the reader does not decode.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "cairn/engine/texture.hpp"

namespace cairn::texture_formats {

using engine::TextureFormat;

// How a format's blocks become RGBA pixels.
enum class Codec {
    alpha8,
    r8,
    r16,
    rgb24,
    rgba32,
    argb32,
    bgra32,
    rgb565,
    rgba4444,
    argb4444,
    bc1,
    bc3,
    bc4,
    bc5,
    // Block sizes known, but no decoder at hand.
    not_decoded,
    // Compressed a second time with crunch: no fixed block size, no decoder.
    crunched,
};

struct Layout {
    TextureFormat format;
    std::uint32_t block_width;
    std::uint32_t block_height;
    std::uint32_t block_bytes;
    Codec codec;
};

inline constexpr std::array layouts{
    Layout{TextureFormat::Alpha8, 1, 1, 1, Codec::alpha8},
    Layout{TextureFormat::ARGB4444, 1, 1, 2, Codec::argb4444},
    Layout{TextureFormat::RGB24, 1, 1, 3, Codec::rgb24},
    Layout{TextureFormat::RGBA32, 1, 1, 4, Codec::rgba32},
    Layout{TextureFormat::ARGB32, 1, 1, 4, Codec::argb32},
    Layout{TextureFormat::RGB565, 1, 1, 2, Codec::rgb565},
    Layout{TextureFormat::R16, 1, 1, 2, Codec::r16},
    Layout{TextureFormat::DXT1, 4, 4, 8, Codec::bc1},
    Layout{TextureFormat::DXT5, 4, 4, 16, Codec::bc3},
    Layout{TextureFormat::RGBA4444, 1, 1, 2, Codec::rgba4444},
    Layout{TextureFormat::BGRA32, 1, 1, 4, Codec::bgra32},
    Layout{TextureFormat::BC6H, 4, 4, 16, Codec::not_decoded},
    Layout{TextureFormat::BC7, 4, 4, 16, Codec::not_decoded},
    Layout{TextureFormat::BC4, 4, 4, 8, Codec::bc4},
    Layout{TextureFormat::BC5, 4, 4, 16, Codec::bc5},
    Layout{TextureFormat::DXT1Crunched, 0, 0, 0, Codec::crunched},
    Layout{TextureFormat::DXT5Crunched, 0, 0, 0, Codec::crunched},
    Layout{TextureFormat::R8, 1, 1, 1, Codec::r8},
    Layout{TextureFormat::ETC_RGB4Crunched, 0, 0, 0, Codec::crunched},
    Layout{TextureFormat::ETC2_RGBA8Crunched, 0, 0, 0, Codec::crunched},
};

// The layout of a format number; none for a format the table lacks.
constexpr std::optional<Layout> layout_of(std::int64_t format) {
    const auto* found = std::ranges::find_if(
        layouts, [format](const Layout& layout) { return static_cast<std::int64_t>(layout.format) == format; });
    if (found == layouts.end()) return std::nullopt;
    return *found;
}

}  // namespace cairn::texture_formats
