/*
 * Builds a copy of a UnityFS donor bundle with some objects' data replaced and some nodes renamed,
 * and reads the copy back before it gets its final name. write_bundle drives it: refusals come
 * first, then the layout, whose segments for_each_piece feeds to the BlockEncoder. The finished
 * blocks give the sizes that container_frame needs for the directory and header. All of it goes to
 * a SafeFile's temporary path, where Verifier loads it anew and compares it with layout and donor.
 * The commit comes last, so a refusal, a mismatch or a stop ends the write before it.
 */
#include "cairn/bundle_writer.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <thread>

#include "cairn/block_encoder.hpp"
#include "cairn/bundle_layout.hpp"
#include "cairn/compression.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/safe_file.hpp"
#include "cairn/streamed_placement.hpp"
#include "cairn/strings.hpp"
#include "cairn/type.hpp"
#include "cairn/unityfs_format.hpp"
#include "cairn/whole_object.hpp"

namespace cairn {

namespace fs = std::filesystem;

namespace {

// One table serves the lookups in both directions and the list of names, so a new WriteCompression
// needs an entry here or write_compression_name throws for it.
struct CompressionName {
    std::string_view name;
    WriteCompression kind;
};
constexpr std::array kCompressionNames{
    CompressionName{"lz4hc", WriteCompression::lz4hc}, CompressionName{"lz4", WriteCompression::lz4},
    CompressionName{"lzma", WriteCompression::lzma},   CompressionName{"none", WriteCompression::none},
    CompressionName{"keep", WriteCompression::keep},
};

// Donor data is copied and compared this many bytes at a time; the stop
// flag and the progress callback are served between pieces.
constexpr std::size_t kPieceSize = std::size_t{1} << 20;

// ---- Refusals ----

void require_unityfs(const AssetBundle& donor) {
    // Has to run before data_compression, header_bytes and container_frame, which dereference the
    // block storage and the flags without a check of their own.
    if (!donor.is_unityfs() || !donor.block_storage() || !donor.flags) {
        throw UnsupportedError("Cannot write " + repr(donor.path) + " (" + repr(donor.signature) +
                               "): only UnityFS bundles can be written; apply the package with another tool");
    }
}

// The donor's own file is never written over, whatever path names it.
void require_not_donor(const AssetBundle& donor, const fs::path& out) {
    if (is_same_file(out, donor.path)) {
        throw FileError("The output " + repr(out.string()) + " is the donor bundle itself; choose another path, " +
                        "the donor is never overwritten");
    }
}

// The new bytes must decode whole by the object's own tree, as the engine
// and every later load read them: bytes that merely arrive intact (empty,
// another file, another release's layout) would still be an unreadable
// object.
void require_decodable(const ObjectInfo& object, const Replacement& replacement) {
    // Rethrown with the object and file named, since the decoding error alone does not say which
    // edit failed. Exceptions not derived from Error pass through as they are.
    try {
        check_decodes_whole(object, replacement.data);
    } catch (const Error& failure) {
        throw FormatError("The new data of " + object_title(object) + " in " + repr(replacement.file) +
                          " does not decode by the donor's type tree: " + failure.what() + "; nothing was written");
    }
}

// The edits by node index and path ID, checked against the bundle.
std::map<std::size_t, FileEdits> index_edits(const AssetBundle& donor, const Replacements& replacements) {
    // The inner maps hold pointers into `replacements`, so that list must outlive the result and
    // whatever layout is made from it.
    std::map<std::size_t, FileEdits> edits;
    for (const Replacement& replacement : replacements) {
        const auto node = std::find_if(donor.nodes.begin(), donor.nodes.end(), [&](const BundleNode& n) {
            // The index comes from the node's address within the vector, because donor.assets runs
            // parallel to donor.nodes. The name is compared first, so the asset is looked at only
            // for a node whose name matches.
            const std::size_t i = static_cast<std::size_t>(&n - donor.nodes.data());
            return string_bytes(n.name) == replacement.file && is_serialized_file(n, *donor.assets[i]);
        });
        if (node == donor.nodes.end()) {
            throw NotFoundError("The bundle " + repr(donor.path) + " holds no serialized file named " +
                                repr(replacement.file) + "; check the asset name the edits are meant for");
        }
        const auto index = static_cast<std::size_t>(node - donor.nodes.begin());
        const ObjectInfo* object = donor.assets[index]->objects().find(replacement.path_id);
        if (!object) {
            throw NotFoundError("The file " + repr(replacement.file) + " has no object with path ID " +
                                std::to_string(replacement.path_id) + "; the edits were made for another bundle");
        }
        // The same path ID can exist in an unrelated bundle with an object of another class, so
        // finding the ID is not enough.
        if (object->type_id != replacement.type_id) {
            throw FormatError("The edit of path ID " + std::to_string(replacement.path_id) + " in " +
                              repr(replacement.file) + " is for type ID " + std::to_string(replacement.type_id) +
                              ", but the object has type ID " + std::to_string(object->type_id) +
                              "; the edits were made for another bundle");
        }
        // emplace leaves an entry already there untouched and reports false, which is how a second
        // edit of one object shows. A file gets its entry in the outer map with its first edit.
        if (!edits[index].emplace(replacement.path_id, &replacement).second) {
            throw FormatError("Two edits replace path ID " + std::to_string(replacement.path_id) + " in " +
                              repr(replacement.file) + "; keep only one of them");
        }
        // Comes after the type check, so that an edit meant for another class is reported as that
        // and not as a decoding failure.
        require_decodable(*object, replacement);
    }
    return edits;
}

// Every node to rename is in the bundle, and every name after the renaming
// is distinct (in any letter case, as the engine compares them) and not
// empty.
void check_node_names(const AssetBundle& donor, const NodeNames& node_names) {
    // The names to rename are matched byte for byte, unlike the clash test below, which ignores
    // ASCII letter case.
    for (const auto& [old_name, new_name] : node_names) {
        if (std::ranges::none_of(donor.nodes, [&](const BundleNode& n) { return string_bytes(n.name) == old_name; }))
            throw NotFoundError("The bundle " + repr(donor.path) + " holds no node named " + repr(old_name) +
                                " to rename");
        if (new_name.empty()) throw FormatError("The new name of node " + repr(old_name) + " is empty");
    }
    // Keyed by the final name in lower case, with the donor's name kept for the message. Only
    // final names are compared, so two nodes may swap names. With nodes "CAB-a" and "cab-b",
    // renaming the second to "cab-A" finds "cab-a" taken and throws. Donor names that clash among
    // themselves are refused too, even with nothing to rename.
    std::map<std::string, std::string> taken;
    for (const BundleNode& node : donor.nodes) {
        const std::string old_name(string_bytes(node.name));
        const auto renamed = node_names.find(old_name);
        const std::string& name = renamed == node_names.end() ? old_name : renamed->second;
        if (const auto [held, added] = taken.emplace(ascii_lower(name), old_name); !added) {
            throw FormatError("The nodes " + repr(held->second) + " and " + repr(old_name) + " would both be named " +
                              repr(name) + "; choose another name");
        }
    }
}

// Gives the one compression type the encoder is asked for. It concerns the data blocks alone; the
// directory follows the donor's flags in container_frame.
CompressionType data_compression(const AssetBundle& donor, WriteCompression choice) {
    switch (choice) {
    case WriteCompression::lz4hc: return CompressionType::LZ4HC;
    case WriteCompression::lz4: return CompressionType::LZ4;
    case WriteCompression::lzma: return CompressionType::LZMA;
    case WriteCompression::none: return CompressionType::NONE;
    case WriteCompression::keep: break;
    }
    // For `keep`, the first block stands for all: a donor whose blocks mix types is encoded with
    // the first one's type, and one without blocks with NONE.
    const auto& blocks = donor.block_storage()->blocks;
    return blocks.empty() ? CompressionType::NONE : blocks.front().compression_type();
}

// ---- Progress and stopping ----

class Progress {
public:
    // Keeps a reference to the options, which must therefore outlive this object.
    Progress(const WriteOptions& options, WriteProgress::Stage stage, std::int64_t total)
        : options_(options), state_{stage, 0, total} {}

