// Decoders of the compressed data in bundles: LZ4 blocks, raw LZMA1 data and
// complete .lzma/.xz streams.
#pragma once

#include <cstdint>
#include <span>

#include "cairn/repr.hpp"

namespace cairn {

// Decodes `data` as one LZ4 block (no size prefix) whose output is at most
// `size` bytes. The result may be shorter than `size`; data that is corrupt or
// would need more room fails with FormatError. Memory is reserved only for
// what the data can possibly decode to, never for `size` as such.
Bytes lz4_decompress(std::span<const std::uint8_t> data, std::size_t size);
// The same, into `out` (resized to the decoded length), reusing its memory.
void lz4_decompress(std::span<const std::uint8_t> data, std::size_t size, Bytes& out);

// The literal-context, literal-position and position bits of raw LZMA1 data.
struct LzmaProperties {
    std::uint32_t lc;
    std::uint32_t lp;
    std::uint32_t pb;
};

// Decodes raw LZMA1 data (no header of its own) into `out`, keeping at most
// `limit` bytes: decoding stops there. Data without an end marker yields
// whatever it decodes to. Data or properties that the decoder rejects fail
// with FormatError. Memory is reserved in proportion to the input and then
// grows with the output actually produced, never for `limit` as such.
void lzma_raw_decompress(std::span<const std::uint8_t> data, LzmaProperties properties, std::uint32_t dictionary_size,
                         std::size_t limit, Bytes& out);

// Decodes one complete .lzma or .xz stream (the container is detected).
// FormatError when the decoder rejects the data, when the stream ends early,
// or when it would decode to more than `limit` bytes.
Bytes lzma_decompress(std::span<const std::uint8_t> data, std::size_t limit);

}  // namespace cairn
