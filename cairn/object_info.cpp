/*
 * Reads an object's entry from the asset's object table, finds its type tree and decodes its data
 * on demand. load fills in the IDs and the stored range, and must run before the other methods can
 * use them. Decoding then goes from type_tree and a range-checked reader over the object's bytes
 * to read_value. Names of script types come from decoding the object itself and are cached in the
 * asset, which the entries reach through their asset pointer. ObjectTable holds the entries and
 * finds them by path ID.
 */
#include "cairn/object_info.hpp"

#include <algorithm>

#include "cairn/asset.hpp"
#include "cairn/default_trees.hpp"
#include "cairn/errors.hpp"
#include "cairn/formats.hpp"
#include "cairn/type.hpp"

namespace cairn {

namespace {

// A pointer node's type name is the class name wrapped in "PPtr<" and ">".
constexpr std::size_t kPointerPrefixLength = 5;
// The prefix and the closing ">" together, 6 characters: "PPtr<Foo>" has 9, which leaves 3 for the
// name.
constexpr std::size_t kPointerTypeWrapping = kPointerPrefixLength + 1;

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
    // The stored offset is widened to 64 bits before the addition, so a large one cannot wrap
    // around.
    if (!formats::has_64bit_data_offsets(asset.format)) return std::int64_t{reader.read_uint()} + asset.data_offset;
    // Taken as unsigned, so that a negative stored offset becomes a huge one and fails the single
    // comparison below.
    const auto stored = static_cast<std::uint64_t>(reader.read_int64());
    const std::int64_t room = asset.file_size - asset.data_offset;
    // With a file of 1000 bytes and a base of 200, the room is 800: a stored 800 passes, 801 does
    // not. The object's size is not known yet; check_stored_range tests it before the bytes are
    // read.
    if (room < 0 || stored > static_cast<std::uint64_t>(room)) {
        throw FormatError("Object data offset " + std::to_string(stored) + " lies past the end of the file's " +
                          std::to_string(asset.file_size) + " bytes");
    }
    return asset.data_offset + static_cast<std::int64_t>(stored);
}

}  // namespace

// The reads follow the entry's layout, so their order cannot change. The asset pointer must be
// set, and its format, data offset and class IDs already known.
void ObjectInfo::load(BinaryReader& reader) {
    const std::uint32_t format = asset->format;
    path_id = read_id(reader);
    // Where the data offset field itself sits, counted from the asset's base offset. It has to be
    // taken after the ID and before the offset is read.
    offset_field = reader.tell() - asset->base_offset();
    data_offset = read_data_offset(reader, *asset);
    size = reader.read_uint();
    if (formats::has_type_index(format)) {
        // With a type index, one class ID serves as both IDs; older entries store the two
        // separately.
        type_id = class_id = class_id_at(asset->tree.class_ids, reader.read_int());
    } else {
        type_id = reader.read_int();
        class_id = reader.read_int16();
    }
    if (formats::has_destroyed_flag(format)) is_destroyed = reader.read_int16() != 0;
    // Read only to step over them, so that the reader stands at the end of the entry.
    if (formats::has_unused_int16(format)) reader.read_int16();
    if (formats::has_unused_byte(format)) reader.read_byte();
}

std::int64_t ObjectInfo::read_id(BinaryReader& reader) const {
    return asset->long_object_ids ? reader.read_int64() : asset->read_id(reader);
}

// ---- Naming, trees and decoding ----

std::string ObjectInfo::type() const {
    // Positive IDs are named from the class ID alone. Zero and negative ones need the cache, or a
    // decode of the whole object.
    if (type_id > 0) return UnityClass(type_id);
    if (const auto cached = asset->typenames.find(type_id); cached != asset->typenames.end()) return cached->second;
    std::string name = script_type_name();
    // Reached only when the name was found, so a failed decode is tried again next time. The cache
    // goes by type ID: the first object named decides for the others of its type in this asset.
    asset->typenames[type_id] = name;
    return name;
}

std::string ObjectInfo::script_type_name() const {
    const ObjectValue object = read();
    // Refers into the object, which must stay alive while the script field is used.
    const ObjectValue& script = field_of(object, "m_Script");
    if (script.kind() == ValueKind::Pointer) {
        const ObjectPointer& pointer = script.as_pointer();
        ObjectValue target;
        try {
            target = pointer.resolve();
        } catch (const UnsupportedError&) {
            // The script lies in a file that cannot be found: the pointer's
            // own type name, PPtr<Name>, still names the class.
            const std::string_view pointer_type = string_bytes(pointer.type->type);
            // The length test keeps the subtraction from wrapping on a short name; "PPtr<>", with
            // exactly 6 characters, gives an empty name.
            return pointer_type.size() > kPointerTypeWrapping
                       ? std::string(
                             pointer_type.substr(kPointerPrefixLength, pointer_type.size() - kPointerTypeWrapping))
                       : std::string();
        }
        return std::string(string_bytes(field_of(target, "m_ClassName")));
    }
    // Without a script, the name is that of the root of the asset's own tree for this type, or
    // failing that the type ID as text.
    if (script.is_nothing()) {
        const auto& own = asset->tree.type_trees;
        if (const auto tree = own.find(type_id); tree != own.end() && tree->second)
            return std::string(string_bytes(tree->second->type));
        return std::to_string(type_id);
    }
    throw FormatError("Field 'm_Script' of a script-typed object holds " + describe(script) + ", not a pointer");
}

