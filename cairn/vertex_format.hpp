// How vertex data stores its channels: the number types of a channel's
// components, reading and writing one component, and the layout of the
// channels in their streams. Shared by the mesh decoder and the encoder,
// so that what one writes the other reads.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cairn/mesh_geometry.hpp"

namespace cairn {

class ValueRecord;

namespace vertex_format {

// The number types a vertex channel's components may have.
enum class Component {
    Float32,
    Float16,
    UNorm8,
    SNorm8,
    UNorm16,
    SNorm16,
    UInt8,
    SInt8,
    UInt16,
    SInt16,
    UInt32,
    SInt32
};

std::uint32_t component_bytes(Component component);
// The component's value at `p`: normalised formats as fractions (0 to 1,
// or -1 to 1), integer formats as their whole number.
float read_component(const std::uint8_t* p, Component component);
// The inverse: the value rounded to the nearest number the format holds,
// clamped to its range (NaN as 0 in the integer formats).
void write_component(std::uint8_t* p, Component component, float value);

// The component a stored format number names in the release's numbering;
// FormatError naming channel `place` for a number the release lacks.
Component component_of(std::uint64_t format, std::size_t place, EngineRelease release);
// The stored format number of the component in the release's numbering.
std::uint8_t format_number(Component component, EngineRelease release);

struct Channel {
    std::uint32_t stream = 0;
    std::uint32_t offset = 0;
    std::uint32_t dimension = 0;
    Component component = Component::Float32;

    std::uint32_t bytes() const { return dimension * component_bytes(component); }
};

struct Stream {
    std::uint64_t offset = 0;
    std::uint64_t stride = 0;
};

// Where each channel's values lie in the vertex data.
struct VertexLayout {
    std::vector<Channel> channels;
    std::vector<Stream> streams;
    // Bytes the layout takes for its vertex count.
    std::uint64_t bytes = 0;

    // Whether the vertex data stores the channel at `place`.
    bool has(std::size_t place) const { return place < channels.size() && channels[place].dimension > 0; }
};

// Streams follow one another, each aligned; a stream's stride is the sum of
// its channels' sizes, and every channel must lie within its stream's
// stride (FormatError otherwise).
VertexLayout layout_of(std::vector<Channel> channels, std::uint64_t vertex_count);

// The layout m_VertexData's channel table gives for `vertex_count`
// vertices, in the release's format numbering; FormatError for a table that
// does not fit.
VertexLayout stored_layout(const ValueRecord& vertex_data, std::uint64_t vertex_count, EngineRelease release);

// The release that wrote the mesh object's file; the newest one the reader
// knows when the file does not say.
EngineRelease mesh_release(const ObjectInfo& info);

// ---- Little-endian numbers ----

inline std::uint16_t load_u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t load_u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
inline void store_u16(std::uint8_t* p, std::uint16_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}
inline void store_u32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The half float nearest to the value (ties to even), as write_component
// writes a Float16 component; values beyond the half-float range become
// infinities, NaN stays NaN. Inline for the encoders' loops over vertices.
inline std::uint16_t float_to_half(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const auto sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
    const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude >= 0x7F800000u)
        return static_cast<std::uint16_t>(sign | 0x7C00u | (magnitude > 0x7F800000u ? 0x200u : 0));
    const int exponent = static_cast<int>(magnitude >> 23) - 127 + 15;
    if (exponent >= 31) return static_cast<std::uint16_t>(sign | 0x7C00u);
    if (exponent <= 0) {
        // Subnormal halves: the value in units of 2^-24, rounded to even.
        const float units = std::nearbyint(std::ldexp(std::bit_cast<float>(magnitude), 24));
        return static_cast<std::uint16_t>(sign | static_cast<std::uint16_t>(units));
    }
    std::uint32_t half = static_cast<std::uint32_t>(exponent) << 10 | ((magnitude >> 13) & 0x3FFu);
    const std::uint32_t rest = magnitude & 0x1FFFu;
    // Rounding up may carry into the exponent, and from the largest finite
    // half into infinity, as it should.
    if (rest > 0x1000u || (rest == 0x1000u && (half & 1u))) ++half;
    return static_cast<std::uint16_t>(sign | half);
}

}  // namespace vertex_format
}  // namespace cairn
