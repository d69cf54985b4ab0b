#include "cairn/object_info.hpp"

#include "cairn/asset.hpp"
#include "cairn/errors.hpp"
#include "cairn/formats.hpp"
#include "cairn/type.hpp"

namespace cairn {

namespace {

// The class ID at a format-17 type index of the asset's type metadata.
std::int32_t class_id_at(const std::vector<std::int32_t>& class_ids, std::int32_t type_index) {
    if (type_index < 0 || static_cast<std::size_t>(type_index) >= class_ids.size()) {
        throw NotFoundError("Type index " + std::to_string(type_index) + " is outside the " +
                            std::to_string(class_ids.size()) + " class IDs of the type metadata");
    }
    return class_ids[static_cast<std::size_t>(type_index)];
}

// An object's data offset from the asset's base offset. The 64-bit stored
// offsets of format 22 and later must stay within the asset's file.
std::int64_t read_data_offset(BinaryReader& reader, const Asset& asset) {
    if (!formats::has_64bit_data_offsets(asset.format)) return std::int64_t{reader.read_uint()} + asset.data_offset;
    const auto stored = static_cast<std::uint64_t>(reader.read_int64());
    const std::int64_t room = asset.file_size - asset.data_offset;
    if (room < 0 || stored > static_cast<std::uint64_t>(room)) {
        throw FormatError("Object data offset " + std::to_string(stored) + " lies past the end of the file's " +
                          std::to_string(asset.file_size) + " bytes");
    }
    return asset.data_offset + static_cast<std::int64_t>(stored);
}

}  // namespace

void ObjectInfo::load(BinaryReader& reader) {
    const std::uint32_t format = asset->format;
    path_id = read_id(reader);
    data_offset = read_data_offset(reader, *asset);
    size = reader.read_uint();
    if (formats::has_type_index(format)) {
        type_id = class_id = class_id_at(asset->tree.class_ids, reader.read_int());
    } else {
        type_id = reader.read_int();
        class_id = reader.read_int16();
    }
    if (formats::has_destroyed_flag(format)) is_destroyed = reader.read_int16() != 0;
    if (formats::has_unused_int16(format)) reader.read_int16();
    if (formats::has_unused_byte(format)) reader.read_byte();
}

std::int64_t ObjectInfo::read_id(BinaryReader& reader) const {
    return asset->long_object_ids ? reader.read_int64() : asset->read_id(reader);
}

std::string repr(const ObjectInfo& entry) {
    const std::string type_name = entry.type_id > 0 ? UnityClass(entry.type_id) : std::to_string(entry.type_id);
    return "<" + type_name + " " + std::to_string(entry.class_id) + ">";
}

ObjectInfo* ObjectTable::find(std::int64_t path_id) {
    auto it = by_path_id_.find(path_id);
    return it == by_path_id_.end() ? nullptr : &entries_[it->second];
}

const ObjectInfo* ObjectTable::find(std::int64_t path_id) const {
    auto it = by_path_id_.find(path_id);
    return it == by_path_id_.end() ? nullptr : &entries_[it->second];
}

ObjectInfo& ObjectTable::insert(ObjectInfo entry) {
    by_path_id_.emplace(entry.path_id, entries_.size());
    return entries_.emplace_back(std::move(entry));
}

}  // namespace cairn
