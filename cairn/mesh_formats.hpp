// The engine releases at which the stored layout of mesh geometry changes,
// and the layout constants that hold for every release. One rule per
// change, so that a new release touches only the rules it changes.
#pragma once

#include <cstdint>

#include "cairn/mesh_geometry.hpp"

namespace cairn::mesh_formats {

// ---- Vertex data ----

// Vertex channels by their place in m_Channels. Releases before 2018 list 8
// channels (position, normal, colour, four UV sets, tangent), 2018 and later
// 14 (position, normal, tangent, colour, eight UV sets, blend weights, blend
// indices): position and normal keep their places in both.
constexpr std::size_t position_channel = 0;
constexpr std::size_t normal_channel = 1;

// 2019 renumbered the vertex formats: the colour format (2), a four-byte
// unsigned-normalised colour, left the list and every later format moved
// down by one.
constexpr bool has_color_vertex_format(EngineRelease release) { return release < EngineRelease{2019, 0}; }

// A channel's dimension is the low four bits of its stored byte; releases
// from 2019 may keep flags in the high bits.
constexpr std::uint8_t dimension_mask = 0x0F;

// Streams follow one another in the vertex data, each starting at a
// multiple of this many bytes.
constexpr std::uint64_t stream_alignment = 16;

// ---- Index buffer ----

// m_IndexFormat (2017.3 and later): 16-bit or 32-bit indices. Earlier
// releases have only 16-bit indices.
constexpr std::int64_t index_format_16bit = 0;
constexpr std::int64_t index_format_32bit = 1;
// A compressed mesh stores its indices in m_Triangles and leaves the index
// buffer empty; its sub-meshes count their first byte as if the indices were
// in the index buffer, in the width m_IndexFormat gives.

// ---- Packed bit vectors ----

// Items of a packed bit vector hold at most this many bits.
constexpr std::uint32_t max_packed_bits = 32;

}  // namespace cairn::mesh_formats