    // Counts `bytes` as done; false when the stop flag asks to end.
    bool advance(std::int64_t bytes) {
        // The callback sees the piece already counted and runs before the stop flag is read, so a
        // callback that sets the flag ends the work at this very piece.
        state_.done += bytes;
        if (options_.progress) options_.progress(state_);
        return !stopped();
    }
    // Without a stop flag in the options the answer is false throughout.
    bool stopped() const { return options_.stop && options_.stop->load(); }

private:
    const WriteOptions& options_;
    WriteProgress state_;
};

// ---- Encoding the data ----

// Hands the data the segments stand for to `take`, a piece at a time (the
// donor's data read into `buffer`); stops when `take` gives false, and then
// gives false itself.
bool for_each_piece(const AssetBundle& donor, std::span<const Segment> segments, Bytes& buffer,
                    const std::function<bool(std::span<const std::uint8_t>)>& take) {
    // Zeros are served from this small array without touching `buffer`: a run of 100 goes out as
    // pieces of 64 and 36.
    static const std::array<std::uint8_t, 64> zeros{};
    for (const Segment& segment : segments) {
        const std::int64_t piece_size = segment.source == Segment::Source::Zeros ? zeros.size() : kPieceSize;
        // A segment of 2.5 MiB from the donor gives pieces of 1048576, 1048576 and 524288 bytes;
        // one of length zero gives no call of `take` at all.
        for (std::int64_t done = 0; done < segment.length;) {
            const auto n = static_cast<std::size_t>(std::min(segment.length - done, piece_size));
            std::span<const std::uint8_t> data;
            switch (segment.source) {
            case Segment::Source::Bytes: data = segment.bytes.subspan(static_cast<std::size_t>(done), n); break;
            case Segment::Source::Zeros: data = std::span(zeros).first(n); break;
            case Segment::Source::Donor:
                // The next donor piece overwrites this buffer, so `take` must be done with its
                // span when it returns.
                buffer.resize(n);
                // A short read would leave stale or zero bytes at the buffer's end, which would
                // then be encoded as donor data; hence the exception.
                if (donor.read_data(segment.donor_offset + done, buffer) != n) {
                    throw FormatError("The data blocks of " + repr(donor.path) + " end before byte " +
                                      std::to_string(segment.donor_offset + done + static_cast<std::int64_t>(n)));
                }
                data = buffer;
                break;
            }
            if (!take(data)) return false;
            done += static_cast<std::int64_t>(n);
        }
    }
    return true;
}

// Feeds the layout's decoded data to the encoder. False when stopped.
bool encode_data(const AssetBundle& donor, const BundleLayout& layout, BlockEncoder& encoder, Progress& progress) {
    Bytes buffer;
    // Progress counts decoded bytes, after the encoder has taken them, which fits a total of
    // layout.total_size whatever the compression achieves.
    return for_each_piece(donor, layout.segments, buffer, [&](std::span<const std::uint8_t> data) {
        encoder.write(data);
        return progress.advance(static_cast<std::int64_t>(data.size()));
    });
}

// ---- The container ----

class BigEndianWriter {
public:
    // Moved out by directory_bytes and header_bytes when they are done; the writer is not used
    // after that.
    Bytes bytes;

