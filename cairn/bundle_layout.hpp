// Where every byte of a bundle being rewritten comes from: the decoded data
// of the new bundle as a list of pieces (ranges of the donor's decoded data,
// patched headers, new object data, zero padding), and where each node and
// each object lands.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "cairn/assetbundle.hpp"

namespace cairn {

struct Replacement;

// One piece of the new decoded data.
struct Segment {
    enum class Source { Donor, Bytes, Zeros };
    Source source;
    // Donor: where the piece starts in the donor's decoded data.
    std::int64_t donor_offset = 0;
    // Bytes: the piece itself.
    std::span<const std::uint8_t> bytes;
    std::int64_t length = 0;
};

// An object of a rewritten serialized file: its entry in the donor and, when
// it is replaced, the edit giving its new data.
struct PlacedObject {
    const ObjectInfo* donor;
    const Replacement* replacement;
    // From the file's data offset.
    std::int64_t offset;
    std::uint32_t size;
};

// A serialized file laid out anew.
struct RewrittenFile {
    Asset* donor;
    // The header and metadata up to the data offset, with the file size and
    // the object table's offsets and sizes updated.
    Bytes head;
    std::vector<PlacedObject> objects;
};

// One node of the new bundle: its directory record (offset and size in the
// new data) and, for a serialized file, how it is rewritten.
struct PlacedNode {
    BundleNode node;
    const BundleNode* donor;
    std::optional<RewrittenFile> file;
    // For a resource node whose contents change, the pieces that make them
    // up, in order; empty for one copied as it is.
    std::vector<Segment> pieces = {};
};

// The resource nodes whose contents change, by node index: their pieces.
using ResourceNodes = std::map<std::size_t, std::vector<Segment>>;

// The edits of one serialized file by path ID.
using FileEdits = std::unordered_map<std::int64_t, const Replacement*>;

struct BundleLayout {
    // In directory order.
    std::vector<PlacedNode> nodes;
    // The new decoded data, in order.
    std::vector<Segment> segments;
    std::int64_t total_size = 0;
};

// FormatError, naming the node, when it does not lie inside the `data_size`
// bytes of the decoded data blocks.
void check_node_bounds(const BundleNode& node, std::int64_t data_size);

// Whether the node holds a serialized file whose objects the writer lays out
// (its flags say so and its name is not a resource's).
bool is_serialized_file(const BundleNode& node, const Asset& asset);

// Lays out the donor's data with the edits applied; `edits` maps node indexes
// to their files' edits. FormatError for nodes that overlap or lie outside
// the data, and for serialized files whose tables or objects lie outside
// their node or whose new sizes do not fit their fields; UnsupportedError
// for serialized files of formats that keep their tables after the objects.
// Nodes named in `node_names` take their new names, and the serialized
// files' references to them follow: UnsupportedError for a reference whose
// new name differs in length, since the reference table is kept in place.
// The nodes of `resource_nodes` take the contents their pieces give.
BundleLayout lay_out_bundle(const AssetBundle& donor, const std::map<std::size_t, FileEdits>& edits,
                            const std::map<std::string, std::string>& node_names = {},
                            const ResourceNodes& resource_nodes = {});

}  // namespace cairn
