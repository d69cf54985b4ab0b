// A Texture2D's image: what its fields say of it, its bytes (kept in the
// object as `image data`, or streamed into the bundle's resource file by
// m_StreamData) and its first level decoded to RGBA.
#pragma once

#include <cstdint>
#include <string>

#include "cairn/repr.hpp"
#include "cairn/texture_decode.hpp"
#include "cairn/value.hpp"

namespace cairn {

struct TextureSummary {
    std::string name;
    // The m_TextureFormat number, which may lie outside the engine's list.
    std::int64_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // m_MipCount; releases before it store m_MipMap, a full chain or one level.
    std::uint32_t mips = 1;
    // The image lies in a resource file, not in the object.
    bool streamed = false;
    // The image's bytes, all levels: m_StreamData's size or `image data`'s.
    std::uint64_t bytes = 0;
    // What the engine stored as the image's size.
    std::int64_t complete_image_size = 0;
};

// The summary of a decoded Texture2D value (a Texture2D wrapper or a record
// of its fields). FormatError for a negative size or mip count.
TextureSummary summarize_texture(const ObjectValue& texture);

// The image's bytes, all levels, from the object or through the resource
// file the decoder found for m_StreamData; FormatError when the streamed
// range lies outside that file.
Bytes texture_image_bytes(const ObjectValue& texture);

// The first level decoded, top row first: decode_texture_level over the
// image's bytes, with its failures.
RgbaImage decode_texture(const ObjectValue& texture);

}  // namespace cairn
