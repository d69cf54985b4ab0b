// The layout constants of the UnityFS container that both its reader and its
// writer follow: header flags, padding and node flags.
#pragma once

#include <cstdint>
#include <string_view>

namespace cairn::unityfs {

constexpr std::string_view signature = "UnityFS";

// ---- Header flags ----

// The low six bits: the compression kind of the directory blob.
constexpr std::uint32_t compression_mask = 0x3F;
// The directory blob is the last bytes of the file, after the data blocks.
constexpr std::uint32_t directory_at_end = 0x80;
// The data blocks start at a multiple of 16.
constexpr std::uint32_t blocks_padded = 0x200;

// ---- Padding ----

// From this container version on, the directory (or, when the directory
// ends the file, the first data block) starts at a multiple of 16.
constexpr bool pads_after_header(std::int32_t container_version) { return container_version >= 7; }
constexpr std::int64_t padding = 16;

// ---- Directory records ----

constexpr std::size_t guid_size = 16;
// Uncompressed size, compressed size, flags.
constexpr std::size_t block_record_size = 4 + 4 + 2;

// ---- Block flags ----

// The engine sets this bit beside the compression kind on the blocks of its
// LZMA and uncompressed bundles; its chunk-based (LZ4) blocks lack it.
constexpr std::int16_t block_streamed = 0x40;

// ---- Node flags ----

// Set on nodes that hold a serialized asset file; resources and other raw
// data carry none.
constexpr std::int32_t serialized_file_node = 0x4;

}  // namespace cairn::unityfs
