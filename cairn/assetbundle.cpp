#include "cairn/assetbundle.hpp"

#include <algorithm>
#include <utility>

#include "cairn/counts.hpp"
#include "cairn/decompression.hpp"
#include "cairn/errors.hpp"
#include "cairn/unityfs_format.hpp"

namespace cairn {

namespace {

// ---- Format constants ----

constexpr std::string_view kMagic = "Unity";
constexpr std::string_view kUnityRaw = "UnityRaw";
constexpr std::string_view kUnityWeb = "UnityWeb";

// Smallest encodings of a directory node and of a UnityRaw entry, used to
// reject counts that the remaining bytes cannot hold.
constexpr std::size_t kMinNodeRecordSize = 8 + 8 + 4 + 1;
constexpr std::size_t kMinRawEntrySize = 1 + 4 + 4;

// UnityRaw and UnityWeb headers of this size and more carry the compressed
// file size and the asset header size.
constexpr std::int32_t kHeaderSizeWithAssetHeader = 60;
// Headers of container version 2 (engine 3.x) hold the level's stored and
// decoded sizes and end with the complete file size: they never carry the
// asset header size, whatever their size.
constexpr std::int32_t kVersionEndingWithFileSize = 2;

// The level's stored and decoded sizes.
bool has_level_sizes(std::int32_t version) { return version >= kVersionEndingWithFileSize; }
bool has_complete_file_size(std::int32_t version, std::int32_t header_size) {
    return version == kVersionEndingWithFileSize || header_size >= kHeaderSizeWithAssetHeader;
}
bool has_asset_header_size(std::int32_t version, std::int32_t header_size) {
    return version != kVersionEndingWithFileSize && header_size >= kHeaderSizeWithAssetHeader;
}
// UnityWeb headers before format version 3 declare no decoded body size;
// their bodies are bounded by this.
constexpr std::size_t kUndeclaredWebBodyLimit = std::size_t{512} << 20;

// The most that one compressed block, the directory or a UnityWeb body may
// decode to. Engine bundles keep blocks far smaller (LZ4 blocks hold 128 KiB,
// a single LZMA block the whole data of a bundle), while a few hostile bytes
// could otherwise declare, and really decode to, up to 2 GiB per block.
constexpr std::size_t kMaxDecodedSize = std::size_t{1} << 30;

// An LZMA block starts with a properties byte and a little-endian
// dictionary size.
constexpr std::size_t kLzmaHeaderSize = 5;

// ---- Parsing helpers ----

bool holds_text(const StringValue& value, std::string_view text) {
    const auto* s = std::get_if<std::string>(&value);
    return s && *s == text;
}

std::string unimplemented(CompressionType kind) { return "Unimplemented compression method: " + repr(kind); }

// A record count of a bundle table: signed in the file, zero or less meaning
// none, and checked against what the remaining bytes can hold.
std::size_t record_count(std::int32_t count, const ByteStream& data, std::int64_t min_record_size,
                         std::string_view what) {
    if (count <= 0) return 0;
    check_count(data, count, min_record_size, what);
    return static_cast<std::size_t>(count);
}

LzmaProperties lzma_properties(std::uint8_t byte) {
    const std::uint32_t rest = byte / 9u;
    return {byte % 9u, rest % 5u, rest / 5u};
}

struct Directory {
    std::array<std::uint8_t, 16> guid;
    std::vector<ArchiveBlockInfo> blocks;
    std::vector<BundleNode> nodes;
};

Directory parse_directory(Bytes blob, const std::string& path) {
    BinaryReader reader(std::make_shared<MemoryStream>(std::move(blob), path + " (directory)"), Endian::Big);
    Directory directory;
    const Bytes guid = reader.read_exact(unityfs::guid_size);
    std::copy(guid.begin(), guid.end(), directory.guid.begin());

    const std::size_t block_count = record_count(reader.read_int(), reader, unityfs::block_record_size, "Block");
    directory.blocks.reserve(block_count);
    for (std::size_t i = 0; i < block_count; ++i) {
        const std::int32_t uncompressed_size = reader.read_int();
        const std::int32_t compressed_size = reader.read_int();
        directory.blocks.emplace_back(uncompressed_size, compressed_size, reader.read_int16());
    }

    const std::size_t node_count = record_count(reader.read_int(), reader, kMinNodeRecordSize, "Node");
    directory.nodes.reserve(node_count);
    for (std::size_t i = 0; i < node_count; ++i) {
        BundleNode node;
        node.offset = reader.read_int64();
        node.size = reader.read_int64();
        node.flags = reader.read_int();
        node.name = reader.read_string();
        directory.nodes.push_back(std::move(node));
    }
    return directory;
}

// Rejects block sizes that no file could hold before anything is read or
// reserved for them.
std::vector<ArchiveBlockInfo> checked_blocks(std::vector<ArchiveBlockInfo> blocks, const ByteStream& file) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        if (block.uncompressed_size < 0 || block.compressed_size < 0) {
            throw FormatError("Block " + std::to_string(i) + " has a negative size (uncompressed " +
                              std::to_string(block.uncompressed_size) + ", compressed " +
                              std::to_string(block.compressed_size) + ")");
        }
        if (block.compressed_size > file.size()) {
            throw FormatError("Block " + std::to_string(i) + " stores " + std::to_string(block.compressed_size) +
                              " bytes, more than the whole file " + repr(file.name()) + " (" +
                              std::to_string(file.size()) + " bytes)");
        }
    }
    return blocks;
}

