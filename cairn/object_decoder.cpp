// Decoding object data by walking its type tree: which node yields which
// kind of value, and how many bytes it takes.
#include <algorithm>

#include "cairn/asset.hpp"
#include "cairn/counts.hpp"
#include "cairn/engine/audio.hpp"
#include "cairn/engine/registry.hpp"
#include "cairn/engine/texture.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "cairn/tree_walk.hpp"
#include "cairn/type.hpp"
#include "cairn/type_names.hpp"

namespace cairn {

namespace tree_walk {

// read_value makes one guard per node it decodes, so this constructor is where runaway recursion
// and runaway value counts are stopped, before the node reads a byte.
NestingGuard::NestingGuard(DecodeState& state, const TypeTree& node) : state_(state) {
    if (state.depth > TypeTree::max_depth) {
        throw FormatError("Type tree nests deeper than " + std::to_string(TypeTree::max_depth) + " levels at " +
                          repr(node));
    }
    // The budget drops by one per guarded value: with 2 left, two more values pass (1, then 0) and
    // the third gives -1 and throws. This is what stops a huge array whose elements take no bytes.
    if (--state.values_left < 0)
        throw FormatError("Object decodes to more values than its size allows, at " + repr(node));
    // Raised only after both checks: a guard whose constructor throws is never destroyed, so
    // nothing would undo the increment.
    ++state.depth;
}

// Child 0 describes the count, which read_array reads by itself; child 1 describes the elements.
// Further children are ignored.
const TypeTree& array_element(const TypeTree& array) {
    if (array.children.size() < 2) {
        throw FormatError("Array node " + repr(array) + " has " + std::to_string(array.children.size()) +
                          " children; it needs a size node and an element node");
    }
    return array.children[1];
}

// Called before either half is read, so that read_pair may index children 0 and 1.
void check_pair(const TypeTree& node) {
    if (node.children.size() != 2) {
        throw FormatError("Pair node " + repr(node) + " has " + std::to_string(node.children.size()) +
                          " children instead of 2");
    }
}

// The child is required because read_primitive looks at the first child's alignment flag
// afterwards. A length equal to the bytes left passes; one more fails before any text is read.
std::uint32_t read_string_length(const TypeTree& node, BinaryReader& reader) {
    if (node.children.empty()) throw FormatError("String node " + repr(node) + " has no child");
    const std::uint32_t length = reader.read_uint();
    if (length > reader.remaining()) {
        throw FormatError("String of " + std::to_string(length) + " bytes at " + repr(node) + ", but only " +
                          std::to_string(reader.remaining()) + " bytes remain");
    }
    return length;
}

// False means that the elements may take no bytes, so the count could not be held against the data
// and the caller must not reserve memory by it.
bool check_element_count(const BinaryReader& reader, std::uint32_t count, std::int64_t element_min_bytes) {
    if (element_min_bytes <= 0) return false;
    check_count(reader, count, element_min_bytes, "Array element");
    return true;
}

// Only reading too little is an error. With a node size of 12, advancing 8 bytes throws and 16
// passes; a size of zero or below turns the check off.
void check_bytes_read(const TypeTree& node, std::int64_t advanced) {
    if (node.size > 0 && advanced < node.size) {
        throw FormatError("Expected read_value(" + repr(node) + ") to read " + repr(std::int64_t{node.size}) +
                          " bytes, but only read " + repr(advanced) + " bytes");
    }
}

}  // namespace tree_walk

namespace {

// The wrappers whose making looks up the file their record names.
constexpr std::string_view kStreamedResource = "StreamedResource";
constexpr std::string_view kStreamingInfo = "StreamingInfo";

// A pointer takes its file ID and at least a 32-bit path ID.
constexpr std::int64_t kMinPointerBytes = 8;
// An array without elements still stores its count.
constexpr std::int64_t kArrayCountBytes = 4;

// A lower bound of the bytes that decoding `node` consumes, for checking an
// element count against the bytes left before building a list. Saturates
// far below overflow; subtrees beyond the decoder's depth count as nothing.
std::int64_t minimum_bytes(const TypeTree& node, unsigned depth = 0) {
    constexpr std::int64_t ceiling = std::int64_t{1} << 30;
    if (depth > TypeTree::max_depth) return 0;
    const auto type = type_name(node);
    std::int64_t bytes = 0;
    // The tests run in the same order as in shape_of, so a node that fits several of them is
    // measured as the kind it will be decoded as. Were the orders to differ, the bound could
    // exceed the real size and good arrays would be refused.
    if (const auto* primitive = find_primitive(type)) {
        bytes = primitive->min_bytes;
    } else if (type.starts_with(kPointerPrefix)) {
        bytes = kMinPointerBytes;
    } else if (const TypeTree* array = array_node_of(node); array && array->is_array) {
        bytes = kArrayCountBytes;
    } else {
        // Pairs, records and exposed references all add up their children: one pointer and one
        // array give 8 + 4 = 12, so ten such elements need at least 120 bytes.
        for (const auto& child : node.children) bytes = std::min(ceiling, bytes + minimum_bytes(child, depth + 1));
    }
    // The exposed-reference decoder reads exactly 4 bytes for such a node.
    if (string_bytes(node.name) == kExposedName) bytes = std::min(bytes, kExposedNameBytes);
    return bytes;
}

// The next `count` bytes, fewer at the end of the data, in one piece: a
// slice of the memory when the reader reads memory, else a copy.
SharedBytes read_run(BinaryReader& reader, std::uint32_t count) {
    if (auto shared = reader.read_shared(count)) return std::move(*shared);
    return SharedBytes(reader.read(count));
}

// `align_after` comes in holding the node's own flag and can only be switched on here; the caller
// does the aligning once the value is read.
ObjectValue read_primitive(Primitive kind, const TypeTree& node, BinaryReader& reader, bool& align_after) {
    switch (kind) {
    case Primitive::Bool: return reader.read_boolean();
    case Primitive::SInt8: return reader.read_byte();
    case Primitive::UInt8: return reader.read_ubyte();
    case Primitive::SInt16: return reader.read_int16();
    case Primitive::UInt16: return reader.read_uint16();
    case Primitive::SInt64:
    case Primitive::UInt64: return reader.read_int64();  // values from 2^63 up come out negative
    case Primitive::UInt32: return reader.read_uint();
    case Primitive::SInt32: return reader.read_int();
    // Padding skipped before the number counts towards the bytes that read_value measures, so such
    // a node may advance further than its size, which check_bytes_read allows.
    case Primitive::Float: reader.align(); return reader.read_float();
    case Primitive::Double: reader.align(); return reader.read_double();
    case Primitive::String: {
        const std::uint32_t length = tree_walk::read_string_length(node, reader);
        // Must follow read_string_length, which has thrown by now if the node has no child.
        align_after = align_after || node.children.front().post_align();
        return reader.read_string(length);
    }
    }
    // A kind without a case reads nothing and gives an empty value; check_bytes_read then fails
    // the node if its size is positive.
    return {};
}

// The wrapper that `make` makes around the record (which is then moved
// from), or null when there is no wrapper class to make.
std::shared_ptr<engine::Object> wrap(engine::WrapperFactory make, ValueRecord& record) {
    // Without a factory the record is left untouched, which lets record_value and load_object
    // return it as the plain value.
    return make ? make(std::move(record)) : nullptr;
}

// The value holds the wrapper as const, so whatever has to be set on it, such as its asset, must
// be set before this call.
ObjectValue wrapper_value(std::shared_ptr<engine::Object> wrapper) {
    return ObjectValue(std::shared_ptr<const engine::Object>(std::move(wrapper)));
}

// The node's children decoded in order by `decoder`, under their names;
// `shape` is the node's.
ValueRecord read_fields(const ObjectInfo& decoder, const TypeTree& node, const NodeShape& shape, BinaryReader& reader,
                        DecodeState& state) {
    ValueRecord record;
    record.reserve(node.children.size());
    const bool distinct = shape.distinct_child_names;
    for (const auto& child : node.children) {
        std::string name(string_bytes(child.name));
        // Goes through `decoder` so that ExposedReferenceInfo can step in for a child before the
        // ordinary reading does. Every child is read, even one with a repeated name, because the
        // next one starts where it ends.
        ObjectValue value = decoder.read_value(child, reader, state);
        if (distinct)
            record.append(std::move(name), std::move(value));
        else
            record.set(std::move(name), std::move(value));
    }
    return record;
}

}  // namespace

namespace {

// Sorting brings equal names together: b, a, b becomes a, b, b, and the neighbouring pair makes
// the result false. A node without children counts as distinct.
bool has_distinct_child_names(const TypeTree& node) {
    std::vector<std::string_view> names;
    names.reserve(node.children.size());
    for (const auto& child : node.children) names.push_back(string_bytes(child.name));
    std::ranges::sort(names);
    return std::ranges::adjacent_find(names) == names.end();
}

// Gathers what read_value would otherwise work out again at each visit to the node. A node that
// matches none of the tests keeps the kind NodeShape starts with.
NodeShape shape_of(const TypeTree& node) {
    NodeShape shape;
    const auto type = type_name(node);
    const TypeTree* array = array_node_of(node);
    // The assignment is intended: it stores the lookup's result and tests it for null at once.
    if ((shape.primitive = find_primitive(type))) {
        shape.kind = NodeShape::Kind::Primitive;
    } else if (type.starts_with(kPointerPrefix)) {
        shape.kind = NodeShape::Kind::Pointer;
    } else if (array && array->is_array) {
        shape.kind = NodeShape::Kind::Array;
        shape.array = array;
        // Computed only for the array node itself, since read_array asks for the shape of that
        // node and not of a container around it. An array with fewer than two children is left for
        // array_element to reject.
        if (node.is_array && node.children.size() >= 2) shape.element_min_bytes = minimum_bytes(node.children[1]);
    } else if (type == kPair) {
        shape.kind = NodeShape::Kind::Pair;
    } else if (type.starts_with(kExposedReferencePrefix)) {
        shape.kind = NodeShape::Kind::ExposedReference;
    }
    shape.distinct_child_names = has_distinct_child_names(node);
    shape.make_wrapper = engine::find_wrapper_class(type);
    shape.looks_up_file = type == kStreamedResource || type == kStreamingInfo;
    return shape;
}

}  // namespace

// Shapes are keyed by node address. read_value holds the returned reference while nested reads add
// more shapes, so `shapes_` has to be a container whose elements stay in place on insertion.
const NodeShape& NodeShapes::of(const TypeTree& node) {
    const auto found = shapes_.find(&node);
    if (found != shapes_.end()) return found->second;
    return shapes_.emplace(&node, shape_of(node)).first->second;
}

// Shares ownership of the tree so that its nodes stay alive as long as it is kept. Otherwise a new
// tree could reuse an old node's address and be given the old node's shape.
void NodeShapes::keep(std::shared_ptr<const TypeTree> root) { kept_.insert(std::move(root)); }

ObjectValue ObjectInfo::read_value(const TypeTree& node, BinaryReader& reader) const {
    // One state serves the whole decoding, so the depth and value limits span all nested reads; it
    // is sized by the bytes left before the first of them.
    DecodeState state(reader.remaining());
    return read_value(node, reader, state);
}

ObjectValue ObjectInfo::read_value(const TypeTree& node, BinaryReader& reader, DecodeState& state) const {
    const tree_walk::NestingGuard nesting(state, node);
    const std::int64_t start = reader.tell();
    bool align_after = node.post_align();

    ObjectValue value;
    const NodeShape& shape = state.shape_of(node);
    switch (shape.kind) {
    case NodeShape::Kind::Primitive: value = read_primitive(shape.primitive->kind, node, reader, align_after); break;
    case NodeShape::Kind::Pointer: {
        ObjectPointer pointer{&node, asset};
        pointer.load(reader);
        // A null pointer has consumed its bytes like any other, but leaves the value empty.
        if (!pointer.is_null()) value = pointer;
        break;
    }
    case NodeShape::Kind::Array:
        // The padding flag may sit on the inner array node rather than on the container, so either
        // one asks for it.
        align_after = align_after || shape.array->post_align();
        value = read_array(*shape.array, reader, state);
        break;
    case NodeShape::Kind::Pair: value = read_pair(node, reader, state); break;
    case NodeShape::Kind::ExposedReference:
        value = load_object(node, read_fields(ExposedReferenceInfo(asset), node, shape, reader, state));
        break;
    case NodeShape::Kind::Record: value = read_record(node, shape, reader, state); break;
    }

    // Measured before the trailing alignment, so that padding cannot make up for a value that was
    // read too short.
    tree_walk::check_bytes_read(node, reader.tell() - start);
    if (align_after) reader.align();
    return value;
}

ObjectValue ObjectInfo::read_array(const TypeTree& array, BinaryReader& reader, DecodeState& state) const {
    const TypeTree& element = tree_walk::array_element(array);
    const std::uint32_t count = reader.read_uint();
    // Bytes are taken as one run instead of one value each, so a large blob does not use up the
    // value budget.
    if (is_byte_element(element)) return read_run(reader, count);

    ValueList list;
    if (count == 0) return list;
    // Reserving waits for the check, as a corrupt count could otherwise demand gigabytes before
    // the first element is read.
    if (tree_walk::check_element_count(reader, count, state.shape_of(array).element_min_bytes)) list.reserve(count);
    // Elements that take no bytes are bounded by the decoding's value limit.
    for (std::uint32_t i = 0; i < count; ++i) list.push_back(read_value(element, reader, state));
    return list;
}

ObjectValue ObjectInfo::read_pair(const TypeTree& node, BinaryReader& reader, DecodeState& state) const {
    tree_walk::check_pair(node);
    ObjectValue first = read_value(node.children[0], reader, state);
    ObjectValue second = read_value(node.children[1], reader, state);
    return ValuePair{std::move(first), std::move(second)};
}

ObjectValue ObjectInfo::read_record(const TypeTree& node, const NodeShape& shape, BinaryReader& reader,
                                    DecodeState& state) const {
    // Passing *this keeps a derived decoder in charge of the fields of nested records too.
    return record_value(shape, read_fields(*this, node, shape, reader, state), state);
}

ObjectValue ObjectInfo::record_value(const NodeShape& shape, ValueRecord record, const DecodeState& state) const {
    auto wrapper = wrap(shape.make_wrapper, record);
    if (!wrapper) return record;
    // Streamed data lives in another file, found by the path the record holds.
    if (state.resolves_streams) {
        // The wrapper's actual class decides which path is looked up; other wrappers pass through
        // unchanged.
        if (auto* resource = dynamic_cast<engine::StreamedResource*>(wrapper.get()))
            resource->asset = resolve_streaming_asset(string_bytes(resource->source()));
        else if (auto* info = dynamic_cast<engine::StreamingInfo*>(wrapper.get()))
            info->asset = resolve_streaming_asset(string_bytes(info->path()));
    }
    return wrapper_value(std::move(wrapper));
}

// The named field takes a 4-byte number whatever type its node declares. The number is dropped and
// an empty string stands in the record; no guard is made, so the field costs nothing from the
// value budget.
ObjectValue ExposedReferenceInfo::read_value(const TypeTree& node, BinaryReader& reader, DecodeState& state) const {
    if (string_bytes(node.name) != kExposedName) return ObjectInfo::read_value(node, reader, state);
    reader.read_uint();
    return std::string();
}

// Unlike record_value, this finds the factory by type name on each call and looks up no streamed
// file, so it needs neither a shape nor a decoding state.
ObjectValue load_object(const TypeTree& node, ValueRecord record) {
    if (auto wrapper = wrap(engine::find_wrapper_class(type_name(node)), record))
        return wrapper_value(std::move(wrapper));
    return record;
}

}  // namespace cairn
