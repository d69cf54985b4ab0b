// The type names of tree nodes that decide how a node's value is stored: the
// primitive types, pointers, pairs, exposed references and arrays read as one
// run of bytes. Decoding and encoding both go by these rules, so that what one
// reads the other writes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace cairn {

class TypeTree;

enum class Primitive { Bool, SInt8, UInt8, SInt16, UInt16, SInt64, UInt64, UInt32, SInt32, Float, Double, String };

struct PrimitiveType {
    std::string_view name;
    Primitive kind;
    // Bytes the value occupies at least (a string: its length word).
    std::int64_t min_bytes;
};

// Every primitive type name and how its value is stored. "FileSize" (trees
// of engine 2020.1 and later) is stored as a UInt64; "Type*" (a class ID, as
// in an animation curve's classID) as an SInt32.
inline constexpr std::array kPrimitiveTypes{
    PrimitiveType{"bool", Primitive::Bool, 1},     PrimitiveType{"SInt8", Primitive::SInt8, 1},
    PrimitiveType{"UInt8", Primitive::UInt8, 1},   PrimitiveType{"SInt16", Primitive::SInt16, 2},
    PrimitiveType{"UInt16", Primitive::UInt16, 2}, PrimitiveType{"SInt64", Primitive::SInt64, 8},
    PrimitiveType{"UInt64", Primitive::UInt64, 8}, PrimitiveType{"FileSize", Primitive::UInt64, 8},
    PrimitiveType{"UInt32", Primitive::UInt32, 4}, PrimitiveType{"unsigned int", Primitive::UInt32, 4},
    PrimitiveType{"SInt32", Primitive::SInt32, 4}, PrimitiveType{"int", Primitive::SInt32, 4},
    PrimitiveType{"Type*", Primitive::SInt32, 4},  PrimitiveType{"float", Primitive::Float, 4},
    PrimitiveType{"double", Primitive::Double, 8}, PrimitiveType{"string", Primitive::String, 4},
};

// The primitive type of a type name, or null for any other name.
const PrimitiveType* find_primitive(std::string_view type);

inline constexpr std::string_view kPointerPrefix = "PPtr<";
inline constexpr std::string_view kPair = "pair";
inline constexpr std::string_view kExposedReferencePrefix = "ExposedReference";
// Inside an exposed reference, a node of this name is a bare 32-bit word.
inline constexpr std::string_view kExposedName = "exposedName";
inline constexpr std::int64_t kExposedNameBytes = 4;

// A node's type or field name as its stored bytes.
std::string_view type_name(const TypeTree& node);
std::string_view field_name(const TypeTree& node);

// Whether an array of this element node is read as one run of bytes ("char"
// and "UInt8" elements) rather than as a list of values.
bool is_byte_element(const TypeTree& element);

// The node that says whether a node is an array: the node itself when it is
// one, else its first child; null for a node without children.
const TypeTree* array_node_of(const TypeTree& node);

}  // namespace cairn
