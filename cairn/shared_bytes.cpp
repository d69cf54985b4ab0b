/*
 * Builds runs on shared_ptr's aliasing constructor: the stored pointer is the run's first byte,
 * while the reference count belongs to the buffer around it. Public constructors, borrowed and
 * slice all end in the private constructor, which drops the pointer when the size is zero, so an
 * empty run keeps no buffer alive.
 */
#include "cairn/shared_bytes.hpp"

#include <algorithm>

namespace cairn {

// ---- ByteBuffer ----

ByteBuffer::ByteBuffer(std::size_t capacity)
    : data_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)), capacity_(capacity) {}

void ByteBuffer::set_size(std::size_t size) { size_ = std::min(size, capacity_); }

// ---- SharedBytes ----

SharedBytes::SharedBytes(std::shared_ptr<const std::uint8_t> data, std::size_t size)
    : data_(size > 0 ? std::move(data) : nullptr), size_(size) {}

SharedBytes::SharedBytes(Bytes bytes)
    : SharedBytes(bytes.empty() ? nullptr : std::make_shared<const Bytes>(std::move(bytes))) {}

SharedBytes::SharedBytes(std::shared_ptr<const Bytes> buffer) : SharedBytes(buffer, 0, buffer ? buffer->size() : 0) {}

// The buffer is touched only when size is above zero, so a null one may come with size 0, as the
// constructor above passes it.
SharedBytes::SharedBytes(std::shared_ptr<const Bytes> buffer, std::size_t offset, std::size_t size)
    : SharedBytes(size > 0 ? std::shared_ptr<const std::uint8_t>(buffer, buffer->data() + offset) : nullptr, size) {}

SharedBytes::SharedBytes(std::shared_ptr<const ByteBuffer> buffer)
    : SharedBytes(
          buffer && buffer->size() > 0 ? std::shared_ptr<const std::uint8_t>(buffer, buffer->bytes().data()) : nullptr,
          buffer ? buffer->size() : 0) {}

SharedBytes SharedBytes::borrowed(std::span<const std::uint8_t> bytes) {
    // An empty owner with a pointer of its own: shared, never freed.
    return {std::shared_ptr<const std::uint8_t>(std::shared_ptr<const void>(), bytes.data()), bytes.size()};
}

SharedBytes SharedBytes::slice(std::size_t offset, std::size_t size) const {
    // Offsets add up: slicing at 4 a run that starts at byte 10 points at byte 14 of the same
    // buffer.
    return {size > 0 ? std::shared_ptr<const std::uint8_t>(data_, data_.get() + offset) : nullptr, size};
}

bool SharedBytes::operator==(const SharedBytes& other) const { return std::ranges::equal(bytes(), other.bytes()); }

}  // namespace cairn