    BigEndianWriter& raw(std::span<const std::uint8_t> data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    // The string's stored bytes and a closing zero; no length is written, so the zero is what
    // marks the end.
    BigEndianWriter& text(const StringValue& value) {
        const std::string_view stored = string_bytes(value);
        bytes.insert(bytes.end(), stored.begin(), stored.end());
        bytes.push_back(0);
        return *this;
    }
    BigEndianWriter& u16(std::uint16_t v) { return number(v, 2); }
    BigEndianWriter& u32(std::uint32_t v) { return number(v, 4); }
    BigEndianWriter& u64(std::uint64_t v) { return number(v, 8); }
    // Rounds the length up and fills with zeros: to a multiple of 16, 50 bytes become 65 / 16 * 16
    // = 64, and 64 stay 64. The count starts at the writer's first byte, so it aligns file
    // positions only in a writer that began at the start of the file.
    BigEndianWriter& pad_to(std::int64_t multiple) {
        bytes.resize(
            static_cast<std::size_t>((static_cast<std::int64_t>(bytes.size()) + multiple - 1) / multiple * multiple));
        return *this;
    }

private:
    // Highest byte first: 0x0102 with width 2 gives 0x01 at shift 8, then 0x02 at shift 0. Bits
    // above the width are dropped.
    BigEndianWriter& number(std::uint64_t v, int width) {
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(v >> shift));
        return *this;
    }
};

// Needs the finished blocks, since their compressed sizes are part of the table. Node offsets
// count within the decoded data and so do not depend on the compression; names and places come
// from the layout, the GUID from the donor.
Bytes directory_bytes(const AssetBundle& donor, const BundleLayout& layout, const std::vector<EncodedBlock>& blocks) {
    BigEndianWriter out;
    out.raw(*donor.guid);
    out.u32(static_cast<std::uint32_t>(blocks.size()));
    for (const EncodedBlock& block : blocks) {
        out.u32(static_cast<std::uint32_t>(block.info.uncompressed_size));
        out.u32(static_cast<std::uint32_t>(block.info.compressed_size));
        out.u16(static_cast<std::uint16_t>(block.info.flags));
    }
    out.u32(static_cast<std::uint32_t>(layout.nodes.size()));
    for (const PlacedNode& placed : layout.nodes) {
        out.u64(static_cast<std::uint64_t>(placed.node.offset));
        out.u64(static_cast<std::uint64_t>(placed.node.size));
        out.u32(static_cast<std::uint32_t>(placed.node.flags));
        out.text(placed.node.name);
    }
    // A member of a local is not moved implicitly on return; without std::move the bytes would be
    // copied.
    return std::move(out.bytes);
}

// The header up to (not including) the directory or the first block, for a
// file of `file_size` bytes.
Bytes header_bytes(const AssetBundle& donor, std::int64_t file_size, const Bytes& stored_directory,
                   std::size_t directory_size) {
    // `stored_directory` gives the size as it lies in the file, `directory_size` the size once
    // decompressed; a reader needs both to unpack it.
    BigEndianWriter out;
    out.text(donor.signature).u32(static_cast<std::uint32_t>(donor.format_version));
    out.text(donor.unity_version).text(donor.generator_version);
    out.u64(static_cast<std::uint64_t>(file_size));
    out.u32(static_cast<std::uint32_t>(stored_directory.size())).u32(static_cast<std::uint32_t>(directory_size));
    // Written exactly as the donor has them, which binds container_frame to the same directory
    // compression, directory position and block padding.
    out.u32(*donor.flags);
    if (unityfs::pads_after_header(donor.format_version)) out.pad_to(unityfs::padding);
    return std::move(out.bytes);
}

// The whole file but the data blocks: what comes before them and what after.
struct Frame {
    Bytes before_blocks;
    // Empty unless the donor's flags put the directory at the end of the file.
    Bytes after_blocks;
};

Frame container_frame(const AssetBundle& donor, const BundleLayout& layout, const std::vector<EncodedBlock>& blocks) {
    const Bytes directory = directory_bytes(donor, layout, blocks);
    // Taken from the donor's flags and not from the chosen WriteCompression, because the header
    // repeats those flags and a reader unpacks the directory by them.
    const auto directory_kind = static_cast<CompressionType>(*donor.flags & unityfs::compression_mask);
    const Bytes stored_directory = compress_block(directory_kind, directory);
    const bool at_end = *donor.flags & unityfs::directory_at_end;
    // Summed from the stored bytes themselves, so this has to happen before write_bundle releases
    // them block by block.
    std::int64_t blocks_size = 0;
    for (const EncodedBlock& block : blocks) blocks_size += static_cast<std::int64_t>(block.stored.size());

    const auto frame_for = [&](std::int64_t file_size) {
        BigEndianWriter before;
        before.raw(header_bytes(donor, file_size, stored_directory, directory.size()));
        if (!at_end) before.raw(stored_directory);
        // Counted from the start of the file, after the header and, if it stands in front, the
        // directory, so that the first block begins on a multiple of the padding.
        if (*donor.flags & unityfs::blocks_padded) before.pad_to(unityfs::padding);
        return Frame{std::move(before.bytes), at_end ? stored_directory : Bytes{}};
    };
    // The file size is in the header, whose length does not depend on it.
    const Frame draft = frame_for(0);
    // With 64 bytes before the blocks, 40 after them and 1000 of blocks, the draft measures 104
    // and the second frame carries 1104 in its header.
    return frame_for(static_cast<std::int64_t>(draft.before_blocks.size() + draft.after_blocks.size()) + blocks_size);
}

// ---- Verification ----

[[noreturn]] void mismatch(const std::string& what) {
    // Thrown while the file still has its temporary path, before write_bundle reaches commit().
    throw FormatError("The written bundle does not read back as it should: " + what + "; nothing was written");
}

// The object's stored bytes into `bytes`, whose memory is reused from one
// object to the next.
void read_object(const ObjectInfo& info, Bytes& bytes) {
    const Asset& asset = *info.asset;
    // Checked before reading, so that data cut short is reported with its path ID and file. Data
    // at offset 4000 with size 200 needs 4200 readable bytes.
    if (info.data_offset + info.size > asset.readable_size())
        mismatch("the data of path ID " + std::to_string(info.path_id) + " in " + repr(asset.name) + " ends early");
    info.read_stored(bytes);
}

// Checks the written file through the ordinary loader against the layout, the edits and the donor,
// not against the encoder's blocks, so a fault in encoding or framing shows as well. It keeps
// references to donor, layout and progress, which must outlive it.
class Verifier {
public:
    Verifier(const AssetBundle& donor, const BundleLayout& layout, Progress& progress)
        : donor_(donor), layout_(layout), progress_(progress) {}

