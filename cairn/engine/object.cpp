/*
 * Implements what the accessor macros expand to: looking a field up in the wrapper's record, then
 * converting it or falling back to a default. Lookups hand out references rather than copies, so
 * defaults need storage that outlives the call. Failures name the class, field or value concerned.
 */
#include "cairn/engine/object.hpp"

#include "cairn/errors.hpp"

namespace cairn::engine {

bool to_boolean(const ObjectValue& value) {
    switch (value.kind()) {
    case ValueKind::Boolean: return value.as_boolean();
    case ValueKind::Integer: return value.as_int() != 0;
    // NaN compares unequal to 0, so it counts as true.
    case ValueKind::Float: return value.as_float() != 0.0;
    default: throw FormatError("Cannot convert " + describe(value) + " to a boolean");
    }
}

double to_floating(const ObjectValue& value) {
    switch (value.kind()) {
    case ValueKind::Boolean: return value.as_boolean() ? 1.0 : 0.0;
    case ValueKind::Integer: return static_cast<double>(value.as_int());
    case ValueKind::Float: return value.as_float();
    default: throw FormatError("Cannot convert " + describe(value) + " to a floating-point number");
    }
}

const ValueRecord& fields_of(const ObjectValue& value, std::string_view what) {
    if (value.kind() == ValueKind::Record) return value.as_record();
    // A wrapper is read through the record it holds, so callers need not care whether a value was
    // wrapped.
    if (value.kind() == ValueKind::Wrapper) return value.as_wrapper().record();
    throw FormatError(std::string(what) + " holds " + describe(value) + ", not a record");
}

std::string Object::repr() const { return "<" + std::string(class_name()) + " " + cairn::str(name()) + ">"; }

std::string Object::str() const { return cairn::str(name()); }

const ObjectValue& Object::field_value(std::string_view field) const {
    if (const auto* value = _obj.find(field)) return *value;
    throw NotFoundError(std::string(class_name()) + " record has no field " + cairn::repr(field));
}

// May return `fallback` itself, so never pass a temporary whose reference is kept.
const ObjectValue& Object::field_or(std::string_view field, const ObjectValue& fallback) const {
    const auto* value = _obj.find(field);
    return value ? *value : fallback;
}

const ObjectValue& Object::empty_text() {
    // Static because accessors return a reference to it; it is built once, at the first use.
    static const ObjectValue value{std::string()};
    return value;
}

const ObjectValue& Object::false_value() {
    static const ObjectValue value{false};
    return value;
}

void throw_missing_accessor(const ObjectValue& value, std::string_view accessor) {
    throw NotFoundError(describe(value) + " has no accessor " + cairn::repr(accessor));
}

}  // namespace cairn::engine
