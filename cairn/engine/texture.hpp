// Textures, sprites, materials and streamed texture data.
#pragma once

#include <utility>
#include <vector>

#include "cairn/engine/object.hpp"

namespace cairn {
class Asset;
}

namespace cairn::engine {

enum class TextureFormat : std::int32_t {
    Alpha8 = 1,
    ARGB4444 = 2,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,
    RGB565 = 7,
    R16 = 9,
    DXT1 = 10,
    DXT5 = 12,
    RGBA4444 = 13,
    BGRA32 = 14,
    RHalf = 15,
    RGHalf = 16,
    RGBAHalf = 17,
    RFloat = 18,
    RGFloat = 19,
    RGBAFloat = 20,
    YUY2 = 21,
    RGB9e5Float = 22,
    BC6H = 24,
    BC7 = 25,
    BC4 = 26,
    BC5 = 27,
    DXT1Crunched = 28,
    DXT5Crunched = 29,
    PVRTC_RGB2 = 30,
    PVRTC_2BPP_RGB = 30,
    PVRTC_RGBA2 = 31,
    PVRTC_2BPP_RGBA = 31,
    PVRTC_RGB4 = 32,
    PVRTC_4BPP_RGB = 32,
    PVRTC_RGBA4 = 33,
    PVRTC_4BPP_RGBA = 33,
    ETC_RGB4 = 34,
    ATC_RGB4 = 35,
    ATC_RGBA8 = 36,
    ATF_RGB_DXT1 = 38,
    ATF_RGBA_JPG = 39,
    ATF_RGB_JPG = 40,
    EAC_R = 41,
    EAC_R_SIGNED = 42,
    EAC_RG = 43,
    EAC_RG_SIGNED = 44,
    ETC2_RGB = 45,
    ETC2_RGBA1 = 46,
    ETC2_RGBA8 = 47,
    ASTC_RGB_4x4 = 48,
    ASTC_RGB_5x5 = 49,
    ASTC_RGB_6x6 = 50,
    ASTC_RGB_8x8 = 51,
    ASTC_RGB_10x10 = 52,
    ASTC_RGB_12x12 = 53,
    ASTC_RGBA_4x4 = 54,
    ASTC_RGBA_5x5 = 55,
    ASTC_RGBA_6x6 = 56,
    ASTC_RGBA_8x8 = 57,
    ASTC_RGBA_10x10 = 58,
    ASTC_RGBA_12x12 = 59,
    RG16 = 62,
    R8 = 63,
    ETC_RGB4Crunched = 64,
    ETC2_RGBA8Crunched = 65,
};
CAIRN_ENUM_FUNCTIONS(TextureFormat)

class Sprite : public Object {
    CAIRN_WRAPPER(Sprite, Object)
    CAIRN_ACCESSOR(border, "m_Border")
    CAIRN_ACCESSOR(extrude, "m_Extrude")
    CAIRN_ACCESSOR(offset, "m_Offset")
    CAIRN_ACCESSOR(rd, "m_RD")
    CAIRN_ACCESSOR(rect, "m_Rect")
    CAIRN_ACCESSOR(pixels_per_unit, "m_PixelsToUnits")
};

// A material's properties: one entry per property group of
// m_SavedProperties, in field order, mapping property names to values.
using PropertyGroups = std::vector<std::pair<std::string, ValueRecord>>;

class Material : public Object {
    CAIRN_WRAPPER(Material, Object)
    CAIRN_ACCESSOR(global_illumination_flags, "m_LightmapFlags")
    CAIRN_ACCESSOR(render_queue, "m_CustomRenderQueue")
    CAIRN_ACCESSOR(shader, "m_Shader")
    CAIRN_ACCESSOR(shader_keywords, "m_ShaderKeywords")
    // m_SavedProperties (a record of lists of pairs) as property groups. A
    // pair's key is its text, or the field `name` of a record key; a later
    // pair with the same key replaces the earlier value.
    PropertyGroups saved_properties() const;
};

// The abstract base of textures; not in the wrapper registry.
class Texture : public Object {
    CAIRN_WRAPPER(Texture, Object)
    CAIRN_ACCESSOR(height, "m_Height")
    CAIRN_ACCESSOR(width, "m_Width")
};

class Texture2D : public Texture {
    CAIRN_WRAPPER(Texture2D, Texture)
    CAIRN_ACCESSOR(data, "image data")
    CAIRN_ACCESSOR(lightmap_format, "m_LightmapFormat")
    CAIRN_ACCESSOR(texture_settings, "m_TextureSettings")
    CAIRN_ACCESSOR(color_space, "m_ColorSpace")
    CAIRN_ACCESSOR(is_readable, "m_IsReadable")
    CAIRN_ACCESSOR(read_allowed, "m_ReadAllowed")
    CAIRN_ENUM_ACCESSOR(format, "m_TextureFormat", TextureFormat)
    CAIRN_ACCESSOR(texture_dimension, "m_TextureDimension")
    CAIRN_ACCESSOR(mipmap, "m_MipMap")
    CAIRN_ACCESSOR(complete_image_size, "m_CompleteImageSize")
    CAIRN_ACCESSOR_OR(stream_data, "m_StreamData", false_value())

    // "<Texture2D name (DXT5 512x256)>"
    std::string repr() const override;
};

class StreamingInfo : public Object {
    CAIRN_WRAPPER(StreamingInfo, Object)
    CAIRN_ACCESSOR(offset, "offset")
    CAIRN_ACCESSOR(size, "size")
    CAIRN_ACCESSOR(path, "path")

    // The asset holding the streamed data, found by `path` while decoding;
    // nothing for an empty path.
    Asset* asset = nullptr;
};

}  // namespace cairn::engine