    // False when stopped.
    bool verify(const fs::path& path) {
        // Declared before the bundle, which is given a bare pointer to it, so that it is destroyed
        // after the bundle.
        auto environment = std::make_shared<UnityEnvironment>();
        AssetBundle written(environment.get());
        written.load(std::make_shared<FileStream>(path.string()));
        // Must come first: it establishes that the written bundle has as many nodes as the layout,
        // which the indexing by `i` below relies on.
        compare_container(written);
        for (std::size_t i = 0; i < layout_.nodes.size(); ++i) {
            const PlacedNode& placed = layout_.nodes[i];
            // A rewritten serialized file is compared object by object, a node without pieces
            // directly with its donor node, and a node with pieces against those pieces.
            const bool going = placed.file             ? compare_file(*written.assets[i], *placed.file)
                               : placed.pieces.empty() ? compare_data(written, placed)
                                                       : compare_pieces(written, placed);
            if (!going) return false;
        }
        return true;
    }

private:
    const AssetBundle& donor_;
    const BundleLayout& layout_;
    Progress& progress_;
    // Read buffers, reused from one object or piece to the next.
    Bytes got_bytes_, want_bytes_;

    void compare_container(const AssetBundle& written) const {
        if (written.signature != donor_.signature || written.format_version != donor_.format_version ||
            written.unity_version != donor_.unity_version || written.generator_version != donor_.generator_version ||
            written.flags != donor_.flags || written.guid != donor_.guid)
            mismatch("its header differs from the donor's");
        if (written.nodes.size() != layout_.nodes.size()) mismatch("it holds another number of files");
        // Entries are compared by position, so nodes in another order count as a difference even
        // if the same ones are present.
        for (std::size_t i = 0; i < written.nodes.size(); ++i) {
            const BundleNode& got = written.nodes[i];
            const BundleNode& want = layout_.nodes[i].node;
            if (got.name != want.name || got.flags != want.flags || got.offset != want.offset || got.size != want.size)
                mismatch("its directory entry of " + repr(want.name) + " differs");
        }
    }

