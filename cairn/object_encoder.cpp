/*
 * Turns an object value into bytes by walking the value and its type tree together, recursing from
 * a node to its children. encode_object makes two passes with identical steps: the first counts
 * the bytes and finds what does not fit, the second writes into a buffer reserved at the counted
 * size. Both passes end in the same byte sink, whose running size is what alignment is computed
 * from. A mismatch between tree and value throws a FormatError. zero_value sorts nodes much as the
 * writer does, so its results can stand in for missing fields.
 */
#include "cairn/object_encoder.hpp"

#include <bit>
#include <concepts>
#include <limits>

#include "cairn/asset.hpp"
#include "cairn/engine/object.hpp"
#include "cairn/errors.hpp"
#include "cairn/formats.hpp"
#include "cairn/type.hpp"
#include "cairn/type_names.hpp"

namespace cairn {

namespace {

// Object data align to multiples of this, counted from the object's start.
constexpr std::size_t kAlignment = 4;

// Appends fixed-width numbers in one byte order; or, when measuring, only
// counts the bytes it would append, so that the object's buffer can be
// reserved at its exact size before it is written. A buffer grown by
// doubling instead holds up to twice a large texture's bytes, and for a
// moment three times while it moves.
class ByteSink {
public:
    ByteSink(Endian endian, bool measuring) : endian_(endian), measuring_(measuring) {}

    template <std::integral T>
    void number(T value) {
        // Both modes must grow the size by the same amount, because align works from it; a
        // difference here would shift the later padding and make the reserved size wrong.
        if (measuring_) {
            counted_ += sizeof(T);
            return;
        }
        // The shifts work on the unsigned form, which keeps a negative number's two's complement
        // bits: the 16-bit -2 becomes 0xFFFE and is written FE FF in little-endian order.
        const auto bits = static_cast<std::make_unsigned_t<T>>(value);
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // Picks the byte that goes out at step i. For 0x01020304 the first shift is 0 in
            // little-endian order, giving 04, and 24 in big-endian order, giving 01.
            const std::size_t shift = 8 * (endian_ == Endian::Little ? i : sizeof(T) - 1 - i);
            bytes_.push_back(static_cast<std::uint8_t>(bits >> shift));
        }
    }
    void f32(float value) { number(std::bit_cast<std::uint32_t>(value)); }
    void f64(double value) { number(std::bit_cast<std::uint64_t>(value)); }
    void raw(std::span<const std::uint8_t> data) {
        if (measuring_)
            counted_ += data.size();
        else
            bytes_.insert(bytes_.end(), data.begin(), data.end());
    }
    void align() {
        // Rounds the size up to the next multiple of 4: 5 becomes (5 + 3) / 4 * 4 = 8, while 8
        // stays 8. Aligning twice in a row therefore adds nothing.
        const std::size_t aligned = (size() + kAlignment - 1) / kAlignment * kAlignment;
        if (measuring_)
            counted_ = aligned;
        else
            bytes_.resize(aligned, 0);
    }

    std::size_t size() const { return measuring_ ? counted_ : bytes_.size(); }
    void reserve(std::size_t size) { bytes_.reserve(size); }
    // Moves the buffer out, so it is the last call on a sink. A measuring sink has only a count
    // and would give empty bytes.
    Bytes take() { return std::move(bytes_); }

private:
    Endian endian_;
    bool measuring_;
    // Used only while measuring; bytes_ stays empty then, and the other way round, so size() has
    // to pick between them.
    std::size_t counted_ = 0;
    Bytes bytes_;
};

[[noreturn]] void refuse(const TypeTree& node, const std::string& why) {
    throw FormatError("Cannot encode " + repr(node) + ": " + why);
}

// Returns the same reference it was given, so a caller can check the kind and fetch the content in
// one expression. The kind must match exactly: an Integer is refused where a Float is expected.
const ObjectValue& expect(const TypeTree& node, const ObjectValue& value, ValueKind kind) {
    if (value.kind() != kind)
        refuse(node, "expected a value of kind " + std::string(kind_name(kind)) + ", got " + describe(value));
    return value;
}

// The inclusive range of the integers a field of the kind stores; UInt64 is
// decoded as a signed number, so it takes any signed 64-bit value.
std::pair<std::int64_t, std::int64_t> integer_range(Primitive kind) {
    switch (kind) {
    case Primitive::SInt8: return {std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max()};
    case Primitive::UInt8: return {0, std::numeric_limits<std::uint8_t>::max()};
    case Primitive::SInt16: return {std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()};
    case Primitive::UInt16: return {0, std::numeric_limits<std::uint16_t>::max()};
    case Primitive::UInt32: return {0, std::numeric_limits<std::uint32_t>::max()};
    case Primitive::SInt32: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    // The kinds without a case of their own get the full signed 64-bit range, so the range check
    // in write_integer lets every number through for them.
    default: return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    }
}

std::uint32_t count_of(const TypeTree& node, std::size_t count, std::string_view what) {
    // 4294967295 still passes and 4294967296 is refused. Without the check the cast would wrap,
    // and the count would disagree with the data after it.
    if (count > std::numeric_limits<std::uint32_t>::max())
        refuse(node, std::to_string(count) + " " + std::string(what) + " do not fit a 32-bit count");
    return static_cast<std::uint32_t>(count);
}

const TypeTree& element_of(const TypeTree& array) {
    if (array.children.size() < 2) {
        refuse(array, "an array node has " + std::to_string(array.children.size()) +
                          " children; it needs a size node and an element node");
    }
    // The element node is the second child. The first, the size node, is never walked, as the
    // writer puts out the count itself as a 32-bit word.
    return array.children[1];
}

void check_pair(const TypeTree& node) {
    if (node.children.size() != 2)
        refuse(node, "a pair node has " + std::to_string(node.children.size()) + " children instead of 2");
}

// The record of a plain or wrapped record value.
const ValueRecord& record_of(const TypeTree& node, const ObjectValue& value) {
    // A wrapper is unpacked before the kind check, so that the error for any other value names a
    // record as the expected kind.
    if (value.kind() == ValueKind::Wrapper) return value.as_wrapper().record();
    return expect(node, value, ValueKind::Record).as_record();
}

class Encoder {
public:
    // Keeps a reference to the options, which must outlive the encoder; encode_object holds them
    // for both of its passes.
    Encoder(const EncodeOptions& options, bool measuring) : options_(options), out_(options.endian, measuring) {}

