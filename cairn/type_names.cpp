#include "cairn/type_names.hpp"

#include <algorithm>

#include "cairn/type.hpp"

namespace cairn {

namespace {

// Element types of arrays that are read as one run of bytes.
constexpr std::string_view kChar = "char";
constexpr std::string_view kUInt8 = "UInt8";

// Bit n set when some primitive type name is n characters long: most type
// names are rejected by their length alone.
constexpr std::uint32_t kPrimitiveLengths = [] {
    std::uint32_t lengths = 0;
    for (const auto& primitive : kPrimitiveTypes) lengths |= 1u << primitive.name.size();
    return lengths;
}();

}  // namespace

const PrimitiveType* find_primitive(std::string_view type) {
    if (type.size() >= 32 || !((kPrimitiveLengths >> type.size()) & 1u)) return nullptr;
    const auto found = std::ranges::find(kPrimitiveTypes, type, &PrimitiveType::name);
    return found == kPrimitiveTypes.end() ? nullptr : &*found;
}

std::string_view type_name(const TypeTree& node) { return string_bytes(node.type); }

std::string_view field_name(const TypeTree& node) { return string_bytes(node.name); }

bool is_byte_element(const TypeTree& element) {
    const auto type = type_name(element);
    return type == kChar || type == kUInt8;
}

const TypeTree* array_node_of(const TypeTree& node) {
    if (node.is_array) return &node;
    return node.children.empty() ? nullptr : &node.children.front();
}

}  // namespace cairn
