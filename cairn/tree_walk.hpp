// The steps that every walk over an object's bytes by its type tree takes:
// the limits of nesting and of values, and the checks of a node's children
// and of the bytes a node read. The decoder, which builds every value, and
// the selective decoder, which reads past the fields nobody asked for, both
// go through them, so that both accept and refuse exactly the same objects.
#pragma once

#include <cstdint>

#include "cairn/binary_reader.hpp"
#include "cairn/object_info.hpp"
#include "cairn/type.hpp"

namespace cairn::tree_walk {

// Counts one more value and one more level of nesting for the time a node
// is being walked: FormatError when the tree nests deeper than a tree may,
// or when the object yields more values than its size allows.
class NestingGuard {
public:
    NestingGuard(DecodeState& state, const TypeTree& node);
    ~NestingGuard() { --state_.depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    DecodeState& state_;
};

// The element node of an array node; FormatError when the array node lacks
// its size node or its element node.
const TypeTree& array_element(const TypeTree& array);
// FormatError unless the pair node has exactly its two children.
void check_pair(const TypeTree& node);
// A string's length word, read and checked against the bytes left.
std::uint32_t read_string_length(const TypeTree& node, BinaryReader& reader);
// Checks an array's element count against the bytes left, for elements of
// at least `element_min_bytes` each (none checked for 0): true when the
// count was checked and so may be reserved.
bool check_element_count(const BinaryReader& reader, std::uint32_t count, std::int64_t element_min_bytes);
// FormatError when a node of a declared size read fewer bytes than that.
void check_bytes_read(const TypeTree& node, std::int64_t advanced);

}  // namespace cairn::tree_walk
