/*
 * These tests pin down the behaviour of a dynamically typed value and the containers built from
 * it. They cover how a value's kind is fixed by what it is constructed from, how records look up
 * and replace fields, and how values are turned into text. Byte runs get their own checks, because
 * copies and slices have to point into one shared buffer instead of duplicating it. Failures are
 * part of the contract: a wrong kind gives FormatError, a missing field NotFoundError, and some
 * tests compare the exact message.
 */
#include <gtest/gtest.h>

#include "cairn/engine/object.hpp"
#include "cairn/errors.hpp"
#include "cairn/value.hpp"

using namespace cairn;

// A pointer or a 64-bit unsigned number must never slip into a value as a
// boolean or a wrapped-around integer.
static_assert(!std::is_constructible_v<ObjectValue, const int*>);
static_assert(!std::is_constructible_v<ObjectValue, std::uint64_t>);

TEST(ObjectValue, EveryKindIsDistinctAndWrongKindAccessFailsWithFormatError) {
    // The entries follow the numbering of ValueKind, because the loop below compares each kind()
    // with its index: the empty value is 0, the boolean 1, the integer 2, and so on to the pointer
    // at 10. A new kind has to be inserted at its own number, and the fixed indexes used further
    // down have to move with it.
    const ObjectValue values[] = {
        ObjectValue(),
        ObjectValue(true),
        ObjectValue(std::uint8_t{200}),
        ObjectValue(2.5f),
        ObjectValue("abc"),
        ObjectValue(Bytes{'a', 'b', 'c'}),
        ObjectValue(ValueList{1, 2}),
        ObjectValue(ValuePair{1, "x"}),
        ObjectValue(ValueRecord{{"m_Name", "x"}}),
        ObjectValue(std::make_shared<engine::GameObject>()),
        ObjectValue(ObjectPointer{.file_id = 0, .path_id = 5}),
    };
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(values[i].kind()), i) << repr(values[i]);
        // Each pair is compared in both orders and each value with itself, so equality must hold
        // on the diagonal and nowhere else; the text "abc" at 4 and the bytes of "abc" at 5 must
        // differ.
        for (std::size_t j = 0; j < std::size(values); ++j)
            EXPECT_EQ(values[i] == values[j], i == j) << repr(values[i]) << " vs " << repr(values[j]);
    }
    // 200 does not fit a signed 8-bit integer, so a conversion through one would show up here as
    // -56.
    EXPECT_EQ(values[2].as_int(), 200);
    EXPECT_EQ(values[3].as_float(), 2.5);

    // Text and bytes of the same content stay apart.
    EXPECT_THROW(values[4].as_bytes(), FormatError);
    EXPECT_THROW(values[5].as_text(), FormatError);
    // Numbers are not converted between kinds: the integer 200 cannot be read as a float, nor the
    // boolean true as an integer.
    EXPECT_THROW(values[2].as_float(), FormatError);
    EXPECT_THROW(values[1].as_int(), FormatError);
    EXPECT_THROW(values[8].as_wrapper(), FormatError);
    EXPECT_THROW(values[9].as_record(), FormatError);
    try {
        values[4].as_int();
        // FAIL() returns from the test and throws nothing, so the catch below cannot swallow it.
        FAIL();
    } catch (const FormatError& e) {
        EXPECT_STREQ(e.what(), "Expected integer, got text 'abc'");
    }
}

TEST(ObjectValue, StringsFromTheReaderKeepTheirKind) {
    EXPECT_EQ(ObjectValue(StringValue(std::string("ok"))).kind(), ValueKind::Text);
    // The byte 0xFF cannot occur in UTF-8, so this string has to arrive as bytes and not as text.
    EXPECT_EQ(ObjectValue(StringValue(Bytes{0xFF})), ObjectValue(Bytes{0xFF}));
}

