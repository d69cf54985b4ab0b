// Seekable byte streams: the interface every reader reads through, and its
// in-memory and file implementations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "cairn/repr.hpp"
#include "cairn/shared_bytes.hpp"

namespace cairn {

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
    // The same as a run that shares, and so keeps alive, the memory holding
    // the bytes: readers can keep it after the stream moves on or is gone.
    virtual std::optional<SharedBytes> read_shared(std::size_t) { return std::nullopt; }

    // Up to n bytes from the current position. Memory is reserved only for
    // what the stream can still deliver, never for the request as such.
    Bytes read(std::size_t n);
    // Everything from the current position to the end.
    Bytes read();

    std::int64_t remaining() const;
};

// An in-memory stream over shared, read-only bytes.
class MemoryStream final : public ByteStream {
public:
    explicit MemoryStream(SharedBytes data, std::string name = {});
    explicit MemoryStream(Bytes data, std::string name = {});
    explicit MemoryStream(std::shared_ptr<const Bytes> data, std::string name = {});

    std::size_t read_into(std::uint8_t* dst, std::size_t n) override;
    std::optional<std::span<const std::uint8_t>> read_view(std::size_t n) override;
    std::optional<SharedBytes> read_shared(std::size_t n) override;
    void seek(std::int64_t offset, int whence = 0) override;
    std::int64_t tell() const override { return pos_; }
    std::int64_t size() const override { return static_cast<std::int64_t>(data().size()); }
    std::string name() const override { return name_; }

    std::span<const std::uint8_t> data() const;

private:
    // A whole buffer, whose owner may still add to it: reads see it as it is
    // then; or a run of shared bytes.
    std::variant<std::shared_ptr<const Bytes>, SharedBytes> data_;
    std::int64_t pos_ = 0;
    std::string name_;

    // Where the next up to n bytes start, and how many there are; moves past them.
    std::pair<std::size_t, std::size_t> take(std::size_t n);
};

// A read-only file opened by path. Failure to open gives FileError, as does
// a path that is no regular file (a named pipe, a device, a directory): it is
// refused without waiting for a writer.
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

}  // namespace cairn