    bool compare_file(Asset& written, const RewrittenFile& file) {
        const ObjectTable& objects = written.objects();
        if (objects.size() != file.objects.size())
            mismatch(repr(written.name) + " holds " + std::to_string(objects.size()) + " objects, not " +
                     std::to_string(file.objects.size()));
        // Both lists are walked in step, so they must share one order; the equal counts checked
        // above keep `got` from running past the end.
        auto got = objects.begin();
        for (const PlacedObject& want : file.objects) {
            const ObjectInfo& donor = *want.donor;
            if (got->path_id != donor.path_id || got->type_id != donor.type_id || got->size != want.size)
                mismatch("the entry of path ID " + std::to_string(donor.path_id) + " in " + repr(written.name) +
                         " differs");
            read_object(*got, got_bytes_);
            // The donor's data is read just for objects without an edit. For an edited one
            // `want_bytes_` still holds an earlier object's data, so the comparison below takes
            // the edit's data instead.
            if (!want.replacement) read_object(donor, want_bytes_);
            const bool equal =
                want.replacement ? std::ranges::equal(got_bytes_, want.replacement->data) : got_bytes_ == want_bytes_;
            if (!equal)
                mismatch("the data of path ID " + std::to_string(donor.path_id) + " in " + repr(written.name) +
                         " differs");
            ++got;
            if (!progress_.advance(want.size)) return false;
        }
        return true;
    }

