// Byte runs shared without copies: a buffer whose bytes are left unset until
// written, and a run of bytes that keeps alive whatever memory holds it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "cairn/repr.hpp"

namespace cairn {

// A buffer of fixed capacity whose bytes are not set when it is made, for
// data that is written in full before anything reads it (a decoded block):
// its memory is never zero-filled first, so pages are only touched by the
// writer. Its size, the bytes that hold data, may stay below its capacity.
class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(std::size_t capacity);

    std::size_t capacity() const { return capacity_; }
    std::size_t size() const { return size_; }
    // All of the memory, for a writer.
    std::span<std::uint8_t> room() { return {data_.get(), capacity_}; }
    // The bytes that hold data.
    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }
    // Marks the first `size` bytes as the data; at most the capacity.
    void set_size(std::size_t size);

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// A run of bytes held once: copies of the run share its memory. A run may be
// a slice of a larger buffer (a byte array inside an object's bytes, an
// object inside a decoded block), which it then keeps alive without copying.
class SharedBytes {
public:
    SharedBytes() = default;
    SharedBytes(Bytes bytes);  // takes the bytes over
    // All of `buffer`.
    SharedBytes(std::shared_ptr<const Bytes> buffer);
    // `size` bytes from `offset` of `buffer`, which must hold them.
    SharedBytes(std::shared_ptr<const Bytes> buffer, std::size_t offset, std::size_t size);
    // The data of `buffer`.
    explicit SharedBytes(std::shared_ptr<const ByteBuffer> buffer);
    // A run over memory held elsewhere, read in place without a copy. It
    // keeps nothing alive: the caller keeps the memory, unchanged, for as
    // long as the run and every run sharing it live.
    static SharedBytes borrowed(std::span<const std::uint8_t> bytes);

    std::span<const std::uint8_t> bytes() const { return {data(), size_}; }
    std::size_t size() const { return size_; }
    const std::uint8_t* data() const { return data_.get(); }
    // What keeps the run's memory alive; null for an empty run.
    std::shared_ptr<const void> holder() const { return data_; }
    // `size` bytes from `offset` of this run, which must hold them, sharing
    // its memory.
    SharedBytes slice(std::size_t offset, std::size_t size) const;

    // Equal contents.
    bool operator==(const SharedBytes& other) const;

private:
    SharedBytes(std::shared_ptr<const std::uint8_t> data, std::size_t size);

    // Points at the run's first byte and owns the memory around it; null for
    // an empty run.
    std::shared_ptr<const std::uint8_t> data_;
    std::size_t size_ = 0;
};

}  // namespace cairn
