/*
 * Reads the image description and bytes out of a decoded Texture2D value. The summary and the byte
 * reader both ask stream_data where the image lies, so they agree on whether it is streamed or
 * inline. decode_texture joins the two: format and size come from the summary, the bytes from
 * either place, and the pixel work is left to decode_texture_level.
 */
#include "cairn/texture_data.hpp"

#include <algorithm>
#include <limits>

#include "cairn/engine/object.hpp"
#include "cairn/errors.hpp"
#include "cairn/streamed_data.hpp"
#include "cairn/texture_encode.hpp"

namespace cairn {

namespace {

const ValueRecord& texture_fields(const ObjectValue& value) { return engine::fields_of(value, "A Texture2D object"); }

// The range check makes the cast exact: -1 is refused instead of turning into 4294967295.
std::uint32_t size_field(const ValueRecord& texture, std::string_view name) {
    const std::int64_t value = texture.at(name).as_int();
    if (value < 0 || value > std::numeric_limits<std::int32_t>::max())
        throw FormatError("Texture2D field " + repr(name) + " holds " + std::to_string(value) +
                          ", outside 0 to 2147483647");
    return static_cast<std::uint32_t>(value);
}

std::uint32_t mip_count(const ValueRecord& texture, std::uint32_t width, std::uint32_t height) {
    if (texture.contains("m_MipCount")) {
        // More levels than the size halves into cannot be, and is what a
        // layout of another engine release reads from the texture's flags.
        const std::uint32_t mips = size_field(texture, "m_MipCount");
        // The floor of 1 lets a texture state one level even when its size yields none. A count of
        // 0 passes as it stands.
        const std::uint32_t most = std::max(full_mip_count(width, height), 1u);
        if (mips > most)
            throw FormatError("Texture2D field 'm_MipCount' holds " + std::to_string(mips) + ", more than the " +
                              std::to_string(most) + " levels a texture of " + std::to_string(width) + " x " +
                              std::to_string(height) + " has");
        return mips;
    }
    if (const ObjectValue* mipmap = texture.find("m_MipMap"))
        return engine::to_boolean(*mipmap) ? full_mip_count(width, height) : 1;
    return 1;
}

// A field that is present but claims 0 bytes also gives null, which sends both callers to `image
// data`.
const ObjectValue* stream_data(const ValueRecord& texture) {
    const ObjectValue* value = texture.find("m_StreamData");
    return value && streamed_size(*value) > 0 ? value : nullptr;
}

}  // namespace

TextureSummary summarize_texture(const ObjectValue& texture) {
    const ValueRecord& fields = texture_fields(texture);
    TextureSummary out;
    // The name and the complete image size are optional: when absent, the summary keeps its
    // defaults.
    if (const ObjectValue* name = fields.find("m_Name")) out.name = std::string(string_bytes(*name));
    out.format = fields.at("m_TextureFormat").as_int();
    out.width = size_field(fields, "m_Width");
    out.height = size_field(fields, "m_Height");
    // Needs the width and height read above, which bound the number of levels.
    out.mips = mip_count(fields, out.width, out.height);
    if (const ObjectValue* complete = fields.find("m_CompleteImageSize")) out.complete_image_size = complete->as_int();
    if (const ObjectValue* streamed = stream_data(fields)) {
        out.streamed = true;
        out.bytes = streamed_size(*streamed);
    } else {
        out.bytes = fields.at("image data").as_bytes().size();
    }
    return out;
}

Bytes texture_image_bytes(const ObjectValue& texture) {
    const ValueRecord& fields = texture_fields(texture);
    Bytes out;
    if (const ObjectValue* streamed = stream_data(fields)) {
        // When the object streams its image, whatever `image data` holds inline is ignored.
        read_streamed(*streamed, "Texture2D", "image data", out);
    } else {
        const auto inline_bytes = fields.at("image data").as_bytes();
        out.assign(inline_bytes.begin(), inline_bytes.end());
    }
    return out;
}

RgbaImage decode_texture(const ObjectValue& texture) {
    const TextureSummary summary = summarize_texture(texture);
    // The bytes are a temporary that lives until the call returns, long enough for the span made
    // from it. They hold all levels, of which the decoder reads the leading part.
    return decode_texture_level(summary.format, summary.width, summary.height, texture_image_bytes(texture));
}

}  // namespace cairn