    bool compare_data(const AssetBundle& written, const PlacedNode& placed) {
        Bytes& got = got_bytes_;
        Bytes& want = want_bytes_;
        got.resize(kPieceSize);
        want.resize(kPieceSize);
        for (std::int64_t done = 0; done < placed.node.size;) {
            // The buffers keep their full size, and after a shorter last piece they still hold
            // older bytes behind it, so only the first n are compared.
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(placed.node.size - done, kPieceSize));
            // Both sides are read at the same distance from their own node's start, as the node
            // may have moved: with the donor's at 5000 and the written one at 5400, the second
            // piece starts at 1053576 and 1053976. The bytes are compared only once both reads
            // came back full.
            if (written.read_data(placed.node.offset + done, std::span(got).first(n)) != n ||
                donor_.read_data(placed.donor->offset + done, std::span(want).first(n)) != n ||
                !std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n), want.begin()))
                mismatch("the data of " + repr(placed.node.name) + " differs from the donor's");
            done += static_cast<std::int64_t>(n);
            if (!progress_.advance(static_cast<std::int64_t>(n))) return false;
        }
        return true;
    }

    // A rewritten resource node, piece by piece: the donor's bytes kept and
    // the new streamed bytes where the layout put them.
    bool compare_pieces(const AssetBundle& written, const PlacedNode& placed) {
        // Runs along the written node as the pieces follow one another without gaps. The byte
        // given in the message is where the differing piece starts, relative to the node, not the
        // first differing byte.
        std::int64_t at = placed.node.offset;
        // `want_bytes_` serves as the read buffer for donor pieces here, so `want` may point into
        // it and the callback must not resize it.
        return for_each_piece(donor_, placed.pieces, want_bytes_, [&](std::span<const std::uint8_t> want) {
            got_bytes_.resize(want.size());
            if (written.read_data(at, got_bytes_) != want.size() || !std::ranges::equal(got_bytes_, want))
                mismatch("the data of " + repr(placed.node.name) + " differ from what it must hold at byte " +
                         std::to_string(at - placed.node.offset));
            at += static_cast<std::int64_t>(want.size());
            return progress_.advance(static_cast<std::int64_t>(want.size()));
        });
    }
};

// Has to add up what the compare functions pass to advance(), or the progress would not end at its
// total. A rewritten file with objects of 300 and 500 bytes adds 800, whatever its node's size; a
// node that is not rewritten as a serialized file adds its whole size.
std::int64_t verified_size(const BundleLayout& layout) {
    std::int64_t total = 0;
    for (const PlacedNode& placed : layout.nodes) {
        if (!placed.file) {
            total += placed.node.size;
            continue;
        }
        for (const PlacedObject& object : placed.file->objects) total += object.size;
    }
    return total;
}

