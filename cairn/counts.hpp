// Checks a count read from data against what the rest of the data can hold,
// before anything is reserved or looped over for it: a hostile count then
// fails at once instead of exhausting memory or time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cairn/errors.hpp"
#include "cairn/binary_reader.hpp"

namespace cairn {

// Fails with FormatError when `count` is negative or when `count` records of
// at least `min_record_bytes` each cannot fit in what `stream` has left.
inline void check_count(const ByteStream& stream, std::int64_t count, std::int64_t min_record_bytes,
                        std::string_view what) {
    if (count < 0) throw FormatError(std::string(what) + " count " + std::to_string(count) + " is negative");
    const std::int64_t remaining = stream.remaining();
    if (count > remaining / min_record_bytes) {
        throw FormatError(std::string(what) + " count " + std::to_string(count) + " needs at least " +
                          std::to_string(count * min_record_bytes) + " bytes, but only " + std::to_string(remaining) +
                          " remain");
    }
}

}  // namespace cairn
