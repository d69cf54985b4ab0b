// The engine's numbers for the object classes the library and its callers
// name in code (classes.json holds every class by number and name).
#pragma once

#include <cstdint>

namespace cairn::class_ids {

inline constexpr std::int32_t game_object = 1;
inline constexpr std::int32_t transform = 4;
inline constexpr std::int32_t material = 21;
inline constexpr std::int32_t mesh_renderer = 23;
inline constexpr std::int32_t texture_2d = 28;
inline constexpr std::int32_t mesh_filter = 33;
inline constexpr std::int32_t mesh = 43;
inline constexpr std::int32_t mono_behaviour = 114;
inline constexpr std::int32_t mono_script = 115;
inline constexpr std::int32_t asset_bundle = 142;
inline constexpr std::int32_t rect_transform = 224;

}  // namespace cairn::class_ids
