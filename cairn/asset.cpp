/*
 * Reads one serialized file from its base offset in a stream: a big-endian header, then type
 * trees, an object table and further tables chosen by the format number. objects() parses on
 * demand, and loaded is set once that ends without an exception. The order of reads is fixed: the
 * format decides the layout, the byte order must be known before the type trees, and the trees
 * before the object entries that look them up. Later data reads take offsets from the file's
 * start, check them and seek afresh, since assets of one bundle can share a stream and its
 * position.
 */
#include "cairn/asset.hpp"

#include <filesystem>

#include "cairn/assetbundle.hpp"
#include "cairn/counts.hpp"
#include "cairn/default_trees.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/formats.hpp"
#include "cairn/unityfs_format.hpp"

namespace cairn {

namespace {

// Lower bounds of a record's size in any format, for checking counts.
constexpr std::int64_t min_object_record_bytes = 4 + 4 + 4 + 4;  // ID, offset, size, type
// Counts the ID at its narrow width of 4 bytes; a 64-bit ID makes the record longer, so the bound
// still holds.
constexpr std::int64_t min_adds_record_bytes = 4 + 4;
// An empty path still takes one byte for its terminator; between the two paths lie the 16 GUID
// bytes and the 4-byte type.
constexpr std::int64_t min_reference_record_bytes = 1 + 16 + 4 + 1;  // two empty paths
constexpr std::size_t wide_header_reserved_bytes = 8;

bool is_empty(const StringValue& value) {
    return std::visit([](const auto& v) { return v.empty(); }, value);
}

// The entry's printable form for a message raised while its asset is being
// parsed. Naming a script type decodes the object and may follow a pointer,
// which can fail this early; the engine class name then stands in.
std::string printable_while_parsing(const ObjectInfo& entry) {
    // Runs while the object table is still incomplete, so a lookup that comes back to this asset's
    // load is refused by parse. Catching that here keeps the caller's own message, such as the one
    // about a duplicate, from being replaced by the lookup's failure.
    try {
        return repr(entry);
    } catch (const Error&) {
        return "<" + UnityClass(entry.class_id) + " " + std::to_string(entry.class_id) + ">";
    }
}

}  // namespace

// ---- Guid, AssetRef ----

std::string Guid::text() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The dash goes in before the byte with this index, so 4, 2, 2, 2 and 6 bytes form the
        // groups. Each byte gives its high digit first: 0x3f becomes "3f".
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0xF];
    }
    return out;
}

void AssetRef::load(BinaryReader& reader) {
    asset_path = reader.read_string();
    const Bytes stored = reader.read_exact(guid.bytes.size());
    std::copy(stored.begin(), stored.end(), guid.bytes.begin());
    type = reader.read_int();
    file_path = reader.read_string();
}

Asset* AssetRef::resolve() const { return source->get_asset(string_bytes(file_path)); }

// ---- Asset ----

Asset::Asset() : Asset(std::make_shared<MemoryStream>(Bytes{}), 0) {}

// Element 0 of asset_refs is set here, so the references that parsing appends start at index 1. It
// and the type metadata are given this object's address, which is why the asset must stay where it
// was built.
Asset::Asset(std::shared_ptr<ByteStream> source, std::int64_t base_offset, Endian endian)
    : asset_refs{this},
      tree(this),
      reader_(std::make_shared<BinaryReader>(std::move(source), endian)),
      base_offset_(base_offset) {}

bool Asset::is_resource() const {
    // Flags win over the name when present, so a UnityFS node whose name is not valid UTF-8 can
    // still be classified.
    if (node_flags) return (*node_flags & unityfs::serialized_file_node) == 0;
    const auto* text = std::get_if<std::string>(&name);
    if (!text) throw FormatError("Asset name is not valid UTF-8: " + repr(name));
    return text->ends_with(".resource") || text->ends_with(".resS") || text->ends_with(".dll");
}

ObjectTable& Asset::objects() {
    if (!loaded) load();
    return objects_;
}

void Asset::fail_short_read(std::int64_t offset, std::size_t size, std::size_t got) const {
    throw FormatError("Data of " + repr(name) + " ends after " + std::to_string(got) + " of the " +
                      std::to_string(size) + " bytes at offset " + std::to_string(offset));
}

void Asset::check_readable(std::int64_t offset, std::size_t size) const {
    const std::int64_t readable = readable_size();
    // The offset is tested first, so the subtraction cannot go negative and the cast keeps its
    // value; adding offset and size instead could overflow. With 100 readable bytes, offset 90
    // accepts size 10 and rejects 11, and offset 100 accepts only size 0.
    if (offset < 0 || offset > readable || size > static_cast<std::uint64_t>(readable - offset)) {
        throw FormatError(std::to_string(size) + " bytes at offset " + std::to_string(offset) + " of " + repr(name) +
                          " lie outside the " + std::to_string(readable) + " bytes it holds");
    }
}

