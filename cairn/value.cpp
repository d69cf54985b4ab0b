/*
 * Builds, compares, looks up and prints decoded values held in one variant whose index doubles as
 * the kind. Typed reads funnel through one checked getter, which fails with a message built by
 * `describe`, which in turn uses the same getters for the kind it has just switched on. Records
 * keep their fields in a vector, the single source of truth, and add a name-to-position hash index
 * once they grow large. Printing recurses through lists, pairs and records back into `repr`, while
 * pairs and wrappers sit behind shared pointers and so need their own comparison.
 */
#include "cairn/value.hpp"

#include <algorithm>
#include <charconv>
#include <ostream>

#include "cairn/engine/object.hpp"
#include "cairn/errors.hpp"

namespace cairn {

// `kind()` casts the variant index straight to ValueKind, so both lists must line up. Only the
// count is checked here (11 alternatives, Pointer being 10); swapping two alternatives still
// compiles, so their order has to be kept by hand.
static_assert(std::variant_size_v<ObjectValue::Storage> == static_cast<std::size_t>(ValueKind::Pointer) + 1,
              "ValueKind lists the kinds of ObjectValue::Storage in order");

std::string_view kind_name(ValueKind kind) {
    switch (kind) {
    case ValueKind::Nothing: return "nothing";
    case ValueKind::Boolean: return "boolean";
    case ValueKind::Integer: return "integer";
    case ValueKind::Float: return "floating-point number";
    case ValueKind::Text: return "text";
    case ValueKind::Bytes: return "bytes";
    case ValueKind::List: return "list";
    case ValueKind::Pair: return "pair";
    case ValueKind::Record: return "record";
    case ValueKind::Wrapper: return "wrapper";
    case ValueKind::Pointer: return "pointer";
    }
    return "unknown";
}

// Prints the two IDs only, while equality also compares `type` and `source_asset`, so two unequal
// pointers can print alike.
std::string repr(const ObjectPointer& pointer) {
    return "ObjectPointer(file_id=" + repr(std::int64_t{pointer.file_id}) + ", path_id=" + repr(pointer.path_id) + ")";
}

// ---- ValueRecord ----

namespace {

// Up to this many fields a record is searched by scanning, which beats
// hashing for the short field lists of ordinary records.
constexpr std::size_t record_scan_limit = 32;

}  // namespace

// The special members are defined here rather than in the class because ObjectValue, the element
// type of `entries_`, is still incomplete there.
ValueRecord::ValueRecord() = default;

ValueRecord::ValueRecord(std::initializer_list<Entry> entries) {
    reserve(entries.size());
    // Going through `set` lets a repeated name replace the earlier value: {a: 1, b: 2, a: 3}
    // becomes a = 3, b = 2.
    for (const auto& [name, value] : entries) set(name, value);
}

// The index holds positions, not pointers, so a plain copy of it fits the copied entries.
ValueRecord::ValueRecord(const ValueRecord& other)
    : entries_(other.entries_), index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}

ValueRecord::ValueRecord(ValueRecord&& other) noexcept = default;

ValueRecord& ValueRecord::operator=(const ValueRecord& other) {
    // The copy is finished before the non-throwing move assignment, so a failed allocation leaves
    // this record as it was.
    if (this != &other) *this = ValueRecord(other);
    return *this;
}

ValueRecord& ValueRecord::operator=(ValueRecord&& other) noexcept = default;

ValueRecord::~ValueRecord() = default;

void ValueRecord::reserve(std::size_t fields) { entries_.reserve(fields); }

void ValueRecord::set(std::string name, ObjectValue value) {
    if (const auto existing = position(name)) {
        // The field keeps its position, so the index needs no update.
        entries_[*existing].second = std::move(value);
        return;
    }
    append(std::move(name), std::move(value));
}

// May reallocate `entries_`, which invalidates pointers and references obtained earlier from
// `find` or `at`.
void ValueRecord::append(std::string name, ObjectValue value) {
    entries_.emplace_back(std::move(name), std::move(value));
    // `name` has been moved from by now, so the index copies it from the stored entry. Without an
    // index, the 33rd field is the first to exceed the limit of 32 and triggers the build, which
    // already covers the new entry.
    if (index_)
        index_->emplace(entries_.back().first, entries_.size() - 1);
    else if (entries_.size() > record_scan_limit)
        build_index();
}

