/*
 * Turns bytes in memory or in a file into numbers, strings and decompressed blocks. A BinaryReader
 * forwards reads and seeks to the stream it wraps, so readers sharing a stream also share its
 * position. Streams answer a read past the end with fewer bytes; the reader's fixed-width,
 * exact-size and zero-terminated reads turn that shortfall into FormatError. The LZ4 and LZMA
 * decoders work on spans, apart from the streams, and let the output buffer grow by what the input
 * can yield or has yielded, not by the size a caller names.
 */
#include "cairn/utils.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include <lz4.h>
#include <lzma.h>

#include "cairn/errors.hpp"

namespace cairn {

// Walks the bytes one character at a time: the lead byte fixes how many bytes follow and which
// range the second may take, and the others need only the continuation pattern. Empty input is
// valid.
bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0) lo = 0xA0;       // no overlong forms
            if (c == 0xED) hi = 0x9F;       // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0) lo = 0x90;       // no overlong forms
            if (c == 0xF4) hi = 0x8F;       // nothing above U+10FFFF
        } else {
            // Here the lead is a stray continuation byte (0x80 to 0xBF), 0xC0 or 0xC1, which could
            // only start overlong forms, or 0xF5 and above, beyond the last code point.
            return false;
        }
        // The character must fit whole before its bytes are indexed: E2 82 at the end leaves 2
        // bytes where extra is 2, so it is rejected, while E2 82 AC passes.
        if (n - i <= extra) return false;
        if (bytes[i + 1] < lo || bytes[i + 1] > hi) return false;
        for (std::size_t k = 2; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

// Bytes that are not UTF-8 are kept unchanged instead of failing, so string_bytes gives back the
// stored bytes in either case.
StringValue decode_string(Bytes bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes.begin(), bytes.end());
    return bytes;
}