std::int64_t total_decoded_size(const std::vector<ArchiveBlockInfo>& blocks) {
    std::int64_t total = 0;
    for (const auto& block : blocks) total += block.uncompressed_size;
    return total;
}

// A bundle's header declares the size of the whole file. A file shorter than
// that was cut short (a download or a copy that stopped) and is reported as
// such, with both sizes, before a read fails somewhere inside its data.
void require_whole_file(const ByteStream& file, std::int64_t declared_size, const std::string& path) {
    if (file.size() >= declared_size) return;
    throw FormatError("Bundle " + repr(path) + " is cut short: " + grouped_digits(file.size()) + " of " +
                      grouped_digits(declared_size) + " bytes");
}

// Reads up to `count` bytes in one read into `buffer`, whose size becomes the
// count read; memory is reserved only for what the source still has, and
// reused when the buffer already has room.
void read_stored(ByteStream& source, std::size_t count, ByteBuffer& buffer) {
    const std::size_t wanted = std::min(count, static_cast<std::size_t>(source.remaining()));
    if (buffer.capacity() < wanted) buffer = ByteBuffer(wanted);
    buffer.set_size(source.read_into(buffer.room().data(), wanted));
}

}  // namespace

// ---- ArchiveBlockInfo ----

ArchiveBlockInfo::ArchiveBlockInfo(std::int32_t uncompressed_size_, std::int32_t compressed_size_, std::int16_t flags_)
    : uncompressed_size(uncompressed_size_), compressed_size(compressed_size_), flags(flags_) {}

CompressionType ArchiveBlockInfo::compression_type() const {
    return to_CompressionType(static_cast<std::uint16_t>(flags) & unityfs::compression_mask);
}

std::size_t ArchiveBlockInfo::decoded_capacity(std::size_t stored) const {
    const auto declared = static_cast<std::size_t>(std::max(uncompressed_size, 0));
    const std::size_t limit = std::min(declared, kMaxDecodedSize);
    switch (compression_type()) {
    // The stored bytes themselves are in memory already: no bound beyond them.
    case CompressionType::NONE: return std::min(declared, stored);
    case CompressionType::LZMA: return std::min(limit, lzma_max_decoded_size(stored));
    case CompressionType::LZ4:
    case CompressionType::LZ4HC: return std::min(limit, lz4_max_decoded_size(stored));
    default: return 0;
    }
}

