// Bundle containers (UnityFS, UnityRaw, UnityWeb) and the block storage that
// presents a UnityFS bundle's compressed data blocks as one decoded stream.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cairn/asset.hpp"
#include "cairn/enums.hpp"
#include "cairn/binary_reader.hpp"

namespace cairn {

class UnityEnvironment;

// One record of a UnityFS directory's block table.
struct ArchiveBlockInfo {
    ArchiveBlockInfo(std::int32_t uncompressed_size, std::int32_t compressed_size, std::int16_t flags);

    std::int32_t uncompressed_size;
    std::int32_t compressed_size;
    std::int16_t flags;

    // The kind named by the low six flag bits; FormatError for 5 to 63.
    CompressionType compression_type() const;
    bool compressed() const { return compression_type() != CompressionType::NONE; }

    // The most bytes the block's decoded data can take when `stored` of its
    // stored bytes are at hand: its declared size, bounded by what that many
    // stored bytes can decode to and by the most a block may hold. FormatError
    // for an unknown compression kind.
    std::size_t decoded_capacity(std::size_t stored) const;
    // Decodes the block's stored bytes straight into `out`, whose capacity is
    // at least decoded_capacity(stored.size()); out's size becomes the count
    // decoded: never more than `uncompressed_size`, fewer when the stored
    // bytes decode to less.
    void decompress(std::span<const std::uint8_t> stored, ByteBuffer& out) const;
    // Reads the block's stored bytes from `source` at its position in one
    // read and decodes them into a buffer: `spare` when it is large enough,
    // else a new one of the block's exact capacity. Plain blocks are read
    // straight into it; compressed ones stored in memory are decoded in
    // place, others go through `staging`.
    std::shared_ptr<ByteBuffer> load(ByteStream& source, ByteBuffer& staging, std::shared_ptr<ByteBuffer> spare) const;
};

// The concatenation of a UnityFS bundle's decoded data blocks as one
// seekable stream. Blocks are decoded on demand and exactly one decoded block
// is held at a time; a block that runs handed out still hold is shown again
// from their memory instead of being decoded anew.
class ArchiveBlockStorage final : public ByteStream {
public:
    // `stream` stands at the first block's stored bytes. Positions the storage
    // at 0, which loads the first non-empty block. Negative block sizes and
    // blocks larger than the whole file fail with FormatError.
    ArchiveBlockStorage(std::vector<ArchiveBlockInfo> blocks, std::shared_ptr<ByteStream> stream);

    const std::vector<ArchiveBlockInfo> blocks;
    // The bundle file's reader; its position moves whenever a block loads.
    const std::shared_ptr<ByteStream> stream;
    // File position of the first block's stored bytes.
    const std::int64_t basepos;
    // Total decoded size.
    const std::int64_t maxpos;

    // Copies up to n bytes from the cursor. EndOfDataError when a block's
    // decoded data ends before its declared end.
    std::size_t read_into(std::uint8_t* dst, std::size_t n) override;
    // Moves the cursor; a seek to the cursor itself does nothing.
    void seek(std::int64_t offset, int whence = 0) override;
    std::int64_t tell() const override { return cursor_; }
    std::int64_t size() const override { return maxpos; }
    std::string name() const override { return stream->name(); }
    // Up to n bytes from the cursor as a run sharing the held block's memory,
    // when they all lie in the held block; nothing, without moving, when they
    // do not. The block's memory is not reused while a run holds it.
    std::optional<SharedBytes> read_shared(std::size_t n) override;
    using ByteStream::read;

    // Index of the block whose decoded data is held, if any.
    std::optional<std::size_t> held_block() const { return current_block_; }

private:
    struct Placement {
        std::int64_t stored_offset;  // from basepos
        std::int64_t decoded_start;  // position of the block's first decoded byte
        std::int64_t decoded_end;
    };
    std::vector<Placement> placements_;
    std::int64_t cursor_ = 0;
    std::optional<std::size_t> current_block_;
    std::int64_t current_block_start_ = 0;
    std::shared_ptr<MemoryStream> current_stream_;
    // Stored bytes of the block being decoded, kept to reuse their memory.
    ByteBuffer staging_;
    // The held block's decoded data, shared with current_stream_ and with
    // the runs that read_shared handed out, and the index of the block it
    // holds (kept when the block is dropped, until the memory is reused).
    std::shared_ptr<ByteBuffer> decoded_;
    std::size_t decoded_block_ = 0;
    // Per block, the decoded data that runs of it were handed out from:
    // while any run holds it, returning to the block needs no decoding, and
    // objects read out of their data's order share one copy of each block
    // instead of holding one each.
    std::vector<std::weak_ptr<const ByteBuffer>> handed_out_;
    // The held block's decoded data, whichever of the above shows it.
    std::weak_ptr<const ByteBuffer> current_data_;
    // The blocks held last, oldest first, kept while they take no more than
    // kRecentBlockBytes together: reads that go back and forth between a few
    // blocks (pointers followed from one object into another part of the
    // data) then decode each of them once rather than at every return.
    static constexpr std::size_t kRecentBlockBytes = std::size_t{2} << 20;
    std::deque<std::pair<std::size_t, std::shared_ptr<const ByteBuffer>>> recent_;
    std::size_t recent_bytes_ = 0;

