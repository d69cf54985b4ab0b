#include "cairn/type.hpp"

#include <algorithm>

#include "cairn/asset.hpp"
#include "cairn/counts.hpp"
#include "cairn/default_trees.hpp"
#include "cairn/errors.hpp"
#include "cairn/formats.hpp"
#include "cairn/resources.hpp"

namespace cairn {

namespace {

// Smallest old-encoding node: two empty names and six 32-bit words.
constexpr std::int64_t min_old_node_bytes = 2 + 6 * 4;
// A blob tree: node count, buffer size, then one record per node.
constexpr std::int64_t blob_header_bytes = 8;
constexpr std::size_t guid_bytes = 16;
constexpr std::int32_t common_string_flag = static_cast<std::int32_t>(0x80000000u);
constexpr std::int32_t mono_behaviour_class_id = 114;

// One node record of a blob tree, always little-endian: 24 bytes, and 32
// from format 19 with the reference-type hash.
struct BlobRecord {
    std::int16_t version;
    std::uint8_t depth;
    std::int8_t is_array;
    std::int32_t type_offset;
    std::int32_t name_offset;
    std::int32_t size;
    std::uint32_t index;
    std::int32_t flags;
    std::uint64_t ref_type_hash = 0;
};

std::size_t blob_record_bytes(std::uint32_t format) { return formats::has_reference_type_hash(format) ? 32 : 24; }

BlobRecord read_blob_record(BinaryReader& records, std::uint32_t format) {
    BlobRecord r;
    r.version = records.read_int16();
    r.depth = records.read_ubyte();
    r.is_array = records.read_byte();
    r.type_offset = records.read_int();
    r.name_offset = records.read_int();
    r.size = records.read_int();
    r.index = records.read_uint();
    r.flags = records.read_int();
    if (formats::has_reference_type_hash(format)) r.ref_type_hash = static_cast<std::uint64_t>(records.read_int64());
    return r;
}

// The zero-terminated UTF-8 string at `position` of `buffer` (up to the end
// when no zero follows); empty at or past the end.
std::string string_at(const Bytes& buffer, std::size_t position) {
    if (position >= buffer.size()) return {};
    auto begin = buffer.begin() + static_cast<std::ptrdiff_t>(position);
    auto end = std::find(begin, buffer.end(), std::uint8_t{0});
    Bytes bytes(begin, end);
    auto text = decode_string(std::move(bytes));
    if (auto* valid = std::get_if<std::string>(&text)) return std::move(*valid);
    throw FormatError("Type tree name is not valid UTF-8: " + repr(text));
}

// The class ID a format-17 type record stands for: a script type's own ID
// (-2 - script index) for MonoBehaviour, the class ID for everything else.
std::int32_t type_record_id(std::int32_t class_id, std::int16_t script_index) {
    if (class_id != mono_behaviour_class_id) return class_id;
    return script_index >= 0 ? -2 - script_index : -1;
}

std::size_t hash_size(std::int32_t class_id) { return class_id < 0 ? 32 : 16; }

std::shared_ptr<const TypeTree> load_tree(BinaryReader& reader, std::uint32_t format) {
    auto tree = std::make_shared<TypeTree>(format);
    tree->load(reader);
    return tree;
}

std::string true_or_false(bool value) { return value ? "True" : "False"; }

// Plain text of a name: the text itself, or the printable form of bytes.
std::string plain(const StringValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return repr(value);
}

}  // namespace

// ---- TypeTree ----

bool TypeTree::is_blob_encoded() const { return formats::uses_blob_type_trees(format); }

void TypeTree::load(BinaryReader& reader) {
    if (is_blob_encoded())
        load_blob(reader);
    else
        load_old(reader);
}

void TypeTree::load_old(BinaryReader& reader) { load_old_at_depth(reader, 0); }

void TypeTree::load_old_at_depth(BinaryReader& reader, unsigned depth) {
    if (depth > max_depth) {
        throw FormatError("Type tree nested deeper than " + std::to_string(max_depth) + " levels at offset " +
                          std::to_string(reader.tell()));
    }
    type = reader.read_string();
    name = reader.read_string();
    size = reader.read_int();
    index = reader.read_int();
    is_array = reader.read_int() != 0;
    version = reader.read_int();
    flags = reader.read_int();
    const std::uint32_t child_count = reader.read_uint();
    // Nothing is reserved for the children: nested counts could each claim
    // the whole remaining data. They are appended as they are read.
    check_count(reader, child_count, min_old_node_bytes, "Type tree child");
    for (std::uint32_t i = 0; i < child_count; ++i) {
        // Appended before loading, so that nodes read before a failure stay.
        children.emplace_back(format).load_old_at_depth(reader, depth + 1);
    }
}

void TypeTree::load_blob(BinaryReader& reader) {
    const std::uint32_t node_count = reader.read_uint();
    buffer_bytes = reader.read_uint();
    // Short data is no failure here: only what is present is read (and
    // reserved), and decoding fails at the first incomplete record.
    Bytes records = reader.read(std::size_t{node_count} * blob_record_bytes(format));
    data = reader.read(buffer_bytes);

    BinaryReader record_reader(std::make_shared<MemoryStream>(std::move(records)), Endian::Little);
    // The path from the root to the latest node; a record of depth d becomes
    // a child of the latest node of depth d - 1. Depths come from a byte, so
    // the path never exceeds 256 nodes whatever the input.
    std::vector<TypeTree*> path{this};
    for (std::uint32_t i = 0; i < node_count; ++i) {
        const BlobRecord record = read_blob_record(record_reader, format);
        TypeTree* node = this;
        if (record.depth > 0) {
            while (path.size() > record.depth) path.pop_back();
            node = &path.back()->children.emplace_back(format);
            path.push_back(node);
        }
        node->version = record.version;
        node->is_array = record.is_array;
        node->type = get_string(record.type_offset);
        node->name = get_string(record.name_offset);
        node->size = record.size;
        node->index = record.index;
        node->flags = record.flags;
        node->ref_type_hash = record.ref_type_hash;
    }
}

std::string TypeTree::get_string(std::int32_t offset) const {
    if (offset < 0) return string_at(common_strings(), static_cast<std::uint32_t>(offset & ~common_string_flag));
    if (static_cast<std::uint32_t>(offset) < buffer_bytes) return string_at(data, static_cast<std::size_t>(offset));
    return "(null)";
}

std::string repr(const TypeTree& node) {
    const std::string is_array =
        node.is_blob_encoded() ? std::to_string(node.is_array) : true_or_false(node.is_array != 0);
    return "<" + plain(node.type) + " " + plain(node.name) + " (size=" + repr(std::int64_t{node.size}) +
           ", index=" + repr(node.index) + ", is_array=" + is_array + ", flags=" + repr(std::int64_t{node.flags}) +
           ")>";
}

// ---- TypeMetadata ----

std::uint32_t TypeMetadata::format_or_owners(std::optional<std::uint32_t> format) const {
    return format ? *format : asset->format;
}

void TypeMetadata::load(BinaryReader& reader, std::optional<std::uint32_t> format) {
    const std::uint32_t section_format = format_or_owners(format);
    if (formats::has_generator_version(section_format)) generator_version = reader.read_string();
    if (formats::has_target_platform(section_format)) target_platform = to_RuntimePlatform(reader.read_int());
    if (formats::has_type_records(section_format))
        load_type_records(reader, section_format);
    else
        load_bare_trees(reader, section_format);
}

void TypeMetadata::load_type_records(BinaryReader& reader, std::uint32_t format) {
    has_type_trees = reader.read_boolean();
    const bool has_dependencies = has_type_trees && formats::has_type_dependencies(format);
    const std::int32_t type_count = reader.read_int();
    const std::int64_t min_record_bytes = 4 + (formats::has_script_index(format) ? 3 : 0) +
                                          (has_type_trees ? 16 + blob_header_bytes : 0) + (has_dependencies ? 4 : 0);
    check_count(reader, type_count, min_record_bytes, "Type");
    for (std::int32_t i = 0; i < type_count; ++i) {
        std::int32_t class_id = reader.read_int();
        if (formats::has_script_index(format)) {
            reader.read_byte();
            class_id = type_record_id(class_id, reader.read_int16());
        }
        class_ids.push_back(class_id);
        // A hash cut short by the end of the data is kept as far as it goes.
        hashes[class_id] = reader.read(hash_size(class_id));
        if (has_type_trees) type_trees[class_id] = load_tree(reader, format);
        if (has_dependencies) load_type_dependencies(reader, class_id);
    }
}

void TypeMetadata::load_type_dependencies(BinaryReader& reader, std::int32_t class_id) {
    const std::int32_t count = reader.read_int();
    check_count(reader, count, 4, "Type dependency");
    std::vector<std::int32_t>& dependencies = type_dependencies[class_id];
    dependencies.clear();
    dependencies.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) dependencies.push_back(reader.read_int());
}

