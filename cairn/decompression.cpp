#include "cairn/decompression.hpp"

#include <algorithm>
#include <limits>

#include <lz4.h>
#include <lzma.h>

#include "cairn/errors.hpp"

namespace cairn {

// ---- LZ4 ----

namespace {

// An LZ4 block never decodes to more than 255 bytes per stored byte: the most
// productive sequence, a match, yields at most 255 bytes per length byte on
// top of a token and an offset.
constexpr std::size_t kLz4MaxExpansion = 255;

}  // namespace

Bytes lz4_decompress(std::span<const std::uint8_t> data, std::size_t size) {
    Bytes out;
    lz4_decompress(data, size, out);
    return out;
}

void lz4_decompress(std::span<const std::uint8_t> data, std::size_t size, Bytes& out) {
    if (data.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE))
        throw FormatError("LZ4 block of " + std::to_string(data.size()) + " bytes is too large to decode");
    const std::size_t capacity =
        std::min({size, data.size() * kLz4MaxExpansion, static_cast<std::size_t>(std::numeric_limits<int>::max())});
    out.resize(capacity);
    const int decoded =
        LZ4_decompress_safe(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(out.data()),
                            static_cast<int>(data.size()), static_cast<int>(capacity));
    if (decoded < 0) {
        throw FormatError("Corrupt LZ4 block: " + std::to_string(data.size()) + " bytes do not decode to at most " +
                          std::to_string(size) + " bytes");
    }
    out.resize(static_cast<std::size_t>(decoded));
}

// ---- LZMA ----

namespace {

// Memory that the .lzma/.xz decoder may use for its dictionary and state.
constexpr std::uint64_t kLzmaMemoryLimit = std::uint64_t{256} << 20;
// Output is reserved in steps as it is produced, starting from this size or
// from this many times the input (engine data seldom decodes to more), and
// doubling from there up to the limit.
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

enum class LzmaOutcome { StreamEnded, InputExhausted, LimitReached };

// Feeds all of `input` to an initialised decoder, growing `out` as output
// arrives but never beyond `limit` bytes. `out` ends up holding exactly the
// bytes produced.
LzmaOutcome run_lzma(lzma_stream& stream, std::span<const std::uint8_t> input, std::size_t limit, Bytes& out) {
    stream.next_in = input.data();
    stream.avail_in = input.size();
    std::size_t produced = 0;
    out.resize(std::min(limit, std::max({out.capacity(), kLzmaFirstOutputSize, input.size() * kLzmaExpectedRatio})));
    while (true) {
        if (produced == out.size()) {
            if (produced >= limit) return LzmaOutcome::LimitReached;
            out.resize(std::min(limit, std::max(out.size() * 2, kLzmaFirstOutputSize)));
        }
        stream.next_out = out.data() + produced;
        stream.avail_out = out.size() - produced;
        const lzma_ret code = lzma_code(&stream, LZMA_RUN);
        produced = out.size() - stream.avail_out;
        if (code == LZMA_STREAM_END || (code == LZMA_OK && stream.avail_in == 0 && stream.avail_out > 0)) {
            out.resize(produced);
            return code == LZMA_STREAM_END ? LzmaOutcome::StreamEnded : LzmaOutcome::InputExhausted;
        }
        if (code != LZMA_OK) throw FormatError("Cannot decode LZMA data: " + lzma_failure(code));
    }
}

}  // namespace

void lzma_raw_decompress(std::span<const std::uint8_t> data, LzmaProperties properties, std::uint32_t dictionary_size,
                         std::size_t limit, Bytes& out) {
    lzma_options_lzma options{};
    // Matches never reach back beyond the output, so a dictionary larger
    // than the output limit would only waste memory.
    options.dict_size = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min<std::uint64_t>(dictionary_size, limit)));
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
    run_lzma(decoder.stream, data, limit, out);
}

Bytes lzma_decompress(std::span<const std::uint8_t> data, std::size_t limit) {
    LzmaDecoder decoder;
    const lzma_ret code = lzma_auto_decoder(&decoder.stream, kLzmaMemoryLimit, 0);
    if (code != LZMA_OK) throw FormatError("Cannot start the LZMA decoder: " + lzma_failure(code));
    Bytes out;
    // One byte of room past the limit tells a stream that reaches the limit
    // from one that goes beyond it.
    const std::size_t room = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    switch (run_lzma(decoder.stream, data, room, out)) {
    case LzmaOutcome::StreamEnded: break;
    case LzmaOutcome::LimitReached:
        throw FormatError("LZMA stream decodes to more than " + std::to_string(limit) + " bytes");
    case LzmaOutcome::InputExhausted:
        throw FormatError("LZMA stream ends early, after " + std::to_string(out.size()) + " decoded bytes");
    }
    return out;
}

}  // namespace cairn
