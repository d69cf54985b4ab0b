// The bytes an object keeps outside itself: a StreamingInfo field
// (m_StreamData: path, offset, size) places them in a resource file of the
// bundle, which the decoder found by the path.
#pragma once

#include <cstdint>
#include <string_view>

#include "cairn/repr.hpp"
#include "cairn/value.hpp"

namespace cairn {

// The size m_StreamData claims; 0 for a value that streams nothing.
std::uint64_t streamed_size(const ObjectValue& stream_data);

// The bytes `stream_data` names, into `out` (whose memory is reused); left
// empty when it streams nothing. `owner` and `what` name them in messages
// ("Mesh", "vertex data"). FormatError with the path, offset and size when
// the path names no resource file or the range does not lie within it, so
// that a hostile size is refused before anything is reserved.
void read_streamed(const ObjectValue& stream_data, std::string_view owner, std::string_view what, Bytes& out);

}  // namespace cairn
