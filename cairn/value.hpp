// Decoded object values: what the type-tree decoder makes of an object's
// bytes. A value is one of a fixed set of kinds (ValueKind); records keep
// their fields in type-tree order. Numbers live inline, big byte runs are held
// once and shared by every copy of the value.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "cairn/repr.hpp"
#include "cairn/shared_bytes.hpp"

namespace cairn {

class Asset;
class BinaryReader;
class ObjectInfo;
class ObjectValue;
class TypeTree;
namespace engine {
class Object;
}

// The kinds of ObjectValue, in the order of ObjectValue::Storage.
enum class ValueKind {
    Nothing,  // a null pointer
    Boolean,
    Integer,
    Float,
    Text,
    Bytes,
    List,
    Pair,
    Record,
    Wrapper,  // an engine wrapper (cairn/engine) holding a record
    Pointer,
};

// "integer", "text", "floating-point number", ...
std::string_view kind_name(ValueKind kind);

// A decoded pointer to another object: a file ID (0 for the asset holding
// the pointer, n for that asset's n-th external reference) and a path ID in
// that file. The decoder never hands out a null pointer (both IDs 0): that
// decodes to nothing.
struct ObjectPointer {
    // The pointer's type-tree node (its type name begins with "PPtr<"); the
    // tree belongs to the source asset's type metadata.
    const TypeTree* type = nullptr;
    // The asset whose object data held the pointer.
    Asset* source_asset = nullptr;
    std::int32_t file_id = 0;
    std::int64_t path_id = 0;

    bool is_null() const { return file_id == 0 && path_id == 0; }
    bool operator==(const ObjectPointer&) const = default;

    // Reads the file ID (signed 32-bit) and the path ID (in the source
    // asset's ID width).
    void load(BinaryReader& reader);
    // The asset pointed into: entry file_id of the source asset's
    // references, resolved anew on every call. NotFoundError for a file ID
    // outside them.
    Asset& asset() const;
    // The object pointed to; NotFoundError when its asset lacks the path ID.
    ObjectInfo& object() const;
    // The object pointed to, decoded.
    ObjectValue resolve() const;
};

// "ObjectPointer(file_id=0, path_id=5)"
std::string repr(const ObjectPointer& pointer);

struct ValuePair;
using ValueList = std::vector<ObjectValue>;

// Ordered map from field name to value, in the order the fields were first
// set. Setting a name again replaces the value and keeps the first position.
// Lookup scans the few dozen fields of an ordinary record; records with many
// fields build a hash index so that neither lookup nor building a record
// grows quadratic.
class ValueRecord {
public:
    using Entry = std::pair<std::string, ObjectValue>;
    using const_iterator = std::vector<Entry>::const_iterator;

    ValueRecord();
    ValueRecord(std::initializer_list<Entry> entries);
    ValueRecord(const ValueRecord& other);
    ValueRecord(ValueRecord&& other) noexcept;
    ValueRecord& operator=(const ValueRecord& other);
    ValueRecord& operator=(ValueRecord&& other) noexcept;
    ~ValueRecord();

    void reserve(std::size_t fields);
    void set(std::string name, ObjectValue value);
    // Adds a field under a name that the record does not hold yet, without
    // looking for it: for callers that know their names to be distinct.
    void append(std::string name, ObjectValue value);

    // The field's value; NotFoundError naming the field when it is absent.
    const ObjectValue& at(std::string_view name) const;
    // The field's value, or nullptr when it is absent.
    const ObjectValue* find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    const_iterator begin() const;
    const_iterator end() const;

    // Same fields with equal values in the same order.
    bool operator==(const ValueRecord& other) const;

private:
    using Index = std::unordered_map<std::string, std::size_t>;

    std::optional<std::size_t> position(std::string_view name) const;
    void build_index();

    std::vector<Entry> entries_;
    std::unique_ptr<Index> index_;  // only for records above the scan limit
};

// One decoded value. Copying shares byte runs, pairs and wrappers (all
// immutable) and copies lists and records.
class ObjectValue {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, SharedBytes, ValueList,
                                 std::shared_ptr<const ValuePair>, ValueRecord, std::shared_ptr<const engine::Object>,
                                 ObjectPointer>;

