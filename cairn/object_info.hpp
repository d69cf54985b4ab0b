// One entry of an asset file's object table, and the table itself: entries
// by path ID, kept in table order.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "cairn/value.hpp"
#include "cairn/binary_reader.hpp"

namespace cairn {

class Asset;
class TypeTree;

struct PrimitiveType;

// What decoding by a type-tree node needs to know of the node itself, worked
// out from its type name and its children alone.
struct NodeShape {
    enum class Kind { Primitive, Pointer, Array, Pair, ExposedReference, Record };
    Kind kind = Kind::Record;
    // Kind::Primitive: how the value is stored.
    const PrimitiveType* primitive = nullptr;
    // Kind::Array: the array node, the node itself or its first child.
    const TypeTree* array = nullptr;
    // For an array node with an element node: a lower bound of the bytes one
    // element takes, to check an element count against the bytes left.
    std::int64_t element_min_bytes = 0;
    // Whether the node's children all have different names, so that their
    // values can be added to a record without looking for an earlier
    // namesake.
    bool distinct_child_names = true;
    // The engine wrapper class that the type name names; null when none does.
    std::shared_ptr<engine::Object> (*make_wrapper)(ValueRecord record) = nullptr;
    // Whether making the wrapper looks up the file that the record names
    // (streamed data's); any other wrapper only holds its record.
    bool looks_up_file = false;
};

// The shapes of the nodes that decodings met, each found once. Every object
// of a class is decoded by the same tree, so decodings that share one
// NodeShapes classify each node once instead of once per object. The trees
// must outlive it, or be kept by it.
class NodeShapes {
public:
    const NodeShape& of(const TypeTree& node);
    // Keeps `root` alive for as long as its shapes are kept here.
    void keep(std::shared_ptr<const TypeTree> root);

private:
    std::unordered_map<const TypeTree*, NodeShape> shapes_;
    std::unordered_set<std::shared_ptr<const TypeTree>> kept_;
};

// The state that the nested read_value calls of one decoding share.
//
// Its limits: the nesting depth, and a number of values proportional to the
// object's size. Hostile type trees and counts then fail with FormatError
// instead of overflowing the stack or building values without end from no
// data. And the shapes of the nodes it meets: its own, or ones that several
// decodings share.
class DecodeState {
public:
    // Values allowed per byte of the object, and on top of that. Real
    // objects stay far below: every value but a record or pair reads at
    // least one byte, and those hold at least one other value.
    static constexpr std::int64_t values_per_byte = 4;
    static constexpr std::int64_t extra_values = 65536;

    explicit DecodeState(std::int64_t object_bytes, NodeShapes* shared_shapes = nullptr)
        : values_left(values_per_byte * object_bytes + extra_values),
          own_shapes_(shared_shapes ? nullptr : std::make_unique<NodeShapes>()),
          shapes_(shared_shapes ? shared_shapes : own_shapes_.get()) {}

    unsigned depth = 0;
    std::int64_t values_left;
    // Whether streamed data's records look up the file their path names.
    // A check of new data for an object leaves that out: the data may name
    // a resource file that the object's bundle does not hold.
    bool resolves_streams = true;

    const NodeShape& shape_of(const TypeTree& node) { return shapes_->of(node); }

private:
    std::unique_ptr<NodeShapes> own_shapes_;
    NodeShapes* shapes_;
};

class ObjectInfo {
public:
    explicit ObjectInfo(Asset* asset) : asset(asset) {}
    virtual ~ObjectInfo() = default;
    ObjectInfo(const ObjectInfo&) = default;
    ObjectInfo(ObjectInfo&&) = default;
    ObjectInfo& operator=(const ObjectInfo&) = default;
    ObjectInfo& operator=(ObjectInfo&&) = default;

    // The asset file that lists the entry; it owns the entry.
    Asset* asset;
    // The object's identity within its asset.
    std::int64_t path_id = 0;
    // Position of the object's first byte from the asset's base offset: the
    // stored offset plus the asset's data offset (kept wide so that the sum
    // of two 32-bit values cannot wrap).
    std::int64_t data_offset = 0;
    std::uint32_t size = 0;
    // Where the record's stored data offset sits, from the asset's base
    // offset; the size field follows it. Lets a writer update both in place.
    std::int64_t offset_field = 0;
    // Positive for engine classes, negative for script types; equal to
    // class_id from format 17.
    std::int32_t type_id = 0;
    std::int32_t class_id = 0;
    // Stored up to format 10 only.
    bool is_destroyed = false;

    // Reads one object record in the asset's format.
    void load(BinaryReader& reader);
    // A path ID of the object table: 64-bit when the asset says its IDs are
    // long, else in the asset's ID width.
    std::int64_t read_id(BinaryReader& reader) const;