    std::size_t size() const { return out_.size(); }
    void reserve(std::size_t size) { out_.reserve(size); }
    Bytes take() { return out_.take(); }

    // The same steps as the decoding's, in the same order.
    void write(const TypeTree& node, const ObjectValue& value) {
        // Inside an exposed reference every "exposedName" is a bare word.
        if (in_exposed_reference_ && field_name(node) == kExposedName) {
            // Returns before the value's kind and the node's alignment flag are looked at, so
            // neither has any effect on this word.
            out_.number(std::uint32_t{0});
            return;
        }
        // Collects the reasons to pad after the node. A string or array adds the flag of its inner
        // node below, and the padding is written once, after the whole content.
        bool align_after = node.post_align();
        const auto type = type_name(node);
        const TypeTree* array = array_node_of(node);
        // The order of these tests matters: a "string" node must be taken as a primitive before
        // the array test, or its text would be refused as a list. The plain record comes last, as
        // the case for whatever matched nothing else.
        if (const auto* primitive = find_primitive(type)) {
            write_primitive(primitive->kind, node, value, align_after);
        } else if (type.starts_with(kPointerPrefix)) {
            write_pointer(node, value);
        } else if (array && array->is_array) {
            align_after = align_after || array->post_align();
            write_array(*array, value);
        } else if (type == kPair) {
            check_pair(node);
            const ValuePair& pair = expect(node, value, ValueKind::Pair).as_pair();
            write(node.children[0], pair.first);
            write(node.children[1], pair.second);
        } else if (type.starts_with(kExposedReferencePrefix)) {
            // Saving the earlier state lets exposed references nest: leaving an inner one must not
            // end the special treatment of "exposedName" in the outer one.
            const bool outer = in_exposed_reference_;
            in_exposed_reference_ = true;
            write_fields(node, value);
            in_exposed_reference_ = outer;
        } else {
            write_fields(node, value);
        }
        if (align_after) out_.align();
    }

private:
    // align_after belongs to the caller, which does the padding; only the string case changes it.
    void write_primitive(Primitive kind, const TypeTree& node, const ObjectValue& value, bool& align_after) {
        switch (kind) {
        // Widened to one byte explicitly, since the sink's number has no unsigned counterpart to
        // convert a bool to.
        case Primitive::Bool: out_.number(std::uint8_t{expect(node, value, ValueKind::Boolean).as_boolean()}); return;
        case Primitive::Float:
            // Floating-point numbers are padded in front, whatever the node's flag says. After a
            // single byte, three zero bytes come first and the float starts at offset 4.
            out_.align();
            out_.f32(static_cast<float>(expect(node, value, ValueKind::Float).as_float()));
            return;
        case Primitive::Double:
            // Doubles align to 4 as well, not to their own size of 8, so one may start at offset
            // 4.
            out_.align();
            out_.f64(expect(node, value, ValueKind::Float).as_float());
            return;
        case Primitive::String:
            // Must come before the front() below, which needs a child to exist.
            if (node.children.empty()) refuse(node, "a string node has no child");
            // Bytes are accepted beside text, so a string held as raw bytes can be written
            // unchanged. Both go out with a length word first.
            write_run(node, value.kind() == ValueKind::Bytes ? value : expect(node, value, ValueKind::Text));
            align_after = align_after || node.children.front().post_align();
            return;
        default: write_integer(kind, node, value);
        }
    }

