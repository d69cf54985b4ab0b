// The uncompressed texture formats by the channels they keep, for the suites
// that check their pixels exactly.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "fixtures/texture_fixture.hpp"

namespace texture_channels {

using fixtures::TextureFormat;

struct Channels {
    TextureFormat format;
    // Bits kept of red, green, blue and alpha; 0 for a channel the format lacks.
    std::array<int, 4> bits;
};

inline const std::vector<Channels> uncompressed{
    {TextureFormat::Alpha8, {0, 0, 0, 8}},   {TextureFormat::R8, {8, 0, 0, 0}},
    {TextureFormat::R16, {8, 0, 0, 0}},      {TextureFormat::RGB24, {8, 8, 8, 0}},
    {TextureFormat::RGBA32, {8, 8, 8, 8}},   {TextureFormat::ARGB32, {8, 8, 8, 8}},
    {TextureFormat::BGRA32, {8, 8, 8, 8}},   {TextureFormat::RGB565, {5, 6, 5, 0}},
    {TextureFormat::RGBA4444, {4, 4, 4, 4}}, {TextureFormat::ARGB4444, {4, 4, 4, 4}},
};

// The test's name: the format's.
inline std::string name_of(const ::testing::TestParamInfo<Channels>& info) {
    return std::string(member_name(info.param.format));
}

// What a channel the format lacks (0 to 3: red to alpha) reads as, as the
// engine samples it: red-only formats no green or blue, colour formats
// opaque, Alpha8 white.
inline std::uint8_t missing_channel(const Channels& channels, std::size_t channel) {
    return channel == 3 || channels.format == TextureFormat::Alpha8 ? 255 : 0;
}

}  // namespace texture_channels
