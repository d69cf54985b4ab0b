/*
 * Turns glTF accessors into flat arrays of floats or unsigned integers. count, floats, indices and
 * integers4 first go through checked, which tests the accessor, its buffer view and its sparse
 * part against the loaded buffers and returns a Span of raw pointers. read then converts from the
 * Span without testing those bounds again; only the sparse target indices are tested there, as
 * they are met. A Span must therefore come from checked, and the output must be sized for it
 * before read runs. Malformed input ends in a cairn::FormatError that tells what was wrong.
 */
#include "model/gltf_accessors.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "cairn/errors.hpp"
#include "cairn/repr.hpp"

namespace model {

namespace {

std::string number(std::uint64_t value) { return cairn::grouped_digits(static_cast<std::int64_t>(value)); }

// The bytes of one component, or 0 for a type glTF does not have.
std::size_t component_bytes(int type) {
    // checked turns the 0 into an error. read also gets 0 for an accessor without sparse elements,
    // whose index_type is 0, and never uses it because its sparse loop does not run.
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

std::string type_name(int type) {
    // An unknown type is given as its number, so that an error message can still name it.
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return "SCALAR";
    case TINYGLTF_TYPE_VEC2: return "VEC2";
    case TINYGLTF_TYPE_VEC3: return "VEC3";
    case TINYGLTF_TYPE_VEC4: return "VEC4";
    case TINYGLTF_TYPE_MAT2: return "MAT2";
    case TINYGLTF_TYPE_MAT3: return "MAT3";
    case TINYGLTF_TYPE_MAT4: return "MAT4";
    default: return std::to_string(type);
    }
}

// Whether `count` elements of `element` bytes, `stride` apart from
// `offset`, fit in `available` bytes; no product or sum here can overflow.
bool fits(std::size_t offset, std::size_t count, std::size_t stride, std::size_t element, std::size_t available) {
    // No elements need no room, so only the offset has to lie within the data, its very end
    // included.
    if (count == 0) return offset <= available;
    // Each subtraction runs only after the comparison that keeps it from wrapping below zero.
    if (offset > available || element > available - offset) return false;
    // The last element needs its own bytes, not a whole stride. With offset 4, stride 16, elements
    // of 12 and 48 bytes available, (48 - 4 - 12) / 16 = 2, so three elements fit and the third
    // ends at byte 48. The stride must not be 0, which the callers ensure.
    return count - 1 <= (available - offset - element) / stride;
}

template <class Stored>
Stored load(const std::uint8_t* at) {
    Stored value;
    // Copied rather than read through a cast pointer, because offsets and strides come from the
    // file and need not align the value for its type.
    std::memcpy(&value, at, sizeof value);
    return value;
}

// One component as a float: normalized integers scaled as the format says
// (signed ones clamped at -1).
template <class Stored>
float as_float(const std::uint8_t* at, bool normalized) {
    const Stored value = load<Stored>(at);
    // Stored floats pass unchanged, whatever the normalized flag says.
    if constexpr (std::is_same_v<Stored, float>) {
        return value;
    } else {
        if (!normalized) return static_cast<float>(value);
        // An unsigned byte of 255 becomes 1 and 128 about 0.502. A signed byte of -128 would give
        // -128 / 127, about -1.008, hence the clamp.
        const float scaled = static_cast<float>(value) / static_cast<float>(std::numeric_limits<Stored>::max());
        return std::is_signed_v<Stored> ? std::max(scaled, -1.0f) : scaled;
    }
}

}  // namespace

// Where an accessor's elements lie and how they are stored, as checked found them. The pointers
// lead into the model's buffers and own nothing, so a Span must not outlive those buffers.
struct GltfAccessors::Span {
    // Null for an accessor without a buffer view, whose elements read as zeros before the sparse
    // ones are applied.
    const std::uint8_t* data = nullptr;
    std::size_t count = 0;
    // Bytes from the start of one element to the start of the next; stays 0 without a buffer view.
    std::size_t stride = 0;
    int component_type = 0;
    int components = 0;
    bool normalized = false;
    // Sparse elements: their indices (of `index_type`) and values, tightly
    // packed.
    std::size_t sparse_count = 0;
    // Known to lie within their buffer view, but their values are not yet compared with count;
    // read does that.
    const std::uint8_t* sparse_indices = nullptr;
    int index_type = 0;
    const std::uint8_t* sparse_values = nullptr;
};

GltfAccessors::GltfAccessors(const tinygltf::Model& model) : model_(model) {
    // The total over the buffers, kept as the ceiling on the element count of accessors that have
    // no buffer view.
    for (const auto& buffer : model.buffers) buffer_bytes_ += buffer.data.size();
}

namespace {

// The bytes of a buffer view, checked against its buffer.
std::span<const std::uint8_t> view_bytes(const tinygltf::Model& model, int view, const std::string& where) {
    // The view index, its buffer index and its byte range are tested in this order, since each
    // lookup relies on the one before. A negative index, which tinygltf uses for a missing
    // reference, is refused too.
    if (view < 0 || static_cast<std::size_t>(view) >= model.bufferViews.size())
        throw cairn::FormatError(where + " names buffer view " + std::to_string(view) + " of " +
                                 std::to_string(model.bufferViews.size()));
    const tinygltf::BufferView& v = model.bufferViews[static_cast<std::size_t>(view)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= model.buffers.size())
        throw cairn::FormatError("buffer view " + std::to_string(view) + " names buffer " + std::to_string(v.buffer) +
                                 " of " + std::to_string(model.buffers.size()));
    const std::vector<unsigned char>& data = model.buffers[static_cast<std::size_t>(v.buffer)].data;
    // The whole view is passed as one element of byteLength bytes, so the stride of 1 has no
    // effect on the result.
    if (!fits(v.byteOffset, 1, 1, v.byteLength, data.size()))
        throw cairn::FormatError("buffer view " + std::to_string(view) + " (" + number(v.byteLength) +
                                 " bytes from byte " + number(v.byteOffset) + ") runs past the end of buffer " +
                                 std::to_string(v.buffer) + " (" + number(data.size()) + " bytes)");
    return {data.data() + v.byteOffset, v.byteLength};
}

}  // namespace

// Validates accessor `index` and describes its storage. `what` names the accessor's use in error
// messages. Nothing is converted here, so a caller can size its output from the result before any
// element is read.
GltfAccessors::Span GltfAccessors::checked(int index, const std::string& what,
                                           std::initializer_list<int> allowed) const {
    if (index < 0 || static_cast<std::size_t>(index) >= model_.accessors.size())
        throw cairn::FormatError(what + " names accessor " + std::to_string(index) + " of " +
                                 std::to_string(model_.accessors.size()));
    const tinygltf::Accessor& a = model_.accessors[static_cast<std::size_t>(index)];
    const std::string where = "accessor " + std::to_string(index) + " (" + what + ")";
    // An empty list sets no restriction of its own; count passes one because it does not care
    // about the type.
    if (allowed.size() != 0 && std::find(allowed.begin(), allowed.end(), a.type) == allowed.end()) {
        std::string names;
        for (const int type : allowed) names += (names.empty() ? "" : " or ") + type_name(type);
        throw cairn::FormatError(where + " is " + type_name(a.type) + ", not " + names);
    }
    const std::size_t size = component_bytes(a.componentType);
    if (size == 0)
        throw cairn::FormatError(where + " has the component type " + std::to_string(a.componentType) +
                                 ", which glTF has not");
    Span span;
    span.count = a.count;
    span.component_type = a.componentType;
    // tinygltf answers -1 for a type it does not know, which the test for 0 or less catches. MAT2
    // has four components just like VEC4, so the number alone could not tell them apart and it is
    // refused by type.
    span.components = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    span.normalized = a.normalized;
    // A matrix of one- or two-byte components pads its columns; no reader
    // here takes one.
    if (span.components <= 0 || (span.components > 4 && span.components != 16) ||
        (a.type == TINYGLTF_TYPE_MAT2 || a.type == TINYGLTF_TYPE_MAT3))
        throw cairn::FormatError(where + " is of the type " + type_name(a.type) + ", which is not read here");
    // The packed size of one element: a VEC3 of floats takes 4 * 3 = 12 bytes.
    const std::size_t element = size * static_cast<std::size_t>(span.components);
    // With 1,000 buffer bytes, for example, such an accessor may have at most 1,000 elements, so
    // four floats for each take no more than 16,000 bytes.
    if (a.bufferView < 0) {
        // All zeros but its sparse elements: as many as the file has bytes
        // at most, so that a count alone cannot make us allocate.
        if (a.count > buffer_bytes_)
            throw cairn::FormatError(where + " has " + number(a.count) +
                                     " elements and no buffer view, while the buffers hold " + number(buffer_bytes_) +
                                     " bytes");
    } else {
        const auto bytes = view_bytes(model_, a.bufferView, where);
        const std::size_t stride = model_.bufferViews[static_cast<std::size_t>(a.bufferView)].byteStride;
        // A stride of 0 in the file means that the elements are tightly packed.
        span.stride = stride == 0 ? element : stride;
        // Elements may not overlap. This also keeps the stride above 0, which the division in fits
        // needs.
        if (span.stride < element)
            throw cairn::FormatError(where + "'s elements of " + number(element) + " bytes lie " + number(stride) +
                                     " bytes apart");
        // Measured against the view, not the whole buffer. For interleaved data with stride 24,
        // 12-byte elements from byte 12 of a 72-byte view fit three times: 12 + 2 * 24 + 12 = 72.
        if (!fits(a.byteOffset, a.count, span.stride, element, bytes.size()))
            throw cairn::FormatError(where + " runs past the end of buffer view " + std::to_string(a.bufferView) +
                                     ": " + number(a.count) + " elements of " + number(element) + " bytes, " +
                                     number(span.stride) + " apart from byte " + number(a.byteOffset) +
                                     ", in a view of " + number(bytes.size()) + " bytes");
        span.data = bytes.data() + a.byteOffset;
    }
    // Applies with or without a buffer view: the sparse elements replace either stored elements or
    // zeros.
    if (a.sparse.isSparse) {
        const auto& sparse = a.sparse;
        if (sparse.count < 0 || static_cast<std::size_t>(sparse.count) > a.count)
            throw cairn::FormatError(where + " replaces " + std::to_string(sparse.count) + " of its " +
                                     number(a.count) + " elements");
        const std::size_t index_size = component_bytes(sparse.indices.componentType);
        // Signed and float components have a size as well, so they need a refusal of their own.
        if (index_size == 0 || sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ||
            sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_SHORT ||
            sparse.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
            throw cairn::FormatError(where + "'s sparse indices are of the component type " +
                                     std::to_string(sparse.indices.componentType) + ", not an unsigned integer");
        span.sparse_count = static_cast<std::size_t>(sparse.count);
        span.index_type = sparse.indices.componentType;
        // Only the bytes of these views are used, not their byteStride: indices and values are
        // stepped by their own sizes, here and in read.
        const auto indices = view_bytes(model_, sparse.indices.bufferView, where + "'s sparse indices");
        const auto values = view_bytes(model_, sparse.values.bufferView, where + "'s sparse values");
        // The offsets are tested for negative values before the casts, which would turn them into
        // huge unsigned ones.
        if (sparse.indices.byteOffset < 0 ||
            !fits(static_cast<std::size_t>(sparse.indices.byteOffset), span.sparse_count, index_size, index_size,
                  indices.size()) ||
            sparse.values.byteOffset < 0 ||
            !fits(static_cast<std::size_t>(sparse.values.byteOffset), span.sparse_count, element, element,
                  values.size()))
            throw cairn::FormatError(where + "'s " + number(span.sparse_count) +
                                     " sparse elements run past the end of their buffer views");
        span.sparse_indices = indices.data() + sparse.indices.byteOffset;
        span.sparse_values = values.data() + sparse.values.byteOffset;
    }
    return span;
}

// Runs the full check although only the number is wanted, so a caller can allocate by the result:
// the elements are either present in the buffers or limited by their total size.
std::size_t GltfAccessors::count(int accessor, const std::string& what) const {
    return checked(accessor, what, {}).count;
}

namespace {

// One component as the reader's value: a float (see as_float) or an
// unsigned integer.
template <class Stored, class Value>
Value component(const std::uint8_t* at, bool normalized) {
    // Integer values are taken as stored; the normalized flag matters to floats alone.
    if constexpr (std::is_same_v<Value, float>)
        return as_float<Stored>(at, normalized);
    else
        return static_cast<Value>(load<Stored>(at));
}

// `count` elements `stride` apart, the first `kept` of their components each,
// into `to`, `components` apart.
template <class Stored, class Value>
void convert(const std::uint8_t* from, std::size_t count, std::size_t stride, bool normalized, int kept, int components,
             Value* to) {
    // The source moves by its stride and the output by `components`, so both may be wider than
    // `kept`. Output components from `kept` on are left as they were.
    for (std::size_t i = 0; i < count; ++i, from += stride, to += components)
        for (int c = 0; c < kept; ++c) to[c] = component<Stored, Value>(from + c * sizeof(Stored), normalized);
}

// convert for the stored component type; unsigned integers only for
// integer values (the callers check).
template <class Value>
void convert_from(int type, const std::uint8_t* from, std::size_t count, std::size_t stride, bool normalized, int kept,
                  int components, Value* to) {
    // The unsigned types serve both kinds of output and return from here.
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return convert<std::uint8_t>(from, count, stride, normalized, kept, components, to);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return convert<std::uint16_t>(from, count, stride, normalized, kept, components, to);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        return convert<std::uint32_t>(from, count, stride, normalized, kept, components, to);
    }
    // Signed and float sources are compiled in for float output only. With integer output they
    // would fall through and write nothing, which is why require_unsigned must run first.
    if constexpr (std::is_same_v<Value, float>) {
        switch (type) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
            return convert<std::int8_t>(from, count, stride, normalized, kept, components, to);
        case TINYGLTF_COMPONENT_TYPE_SHORT:
            return convert<std::int16_t>(from, count, stride, normalized, kept, components, to);
        case TINYGLTF_COMPONENT_TYPE_FLOAT:
            return convert<float>(from, count, stride, normalized, kept, components, to);
        }
    }
}

}  // namespace

