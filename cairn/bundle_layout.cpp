/*
 * Works out the decoded data of a rewritten bundle as a list of segments, with directory records
 * that point into it; apart from the file heads, which are read and patched here, no data is
 * copied. lay_out_bundle first checks that the donor's nodes lie inside the data and do not
 * overlap. One pass in directory order then settles every node's new size, using FileRewriter for
 * serialized files, and a second pass in data order appends the segments. SegmentList's running
 * size is what gives a node its new offset, so padding has to be appended before that offset is
 * read. The segments refer to the donor's data, the replacements and the heads kept in the layout,
 * so these must outlive their use.
 */
#include "cairn/bundle_layout.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "cairn/bundle_writer.hpp"
#include "cairn/errors.hpp"
#include "cairn/formats.hpp"
#include "cairn/strings.hpp"
#include "cairn/unityfs_format.hpp"

namespace cairn {

namespace {

// The engine starts every object's data at a multiple of 8 from the file's
// data offset and fills the gaps with zero bytes.
constexpr std::int64_t kObjectAlignment = 8;
constexpr std::int64_t kNodeAlignment = unityfs::padding;
// An object's size field takes 4 bytes and directly follows its offset field, even where that
// offset is 8 bytes wide.
constexpr std::size_t kObjectSizeWidth = 4;
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// For values from 0 up: 13 rounded to 8 gives (13 + 7) / 8 * 8 = 16, while 16 stays 16.
std::int64_t round_up(std::int64_t value, std::int64_t to) { return (value + to - 1) / to * to; }

// Stores `value` in `width` bytes at `at` of `bytes`, in the byte order given.
void put_uint(Bytes& bytes, std::int64_t at, std::uint64_t value, std::size_t width, Endian endian) {
    // Byte i of the value, counted from the least significant, goes to index i or, for big-endian,
    // to the mirrored index. 0x0102 in 4 big-endian bytes puts 02 at index 3 and 01 at index 2.
    // There is no bounds check here; callers run require_in_head first.
    for (std::size_t i = 0; i < width; ++i) {
        const std::size_t index = endian == Endian::Little ? i : width - 1 - i;
        bytes[static_cast<std::size_t>(at) + index] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Exactly `length` bytes of the donor's decoded data from `offset`.
Bytes read_donor(const AssetBundle& donor, std::int64_t offset, std::int64_t length) {
    Bytes bytes(static_cast<std::size_t>(length));
    // A short read has to fail here, since the caller would otherwise patch a partly filled head
    // as if it were whole.
    if (donor.read_data(offset, bytes) != bytes.size()) {
        throw FormatError("The data blocks of " + repr(donor.path) + " end before byte " +
                          std::to_string(offset + length));
    }
    return bytes;
}

// A field of `width` bytes at `at` must lie inside the head of `what`.
void require_in_head(std::int64_t at, std::size_t width, const Bytes& head, const std::string& what) {
    // The width is made signed so that the whole comparison is signed; a field that ends exactly
    // at the head's end still fits.
    if (at < 0 || at + static_cast<std::int64_t>(width) > static_cast<std::int64_t>(head.size())) {
        throw FormatError(what + " at byte " + std::to_string(at) + " lies outside the " + std::to_string(head.size()) +
                          " bytes before the data offset");
    }
}

// What lay_out_bundle needs from one serialized file: its new head and object places, where the
// donor's trailing bytes begin, and the size for the directory record.
struct FileRewrite {
    RewrittenFile file;
    // Where the donor's object data ends, from the file's start.
    std::int64_t old_data_end;
    // Counts the whole node, including whatever the donor keeps after its last object.
    std::int64_t new_size;
};

// Lays out one serialized file. It keeps references to its arguments, and rewrite() sets the data
// offset that check_object relies on, so the checks have no meaning before that call.
class FileRewriter {
public:
    FileRewriter(const AssetBundle& donor, const BundleNode& node, Asset& asset, const FileEdits* edits)
        : donor_(donor), node_(node), asset_(asset), edits_(edits), name_(repr(node.name)) {}

    FileRewrite rewrite() {
        const ObjectTable& table = asset_.objects();
        // The method treats everything before the data offset as header and tables, which does not
        // hold for formats that put the tables behind the objects.
        if (formats::has_metadata_at_end(asset_.format)) {
            throw UnsupportedError("Serialized file " + name_ + " has format " + std::to_string(asset_.format) +
                                   ", whose tables follow the objects; only format 9 and later can be rewritten");
        }
        data_offset_ = asset_.data_offset;
        if (data_offset_ < 0 || data_offset_ > node_.size) {
            throw FormatError("Serialized file " + name_ + " puts its data at byte " + std::to_string(data_offset_) +
                              ", outside its " + std::to_string(node_.size) + " bytes");
        }
        // The old end starts at the data offset, so in a file without objects everything from
        // there on counts as trailing data and is kept.
        FileRewrite result{{&asset_, {}, {}}, data_offset_, 0};
        std::int64_t position = 0;
        // Objects are placed in table order, whatever order their data had in the donor. Donor
        // gaps between objects are not carried over; new ones come from the alignment alone.
        for (const ObjectInfo& info : table) {
            check_object(info);
            result.old_data_end = std::max(result.old_data_end, info.data_offset + info.size);
            const Replacement* replacement = replacement_for(info);
            // Held in 64 bits because a replacement's length is not bound by the table's 32-bit
            // size field; the narrowing cast below depends on the check that follows.
            const std::uint64_t size = replacement ? replacement->data.size() : info.size;
            if (size > kMax32) {
                throw FormatError("New data of path ID " + std::to_string(info.path_id) + " in " + name_ + " is " +
                                  std::to_string(size) + " bytes long, more than an object may hold (" +
                                  std::to_string(kMax32) + ")");
            }
            // Two objects of 13 and 5 bytes land at 0 and 16 and leave the position at 21. The
            // last object gets no padding after it.
            position = round_up(position, kObjectAlignment);
            result.file.objects.push_back({&info, replacement, position, static_cast<std::uint32_t>(size)});
            position += static_cast<std::int64_t>(size);
        }
        // Growth may be negative. With the data at 4096, a donor end of 5000 and 1000 bytes of
        // newly placed objects, it is 4096 + 1000 - 5000 = 96, and the trailing bytes move by that
        // much.
        const std::int64_t growth = data_offset_ + position - result.old_data_end;
        result.new_size = node_.size + growth;
        result.file.head = read_donor(donor_, node_.offset, data_offset_);
        // The header's own figure is shifted by the growth instead of being set to the node's new
        // size, so any difference the donor had between the two is preserved.
        patch_file_size(result.file.head, asset_.file_size + growth);
        for (const PlacedObject& object : result.file.objects) patch_object_record(result.file.head, object);
        return result;
    }

private:
    const AssetBundle& donor_;
    const BundleNode& node_;
    Asset& asset_;
    const FileEdits* edits_;
    const std::string name_;
    std::int64_t data_offset_ = 0;

    // Null means that the donor's bytes are kept, both for a file without edits and for an object
    // that no edit names.
    const Replacement* replacement_for(const ObjectInfo& info) const {
        if (!edits_) return nullptr;
        const auto found = edits_->find(info.path_id);
        return found == edits_->end() ? nullptr : found->second;
    }

    // Both ends are tested against the node, so the donor segments made later for kept objects
    // cannot reach into a neighbouring node.
    void check_object(const ObjectInfo& info) const {
        const std::int64_t end = info.data_offset + info.size;
        if (info.data_offset < data_offset_ || end > node_.size) {
            throw FormatError("Object with path ID " + std::to_string(info.path_id) + " of " + name_ +
                              " lies at bytes " + std::to_string(info.data_offset) + " to " + std::to_string(end) +
                              ", outside the file's data (" + std::to_string(data_offset_) + " to " +
                              std::to_string(node_.size) + ")");
        }
    }

    // The object table follows the file's own byte order, unlike the file size in the header,
    // which is patched as big-endian.
    Endian table_order() const { return asset_.endianness == 0u ? Endian::Little : Endian::Big; }

    void patch_file_size(Bytes& head, std::int64_t file_size) const {
        const bool wide = formats::has_wide_header(asset_.format);
        // The sign is tested first, because a negative size cast to unsigned would look like a
        // huge one and, in a wide header, would pass unnoticed.
        if (file_size < 0 || (!wide && static_cast<std::uint64_t>(file_size) > kMax32)) {
            throw FormatError("Serialized file " + name_ + " would be " + std::to_string(file_size) +
                              " bytes long, more than its header's file size holds");
        }
        const std::size_t width = wide ? 8 : 4;
        require_in_head(asset_.file_size_field, width, head, "The file size of " + name_);
        // The header's first words are big-endian in every format.
        put_uint(head, asset_.file_size_field, static_cast<std::uint64_t>(file_size), width, Endian::Big);
    }

    // Offsets are counted from the data offset, as rewrite() assigned them. The record is patched
    // for kept objects too, since an earlier object's new size may have moved them.
    void patch_object_record(Bytes& head, const PlacedObject& object) const {
        const bool wide = formats::has_64bit_data_offsets(asset_.format);
        const std::size_t offset_width = wide ? 8 : 4;
        const auto offset = static_cast<std::uint64_t>(object.offset);
        if (!wide && offset > kMax32) {
            throw FormatError("Object with path ID " + std::to_string(object.donor->path_id) + " of " + name_ +
                              " would start at data offset " + std::to_string(offset) +
                              ", past what the format's 32-bit offsets reach");
        }
        const std::int64_t at = object.donor->offset_field;
        // One check covers both fields: 8 + 4 bytes in the wide formats, 4 + 4 in the others.
        require_in_head(at, offset_width + kObjectSizeWidth, head,
                        "The table record of path ID " + std::to_string(object.donor->path_id) + " in " + name_);
        put_uint(head, at, offset, offset_width, table_order());
        put_uint(head, at + static_cast<std::int64_t>(offset_width), object.size, kObjectSizeWidth, table_order());
    }
};

// Appends to a segment list owned by the caller and sums the lengths, so size() is the offset in
// the new data at which the next piece will start.
class SegmentList {
public:
    explicit SegmentList(std::vector<Segment>& segments) : segments_(segments) {}

    void donor(std::int64_t offset, std::int64_t length) { add({Segment::Source::Donor, offset, {}, length}); }
    void bytes(std::span<const std::uint8_t> data) {
        add({Segment::Source::Bytes, 0, data, static_cast<std::int64_t>(data.size())});
    }
    void zeros(std::int64_t length) { add({Segment::Source::Zeros, 0, {}, length}); }
    std::int64_t size() const { return size_; }

    void add(const Segment& segment) {
        // Empty pieces are dropped here, which lets callers pass gaps and remainders without
        // testing them for 0.
        if (segment.length == 0) return;
        segments_.push_back(segment);
        size_ += segment.length;
    }

private:
    std::vector<Segment>& segments_;
    std::int64_t size_ = 0;
};

// The reference table's paths that name a renamed node, rewritten in place
// in `head`: the table keeps its length, so a new name must be as long as
// the old.
void rename_references(Bytes& head, const Asset& asset, const std::map<std::string, std::string>& node_names,
                       const std::string& file) {
    for (const auto& entry : asset.asset_refs) {
        const auto* reference = std::get_if<AssetRef>(&entry);
        if (!reference) continue;
        const std::string_view old_path = string_bytes(reference->file_path);
        std::string new_path(old_path);
        // The renames are applied one after another in the map's order, each to the result of the
        // one before.
        for (const auto& [old_name, new_name] : node_names)
            new_path = replace_ignoring_case(new_path, old_name, new_name);
        if (new_path == old_path) continue;
        if (new_path.size() != old_path.size()) {
            throw UnsupportedError("Serialized file " + file + " refers to " + repr(old_path) + ", whose new name " +
                                   repr(new_path) + " is not as long as the old; such a reference cannot be renamed");
        }
        // The reference table ends the metadata: its last match is the path.
        std::string stored(old_path);
        // The terminating zero belongs to the match, so a longer string that merely begins with
        // this path is not taken for it.
        stored.push_back('\0');
        const auto found = std::find_end(head.begin(), head.end(), stored.begin(), stored.end());
        if (found == head.end())
            throw FormatError("Serialized file " + file + " does not hold its reference " + repr(old_path));
        // Equal lengths keep the copy inside the match, and the terminating zero stays where it
        // was.
        std::copy(new_path.begin(), new_path.end(), found);
    }
}

// Emits the head, the objects with their alignment gaps, and the donor's trailing bytes, in the
// order and with the lengths that rewrite() counted. The head is referred to, not copied, so it
// must not be altered or resized afterwards.
void add_file_segments(SegmentList& out, const BundleNode& donor_node, const RewrittenFile& file,
                       std::int64_t old_data_end) {
    out.bytes(file.head);
    std::int64_t position = 0;
    for (const PlacedObject& object : file.objects) {
        // The gap between the end of the previous object and the aligned start of this one, 0 to 7
        // bytes.
        out.zeros(object.offset - position);
        if (object.replacement)
            out.bytes(object.replacement->data);
        else
            out.donor(donor_node.offset + object.donor->data_offset, object.size);
        position = object.offset + object.size;
    }
    // Whatever followed the objects in the donor's file stays.
    out.donor(donor_node.offset + old_data_end, donor_node.size - old_data_end);
}

// The node indexes in the order of their data; FormatError when two overlap.
std::vector<std::size_t> data_order(const std::vector<BundleNode>& nodes) {
    std::vector<std::size_t> order(nodes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // The stable sort leaves nodes with equal offsets in directory order, so the result does not
    // vary between runs.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return nodes[a].offset < nodes[b].offset; });
    for (std::size_t i = 1; i < order.size(); ++i) {
        const BundleNode& before = nodes[order[i - 1]];
        const BundleNode& after = nodes[order[i]];
        // In sorted order, comparing neighbours is enough. A node at 100 of size 50 may be
        // followed by one at 150, but not by one at 149.
        if (after.offset < before.offset + before.size) {
            throw FormatError("Nodes " + repr(before.name) + " and " + repr(after.name) +
                              " overlap; a bundle whose files share data cannot be rewritten");
        }
    }
    return order;
}

}  // namespace

void check_node_bounds(const BundleNode& node, std::int64_t data_size) {
    // The size is compared with what remains after the offset instead of adding the two, so huge
    // values cannot overflow. The earlier tests keep that remainder from being negative.
    if (node.offset < 0 || node.size < 0 || node.offset > data_size || node.size > data_size - node.offset) {
        throw FormatError("Node " + repr(node.name) + " (bytes " + std::to_string(node.offset) + ", size " +
                          std::to_string(node.size) + ") lies outside the " + std::to_string(data_size) +
                          " bytes of the data blocks");
    }
}

bool is_serialized_file(const BundleNode& node, const Asset& asset) {
    return (node.flags & unityfs::serialized_file_node) && !asset.is_resource();
}

// Edits, resource contents and old data ends are keyed by the node's index in the donor's
// directory, which the new directory keeps even though the data is emitted in offset order.
BundleLayout lay_out_bundle(const AssetBundle& donor, const std::map<std::size_t, FileEdits>& edits,
                            const std::map<std::string, std::string>& node_names, const ResourceNodes& resource_nodes) {
    const std::int64_t data_size = donor.block_storage()->maxpos;
    // Must come before data_order, whose sums of offset and size rely on both being in range.
    for (const BundleNode& node : donor.nodes) check_node_bounds(node, data_size);
    const std::vector<std::size_t> order = data_order(donor.nodes);
    BundleLayout layout;
    std::vector<std::int64_t> old_data_ends(donor.nodes.size());
    layout.nodes.reserve(donor.nodes.size());
    for (std::size_t i = 0; i < donor.nodes.size(); ++i) {
        const BundleNode& node = donor.nodes[i];
        PlacedNode placed{node, &node, std::nullopt};
        if (const auto renamed = node_names.find(std::string(string_bytes(node.name))); renamed != node_names.end())
            placed.node.name = renamed->second;
        if (is_serialized_file(node, *donor.assets[i])) {
            const auto file_edits = edits.find(i);
            FileRewrite rewrite =
                FileRewriter(donor, node, *donor.assets[i], file_edits == edits.end() ? nullptr : &file_edits->second)
                    .rewrite();
            // Done on the finished head; since the reference table keeps its length, the sizes and
            // offsets already worked out remain valid.
            if (!node_names.empty())
                rename_references(rewrite.file.head, *donor.assets[i], node_names, repr(node.name));
            placed.node.size = rewrite.new_size;
            placed.file = std::move(rewrite.file);
            old_data_ends[i] = rewrite.old_data_end;
        } else if (const auto rewritten = resource_nodes.find(i); rewritten != resource_nodes.end()) {
            placed.pieces = rewritten->second;
            // The donor's size no longer applies, so it is counted anew from the pieces.
            placed.node.size = 0;
            for (const Segment& piece : placed.pieces) placed.node.size += piece.length;
        }
        layout.nodes.push_back(std::move(placed));
    }

    // This pass starts once layout.nodes is complete, because the segments refer to the heads
    // stored in it.
    SegmentList out(layout.segments);
    std::int64_t donor_position = 0;
    for (const std::size_t i : order) {
        const BundleNode& node = donor.nodes[i];
        // Bytes between nodes stay too.
        out.donor(donor_position, node.offset - donor_position);
        PlacedNode& placed = layout.nodes[i];
        // A serialized file keeps its start's remainder modulo 16, and with
        // it the alignment of its table records, which readers count from
        // the start of the decoded data.
        if (placed.file) out.zeros(((node.offset - out.size()) % kNodeAlignment + kNodeAlignment) % kNodeAlignment);
        // Read after the padding, so that the zeros belong to no node.
        placed.node.offset = out.size();
        if (placed.file)
            add_file_segments(out, node, *placed.file, old_data_ends[i]);
        else if (!placed.pieces.empty())
            for (const Segment& piece : placed.pieces) out.add(piece);
        else
            out.donor(node.offset, node.size);
        // Advances by the donor's old size, not the new one, as this position marks how much of
        // the donor's data has been dealt with.
        donor_position = node.offset + node.size;
    }
    out.donor(donor_position, data_size - donor_position);
    layout.total_size = out.size();
    return layout;
}

}  // namespace cairn
