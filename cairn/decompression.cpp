#include "cairn/decompression.hpp"

#include <algorithm>
#include <limits>

#include <lz4.h>
#include <lzma.h>

#include "cairn/errors.hpp"

namespace cairn {

namespace {

// The product of a stored size and an expansion factor, saturating instead
// of overflowing.
std::size_t expanded(std::size_t stored, std::size_t factor) {
    std::size_t product;
    return __builtin_mul_overflow(stored, factor, &product) ? std::numeric_limits<std::size_t>::max() : product;
}

}  // namespace

// ---- LZ4 ----

namespace {

// An LZ4 block never decodes to more than 255 bytes per stored byte: the most
// productive sequence, a match, yields at most 255 bytes per length byte on
// top of a token and an offset.
constexpr std::size_t kLz4MaxExpansion = 255;

}  // namespace

std::size_t lz4_max_decoded_size(std::size_t stored) { return expanded(stored, kLz4MaxExpansion); }

std::size_t lz4_decompress(std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
    if (data.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE))
        throw FormatError("LZ4 block of " + std::to_string(data.size()) + " bytes is too large to decode");
    const std::size_t capacity = std::min<std::size_t>(out.size(), std::numeric_limits<int>::max());
    const int decoded =
        LZ4_decompress_safe(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
                            static_cast<int>(data.size()), static_cast<int>(capacity));
    if (decoded < 0) {
        throw FormatError("Corrupt LZ4 block: " + std::to_string(data.size()) + " bytes do not decode to at most " +
                          std::to_string(capacity) + " bytes");
    }
    return static_cast<std::size_t>(decoded);
}

Bytes lz4_decompress(std::span<const std::uint8_t> data, std::size_t size) {
    Bytes out(std::min(size, lz4_max_decoded_size(data.size())));
    out.resize(lz4_decompress(data, out));
    return out;
}

// ---- LZMA ----

namespace {

// Raw LZMA1 data never decodes to more than about 7,100 bytes per stored
// byte: the cheapest symbol, a repeated match of the longest length (273
// bytes), takes 14 binary decisions, and each costs at least -log2(2017/2048)
// of a bit since the coder's probabilities saturate there. The factor leaves
// room above that.
constexpr std::size_t kLzmaMaxExpansion = std::size_t{1} << 14;
// Memory that the .lzma/.xz decoder may use for its dictionary and state.
constexpr std::uint64_t kLzmaMemoryLimit = std::uint64_t{256} << 20;
// A stream of undeclared size is decoded into a buffer that starts at this
// size or at this many times the input (engine data seldom decodes to more)
// and doubles from there up to the limit.
constexpr std::size_t kLzmaFirstOutputSize = std::size_t{1} << 20;
constexpr std::size_t kLzmaExpectedRatio = 8;

std::string lzma_failure(lzma_ret code) {
    switch (code) {
    case LZMA_MEM_ERROR: return "out of memory";
    case LZMA_MEMLIMIT_ERROR: return "needs more than " + std::to_string(kLzmaMemoryLimit) + " bytes of memory";
    case LZMA_FORMAT_ERROR: return "not an .lzma or .xz stream";
    case LZMA_OPTIONS_ERROR: return "unsupported options";
    case LZMA_DATA_ERROR: return "corrupt data";
    case LZMA_BUF_ERROR: return "data ends early";
    default: return "liblzma error " + std::to_string(static_cast<int>(code));
    }
}

class LzmaDecoder {
public:
    LzmaDecoder() = default;
    LzmaDecoder(const LzmaDecoder&) = delete;
    LzmaDecoder& operator=(const LzmaDecoder&) = delete;
    ~LzmaDecoder() { lzma_end(&stream); }
    lzma_stream stream = LZMA_STREAM_INIT;
};

enum class LzmaOutcome { StreamEnded, InputExhausted, OutputFull };

// Runs an initialised decoder, whose input is set, writing into `out` from
// `produced` on, until the stream ends, the input runs out or `out` is full.
// `produced` ends up counting the bytes in `out`.
LzmaOutcome run_lzma(lzma_stream& stream, std::span<std::uint8_t> out, std::size_t& produced) {
    while (true) {
        if (produced == out.size()) return LzmaOutcome::OutputFull;
        stream.next_out = out.data() + produced;
        stream.avail_out = out.size() - produced;
        const lzma_ret code = lzma_code(&stream, LZMA_RUN);
        produced = out.size() - stream.avail_out;
        if (code == LZMA_STREAM_END) return LzmaOutcome::StreamEnded;
        if (code == LZMA_OK && stream.avail_in == 0 && stream.avail_out > 0) return LzmaOutcome::InputExhausted;
        if (code != LZMA_OK) throw FormatError("Cannot decode LZMA data: " + lzma_failure(code));
    }
}

void set_input(lzma_stream& stream, std::span<const std::uint8_t> input) {
    stream.next_in = input.data();
    stream.avail_in = input.size();
}

}  // namespace

std::size_t lzma_max_decoded_size(std::size_t stored) { return expanded(stored, kLzmaMaxExpansion); }

std::size_t lzma_raw_decompress(std::span<const std::uint8_t> data, LzmaProperties properties,
                                std::uint32_t dictionary_size, std::span<std::uint8_t> out) {
    lzma_options_lzma options{};
    // Matches never reach back beyond the output, so a dictionary larger
    // than the output would only waste memory.
    options.dict_size = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min<std::uint64_t>(dictionary_size, out.size())));
    options.lc = properties.lc;
    options.lp = properties.lp;
    options.pb = properties.pb;
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaDecoder decoder;
    const lzma_ret code = lzma_raw_decoder(&decoder.stream, filters);
    if (code != LZMA_OK) {
        throw FormatError("Cannot decode LZMA data with lc=" + std::to_string(properties.lc) +
                          ", lp=" + std::to_string(properties.lp) + ", pb=" + std::to_string(properties.pb) + ": " +
                          lzma_failure(code));
    }
    set_input(decoder.stream, data);
    std::size_t produced = 0;
    run_lzma(decoder.stream, out, produced);
    return produced;
}

Bytes lzma_decompress(std::span<const std::uint8_t> data, std::size_t limit) {
    LzmaDecoder decoder;
    const lzma_ret code = lzma_auto_decoder(&decoder.stream, kLzmaMemoryLimit, 0);
    if (code != LZMA_OK) throw FormatError("Cannot start the LZMA decoder: " + lzma_failure(code));
    set_input(decoder.stream, data);
    // One byte of room past the limit tells a stream that reaches the limit
    // from one that goes beyond it.
    const std::size_t room = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    Bytes out(std::min(room, std::max(kLzmaFirstOutputSize, expanded(data.size(), kLzmaExpectedRatio))));
    std::size_t produced = 0;
    LzmaOutcome outcome;
    while ((outcome = run_lzma(decoder.stream, out, produced)) == LzmaOutcome::OutputFull && out.size() < room)
        out.resize(std::min(room, out.size() * 2));
    out.resize(produced);
    switch (outcome) {
    case LzmaOutcome::StreamEnded: break;
    case LzmaOutcome::OutputFull:
        throw FormatError("LZMA stream decodes to more than " + std::to_string(limit) + " bytes");
    case LzmaOutcome::InputExhausted:
        throw FormatError("LZMA stream ends early, after " + std::to_string(out.size()) + " decoded bytes");
    }
    return out;
}

}  // namespace cairn