    // Nothing.
    ObjectValue() = default;
    // Exactly bool: a pointer or number never turns into a boolean silently.
    template <std::same_as<bool> B>
    ObjectValue(B value) : storage_(std::in_place_type<bool>, value) {}
    // Any integer that fits a signed 64-bit number unchanged.
    template <std::integral I>
    requires(!std::same_as<I, bool> && (std::is_signed_v<I> || sizeof(I) < sizeof(std::int64_t))) ObjectValue(I value)
        : storage_(std::in_place_type<std::int64_t>, value) {}
    template <std::floating_point F>
    ObjectValue(F value) : storage_(std::in_place_type<double>, static_cast<double>(value)) {}
    ObjectValue(std::string text) : storage_(std::move(text)) {}
    ObjectValue(const char* text) : storage_(std::string(text)) {}
    ObjectValue(Bytes bytes) : storage_(SharedBytes(std::move(bytes))) {}
    ObjectValue(SharedBytes bytes) : storage_(std::move(bytes)) {}
    // Text or bytes, as the binary reader delivers a string.
    ObjectValue(StringValue string);
    ObjectValue(ValueList list) : storage_(std::move(list)) {}
    ObjectValue(ValuePair pair);
    ObjectValue(ValueRecord record) : storage_(std::move(record)) {}
    ObjectValue(std::shared_ptr<const engine::Object> wrapper);
    ObjectValue(ObjectPointer pointer) : storage_(pointer) {}

    ValueKind kind() const { return static_cast<ValueKind>(storage_.index()); }
    bool is_nothing() const { return kind() == ValueKind::Nothing; }
    const Storage& storage() const { return storage_; }

    // Each fails with FormatError when the value is of another kind.
    bool as_boolean() const;
    std::int64_t as_int() const;
    double as_float() const;
    const std::string& as_text() const;
    std::span<const std::uint8_t> as_bytes() const;
    const SharedBytes& as_shared_bytes() const;
    const ValueList& as_list() const;
    const ValuePair& as_pair() const;
    const ValueRecord& as_record() const;
    const engine::Object& as_wrapper() const;
    const ObjectPointer& as_pointer() const;

    // Same kind and equal contents; wrappers are equal when they are of the
    // same class and hold equal records.
    bool operator==(const ObjectValue& other) const;

private:
    template <typename T>
    const T& get(ValueKind expected) const;

    Storage storage_;
};

struct ValuePair {
    ObjectValue first;
    ObjectValue second;
    bool operator==(const ValuePair&) const = default;
};

// Printable form: nothing as None, booleans as True/False, numbers in
// decimal, text and bytes quoted, lists [a, b], pairs (a, b), records
// {'name': value}, wrappers and pointers as their own printable forms.
std::string repr(const ObjectValue& value);
// Plain text form: text as itself, a wrapper as its plain text, every other
// kind as its printable form.
std::string str(const ObjectValue& value);
// A short account of a value for messages: its kind, with its printable form
// when that is short ("integer 7", "text 'abc'", "list of 3 values").
std::string describe(const ObjectValue& value);
std::ostream& operator<<(std::ostream& out, const ObjectValue& value);

// The stored bytes of a text or bytes value, as a view into it; FormatError
// for any other kind.
std::string_view string_bytes(const ObjectValue& value);

// The field `name` of a value that is a record. Engine wrappers offer their
// accessors instead and have no lookup by name: FormatError for them, as for
// any value that is no record. A record without the field: NotFoundError.
const ObjectValue& field_of(const ObjectValue& value, std::string_view name);

// ValueRecord members that need ObjectValue complete.
inline std::size_t ValueRecord::size() const { return entries_.size(); }
inline ValueRecord::const_iterator ValueRecord::begin() const { return entries_.begin(); }
inline ValueRecord::const_iterator ValueRecord::end() const { return entries_.end(); }

}  // namespace cairn
