/*
 * Converts vertex channel components between stored bytes and floats, maps stored format numbers
 * to component types and works out where the streams lie in the vertex data. Reading goes from a
 * format number through component_of to a Component, which selects the size in component_bytes and
 * the conversion in read_component; writing goes back through write_component and format_number.
 * The two directions are matched case by case, so a change to one needs the same change in the
 * other. Nothing here keeps state between calls.
 */
#include "cairn/vertex_format.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "cairn/errors.hpp"
#include "cairn/mesh_formats.hpp"

namespace cairn::vertex_format {

namespace {

// Scales the mantissa as a whole number, which a float holds exactly. For 0xC000 the exponent is
// 16 and the mantissa 0, so the magnitude is 1024 * 2^(16 - 25) = 2 and the result -2.
float half_to_float(std::uint16_t half) {
    const bool negative = (half & 0x8000u) != 0;
    const std::uint32_t exponent = (half >> 10) & 0x1Fu;
    const std::uint32_t mantissa = half & 0x3FFu;
    float magnitude;
    // Exponent 0 means zero or a subnormal, which has no implied leading bit. The sign is applied
    // at the end, so 0x8000 gives -0.
    if (exponent == 0)
        magnitude = std::ldexp(static_cast<float>(mantissa), -24);
    else if (exponent == 0x1F)
        magnitude = mantissa ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    else
        magnitude = std::ldexp(static_cast<float>(mantissa | 0x400u), static_cast<int>(exponent) - 25);
    return negative ? -magnitude : magnitude;
}

// The vertex formats by their stored number, with and without the colour
// format of releases before 2019 (a four-byte colour: unsigned-normalised
// bytes).
constexpr std::array kFormatsWithColor{Component::Float32, Component::Float16, Component::UNorm8,  Component::UNorm8,
                                       Component::SNorm8,  Component::UNorm16, Component::SNorm16, Component::UInt8,
                                       Component::SInt8,   Component::UInt16,  Component::SInt16,  Component::UInt32,
                                       Component::SInt32};
// An entry's position is its stored number, so the order must not change. With one UNorm8 entry
// fewer, the later numbers move down by one: SNorm8 is 4 in the table above and 3 here.
constexpr std::array kFormats{Component::Float32, Component::Float16, Component::UNorm8, Component::SNorm8,
                              Component::UNorm16, Component::SNorm16, Component::UInt8,  Component::SInt8,
                              Component::UInt16,  Component::SInt16,  Component::UInt32, Component::SInt32};

}  // namespace

std::uint32_t component_bytes(Component component) {
    switch (component) {
    case Component::UNorm8:
    case Component::SNorm8:
    case Component::UInt8:
    case Component::SInt8: return 1;
    case Component::Float16:
    case Component::UNorm16:
    case Component::SNorm16:
    case Component::UInt16:
    case Component::SInt16: return 2;
    case Component::Float32:
    case Component::UInt32:
    case Component::SInt32: return 4;
    }
    return 4;
}

// `p` needs component_bytes(component) readable bytes but no alignment, since the loads go byte by
// byte. Integers beyond 2^24 may lose their low digits in the float.
float read_component(const std::uint8_t* p, Component component) {
    switch (component) {
    case Component::Float32: return std::bit_cast<float>(load_u32(p));
    case Component::Float16: return half_to_float(load_u16(p));
    case Component::UNorm8: return static_cast<float>(p[0]) / 255.0f;
    // Two's complement has one negative value more: -128 / 127 is about -1.008, so the clamp makes
    // both -128 and -127 read as -1.
    case Component::SNorm8: return std::max(static_cast<float>(static_cast<std::int8_t>(p[0])) / 127.0f, -1.0f);
    case Component::UNorm16: return static_cast<float>(load_u16(p)) / 65535.0f;
    case Component::SNorm16:
        return std::max(static_cast<float>(static_cast<std::int16_t>(load_u16(p))) / 32767.0f, -1.0f);
    case Component::UInt8: return static_cast<float>(p[0]);
    case Component::SInt8: return static_cast<float>(static_cast<std::int8_t>(p[0]));
    case Component::UInt16: return static_cast<float>(load_u16(p));
    case Component::SInt16: return static_cast<float>(static_cast<std::int16_t>(load_u16(p)));
    case Component::UInt32: return static_cast<float>(load_u32(p));
    case Component::SInt32: return static_cast<float>(static_cast<std::int32_t>(load_u32(p)));
    }
    return 0;
}

namespace {

// The whole number nearest to `value`, halves away from zero, as
// std::lround gives it, for a value within ±2^31 without a library call:
// the part after the truncation is exact in float arithmetic.
std::int64_t rounded(float value) {
    // 2.5 truncates to 2 with a rest of 0.5 and gives 3; -2.5 gives -3. Adding 0.5 before
    // truncating would round in the float sum and turn the float just below 0.5 into 1.
    const auto truncated = static_cast<std::int64_t>(value);
    const float rest = value - static_cast<float>(truncated);
    return truncated + (rest >= 0.5f) - (rest <= -0.5f);
}

// A normalised value in steps of 1 / `steps`, clamped to [low, 1].
template <class T>
T normalised(float value, float low, float steps) {
    // NaN has to leave first: std::clamp would pass it on, and converting it to an integer is
    // undefined.
    if (std::isnan(value)) return 0;
    // For UNorm8, 0.5 becomes 127.5 and is stored as 128; for SNorm8, -1 becomes -127, so -128 is
    // never written.
    return static_cast<T>(rounded(std::clamp(value, low, 1.0f) * steps));
}

// A whole number rounded and clamped to T's range.
template <class T>
T whole(float value) {
    if (std::isnan(value)) return 0;
    // Clamped in double because a float cannot hold 2^32 - 1 or 2^31 - 1 and would round the bound
    // up, past T's range. For UInt8, 300 gives 255 and -3 gives 0.
    const double clamped = std::clamp<double>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
    return static_cast<T>(std::llround(clamped));
}

}  // namespace

void write_component(std::uint8_t* p, Component component, float value) {
    switch (component) {
    case Component::Float32: store_u32(p, std::bit_cast<std::uint32_t>(value)); return;
    case Component::Float16: store_u16(p, float_to_half(value)); return;
    case Component::UNorm8: p[0] = normalised<std::uint8_t>(value, 0, 255); return;
    case Component::SNorm8: p[0] = static_cast<std::uint8_t>(normalised<std::int8_t>(value, -1, 127)); return;
    case Component::UNorm16: store_u16(p, normalised<std::uint16_t>(value, 0, 65535)); return;
    case Component::SNorm16:
        store_u16(p, static_cast<std::uint16_t>(normalised<std::int16_t>(value, -1, 32767)));
        return;
    case Component::UInt8: p[0] = whole<std::uint8_t>(value); return;
    case Component::SInt8: p[0] = static_cast<std::uint8_t>(whole<std::int8_t>(value)); return;
    case Component::UInt16: store_u16(p, whole<std::uint16_t>(value)); return;
    case Component::SInt16: store_u16(p, static_cast<std::uint16_t>(whole<std::int16_t>(value))); return;
    case Component::UInt32: store_u32(p, whole<std::uint32_t>(value)); return;
    case Component::SInt32: store_u32(p, static_cast<std::uint32_t>(whole<std::int32_t>(value))); return;
    }
}

namespace {

std::span<const Component> formats_of(EngineRelease release) {
    return mesh_formats::has_color_vertex_format(release) ? std::span<const Component>(kFormatsWithColor)
                                                          : std::span<const Component>(kFormats);
}

}  // namespace

Component component_of(std::uint64_t format, std::size_t place, EngineRelease release) {
    const std::span<const Component> formats = formats_of(release);
    // Compared in its full 64 bits before it indexes the table. Number 12 is SInt32 in a release
    // with the colour format and an error in one without.
    if (format >= formats.size())
        throw FormatError("Vertex channel " + std::to_string(place) + " has format " + std::to_string(format) +
                          ", which engine " + std::to_string(release.major) + "." + std::to_string(release.minor) +
                          " does not have (0 to " + std::to_string(formats.size() - 1) + ")");
    return formats[format];
}

std::uint8_t format_number(Component component, EngineRelease release) {
    const std::span<const Component> formats = formats_of(release);
    // Both tables hold every component, so the search finds one. In the colour table the first
    // UNorm8 is taken, so it is written as 2, never as 3.
    return static_cast<std::uint8_t>(std::ranges::find(formats, component) - formats.begin());
}

// Streams follow one another, each aligned; a stream's stride is the sum of
// its channels' sizes, and every channel must lie within its stream's stride.
VertexLayout layout_of(std::vector<Channel> channels, std::uint64_t vertex_count) {
    VertexLayout layout;
    layout.channels = std::move(channels);
    for (const auto& channel : layout.channels) {
        if (channel.dimension == 0) continue;
        // Channels may name streams in any order; a stream number that no stored channel uses
        // keeps stride 0 and takes no bytes.
        if (channel.stream >= layout.streams.size()) layout.streams.resize(channel.stream + 1);
        layout.streams[channel.stream].stride += channel.bytes();
    }
    std::uint64_t offset = 0;
    for (auto& stream : layout.streams) {
        // Rounds the offset up to a multiple of the alignment. If that were 16, strides of 12 and
        // 8 with 3 vertices would put stream 0 at bytes 0 to 36 and stream 1 at 48, and the total
        // would be 72, with no padding at the end.
        offset = (offset + mesh_formats::stream_alignment - 1) / mesh_formats::stream_alignment *
                 mesh_formats::stream_alignment;
        stream.offset = offset;
        offset += stream.stride * vertex_count;
        if (stream.stride > 0) layout.bytes = offset;
    }
    // This needs a pass of its own, as a stride is final only once all channels are added.
    for (std::size_t place = 0; place < layout.channels.size(); ++place) {
        const Channel& channel = layout.channels[place];
        if (channel.dimension == 0) continue;
        const std::uint64_t stride = layout.streams[channel.stream].stride;
        // Summed in 64 bits, so that a large 32-bit offset cannot wrap round to a small one. Three
        // Float32 at offset 8 end at byte 20, which a stride of 12 refuses.
        if (channel.offset + std::uint64_t{channel.bytes()} > stride)
            throw FormatError("Vertex channel " + std::to_string(place) + " takes bytes " +
                              std::to_string(channel.offset) + " to " +
                              std::to_string(channel.offset + channel.bytes()) + " of a vertex, beyond the stride " +
                              std::to_string(stride) + " of stream " + std::to_string(channel.stream));
    }
    return layout;
}

}  // namespace cairn::vertex_format
