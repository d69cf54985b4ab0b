/*
 * Names the texture formats, regroups a material's saved properties and prints textures. Saved
 * properties are stored as a record of lists of key and value pairs; each list is turned into a
 * record that can be searched by property name.
 */
#include "cairn/engine/texture.hpp"

#include "cairn/errors.hpp"

namespace cairn::engine {

// Values 30 to 33 carry two names each, so a name maps to one number but not the reverse. The
// numbering has gaps, such as 6, 8 and 11, and a number without a member is no valid format.
CAIRN_ENUM_DEFINE(TextureFormat, {1, "Alpha8"}, {2, "ARGB4444"}, {3, "RGB24"}, {4, "RGBA32"}, {5, "ARGB32"},
                  {7, "RGB565"}, {9, "R16"}, {10, "DXT1"}, {12, "DXT5"}, {13, "RGBA4444"}, {14, "BGRA32"},
                  {15, "RHalf"}, {16, "RGHalf"}, {17, "RGBAHalf"}, {18, "RFloat"}, {19, "RGFloat"}, {20, "RGBAFloat"},
                  {21, "YUY2"}, {22, "RGB9e5Float"}, {24, "BC6H"}, {25, "BC7"}, {26, "BC4"}, {27, "BC5"},
                  {28, "DXT1Crunched"}, {29, "DXT5Crunched"}, {30, "PVRTC_RGB2"}, {30, "PVRTC_2BPP_RGB"},
                  {31, "PVRTC_RGBA2"}, {31, "PVRTC_2BPP_RGBA"}, {32, "PVRTC_RGB4"}, {32, "PVRTC_4BPP_RGB"},
                  {33, "PVRTC_RGBA4"}, {33, "PVRTC_4BPP_RGBA"}, {34, "ETC_RGB4"}, {35, "ATC_RGB4"}, {36, "ATC_RGBA8"},
                  {38, "ATF_RGB_DXT1"}, {39, "ATF_RGBA_JPG"}, {40, "ATF_RGB_JPG"}, {41, "EAC_R"}, {42, "EAC_R_SIGNED"},
                  {43, "EAC_RG"}, {44, "EAC_RG_SIGNED"}, {45, "ETC2_RGB"}, {46, "ETC2_RGBA1"}, {47, "ETC2_RGBA8"},
                  {48, "ASTC_RGB_4x4"}, {49, "ASTC_RGB_5x5"}, {50, "ASTC_RGB_6x6"}, {51, "ASTC_RGB_8x8"},
                  {52, "ASTC_RGB_10x10"}, {53, "ASTC_RGB_12x12"}, {54, "ASTC_RGBA_4x4"}, {55, "ASTC_RGBA_5x5"},
                  {56, "ASTC_RGBA_6x6"}, {57, "ASTC_RGBA_8x8"}, {58, "ASTC_RGBA_10x10"}, {59, "ASTC_RGBA_12x12"},
                  {62, "RG16"}, {63, "R8"}, {64, "ETC_RGB4Crunched"}, {65, "ETC2_RGBA8Crunched"})

namespace {

// The map key of one saved property: its text, or the `name` of a record key.
std::string property_name(const ObjectValue& key) {
    if (key.kind() == ValueKind::Text) return key.as_text();
    if (key.kind() != ValueKind::Record)
        throw FormatError("A material property key must be text or a record, not " + describe(key));
    // The record form wraps the text in a `name` field, so both forms yield the same kind of key.
    return key.as_record().at("name").as_text();
}

// Expects a list whose elements are pairs, and keeps each value as it is; only the key is
// converted.
ValueRecord property_group(const ObjectValue& properties) {
    ValueRecord group;
    for (const auto& property : properties.as_list()) {
        const auto& [key, value] = property.as_pair();
        group.set(property_name(key), value);
    }
    return group;
}

}  // namespace

PropertyGroups Material::saved_properties() const {
    PropertyGroups groups;
    // Each field of the record is one group, and the groups come out in the order the record
    // iterates them.
    for (const auto& [group_name, properties] : field_value("m_SavedProperties").as_record())
        groups.emplace_back(group_name, property_group(properties));
    return groups;
}

std::string Texture2D::repr() const {
    // A texture named wall with format 3, width 256 and height 128 prints as "<Texture2D wall
    // (RGB24 256x128)>".
    return "<" + std::string(class_name()) + " " + cairn::str(name()) + " (" + std::string(member_name(format())) +
           " " + std::to_string(width().as_int()) + "x" + std::to_string(height().as_int()) + ")>";
}

}  // namespace cairn::engine
