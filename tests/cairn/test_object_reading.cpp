/*
 * Tests how stored object bytes become values, working upwards from single nodes to objects, type
 * names and references between files. Helpers build type trees and matching bytes in code: decode
 * runs one tree over one byte run, while ObjectsAsset registers objects in a memory asset so that
 * reading, naming and error messages go through the asset's own tables. Later tests load small
 * bundles written by the fixtures to follow pointers and streamed data into other files. The last
 * ones decode the same objects with shared and with separate node shapes and require equal
 * outcomes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "cairn/asset.hpp"
#include "cairn/assetbundle.hpp"
#include "cairn/engine/audio.hpp"
#include "cairn/engine/mesh.hpp"
#include "cairn/engine/texture.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/serialized_writer.hpp"
#include "fixtures/failure.hpp"
#include "fixtures/mech_demo.hpp"

using namespace cairn;
using fixtures::ByteWriter;
using fixtures::failure;

namespace {

// Flag bit that makes the decoder move on to a multiple of four after the node that carries it.
constexpr std::int32_t kAlign = 0x4000;

// ---- Type trees built in code ----

TypeTree node(std::string type, std::string name, std::vector<TypeTree> children = {}, std::int32_t size = -1,
              std::int32_t flags = 0) {
    // A size of -1, the default, declares no fixed size. That matters for childless nodes of
    // unknown type, where a positive size is checked against the bytes read.
    TypeTree tree(17);
    tree.type = std::move(type);
    tree.name = std::move(name);
    tree.children = std::move(children);
    tree.size = size;
    tree.flags = flags;
    return tree;
}

TypeTree leaf(std::string type, std::string name, std::int32_t size) {
    return node(std::move(type), std::move(name), {}, size);
}

// An "Array" node: its size node and element node.
TypeTree array_of(TypeTree element, std::int32_t flags = 0) {
    // The order of the children matters: the decoder takes the second one as the element. It
    // recognises the array by is_array, so setting the type name alone would not do.
    TypeTree array = node("Array", "Array", {leaf("int", "size", 4), std::move(element)}, -1, flags);
    array.is_array = 1;
    return array;
}

// A field whose first child is an array: "vector", "string" and the like.
TypeTree vector_of(std::string name, TypeTree element, std::int32_t array_flags = 0) {
    return node("vector", std::move(name), {array_of(std::move(element), array_flags)});
}

// The alignment flag sits on the Array child and is on by default; tests of unaligned strings pass
// 0.
TypeTree string_field(std::string name, std::int32_t array_flags = kAlign) {
    return node("string", std::move(name), {array_of(leaf("char", "data", 1), array_flags)});
}

TypeTree pointer_field(std::string name, std::string target = "GameObject") {
    // The tree always declares an 8-byte path ID, but the asset's format decides how many bytes
    // are read: under format 13 the same tree reads a 4-byte one.
    return node("PPtr<" + target + ">", std::move(name), {leaf("int", "m_FileID", 4), leaf("SInt64", "m_PathID", 8)});
}

// An asset read from `data`, which the caller may still add to.
std::shared_ptr<Asset> memory_asset(std::uint32_t format = 17,
                                    std::shared_ptr<const Bytes> data = std::make_shared<const Bytes>(),
                                    Endian endian = Endian::Little) {
    // The stream shares ownership of the byte vector, so bytes appended through another pointer to
    // it can be read later. ObjectsAsset relies on this.
    auto asset = std::make_shared<Asset>(std::make_shared<MemoryStream>(std::move(data)), 0, endian);
    asset->format = format;
    // The data is bare object bytes with no file header, so the asset is marked as loaded and its
    // object table is filled by hand instead of being parsed.
    asset->loaded = true;
    // Failure messages quote this name, and several tests compare them in full.
    asset->name = std::string("CAB-memory");
    return asset;
}

struct Decoded {
    ObjectValue value;
    std::int64_t end;  // the reader's position afterwards
};

// Without an asset, a temporary one of format 17 is used and released on return. A test that looks
// at a pointer's source asset or at other files therefore passes an asset that outlives the
// result.
Decoded decode(const TypeTree& tree, const Bytes& bytes, Asset* asset = nullptr) {
    auto owned = asset ? nullptr : memory_asset();
    const ObjectInfo info(asset ? asset : owned.get());
    BinaryReader reader(std::make_shared<MemoryStream>(bytes));
    ObjectValue value = info.read_value(tree, reader);
    return {std::move(value), reader.tell()};
}

// An asset whose objects are given as trees and bytes, laid out back to
// back in one memory stream, with trees registered as the parser would.
class ObjectsAsset {
public:
    explicit ObjectsAsset(std::uint32_t format = 17, Endian endian = Endian::Little)
        : data(std::make_shared<Bytes>()), asset(memory_asset(format, data, endian)) {}

    // Type IDs of 0 and below take their tree from the asset's type
    // metadata, positive ones from `types`.
    void add(std::int64_t path_id, std::int32_t type_id, std::int32_t class_id, const TypeTree& tree,
             const Bytes& bytes) {
        // The tree is copied into shared ownership, so the caller's tree may be a temporary.
        // Adding another object with the same type ID replaces the tree for both.
        auto shared = std::make_shared<const TypeTree>(tree);
        if (type_id > 0)
            asset->types[type_id] = shared;
        else
            asset->tree.type_trees[type_id] = shared;
        ObjectInfo entry(asset.get());
        entry.path_id = path_id;
        entry.type_id = type_id;
        entry.class_id = class_id;
        // Taken before the bytes are appended, so it is where they will start. After a first
        // object of 1 byte, the second gets offset 1, with no padding between them.
        entry.data_offset = static_cast<std::int64_t>(data->size());
        entry.size = static_cast<std::uint32_t>(bytes.size());
        data->insert(data->end(), bytes.begin(), bytes.end());
        asset->register_object(std::move(entry));
    }
    // Gives the registered entry itself and not a copy, so a test can change its offset or size
    // and have later reads use them. The path ID must have been added before.
    ObjectInfo& object(std::int64_t path_id) { return *asset->objects().find(path_id); }

    // The bytes the asset reads, grown by add (made before the asset).
    std::shared_ptr<Bytes> data;
    std::shared_ptr<Asset> asset;
};

// A script component: its m_Script pointer and nothing else.
const TypeTree kScriptObject = node("MonoBehaviour", "Base", {pointer_field("m_Script", "MonoScript")});
// Holds just m_ClassName, the field that supplies the type name of a script component.
const TypeTree kScript = node("MonoScript", "Base", {string_field("m_ClassName")});

// Twelve bytes, which suits formats with 64-bit path IDs.
Bytes pointer_bytes(std::int32_t file_id, std::int64_t path_id) { return ByteWriter().i32(file_id).i64(path_id).bytes; }

// The padding counts from the start of this run, not of the object: "leg" takes 4 + 3 bytes plus 1
// of padding. It agrees with the decoder's alignment only if the run is placed at a multiple of
// four.
Bytes string_bytes_of(std::string_view text) {
    return ByteWriter().u32(static_cast<std::uint32_t>(text.size())).raw(text).align().bytes;
}

}  // namespace

// ---- The decoding table ----

TEST(ReadValue, NumbersOfEveryWidthAndSign) {
    // The integers lie back to back at uneven offsets, with the FileSize ending at 39. Only the
    // double is aligned, so it is read from 40 to 47 and the object is 48 bytes long.
    const TypeTree tree =
        node("Numbers", "Base",
             {leaf("bool", "b", 1), leaf("SInt8", "s8", 1), leaf("UInt8", "u8", 1), leaf("SInt16", "s16", 2),
              leaf("UInt16", "u16", 2), leaf("int", "i", 4), leaf("unsigned int", "u", 4), leaf("SInt64", "s64", 8),
              leaf("UInt64", "u64", 8), leaf("FileSize", "offset", 8), leaf("double", "d", 8)});
    // The bool is stored as 2 to show that a nonzero byte other than 1 also reads as true.
    const Bytes bytes = ByteWriter()
                            .u8(2)
                            .i8(-2)
                            .u8(200)
                            .i16(-3)
                            .u16(60000)
                            .i32(-4)
                            .u32(4000000000u)
                            .i64(-5)
                            .u64(~std::uint64_t{0})
                            .u64(std::uint64_t{1} << 40)
                            .align()
                            .f64(0.25)
                            .bytes;
    const auto [value, end] = decode(tree, bytes);
    // Unsigned 64-bit numbers are held in a signed 64-bit integer, so all ones reads as -1. The
    // 32-bit 4000000000 keeps its positive value.
    const ValueRecord expected{{"b", true},
                               {"s8", -2},
                               {"u8", 200},
                               {"s16", -3},
                               {"u16", 60000},
                               {"i", -4},
                               {"u", std::int64_t{4000000000}},
                               {"s64", -5},
                               {"u64", -1},
                               {"offset", std::int64_t{1} << 40},
                               {"d", 0.25}};
    EXPECT_EQ(value.as_record(), expected);
    EXPECT_EQ(end, static_cast<std::int64_t>(bytes.size()));
}

// A float after a bool is read from bytes 4 to 7: the alignment before a
// float counts from the object's first byte.
TEST(ReadValue, AlignsBeforeFloatWithoutTheFlag) {
    const TypeTree tree = node("Pair", "Base", {leaf("bool", "on", 1), leaf("float", "f", 4)});
    // The filler is not zero: padding is skipped without a look at its content.
    const auto [value, end] = decode(tree, ByteWriter().u8(1).raw("xyz").f32(1.5f).bytes);
    EXPECT_EQ(value.as_record().at("f"), ObjectValue(1.5));
    EXPECT_EQ(end, 8);
}

TEST(ReadValue, StringsAlignByTheirFirstChildAndKeepInvalidUtf8AsBytes) {
    struct Case {
        std::int32_t array_flags;
        Bytes stored;
        ObjectValue expected;
        std::int64_t end;
    };
    // A 4-byte length and three characters end at 7. With the flag the position moves to 8, past
    // the 0xEE, and without it the position stays at 7. The bytes 0xFF 0xFE are not valid UTF-8,
    // so they come back as bytes instead of text.
    const std::vector<Case> cases{
        {kAlign, ByteWriter().u32(3).raw("abc").u8(0xEE).bytes, "abc", 8},
        {0, ByteWriter().u32(3).raw("abc").u8(0xEE).bytes, "abc", 7},
        {0, ByteWriter().u32(2).u8(0xFF).u8(0xFE).bytes, Bytes{0xFF, 0xFE}, 6},
    };
    for (const auto& c : cases) {
        const auto [value, end] = decode(string_field("s", c.array_flags), c.stored);
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(end, c.end);
    }
    // The string node's own flag aligns too, whatever its child says.
    TypeTree flagged = string_field("s", 0);
    flagged.flags = kAlign;
    EXPECT_EQ(decode(flagged, cases[1].stored).end, 8);
}

// The element type picks the kind of the result. char and UInt8 arrays come back as one byte run,
// while other elements, even plain numbers, become a list with one value per element.
TEST(ReadValue, ArraysOfCharOrUInt8AreBytesOthersAreLists) {
    // Seven bytes of content and one of filler, so the end position shows whether padding was
    // skipped: 8 with the flag, 7 without.
    const Bytes three_bytes = ByteWriter().u32(3).u8(7).u8(8).u8(9).u8(0xEE).bytes;
    auto [bytes, bytes_end] = decode(vector_of("v", leaf("UInt8", "data", 1), kAlign), three_bytes);
    EXPECT_EQ(bytes, ObjectValue(Bytes{7, 8, 9}));
    EXPECT_EQ(bytes_end, 8);

    auto [chars, chars_end] = decode(vector_of("v", leaf("char", "data", 1)), three_bytes);
    EXPECT_EQ(chars, ObjectValue(Bytes{7, 8, 9}));
    EXPECT_EQ(chars_end, 7);

    auto [list, list_end] =
        decode(vector_of("v", leaf("SInt32", "data", 4)), ByteWriter().u32(3).i32(1).i32(-2).i32(3).bytes);
    EXPECT_EQ(list, ObjectValue(ValueList{1, -2, 3}));
    EXPECT_EQ(list_end, 16);
}

// A byte run declared longer than the data yields what there is.
TEST(ReadValue, ByteRunCutShortYieldsTheBytesThatRemain) {
    // The count says 100 but 2 bytes remain, and those are returned with no failure. Strings are
    // stricter: a length beyond the data is a FormatError, as the hostile cases below check.
    EXPECT_EQ(decode(vector_of("v", leaf("UInt8", "data", 1)), ByteWriter().u32(100).u8(1).u8(2).bytes).value,
              ObjectValue(Bytes{1, 2}));
}

TEST(ReadValue, NodeWithOwnArrayFlagUsesItsSecondChildAsElement) {
    // Here the field is the array itself, with no vector node around it. Its type is renamed so
    // that the is_array mark is what identifies it.
    TypeTree own = array_of(leaf("UInt16", "data", 2));
    own.type = std::string("SomeList");
    EXPECT_EQ(decode(own, ByteWriter().u32(2).u16(5).u16(6).bytes).value, ObjectValue(ValueList{5, 6}));
}

TEST(ReadValue, PointersNullLocalAndThirtyTwoBitUnderLongObjectIds) {
    // File ID 0 with path ID 0 means no object and decodes to nothing. File ID 0 with another path
    // ID points into the same file.
    EXPECT_TRUE(decode(pointer_field("p"), pointer_bytes(0, 0)).value.is_nothing());

    const ObjectValue local = decode(pointer_field("p"), pointer_bytes(0, 5)).value;
    EXPECT_EQ(local.as_pointer().file_id, 0);
    EXPECT_EQ(local.as_pointer().path_id, 5);

    // Format 13 with 64-bit IDs in its object table still stores 32-bit
    // path IDs in object data.
    auto old = memory_asset(13);
    old->long_object_ids = true;
    // Twelve bytes are given, but the pointer ends after 8. The 99 stays unread, and had the path
    // ID been read as 64 bits it would have become its upper half.
    const auto [narrow, end] = decode(pointer_field("p"), ByteWriter().i32(1).i32(-7).i32(99).bytes, old.get());
    EXPECT_EQ(narrow.as_pointer().file_id, 1);
    EXPECT_EQ(narrow.as_pointer().path_id, -7);
    EXPECT_EQ(narrow.as_pointer().source_asset, old.get());
    EXPECT_EQ(end, 8);
}

TEST(ReadValue, PairsAndRecordsKeepTheirOrder) {
    // The entries are stored with "b" before "a" and must come back in that order. They decode to
    // a list of pairs, so no key is sorted or merged.
    const TypeTree map = vector_of("m_Map", node("pair", "data", {string_field("first"), leaf("int", "second", 4)}));
    const Bytes bytes = ByteWriter().u32(2).raw(string_bytes_of("b")).i32(1).raw(string_bytes_of("a")).i32(2).bytes;
    const ObjectValue value = decode(map, bytes).value;
    ASSERT_EQ(value.as_list().size(), 2u);
    EXPECT_EQ(value.as_list()[0], ObjectValue(ValuePair{"b", 1}));
    EXPECT_EQ(value.as_list()[1], ObjectValue(ValuePair{"a", 2}));

    // A repeated field name keeps its first place and its last value.
    const TypeTree record = node("R", "Base", {leaf("int", "x", 4), leaf("int", "y", 4), leaf("int", "x", 4)});
    // The stored values are x = 1, y = 2, x = 3. The record ends with two fields, x still first
    // but now holding 3.
    const ValueRecord fields = decode(record, ByteWriter().i32(1).i32(2).i32(3).bytes).value.as_record();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields.begin()->first, "x");
    EXPECT_EQ(fields.at("x"), ObjectValue(3));
}

TEST(ReadValue, MalformedNodesFailWithFormatError) {
    // Enough zero bytes that a failure comes from the shape of the node and not from running out
    // of data.
    const Bytes plenty(64, 0);
    const std::vector<std::pair<TypeTree, std::string>> cases{
        {node("pair", "p", {leaf("int", "a", 4), leaf("int", "b", 4), leaf("int", "c", 4)}), "FormatError: Pair node"},
        {leaf("string", "s", -1), "FormatError: String node"},
        {node("vector", "v", {[] {
                  // Marked as an array but without children, so it has neither a size node nor an
                  // element node.
                  TypeTree lone = leaf("int", "size", 4);
                  lone.is_array = 1;
                  return lone;
              }()}),
         "FormatError: Array node"},
    };
    for (const auto& [tree, expected] : cases)
        EXPECT_TRUE(failure([&] { decode(tree, plenty); }).starts_with(expected)) << expected;
}

TEST(ReadValue, SizeCheckOnChildlessNodes) {
    // A bare char is not one of the number types, so a childless node of it reads nothing. Its
    // declared size of 1 then disagrees with the 0 bytes read.
    EXPECT_EQ(failure([] { decode(leaf("char", "c", 1), Bytes{1}); }),
              "FormatError: Expected read_value(<char c (size=1, index=0, is_array=0, flags=0)>) to read 1 bytes, "
              "but only read 0 bytes");
    // Sizes of 0 and -1 promise no bytes, so the check passes and the result is a record without
    // fields.
    for (const std::int32_t size : {0, -1})
        EXPECT_EQ(decode(leaf("char", "c", size), Bytes{1}).value, ObjectValue(ValueRecord{}));
}

TEST(ReadValue, ExposedNamesAtAnyDepthReadFourBytesAsEmptyText) {
    const TypeTree tree = node(
        "ExposedReference<Object>", "ref",
        {node("Inner", "inner", {node("Deeper", "deeper", {string_field("exposedName")})}), leaf("int", "after", 4)});
    // Read as an ordinary string, 1000 would be a length far beyond the data. Below an
    // ExposedReference those 4 bytes are skipped, and the int after them is read from bytes 4 to
    // 7.
    const auto [value, end] = decode(tree, ByteWriter().u32(1000).i32(9).bytes);
    const ObjectValue& name = field_of(field_of(field_of(value, "inner"), "deeper"), "exposedName");
    EXPECT_EQ(name, ObjectValue(""));
    EXPECT_EQ(field_of(value, "after"), ObjectValue(9));
    EXPECT_EQ(end, 8);
}

TEST(ReadValue, RecordsOfWrapperTypesAreWrappedAtAnyDepth) {
    const TypeTree submesh = node("SubMesh", "data", {leaf("unsigned int", "indexCount", 4)});
    // The type name of a node decides whether its record is wrapped, at the root and inside lists
    // alike. "Texture" has no wrapper here, so that field must stay a plain record.
    const TypeTree mesh = node(
        "Mesh", "Base",
        {string_field("m_Name"), vector_of("m_SubMeshes", submesh), node("Texture", "plain", {leaf("int", "x", 4)})});
    const Bytes bytes = ByteWriter().raw(string_bytes_of("body")).u32(1).u32(36).i32(5).bytes;
    const ObjectValue value = decode(mesh, bytes).value;
    // wrapper_for gives typed access to the wrapper held by the value. The submesh inside the list
    // is checked the same way, to show that wrapping also happens below the root.
    const auto& wrapped = engine::wrapper_for<engine::Mesh>(value, "name");
    EXPECT_EQ(wrapped.name(), ObjectValue("body"));
    const ObjectValue& first_submesh = wrapped.submeshes().as_list().at(0);
    EXPECT_EQ(engine::wrapper_for<engine::SubMesh>(first_submesh, "index_count").index_count(), ObjectValue(36));
    EXPECT_EQ(wrapped.record().at("plain").kind(), ValueKind::Record);
}

// ---- Hostile input ----

TEST(ReadValue, HostileCountsAndTreesFailCleanly) {
    // Trees nest as deep as their encodings allow, and no deeper.
    const auto nested = [](unsigned levels) {
        // Wraps an int in the given number of one-field records. With max_depth of them decoding
        // still works; one more is the failing case in the table below.
        TypeTree tree = leaf("int", "x", 4);
        for (unsigned i = 0; i < levels; ++i) tree = node("Nest", "n", {std::move(tree)});
        return tree;
    };
    EXPECT_NO_THROW(decode(nested(TypeTree::max_depth), ByteWriter().i32(1).bytes));
    // Elements that read nothing: a huge count must not loop for ages.
    const TypeTree empty_elements = vector_of("v", node("Empty", "data"));
    // Each element reads one byte but brings a hundred values.
    std::vector<TypeTree> fields(100, node("Empty", "e"));
    fields.push_back(leaf("UInt8", "byte", 1));
    // A count of 100000 is backed by 100000 bytes, so a check of the count against the data
    // passes. The elements would still bring more than ten million values, which only a limit on
    // the values decoded can stop.
    const TypeTree amplified = vector_of("v", node("Heavy", "data", fields));

    // The first case claims 4294967295 ints while 4 bytes remain, and it must fail on the count
    // itself, before elements are decoded.
    const std::vector<std::tuple<std::string, TypeTree, Bytes, std::string>> cases{
        {"count beyond the data", vector_of("v", leaf("int", "data", 4)), ByteWriter().u32(0xFFFFFFFF).i32(1).bytes,
         "FormatError: Array element count 4294967295 needs at least"},
        {"string beyond the data", string_field("s"), ByteWriter().u32(0xFFFFFFF0).raw("ab").bytes,
         "FormatError: String of 4294967280 bytes"},
        {"nesting", nested(TypeTree::max_depth + 1), ByteWriter().i32(1).bytes,
         "FormatError: Type tree nests deeper than"},
        {"zero-size elements", empty_elements, ByteWriter().u32(0xFFFFFFFF).bytes,
         "FormatError: Object decodes to more values than its size allows"},
        {"amplifying elements", amplified, ByteWriter().u32(100000).raw(Bytes(100000, 1)).bytes,
         "FormatError: Object decodes to more values than its size allows"},
    };
    // Only the beginning of the message is compared. The second decoding in the streamed part runs
    // just when the check fails, to show the text that came instead.
    for (const auto& [what, tree, bytes, expected] : cases)
        EXPECT_TRUE(failure([&] { decode(tree, bytes); }).starts_with(expected))
            << what << ": " << failure([&] { decode(tree, bytes); });
}

// ---- Objects: trees, reading, names ----

TEST(ObjectInfoRead, DecodesTheObjectsBytesLittleEndianFromItsOwnStart) {
    // Big-endian file order must not leak into object data.
    ObjectsAsset objects(17, Endian::Big);
    const TypeTree tree = node("Thing", "Base", {leaf("bool", "on", 1), leaf("float", "f", 4)});
    objects.add(1, 7, 7, tree, Bytes{0xAA});  // shifts the next object off a multiple of 4
    objects.add(2, 7, 7, tree, ByteWriter().u8(1).raw("xyz").f32(2.0f).bytes);
    // Object 2 starts at offset 1 of the data, so its float lies at 5. Aligning by the position in
    // the data would go to 4, the object's byte 3, and read a wrong number.
    EXPECT_EQ(field_of(objects.object(2).read(), "f"), ObjectValue(2.0));
}

TEST(ObjectInfoRead, MissingTreeFailsWithNotFoundError) {
    ObjectsAsset objects;
    objects.add(1, 7, 7, leaf("int", "x", 4), ByteWriter().i32(1).bytes);
    objects.asset->types[7] = nullptr;  // no tree anywhere, as the parser records it
    EXPECT_TRUE(failure([&] { objects.object(1).read(); }).starts_with("NotFoundError: No type tree for type ID 7"));
}

// Stored bytes must lie within the data the asset is read from; a record
// that says otherwise fails before anything is read or reserved.
TEST(ObjectInfoRead, StoredBytesOutsideTheAssetFailWithTheValues) {
    // Two objects of 4 bytes each make 8 bytes of data, with object 2 at offset 4. The untouched
    // entry is read first to show that it is valid before its fields are changed.
    ObjectsAsset objects;
    objects.add(1, 7, 7, leaf("int", "x", 4), ByteWriter().i32(5).bytes);
    objects.add(2, 7, 7, leaf("int", "x", 4), ByteWriter().i32(6).bytes);
    EXPECT_EQ(objects.object(2).stored_bytes(), ByteWriter().i32(6).bytes);
    struct Case {
        std::int64_t data_offset;
        std::uint32_t size;
        const char* message;
    };
    // The first case ends at 4 + 5 = 9, one past the data. A size of 0 does not excuse an offset
    // of 9, a negative offset is refused, and the largest 32-bit size must be rejected by the
    // check and not by an attempt to reserve it.
    for (const Case c : {Case{4, 5,
                              "FormatError: Object path ID 2 stores 5 bytes at offset 4, past the 8 bytes of "
                              "'CAB-memory'"},
                         Case{9, 0,
                              "FormatError: Object path ID 2 stores 0 bytes at offset 9, past the 8 bytes of "
                              "'CAB-memory'"},
                         Case{-1, 4,
                              "FormatError: Object path ID 2 stores 4 bytes at offset -1, past the 8 bytes of "
                              "'CAB-memory'"},
                         Case{0, 0xFFFFFFFF,
                              "FormatError: Object path ID 2 stores 4294967295 bytes at offset 0, "
                              "past the 8 bytes of 'CAB-memory'"}}) {
        // A reference to the registered entry, so each round overwrites the offset and size of the
        // round before.
        ObjectInfo& entry = objects.object(2);
        entry.data_offset = c.data_offset;
        entry.size = c.size;
        EXPECT_EQ(failure([&] { entry.stored_bytes(); }), c.message);
        // Reading must fail with the same message as fetching the bytes, with nothing about the
        // tree or the decoding mixed in.
        EXPECT_EQ(failure([&] { entry.read(); }), c.message);
    }
}

// A failure while reading an object keeps its kind and message and names
// the object in its description.
TEST(ObjectInfoRead, FailuresNameTheObjectBeingRead) {
    ObjectsAsset objects;
    // The int needs 4 bytes and 2 are stored, so the failure arises inside the decoding. The
    // object is described as a Mesh because of its class ID 43, although its tree is a bare int.
    objects.add(3, 43, 43, leaf("int", "x", 4), Bytes{1, 2});
    try {
        objects.object(3).read();
        // Without this line, a read that succeeds would leave both checks below unrun and the test
        // would pass.
        ADD_FAILURE() << "no failure";
    } catch (const FormatError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("Unexpected end of data")) << e.what();
        // what() keeps the original message, while describe_failure adds a line for the object
        // being read. Code that compares what() is thus not affected by the added context.
        EXPECT_TRUE(describe_failure(e).ends_with("\n  while reading Mesh path ID 3 of 'CAB-memory'\n"))
            << describe_failure(e);
    }
}

// Naming an object whose later fields the tree does not describe: only the
// fields up to the one asked for are read, and a tree without that field
// reads nothing.
TEST(ObjectInfoRead, LeadingFieldReadsNothingPastTheField) {
    const TypeTree named = node("Material", "Base", {string_field("m_Name"), leaf("int", "m_Queue", 4)});
    // m_Name comes after a pointer and a byte, which have to be read to find where it starts. The
    // 8-byte m_Data behind it is not stored in the matching case, so reading on would fail.
    const TypeTree component = node("Script", "Base",
                                    {pointer_field("m_GameObject"), leaf("UInt8", "m_Enabled", 1),
                                     string_field("m_Name"), leaf("SInt64", "m_Data", 8)});
    const TypeTree nameless = node("Transform", "Base", {leaf("float", "x", 4)});
    // The tree is held by reference, so the trees above must outlive the table.
    struct Case {
        const char* what;
        const TypeTree& tree;
        Bytes bytes;
        std::string outcome;
    };
    // In the nameless case there are no bytes at all, so even one read would end in a failure
    // instead of "nothing". In the last case the pointer has 4 of its 12 bytes, and the failure
    // must reach the caller.
    const Case cases[] = {
        {"the first field, garbage after it", named, ByteWriter().raw(string_bytes_of("FloorMat")).u8(9).bytes,
         "FloorMat"},
        {"after the fields before it, garbage after it", component,
         ByteWriter().raw(pointer_bytes(0, 4)).u8(1).raw(string_bytes_of("Gun")).u16(7).bytes, "Gun"},
        {"a tree without the field: nothing read", nameless, Bytes{}, "nothing"},
        {"a field before it cut short", component, ByteWriter().i32(0).bytes, "FormatError"},
    };
    for (const Case& c : cases) {
        ObjectsAsset objects;
        objects.add(1, 21, 21, c.tree, c.bytes);
        std::string outcome;
        try {
            // The result tests false when the tree has no such field, which is distinct from the
            // failure that the catch below records.
            const auto name = objects.object(1).read_leading_field(c.tree, "m_Name");
            outcome = name ? std::string(string_bytes(*name)) : "nothing";
        } catch (const Error& e) {
            outcome = e.kind();
        }
        EXPECT_EQ(outcome, c.outcome) << c.what;
    }
}

TEST(ObjectInfoType, ScriptTypesAreNamedByTheirScriptOnce) {
    ObjectsAsset objects;
    objects.add(10, 115, 115, kScript, string_bytes_of("MechPart"));
    // Script components have class ID 114 and a negative type ID. Objects 1 and 2 share type ID
    // -3, and the name is remembered for that ID.
    objects.add(1, -3, 114, kScriptObject, pointer_bytes(0, 10));
    objects.add(2, -3, 114, kScriptObject, Bytes{});  // would fail to decode
    objects.add(3, 1, 1, kScriptObject, Bytes{});
    // Must come before the check of object 2. Object 2 has no bytes to decode, so its name can
    // come only from what naming object 1 has stored.
    EXPECT_EQ(objects.object(1).type(), "MechPart");
    EXPECT_EQ(objects.object(2).type(), "MechPart");
    EXPECT_EQ(repr(objects.object(2)), "<MechPart 114>");
    // Engine classes are named without decoding.
    EXPECT_EQ(objects.object(3).type(), "GameObject");
}

TEST(ObjectInfoType, NullScriptFallsBackToTheTreeNameOrTheTypeId) {
    ObjectsAsset objects;
    // The pointer is null, so there is no script to ask, and the name comes from the root type of
    // the tree registered for type ID -1.
    objects.add(1, -1, 114, kScriptObject, pointer_bytes(0, 0));
    EXPECT_EQ(objects.object(1).type(), "MonoBehaviour");
    objects.add(2, -2, 114, kScriptObject, pointer_bytes(0, 0));
    objects.asset->tree.type_trees.erase(-2);
    // The tree is now found under the class ID, so the object still decodes. No tree is left under
    // type ID -2 to supply a name, so the number itself is used.
    objects.asset->tree.type_trees[114] = std::make_shared<const TypeTree>(kScriptObject);
    EXPECT_EQ(objects.object(2).type(), "-2");
}

// A script in a bundle that cannot be found is named by the pointer's type.
TEST(ObjectInfoType, UnfindableScriptIsNamedByThePointerType) {
    // Declared before the objects because the asset keeps a bare pointer to it; this way it is
    // destroyed after them.
    UnityEnvironment environment;
    ObjectsAsset objects;
    objects.asset->environment = &environment;
    AssetRef missing(objects.asset.get());
    missing.file_path = std::string("archive:/CAB-missing/CAB-missing");
    // File ID 0 is the asset itself and 1 the first reference, so the pointer below, with file ID
    // 1, leads to this entry.
    objects.asset->asset_refs.emplace_back(missing);
    objects.add(1, -1, 114, kScriptObject, pointer_bytes(1, 10));
    // The name is taken from between the angle brackets of the pointer node's type,
    // PPtr<MonoScript>.
    EXPECT_EQ(objects.object(1).type(), "MonoScript");
}

TEST(ObjectInfoType, FailuresOfNamingPassToTheCaller) {
    // Three ways for naming to fail: the script found has no class name, the component has no
    // script pointer, and the component's record is wrapped as a Mesh. None of them may turn into
    // a fallback name.
    ObjectsAsset objects;
    // A script pointing at itself has no m_ClassName; naming ends there.
    objects.add(1, -1, 114, kScriptObject, pointer_bytes(0, 1));
    EXPECT_EQ(failure([&] { objects.object(1).type(); }), "NotFoundError: Record has no field 'm_ClassName'");
    objects.add(2, -2, 114, node("MonoBehaviour", "Base", {leaf("int", "x", 4)}), ByteWriter().i32(0).bytes);
    EXPECT_EQ(failure([&] { objects.object(2).type(); }), "NotFoundError: Record has no field 'm_Script'");
    objects.add(3, -4, 114, node("Mesh", "Base", {pointer_field("m_Script")}), pointer_bytes(0, 0));
    EXPECT_TRUE(failure([&] { objects.object(3).type(); }).starts_with("FormatError: A Mesh wrapper"));
}

// Naming a duplicate entry for its message while the file is parsed must
// neither recurse into parsing again nor lose the duplicate's message.
TEST(ObjectInfoType, DuplicateScriptObjectIsReportedWhileParsing) {
    fixtures::SerializedFile file;
    file.format = 16;
    // The tree is needed even though the parse is meant to fail: naming the duplicate for the
    // message decodes the object through it.
    file.types = {{.class_id = -1,
                   .tree = {"MonoBehaviour",
                            "Base",
                            -1,
                            0,
                            0,
                            1,
                            0,
                            {{"PPtr<MonoScript>",
                              "m_Script",
                              12,
                              1,
                              0,
                              1,
                              0,
                              {{"int", "m_FileID", 4, 2}, {"SInt64", "m_PathID", 8, 3}}}}}}};
    const Bytes script = pointer_bytes(0, 7);
    // Both entries use path ID 7, and their script pointer also leads to path ID 7. Naming either
    // one therefore looks up an object of the asset that is still being parsed.
    file.objects = {{.path_id = 7, .type_id = -1, .class_id = 114, .data = script},
                    {.path_id = 7, .type_id = -1, .class_id = 114, .data = script}};
    // Unlike memory_asset, this one is not marked as loaded, so the objects() call below starts
    // the parse.
    auto asset = std::make_shared<Asset>(std::make_shared<MemoryStream>(file.build()), 0);
    asset->name = std::string("CAB-dup");
    EXPECT_EQ(failure([&] { asset->objects(); }),
              "FormatError: Duplicate asset object: <MonoBehaviour 114> (path_id=7)");
}

// ---- Pointers and streamed data across files ----

namespace {

// A bundle of two serialized files: CAB-a holds records pointing at a mesh
// in CAB-b through its reference table.
Bytes two_file_bundle() {
    // In these initialisers the fourth number counts the nodes from 0 in depth-first order, the
    // fifth is 1 on an Array node, and the seventh holds the flags.
    const fixtures::TreeNode holder{
        "MeshHolder",
        "Base",
        -1,
        0,
        0,
        1,
        0,
        {{"PPtr<Mesh>", "m_Mesh", 12, 1, 0, 1, 0, {{"int", "m_FileID", 4, 2}, {"SInt64", "m_PathID", 8, 3}}}}};
    const fixtures::TreeNode mesh{
        "Mesh",
        "Base",
        -1,
        0,
        0,
        1,
        0,
        {{"string",
          "m_Name",
          -1,
          1,
          0,
          1,
          0,
          {{"Array", "Array", -1, 2, 1, 1, kAlign, {{"int", "size", 4, 3}, {"char", "data", 1, 4}}}}}}};
    fixtures::SerializedFile a;
    a.types = {{.class_id = 1, .tree = holder}};
    // Three outcomes to test: path ID 42 in the referenced file exists, file ID 2 goes beyond the
    // single reference below, and path ID 99 is not in the referenced file.
    a.objects = {{.path_id = 1, .type_index = 0, .data = pointer_bytes(1, 42)},
                 {.path_id = 2, .type_index = 0, .data = pointer_bytes(2, 1)},
                 {.path_id = 3, .type_index = 0, .data = pointer_bytes(1, 99)}};
    // File ID 1 is this entry. The last part of the path must equal the name of the second file in
    // the bundle, since that is how it is found.
    a.references = {{.file_path = "archive:/CAB-a/CAB-b"}};
    fixtures::SerializedFile b;
    b.types = {{.class_id = 43, .tree = mesh}};
    b.objects = {{.path_id = 42, .type_index = 0, .data = string_bytes_of("leg")}};
    return fixtures::UnityFS::of({{"CAB-a", a.build()}, {"CAB-b", b.build()}}).bytes();
}

}  // namespace

TEST(ObjectPointerResolve, FollowsReferencesIntoOtherFiles) {
    const auto bundle = cairn::load(std::make_shared<MemoryStream>(two_file_bundle(), "two.bundle"));
    Asset& a = *bundle->assets.at(0);
    const ObjectValue mesh_pointer = field_of(a.objects().find(1)->read(), "m_Mesh");
    // Compares addresses: the pointer must lead to the very asset the bundle holds and not to a
    // second copy loaded from the same bytes.
    EXPECT_EQ(&mesh_pointer.as_pointer().asset(), bundle->assets.at(1).get());
    EXPECT_EQ(mesh_pointer.as_pointer().object().path_id, 42);
    EXPECT_EQ(engine::wrapper_for<engine::Mesh>(mesh_pointer.as_pointer().resolve(), "name").name(),
              ObjectValue("leg"));

    // Reading the holder succeeds even though its pointer leads nowhere. The target is looked up
    // only when asset() or object() is called, and that is where the failure appears.
    const ObjectValue outside = field_of(a.objects().find(2)->read(), "m_Mesh");
    EXPECT_TRUE(failure([&] { outside.as_pointer().asset(); }).starts_with("NotFoundError: File ID 2"));
    const ObjectValue absent = field_of(a.objects().find(3)->read(), "m_Mesh");
    EXPECT_TRUE(failure([&] { absent.as_pointer().object(); }).starts_with("NotFoundError: No object with path ID 99"));
}

TEST(StreamedData, WrappersFindTheFileTheirPathNames) {
    fixtures::RawBundle raw;
    raw.name = "CAB-stream";
    // The first entry has no bytes, so it serves just as an asset that belongs to the bundle; the
    // second holds the streamed data.
    raw.entries = {{"CAB-stream", {}}, {"CAB-stream.resS", {1, 2, 3}}};
    const auto bundle = cairn::load(std::make_shared<MemoryStream>(raw.bytes(), "stream.bundle"));
    Asset& owner = *bundle->assets.at(0);
    // There is no header to take a format from, so it is set by hand before values are decoded on
    // behalf of this asset.
    owner.format = 17;

    const TypeTree resource =
        node("StreamedResource", "m_Resource",
             {string_field("m_Source"), leaf("UInt64", "m_Offset", 8), leaf("UInt64", "m_Size", 8)});
    const Bytes found = ByteWriter().raw(string_bytes_of("archive:/CAB-stream/CAB-stream.resS")).u64(0).u64(3).bytes;
    const ObjectValue value = decode(resource, found, &owner).value;
    // The wrapper already holds its asset when decoding returns, so the path is looked up while
    // the wrapper is made.
    EXPECT_EQ(engine::wrapper_for<engine::StreamedResource>(value, "asset").asset, bundle->assets.at(1).get());

    const TypeTree info =
        node("StreamingInfo", "m_StreamData",
             {leaf("unsigned int", "offset", 4), leaf("unsigned int", "size", 4), string_field("path")});
    const ObjectValue empty = decode(info, ByteWriter().u32(0).u32(0).u32(0).bytes, &owner).value;
    // A path of length 0 names no file: the asset stays null and there is no failure.
    EXPECT_EQ(engine::wrapper_for<engine::StreamingInfo>(empty, "asset").asset, nullptr);
    const Bytes lost = ByteWriter().u32(0).u32(0).raw(string_bytes_of("archive:/CAB-stream/gone.resS")).bytes;
    // A path that leads nowhere fails the decoding itself, unlike an object pointer, which fails
    // on use. The message shows the name in lower case, the form used for the lookup.
    EXPECT_EQ(failure([&] { decode(info, lost, &owner); }), "NotFoundError: No such asset: 'gone.ress'");
}

// ---- Node shapes shared between decodings ----

namespace {

// What decoding `bytes` as the object `info` gives: its value, or nothing and
// the failure's kind and message.
struct Outcome {
    // Keeps its default when decoding fails, because the assignment from read_value is then not
    // reached. Two failures thus compare equal by their message alone.
    ObjectValue value;
    std::string failed;
    bool operator==(const Outcome&) const = default;
};

// A null `shapes` gives the decoding shapes of its own; otherwise it uses and adds to the ones
// passed in.
Outcome decode_object(const ObjectInfo& info, const Bytes& bytes, NodeShapes* shapes) {
    Outcome outcome;
    outcome.failed = failure([&] {
        const std::shared_ptr<const TypeTree> tree = info.type_tree();
        BinaryReader reader = info.stored_reader(SharedBytes(bytes));
        // Created before anything is read, so remaining() is the length of the whole run, cut or
        // not. The limit on decoded values depends on that size.
        DecodeState state(reader.remaining(), shapes);
        outcome.value = info.read_value(*tree, reader, state);
    });
    return outcome;
}

// Decodes every object of the asset whole and cut short at `cuts` places,
// once with shapes of its own per decoding and once with shapes that every
// decoding of the asset shares: both give the same values and failures.
void expect_shared_shapes_decode_alike(Asset& asset, int cuts) {
    // Lives across all objects and cuts of the asset, so shapes left behind by a decoding that
    // failed halfway are used again by the next ones.
    NodeShapes shared;
    for (const ObjectInfo& info : asset.objects()) {
        const Bytes stored = info.stored_bytes();
        for (int cut = 0; cut <= cuts; ++cut) {
            // Drops cut/(cuts + 1) of the bytes from the end. With 9 bytes and 2 cuts, the runs
            // are 9, 6 and 3 bytes long; cut 0 is the whole object.
            const Bytes bytes(stored.begin(), stored.end() - std::ptrdiff_t(stored.size() * cut / (cuts + 1)));
            // Failures count as results here: a cut-short object must fail with the same kind and
            // message both ways, not merely fail.
            EXPECT_TRUE(decode_object(info, bytes, &shared) == decode_object(info, bytes, nullptr))
                << repr(asset.name) << ", path ID " << info.path_id << " (" << info.type() << "), " << bytes.size()
                << " of " << stored.size() << " bytes";
        }
    }
}

}  // namespace

TEST(SharedNodeShapes, DecodeTheDemoBundlesAsTheirOwnDo) {
    for (const fixtures::MechBundle& mech : {fixtures::demo_parts_bundle(), fixtures::demo_donor_bundle()}) {
        AssetBundle bundle(nullptr);
        bundle.load(std::make_shared<MemoryStream>(mech.bytes(), "demo"));
        // Sixteen cuts and the whole object make 17 lengths, and each is decoded twice.
        for (const auto& asset : bundle.assets) expect_shared_shapes_decode_alike(*asset, 16);
    }
}

TEST(SharedNodeShapes, DecodeTheRealFilesAsTheirOwnDo) {
    const std::filesystem::path corpus = std::filesystem::path(GRAFTWELL_SHARED_DIR) / "corpus";
    if (!std::filesystem::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << corpus << " is absent";
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() == ".tsv" || entry.path().extension() == ".md") continue;
        auto file = std::make_shared<FileStream>(entry.path().string());
        // Plain serialized files are passed over before stderr is captured, so this `continue`
        // leaves no capture open.
        if (!is_bundle_file(*file)) continue;
        testing::internal::CaptureStderr();  // the warnings of types without trees
        const std::shared_ptr<AssetBundle> bundle = load(file);
        // Two cuts here instead of 16, which keeps the decodings to six per object.
        for (const auto& asset : bundle->assets)
            if (!asset->is_resource()) expect_shared_shapes_decode_alike(*asset, 2);
        // Ends the capture begun for this file; GoogleTest aborts if a second one starts while the
        // first is still open.
        testing::internal::GetCapturedStderr();
    }
}