void ArchiveBlockInfo::decompress(std::span<const std::uint8_t> stored, ByteBuffer& out) const {
    const std::span<std::uint8_t> room = out.room().first(std::min(out.capacity(), decoded_capacity(stored.size())));
    const CompressionType kind = compression_type();
    switch (kind) {
    case CompressionType::NONE:
        std::copy_n(stored.begin(), room.size(), room.begin());
        out.set_size(room.size());
        return;
    case CompressionType::LZMA: {
        if (stored.size() < kLzmaHeaderSize) {
            throw FormatError("LZMA block of " + std::to_string(stored.size()) +
                              " stored bytes is shorter than its 5-byte header");
        }
        BinaryReader header(std::make_shared<MemoryStream>(Bytes(stored.begin(), stored.begin() + kLzmaHeaderSize)));
        const LzmaProperties properties = lzma_properties(header.read_ubyte());
        const std::uint32_t dictionary_size = header.read_uint();
        out.set_size(lzma_raw_decompress(stored.subspan(kLzmaHeaderSize), properties, dictionary_size, room));
        if (out.size() == kMaxDecodedSize && uncompressed_size > 0 &&
            static_cast<std::size_t>(uncompressed_size) > kMaxDecodedSize) {
            throw FormatError("LZMA block declared as " + std::to_string(uncompressed_size) +
                              " bytes decodes to more than " + std::to_string(kMaxDecodedSize) +
                              " bytes, the most a block may hold");
        }
        return;
    }
    case CompressionType::LZ4:
    case CompressionType::LZ4HC: out.set_size(lz4_decompress(stored, room)); return;
    default: throw UnsupportedError(unimplemented(kind));
    }
}

namespace {

// `spare` when it can hold `capacity` bytes, else a new buffer of exactly
// that capacity.
std::shared_ptr<ByteBuffer> buffer_for(std::size_t capacity, std::shared_ptr<ByteBuffer> spare) {
    if (spare && spare->capacity() >= capacity) return spare;
    return std::make_shared<ByteBuffer>(capacity);
}

}  // namespace

std::shared_ptr<ByteBuffer> ArchiveBlockInfo::load(ByteStream& source, ByteBuffer& staging,
                                                   std::shared_ptr<ByteBuffer> spare) const {
    if (!compressed()) {
        // The stored bytes are the data; nothing past the declared size is
        // ever read.
        const std::size_t capacity = decoded_capacity(std::min(static_cast<std::size_t>(std::max(compressed_size, 0)),
                                                               static_cast<std::size_t>(source.remaining())));
        auto out = buffer_for(capacity, std::move(spare));
        read_stored(source, capacity, *out);
        return out;
    }
    // Stored bytes that the source holds in memory are decoded in place.
    std::span<const std::uint8_t> stored;
    if (const auto view = source.read_view(static_cast<std::size_t>(compressed_size))) {
        stored = *view;
    } else {
        read_stored(source, static_cast<std::size_t>(compressed_size), staging);
        stored = staging.bytes();
    }
    auto out = buffer_for(decoded_capacity(stored.size()), std::move(spare));
    decompress(stored, *out);
    return out;
}

// ---- ArchiveBlockStorage ----

ArchiveBlockStorage::ArchiveBlockStorage(std::vector<ArchiveBlockInfo> blocks_, std::shared_ptr<ByteStream> stream_)
    : blocks(checked_blocks(std::move(blocks_), *stream_)),
      stream(std::move(stream_)),
      basepos(stream->tell()),
      maxpos(total_decoded_size(blocks)),
      current_stream_(std::make_shared<MemoryStream>(SharedBytes())),
      handed_out_(blocks.size()) {
    placements_.reserve(blocks.size());
    std::int64_t stored_offset = 0, decoded_start = 0;
    for (const auto& block : blocks) {
        placements_.push_back({stored_offset, decoded_start, decoded_start + block.uncompressed_size});
        stored_offset += block.compressed_size;
        decoded_start += block.uncompressed_size;
    }
    move_cursor(0);
}

bool ArchiveBlockStorage::in_current_block(std::int64_t position) const {
    if (!current_block_) return false;
    return current_block_start_ <= position &&
           position < current_block_start_ + blocks[*current_block_].uncompressed_size;
}

void ArchiveBlockStorage::drop_current_block() {
    current_block_.reset();
    current_stream_ = std::make_shared<MemoryStream>(SharedBytes());
}

std::shared_ptr<const ByteBuffer> ArchiveBlockStorage::recent_block(std::size_t index) const {
    const auto found = std::ranges::find(recent_, index, &decltype(recent_)::value_type::first);
    return found == recent_.end() ? nullptr : found->second;
}