    void move_cursor(std::int64_t target);
    bool in_current_block(std::int64_t position) const;
    // Makes the block that holds `position` the current one, or holds none
    // when no block does.
    void seek_to_block(std::int64_t position);
    void drop_current_block();
    void load_block(std::size_t index);
    // The decoded data of a block held last, or null.
    std::shared_ptr<const ByteBuffer> recent_block(std::size_t index) const;
    // Keeps the block's decoded data among the blocks held last, dropping
    // the oldest beyond their budget; a block larger than the budget is
    // not kept.
    void keep_recent(std::size_t index, std::shared_ptr<const ByteBuffer> data);
    // EndOfDataError for a held block whose decoded data end before its
    // declared end.
    [[noreturn]] void fail_block_short() const;
};

// One node of a UnityFS directory: a file held in the decoded data blocks.
struct BundleNode {
    // Position in the decoded data blocks.
    std::int64_t offset = 0;
    std::int64_t size = 0;
    std::int32_t flags = 0;
    StringValue name = std::string();
};

// An asset-bundle file and the assets it holds.
class AssetBundle {
public:
    explicit AssetBundle(UnityEnvironment* environment);
    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

    UnityEnvironment* environment;
    // In directory order (UnityFS) or table order (UnityRaw, UnityWeb).
    std::vector<std::shared_ptr<Asset>> assets;
    std::string path;
    StringValue signature = std::string();
    std::int32_t format_version = 0;
    StringValue unity_version = std::string();
    StringValue generator_version = std::string();
    // UnityFS: the first node's name; UnityRaw and UnityWeb: the header's.
    std::optional<StringValue> name;
    // Signed 64-bit in UnityFS headers, unsigned 32-bit in the others.
    std::optional<std::int64_t> file_size;
    // UnityFS only.
    std::optional<std::uint32_t> ciblock_size;
    std::optional<std::uint32_t> uiblock_size;
    std::optional<std::array<std::uint8_t, 16>> guid;
    // The header's flags word.
    std::optional<std::uint32_t> flags;
    // The directory's nodes, in directory order: one per asset.
    std::vector<BundleNode> nodes;
    // UnityRaw and UnityWeb only.
    std::optional<std::int32_t> header_size;
    std::optional<std::int32_t> file_count;
    std::optional<std::int32_t> bundle_count;
    std::optional<std::uint32_t> bundle_size;               // format version 2 and later
    std::optional<std::uint32_t> uncompressed_bundle_size;  // format version 2 and later
    std::optional<std::uint32_t> compressed_file_size;      // format version 2, or header size 60 and more
    // Header size 60 and more, except in version 2 headers, which end before
    // it. Not needed to read the body: its file table comes first.
    std::optional<std::uint32_t> asset_header_size;

    // Reads the container from the file's position and creates the assets.
    void load(std::shared_ptr<ByteStream> file);

    bool is_unityfs() const;
    bool compressed() const;

    // UnityFS: the decoded data blocks that every asset reads through; null
    // for the other containers.
    const ArchiveBlockStorage* block_storage() const { return storage_.get(); }
    // Up to out.size() bytes of the decoded data blocks from `offset` into
    // `out`; the count read. FormatError when the bundle has no blocks.
    std::size_t read_data(std::int64_t offset, std::span<std::uint8_t> out) const;
    // The same as a value.
    Bytes read_data(std::int64_t offset, std::size_t size) const;

private:
    std::shared_ptr<ArchiveBlockStorage> storage_;

    // The common header and the container's own header fields.
    void read_header(BinaryReader& reader);
    // UnityRaw and UnityWeb: the fields after the common header, up to the
    // bundle's name.
    void read_raw_header(BinaryReader& reader);
    // The rest of the container, after its header.
    void load_unityfs(const std::shared_ptr<BinaryReader>& reader);
    void load_raw(const std::shared_ptr<BinaryReader>& reader);
    // UnityWeb: decodes the LZMA body from the reader's position to the end
    // of the file, leaving the reader there. The body starts with the table
    // of the files in it.
    std::shared_ptr<BinaryReader> decode_web_body(BinaryReader& file) const;
    // Reads ciblock_size bytes at the reader's position and decodes them as
    // the directory blob.
    Bytes read_compressed_data(BinaryReader& reader, CompressionType compression);

    // The block storage with its cursor at `offset`.
    ArchiveBlockStorage& storage_at(std::int64_t offset) const;
};

// "<AssetBundle 'name'>", or "<AssetBundle>" before a name is set.
std::string repr(const AssetBundle& bundle);

// True when `file` begins, from its position, with "Unity", as every bundle
// container does and no serialized asset file does. The position is kept.
bool is_bundle_file(ByteStream& file);

}  // namespace cairn