// The view borrows from the value and must not outlive it or be used after it changes.
std::string_view string_bytes(const StringValue& value) noexcept {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    const auto& bytes = std::get<Bytes>(value);
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// ---- ByteStream ----

std::int64_t ByteStream::remaining() const { return std::max<std::int64_t>(0, size() - tell()); }

namespace {

// Reads reserve memory in steps that start at this size and double with the
// data delivered.
constexpr std::size_t kFirstReadStep = std::size_t{1} << 16;

}  // namespace

Bytes ByteStream::read(std::size_t n) {
    // A stream's size may promise more than it delivers (the block storage
    // counts its blocks' declared sizes), so memory grows with the bytes that
    // actually arrive instead of being reserved for the request up front.
    const std::size_t wanted = std::min(n, static_cast<std::size_t>(remaining()));
    Bytes out;
    while (out.size() < wanted) {
        const std::size_t at = out.size();
        // Each step at most doubles what has arrived: 300000 wanted bytes come in steps of 65536,
        // 65536, 131072 and 37856.
        const std::size_t step = std::min(wanted - at, std::max(kFirstReadStep, at));
        out.resize(at + step);
        const std::size_t got = read_into(out.data() + at, step);
        // Cuts off the part of the step that was not filled, so the result holds delivered bytes
        // only; a short step then ends the loop.
        out.resize(at + got);
        if (got < step) break;
    }
    return out;
}

Bytes ByteStream::read() { return read(static_cast<std::size_t>(remaining())); }

std::int64_t seek_target(std::int64_t offset, int whence, std::int64_t pos, std::int64_t size) {
    // Any whence other than 1 or 2 counts from the start. With size 100, whence 2 and offset -10
    // the target is 90. Negative targets pass through here; the streams' seek methods reject them.
    const std::int64_t origin = whence == 1 ? pos : whence == 2 ? size : 0;
    std::int64_t target;
    if (__builtin_add_overflow(origin, offset, &target))
        throw FormatError("Seek offset " + std::to_string(offset) + " from " + std::to_string(origin) +
                          " overflows");
    return target;
}

// ---- MemoryStream ----

MemoryStream::MemoryStream(Bytes data, std::string name)
    : data_(std::make_shared<const Bytes>(std::move(data))), name_(std::move(name)) {}

// Shares the buffer instead of copying it, so several streams can read the same bytes, each with a
// position of its own.
MemoryStream::MemoryStream(std::shared_ptr<const Bytes> data, std::string name)
    : data_(std::move(data)), name_(std::move(name)) {}

std::size_t MemoryStream::read_into(std::uint8_t* dst, std::size_t n) {
    // Seeking beyond the end is allowed, so the position may exceed the size; the subtraction
    // below needs this check first.
    if (pos_ < 0 || pos_ >= size()) return 0;
    const std::size_t count = std::min<std::size_t>(n, static_cast<std::size_t>(size() - pos_));
    if (count) std::memcpy(dst, data_->data() + pos_, count);
    pos_ += static_cast<std::int64_t>(count);
    return count;
}

std::optional<std::span<const std::uint8_t>> MemoryStream::read_view(std::size_t n) {
    // At the end the result is an empty span, not nullopt, which is kept for streams that cannot
    // offer views at all. A view points into the shared buffer and is valid only while that buffer
    // lives.
    if (pos_ >= size()) return std::span<const std::uint8_t>();
    const std::size_t count = std::min<std::size_t>(n, static_cast<std::size_t>(size() - pos_));
    const std::span<const std::uint8_t> view(data_->data() + pos_, count);
    pos_ += static_cast<std::int64_t>(count);
    return view;
}

void MemoryStream::seek(std::int64_t offset, int whence) {
    const std::int64_t target = seek_target(offset, whence, pos_, size());
    if (target < 0) throw FormatError("Seek to negative position " + std::to_string(target));
    pos_ = target;
}

// ---- FileStream ----

FileStream::FileStream(const std::string& path) : path_(path) {
    // The size is measured once, by seeking to the end, and kept for the life of the stream.
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) throw FileError("Cannot open " + repr(path) + ": " + std::strerror(errno));
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        // A constructor that throws never gets its destructor run, so the file is closed by hand
        // here; errno is saved first because fclose may change it.
        const int err = errno;
        std::fclose(file_);
        throw FileError("Cannot read " + repr(path) + ": " + std::strerror(err));
    }
    const long end = std::ftell(file_);
    if (end < 0) {
        const int err = errno;
        std::fclose(file_);
        throw FileError("Cannot read " + repr(path) + ": " + std::strerror(err));
    }
    size_ = end;
    std::rewind(file_);
}

FileStream::~FileStream() {
    if (file_) std::fclose(file_);
}

std::size_t FileStream::read_into(std::uint8_t* dst, std::size_t n) {
    if (pos_ >= size_ || n == 0) return 0;
    // The file's own position is brought in line only when a seek has moved pos_ since the last
    // read, so consecutive reads go on without an fseek.
    if (!file_pos_valid_) {
        if (std::fseek(file_, static_cast<long>(pos_), SEEK_SET) != 0)
            throw FileError("Cannot seek in " + repr(path_) + ": " + std::strerror(errno));
        file_pos_valid_ = true;
    }
    const std::size_t got = std::fread(dst, 1, n, file_);
    // A short count alone just means the end of the file; only the error flag makes it a failure.
    if (got < n && std::ferror(file_))
        throw FileError("Cannot read " + repr(path_) + ": " + std::strerror(errno));
    pos_ += static_cast<std::int64_t>(got);
    return got;
}

void FileStream::seek(std::int64_t offset, int whence) {
    const std::int64_t target = seek_target(offset, whence, pos_, size_);
    if (target < 0) throw FormatError("Seek to negative position " + std::to_string(target));
    // Seeking only records the target, and the next read does the work. A seek to the current
    // position leaves the file untouched.
    if (target != pos_) {
        pos_ = target;
        file_pos_valid_ = false;
    }
}

// ---- BinaryReader ----

BinaryReader::BinaryReader(std::shared_ptr<ByteStream> stream, Endian endian_)
    : buf(std::move(stream)), endian(endian_) {}

