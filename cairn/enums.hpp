// Enumerations of the container and serialized formats, with their member
// names (aliases included) and checked conversion from stored numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace cairn {

// One named value of an enumeration. A value may carry several names; the
// first listed is its own name, the others are aliases.
struct EnumMember {
    std::int64_t value;
    std::string_view name;
};

// The first name listed for a value, or nothing when the value is no member.
std::optional<std::string_view> enum_member_name(std::span<const EnumMember> members, std::int64_t value);
// The value a name (own name or alias) stands for.
std::optional<std::int64_t> enum_member_value(std::span<const EnumMember> members, std::string_view name);
// Returns the value when it is a member, else fails with FormatError naming
// the enumeration ("7 is not a valid AnimatorCullingMode").
std::int64_t checked_enum_value(std::span<const EnumMember> members, std::string_view type_name, std::int64_t value);

// Declares `enum class Name`, its member table `Name_members`, checked
// conversion `to_Name(value)`, `member_name(Name)` and `repr(Name)`
// ("<Name.Member: N>").
#define CAIRN_ENUM_FUNCTIONS(Name)                                                  \
    extern const std::span<const EnumMember> Name##_members;                        \
    inline Name to_##Name(std::int64_t value) {                                     \
        return static_cast<Name>(checked_enum_value(Name##_members, #Name, value)); \
    }                                                                               \
    inline std::string_view member_name(Name v) {                                   \
        return *enum_member_name(Name##_members, static_cast<std::int64_t>(v));     \
    }                                                                               \
    std::string repr(Name v);

// Defines, in a source file, the member table of an enumeration declared
// with CAIRN_ENUM_FUNCTIONS (members listed as {value, "Name"}, aliases after
// the name they stand beside) and its repr.
#define CAIRN_ENUM_DEFINE(Name, ...)                                \
    namespace {                                                     \
    constexpr EnumMember Name##_table[] = {__VA_ARGS__};            \
    }                                                               \
    const std::span<const EnumMember> Name##_members(Name##_table); \
    std::string repr(Name v) { return enum_repr(#Name, member_name(v), static_cast<std::int64_t>(v)); }

// Compression of a UnityFS directory blob or data block (low six flag bits).
enum class CompressionType : std::int32_t { NONE = 0, LZMA = 1, LZ4 = 2, LZ4HC = 3, LZHAM = 4 };
CAIRN_ENUM_FUNCTIONS(CompressionType)

// The bits of a UnityFS directory node's flags word.
enum class NodeFlags : std::int32_t { Default = 0, Directory = 1, Deleted = 2, SerializedFile = 4 };
CAIRN_ENUM_FUNCTIONS(NodeFlags)

// The target platform named by a type metadata section, a signed word.
enum class RuntimePlatform : std::int32_t {
    // Written by the editor into the binary assets it saves (scenes,
    // prefabs, materials), which are built for no platform.
    NoTarget = -2,
    OSXEditor = 0,
    OSXPlayer = 1,
    WindowsPlayer = 2,
    OSXWebPlayer = 3,
    OSXDashboardPlayer = 4,
    WindowsWebPlayer = 5,
    // Written by engine releases of the 5.x series for web-player builds.
    WebPlayer = 6,
    WindowsEditor = 7,
    IPhonePlayer = 8,
    PS3 = 9,
    XBOX360 = 10,
    Android = 11,
    NaCl = 12,
    LinuxPlayer = 13,
    FlashPlayer = 15,
    WebGLPlayer = 17,
    MetroPlayerX86 = 18,
    WSAPlayerX86 = 18,
    MetroPlayerX64 = 19,
    WSAPlayerX64 = 19,
    MetroPlayerARM = 20,
    WSAPlayerARM = 20,
    WP8Player = 21,
    BB10Player = 22,
    BlackBerryPlayer = 22,
    TizenPlayer = 23,
    PSP2 = 24,
    PS4 = 25,
    PSM = 26,
    PSMPlayer = 26,
    XboxOne = 27,
    SamsungTVPlayer = 28,
};
CAIRN_ENUM_FUNCTIONS(RuntimePlatform)

}  // namespace cairn
