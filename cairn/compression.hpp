// Encoders of the compressed data in UnityFS bundles: LZ4 and LZ4HC blocks,
// and LZMA blocks as the engine stores them (a properties byte, the
// dictionary size, then raw LZMA1 data without an end marker).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cairn/enums.hpp"
#include "cairn/repr.hpp"

namespace cairn {

// Compresses LZ4 and LZ4HC blocks (no size prefix), reusing its working
// memory from one block to the next. One per thread.
class Lz4Compressor {
public:
    // LZ4HC at the library's default level, which the engine's chunk-based
    // bundles use too.
    static constexpr int high_compression_level = 9;

    // `out` ends up holding the compressed block. `kind` is LZ4 or LZ4HC;
    // inputs beyond LZ4's input limit fail with UnsupportedError.
    void compress(std::span<const std::uint8_t> data, CompressionType kind, Bytes& out);

private:
    std::vector<std::uint8_t> state_;
};

// Encodes one LZMA block from data handed to it piece by piece, with the
// engine's settings: lc 3, lp 0, pb 2 and a 512 KiB dictionary.
class LzmaBlockEncoder {
public:
    static constexpr std::uint32_t dictionary_size = std::uint32_t{1} << 19;

    LzmaBlockEncoder();
    ~LzmaBlockEncoder();
    LzmaBlockEncoder(const LzmaBlockEncoder&) = delete;
    LzmaBlockEncoder& operator=(const LzmaBlockEncoder&) = delete;

    void write(std::span<const std::uint8_t> data);
    // The whole block: the 5-byte header and the LZMA1 data.
    Bytes finish();

private:
    struct State;
    std::unique_ptr<State> state_;
    Bytes out_;

    void run(bool finishing);
};

// `data` stored as one block of `kind` (NONE: the data itself). LZHAM has no
// encoder: UnsupportedError.
Bytes compress_block(CompressionType kind, std::span<const std::uint8_t> data);

}  // namespace cairn