void ArchiveBlockStorage::keep_recent(std::size_t index, std::shared_ptr<const ByteBuffer> data) {
    const auto found = std::ranges::find(recent_, index, &decltype(recent_)::value_type::first);
    if (found != recent_.end()) {
        recent_bytes_ -= found->second->size();
        recent_.erase(found);
    }
    if (data->size() > kRecentBlockBytes) return;
    recent_bytes_ += data->size();
    recent_.emplace_back(index, std::move(data));
    while (recent_bytes_ > kRecentBlockBytes) {
        recent_bytes_ -= recent_.front().second->size();
        recent_.pop_front();
    }
}

void ArchiveBlockStorage::load_block(std::size_t index) {
    std::shared_ptr<const ByteBuffer> held = handed_out_[index].lock();
    if (!held) held = recent_block(index);
    if (!held) {
        stream->seek(basepos + placements_[index].stored_offset);
        // The decoded buffer is reused unless a run handed out still holds
        // it; reused, it no longer shows the block it held.
        std::shared_ptr<ByteBuffer> spare = std::exchange(decoded_, nullptr);
        if (spare.use_count() > 1)
            spare.reset();
        else if (spare)
            handed_out_[decoded_block_].reset();
        decoded_ = blocks[index].load(*stream, staging_, std::move(spare));
        decoded_block_ = index;
        held = decoded_;
    }
    keep_recent(index, held);
    current_data_ = held;
    current_stream_ = std::make_shared<MemoryStream>(SharedBytes(std::move(held)));
    current_block_ = index;
}

void ArchiveBlockStorage::seek_to_block(std::int64_t position) {
    // Dropped first, so that a block that fails to load never leaves the
    // previous block's data standing in for it.
    drop_current_block();
    // The first block whose decoded end lies past the position; empty blocks
    // end where their predecessor ends and so are never chosen.
    const auto found =
        std::upper_bound(placements_.begin(), placements_.end(), position,
                         [](std::int64_t p, const Placement& placement) { return p < placement.decoded_end; });
    if (found == placements_.end()) return;
    current_block_start_ = found->decoded_start;
    load_block(static_cast<std::size_t>(found - placements_.begin()));
}

void ArchiveBlockStorage::move_cursor(std::int64_t target) {
    cursor_ = target;
    if (target < 0) throw FormatError("Seek to negative position " + std::to_string(target) + " in " + repr(name()));
    if (!in_current_block(target)) seek_to_block(target);
    current_stream_->seek(target - current_block_start_);
}

void ArchiveBlockStorage::seek(std::int64_t offset, int whence) {
    const std::int64_t target = seek_target(offset, whence, cursor_, maxpos);
    if (target != cursor_) move_cursor(target);
}

std::optional<SharedBytes> ArchiveBlockStorage::read_shared(std::size_t n) {
    // A block's decoded data never runs past its declared end, so bytes that
    // its stream still holds all belong to it.
    if (!in_current_block(cursor_) || static_cast<std::size_t>(current_stream_->remaining()) < n) return std::nullopt;
    auto run = current_stream_->read_shared(n);
    cursor_ += static_cast<std::int64_t>(run->size());
    handed_out_[*current_block_] = current_data_;
    return run;
}

std::size_t ArchiveBlockStorage::read_into(std::uint8_t* dst, std::size_t n) {
    if (cursor_ < 0) throw FormatError("Read at negative position " + std::to_string(cursor_) + " in " + repr(name()));
    std::size_t total = 0;
    while (n > 0 && cursor_ < maxpos) {
        if (!in_current_block(cursor_)) {
            seek_to_block(cursor_);
            current_stream_->seek(cursor_ - current_block_start_);
        }
        // Never past the block's declared end: what lies beyond belongs to
        // the next block.
        const auto left_in_block =
            static_cast<std::size_t>(current_block_start_ + blocks[*current_block_].uncompressed_size - cursor_);
        const std::size_t got = current_stream_->read_into(dst + total, std::min(n, left_in_block));
        if (got == 0) fail_block_short();
        n -= got;
        total += got;
        cursor_ += static_cast<std::int64_t>(got);
    }
    return total;
}