// Writes the base elements and then the sparse ones over them. `out` must hold span.count *
// components values; nothing here tests its size.
template <class Value>
void GltfAccessors::read(const Span& span, int components, std::span<Value> out) const {
    // A VEC4 read as three components loses its fourth; a VEC3 read as four leaves the fourth
    // output value as the caller set it.
    const int kept = std::min(components, span.components);
    const std::size_t element_bytes = component_bytes(span.component_type) * static_cast<std::size_t>(span.components);
    if (span.data == nullptr) {
        for (std::size_t i = 0; i < span.count; ++i)
            for (int c = 0; c < kept; ++c) out[i * static_cast<std::size_t>(components) + c] = 0;
    } else if (std::is_same_v<Value, float> && span.component_type == TINYGLTF_COMPONENT_TYPE_FLOAT &&
               kept == components && span.stride == element_bytes) {
        // The usual case, floats packed as wanted: copied whole (none for
        // an accessor of no elements, whose output has no memory).
        if (span.count > 0) std::memcpy(out.data(), span.data, span.count * span.stride);
    } else {
        convert_from(span.component_type, span.data, span.count, span.stride, span.normalized, kept, components,
                     out.data());
    }
    const std::size_t index_size = component_bytes(span.index_type);
    for (std::size_t i = 0; i < span.sparse_count; ++i) {
        const std::uint8_t* at = span.sparse_indices + i * index_size;
        // checked has limited the index size to 1, 2 or 4 bytes, so the last case is the 4-byte
        // one.
        const std::size_t target = index_size == 1   ? load<std::uint8_t>(at)
                                   : index_size == 2 ? load<std::uint16_t>(at)
                                                     : load<std::uint32_t>(at);
        // The target is known only once the index is read, so it is tested here, before it becomes
        // an output position. On failure `out` already holds the base elements and the sparse ones
        // applied so far.
        if (target >= span.count)
            throw cairn::FormatError("a sparse element replaces element " + number(target) + " of " +
                                     number(span.count));
        // Converts a single element into its place: target 5 with three components fills out[15]
        // to out[17]. If an index occurs twice, the later value stays.
        convert_from(span.component_type, span.sparse_values + i * element_bytes, 1, element_bytes, span.normalized,
                     kept, components, out.data() + target * static_cast<std::size_t>(components));
    }
}

