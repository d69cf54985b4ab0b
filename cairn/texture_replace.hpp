// Replacing a Texture2D's image with an RGBA picture: the picture in the
// donor texture's format and size class (its format, whether it has mips),
// written by the donor's own type tree with every field that does not
// describe the image kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cairn/repr.hpp"
#include "cairn/texture_decode.hpp"
#include "cairn/texture_encode.hpp"
#include "cairn/value.hpp"

namespace cairn {

class ObjectInfo;
struct WholeObject;

struct TextureReplaceOptions {
    // Threads that make the mips and compress the blocks; 0 for one per core.
    unsigned threads = 0;
};

struct ReplacedTexture {
    std::string name;
    std::int64_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mips = 1;
    // How the mips were made: plain for normal maps and masks (see
    // texture_mip_filter), in linear light otherwise.
    MipFilter filter = MipFilter::linear_light;
    // The donor's image lies in a resource file of its bundle: the new one
    // goes there too (see `image`).
    bool streamed = false;
    // The texture's new object data for its own bundle. For an inline donor
    // the image is in `image data`. For a streamed donor `image data` is
    // empty and m_StreamData keeps the donor's path and offset with the new
    // image's size: the bundle writer puts `image` into that resource node
    // and points m_StreamData at it (Replacement::streamed).
    Bytes object;
    // A streamed donor's new image, every level: the bytes for the resource
    // node. Empty for an inline donor.
    Bytes image;
    // A streamed donor's object with the image inline and m_StreamData
    // cleared (offset 0, size 0, path ""): the form a package that carries
    // object data only must hold. Empty for an inline donor, whose `object`
    // is that form already; package_object() gives either.
    Bytes inline_object;
    // What the user should know, one sentence each (alpha the format drops).
    std::vector<std::string> warnings;

    // The object data with the image inline, for a package.
    const Bytes& package_object() const { return streamed ? inline_object : object; }
};

// How a texture's mips are made: plain when its colour-space flag
// (m_ColorSpace, where the release has it) says its values are linear (0),
// when its m_LightmapFormat marks a normal map (3), or when its name marks a
// normal map or a mask: a part of the name between the separators "_", "-",
// "." and " " that is, in any letter case, "n", "nm", "nrm", "nml", "norm",
// "normal", "normals", "bump", "mask", "masks" or "msk", or a name that holds
// "normal" anywhere. In linear light otherwise.
MipFilter texture_mip_filter(const ValueRecord& texture);

// The donor texture's object data with `image` (top row first) in its place:
// in the donor's format, at the image's own size, with a full mip chain when
// the donor has more than one level; m_Width, m_Height, m_MipCount (or
// m_MipMap), m_CompleteImageSize, m_ImageCount (1), `image data` and
// m_StreamData's size set, every other field as the donor has it.
//
// Refused before anything is encoded: a donor format the encoder does not
// write (UnsupportedError naming it: BC6H, BC7, the crunched formats and
// the rest of the engine's list); an image that is empty, larger than 16384
// on a side or whose pixels do not fill its size, and a size the format
// cannot hold: the block formats (DXT1, DXT5, BC4, BC5) need sides that are
// multiples of 4, and powers of two when the donor has mips (FormatError
// saying which sizes work). A warning when the image has transparency that
// the format drops (DXT1, RGB24, RGB565, R8, R16, BC4, BC5). FormatError
// when the donor is no texture
// or its tree does not describe it whole.
ReplacedTexture replace_texture(const ObjectInfo& donor, const RgbaImage& image,
                                const TextureReplaceOptions& options = {});
// The same, releasing `image` as soon as its levels are encoded, so that the
// picture and the texture's object data are not held at once.
ReplacedTexture replace_texture(const ObjectInfo& donor, RgbaImage&& image, const TextureReplaceOptions& options = {});
// The same from the donor already decoded whole (decode_whole).
ReplacedTexture replace_texture(const ObjectInfo& donor, const WholeObject& decoded, const RgbaImage& image,
                                const TextureReplaceOptions& options = {});

}  // namespace cairn