void ValueRecord::build_index() {
    index_ = std::make_unique<Index>();
    index_->reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
}

std::optional<std::size_t> ValueRecord::position(std::string_view name) const {
    if (index_) {
        // The map is keyed by std::string without transparent lookup, so the view has to be copied
        // into a string first.
        const auto found = index_->find(std::string(name));
        if (found == index_->end()) return std::nullopt;
        return found->second;
    }
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].first == name) return i;
    return std::nullopt;
}

const ObjectValue* ValueRecord::find(std::string_view name) const {
    const auto at = position(name);
    return at ? &entries_[*at].second : nullptr;
}

const ObjectValue& ValueRecord::at(std::string_view name) const {
    if (const auto* value = find(name)) return *value;
    throw NotFoundError("Record has no field " + repr(name));
}

// The index is derived from the entries and takes no part in equality.
bool ValueRecord::operator==(const ValueRecord& other) const { return entries_ == other.entries_; }

// ---- ObjectValue ----

ObjectValue::ObjectValue(StringValue string) {
    if (auto* text = std::get_if<std::string>(&string))
        storage_ = std::move(*text);
    else
        storage_ = SharedBytes(std::get<Bytes>(std::move(string)));
}

ObjectValue::ObjectValue(ValuePair pair) : storage_(std::make_shared<const ValuePair>(std::move(pair))) {}

ObjectValue::ObjectValue(std::shared_ptr<const engine::Object> wrapper) {
    // `as_wrapper` dereferences without a check and relies on null being refused here.
    if (!wrapper) throw FormatError("An engine wrapper value needs a wrapper");
    storage_ = std::move(wrapper);
}

// The type T alone selects the alternative; `expected` only words the error, so each caller must
// pass the kind that matches T. Nothing is converted: `as_float` on integer 7 throws "Expected
// floating-point number, got integer 7".
template <typename T>
const T& ObjectValue::get(ValueKind expected) const {
    if (const T* held = std::get_if<T>(&storage_)) return *held;
    throw FormatError("Expected " + std::string(kind_name(expected)) + ", got " + describe(*this));
}

bool ObjectValue::as_boolean() const { return get<bool>(ValueKind::Boolean); }
std::int64_t ObjectValue::as_int() const { return get<std::int64_t>(ValueKind::Integer); }
double ObjectValue::as_float() const { return get<double>(ValueKind::Float); }
const std::string& ObjectValue::as_text() const { return get<std::string>(ValueKind::Text); }
std::span<const std::uint8_t> ObjectValue::as_bytes() const { return as_shared_bytes().bytes(); }
const SharedBytes& ObjectValue::as_shared_bytes() const { return get<SharedBytes>(ValueKind::Bytes); }
const ValueList& ObjectValue::as_list() const { return get<ValueList>(ValueKind::List); }
// A moved-from pair or wrapper value keeps its kind but holds a null pointer, so it must be
// assigned anew before it is read.
const ValuePair& ObjectValue::as_pair() const { return *get<std::shared_ptr<const ValuePair>>(ValueKind::Pair); }
const ValueRecord& ObjectValue::as_record() const { return get<ValueRecord>(ValueKind::Record); }
const engine::Object& ObjectValue::as_wrapper() const {
    return *get<std::shared_ptr<const engine::Object>>(ValueKind::Wrapper);
}
const ObjectPointer& ObjectValue::as_pointer() const { return get<ObjectPointer>(ValueKind::Pointer); }

// Pairs and wrappers are compared by content because comparing their shared pointers would compare
// addresses. Integer 1 and float 1.0 differ in kind and are unequal, and a NaN is unequal even to
// itself.
bool ObjectValue::operator==(const ObjectValue& other) const {
    if (kind() != other.kind()) return false;
    switch (kind()) {
    case ValueKind::Pair: return as_pair() == other.as_pair();
    case ValueKind::Wrapper: {
        const auto& mine = as_wrapper();
        const auto& theirs = other.as_wrapper();
        return mine.class_name() == theirs.class_name() && mine.record() == theirs.record();
    }
    default: return storage_ == other.storage_;
    }
}

// ---- Printable forms ----