TEST(ObjectValue, ByteRunsAreMovedInAndSharedByCopies) {
    Bytes big(1 << 20, 7);
    // The address is taken before the move, since afterwards `big` no longer owns the buffer;
    // finding the same address in the value proves that the megabyte was not copied.
    const auto* buffer = big.data();
    const ObjectValue value(std::move(big));
    EXPECT_EQ(value.as_bytes().data(), buffer);

    const ObjectValue copy = value;
    // An initializer list copies its elements, so list[1] is a copy of a copy and must still point
    // at the first buffer.
    ValueList list{copy, copy};
    EXPECT_EQ(list[1].as_bytes().data(), buffer);
    EXPECT_EQ(value.as_shared_bytes().data(), buffer);
}

TEST(ObjectValue, ByteRunSlicesShowOnlyTheirPart) {
    const auto buffer = std::make_shared<const Bytes>(Bytes{1, 2, 3, 4, 5});
    // Offset 1 and length 3 select 2, 3, 4 from the five bytes.
    const SharedBytes slice(buffer, 1, 3);
    EXPECT_EQ(ObjectValue(slice), ObjectValue(Bytes{2, 3, 4}));
    EXPECT_EQ(slice.data(), buffer->data() + 1);
    // Offsets count from the start of the slice, not of the buffer: 1 within a slice that itself
    // starts at 1 is buffer position 2, which gives 3, 4.
    EXPECT_EQ(slice.slice(1, 2), SharedBytes(Bytes{3, 4}));
    EXPECT_EQ(slice.slice(1, 2).data(), buffer->data() + 2);
    EXPECT_EQ(repr(ObjectValue(slice)), "b'\\x02\\x03\\x04'");
}

TEST(ValueRecord, RepeatedNameKeepsFirstPositionAndLastValue) {
    ValueRecord record;
    record.set("a", 1);
    record.set("b", 2);
    record.set("a", 3);
    // This is an ASSERT because the lines below dereference the first and second entries, which
    // must exist.
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record.begin()->first, "a");
    EXPECT_EQ(record.at("a"), ObjectValue(3));
    EXPECT_EQ(std::next(record.begin())->first, "b");
}

TEST(ValueRecord, MissingFieldFailsWithNotFoundErrorNamingIt) {
    const ValueRecord record{{"m_Name", "x"}};
    // find() reports an absent name with a null pointer, while at() throws.
    EXPECT_EQ(record.find("m_Other"), nullptr);
    try {
        record.at("m_Other");
        FAIL();
    } catch (const NotFoundError& e) {
        EXPECT_STREQ(e.what(), "Record has no field 'm_Other'");
    }
}

// Past a few dozen fields a record indexes its names; order, replacement and
// copies must behave exactly as for a short record.
TEST(ValueRecord, LargeRecordKeepsOrderReplacementAndIndependentCopies) {
    ValueRecord record;
    for (int i = 0; i < 200; ++i) record.set("f" + std::to_string(i), i);
    // The replacements are text where integers stood, at the first position and at a late one, and
    // neither may add a field or move one.
    record.set("f0", "first");
    record.set("f150", "late");
    ASSERT_EQ(record.size(), 200u);
    EXPECT_EQ(record.begin()->first, "f0");
    EXPECT_EQ(record.at("f0"), ObjectValue("first"));
    EXPECT_EQ(record.at("f150"), ObjectValue("late"));
    EXPECT_EQ(record.at("f199"), ObjectValue(199));
    EXPECT_THROW(record.at("f200"), NotFoundError);

    // The copy is taken once the record is large, then changed by one replacement and one new
    // field. The original must keep 1 for "f1" and lack "extra", while the copy grows from 200 to
    // 201.
    ValueRecord copy = record;
    copy.set("f1", "changed");
    copy.set("extra", 1);
    EXPECT_EQ(record.at("f1"), ObjectValue(1));
    EXPECT_FALSE(record.contains("extra"));
    EXPECT_EQ(copy.at("extra"), ObjectValue(1));
    EXPECT_EQ(copy.size(), 201u);

    ValueRecord assigned;
    assigned = copy;
    EXPECT_EQ(assigned, copy);
    EXPECT_EQ(assigned.at("f1"), ObjectValue("changed"));
}

