/*
 * Fetches bytes that a value describes by offset, size and path in a resource file. The size is
 * read first, and zero ends the work before the other fields are looked at. Otherwise the range is
 * checked against what the resource can give before anything is read.
 */
#include "cairn/streamed_data.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include "cairn/asset.hpp"
#include "cairn/engine/texture.hpp"
#include "cairn/errors.hpp"

namespace cairn {

namespace {

const ValueRecord& stream_fields(const ObjectValue& value) { return engine::fields_of(value, "m_StreamData"); }

std::uint64_t stream_field(const ValueRecord& record, std::string_view name, std::uint64_t limit) {
    const std::int64_t value = record.at(name).as_int();
    // The sign is tested before the cast, since -1 would turn into a huge unsigned number.
    if (value < 0 || static_cast<std::uint64_t>(value) > limit)
        throw FormatError("m_StreamData field " + repr(name) + " holds " + std::to_string(value) + ", outside 0 to " +
                          std::to_string(limit));
    return static_cast<std::uint64_t>(value);
}

}  // namespace

// A value that is neither record nor wrapper counts as streaming nothing, not as an error.
std::uint64_t streamed_size(const ObjectValue& stream_data) {
    if (stream_data.kind() != ValueKind::Record && stream_data.kind() != ValueKind::Wrapper) return 0;
    return stream_field(stream_fields(stream_data), "size", std::numeric_limits<std::uint32_t>::max());
}

void read_streamed(const ObjectValue& stream_data, std::string_view owner, std::string_view what, Bytes& out) {
    out.clear();
    const std::uint64_t size = streamed_size(stream_data);
    if (size == 0) return;
    const ValueRecord& info = stream_fields(stream_data);
    const std::uint64_t offset = stream_field(info, "offset", std::numeric_limits<std::int64_t>::max());
    const std::string path(string_bytes(info.at("path")));
    // Only this wrapper type carries the asset to read from; a plain record with a nonzero size
    // therefore fails below.
    const auto* wrapper = stream_data.kind() == ValueKind::Wrapper
                              ? dynamic_cast<const engine::StreamingInfo*>(&stream_data.as_wrapper())
                              : nullptr;
    const Asset* resource = wrapper ? wrapper->asset : nullptr;
    const std::string streams =
        std::string(owner) + " streams " + std::to_string(size) + " bytes of " + std::string(what) + " from ";
    if (!resource) throw FormatError(streams + repr(path) + ", which names no resource file");
    const auto readable = static_cast<std::uint64_t>(std::max<std::int64_t>(resource->readable_size(), 0));
    // Subtracting only when offset is below readable keeps the unsigned result from wrapping. With
    // 100 readable bytes, offset 90 leaves 10, so a size of 16 fails; offset 120 leaves 0.
    const std::uint64_t there = offset < readable ? readable - offset : 0;
    if (size > there)
        throw FormatError(streams + "offset " + std::to_string(offset) + " of " + repr(path) + ", but only " +
                          std::to_string(there) + " bytes are there");
    resource->read_at(static_cast<std::int64_t>(offset), static_cast<std::size_t>(size), out);
}

}  // namespace cairn