void TypeMetadata::load_reference_types(BinaryReader& reader, std::optional<std::uint32_t> format) {
    const std::uint32_t section_format = format_or_owners(format);
    const std::int32_t count = reader.read_int();
    const bool names = has_type_trees && formats::has_type_dependencies(section_format);
    const std::int64_t min_record_bytes =
        4 + 3 + 16 + (has_type_trees ? blob_header_bytes : 0) + (names ? 3 : 0);  // names: three empty strings
    check_count(reader, count, min_record_bytes, "Reference type");
    for (std::int32_t i = 0; i < count; ++i) reference_types.push_back(load_reference_type(reader, section_format));
}

ReferenceType TypeMetadata::load_reference_type(BinaryReader& reader, std::uint32_t format) const {
    ReferenceType type;
    type.class_id = reader.read_int();
    reader.read_byte();
    type.script_index = reader.read_int16();
    if (type.script_index >= 0 || type.class_id == mono_behaviour_class_id)
        type.script_id = reader.read_exact(guid_bytes);
    type.hash = reader.read_exact(guid_bytes);
    if (has_type_trees) {
        type.tree = load_tree(reader, format);
        // In place of the dependencies of a type record.
        if (formats::has_type_dependencies(format)) {
            type.class_name = reader.read_string();
            type.namespace_name = reader.read_string();
            type.assembly_name = reader.read_string();
        }
    }
    return type;
}

void TypeMetadata::load_bare_trees(BinaryReader& reader, std::uint32_t format) {
    const std::int32_t type_count = reader.read_int();
    const std::int64_t min_tree_bytes = formats::uses_blob_type_trees(format) ? blob_header_bytes : min_old_node_bytes;
    check_count(reader, type_count, 4 + min_tree_bytes, "Type");
    for (std::int32_t i = 0; i < type_count; ++i) {
        const std::int32_t class_id = reader.read_int();
        type_trees[class_id] = load_tree(reader, format);
    }
}

const TypeMetadata& TypeMetadata::default_() { return default_type_metadata(game_release_tree_set()); }

// ---- Class names ----

std::string UnityClass(std::int32_t class_id) {
    const auto& names = class_names();
    if (auto it = names.find(std::to_string(class_id)); it != names.end()) return it->second;
    return "<Unknown #" + std::to_string(class_id) + ">";
}

}  // namespace cairn