void ArchiveBlockStorage::fail_block_short() const {
    const std::size_t index = *current_block_;
    throw EndOfDataError("Block " + std::to_string(index) + " of " + repr(name()) + " holds " +
                         grouped_digits(current_stream_->size()) + " decoded bytes, fewer than the " +
                         grouped_digits(blocks[index].uncompressed_size) + " it declares");
}

// ---- AssetBundle ----

AssetBundle::AssetBundle(UnityEnvironment* environment_) : environment(environment_) {}

bool AssetBundle::is_unityfs() const { return holds_text(signature, unityfs::signature); }

bool AssetBundle::compressed() const { return holds_text(signature, kUnityWeb); }

void AssetBundle::load(std::shared_ptr<ByteStream> file) {
    path = file->name();
    auto reader = std::make_shared<BinaryReader>(std::move(file), Endian::Big);
    if (!is_bundle_file(*reader)) throw UnsupportedError("File does not start with b'Unity': " + repr(path));
    // A file that ends inside its header has no size field to compare: the
    // failure names the header instead.
    with_context([&] { return "reading the header of bundle " + repr(path); }, [&] { read_header(*reader); });
    // UnityRaw and UnityWeb headers that give the complete size give it in
    // the compressed file size; their first size field counts only the bytes
    // that must arrive before the first level can be read.
    const std::optional<std::int64_t> whole_size =
        is_unityfs() ? file_size : std::optional<std::int64_t>(compressed_file_size);
    if (whole_size) require_whole_file(*reader, *whole_size, path);
    if (is_unityfs())
        load_unityfs(reader);
    else
        load_raw(reader);
}

void AssetBundle::read_header(BinaryReader& reader) {
    signature = reader.read_string();
    format_version = reader.read_int();
    unity_version = reader.read_string();
    generator_version = reader.read_string();
    if (is_unityfs()) {
        file_size = reader.read_int64();
        ciblock_size = reader.read_uint();
        uiblock_size = reader.read_uint();
        flags = reader.read_uint();
    } else if (holds_text(signature, kUnityRaw) || holds_text(signature, kUnityWeb)) {
        read_raw_header(reader);
    } else {
        throw UnsupportedError("Unrecognized file signature " + repr(signature) + " in " + repr(path));
    }
}

void AssetBundle::read_raw_header(BinaryReader& reader) {
    file_size = reader.read_uint();
    header_size = reader.read_int();
    file_count = reader.read_int();
    bundle_count = reader.read_int();
    if (has_level_sizes(format_version)) {
        bundle_size = reader.read_uint();
        uncompressed_bundle_size = reader.read_uint();
    }
    if (has_complete_file_size(format_version, *header_size)) compressed_file_size = reader.read_uint();
    if (has_asset_header_size(format_version, *header_size)) asset_header_size = reader.read_uint();
    reader.read_int();
    reader.read_ubyte();
    name = reader.read_string();
}

ArchiveBlockStorage& AssetBundle::storage_at(std::int64_t offset) const {
    if (!storage_) throw FormatError(repr(path) + " has no data blocks to read");
    storage_->seek(offset);
    return *storage_;
}

std::size_t AssetBundle::read_data(std::int64_t offset, std::span<std::uint8_t> out) const {
    return storage_at(offset).read_into(out.data(), out.size());
}

Bytes AssetBundle::read_data(std::int64_t offset, std::size_t size) const { return storage_at(offset).read(size); }

Bytes AssetBundle::read_compressed_data(BinaryReader& reader, CompressionType compression) {
    if (compression != CompressionType::NONE && compression != CompressionType::LZ4 &&
        compression != CompressionType::LZ4HC)
        throw UnsupportedError(unimplemented(compression));
    Bytes stored = reader.read_exact(*ciblock_size);
    if (compression == CompressionType::NONE) return stored;
    if (*uiblock_size > kMaxDecodedSize) {
        throw FormatError("Directory of " + repr(path) + " declares " + std::to_string(*uiblock_size) +
                          " decoded bytes, more than the " + std::to_string(kMaxDecodedSize) + " a directory may hold");
    }
    return lz4_decompress(stored, *uiblock_size);
}

