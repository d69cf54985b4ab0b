// A serialized asset file: one member of a bundle, or a plain file on disk.
// It is created over the data it is read from and the position where it
// begins there; the header and tables are parsed on first use.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cairn/object_info.hpp"
#include "cairn/type.hpp"
#include "cairn/binary_reader.hpp"

namespace cairn {

class AssetBundle;
class UnityEnvironment;

// 16 GUID bytes in stored order.
struct Guid {
    std::array<std::uint8_t, 16> bytes{};
    // The bytes' hex digits in stored order, grouped 8-4-4-4-12.
    std::string text() const;
};

// One entry of an asset's reference table: another file that object
// pointers of the asset may name.
class AssetRef {
public:
    explicit AssetRef(Asset* source) : source(source) {}

    // The asset whose reference table holds the entry.
    Asset* source;
    StringValue asset_path = std::string();
    Guid guid;
    std::int32_t type = 0;
    // The referenced file's name or URL.
    StringValue file_path = std::string();

    void load(BinaryReader& reader);
    // The referenced asset, looked up anew on every call through the source
    // asset's get_asset.
    Asset* resolve() const;
};

class Asset {
public:
    // An asset with no data: only resource names and fields set by hand.
    Asset();
    // An asset whose file begins at `base_offset` of `source`. The reader
    // starts in `endian`; parsing sets the file's own byte order.
    Asset(std::shared_ptr<ByteStream> source, std::int64_t base_offset, Endian endian = Endian::Little);
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    // The asset of the next file of a bundle, read from `stream`: the block
    // storage (UnityFS) or the bundle file's reader (UnityRaw, UnityWeb).
    static std::shared_ptr<Asset> from_bundle(AssetBundle& bundle, std::shared_ptr<ByteStream> stream);
    // The asset of a plain serialized file opened by path, read from the
    // file's current position. It gets an environment of its own, based in
    // the file's directory, and owns it. Nothing is parsed yet.
    static std::shared_ptr<Asset> from_file(std::shared_ptr<ByteStream> file);

    // Node name (UnityFS), entry name (UnityRaw), empty (UnityWeb) or path.
    StringValue name = std::string();
    // The bundle that holds this file; it owns the asset.
    AssetBundle* bundle = nullptr;
    // Resolves references to other files; outlives the asset.
    UnityEnvironment* environment = nullptr;
    // The environment of an asset made by from_file, which owns it; empty
    // for the assets of a bundle.
    std::shared_ptr<UnityEnvironment> own_environment;

    // The adds table as read: (ID, value) pairs.
    std::vector<std::pair<std::int64_t, std::int32_t>> adds;
    // Element 0 is this asset, then one entry per reference, in file order:
    // file index i of an object pointer means element i.
    std::vector<std::variant<Asset*, AssetRef>> asset_refs;
    // The tree used for each type ID met in the object table; null when
    // neither the file nor the default type metadata has one.
    std::map<std::int32_t, std::shared_ptr<const TypeTree>> types;
    // Type names by type ID, filled when objects are named.
    std::map<std::int32_t, std::string> typenames;
    // Whether object-table path IDs are 64-bit (flag of formats 7 to 13).
    bool long_object_ids = false;
    // The file's own type metadata.
    TypeMetadata tree;
    // Whether the header and tables have been parsed.
    bool loaded = false;

    // Header fields. Sizes and offsets are 32-bit in the file before format
    // 22 and 64-bit from it.
    std::uint32_t metadata_size = 0;
    std::int64_t file_size = 0;
    std::uint32_t format = 0;
    std::int64_t data_offset = 0;
    // The header's word (format 9 and later) or the byte that begins the
    // metadata (format 8 and earlier): 0 means the metadata and tables are
    // little-endian, anything else big-endian.
    std::optional<std::uint32_t> endianness;
    // Where the header's file size sits, from the base offset: a 32-bit
    // field, or from format 22 the wide header's 64-bit one (big-endian both).
    std::int64_t file_size_field = 0;