// Counts the objects kept from the donor along with the replaced ones.
std::size_t object_count(const BundleLayout& layout) {
    std::size_t count = 0;
    for (const PlacedNode& placed : layout.nodes)
        if (placed.file) count += placed.file->objects.size();
    return count;
}

}  // namespace

// The match is exact, letter case included: "lz4" is found, "LZ4" gives nullopt.
std::optional<WriteCompression> write_compression_named(std::string_view name) {
    for (const auto& entry : kCompressionNames)
        if (entry.name == name) return entry.kind;
    return std::nullopt;
}

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view write_compression_name(WriteCompression kind) {
    for (const auto& entry : kCompressionNames)
        if (entry.kind == kind) return entry.name;
    throw FormatError("unknown write compression " + std::to_string(int(kind)));
}

std::string write_compression_names() {
    std::string names;
    // Gives "lz4hc, lz4, lzma, none, keep", in the table's order.
    for (const auto& entry : kCompressionNames) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

// A stopped report has zero counts, so that case is answered first. "verified" needs no field:
// write_bundle returns a report that is not stopped only after the Verifier has passed.
std::string WriteReport::summary() const {
    if (stopped) return "stopped, nothing written";
    return std::to_string(objects) + " objects, " + std::to_string(replaced) + " replaced, verified";
}

WriteReport write_bundle(const AssetBundle& donor, const Replacements& replacements, const fs::path& out,
                         const WriteOptions& options) {
    // These checks and the layout come before any encoding, so a bad request fails without an
    // output file having been opened.
    require_unityfs(donor);
    require_not_donor(donor, out);
    check_node_names(donor, options.node_names);
    // The edits laid out are the ones this returns, not the caller's list. The layout points into
    // them, so `streamed` must live until the verification is over.
    const StreamedPlacement streamed = place_streamed_data(donor, replacements, options.node_names);
    const BundleLayout layout =
        lay_out_bundle(donor, index_edits(donor, streamed.replacements), options.node_names, streamed.resource_nodes);
    // The replaced count is that of the caller's edits. The file size starts at zero and is added
    // up as the blocks are written.
    WriteReport report{out, object_count(layout), replacements.size(), 0, false};

    // hardware_concurrency may give 0 when the number is unknown, hence the floor of one thread.
    const unsigned threads = options.threads ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    std::vector<EncodedBlock> blocks;
    {
        // The inner scope ends the encoder's life before the file is written; just the finished
        // blocks remain.
        BlockEncoder encoder(data_compression(donor, options.compression), threads, layout.total_size);
        Progress writing(options, WriteProgress::Stage::Writing, layout.total_size);
        // A stop at this stage returns before the SafeFile exists.
        if (!encode_data(donor, layout, encoder, writing)) return {out, 0, 0, 0, true};
        blocks = encoder.finish();
    }
    const Frame frame = container_frame(donor, layout, blocks);

    SafeFile file(out);
    file.write(frame.before_blocks);
    report.file_size = static_cast<std::int64_t>(frame.before_blocks.size() + frame.after_blocks.size());
    for (EncodedBlock& block : blocks) {
        file.write(block.stored);
        report.file_size += static_cast<std::int64_t>(block.stored.size());
        // Written blocks are not needed again; their memory goes back now.
        Bytes().swap(block.stored);
    }
    file.write(frame.after_blocks);
    // Must precede the verification, which opens the file anew by its path and needs all of its
    // bytes there.
    file.finish();

    Progress verifying(options, WriteProgress::Stage::Verifying, verified_size(layout));
    // A stop during verification also returns without a commit, although the file is complete by
    // then.
    if (!Verifier(donor, layout, verifying).verify(file.temporary_path())) return {out, 0, 0, 0, true};
    // The caller's own check sees the verified file under its temporary path; by throwing it keeps
    // the commit from happening.
    if (options.check_written) options.check_written(file.temporary_path());
    file.commit();
    return report;
}

}  // namespace cairn
