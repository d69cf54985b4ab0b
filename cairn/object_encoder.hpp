// Encoding object values into object data by walking a type tree: the inverse
// of the decoding. Decoding the bytes gives the value back, and a value
// decoded from an object's stored bytes encodes to those very bytes (where
// the decoding keeps everything the bytes say; see encode_object).
#pragma once

#include <cstdint>

#include "cairn/binary_reader.hpp"
#include "cairn/value.hpp"

namespace cairn {

class Asset;
class TypeTree;

// The width of the path ID of a pointer inside object data.
enum class PathIdWidth { Bits32, Bits64 };

// The path-ID width of the objects of an asset file of `format`, the width
// in which the decoder reads their pointers.
PathIdWidth path_id_width(std::uint32_t format);

struct EncodeOptions {
    // The path-ID width of the asset that holds the object.
    PathIdWidth path_ids = PathIdWidth::Bits64;
    // Object data are little-endian in every asset file; big-endian data are
    // read by a big-endian reader's read_value.
    Endian endian = Endian::Little;
    // Write a field that a record lacks as its zero value (zero_value)
    // instead of failing: for building objects from partial records.
    bool zero_missing_fields = false;
};

// The options for an object of `asset`: its path-ID width, little-endian.
EncodeOptions encode_options_for(const Asset& asset);

// The bytes of `value` as the tree `root` describes it, alignments counted
// from the first byte. Records (plain or wrapped) are written field by field
// in the order of the node's children; fields the tree does not name are
// ignored, and a field named twice in the tree is written twice with the one
// value the record holds.
//
// What the decoding drops cannot come back: an "exposedName" inside an
// exposed reference is written as the word 0, padding as zero bytes, a
// boolean as the byte 1 or 0. Node sizes are not checked: a tree whose
// positive sizes disagree with what its fields take gives bytes that the
// decoder refuses.
//
// FormatError, naming the node and the value, when the value does not fit
// the tree: a kind the node does not decode to, a number outside its field,
// a path ID wider than the path-ID width, a field the record lacks (unless
// zero_missing_fields is set), a string or array longer than a 32-bit count
// can say, or a tree the decoder refuses (a "string" without a child, an
// array node without an element node, a "pair" without exactly two
// children).
Bytes encode_object(const TypeTree& root, const ObjectValue& value, const EncodeOptions& options = {});

// The value of a node with every number 0: false, 0, 0.0, empty text, empty
// bytes (arrays of "char" or "UInt8"), an empty list, a pair and a record of
// zero values, nothing for a pointer. Records are plain, never wrapped.
// FormatError for a tree the decoder refuses.
ObjectValue zero_value(const TypeTree& node);

}  // namespace cairn
