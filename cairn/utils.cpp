#include "cairn/utils.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "cairn/errors.hpp"

namespace cairn {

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
            return false;
        }
        if (n - i <= extra) return false;
        if (bytes[i + 1] < lo || bytes[i + 1] > hi) return false;
        for (std::size_t k = 2; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

StringValue decode_string(Bytes bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes.begin(), bytes.end());
    return bytes;
}

// ---- ByteStream ----

std::int64_t ByteStream::remaining() const { return std::max<std::int64_t>(0, size() - tell()); }

Bytes ByteStream::read(std::size_t n) {
    const auto available = static_cast<std::size_t>(remaining());
    Bytes out(std::min(n, available));
    out.resize(read_into(out.data(), out.size()));
    return out;
}

Bytes ByteStream::read() { return read(static_cast<std::size_t>(remaining())); }

namespace {

std::int64_t seek_target(std::int64_t offset, int whence, std::int64_t pos, std::int64_t size) {
    switch (whence) {
    case 1: return pos + offset;
    case 2: return size + offset;
    default: return offset;
    }
}

}  // namespace

// ---- MemoryStream ----

MemoryStream::MemoryStream(Bytes data, std::string name)
    : data_(std::make_shared<const Bytes>(std::move(data))), name_(std::move(name)) {}

MemoryStream::MemoryStream(std::shared_ptr<const Bytes> data, std::string name)
    : data_(std::move(data)), name_(std::move(name)) {}

std::size_t MemoryStream::read_into(std::uint8_t* dst, std::size_t n) {
    if (pos_ < 0 || pos_ >= size()) return 0;
    const std::size_t count = std::min<std::size_t>(n, static_cast<std::size_t>(size() - pos_));
    if (count) std::memcpy(dst, data_->data() + pos_, count);
    pos_ += static_cast<std::int64_t>(count);
    return count;
}

void MemoryStream::seek(std::int64_t offset, int whence) {
    const std::int64_t target = seek_target(offset, whence, pos_, size());
    if (target < 0) throw FormatError("Seek to negative position " + std::to_string(target));
    pos_ = target;
}

// ---- FileStream ----

FileStream::FileStream(const std::string& path) : path_(path) {
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) throw FileError("Cannot open " + repr(path) + ": " + std::strerror(errno));
    if (std::fseek(file_, 0, SEEK_END) != 0) {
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
    if (!file_pos_valid_) {
        if (std::fseek(file_, static_cast<long>(pos_), SEEK_SET) != 0)
            throw FileError("Cannot seek in " + repr(path_) + ": " + std::strerror(errno));
        file_pos_valid_ = true;
    }
    const std::size_t got = std::fread(dst, 1, n, file_);
    if (got < n && std::ferror(file_))
        throw FileError("Cannot read " + repr(path_) + ": " + std::strerror(errno));
    pos_ += static_cast<std::int64_t>(got);
    return got;
}

void FileStream::seek(std::int64_t offset, int whence) {
    const std::int64_t target = seek_target(offset, whence, pos_, size_);
    if (target < 0) throw FormatError("Seek to negative position " + std::to_string(target));
    if (target != pos_) {
        pos_ = target;
        file_pos_valid_ = false;
    }
}

// ---- BinaryReader ----

BinaryReader::BinaryReader(std::shared_ptr<ByteStream> stream, Endian endian_)
    : buf(std::move(stream)), endian(endian_) {}

void BinaryReader::align() {
    const std::int64_t p = tell();
    const std::int64_t q = (p + 3) & ~std::int64_t{3};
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