void AssetBundle::load_unityfs(const std::shared_ptr<BinaryReader>& reader) {
    const CompressionType compression = to_CompressionType(*flags & unityfs::compression_mask);
    if (unityfs::pads_after_header(format_version)) reader->align(unityfs::padding);

    Bytes blob;
    if (*flags & unityfs::directory_at_end) {
        const std::int64_t blocks_start = reader->tell();
        reader->seek(-static_cast<std::int64_t>(*ciblock_size), 2);
        blob = read_compressed_data(*reader, compression);
        reader->seek(blocks_start);
    } else {
        blob = read_compressed_data(*reader, compression);
    }
    if (*flags & unityfs::blocks_padded) reader->align(unityfs::padding);

    Directory directory = parse_directory(std::move(blob), path);
    guid = directory.guid;
    storage_ = std::make_shared<ArchiveBlockStorage>(std::move(directory.blocks), reader);
    nodes = std::move(directory.nodes);
    for (const auto& node : nodes) {
        storage_->seek(node.offset);
        auto asset = Asset::from_bundle(*this, storage_);
        asset->name = node.name;
        asset->node_flags = node.flags;
        assets.push_back(std::move(asset));
    }
    if (assets.empty()) throw NotFoundError("The directory of " + repr(path) + " lists no nodes");
    name = assets.front()->name;
}

void AssetBundle::load_raw(const std::shared_ptr<BinaryReader>& reader) {
    reader->seek(*header_size);
    // UnityRaw lists its files in a table at header_size of the file,
    // UnityWeb in a table of the same kind at the start of its decoded body.
    const std::shared_ptr<BinaryReader> table = compressed() ? decode_web_body(*reader) : reader;
    const std::size_t count = record_count(table->read_int(), *table, kMinRawEntrySize, "Asset");
    for (std::size_t i = 0; i < count; ++i) assets.push_back(Asset::from_bundle(*this, table));
}

std::shared_ptr<BinaryReader> AssetBundle::decode_web_body(BinaryReader& file) const {
    const std::int64_t body_start = file.tell();
    Bytes body = lzma_decompress(
        file.read(),
        std::min<std::size_t>(uncompressed_bundle_size.value_or(kUndeclaredWebBodyLimit), kMaxDecodedSize));
    file.seek(body_start);
    return std::make_shared<BinaryReader>(std::make_shared<MemoryStream>(std::move(body), path), Endian::Big);
}

std::string repr(const AssetBundle& bundle) {
    return bundle.name ? "<AssetBundle " + repr(*bundle.name) + ">" : "<AssetBundle>";
}

bool is_bundle_file(ByteStream& file) {
    const std::int64_t start = file.tell();
    const Bytes magic = file.read(kMagic.size());
    file.seek(start);
    return std::equal(magic.begin(), magic.end(), kMagic.begin(), kMagic.end());
}

// ---- Asset::from_bundle ----

namespace {

struct RawEntry {
    StringValue name;
    std::int64_t base_offset;
};

// An entry of a UnityRaw or UnityWeb file table: name, data offset from the
// table's start, data size. The table starts at the bundle's header size in
// a UnityRaw file and at the start of a UnityWeb file's decoded body.
RawEntry read_raw_entry(const AssetBundle& bundle, const std::shared_ptr<ByteStream>& table) {
    BinaryReader reader(table, Endian::Big);
    RawEntry entry{reader.read_string(), 0};
    const std::uint32_t offset = reader.read_uint();
    reader.read_uint();  // size, not needed
    const std::int64_t table_start = bundle.compressed() ? 0 : *bundle.header_size;
    entry.base_offset = table_start + offset;
    return entry;
}

}  // namespace

std::shared_ptr<Asset> Asset::from_bundle(AssetBundle& bundle, std::shared_ptr<ByteStream> stream) {
    std::shared_ptr<Asset> asset;
    if (bundle.is_unityfs()) {
        const std::int64_t start = stream->tell();
        asset = std::make_shared<Asset>(std::move(stream), start, Endian::Big);
    } else {
        RawEntry entry = read_raw_entry(bundle, stream);
        asset = std::make_shared<Asset>(std::move(stream), entry.base_offset, Endian::Big);
        asset->name = std::move(entry.name);
    }
    asset->bundle = &bundle;
    asset->environment = bundle.environment;
    return asset;
}

}  // namespace cairn