void BinaryReader::align(std::int64_t multiple) {
    const std::int64_t p = tell();
    // Rounds up by integer division: from 13 with multiple 4, 16 / 4 * 4 gives 16 and the stream
    // moves 3 bytes; from 16, 19 / 4 * 4 gives 16 again and nothing moves. The multiple must be
    // positive.
    const std::int64_t q = (p + multiple - 1) / multiple * multiple;
    if (q > p) seek(q - p, 1);
}

Bytes BinaryReader::read_exact(std::size_t n) {
    // Taken before the read, which advances the stream, so that the error names where the value
    // began. After a failure the stream stays behind the bytes it did deliver.
    const std::int64_t at = tell();
    Bytes out = read(n);
    if (out.size() < n) {
        throw FormatError("Unexpected end of data: wanted " + std::to_string(n) + " bytes at offset " +
                          std::to_string(at) + ", got " + std::to_string(out.size()));
    }
    return out;
}

// The one path behind all the number readers below: T sets both the width and the interpretation
// of the bytes.
template <typename T>
T BinaryReader::read_fixed() {
    std::uint8_t raw[sizeof(T)];
    const std::int64_t at = tell();
    const std::size_t got = read_into(raw, sizeof(T));
    if (got < sizeof(T)) {
        throw FormatError("Unexpected end of data: wanted " + std::to_string(sizeof(T)) + " bytes at offset " +
                          std::to_string(at) + ", got " + std::to_string(got));
    }
    // Bytes are reversed only when stream and machine differ in order: big-endian 00 00 01 00
    // becomes 00 01 00 00 on a little-endian machine, which reads as 256. The order is looked up
    // on each call, so a change of endian takes effect at the next number.
    const bool swap = (endian == Endian::Big) != (std::endian::native == std::endian::big);
    if (swap) std::reverse(raw, raw + sizeof(T));
    T value;
    // Copying avoids the alignment and aliasing trouble of reading the array through a T pointer.
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

// Any non-zero byte counts as true.
bool BinaryReader::read_boolean() { return read_fixed<std::int8_t>() != 0; }
std::int8_t BinaryReader::read_byte() { return read_fixed<std::int8_t>(); }
std::uint8_t BinaryReader::read_ubyte() { return read_fixed<std::uint8_t>(); }
std::int16_t BinaryReader::read_int16() { return read_fixed<std::int16_t>(); }
std::uint16_t BinaryReader::read_uint16() { return read_fixed<std::uint16_t>(); }
std::int32_t BinaryReader::read_int() { return read_fixed<std::int32_t>(); }
std::uint32_t BinaryReader::read_uint() { return read_fixed<std::uint32_t>(); }
std::int64_t BinaryReader::read_int64() { return read_fixed<std::int64_t>(); }
// Every float fits a double exactly, so widening loses nothing.
double BinaryReader::read_float() { return static_cast<double>(read_fixed<float>()); }
double BinaryReader::read_double() { return read_fixed<double>(); }

Bytes BinaryReader::read_cstring() {
    Bytes out;
    std::uint8_t c;
    while (true) {
        // Reading single bytes leaves the stream right behind the terminator, with nothing to push
        // back.
        if (read_into(&c, 1) == 0) throw FormatError("Unterminated string: " + repr(out));
        if (c == 0) return out;
        out.push_back(c);
    }
}

StringValue BinaryReader::read_string() { return decode_string(read_cstring()); }

StringValue BinaryReader::read_string(std::size_t size) { return decode_string(read_exact(size)); }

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
    // The LZ4 call takes its sizes as int, so both the input and the capacity are bounded before
    // the casts below.
    if (data.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE))
        throw FormatError("LZ4 block of " + std::to_string(data.size()) + " bytes is too large to decode");
    // The smallest bound wins: 10 input bytes with a size of 1000000 get room for 2550 bytes.
    const std::size_t capacity = std::min({size, data.size() * kLz4MaxExpansion,
                                           static_cast<std::size_t>(std::numeric_limits<int>::max())});
    out.resize(capacity);
    const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(data.data()),
                                            reinterpret_cast<char*>(out.data()), static_cast<int>(data.size()),
                                            static_cast<int>(capacity));
    // A negative result covers both malformed data and output that does not fit the capacity.
    if (decoded < 0) {
        throw FormatError("Corrupt LZ4 block: " + std::to_string(data.size()) +
                          " bytes do not decode to at most " + std::to_string(size) + " bytes");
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

// Owns the liblzma state, so that it is released on every way out, exceptions included. Copying is
// deleted because two copies would free the same internal state.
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
    // Starts with at least the capacity `out` already has, within the limit, so a buffer passed in
    // again is reused without a new allocation.
    out.resize(std::min(limit, std::max({out.capacity(), kLzmaFirstOutputSize, input.size() * kLzmaExpectedRatio})));
    while (true) {
        if (produced == out.size()) {
            // Full output at the limit stops decoding even if input is left; a limit of 0 stops
            // before the decoder is called.
            if (produced >= limit) return LzmaOutcome::LimitReached;
            out.resize(std::min(limit, std::max(out.size() * 2, kLzmaFirstOutputSize)));
        }
        stream.next_out = out.data() + produced;
        stream.avail_out = out.size() - produced;
        const lzma_ret code = lzma_code(&stream, LZMA_RUN);
        produced = out.size() - stream.avail_out;
        // Used-up input ends the run only if output room is left over. With the output full the
        // decoder may still hold bytes back, so the loop grows the buffer and calls again.
        if (code == LZMA_STREAM_END || (code == LZMA_OK && stream.avail_in == 0 && stream.avail_out > 0)) {
            out.resize(produced);
            return code == LZMA_STREAM_END ? LzmaOutcome::StreamEnded : LzmaOutcome::InputExhausted;
        }
        if (code != LZMA_OK) throw FormatError("Cannot decode LZMA data: " + lzma_failure(code));
    }
}

}  // namespace