// Accepts integer components as well as floats and converts them, scaled when the accessor is
// normalized. The caller provides the memory and may fill it beforehand with defaults for
// components that the accessor lacks.
void GltfAccessors::floats(int accessor, const std::string& what, std::initializer_list<int> allowed, int components,
                           std::span<float> out) const {
    const Span span = checked(accessor, what, allowed);
    // An exact match is required, which keeps read inside `out` and also catches attributes of
    // unequal length: if the caller has room for 8 elements of three floats and the accessor has
    // 7, 21 differs from 24 and the read is refused.
    if (out.size() != span.count * static_cast<std::size_t>(components))
        throw cairn::FormatError("accessor " + std::to_string(accessor) + " (" + what + ") has " + number(span.count) +
                                 " elements, not " + number(out.size() / static_cast<std::size_t>(components)));
    read(span, components, out);
}

namespace {

// Refuses component types that convert_from would skip for integer output, where the result would
// otherwise stay all zeros.
void require_unsigned(const tinygltf::Accessor& a, int index, const std::string& what) {
    if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
        throw cairn::FormatError("accessor " + std::to_string(index) + " (" + what + ") has the component type " +
                                 std::to_string(a.componentType) + ", not an unsigned integer type");
}

}  // namespace

// Reads a SCALAR accessor, widening its one-, two- or four-byte values to 32 bits. The values are
// not compared with any vertex count here; that is left to the caller.
std::vector<std::uint32_t> GltfAccessors::indices(int accessor, const std::string& what) const {
    const Span span = checked(accessor, what, {TINYGLTF_TYPE_SCALAR});
    // The accessor is looked up without a range test because checked has already made one, so this
    // call must stay after it.
    require_unsigned(model_.accessors[static_cast<std::size_t>(accessor)], accessor, what);
    std::vector<std::uint32_t> out(span.count);
    read<std::uint32_t>(span, 1, out);
    return out;
}

// Like indices, but for VEC4: the result is flat, with element i at positions 4 * i to 4 * i + 3.
std::vector<std::uint32_t> GltfAccessors::integers4(int accessor, const std::string& what) const {
    const Span span = checked(accessor, what, {TINYGLTF_TYPE_VEC4});
    require_unsigned(model_.accessors[static_cast<std::size_t>(accessor)], accessor, what);
    // Allocated only after the checks, so a count that the file cannot back has already been
    // refused.
    std::vector<std::uint32_t> out(span.count * 4);
    read<std::uint32_t>(span, 4, out);
    return out;
}

}  // namespace model
