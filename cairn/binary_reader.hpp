// The endian-aware binary reader through which every number and string of
// every format is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cairn/repr.hpp"
#include "cairn/streams.hpp"
#include "cairn/strings.hpp"

namespace cairn {

enum class Endian { Little, Big };

// Reads fixed-width numbers and strings from a stream in a byte order that
// callers may change between reads. The reader shares the stream (several
// readers may wrap one) and never closes it. A reader is itself a stream,
// so one reader can wrap another.
class BinaryReader final : public ByteStream {
public:
    explicit BinaryReader(std::shared_ptr<ByteStream> stream, Endian endian = Endian::Little);

    std::shared_ptr<ByteStream> buf;
    Endian endian;

    std::size_t read_into(std::uint8_t* dst, std::size_t n) override { return buf->read_into(dst, n); }
    std::optional<std::span<const std::uint8_t>> read_view(std::size_t n) override { return buf->read_view(n); }
    std::optional<SharedBytes> read_shared(std::size_t n) override { return buf->read_shared(n); }
    void seek(std::int64_t offset, int whence = 0) override { buf->seek(offset, whence); }
    std::int64_t tell() const override { return buf->tell(); }
    std::int64_t size() const override { return buf->size(); }
    std::string name() const override { return buf->name(); }
    using ByteStream::read;

    // Moves forward to the next multiple of `multiple` (4 unless a format
    // says otherwise) of the stream's position; never seeks when already there.
    void align(std::int64_t multiple = 4);

    bool read_boolean();
    std::int8_t read_byte();
    std::uint8_t read_ubyte();
    std::int16_t read_int16();
    std::uint16_t read_uint16();
    std::int32_t read_int();
    std::uint32_t read_uint();
    std::int64_t read_int64();
    double read_float();
    double read_double();

    // Without a size: a zero-terminated string. With a size: exactly that
    // many bytes. Text when valid UTF-8, else the bytes.
    StringValue read_string();
    StringValue read_string(std::size_t size);
    // The bytes up to the next zero byte (consumed, not returned).
    Bytes read_cstring();

    // Exactly n bytes, or FormatError when the data ends first.
    Bytes read_exact(std::size_t n);

private:
    template <typename T>
    T read_fixed();
};

}  // namespace cairn