void Asset::read_at(std::int64_t offset, std::size_t size, Bytes& out) const {
    check_readable(offset, size);
    reader_->seek(base_offset_ + offset);
    out.resize(size);
    const std::size_t got = reader_->read_into(out.data(), size);
    // The range check relies on the size the stream reports; the stream may still deliver less
    // than that.
    if (got != size) fail_short_read(offset, size, got);
}

Bytes Asset::read_at(std::int64_t offset, std::size_t size) const {
    Bytes out;
    read_at(offset, size, out);
    return out;
}

SharedBytes Asset::shared_at(std::int64_t offset, std::size_t size) const {
    check_readable(offset, size);
    reader_->seek(base_offset_ + offset);
    // A run shorter than asked is discarded in favour of the copy below, so callers get exactly
    // `size` bytes or an exception.
    if (auto run = reader_->read_shared(size); run && run->size() == size) return std::move(*run);
    // A copy into memory that the read fills, never zero-filled first.
    auto copy = std::make_shared<ByteBuffer>(size);
    // A short run has already moved the position forward, so the copy must seek back to the start.
    reader_->seek(base_offset_ + offset);
    const std::size_t got = reader_->read_into(copy->room().data(), size);
    if (got != size) fail_short_read(offset, size, got);
    copy->set_size(size);
    return SharedBytes(std::shared_ptr<const ByteBuffer>(std::move(copy)));
}

std::shared_ptr<Asset> Asset::from_file(std::shared_ptr<ByteStream> file) {
    // Name and position are taken before the stream is moved into the asset; afterwards `file` is
    // empty.
    const std::string path = file->name();
    const std::int64_t start = file->tell();
    auto asset = std::make_shared<Asset>(std::move(file), start);
    asset->name = path;
    // A bare file name has an empty parent path, which stands for the current directory.
    const std::string directory = std::filesystem::path(path).parent_path().string();
    asset->own_environment = std::make_shared<UnityEnvironment>(absolute_form(directory.empty() ? "." : directory));
    asset->environment = asset->own_environment.get();
    return asset;
}

Asset* Asset::get_asset(std::string_view path) {
    if (!environment)
        throw NotFoundError("Asset " + repr(name) + " has no environment in which to look up " + repr(path));
    if (path.find(':') != std::string_view::npos) return environment->get_asset(path);
    return &environment->get_asset_by_filename(std::string(path));
}

void Asset::load() {
    // A resource file or an assembly holds raw bytes only.
    if (is_resource()) {
        // Counts as loaded with an empty object table, so objects() does not come back here on
        // every call.
        loaded = true;
        return;
    }
    with_context([&] { return "reading " + describe_place(); }, [&] { parse(); });
}

std::string Asset::describe_place() const {
    std::string place = "asset " + repr(name);
    if (bundle) place += " of " + repr(bundle->path);
    return place;
}

void Asset::parse() {
    if (loading_) throw FormatError("Asset " + repr(name) + " was needed while it was being parsed");
    loading_ = true;
    // The destructor clears the flag on an exception too; otherwise a failed parse would make
    // every later attempt look like a nested one.
    struct ParsingDone {
        bool& flag;
        ~ParsingDone() { flag = false; }
    } parsing_done{loading_};
    BinaryReader& reader = *reader_;
    reader.seek(base_offset_);
    // Set explicitly because the reader may have been created little-endian, and the header is
    // big-endian whatever follows it.
    reader.endian = Endian::Big;
    read_header(reader);
    // Must come before the byte order is chosen: in these formats the endianness value is the
    // first byte of the metadata, not part of the header.
    if (formats::has_metadata_at_end(format)) seek_metadata_at_end(reader);
    // The metadata, the tables, and every later read of the file are in
    // the file's byte order.
    if (endianness == 0u) reader.endian = Endian::Little;
    // Loaded before the object table, because register_object searches these trees for each
    // entry's type ID.
    tree.load(reader);
    if (formats::has_long_object_ids_flag(format)) long_object_ids = reader.read_uint() != 0;
    read_object_table(reader);
    if (formats::has_adds_table(format)) read_adds_table(reader);
    if (formats::has_reference_table(format)) read_reference_table(reader);
    if (formats::has_reference_types(format)) tree.load_reference_types(reader);
    // The tables are followed by a string that must be empty. Anything else fails the parse, with
    // the string itself as the message.
    const StringValue trailing = reader.read_string();
    if (!is_empty(trailing)) throw FormatError(repr(trailing));
    loaded = true;
}

void Asset::read_header(BinaryReader& reader) {
    metadata_size = reader.read_uint();
    file_size_field = reader.tell() - base_offset_;
    file_size = reader.read_uint();
    format = reader.read_uint();
    data_offset = reader.read_uint();
    // Checked before anything more is read, since the layout of the remaining header depends on
    // the format.
    if (!formats::is_supported(format))
        throw UnsupportedError("Unsupported serialized file format: " + std::to_string(format));
    if (formats::has_endianness_word(format)) endianness = reader.read_uint();
    if (formats::has_wide_header(format)) read_wide_header(reader);
    check_file_size(reader);
}

