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

// The places of the other channels, which differ between the two lists.
struct ChannelPlaces {
    std::size_t tangent = 0;
    std::size_t color = 0;
    std::size_t first_uv = 0;
    std::size_t uv_sets = 0;
    // Blend weights and indices are channels from 2018 on; earlier
    // releases keep the skin in m_Skin.
    bool has_blend_channels = false;
    std::size_t blend_weights = 0;
    std::size_t blend_indices = 0;
};

constexpr ChannelPlaces channel_places(EngineRelease release) {
    if (release < EngineRelease{2018, 0}) return {.tangent = 7, .color = 2, .first_uv = 3, .uv_sets = 4};
    return {.tangent = 2,
            .color = 3,
            .first_uv = 4,
            .uv_sets = 8,
            .has_blend_channels = true,
            .blend_weights = 12,
            .blend_indices = 13};
}

// A vertex has at most this many bone weights.
constexpr std::size_t max_bone_weights = 4;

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

// ---- Compressed mesh ----

// m_UVInfo gives each UV set four bits, set 0 lowest: the set's dimension
// less one in the low two bits, and whether the set is stored. m_UV holds
// the stored sets one after the other. An m_UVInfo of 0 (older releases)
// means m_UV holds UV set 0 and, when there is room, UV set 1, two
// components each.
constexpr std::uint32_t uv_info_bits = 4;
constexpr std::uint32_t uv_info_dimension_mask = 3;
constexpr std::uint32_t uv_info_stored = 4;
constexpr std::size_t compressed_uv_sets = 8;

// m_Weights holds each vertex's weights in 31sts, in order, until they add
// up to 31; a vertex's fourth weight is not stored but is what the first
// three leave. m_BoneIndices holds one bone per weight, the fourth
// included.
constexpr std::uint32_t compressed_full_weight = 31;

}  // namespace cairn::mesh_formats