    void write_integer(Primitive kind, const TypeTree& node, const ObjectValue& value) {
        const std::int64_t number = expect(node, value, ValueKind::Integer).as_int();
        // Checked before the casts below, which would silently cut the number: 300 in a UInt8
        // field would become 44.
        const auto [low, high] = integer_range(kind);
        if (number < low || number > high) refuse(node, std::to_string(number) + " does not fit the field");
        switch (kind) {
        // After the range check, signed and unsigned fields of one width share a cast, as their
        // bits are the same: -1 in an SInt8 field is written as FF.
        case Primitive::SInt8:
        case Primitive::UInt8: out_.number(static_cast<std::uint8_t>(number)); return;
        case Primitive::SInt16:
        case Primitive::UInt16: out_.number(static_cast<std::uint16_t>(number)); return;
        case Primitive::SInt32:
        case Primitive::UInt32: out_.number(static_cast<std::uint32_t>(number)); return;
        default: out_.number(number);
        }
    }

    // A length word and the bytes of a text or bytes value.
    void write_run(const TypeTree& node, const ObjectValue& value) {
        const std::string_view bytes = string_bytes(value);
        out_.number(count_of(node, bytes.size(), "bytes"));
        out_.raw({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    }

    void write_pointer(const TypeTree& node, const ObjectValue& value) {
        // A value of nothing leaves this default pointer in place, so its two IDs are written and
        // the field keeps its full width.
        ObjectPointer pointer;
        if (!value.is_nothing()) pointer = expect(node, value, ValueKind::Pointer).as_pointer();
        out_.number(pointer.file_id);
        if (options_.path_ids == PathIdWidth::Bits64) {
            out_.number(pointer.path_id);
            return;
        }
        // The path ID is held in 64 bits, so one that needs more than 32 must be refused here, or
        // the cast would make it point to another object.
        if (pointer.path_id < std::numeric_limits<std::int32_t>::min() ||
            pointer.path_id > std::numeric_limits<std::int32_t>::max())
            refuse(node, "path ID " + std::to_string(pointer.path_id) + " does not fit the asset's 32-bit path IDs");
        out_.number(static_cast<std::int32_t>(pointer.path_id));
    }

    void write_array(const TypeTree& array, const ObjectValue& value) {
        const TypeTree& element = element_of(array);
        // Arrays of bytes are one Bytes value, not a list of numbers, and are copied in one run. A
        // list is refused for them.
        if (is_byte_element(element)) {
            write_run(array, expect(array, value, ValueKind::Bytes));
            return;
        }
        const ValueList& list = expect(array, value, ValueKind::List).as_list();
        // The count goes first, even for an empty list, which is then only the word 0.
        out_.number(count_of(array, list.size(), "elements"));
        for (const auto& item : list) write(element, item);
    }

    void write_fields(const TypeTree& node, const ObjectValue& value) {
        const ValueRecord& record = record_of(node, value);
        // The tree sets the order and the set of fields. Looping over the record instead would
        // write its fields in whatever order it holds them.
        for (const auto& child : node.children) {
            if (const ObjectValue* field = record.find(field_name(child)))
                write(child, *field);
            else if (options_.zero_missing_fields)
                write(child, zero_value(child));
            else
                refuse(child, "the record has no field '" + std::string(field_name(child)) + "'");
        }
    }

    const EncodeOptions& options_;
    ByteSink out_;
    bool in_exposed_reference_ = false;
};

}  // namespace

PathIdWidth path_id_width(std::uint32_t format) {
    return formats::has_64bit_object_ids(format) ? PathIdWidth::Bits64 : PathIdWidth::Bits32;
}

EncodeOptions encode_options_for(const Asset& asset) { return {.path_ids = path_id_width(asset.format)}; }

Bytes encode_object(const TypeTree& root, const ObjectValue& value, const EncodeOptions& options) {
    // This pass makes the same checks as the real one, so a value that does not fit throws before
    // the buffer is reserved.
    Encoder measured(options, true);
    measured.write(root, value);
    Encoder encoder(options, false);
    encoder.reserve(measured.size());
    encoder.write(root, value);
    return encoder.take();
}

ObjectValue zero_value(const TypeTree& node) {
    const auto type = type_name(node);
    const TypeTree* array = array_node_of(node);
    // The tests follow the order of Encoder::write, so the value made here is of the kind that
    // write expects for the same node.
    if (const auto* primitive = find_primitive(type)) {
        switch (primitive->kind) {
        case Primitive::Bool: return false;
        case Primitive::Float:
        case Primitive::Double: return 0.0;
        case Primitive::String: return std::string();
        default: return 0;
        }
    }
    if (type.starts_with(kPointerPrefix)) return ObjectValue();
    if (array && array->is_array) {
        if (is_byte_element(element_of(*array))) return Bytes();
        return ValueList();
    }
    if (type == kPair) {
        // Must precede the two child accesses, which assume that both children exist.
        check_pair(node);
        return ValuePair{zero_value(node.children[0]), zero_value(node.children[1])};
    }
    ValueRecord record;
    record.reserve(node.children.size());
    // Recurses through the whole subtree, so a nested record comes back with its own fields filled
    // in.
    for (const auto& child : node.children) record.set(std::string(field_name(child)), zero_value(child));
    return record;
}

}  // namespace cairn
