// Type trees (the layout of a serialized object, one node per field) and the
// type metadata of an asset file, which holds one tree per class ID.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cairn/enums.hpp"
#include "cairn/binary_reader.hpp"

namespace cairn {

class Asset;

// One node of a type tree; the root node stands for the whole class.
class TypeTree {
public:
    explicit TypeTree(std::uint32_t format) : format(format) {}

    // Deepest nesting (the root being depth 0) that the old encoding may
    // have: the same as a blob record's depth byte can express, and far
    // beyond any real tree. Deeper input is rejected rather than recursed.
    static constexpr unsigned max_depth = 255;

    // The fields of a record, or for an array its count node and element node.
    std::vector<TypeTree> children;
    // Signed 32-bit in the old encoding, signed 16-bit in the blob encoding.
    std::int32_t version = 0;
    // Old encoding: 0 or 1. Blob encoding: the stored signed byte as read.
    // Anything but 0 marks an array.
    std::int8_t is_array = 0;
    // Byte size of the serialized field; 0 or negative when not fixed.
    std::int32_t size = 0;
    // Position in the tree: signed 32-bit (old) or unsigned 32-bit (blob).
    std::int64_t index = 0;
    std::int32_t flags = 0;
    // Blob records of format 19 and later: the field's reference-type hash,
    // kept as read.
    std::uint64_t ref_type_hash = 0;
    // Old-encoding names that are not valid UTF-8 stay bytes.
    StringValue type = std::string("(null)");
    StringValue name = std::string("(null)");
    // The serialized-file format the node was made for; it picks the encoding.
    std::uint32_t format;
    // Root of a blob-encoded tree: its string buffer and declared size.
    Bytes data;
    std::uint32_t buffer_bytes = 0;

    // Alignment to 4 bytes after the field.
    bool post_align() const { return (flags & 0x4000) != 0; }
    bool is_blob_encoded() const;

    // Reads the node and its subtree in the encoding of its format, leaving
    // the reader just after the tree.
    void load(BinaryReader& reader);
    void load_old(BinaryReader& reader);
    void load_blob(BinaryReader& reader);

    // The name a blob string offset stands for: bit 31 set means a position
    // in the common strings, below buffer_bytes one in this tree's buffer,
    // anything else "(null)".
    std::string get_string(std::int32_t offset) const;

private:
    void load_old_at_depth(BinaryReader& reader, unsigned depth);
};

// "<type name (size=…, index=…, is_array=…, flags=…)>"; is_array shows as
// True/False for the old encoding and as the stored number for the blob one.
std::string repr(const TypeTree& node);

// One record of the reference-type table (format 20 and later): a type that
// managed references of the file's objects may name. Kept as read.
struct ReferenceType {
    std::int32_t class_id = 0;
    std::int16_t script_index = -1;
    // Present when the script index is 0 or more or the class ID is 114.
    std::optional<Bytes> script_id;
    Bytes hash;
    // Null when the metadata has no type trees.
    std::shared_ptr<const TypeTree> tree;
    // Format 21 and later, with a tree.
    StringValue class_name = std::string();
    StringValue namespace_name = std::string();
    StringValue assembly_name = std::string();
};

// The type metadata of one asset file, or the default set from structs.dat.
class TypeMetadata {
public:
    // `asset` supplies the format when load is given none; it may be null
    // when every load passes a format.
    explicit TypeMetadata(const Asset* asset) : asset(asset) {}

    // The serialized-file format of structs.dat.
    static constexpr std::uint32_t default_format = 15;

    const Asset* asset;
    StringValue generator_version = std::string();
    std::optional<RuntimePlatform> target_platform;
    // Class IDs of the type records in record order, duplicates kept
    // (format 13 and later); object records of format 17 and later index it.
    std::vector<std::int32_t> class_ids;
    // Root tree per class ID (negative for script types); a later record
    // with the same class ID replaces the earlier tree.
    std::map<std::int32_t, std::shared_ptr<const TypeTree>> type_trees;
    // The records' hashes (16 or 32 bytes), kept as read.
    std::map<std::int32_t, Bytes> hashes;
    // Whether the type records carry trees (always so before format 13).
    bool has_type_trees = true;
    // Format 21 and later: each type record's dependencies, kept as read and
    // not interpreted.
    std::map<std::int32_t, std::vector<std::int32_t>> type_dependencies;
    // Format 20 and later: the reference-type table that follows the
    // asset's reference table, in file order.
    std::vector<ReferenceType> reference_types;

    // Reads a type metadata section in `format` (the owner's format when
    // none is given), leaving the reader just after it.
    void load(BinaryReader& reader, std::optional<std::uint32_t> format = std::nullopt);
    // Reads the reference-type table (format 20 and later) after `load`,
    // leaving the reader just after it.
    void load_reference_types(BinaryReader& reader, std::optional<std::uint32_t> format = std::nullopt);

    // The process-wide default type metadata of the game's own engine
    // release (structs.dat), read at the first call. When that read fails
    // the call fails, and later calls return the partly filled table
    // without reading again. Files of other releases are read by the set
    // that default_trees.hpp picks for them.
    static const TypeMetadata& default_();

private:
    std::uint32_t format_or_owners(std::optional<std::uint32_t> format) const;
    void load_type_records(BinaryReader& reader, std::uint32_t format);
    void load_type_dependencies(BinaryReader& reader, std::int32_t class_id);
    void load_bare_trees(BinaryReader& reader, std::uint32_t format);
    ReferenceType load_reference_type(BinaryReader& reader, std::uint32_t format) const;
};

// The class name of an engine class ID from classes.json, or
// "<Unknown #ID>" when the table has none.
std::string UnityClass(std::int32_t class_id);

}  // namespace cairn