    // The type name: the engine class name for a positive type ID. For a
    // script type (0 or below) the class named by the object's m_Script,
    // found once per asset and type ID and then kept in the asset's
    // typenames.
    std::string type() const;
    // The tree used to decode the object: its file's own, else the default
    // tree of its class; NotFoundError when there is none.
    std::shared_ptr<const TypeTree> type_tree() const;
    // Whether the tree used comes from the object's own file rather than
    // from the default trees (or from nowhere).
    bool has_own_tree() const;

    // The object's bytes exactly as stored. FormatError, with the values,
    // when they do not lie within the data its asset file is read from.
    Bytes stored_bytes() const;
    // The same into `out`, whose memory is reused.
    void read_stored(Bytes& out) const;
    // The same as a run sharing the memory the bytes are held in (a decoded
    // block, an in-memory file) when they lie in one piece of it, else as a
    // copy of their own.
    SharedBytes shared_stored() const;
    // A reader over stored bytes of this object that decodes them as read()
    // does: little-endian whatever the file's byte order, alignment counted
    // from the object's first byte.
    BinaryReader stored_reader(SharedBytes stored) const;
    // "reading Mesh path ID 42 of 'CAB-abc'", the context that failures of
    // reading the object carry.
    std::string reading_context() const;
    // Decodes the object's bytes anew on every call.
    ObjectValue read() const;
    // Decodes only the leading fields of the object by `root`, up to and
    // including the first root field named `field`, and gives that field's
    // value; nothing, without reading, when `root` has no such field. The
    // fields after it are never read, so an object whose later layout `root`
    // does not describe still yields its name.
    std::optional<ObjectValue> read_leading_field(const TypeTree& root, std::string_view field) const;
    // Decodes one value described by `node` from `reader` (little-endian,
    // positioned in one object's bytes).
    ObjectValue read_value(const TypeTree& node, BinaryReader& reader) const;
    // The same within a decoding in progress. Every nested value is decoded
    // through this function of the decoder in use.
    virtual ObjectValue read_value(const TypeTree& node, BinaryReader& reader, DecodeState& state) const;
    // The value a record node with `shape` decodes to from its fields: the
    // engine wrapper its type names (streamed data's with the file its path
    // names looked up, unless `state` leaves that out), else the record.
    ObjectValue record_value(const NodeShape& shape, ValueRecord record, const DecodeState& state) const;
    // The asset a streaming path names, or null for an empty path.
    Asset* resolve_streaming_asset(std::string_view path) const;

private:
    // FormatError, with the values, unless the object's bytes lie within the
    // data its asset file is read from.
    void check_stored_range() const;
    // A little-endian reader over exactly the object's bytes: in place in
    // the memory that holds them when it can, else over a copy.
    BinaryReader object_reader() const;
    std::optional<ObjectValue> leading_field(const TypeTree& root, std::string_view field) const;
    ObjectValue read_array(const TypeTree& array, BinaryReader& reader, DecodeState& state) const;
    ObjectValue read_pair(const TypeTree& node, BinaryReader& reader, DecodeState& state) const;
    // `shape` is the node's.
    ObjectValue read_record(const TypeTree& node, const NodeShape& shape, BinaryReader& reader,
                            DecodeState& state) const;
    std::string script_type_name() const;
};

// The decoder of an exposed reference's fields: it decodes like any object
// of the asset, except that every node named "exposedName", at any depth,
// reads 4 bytes and yields empty text, without size check or alignment.
class ExposedReferenceInfo final : public ObjectInfo {
public:
    explicit ExposedReferenceInfo(Asset* asset) : ObjectInfo(asset) {}

    using ObjectInfo::read_value;
    ObjectValue read_value(const TypeTree& node, BinaryReader& reader, DecodeState& state) const override;
};

// The record in the wrapper class that the node's type name names exactly,
// or the record unchanged when no wrapper class has that name.
ObjectValue load_object(const TypeTree& node, ValueRecord record);

// "<TypeName class_id>", with the name that type() gives.
std::string repr(const ObjectInfo& entry);

class ObjectTable {
public:
    using const_iterator = std::deque<ObjectInfo>::const_iterator;
    using iterator = std::deque<ObjectInfo>::iterator;

    bool contains(std::int64_t path_id) const { return by_path_id_.contains(path_id); }
    // The entry with the path ID, or null.
    ObjectInfo* find(std::int64_t path_id);
    const ObjectInfo* find(std::int64_t path_id) const;
    // Appends an entry whose path ID the table does not hold yet.
    ObjectInfo& insert(ObjectInfo entry);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    // A deque keeps references to entries valid while the table grows.
    std::deque<ObjectInfo> entries_;
    std::unordered_map<std::int64_t, std::size_t> by_path_id_;
};

}  // namespace cairn