    // UnityFS only: the flags of the directory node that holds the file.
    std::optional<std::int32_t> node_flags;

    // True for files that hold raw bytes only, not objects. A UnityFS node
    // says so in its flags: every node without the serialized-file bit (such
    // as a scene's lighting data, "GI/…/….caw") is raw. Containers without
    // node flags go by name: streamed resources (".resource", ".resS") and
    // the managed assemblies that web-player bundles carry (".dll").
    // FormatError when such a name is not valid UTF-8.
    bool is_resource() const;

    // The object table, parsing the file first if it is not loaded yet.
    ObjectTable& objects();
    // The entries parsed so far, without parsing: after a failed parse, those
    // read before the failure.
    const ObjectTable& objects_parsed_so_far() const { return objects_; }

    // The reader through which every byte of this file is read.
    const BinaryReader& reader() const { return *reader_; }
    // Where this file begins in the reader's data.
    std::int64_t base_offset() const { return base_offset_; }
    // The bytes from this file's start to the end of the reader's data.
    std::int64_t readable_size() const { return reader_->size() - base_offset_; }
    // `size` bytes at `offset` from this file's start, into `out` (whose
    // memory is reused). FormatError, with the values, when they do not all
    // lie within readable_size().
    void read_at(std::int64_t offset, std::size_t size, Bytes& out) const;
    Bytes read_at(std::int64_t offset, std::size_t size) const;
    // The same as a run that shares the memory the reader holds the bytes in
    // (a decoded block, an in-memory file) when it can, else as a copy.
    SharedBytes shared_at(std::int64_t offset, std::size_t size) const;
    // Parses the header and tables. A failure is not undone: loaded stays
    // false and what was read before it stays. Failures carry the context
    // "reading asset 'name'" (and " of 'bundle path'").
    void load();
    // One object ID in this file's width: 64-bit from format 14, else 32-bit.
    std::int64_t read_id(BinaryReader& reader) const;
    // Files an object-table entry and picks the type tree of its type ID:
    // the file's own, else (once per type ID) the default tree of the
    // file's engine release.
    void register_object(ObjectInfo entry);
    // The asset that a path found in this asset's data names: a path holding
    // a colon is an archive URL for the environment's get_asset, any other a
    // file name for its get_asset_by_filename. Null only for an empty URL.
    Asset* get_asset(std::string_view path);

private:
    // FormatError, with the values, unless `size` bytes at `offset` lie
    // within readable_size().
    void check_readable(std::int64_t offset, std::size_t size) const;
    // Fails a read of `size` bytes at `offset` that got only `got` with
    // FormatError.
    [[noreturn]] void fail_short_read(std::int64_t offset, std::size_t size, std::size_t got) const;

    std::shared_ptr<BinaryReader> reader_;
    std::int64_t base_offset_ = 0;
    ObjectTable objects_;
    // Set while load runs, so that a lookup made during parsing (naming an
    // entry for a message) cannot start parsing the file again.
    bool loading_ = false;

    void read_header(BinaryReader& reader);
    void read_wide_header(BinaryReader& reader);
    // FormatError when the header's file size does not fit the data: a
    // plain file shorter than it was cut short; a wide header's file must
    // lie within the data and its data offset within the file.
    void check_file_size(const BinaryReader& reader) const;
    // Format 8 and earlier: moves to the metadata at the end of the file and
    // reads the endianness byte that begins it.
    void seek_metadata_at_end(BinaryReader& reader);
    void read_object_table(BinaryReader& reader);
    void read_adds_table(BinaryReader& reader);
    void read_reference_table(BinaryReader& reader);
    // Parses the header and tables; load adds where it happened to failures.
    void parse();
    // "asset 'name'", and " of 'bundle path'" for a bundle's asset.
    std::string describe_place() const;
    // The default tree of a class for the engine release that wrote this
    // file, or null after a warning to the environment.
    std::shared_ptr<const TypeTree> default_tree_or_warn(std::int32_t class_id) const;
};

}  // namespace cairn
