/*
 * Turns plain bytes into LZ4, LZ4HC or LZMA blocks held in memory. LZ4 works on a whole block at
 * once, with scratch memory that survives from call to call. LZMA works as a stream: the
 * constructor puts the header into the output buffer, write appends encoded data, and finish
 * flushes the rest and moves the buffer out, so it comes last and once. compress_block wraps both
 * paths for callers with a single block.
 */
#include "cairn/compression.hpp"

#include <lz4.h>
#include <lz4hc.h>
#include <lzma.h>

#include <string>

#include "cairn/errors.hpp"

namespace cairn {

namespace {

// The engine's LZMA properties: literal context bits 3, literal position
// bits 0, position bits 2.
constexpr std::uint32_t kLzmaLc = 3;
constexpr std::uint32_t kLzmaLp = 0;
constexpr std::uint32_t kLzmaPb = 2;
constexpr std::uint32_t kLzmaPreset = 6;
// Output room added at a time while encoding.
constexpr std::size_t kLzmaOutputStep = std::size_t{1} << 20;

// With the settings above: (2 * 5 + 0) * 9 + 3 = 93, or 0x5D.
std::uint8_t lzma_properties_byte() { return static_cast<std::uint8_t>((kLzmaPb * 5 + kLzmaLp) * 9 + kLzmaLc); }

}  // namespace

// ---- LZ4 ----

void Lz4Compressor::compress(std::span<const std::uint8_t> data, CompressionType kind, Bytes& out) {
    // LZ4 takes its sizes as int, so this check also keeps the cast below from losing bits. It
    // runs before `out` is touched.
    if (data.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
        throw UnsupportedError("Cannot compress " + std::to_string(data.size()) + " bytes as one LZ4 block (at most " +
                               std::to_string(LZ4_MAX_INPUT_SIZE) + ")");
    }
    const int size = static_cast<int>(data.size());
    // Room for the worst case, since incompressible data grows: 131072 bytes need 131072 + 131072
    // / 255 + 16 = 131602. The final resize cuts this to the bytes written.
    out.resize(static_cast<std::size_t>(LZ4_compressBound(size)));
    const auto* src = reinterpret_cast<const char*>(data.data());
    auto* dst = reinterpret_cast<char*>(out.data());
    const int capacity = static_cast<int>(out.size());
    int written = 0;
    if (kind == CompressionType::LZ4HC) {
        state_.resize(static_cast<std::size_t>(LZ4_sizeofStateHC()));
        written = LZ4_compress_HC_extStateHC(state_.data(), src, dst, size, capacity, high_compression_level);
    } else {
        state_.resize(static_cast<std::size_t>(LZ4_sizeofState()));
        written = LZ4_compress_fast_extState(state_.data(), src, dst, size, capacity, 1);
    }
    // With the bound's room LZ4 cannot fail on valid input.
    if (written <= 0) throw FormatError("LZ4 could not compress a block of " + std::to_string(data.size()) + " bytes");
    out.resize(static_cast<std::size_t>(written));
}

// ---- LZMA ----

struct LzmaBlockEncoder::State {
    // Initialised here so that lzma_end is valid even when the encoder's constructor throws before
    // the encoder has started.
    lzma_stream stream = LZMA_STREAM_INIT;
    ~State() { lzma_end(&stream); }
};

LzmaBlockEncoder::LzmaBlockEncoder() : state_(std::make_unique<State>()) {
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, kLzmaPreset)) throw UnsupportedError("liblzma lacks preset 6");
    options.dict_size = dictionary_size;
    options.lc = kLzmaLc;
    options.lp = kLzmaLp;
    options.pb = kLzmaPb;
    // LZMA1EXT without LZMA_LZMA1EXT_ALLOW_EOPM writes no end marker, as the
    // engine does: the block's size in the directory ends the data.
    options.ext_flags = 0;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const lzma_ret code = lzma_raw_encoder(&state_->stream, filters);
    if (code != LZMA_OK)
        throw UnsupportedError("Cannot start the LZMA encoder (liblzma error " + std::to_string(code) + ")");
    out_.push_back(lzma_properties_byte());
    // Lowest byte first: 1 << 19 is stored as 00 00 08 00.
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::uint8_t>(dictionary_size >> shift));
}

LzmaBlockEncoder::~LzmaBlockEncoder() = default;

// All of `data` is consumed before this returns, so the caller may reuse its buffer. The encoder
// may hold back output until a later call or finish.
void LzmaBlockEncoder::write(std::span<const std::uint8_t> data) {
    state_->stream.next_in = data.data();
    state_->stream.avail_in = data.size();
    run(false);
}

Bytes LzmaBlockEncoder::finish() {
    state_->stream.next_in = nullptr;
    state_->stream.avail_in = 0;
    run(true);
    return std::move(out_);
}

void LzmaBlockEncoder::run(bool finishing) {
    lzma_stream& stream = state_->stream;
    // While writing, the loop ends once the input is used up, so empty input does nothing. While
    // finishing, only the end of the stream or an error ends it.
    while (finishing || stream.avail_in > 0) {
        const std::size_t produced = out_.size();
        out_.resize(produced + kLzmaOutputStep);
        // Set on each pass because the resize may have moved the buffer.
        stream.next_out = out_.data() + produced;
        stream.avail_out = kLzmaOutputStep;
        const lzma_ret code = lzma_code(&stream, finishing ? LZMA_FINISH : LZMA_RUN);
        // Drops the room left unused, so the next pass appends directly after the data. With 5
        // bytes held and 100 produced, 1048581 - 1048476 leaves 105.
        out_.resize(out_.size() - stream.avail_out);
        if (code == LZMA_STREAM_END) return;
        if (code != LZMA_OK) throw FormatError("LZMA encoding failed (liblzma error " + std::to_string(code) + ")");
    }
}

// ---- One block ----

Bytes compress_block(CompressionType kind, std::span<const std::uint8_t> data) {
    switch (kind) {
    case CompressionType::NONE: return Bytes(data.begin(), data.end());
    case CompressionType::LZ4:
    case CompressionType::LZ4HC: {
        Bytes out;
        Lz4Compressor().compress(data, kind, out);
        return out;
    }
    case CompressionType::LZMA: {
        LzmaBlockEncoder encoder;
        encoder.write(data);
        return encoder.finish();
    }
    default: throw UnsupportedError("Cannot compress as " + repr(kind) + ": no encoder for it");
    }
}

}  // namespace cairn
