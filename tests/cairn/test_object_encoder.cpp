/*
 * Checks that encode_object turns a value and a type tree into exactly the bytes the decoder
 * reads. The first tests pair small hand-built trees with expected bytes and, unless a case opts
 * out, decode those bytes again under an asset format whose path-ID width matches the encode
 * options. Later tests store encoded objects in serialized files, decode them whole and compare
 * the re-encoded bytes with the stored ones. The last test repeats that round trip on the files of
 * a corpus directory and is skipped when its manifest is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>

#include "cairn/asset.hpp"
#include "cairn/assetbundle.hpp"
#include "cairn/engine/mesh.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_encoder.hpp"
#include "cairn/whole_object.hpp"
#include "fixtures/object_writer.hpp"
#include "fixtures/serialized_writer.hpp"
#include "fixtures/failure.hpp"

using namespace cairn;
using namespace fixtures;

namespace {

// Bit in a node's flags that pads the position to the next multiple of four once the node is done.
// A flagged one-byte field at offset 0 is therefore followed by three zero bytes.
constexpr std::int32_t align_flag = 0x4000;

TypeTree record_of(std::vector<TypeTree> fields) { return type_node("Record", "Base", -1, std::move(fields)); }

// The flags go on the Array child, not on the string node itself. The decoder honours the bit in
// either place, so a test of the string's own flag passes 0 here and sets the flag on the result.
TypeTree string_node(std::string name, std::int32_t child_flags) {
    return type_node("string", std::move(name), -1, {array_node(type_node("char", "data", 1), child_flags)});
}

ObjectValue pointer(std::int32_t file_id, std::int64_t path_id) {
    ObjectPointer p;
    p.file_id = file_id;
    p.path_id = path_id;
    return p;
}

// Decodes `bytes` by `node` as an object of an asset of `format` would be,
// in the given byte order; the value as records built in code hold it.
ObjectValue decoded(const TypeTree& node, const Bytes& bytes, std::uint32_t format = 17,
                    Endian endian = Endian::Little) {
    // Nothing is loaded into this asset. It is there because the decoder takes the path-ID width
    // from the format of the asset that the ObjectInfo belongs to.
    Asset asset;
    asset.format = format;
    const ObjectInfo info(&asset);
    BinaryReader reader(std::make_shared<MemoryStream>(bytes), endian);
    ObjectValue value = info.read_value(node, reader);
    // Expected bytes that run on past what the tree describes fail here, even when the decoded
    // value is right.
    EXPECT_EQ(reader.tell(), reader.size()) << "the decoding stopped short";
    return plain(value);
}

// One row of the byte-exact table. Rows that leave out the options get little-endian numbers and
// 64-bit path IDs, as their expected bytes show.
struct Case {
    std::string name;
    TypeTree node;
    ObjectValue value;
    Bytes expected;
    EncodeOptions options = {};
    // Whether decoding the bytes gives the value back; not where the value
    // holds what the decoding drops.
    bool decodes_back = true;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name for a failing
// parameter; without it, the report would hold a raw byte dump of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> byte_exact_cases() {
    const TypeTree byte_vector = vector_node("v", type_node("UInt8", "data", 1), align_flag);
    // This array node stands alone with no vector node around it, and its type name is not
    // "Array". The case passes only if the is_array mark, not the name, decides how the node is
    // written.
    TypeTree typeless = array_node(type_node("UInt8", "data", 1), align_flag);
    typeless.type = std::string("TypelessData");
    // The child's flags are 0 and the string's own flag is set, so the padding in this case can
    // come only from the string node.
    TypeTree flagged_string = string_node("s", 0);
    flagged_string.flags = align_flag;
    const EncodeOptions narrow{.path_ids = PathIdWidth::Bits32};
    const EncodeOptions big_endian{.endian = Endian::Big};
    // Floats and doubles are padded to a multiple of four first, even without a flag: a bool at 0
    // puts the next float at 4, and a double goes to 4 too, not to 8. Integers are not padded, so
    // an SInt16 after a bool starts at 1. In the zero-filled record, the int, the string length,
    // the list count, the pointer and the float take 4 + 4 + 4 + 12 + 4 = 28 bytes, which puts the
    // given 5 at offset 28. The exposed name becomes a zero word whatever its text, so that case
    // cannot decode back.
    return {
        {"FloatAfterBoolAlignsFirst",
         record_of({type_node("bool", "a", 1), type_node("float", "b", 4)}),
         ValueRecord{{"a", true}, {"b", 1.0f}},
         {1, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F}},
        {"DoubleAlignsToFourOnly",
         record_of({type_node("UInt8", "a", 1), type_node("double", "b", 8)}),
         ValueRecord{{"a", 7}, {"b", 2.0}},
         {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}},
        {"PackedFieldsWithoutFlagsStayUnaligned",
         record_of({type_node("bool", "a", 1), type_node("SInt16", "b", 2), type_node("UInt8", "c", 1)}),
         ValueRecord{{"a", false}, {"b", -2}, {"c", 0xAB}},
         {0, 0xFE, 0xFF, 0xAB}},
        {"FieldFlagAlignsAfterIt",
         record_of({type_node("UInt8", "a", 1, {}, align_flag), type_node("UInt8", "b", 1)}),
         ValueRecord{{"a", 1}, {"b", 2}},
         {1, 0, 0, 0, 2}},
        {"IntegerWidthsAndSigns",
         record_of({type_node("SInt8", "a", 1), type_node("UInt16", "b", 2), type_node("unsigned int", "c", 4),
                    type_node("UInt64", "d", 8)}),
         ValueRecord{{"a", -1}, {"b", 0xFFFF}, {"c", 0x01020304}, {"d", -1}},
         {0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"RemainingIntegerNames",
         record_of({type_node("UInt8", "a", 1), type_node("SInt16", "b", 2), type_node("UInt32", "c", 4),
                    type_node("SInt32", "d", 4), type_node("int", "e", 4), type_node("SInt64", "f", 8)}),
         ValueRecord{{"a", 255}, {"b", -32768}, {"c", std::int64_t{0xFFFFFFFF}}, {"d", -2}, {"e", 3}, {"f", -4}},
         {0xFF, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 3,
          0,    0,    0,    0xFC, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"FileSizeIsAnUnsigned64BitNumber",
         type_node("FileSize", "offset", 8),
         std::int64_t{0x0102030405},
         {5, 4, 3, 2, 1, 0, 0, 0}},
        {"StringAlignedByItsChild", string_node("s", align_flag), "abc", {3, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"StringAlignedByItsOwnFlag", flagged_string, "abc", {3, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"StringUnalignedWithoutTheFlag", string_node("s", 0), "abc", {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"StringFromBytesThatAreNotText", string_node("s", 0), Bytes{0xFF, 0xFE}, {2, 0, 0, 0, 0xFF, 0xFE}},
        {"ByteVectorInOnePieceAligned", byte_vector, Bytes{1, 2, 3}, {3, 0, 0, 0, 1, 2, 3, 0}},
        {"NodeMarkedAsArrayIsItsOwnArray", typeless, Bytes{9}, {1, 0, 0, 0, 9, 0, 0, 0}},
        {"ListOfNumbers",
         vector_node("v", type_node("SInt32", "data", 4)),
         ValueList{1, -1},
         {2, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"PairOfNumberAndText",
         type_node("pair", "p", -1, {type_node("int", "first", 4), string_node("second", align_flag)}),
         ValuePair{5, "x"},
         {5, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0}},
        {"PointerWithWideId",
         pointer_node("Mesh", "m"),
         pointer(1, -2),
         {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"PointerWithNarrowId",
         pointer_node("Mesh", "m", PathIdWidth::Bits32),
         pointer(1, -2),
         {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF},
         narrow},
        {"NullPointerFromNothing", pointer_node("Mesh", "m"), ObjectValue(), Bytes(12, 0)},
        {"ExposedNameIsABareWord",
         type_node("ExposedReference<Object>", "r", -1,
                   {string_node("exposedName", align_flag), type_node("UInt8", "b", 1)}),
         ValueRecord{{"exposedName", "ignored"}, {"b", 7}},
         {0, 0, 0, 0, 7},
         {},
         false},
        {"MissingFieldsAreZeroWhenAskedFor",
         record_of({type_node("int", "a", 4), string_node("b", align_flag),
                    vector_node("c", type_node("int", "data", 4)), pointer_node("Object", "d"),
                    type_node("float", "e", 4), type_node("UInt8", "given", 1)}),
         ValueRecord{{"given", 5}},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5},
         {.zero_missing_fields = true},
         false},
        {"BigEndianNumbersAndCounts",
         record_of({type_node("UInt16", "a", 2), type_node("float", "b", 4),
                    vector_node("c", type_node("SInt64", "data", 8)), pointer_node("Object", "d")}),
         ValueRecord{{"a", 0x0102}, {"b", 1.0f}, {"c", ValueList{-2}}, {"d", pointer(3, 4)}},
         {1,    2,    0,    0,    0x3F, 0x80, 0, 0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF, 0xFF, 0xFE, 0,    0,    0, 3, 0, 0, 0, 0, 0,    0,    0,    4},
         big_endian},
    };
}

class EncodedBytes : public testing::TestWithParam<Case> {};

// The expected bytes, not the encoder's output, are what gets decoded. The second check therefore
// tests the hand-written table against the decoder, independently of the encoder.
TEST_P(EncodedBytes, AreExactlyTheDecoderLayout) {
    const Case& c = GetParam();
    EXPECT_EQ(encode_object(c.node, c.value, c.options), c.expected);
    if (!c.decodes_back) return;
    // Format 13 makes the decoder read 32-bit path IDs and 17 makes it read 64-bit ones. Were 17
    // used for the narrow pointer, the decoder would want 12 bytes where the case holds 8.
    const std::uint32_t format = c.options.path_ids == PathIdWidth::Bits32 ? 13 : 17;
    EXPECT_EQ(decoded(c.node, c.expected, format, c.options.endian), c.value);
}

// The case name becomes the test's suffix. GoogleTest requires such names to be unique within the
// suite and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, EncodedBytes, testing::ValuesIn(byte_exact_cases()),
                         [](const auto& info) { return info.param.name; });

// The length takes bytes 0 to 3 and the text bytes 4 and 5, so two zero bytes bring the position
// to 8 before b is written.
TEST(ObjectEncoder, AlignmentCountsFromTheObjectStart) {
    const TypeTree tree = record_of({string_node("s", align_flag), type_node("UInt8", "b", 1)});
    EXPECT_EQ(encode_object(tree, ValueRecord{{"s", "ab"}, {"b", 1}}), (Bytes{2, 0, 0, 0, 'a', 'b', 0, 0, 1}));
}

TEST(ObjectEncoder, WrappedRecordIsWrittenLikeItsRecord) {
    const TypeTree tree = type_node("Mesh", "Base", -1, {string_node("m_Name", align_flag)});
    const ValueRecord record{{"m_Name", "hull"}};
    // The pointer is converted to the engine::Object base first, the form in which a value carries
    // a wrapper. The encoder has to reach the record inside it to match a field by name.
    const ObjectValue wrapper(std::shared_ptr<const engine::Object>(std::make_shared<engine::Mesh>(record)));
    EXPECT_EQ(encode_object(tree, wrapper), encode_object(tree, record));
}

// The kind of a zero depends on the node: a list of char gives empty bytes, a list of int gives an
// empty list, and a pointer gives nothing, not a pointer with zero IDs.
TEST(ObjectEncoder, ZeroValuesHaveTheKindsTheDecoderGives) {
    const TypeTree tree =
        record_of({type_node("bool", "flag", 1), type_node("double", "x", 8),
                   vector_node("raw", type_node("char", "data", 1)), vector_node("list", type_node("int", "data", 4)),
                   type_node("pair", "p", -1, {type_node("int", "first", 4), string_node("second", 0)}),
                   pointer_node("Object", "ptr")});
    const ValueRecord expected{{"flag", false},         {"x", 0.0},
                               {"raw", Bytes()},        {"list", ValueList()},
                               {"p", ValuePair{0, ""}}, {"ptr", ObjectValue()}};
    EXPECT_EQ(zero_value(tree), ObjectValue(expected));
    // Encoding and decoding the zero record must give equal kinds as well as equal numbers. The
    // bool at 0 also leaves a gap, since the double is read from bytes 4 to 11.
    EXPECT_EQ(decoded(tree, encode_object(tree, zero_value(tree))), ObjectValue(expected));
}

// Values are matched to nodes by kind with no conversion, so the integer 1 is refused for a float
// field and a list is refused for an array of UInt8, which takes bytes.
TEST(ObjectEncoder, RefusesValuesAndTreesTheDecoderCouldNotMatchWithFormatError) {
    TypeTree three_children =
        type_node("pair", "p", -1, {type_node("int", "a", 4), type_node("int", "b", 4), type_node("int", "c", 4)});
    // Marked as an array but holding just the size node, so there is no second child to describe
    // an element.
    TypeTree lone_array = type_node("Array", "Array", -1, {type_node("int", "size", 4)});
    lone_array.is_array = 1;
    const TypeTree two_fields = record_of({type_node("int", "a", 4), type_node("int", "b", 4)});
    const EncodeOptions narrow{.path_ids = PathIdWidth::Bits32};
    // `message` is a part of the expected text, not the whole of it; the common beginning is
    // checked separately in the loop.
    struct Refusal {
        std::function<void()> action;
        std::string message;
    };
    // The range cases sit one step outside their limits: 256 for UInt8 and -129 for SInt8. A
    // UInt32 refuses -1, whereas byte_exact_cases has a UInt64 take -1 as eight 0xFF bytes. The
    // wide path ID is 2 to the 40th, which is 1099511627776 and needs more than 32 bits.
    const std::vector<Refusal> refusals{
        {[] { encode_object(type_node("int", "a", 4), "7"); }, "expected a value of kind integer, got text '7'"},
        {[] { encode_object(type_node("UInt8", "a", 1), 256); }, "256 does not fit the field"},
        {[] { encode_object(type_node("SInt8", "a", 1), -129); }, "-129 does not fit the field"},
        {[] { encode_object(type_node("UInt32", "a", 4), -1); }, "-1 does not fit the field"},
        {[] { encode_object(type_node("float", "a", 4), 1); }, "got integer 1"},
        {[] { encode_object(vector_node("v", type_node("UInt8", "data", 1)), ValueList{1}); }, "kind bytes, got list"},
        {[&] { encode_object(pointer_node("Object", "p", PathIdWidth::Bits32), pointer(0, 1ll << 40), narrow); },
         "path ID 1099511627776 does not fit the asset's 32-bit path IDs"},
        {[] { encode_object(type_node("string", "s"), "x"); }, "a string node has no child"},
        {[&] {
             encode_object(three_children, ValuePair{1, 2});
         },
         "a pair node has 3 children instead of 2"},
        {[&] { encode_object(lone_array, ValueList{}); }, "it needs a size node and an element node"},
        {[&] {
             // With default options a missing field is an error; the table's zero-filled case has
             // to set zero_missing_fields to get past this.
             encode_object(two_fields, ValueRecord{{"a", 1}});
         },
         "the record has no field 'b'"},
        {[&] { encode_object(two_fields, ValueList{}); }, "got list of 0 values"},
    };
    for (const auto& [action, message] : refusals) {
        const std::string what = failure(action);
        // The "<" opens the description of the node, so a message that does not say which node was
        // refused fails this check.
        EXPECT_TRUE(what.starts_with("FormatError: Cannot encode <")) << what;
        EXPECT_NE(what.find(message), std::string::npos) << what;
    }
}

// ---- Whole objects in serialized files ----

// A record type with a field of every kind, a nested wrapper and pointers
// in the path-ID width of the format.
TypeTree every_kind_tree(std::uint32_t format) {
    // Both pointer nodes take this width, so the tree agrees with the pointers that the encoder
    // and decoder handle for the format.
    const PathIdWidth width = path_id_width(format);
    const TypeTree submesh =
        type_node("SubMesh", "data", -1, {type_node("unsigned int", "firstByte", 4), type_node("float", "x", 4)});
    // The order puts fields at uneven offsets. With the name "hull" ending at 8, the bool is at 8
    // and the SInt16 at 9 and 10, so the double needs one padding byte to start at 12. The five
    // flagged bytes end at 49 and are padded to 52, where the map's count begins.
    return type_node(
        "Mesh", "Base", -1,
        {string_node("m_Name", align_flag), type_node("bool", "on", 1), type_node("SInt16", "small", 2),
         type_node("double", "wide", 8), type_node("FileSize", "offset", 8), vector_node("m_SubMeshes", submesh),
         vector_node("bytes", type_node("UInt8", "data", 1), align_flag),
         vector_node("map", type_node("pair", "data", -1,
                                      {string_node("first", align_flag), pointer_node("Object", "second", width)})),
         pointer_node("Object", "none", width), type_node("UInt8", "last", 1)});
}

// The path IDs 7 and -9 fit 32 bits, so one record serves both pointer widths. The fractions are
// exact in binary and compare equal after the round trip, and the offset, 2 to the 40th, needs the
// full 64-bit field.
ValueRecord every_kind_record() {
    return {{"m_Name", "hull"},
            {"on", true},
            {"small", -3},
            {"wide", 0.125},
            {"offset", std::int64_t{1} << 40},
            {"m_SubMeshes", ValueList{ValueRecord{{"firstByte", 6}, {"x", -1.5f}}}},
            {"bytes", Bytes{1, 2, 3, 4, 5}},
            {"map", ValueList{ValuePair{"a", pointer(1, 7)}, ValuePair{"b", pointer(0, -9)}}},
            {"none", ObjectValue()},
            {"last", 9}};
}

struct FileCase {
    std::uint32_t format;
    Endian endian;
};

class FileRoundTrip : public testing::TestWithParam<FileCase> {};

// The object of a file of each format and byte order (which sets the
// path-ID width, not the byte order of the object data) decodes whole to the
// record and encodes back to its stored bytes.
TEST_P(FileRoundTrip, StoredObjectEncodesToItsStoredBytes) {
    const auto [format, endian] = GetParam();
    const TypeTree tree = every_kind_tree(format);
    SerializedFile file;
    file.format = format;
    file.endian = endian;
    // The type is registered under class ID 43, and the object below names the same ID to find its
    // tree.
    file.types = {{43, -1, std::nullopt, tree_node_of(tree)}};
    file.objects = {{.path_id = 5,
                     .type_id = 43,
                     .class_id = 43,
                     .data = encode_object(tree, every_kind_record(), {.path_ids = path_id_width(format)})}};
    // The writer's output is parsed back here, so the object found next has its tree and bytes
    // from the file and not from the local variables.
    const auto asset = asset_of(file);
    const ObjectInfo& info = *asset->objects().find(5);

    const WholeObject object = decode_whole(info);
    // Mesh and SubMesh records come back inside wrappers; plain takes them out again so that the
    // value can equal a record built in code.
    EXPECT_EQ(plain(object.value), ObjectValue(every_kind_record()));
    // The value goes in still wrapped, and the options come from the parsed asset. A wrong path-ID
    // width there would change the length of the pointers and show up as a byte difference.
    EXPECT_EQ(SharedBytes(encode_object(*object.tree, object.value, encode_options_for(*asset))), object.stored);
}

INSTANTIATE_TEST_SUITE_P(Formats, FileRoundTrip,
                         testing::Values(FileCase{9, Endian::Little}, FileCase{9, Endian::Big},
                                         FileCase{15, Endian::Little}, FileCase{15, Endian::Big},
                                         FileCase{17, Endian::Little}, FileCase{17, Endian::Big},
                                         FileCase{21, Endian::Little}, FileCase{21, Endian::Big},
                                         FileCase{22, Endian::Little}, FileCase{22, Endian::Big}),
                         [](const auto& info) {
                             return "Format" + std::to_string(info.param.format) +
                                    (info.param.endian == Endian::Big ? "BigEndian" : "LittleEndian");
                         });

// The int ends after 4 of the 6 stored bytes. decode_whole treats the rest as a failure because
// re-encoding such a value would lose the last two bytes.
TEST(DecodeWhole, TreeThatDescribesFewerBytesThanStoredFails) {
    const TypeTree tree = record_of({type_node("int", "a", 4)});
    SerializedFile file;
    file.types = {{200, -1, std::nullopt, tree_node_of(tree)}};
    file.objects = {{.path_id = 3, .type_index = 0, .data = Bytes{1, 0, 0, 0, 2, 0}}};
    const auto asset = asset_of(file);
    EXPECT_EQ(failure([&] { decode_whole(*asset->objects().find(3)); }),
              "FormatError: The type tree of object 3 (<Record Base (size=-1, index=0, is_array=0, flags=0)>) "
              "describes 4 bytes, but 6 are stored");
}

// ---- Real files ----

// Where two byte runs first differ.
std::string difference(std::span<const std::uint8_t> encoded, std::span<const std::uint8_t> stored) {
    // mismatch stops at the end of the shorter run, so when one run begins with the whole of the
    // other, the offset equals the shorter length.
    const auto [at, _] = std::ranges::mismatch(encoded, stored);
    const auto offset = static_cast<std::size_t>(at - encoded.begin());
    std::string text = std::to_string(encoded.size()) + " bytes encoded, " + std::to_string(stored.size()) +
                       " stored, first difference at byte " + std::to_string(offset);
    // Indexing is valid only when both runs have a byte at the offset. For {1, 2} against {1, 2,
    // 3} the offset is 2, and the text stops at the sizes and the offset.
    if (offset < encoded.size() && offset < stored.size())
        text += " (" + std::to_string(encoded[offset]) + " encoded, " + std::to_string(stored[offset]) + " stored)";
    return text;
}

// The assets of a corpus file, loaded through the library's entry points;
// the result keeps them alive.
struct CorpusFile {
    // Null when the path was a plain serialized file and not a bundle.
    std::shared_ptr<AssetBundle> bundle;
    std::vector<std::shared_ptr<Asset>> assets;
};

CorpusFile load_corpus_file(const std::filesystem::path& path) {
    auto file = std::make_shared<FileStream>(path.string());
    // The content of the file, not its extension, decides which entry point loads it.
    if (is_bundle_file(*file)) {
        auto bundle = load(file);
        return {bundle, bundle->assets};
    }
    // The environment gets the folder and load_from_file just the file name, so the name is looked
    // up relative to that folder.
    auto environment = std::make_shared<UnityEnvironment>(path.parent_path().string());
    return {nullptr, {load_from_file(path.filename().string(), environment)}};
}

// Every object of every real file that its tree decodes whole encodes back
// to exactly its stored bytes.
TEST(ObjectEncoderOnRealFiles, EveryWholeObjectEncodesToItsStoredBytes) {
    const std::filesystem::path corpus = std::filesystem::path(GRAFTWELL_SHARED_DIR) / "corpus";
    if (!std::filesystem::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << corpus << " is absent";
    // Objects that do not decode whole are counted, not failed; they have no complete value to
    // encode.
    std::size_t checked = 0, not_whole = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        if (entry.path().extension() == ".tsv" || entry.path().extension() == ".md") continue;
        // GoogleTest allows one stderr capture at a time, so this must be paired with
        // GetCapturedStderr before the next file. The `continue` statements further down belong to
        // the inner loops and do not skip that call.
        testing::internal::CaptureStderr();  // the warnings of types without trees
        const CorpusFile file = load_corpus_file(entry.path());
        for (const auto& asset : file.assets) {
            if (asset->is_resource()) continue;
            for (const ObjectInfo& info : asset->objects()) {
                WholeObject object;
                // The try covers decoding alone. An error thrown by encode_object below is not
                // caught here and fails the test.
                try {
                    object = decode_whole(info);
                } catch (const Error&) {
                    ++not_whole;
                    continue;
                }
                ++checked;
                const Bytes encoded = encode_object(*object.tree, object.value, encode_options_for(*asset));
                // EXPECT_TRUE over == keeps GoogleTest from printing two complete byte runs. The
                // streamed text, difference included, is built only on failure.
                EXPECT_TRUE(SharedBytes(encoded) == object.stored)
                    << entry.path().filename() << ", " << repr(asset->name) << ", path ID " << info.path_id << " ("
                    << info.type() << "): " << difference(encoded, object.stored.bytes());
            }
        }
        testing::internal::GetCapturedStderr();
    }
    std::cout << "Objects encoded back to their stored bytes: " << checked << " (" << not_whole
              << " not decoded whole)\n";
    // Without this, a corpus in which no object decodes whole would pass with nothing compared.
    EXPECT_GT(checked, 0u);
}

}  // namespace
