/*
 * Looks up enumeration members by value or name with a linear scan in table order, and defines the
 * tables for compression, node flags and platforms. The generated to_Name conversions pass through
 * checked_enum_value, so they reject a number that its table does not list.
 */
#include "cairn/enums.hpp"

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"

namespace cairn {

// The first match wins, so the table order decides the name: 18 in RuntimePlatform gives
// MetroPlayerX86, not WSAPlayerX86.
std::optional<std::string_view> enum_member_name(std::span<const EnumMember> members, std::int64_t value) {
    for (const auto& m : members)
        if (m.value == value) return m.name;
    return std::nullopt;
}

// Names must match exactly, letter case included.
std::optional<std::int64_t> enum_member_value(std::span<const EnumMember> members, std::string_view name) {
    for (const auto& m : members)
        if (m.name == name) return m.value;
    return std::nullopt;
}

std::int64_t checked_enum_value(std::span<const EnumMember> members, std::string_view type_name, std::int64_t value) {
    // Only listed values pass, not combinations of bits: 5 is refused for NodeFlags although 1 and
    // 4 are both members.
    if (!enum_member_name(members, value))
        throw FormatError(std::to_string(value) + " is not a valid " + std::string(type_name));
    return value;
}

CAIRN_ENUM_DEFINE(CompressionType, {0, "NONE"}, {1, "LZMA"}, {2, "LZ4"}, {3, "LZ4HC"}, {4, "LZHAM"})

CAIRN_ENUM_DEFINE(NodeFlags, {0, "Default"}, {1, "Directory"}, {2, "Deleted"}, {4, "SerializedFile"})

CAIRN_ENUM_DEFINE(RuntimePlatform, {-2, "NoTarget"}, {0, "OSXEditor"}, {1, "OSXPlayer"}, {2, "WindowsPlayer"},
                  {3, "OSXWebPlayer"}, {4, "OSXDashboardPlayer"}, {5, "WindowsWebPlayer"}, {6, "WebPlayer"},
                  {7, "WindowsEditor"}, {8, "IPhonePlayer"}, {9, "PS3"}, {10, "XBOX360"}, {11, "Android"}, {12, "NaCl"},
                  {13, "LinuxPlayer"}, {15, "FlashPlayer"}, {17, "WebGLPlayer"}, {18, "MetroPlayerX86"},
                  {18, "WSAPlayerX86"}, {19, "MetroPlayerX64"}, {19, "WSAPlayerX64"}, {20, "MetroPlayerARM"},
                  {20, "WSAPlayerARM"}, {21, "WP8Player"}, {22, "BB10Player"}, {22, "BlackBerryPlayer"},
                  {23, "TizenPlayer"}, {24, "PSP2"}, {25, "PS4"}, {26, "PSM"}, {26, "PSMPlayer"}, {27, "XboxOne"},
                  {28, "SamsungTVPlayer"})

}  // namespace cairn
