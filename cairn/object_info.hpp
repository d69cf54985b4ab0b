// One entry of an asset file's object table, and the table itself: entries
// by path ID, kept in table order.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "cairn/utils.hpp"

namespace cairn {

class Asset;

class ObjectInfo {
public:
    explicit ObjectInfo(Asset* asset) : asset(asset) {}

    // The asset file that lists the entry; it owns the entry.
    Asset* asset;
    // The object's identity within its asset.
    std::int64_t path_id = 0;
    // Position of the object's first byte from the asset's base offset: the
    // stored offset plus the asset's data offset (kept wide so that the sum
    // of two 32-bit values cannot wrap).
    std::int64_t data_offset = 0;
    std::uint32_t size = 0;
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
};

// "<TypeName class_id>". Until object types are named from their trees, a
// positive type ID is named by its engine class, any other by its number.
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
