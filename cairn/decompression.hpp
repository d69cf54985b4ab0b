// Decoders of the compressed data in bundles: LZ4 blocks, raw LZMA1 data and
// complete .lzma/.xz streams.
#pragma once

#include <cstdint>
#include <span>

#include "cairn/repr.hpp"

namespace cairn {

// The most that `stored` bytes of LZ4 block data can decode to: callers size
// their output by it, so that a hostile declared size reserves nothing the
// data could not fill.
std::size_t lz4_max_decoded_size(std::size_t stored);

// Decodes `data` as one LZ4 block (no size prefix) into `out`, and gives the
// count of bytes decoded, which may be less than out.size(). Data that is
// corrupt or would need more room fails with FormatError.
std::size_t lz4_decompress(std::span<const std::uint8_t> data, std::span<std::uint8_t> out);
// The same into a buffer of its own, of at most `size` bytes. Memory is
// reserved only for what the data can possibly decode to, never for `size`
// as such.
Bytes lz4_decompress(std::span<const std::uint8_t> data, std::size_t size);

// The literal-context, literal-position and position bits of raw LZMA1 data.
struct LzmaProperties {
    std::uint32_t lc;
    std::uint32_t lp;
    std::uint32_t pb;
};

// The most that `stored` bytes of raw LZMA1 data can decode to, the same way
// as lz4_max_decoded_size.
std::size_t lzma_max_decoded_size(std::size_t stored);

// Decodes raw LZMA1 data (no header of its own) straight into `out`, and
// gives the count of bytes decoded: decoding stops when `out` is full, and
// data without an end marker yields whatever it decodes to. Data or
// properties that the decoder rejects fail with FormatError.
std::size_t lzma_raw_decompress(std::span<const std::uint8_t> data, LzmaProperties properties,
                                std::uint32_t dictionary_size, std::span<std::uint8_t> out);

// Decodes one complete .lzma or .xz stream (the container is detected).
// FormatError when the decoder rejects the data, when the stream ends early,
// or when it would decode to more than `limit` bytes. Memory grows with the
// output actually produced, never reserved for `limit` as such.
Bytes lzma_decompress(std::span<const std::uint8_t> data, std::size_t limit);

}  // namespace cairn
