/*
 * Puts a new picture into an existing Texture2D object and serialises that object again with its
 * own type tree. encode_replacement checks the donor and the picture, then makes and encodes the
 * levels; write_replacement sets the image fields in a copy of the donor's record and encodes the
 * object. EncodedReplacement carries the result between them and does not refer to the picture, so
 * a caller's pixels can be released between the two stages. A streamed donor is written twice,
 * once pointing at its resource file and once with the image inline.
 */
#include "cairn/texture_replace.hpp"

#include <algorithm>
#include <array>
#include <bit>

#include "cairn/asset.hpp"
#include "cairn/class_ids.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_encoder.hpp"
#include "cairn/object_info.hpp"
#include "cairn/shared_bytes.hpp"
#include "cairn/streamed_data.hpp"
#include "cairn/strings.hpp"
#include "cairn/texture_data.hpp"
#include "cairn/texture_formats.hpp"
#include "cairn/whole_object.hpp"

namespace cairn {

namespace {

using engine::fields_of;

// The engine's largest texture side.
constexpr std::uint32_t kLargestSide = 16384;
// m_LightmapFormat of a texture imported as a normal map.
constexpr std::int64_t kNormalMapUsage = 3;
// m_ColorSpace of a texture whose values are linear, not sRGB.
constexpr std::int64_t kLinearColorSpace = 0;

std::string size_text(std::uint32_t width, std::uint32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// Compares whole parts of the name, so "rock_N" matches through its part "n" while "stone" does
// not, though it contains that letter.
bool names_linear_data(std::string_view name) {
    static constexpr std::array<std::string_view, 11> kParts{"n",       "nm",   "nrm",  "nml",   "norm", "normal",
                                                             "normals", "bump", "mask", "masks", "msk"};
    const std::string lower = ascii_lower(name);
    if (lower.find("normal") != std::string::npos) return true;
    // Without a further separator, find_first_of gives npos and `end` becomes the length; `start`
    // then passes it and the loop ends. An empty name is one empty part, which matches nothing.
    for (std::size_t start = 0; start <= lower.size();) {
        const std::size_t end = std::min(lower.find_first_of("_-. ", start), lower.size());
        if (std::ranges::find(kParts, std::string_view(lower).substr(start, end - start)) != kParts.end()) return true;
        start = end + 1;
    }
    return false;
}

// A missing field or one of another kind counts as no match, so a texture without m_ColorSpace is
// not mistaken for one whose value is 0.
bool int_field_is(const ValueRecord& texture, std::string_view field, std::int64_t value) {
    const ObjectValue* found = texture.find(field);
    return found && found->kind() == ValueKind::Integer && found->as_int() == value;
}

// The power of two at or above `side`, within the sides DXT mips take.
std::uint32_t power_of_two_side(std::uint32_t side) { return std::clamp(std::bit_ceil(side), 4u, kLargestSide); }

// The image must fit the format's blocks: DXT blocks of 4 x 4 on every
// level the engine uploads whole, which with mips means powers of two.
void check_size(std::int64_t format, const RgbaImage& image, bool mips, const std::string& texture) {
    const std::string is = "; the image for " + texture + " is " + size_text(image.width, image.height);
    // The size limits come before the block rules because the advice further down rounds sides up
    // with std::bit_ceil, which is defined only while the result fits in 32 bits.
    if (image.width == 0 || image.height == 0)
        throw FormatError("An image without pixels cannot replace a texture" + is);
    if (image.width > kLargestSide || image.height > kLargestSide)
        throw FormatError("A texture side is at most " + std::to_string(kLargestSide) + " pixels" + is);
    require_filled(image);
    // The layout is dereferenced unchecked: the caller must have passed the format through
    // texture_encodable first. Formats with blocks of one pixel take any side within the limits.
    if (texture_formats::layout_of(format)->block_width == 1) return;
    const std::string name = texture_format_name(format);
    // An image of 300 x 200 is refused here, with 512 x 256 suggested, but passes the check below
    // when the donor has a single level, as both sides are multiples of 4.
    if (mips && (!std::has_single_bit(image.width) || !std::has_single_bit(image.height) || image.width < 4 ||
                 image.height < 4))
        throw FormatError("A " + name + " texture with mips takes sides that are powers of two from 4 to " +
                          std::to_string(kLargestSide) + " (such as 512, 1024 or 2048)" + is + ": scale it to " +
                          size_text(power_of_two_side(image.width), power_of_two_side(image.height)) +
                          ", for instance");
    if (image.width % 4 != 0 || image.height % 4 != 0)
        throw FormatError("A " + name + " texture takes sides that are multiples of 4" + is);
}

// Starts at byte 3, the first pixel's alpha, and steps one pixel at a time, stopping at the first
// that is not fully opaque.
bool has_transparency(const RgbaImage& image) {
    for (std::size_t i = 3; i < image.rgba.size(); i += 4)
        if (image.rgba[i] != 255) return true;
    return false;
}

// The donor's m_StreamData with `size`, offset and path kept; all zero and
// empty for a texture that streams nothing.
ValueRecord stream_data(const ValueRecord& donor_stream, std::uint64_t size, bool keep_place) {
    ValueRecord out;
    // Walks the donor's own fields, so the new record has the same names in the same order. When
    // the place is not kept, "path" must become an empty string and not the integer 0 the other
    // fields get.
    for (const auto& [name, value] : donor_stream) {
        if (name == "size")
            out.append(name, static_cast<std::int64_t>(size));
        else if (keep_place)
            out.append(name, value);
        else
            out.append(name, name == "path" ? ObjectValue(std::string()) : ObjectValue(std::int64_t{0}));
    }
    return out;
}

// Skips a field the donor's record lacks, so that the record gains no field the donor did not
// have.
void set_if_present(ValueRecord& record, std::string_view field, ObjectValue value) {
    if (record.contains(field)) record.set(std::string(field), std::move(value));
}

}  // namespace

MipFilter texture_mip_filter(const ValueRecord& texture) {
    const ObjectValue* name = texture.find("m_Name");
    // Any one sign is enough for plain averaging; a texture showing none of them is treated as an
    // sRGB colour image.
    const bool linear = int_field_is(texture, "m_ColorSpace", kLinearColorSpace) ||
                        int_field_is(texture, "m_LightmapFormat", kNormalMapUsage) ||
                        (name && names_linear_data(string_bytes(*name)));
    return linear ? MipFilter::plain : MipFilter::linear_light;
}

namespace {

// A replacement with its levels encoded and its objects not yet written.
struct EncodedReplacement {
    // Describes the new image; its `object`, `image` and `inline_object` stay empty until
    // write_replacement fills them.
    ReplacedTexture texture;
    // The encoded levels back to back, largest first.
    Bytes levels;
};

// Checks `image` against the donor, then makes and encodes its mip chain.
EncodedReplacement encode_replacement(const ObjectInfo& donor, const WholeObject& decoded, const RgbaImage& image,
                                      const TextureReplaceOptions& options) {
    // The class is checked before the value is read as a texture, so another kind of object fails
    // with a message that names it.
    if (donor.class_id != class_ids::texture_2d)
        throw FormatError("Cannot replace the image of " + object_title(donor) + ": it is no texture");
    const ValueRecord& fields = fields_of(decoded.value, "A Texture2D object");
    const TextureSummary summary = summarize_texture(decoded.value);
    const std::string title = object_title(donor);
    // Must come before check_size, which relies on the format having a layout.
    if (!texture_encodable(summary.format))
        throw UnsupportedError("Cannot replace the image of " + title + ": its format " +
                               texture_format_name(summary.format) +
                               " is not written (the uncompressed formats, DXT1, DXT5, BC4 and BC5 are)");
    check_size(summary.format, image, summary.mips > 1, title);

    EncodedReplacement encoded;
    ReplacedTexture& out = encoded.texture;
    out.name = summary.name;
    out.format = summary.format;
    out.width = image.width;
    out.height = image.height;
    // The donor decides only whether there are mips, not how many: the count follows the new
    // image, so 1024 x 512 gets 11 levels even if the donor had 3.
    out.mips = summary.mips > 1 ? full_mip_count(image.width, image.height) : 1;
    out.filter = texture_mip_filter(fields);
    out.streamed = summary.streamed;
    // Lost transparency is reported as a warning and does not stop the replacement.
    if (!texture_keeps_alpha(summary.format) && has_transparency(image))
        out.warnings.push_back("The image for " + title + " has transparency, which a " +
                               texture_format_name(summary.format) + " texture does not keep: its alpha is lost");
    // Kept in a named variable because the chain passed to the encoder points into it.
    const std::vector<RgbaImage> lower = make_lower_mips(image, out.mips, out.filter, options.threads);
    encoded.levels = encode_texture_levels(summary.format, mip_chain(image, lower), options.threads);
    return encoded;
}

// The donor's object data around the encoded levels: inline, or for a
// streamed donor both the streamed form and the inline one for a package.
// The levels are written from where they lie, never copied into the record.
ReplacedTexture write_replacement(const ObjectInfo& donor, const WholeObject& decoded, EncodedReplacement encoded) {
    ReplacedTexture out = std::move(encoded.texture);
    Bytes levels = std::move(encoded.levels);
    const ValueRecord& fields = fields_of(decoded.value, "A Texture2D object");
    // Working on a copy of the donor's record leaves `decoded` unchanged and carries over the
    // fields not set below.
    ValueRecord record = fields;
    record.set("m_Width", std::int64_t{out.width});
    record.set("m_Height", std::int64_t{out.height});
    set_if_present(record, "m_MipCount", std::int64_t{out.mips});
    set_if_present(record, "m_MipMap", out.mips > 1);
    // The size is taken while `levels` still holds the bytes; further down they are moved away.
    set_if_present(record, "m_CompleteImageSize", static_cast<std::int64_t>(levels.size()));
    set_if_present(record, "m_ImageCount", std::int64_t{1});

    const EncodeOptions encoding = encode_options_for(*donor.asset);
    const ObjectValue* donor_stream = fields.find("m_StreamData");
    // Changes the shared `record` and encodes it at once. Each call sets both the image and the
    // stream fields, so a second call leaves nothing of the first behind. A donor without
    // m_StreamData does not gain one.
    const auto with_image = [&](ObjectValue image_data, std::uint64_t streamed_size, bool keep_place) {
        record.set("image data", std::move(image_data));
        if (donor_stream && donor_stream->kind() != ValueKind::Boolean)
            record.set("m_StreamData",
                       stream_data(fields_of(*donor_stream, "m_StreamData"), streamed_size, keep_place));
        return encode_object(*decoded.tree, record, encoding);
    };
    // An inline donor needs one form, so the levels can be moved straight into the record.
    if (!out.streamed) {
        out.object = with_image(std::move(levels), 0, false);
        return out;
    }
    // The size is passed separately because `image data` is empty in this form; m_StreamData has
    // to carry the length of the new image.
    out.object = with_image(Bytes(), levels.size(), true);
    // The record borrows the levels only while the inline form is written;
    // moving them into `image` afterwards keeps their memory where it is.
    out.inline_object = with_image(SharedBytes::borrowed(levels), 0, false);
    out.image = std::move(levels);
    return out;
}

}  // namespace

// Leaves the caller's picture untouched, so it stays in memory until the object is written.
ReplacedTexture replace_texture(const ObjectInfo& donor, const RgbaImage& image, const TextureReplaceOptions& options) {
    return replace_texture(donor, decode_whole(donor), image, options);
}

ReplacedTexture replace_texture(const ObjectInfo& donor, RgbaImage&& image, const TextureReplaceOptions& options) {
    const WholeObject decoded = decode_whole(donor);
    EncodedReplacement encoded = encode_replacement(donor, decoded, image, options);
    // Frees the pixels before write_replacement allocates the object data. The caller's image is
    // therefore empty after success, but keeps its pixels if decoding or encoding throws.
    image = RgbaImage{};
    return write_replacement(donor, decoded, std::move(encoded));
}

// Saves decoding the donor again; `decoded` must come from this same `donor`, since its tree and
// values are written out with the donor's encoding options.
ReplacedTexture replace_texture(const ObjectInfo& donor, const WholeObject& decoded, const RgbaImage& image,
                                const TextureReplaceOptions& options) {
    return write_replacement(donor, decoded, encode_replacement(donor, decoded, image, options));
}

}  // namespace cairn