namespace {

// The tree filed under `id`, or null.
std::shared_ptr<const TypeTree> tree_under(const std::map<std::int32_t, std::shared_ptr<const TypeTree>>& trees,
                                           std::int32_t id) {
    const auto found = trees.find(id);
    return found == trees.end() ? nullptr : found->second;
}

}  // namespace

std::shared_ptr<const TypeTree> ObjectInfo::type_tree() const {
    // Negative type IDs go from the most specific tree to the most general: the asset's own for
    // the type, its own for the class, then a default for the class. Other IDs have only the
    // asset's combined types to look in.
    if (type_id < 0) {
        const auto& own = asset->tree.type_trees;
        if (auto tree = tree_under(own, type_id)) return tree;
        if (auto tree = tree_under(own, class_id)) return tree;
        if (auto tree = default_tree_for(*asset, class_id)) return tree;
    } else if (auto tree = tree_under(asset->types, type_id)) {
        return tree;
    }
    throw NotFoundError("No type tree for type ID " + std::to_string(type_id) + " (class ID " +
                        std::to_string(class_id) + ", path ID " + std::to_string(path_id) + ")");
}

bool ObjectInfo::has_own_tree() const {
    const auto& own = asset->tree.type_trees;
    // Default trees do not count here, so this can be false for an object that type_tree still
    // finds a tree for.
    return tree_under(own, type_id) || (type_id < 0 && tree_under(own, class_id));
}

void ObjectInfo::check_stored_range() const {
    // The order matters: the subtraction is done only once the offset is known to lie within the
    // readable bytes, so it cannot go negative. Of 100 readable bytes, an object at 90 may take 10
    // but not 11.
    if (data_offset < 0 || data_offset > asset->readable_size() ||
        size > static_cast<std::uint64_t>(asset->readable_size() - data_offset)) {
        throw FormatError("Object path ID " + std::to_string(path_id) + " stores " + std::to_string(size) +
                          " bytes at offset " + std::to_string(data_offset) + ", past the " +
                          std::to_string(asset->readable_size()) + " bytes of " + repr(asset->name));
    }
}

void ObjectInfo::read_stored(Bytes& out) const {
    check_stored_range();
    // Fills the caller's buffer, so one buffer can serve for several objects; stored_bytes is the
    // form that makes a new one.
    asset->read_at(data_offset, size, out);
}

Bytes ObjectInfo::stored_bytes() const {
    Bytes out;
    read_stored(out);
    return out;
}

BinaryReader ObjectInfo::stored_reader(SharedBytes stored) const {
    // The stream holds only this object, so position 0 is its first byte. The order is
    // little-endian whatever the asset's own reader uses.
    return BinaryReader(std::make_shared<MemoryStream>(std::move(stored), asset->reader().name()), Endian::Little);
}

SharedBytes ObjectInfo::shared_stored() const {
    check_stored_range();
    return asset->shared_at(data_offset, size);
}

BinaryReader ObjectInfo::object_reader() const { return stored_reader(shared_stored()); }

std::string ObjectInfo::reading_context() const {
    // Uses the class ID instead of type(), which may itself call read() and so would come back
    // here.
    return "reading " + UnityClass(class_id) + " path ID " + std::to_string(path_id) + " of " + repr(asset->name);
}

ObjectValue ObjectInfo::read() const {
    return with_context([&] { return reading_context(); },
                        [&] {
                            // Held in a local so that the tree stays alive for the whole decode.
                            const std::shared_ptr<const TypeTree> root = type_tree();
                            BinaryReader reader = object_reader();
                            return read_value(*root, reader);
                        });
}

std::optional<ObjectValue> ObjectInfo::read_leading_field(const TypeTree& root, std::string_view field) const {
    return with_context([&] { return reading_context(); }, [&] { return leading_field(root, field); });
}

std::optional<ObjectValue> ObjectInfo::leading_field(const TypeTree& root, std::string_view field) const {
    // The first child with the name wins, and only direct children of the root are searched. A
    // missing field returns before any object data is fetched.
    const auto last = std::find_if(root.children.begin(), root.children.end(),
                                   [&](const TypeTree& child) { return string_bytes(child.name) == field; });
    if (last == root.children.end()) return std::nullopt;
    BinaryReader reader = object_reader();
    DecodeState state(reader.remaining());
    // Fields have no stored offsets, so the ones in front must be decoded, and their values
    // dropped, to bring the reader to the wanted one. The fields after it are never touched. One
    // state is passed through all these reads.
    for (auto child = root.children.begin(); child != last; ++child) read_value(*child, reader, state);
    return read_value(*last, reader, state);
}

Asset* ObjectInfo::resolve_streaming_asset(std::string_view path) const {
    return path.empty() ? nullptr : asset->get_asset(path);
}

// For a script type whose name is not cached yet, this decodes the object, and so can throw.
std::string repr(const ObjectInfo& entry) { return "<" + entry.type() + " " + std::to_string(entry.class_id) + ">"; }

ObjectInfo* ObjectTable::find(std::int64_t path_id) {
    auto it = by_path_id_.find(path_id);
    // The map holds positions in entries_, not the entries themselves.
    return it == by_path_id_.end() ? nullptr : &entries_[it->second];
}

const ObjectInfo* ObjectTable::find(std::int64_t path_id) const {
    auto it = by_path_id_.find(path_id);
    return it == by_path_id_.end() ? nullptr : &entries_[it->second];
}

ObjectInfo& ObjectTable::insert(ObjectInfo entry) {
    // The position is taken before the entry is appended, so it is the index the entry is about to
    // get. The path ID must also be read before the move on the next line.
    by_path_id_.emplace(entry.path_id, entries_.size());
    return entries_.emplace_back(std::move(entry));
}

}  // namespace cairn
