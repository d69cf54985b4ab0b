// Shared by the fuzz targets: every failure kind of the reader is a normal
// outcome of hostile bytes; anything else escapes and libFuzzer reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cairn/errors.hpp"
#include "cairn/binary_reader.hpp"

namespace fuzz {

// The input as an in-memory stream. The name places the stream in a
// directory that does not exist, so that references to other files resolve
// to nothing instead of to whatever lies in the working directory.
inline std::shared_ptr<cairn::MemoryStream> stream_of(const std::uint8_t* data, std::size_t size) {
    return std::make_shared<cairn::MemoryStream>(cairn::Bytes(data, data + size), "/nonexistent-fuzz-dir/input");
}

// Runs one step on hostile data; a failure kind of the reader ends it quietly.
template <typename Step>
void tolerate_failures(Step&& step) {
    try {
        step();
    } catch (const cairn::Error&) {
    }
}

}  // namespace fuzz
