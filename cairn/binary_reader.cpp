/*
 * Turns the bytes of a wrapped stream into numbers and strings. Numbers go through read_fixed,
 * which takes as many bytes as the type has and puts them in the host's order by the endian
 * setting at that moment, so changing it affects later reads only. The position is the wrapped
 * stream's own, shared with its other users. Data that ends early raises FormatError.
 */
#include "cairn/binary_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "cairn/errors.hpp"

namespace cairn {

// ---- BinaryReader ----

BinaryReader::BinaryReader(std::shared_ptr<ByteStream> stream, Endian endian_)
    : buf(std::move(stream)), endian(endian_) {}

// Rounds up by integer division: position 13 with a multiple of 4 gives 16 / 4 * 4 = 16, a move of
// 3. The multiple must not be 0.
void BinaryReader::align(std::int64_t multiple) {
    const std::int64_t p = tell();
    const std::int64_t q = (p + multiple - 1) / multiple * multiple;
    if (q > p) seek(q - p, 1);
}

Bytes BinaryReader::read_exact(std::size_t n) {
    const std::int64_t at = tell();
    Bytes out = read(n);
    if (out.size() < n) {
        throw FormatError("Unexpected end of data: wanted " + std::to_string(n) + " bytes at offset " +
                          std::to_string(at) + ", got " + std::to_string(out.size()));
    }
    return out;
}

template <typename T>
T BinaryReader::read_fixed() {
    std::uint8_t raw[sizeof(T)];
    const std::int64_t at = tell();
    const std::size_t got = read_into(raw, sizeof(T));
    if (got < sizeof(T)) {
        throw FormatError("Unexpected end of data: wanted " + std::to_string(sizeof(T)) + " bytes at offset " +
                          std::to_string(at) + ", got " + std::to_string(got));
    }
    // Reverses only when data and host differ: big-endian 01 02 on a little-endian host becomes 02
    // 01, which reads as 258.
    const bool swap = (endian == Endian::Big) != (std::endian::native == std::endian::big);
    if (swap) std::reverse(raw, raw + sizeof(T));
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

bool BinaryReader::read_boolean() { return read_fixed<std::int8_t>() != 0; }
std::int8_t BinaryReader::read_byte() { return read_fixed<std::int8_t>(); }
std::uint8_t BinaryReader::read_ubyte() { return read_fixed<std::uint8_t>(); }
std::int16_t BinaryReader::read_int16() { return read_fixed<std::int16_t>(); }
std::uint16_t BinaryReader::read_uint16() { return read_fixed<std::uint16_t>(); }
std::int32_t BinaryReader::read_int() { return read_fixed<std::int32_t>(); }
std::uint32_t BinaryReader::read_uint() { return read_fixed<std::uint32_t>(); }
std::int64_t BinaryReader::read_int64() { return read_fixed<std::int64_t>(); }
double BinaryReader::read_float() { return static_cast<double>(read_fixed<float>()); }
double BinaryReader::read_double() { return read_fixed<double>(); }

// Goes byte by byte so that nothing after the zero byte is consumed. A zero byte at once gives an
// empty result.
Bytes BinaryReader::read_cstring() {
    Bytes out;
    std::uint8_t c;
    while (true) {
        if (read_into(&c, 1) == 0) throw FormatError("Unterminated string: " + repr(out));
        if (c == 0) return out;
        out.push_back(c);
    }
}

StringValue BinaryReader::read_string() { return decode_string(read_cstring()); }

StringValue BinaryReader::read_string(std::size_t size) { return decode_string(read_exact(size)); }

}  // namespace cairn
