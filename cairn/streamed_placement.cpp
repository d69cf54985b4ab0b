/*
 * Gives the streamed bytes of replaced objects a place in the donor bundle's resource nodes and
 * makes the objects' new data point there. For each replacement the code finds the donor object,
 * decodes the new data by its type tree, resolves the stream path to a node, asks that node's plan
 * for an offset and encodes the offset back into the data. Replacements that stream into the same
 * node share one plan, so their order decides which of them gets a contested range. The plans
 * become segment lists after the last placement, because a later one may still overwrite a range
 * or lengthen the node.
 */
#include "cairn/streamed_placement.hpp"

#include <algorithm>
#include <optional>

#include "cairn/asset.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_encoder.hpp"
#include "cairn/object_info.hpp"
#include "cairn/whole_object.hpp"

namespace cairn {

namespace {

using engine::fields_of;

// The engine starts each image in a resource file at a multiple of 16.
constexpr std::int64_t kStreamAlignment = 16;

// A path without a slash is its own tail: "a/b/c.res" and "c.res" both give "c.res".
std::string_view path_tail(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The resource node that a stream path names, by the node's name in the
// donor or in the written bundle.
std::optional<std::size_t> resource_node(const AssetBundle& donor, std::string_view path, const NodeNames& names) {
    const std::string_view tail = path_tail(path);
    for (std::size_t i = 0; i < donor.nodes.size(); ++i) {
        if (is_serialized_file(donor.nodes[i], *donor.assets[i])) continue;
        const std::string name(string_bytes(donor.nodes[i].name));
        const auto renamed = names.find(name);
        // Either name matches, so the new data may carry the path as the donor has it or as the
        // written bundle will. With empty `names`, as donor_range passes them, the donor's name
        // alone counts.
        if (name == tail || (renamed != names.end() && renamed->second == tail)) return i;
    }
    return std::nullopt;
}

// The first serialized file with the replacement's name decides: later nodes of the same name are
// not searched when it lacks the object. On null the caller leaves the replacement as it was
// given.
const ObjectInfo* find_object(const AssetBundle& donor, const Replacement& replacement) {
    for (std::size_t i = 0; i < donor.nodes.size(); ++i) {
        if (string_bytes(donor.nodes[i].name) == replacement.file &&
            is_serialized_file(donor.nodes[i], *donor.assets[i]))
            return donor.assets[i]->objects().find(replacement.path_id);
    }
    return nullptr;
}

struct StreamRange {
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

// Where the donor object's own streamed bytes lie in `node`, when its
// m_StreamData names that node and the range lies inside it.
std::optional<StreamRange> donor_range(const ObjectInfo& info, std::size_t node, const AssetBundle& donor) {
    const ValueRecord record = fields_of(decode_whole(info).value, "the donor object");
    const ObjectValue* stream = record.find("m_StreamData");
    // Without a range to reuse, the object's bytes go after the end of the node.
    if (!stream || stream->kind() == ValueKind::Boolean) return std::nullopt;
    const ValueRecord& fields = fields_of(*stream, "m_StreamData");
    const std::int64_t offset = fields.at("offset").as_int(), size = fields.at("size").as_int();
    // The size is compared with what is left after the offset, not offset + size with the node's
    // size, so a huge size cannot overflow the sum. In a node of 100 bytes, offset 90 leaves 10,
    // and a size of 20 is turned down.
    if (resource_node(donor, string_bytes(fields.at("path")), {}) != node || offset < 0 || size <= 0 ||
        size > donor.nodes[node].size - offset || offset > donor.nodes[node].size)
        return std::nullopt;
    return StreamRange{offset, size};
}

// The new contents of one resource node: the donor's bytes, some ranges
// overwritten in place, and bytes appended after its end.
class NodePlan {
public:
    // `end_` starts at the donor's size and moves with each append, so appended pieces follow one
    // another in the order they were placed.
    explicit NodePlan(const BundleNode& node) : node_(node), end_(node.size) {}

    // The offset in the node where `bytes` go: over `reuse` when they fit
    // there and no bytes placed before use it, else after the end.
    std::int64_t place(std::span<const std::uint8_t> bytes, std::optional<StreamRange> reuse) {
        const auto size = static_cast<std::int64_t>(bytes.size());
        // Two half-open ranges overlap when each starts before the other ends. With 32 to 96
        // taken, a reuse of 64 to 128 overlaps (32 < 128 and 64 < 96), so those bytes are
        // appended. The test uses the whole room of a piece, because pieces() also writes the part
        // that its bytes leave over.
        if (reuse && size <= reuse->size && std::ranges::none_of(overwrites_, [&](const Piece& piece) {
                return piece.offset < reuse->offset + reuse->size && reuse->offset < piece.offset + piece.room;
            })) {
            // The room is the full old range, not the new length: 40 bytes put over a range of 64
            // leave 24 for pieces() to fill with zeros.
            overwrites_.push_back({reuse->offset, reuse->size, bytes});
            return reuse->offset;
        }
        // Rounds the end up to the alignment: 100 becomes 112, while 96 stays 96.
        const std::int64_t offset = (end_ + kStreamAlignment - 1) / kStreamAlignment * kStreamAlignment;
        appends_.push_back({offset, size, bytes});
        end_ = offset + size;
        return offset;
    }

    // Walks the node from start to end and lists what fills each stretch. For a node of 100 bytes
    // with 40 bytes placed over 32 to 96 and 10 appended, that is 32 donor bytes, the 40, 24
    // zeros, the donor's last 4, 12 zeros of padding and the 10 at offset 112.
    std::vector<Segment> pieces() {
        // The walk needs ascending offsets, while the ranges were reused in the order of the
        // replacements. The appended pieces are in ascending order already.
        std::ranges::sort(overwrites_, {}, &Piece::offset);
        std::vector<Segment> out;
        const auto add = [&out](Segment segment) {
            // Empty stretches arise where two overwritten ranges touch or a piece fills its room
            // exactly; they are dropped.
            if (segment.length > 0) out.push_back(segment);
        };
        const auto from_donor = [&](std::int64_t from, std::int64_t to) {
            // Positions here count from the node's start, so the node's own offset is added to
            // reach its bytes in the donor.
            add({Segment::Source::Donor, node_.offset + from, {}, to - from});
        };
        const auto placed = [&](const Piece& piece) {
            add({Segment::Source::Bytes, 0, piece.bytes, static_cast<std::int64_t>(piece.bytes.size())});
        };
        std::int64_t position = 0;
        for (const Piece& piece : overwrites_) {
            from_donor(position, piece.offset);
            placed(piece);
            add({Segment::Source::Zeros, 0, {}, piece.room - static_cast<std::int64_t>(piece.bytes.size())});
            position = piece.offset + piece.room;
        }
        from_donor(position, node_.size);
        position = node_.size;
        for (const Piece& piece : appends_) {
            add({Segment::Source::Zeros, 0, {}, piece.offset - position});
            placed(piece);
            position = piece.offset + piece.room;
        }
        return out;
    }

private:
    struct Piece {
        std::int64_t offset;
        // The bytes the piece takes in the node: the donor range it reuses,
        // or its own length when appended.
        std::int64_t room;
        std::span<const std::uint8_t> bytes;
    };
    // A reference into the donor's node list, which must therefore outlive the plan. The pieces
    // likewise hold views of the new bytes, not copies.
    const BundleNode& node_;
    std::int64_t end_;
    std::vector<Piece> overwrites_;
    std::vector<Piece> appends_;
};

}  // namespace

StreamedPlacement place_streamed_data(const AssetBundle& donor, const Replacements& replacements,
                                      const NodeNames& node_names) {
    StreamedPlacement out{replacements, {}, {}};
    std::map<std::size_t, NodePlan> plans;
    for (Replacement& replacement : out.replacements) {
        if (replacement.streamed.empty()) continue;
        const ObjectInfo* info = find_object(donor, replacement);
        if (!info) continue;
        const std::string title = object_title(*info) + " in " + repr(replacement.file);
        const std::string streams = title + " streams " + std::to_string(replacement.streamed.size()) + " bytes";
        ValueRecord record;
        try {
            record = fields_of(decode_data(*info, replacement.data), "the new data");
        } catch (const Error& failure) {
            throw FormatError("The new data of " + title +
                              " do not decode by the donor's type tree: " + failure.what() + "; nothing was written");
        }
        const ObjectValue* stream = record.find("m_StreamData");
        if (!stream || stream->kind() == ValueKind::Boolean)
            throw FormatError(streams + ", but its new data hold no m_StreamData to say where they lie");
        // A copy, since `stream` points into `record`, whose field is replaced below.
        ValueRecord stream_fields = fields_of(*stream, "m_StreamData");
        const std::string path(string_bytes(stream_fields.at("path")));
        const std::optional<std::size_t> node = resource_node(donor, path, node_names);
        if (!node)
            throw NotFoundError(streams + " from " + repr(path) + ", which names no resource file of " +
                                repr(donor.path));
        // Offsets past the node's end are counted from its size.
        check_node_bounds(donor.nodes[*node], donor.block_storage()->maxpos);
        // try_emplace returns the plan already made for this node, if there is one, so a second
        // object sees the ranges taken and the end moved by the first.
        NodePlan& plan = plans.try_emplace(*node, donor.nodes[*node]).first->second;
        // The old range is looked up in the node that the new path names. An object moved to
        // another resource file thus finds nothing to reuse and is appended there.
        const std::int64_t offset = plan.place(replacement.streamed, donor_range(*info, *node, donor));
        stream_fields.set("offset", offset);
        stream_fields.set("size", static_cast<std::int64_t>(replacement.streamed.size()));
        record.set("m_StreamData", std::move(stream_fields));
        try {
            // The list keeps its elements in place as it grows, so data handed to earlier
            // replacements stay valid when later ones are added.
            replacement.data =
                out.data.emplace_back(encode_object(*info->type_tree(), record, encode_options_for(*info->asset)));
        } catch (const FormatError& failure) {
            throw FormatError(streams + " to offset " + std::to_string(offset) + " of " + repr(path) +
                              ", which its m_StreamData cannot hold: " + failure.what());
        }
    }
    for (auto& [node, plan] : plans) out.resource_nodes[node] = plan.pieces();
    return out;
}

}  // namespace cairn
