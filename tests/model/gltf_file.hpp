// Reading back the glTF files the program writes, and the rules of the glTF
// 2.0 format that a file must keep to, checked without an outside validator.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

namespace modeltest {

struct GltfFile {
    nlohmann::json json;
    // The scene's one buffer.
    std::vector<std::uint8_t> bin;
};

// A .glb file's JSON and binary chunks, or a .gltf file's JSON with its
// embedded buffer decoded; a broken container is a test failure and gives
// an empty file.
GltfFile parse_glb(std::span<const std::uint8_t> bytes);
GltfFile parse_gltf_text(std::span<const std::uint8_t> bytes);
GltfFile read_gltf(const std::filesystem::path& file);

// What breaks the format's rules: arrays that are empty, references out of
// range, accessors outside their views and views outside the buffer,
// misaligned data, a POSITION without its exact bounds, primitives whose
// attributes differ in count, indices past the vertices, index counts the
// mode cannot draw, non-unit normals and tangents, tangent signs other
// than ±1. Empty when the file keeps every rule.
std::vector<std::string> rule_violations(const GltfFile& file);

// The elements of a float accessor, N components each.
template <std::size_t N>
std::vector<std::array<float, N>> floats(const GltfFile& file, int accessor);
std::vector<std::uint32_t> indices(const GltfFile& file, int accessor);

}  // namespace modeltest