void Asset::read_wide_header(BinaryReader& reader) {
    metadata_size = reader.read_uint();
    // Replaces the position noted by read_header. Four 32-bit words, the endianness word and this
    // second metadata size come first, so the field sits at 16 + 4 + 4 = 24, where the narrow
    // header has it at 4.
    file_size_field = reader.tell() - base_offset_;
    file_size = reader.read_int64();
    data_offset = reader.read_int64();
    reader.read_exact(wide_header_reserved_bytes);
}

void Asset::check_file_size(const BinaryReader& reader) const {
    // For a bundle's asset this runs to the end of the shared data, so it can include the files
    // that follow.
    const std::int64_t available = reader.size() - base_offset_;
    // A file of its own on disk is the whole serialized file: when it is
    // shorter than its header says, it was cut short.
    if (!bundle && file_size > available) {
        throw FormatError("Serialized file " + repr(name) + " is cut short: " + grouped_digits(available) + " of " +
                          grouped_digits(file_size) + " bytes");
    }
    if (!formats::has_wide_header(format)) return;
    // The file must lie within the data it is read from, and its objects'
    // data within the file.
    if (file_size < 0 || file_size > available) {
        throw FormatError("Serialized file size " + std::to_string(file_size) + " is outside the " +
                          std::to_string(available) + " bytes of data");
    }
    // An offset equal to the file size is accepted: the object data is then empty.
    if (data_offset < 0 || data_offset > file_size) {
        throw FormatError("Serialized data offset " + std::to_string(data_offset) + " is outside the file's " +
                          std::to_string(file_size) + " bytes");
    }
}

void Asset::seek_metadata_at_end(BinaryReader& reader) {
    if (metadata_size > file_size) {
        throw FormatError("Serialized metadata size " + std::to_string(metadata_size) + " exceeds the file size " +
                          std::to_string(file_size));
    }
    // The check above keeps this position from falling before the file's start. With a file size
    // of 1000 and a metadata size of 200, it is 800 bytes past the base offset.
    reader.seek(base_offset_ + file_size - metadata_size);
    endianness = reader.read_ubyte();
}

void Asset::read_object_table(BinaryReader& reader) {
    const std::uint32_t count = reader.read_uint();
    // Rejects a corrupt count before the loop starts: 1000 objects need at least 16000 more bytes.
    check_count(reader, count, min_object_record_bytes, "Object");
    for (std::uint32_t i = 0; i < count; ++i) {
        if (formats::aligns_table_records(format)) reader.align();
        ObjectInfo entry(this);
        entry.load(reader);
        register_object(std::move(entry));
    }
}

void Asset::read_adds_table(BinaryReader& reader) {
    const std::uint32_t count = reader.read_uint();
    check_count(reader, count, min_adds_record_bytes, "Adds");
    for (std::uint32_t i = 0; i < count; ++i) {
        if (formats::aligns_table_records(format)) reader.align();
        // Read in a statement of its own because C++ leaves the evaluation order of function
        // arguments open; inside the call below, the value could be read before the ID.
        const std::int64_t id = read_id(reader);
        adds.emplace_back(id, reader.read_int());
    }
}

void Asset::read_reference_table(BinaryReader& reader) {
    const std::uint32_t count = reader.read_uint();
    check_count(reader, count, min_reference_record_bytes, "Reference");
    for (std::uint32_t i = 0; i < count; ++i) {
        AssetRef ref(this);
        ref.load(reader);
        asset_refs.emplace_back(std::move(ref));
    }
}

std::int64_t Asset::read_id(BinaryReader& reader) const {
    // A 32-bit ID is widened with its sign, so -1 stays -1 in either width.
    return formats::has_64bit_object_ids(format) ? reader.read_int64() : reader.read_int();
}

void Asset::register_object(ObjectInfo entry) {
    // A default tree is looked up once per type ID. A null result is stored as well, so a missing
    // tree is warned about once and not for every object of that type.
    if (auto own = tree.type_trees.find(entry.type_id); own != tree.type_trees.end())
        types[entry.type_id] = own->second;
    else if (!types.contains(entry.type_id))
        types[entry.type_id] = default_tree_or_warn(entry.class_id);

    // Must precede the insert, which moves the entry away while the message still needs it.
    if (objects_.contains(entry.path_id)) {
        throw FormatError("Duplicate asset object: " + printable_while_parsing(entry) +
                          " (path_id=" + repr(entry.path_id) + ")");
    }
    objects_.insert(std::move(entry));
}

std::shared_ptr<const TypeTree> Asset::default_tree_or_warn(std::int32_t class_id) const {
    // A missing tree comes back as null, with a warning when there is an environment to take it,
    // so the remaining entries can still be registered.
    auto tree = default_tree_for(*this, class_id);
    // Not a failure: only reading such an object fails, later.
    if (!tree && environment)
        environment->warn(std::to_string(class_id) + " absent from " +
                          std::string(default_tree_set(engine_version_of(*this)).file_name));
    return tree;
}

}  // namespace cairn
