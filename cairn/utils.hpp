// Byte streams and the endian-aware binary reader through which every number
// and string of every format is read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cairn/repr.hpp"

namespace cairn {

enum class Endian { Little, Big };

// True when the bytes are valid UTF-8 as RFC 3629 defines it: no overlong
// forms, no encoded surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::span<const std::uint8_t> bytes) noexcept;
// Text when the bytes are valid UTF-8, else the bytes.
StringValue decode_string(Bytes bytes);
// The stored bytes of a string value, text or not, as a view into it: for
// comparing names and using them as keys whatever their encoding.
std::string_view string_bytes(const StringValue& value) noexcept;
// The text with A to Z turned into a to z; every other byte unchanged.
std::string ascii_lower(std::string_view text);

// The position that seek(offset, whence) aims at from `position` in a stream
// of `size` bytes; FormatError when it overflows.
std::int64_t seek_target(std::int64_t offset, int whence, std::int64_t position, std::int64_t size);

// A seekable stream of bytes. Positions are counted from the stream's own
// start. Reads past the end return fewer bytes (or none) without failing.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    // Copies up to n bytes from the current position into dst and advances
    // past them; returns how many were copied.
    virtual std::size_t read_into(std::uint8_t* dst, std::size_t n) = 0;
    // whence 0: from the start, 1: from the current position, 2: from the end.
    virtual void seek(std::int64_t offset, int whence = 0) = 0;
    virtual std::int64_t tell() const = 0;
    // Total number of bytes in the stream.
    virtual std::int64_t size() const = 0;
    // The path or name the stream was opened with (empty when it has none).
    virtual std::string name() const { return {}; }

    // Up to n bytes from the current position, in place and without a copy,
    // advancing past them; only streams that hold their data in memory offer
    // this, the others return nothing and do not move.
    virtual std::optional<std::span<const std::uint8_t>> read_view(std::size_t) { return std::nullopt; }

    // Up to n bytes from the current position. Memory is reserved only for
    // what the stream can still deliver, never for the request as such.
    Bytes read(std::size_t n);
    // Everything from the current position to the end.
    Bytes read();

    std::int64_t remaining() const;
};

// An in-memory stream over a shared, read-only byte buffer.
class MemoryStream final : public ByteStream {
public:
    explicit MemoryStream(Bytes data, std::string name = {});
    explicit MemoryStream(std::shared_ptr<const Bytes> data, std::string name = {});

    std::size_t read_into(std::uint8_t* dst, std::size_t n) override;
    std::optional<std::span<const std::uint8_t>> read_view(std::size_t n) override;
    void seek(std::int64_t offset, int whence = 0) override;
    std::int64_t tell() const override { return pos_; }
    std::int64_t size() const override { return static_cast<std::int64_t>(data_->size()); }
    std::string name() const override { return name_; }

    const Bytes& data() const { return *data_; }
    const std::shared_ptr<const Bytes>& shared_data() const { return data_; }

private:
    std::shared_ptr<const Bytes> data_;
    std::int64_t pos_ = 0;
    std::string name_;
};

// A read-only file opened by path. Failure to open gives FileError.
class FileStream final : public ByteStream {
public:
    explicit FileStream(const std::string& path);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::size_t read_into(std::uint8_t* dst, std::size_t n) override;
    void seek(std::int64_t offset, int whence = 0) override;
    std::int64_t tell() const override { return pos_; }
    std::int64_t size() const override { return size_; }
    std::string name() const override { return path_; }

private:
    std::string path_;
    std::FILE* file_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t pos_ = 0;
    bool file_pos_valid_ = true;
};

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

// ---- Decoders of the compressed data in bundles ----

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
void lzma_raw_decompress(std::span<const std::uint8_t> data, LzmaProperties properties,
                         std::uint32_t dictionary_size, std::size_t limit, Bytes& out);

// Decodes one complete .lzma or .xz stream (the container is detected).
// FormatError when the decoder rejects the data, when the stream ends early,
// or when it would decode to more than `limit` bytes.
Bytes lzma_decompress(std::span<const std::uint8_t> data, std::size_t limit);

}  // namespace cairn