void lzma_raw_decompress(std::span<const std::uint8_t> data, LzmaProperties properties,
                         std::uint32_t dictionary_size, std::size_t limit, Bytes& out) {
    lzma_options_lzma options{};
    // Matches never reach back beyond the output, so a dictionary larger
    // than the output limit would only waste memory.
    options.dict_size = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(LZMA_DICT_SIZE_MIN, std::min<std::uint64_t>(dictionary_size, limit)));
    options.lc = properties.lc;
    options.lp = properties.lp;
    options.pb = properties.pb;
    // A chain of one filter; the LZMA_VLI_UNKNOWN entry marks the end of the list.
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaDecoder decoder;
    const lzma_ret code = lzma_raw_decoder(&decoder.stream, filters);
    if (code != LZMA_OK) {
        throw FormatError("Cannot decode LZMA data with lc=" + std::to_string(properties.lc) +
                          ", lp=" + std::to_string(properties.lp) + ", pb=" + std::to_string(properties.pb) +
                          ": " + lzma_failure(code));
    }
    // The outcome is ignored on purpose: without an end marker, running out of input is a normal
    // end, and reaching the limit is where the caller wants decoding to stop.
    run_lzma(decoder.stream, data, limit, out);
}

Bytes lzma_decompress(std::span<const std::uint8_t> data, std::size_t limit) {
    LzmaDecoder decoder;
    // The memory limit makes a stream that asks for a huge dictionary fail instead of allocating
    // it.
    const lzma_ret code = lzma_auto_decoder(&decoder.stream, kLzmaMemoryLimit, 0);
    if (code != LZMA_OK) throw FormatError("Cannot start the LZMA decoder: " + lzma_failure(code));
    Bytes out;
    // One byte of room past the limit tells a stream that reaches the limit
    // from one that goes beyond it.
    const std::size_t room = limit == std::numeric_limits<std::size_t>::max() ? limit : limit + 1;
    // With a limit of 100 the room is 101: a stream of exactly 100 bytes can reach its end, while
    // the 101st byte gives LimitReached.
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