TEST(FieldOf, LooksUpRecordsOnlyAndRefusesWrappers) {
    const ObjectValue record(ValueRecord{{"m_Container", ValueList{}}});
    EXPECT_EQ(field_of(record, "m_Container"), ObjectValue(ValueList{}));
    EXPECT_THROW(field_of(record, "missing"), NotFoundError);

    // The wrapper is built from a record that has the very name asked for, so the FormatError
    // comes from the value's kind and not from a missing field.
    const ObjectValue wrapper(std::make_shared<engine::GameObject>(ValueRecord{{"m_Container", 1}}));
    EXPECT_THROW(field_of(wrapper, "m_Container"), FormatError);
    EXPECT_THROW(field_of(ObjectValue(5), "x"), FormatError);
}

TEST(PrintableForms, ValuesAndPointers) {
    EXPECT_EQ(repr(ObjectPointer{.file_id = 0, .path_id = 5}), "ObjectPointer(file_id=0, path_id=5)");
    EXPECT_EQ(repr(ObjectPointer{.file_id = 2, .path_id = -1}), "ObjectPointer(file_id=2, path_id=-1)");

    const ObjectValue nested(ValueRecord{
        {"list", ValueList{ObjectValue(), true, 12.0, 0.5, -3}},
        {"pair", ValuePair{"k", Bytes{0x00, 'a'}}},
    });
    // 12.0 keeps its ".0" so that it cannot be taken for an integer, and the zero byte is escaped
    // while the printable 'a' after it is not.
    EXPECT_EQ(repr(nested), "{'list': [None, True, 12.0, 0.5, -3], 'pair': ('k', b'\\x00a')}");
    EXPECT_EQ(str(ObjectValue("plain")), "plain");
    EXPECT_EQ(describe(ObjectValue(Bytes(100, 1))), "100 bytes");
}

TEST(PrintableForms, SizesGroupTheirDigitsByThree) {
    const std::vector<std::pair<std::int64_t, std::string>> cases{
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {8021, "8,021"}, {2700445, "2,700,445"}, {-1234567, "-1,234,567"}};
    // Groups are counted from the right and the minus sign takes no part in them, so -1234567
    // becomes -1,234,567 and 999 gets no comma.
    for (const auto& [number, text] : cases) EXPECT_EQ(grouped_digits(number), text);
}

// Text output shows names from files escaped: nothing in them reaches the
// terminal as a control character, and the backslash is escaped too, so no
// two names look alike. Printable UTF-8 stays as it is.
TEST(PrintableForms, EscapedTextHidesControlCharactersAndKeepsPrintableText) {
    // The string with a zero byte needs its explicit length 3, or it would end at the zero. U+0085
    // and U+009B are valid UTF-8 and are escaped by code point, while in the last case each byte
    // that belongs to no complete sequence is escaped by itself.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain name", "plain name"},
        {"back\\slash", "back\\\\slash"},
        {"\x1b[2J", "\\x1b[2J"},
        {"\r\n\t", "\\r\\n\\t"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7f", "\\x7f"},
        {"\u0085\u009b", "\\x85\\x9b"},
        {"na\u00efve\u00a0\u65e5\u672c \U0001F600", "na\u00efve\u00a0\u65e5\u672c \U0001F600"},
        {"\xff\xc3(\xe2\x82", "\\xff\\xc3(\\xe2\\x82"},
    };
    for (const auto& [raw, shown] : cases) {
        EXPECT_EQ(escaped(raw), shown);
        EXPECT_EQ(repr(raw), "'" + shown + "'");
    }
    // Bytes are never decoded: C2 9B would be the single character U+009B as text, but here both
    // bytes are shown. The apostrophe inside switches the enclosing quotes to double ones.
    EXPECT_EQ(repr(Bytes{0xC2, 0x9B, '\''}), "b\"\\xc2\\x9b'\"");
}
