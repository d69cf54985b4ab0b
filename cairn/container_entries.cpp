#include "cairn/container_entries.hpp"

#include <algorithm>
#include <utility>

#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cairn/selected_fields.hpp"
#include "cairn/tree_walk.hpp"
#include "cairn/type.hpp"
#include "cairn/type_names.hpp"

namespace cairn {

namespace {

// The only child of `node` named `name`; null when there is none or more.
const TypeTree* only_child_named(const TypeTree& node, std::string_view name) {
    const TypeTree* found = nullptr;
    for (const TypeTree& child : node.children) {
        if (field_name(child) != name) continue;
        if (found) return nullptr;
        found = &child;
    }
    return found;
}

// A decoder of the object that takes each container element apart into a
// ContainerEntry as it goes, and gives nothing as the element's value.
class ContainerDecoder final : public ObjectInfo {
public:
    // `element` is the container's element node and `asset` the asset field
    // of its asset info.
    ContainerDecoder(const ObjectInfo& info, const TypeTree& element, const TypeTree& asset)
        : ObjectInfo(info), element_(element), asset_(asset) {}

    using ObjectInfo::read_value;
    ObjectValue read_value(const TypeTree& node, BinaryReader& reader, DecodeState& state) const override {
        if (&node != &element_) return ObjectInfo::read_value(node, reader, state);
        // The steps the decoder takes for the pair, its path string and the
        // record in it, the record's other fields read and dropped.
        ContainerEntry& entry = entries.emplace_back();
        walk_node(node, false, reader, state, [&] {
            const TypeTree& path = node.children[0];
            walk_node(path, path.children.front().post_align(), reader, state,
                      [&] { entry.path = reader.read_exact(tree_walk::read_string_length(path, reader)); });
            const TypeTree& info = node.children[1];
            walk_node(info, false, reader, state, [&] {
                for (const TypeTree& field : info.children) {
                    ObjectValue value = read_value(field, reader, state);
                    if (&field == &asset_ && !value.is_nothing()) entry.asset = value.as_pointer();
                }
            });
        });
        return {};
    }

    // The entries so far; a container lists thousands.
    mutable std::vector<ContainerEntry> entries;

private:
    // What the decoder does around a node's value: the nesting and value
    // limits, the bytes a sized node must take, the alignment after it.
    // `align_after` for a node whose value aligns what follows it (a
    // string's character array).
    template <class Body>
    static void walk_node(const TypeTree& node, bool align_after, BinaryReader& reader, DecodeState& state,
                          Body&& body) {
        const tree_walk::NestingGuard nesting(state, node);
        const std::int64_t start = reader.tell();
        body();
        tree_walk::check_bytes_read(node, reader.tell() - start);
        if (align_after || node.post_align()) reader.align();
    }

    const TypeTree& element_;
    const TypeTree& asset_;
};

// The container's element node and its asset info's asset field, when the
// root has one m_Container of pairs of a path string and a plain record
// with one "asset" pointer; nothing otherwise.
std::optional<std::pair<const TypeTree*, const TypeTree*>> container_layout(const TypeTree& root) {
    NodeShapes shapes;
    const TypeTree* container = only_child_named(root, "m_Container");
    if (!container || shapes.of(*container).kind != NodeShape::Kind::Array) return std::nullopt;
    const TypeTree& array = *shapes.of(*container).array;
    if (array.children.size() < 2) return std::nullopt;
    const TypeTree& element = array.children[1];
    if (shapes.of(element).kind != NodeShape::Kind::Pair || element.children.size() != 2) return std::nullopt;
    const NodeShape& path = shapes.of(element.children[0]);
    if (path.kind != NodeShape::Kind::Primitive || path.primitive->kind != Primitive::String ||
        element.children[0].children.empty())
        return std::nullopt;
    const TypeTree& info = element.children[1];
    const NodeShape& info_shape = shapes.of(info);
    if (info_shape.kind != NodeShape::Kind::Record || info_shape.make_wrapper) return std::nullopt;
    const TypeTree* asset = only_child_named(info, "asset");
    if (!asset || shapes.of(*asset).kind != NodeShape::Kind::Pointer) return std::nullopt;
    return std::pair{&element, asset};
}

}  // namespace

AssetBundleIndex read_asset_bundle_index(const ObjectInfo& info) {
    // Fails first as read() does: the tree lookup, then the stored range.
    const auto [tree, stored] = with_context([&] { return info.reading_context(); },
                                             [&] {
                                                 std::shared_ptr<const TypeTree> root = info.type_tree();
                                                 return std::pair{root, info.shared_stored()};
                                             });
    SelectedFields fields({{"m_AssetBundleName"}, {"m_Container"}});
    const auto layout = container_layout(*tree);
    if (!layout) return {.object = fields.decode(info, stored), .entries = std::nullopt};
    const ContainerDecoder decoder(info, *layout->first, *layout->second);
    ObjectValue object = fields.decode(decoder, stored);
    return {.object = std::move(object), .entries = std::move(decoder.entries)};
}

}  // namespace cairn