namespace {

std::string float_repr(double number) {
    char buffer[32];
    // The shortest form that reads back to the same double takes at most 24 characters, so the
    // buffer cannot run out.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    std::string text(buffer, end);
    // Keeps whole floats distinct from integers: 3 is written "3" and becomes "3.0", while
    // "1e+20", "inf" and "nan" contain other letters and stay as they are.
    if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
    return text;
}

template <typename Items, typename Print>
std::string joined(const Items& items, Print print, char open, char close) {
    std::string out(1, open);
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ", ";
        first = false;
        out += print(item);
    }
    out += close;
    return out;
}

// Text and bytes up to this length show in full in describe().
constexpr std::size_t describe_string_limit = 60;

// "1 field", "3 fields"
std::string counted(std::size_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}  // namespace

std::string repr(const ObjectValue& value) {
    switch (value.kind()) {
    case ValueKind::Nothing: return "None";
    case ValueKind::Boolean: return value.as_boolean() ? "True" : "False";
    case ValueKind::Integer: return repr(value.as_int());
    case ValueKind::Float: return float_repr(value.as_float());
    case ValueKind::Text: return repr(value.as_text());
    // Copies the whole run to reach the Bytes overload of `repr`.
    case ValueKind::Bytes: return repr(Bytes(value.as_bytes().begin(), value.as_bytes().end()));
    case ValueKind::List:
        return joined(
            value.as_list(), [](const ObjectValue& item) { return repr(item); }, '[', ']');
    case ValueKind::Pair: return "(" + repr(value.as_pair().first) + ", " + repr(value.as_pair().second) + ")";
    case ValueKind::Record:
        return joined(
            value.as_record(),
            [](const ValueRecord::Entry& entry) { return repr(entry.first) + ": " + repr(entry.second); }, '{', '}');
    case ValueKind::Wrapper: return value.as_wrapper().repr();
    case ValueKind::Pointer: return repr(value.as_pointer());
    }
    return {};
}

// Only the outermost value is plain: text inside a list goes through `repr` and is still quoted.
std::string str(const ObjectValue& value) {
    switch (value.kind()) {
    case ValueKind::Text: return value.as_text();
    case ValueKind::Wrapper: return value.as_wrapper().str();
    default: return repr(value);
    }
}

std::string describe(const ObjectValue& value) {
    const std::string kind(kind_name(value.kind()));
    switch (value.kind()) {
    case ValueKind::Nothing: return kind;
    case ValueKind::Text:
        // The limit counts stored bytes, not characters: 60 bytes print in full, 61 give "text of
        // 61 bytes".
        if (value.as_text().size() > describe_string_limit) return "text of " + counted(value.as_text().size(), "byte");
        return kind + " " + repr(value);
    case ValueKind::Bytes:
        if (value.as_bytes().size() > describe_string_limit) return counted(value.as_bytes().size(), "byte");
        return kind + " " + repr(value);
    case ValueKind::List: return "list of " + counted(value.as_list().size(), "value");
    case ValueKind::Record: return "record of " + counted(value.as_record().size(), "field");
    case ValueKind::Wrapper: return std::string(value.as_wrapper().class_name()) + " wrapper";
    default: return kind + " " + repr(value);
    }
}

std::ostream& operator<<(std::ostream& out, const ObjectValue& value) { return out << repr(value); }

// The view points into the value's own storage, so it must not outlive the value or a change to
// it.
std::string_view string_bytes(const ObjectValue& value) {
    if (value.kind() == ValueKind::Text) return value.as_text();
    if (value.kind() == ValueKind::Bytes) {
        const auto bytes = value.as_bytes();
        return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    }
    throw FormatError("Expected text or bytes, got " + describe(value));
}

const ObjectValue& field_of(const ObjectValue& value, std::string_view name) {
    if (value.kind() == ValueKind::Record) return value.as_record().at(name);
    // Handled apart from the general failure below so that the message can point to the accessors.
    if (value.kind() == ValueKind::Wrapper)
        throw FormatError("A " + std::string(value.as_wrapper().class_name()) + " wrapper has no lookup of field " +
                          repr(name) + " by name; use its accessors");
    throw FormatError("Cannot look up field " + repr(name) + " in " + describe(value));
}

}  // namespace cairn
