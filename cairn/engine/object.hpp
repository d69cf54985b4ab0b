// Engine object wrappers: decoded records of well-known engine classes,
// handed out in small classes that name their serialized fields. Every
// wrapper derives from Object and holds the record it was made from; its
// accessors read fields of that record, optionally converting the value or
// falling back to a default. A wrapper has no lookup by field name.
#pragma once

#include <string>
#include <string_view>

#include "cairn/enums.hpp"
#include "cairn/value.hpp"

namespace cairn::engine {

// Conversions accessors apply to field values.
// True when the number is not 0 (boolean, integer or floating-point value);
// FormatError for any other kind.
bool to_boolean(const ObjectValue& value);
// The number as a double (boolean, integer or floating-point value);
// FormatError for any other kind.
double to_floating(const ObjectValue& value);

// The fields of a record value, or of the record an engine wrapper holds;
// FormatError naming `what` ("A Mesh object") for any other value.
const ValueRecord& fields_of(const ObjectValue& value, std::string_view what);

// Opens a wrapper class body: the constructors of its base and its class name.
#define CAIRN_WRAPPER(Name, Base) \
public:                           \
    using Base::Base;             \
    std::string_view class_name() const override { return #Name; }

// One accessor each: the accessor's name, the serialized field it reads and,
// for some, a default or a conversion. Without a default a missing field
// fails with NotFoundError; a value outside an enumeration fails with
// FormatError.
#define CAIRN_ACCESSOR(accessor, field) \
    const ::cairn::ObjectValue& accessor() const { return field_value(field); }
#define CAIRN_ACCESSOR_OR(accessor, field, fallback) \
    const ::cairn::ObjectValue& accessor() const { return field_or(field, fallback); }
#define CAIRN_BOOL_ACCESSOR(accessor, field) \
    bool accessor() const { return to_boolean(field_value(field)); }
#define CAIRN_FLOAT_ACCESSOR(accessor, field) \
    double accessor() const { return to_floating(field_value(field)); }
#define CAIRN_ENUM_ACCESSOR(accessor, field, Enum) \
    Enum accessor() const { return to_##Enum(field_value(field).as_int()); }

// The base of every wrapper. Made without a record it holds an empty one.
class Object {
public:
    Object() = default;
    explicit Object(ValueRecord record) : _obj(std::move(record)) {}
    virtual ~Object() = default;

    // The record the wrapper was made from.
    const ValueRecord& record() const { return _obj; }

    virtual std::string_view class_name() const { return "Object"; }
    // Printable form: "<Mesh body>", class name and name.
    virtual std::string repr() const;
    // Plain text form: the name.
    virtual std::string str() const;

    CAIRN_ACCESSOR_OR(name, "m_Name", empty_text())

protected:
    const ObjectValue& field_value(std::string_view field) const;
    const ObjectValue& field_or(std::string_view field, const ObjectValue& fallback) const;

    static const ObjectValue& empty_text();
    static const ObjectValue& false_value();

private:
    ValueRecord _obj;
};

class GameObject : public Object {
    CAIRN_WRAPPER(GameObject, Object)
    CAIRN_ACCESSOR(active, "m_IsActive")
    CAIRN_ACCESSOR(component, "m_Component")
    CAIRN_ACCESSOR(layer, "m_Layer")
    CAIRN_ACCESSOR(tag, "m_Tag")
};

[[noreturn]] void throw_missing_accessor(const ObjectValue& value, std::string_view accessor);

// The wrapper a value holds, as a W, for calling W's accessor `accessor`.
// A value that holds no wrapper of class W (or of a class derived from it)
// lacks that accessor: NotFoundError naming it. So a plain record has no
// `name`, and a Mesh has no `component`.
template <class W>
const W& wrapper_for(const ObjectValue& value, std::string_view accessor) {
    if (value.kind() == ValueKind::Wrapper)
        if (const auto* wrapper = dynamic_cast<const W*>(&value.as_wrapper())) return *wrapper;
    throw_missing_accessor(value, accessor);
}

}  // namespace cairn::engine
