/*
 * Builds serialized files in memory with a fixture writer, parses them as assets, and checks what
 * the parse yields or how it fails. Most tests start from the one sample file, change a field or a
 * declared count, size or offset, build the bytes, and put an asset over them; load() or the first
 * call of objects() then runs the parse. Failures are compared as text holding the error kind and
 * message, so rewording an error breaks tests here. The loops over truncated and corrupted bytes
 * ask only that a failure is of the library's own error kind. The last tests parse the real files
 * of the shared corpus and are skipped when it is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "cairn/asset.hpp"
#include "cairn/assetbundle.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "fixtures/serialized_writer.hpp"
#include "fixtures/failure.hpp"

using namespace cairn;
using fixtures::failure;
using fixtures::ObjectRecord;
using fixtures::ReferenceRecord;
using fixtures::SerializedFile;
using fixtures::TreeNode;

namespace {

// An asset over `bytes` placed at `base` of its stream, behind filler bytes.
std::shared_ptr<Asset> asset_over(const Bytes& bytes, std::size_t base = 0, std::string name = "CAB-test") {
    // The filler is not zero, so an offset wrongly counted from the start of the stream lands on
    // 0xEE bytes and not on something that could pass for an empty field.
    Bytes stream(base, 0xEE);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    auto asset =
        std::make_shared<Asset>(std::make_shared<MemoryStream>(std::move(stream)), static_cast<std::int64_t>(base));
    asset->name = std::move(name);
    return asset;
}

// std::get throws when the value holds raw bytes and not a std::string, so a string that was not
// decoded to text fails the test.
std::string text(const StringValue& value) { return std::get<std::string>(value); }

// A file with two types (an engine class and a script type), three objects,
// two adds, one reference and one reference type, in the layout of `format`.
SerializedFile sample_file(std::uint32_t format, Endian endian) {
    // The same records serve every format. Fields that a format does not store are set all the
    // same, and the tests expect them to come back empty or false.
    SerializedFile file;
    file.format = format;
    file.endian = endian;
    // From format 17 an object names its type by position in the type list. The script type's
    // record then holds class 114 and script index 0, from which the parser derives type ID -2;
    // before 17 the record holds -2 itself.
    const bool type_index = format >= 17;
    file.types = {{1, -1, {}, TreeNode{"GameObject", "Base"}, {1}},
                  {type_index ? 114 : -2, 0, {}, TreeNode{"MonoBehaviour", "Base"}}};
    // 2^40 needs a 64-bit path ID, which the object table has from format 14 on. Before that the
    // sample stays with 3, which fits 32 bits.
    const std::int64_t wide_id = format >= 14 ? (std::int64_t{1} << 40) : 3;
    // The data lengths 3, 2 and 5 all differ, so an object given its neighbour's offset or size
    // shows up in stored_bytes(). The negative path ID checks that IDs are read as signed.
    file.objects = {
        {.path_id = 1, .type_id = 1, .class_id = 1, .type_index = 0, .data = {1, 2, 3}},
        {.path_id = -7, .type_id = -2, .class_id = 114, .type_index = 1, .destroyed = true, .data = {4, 5}},
        {.path_id = wide_id, .type_id = 1, .class_id = 1, .type_index = 0, .data = {6, 7, 8, 9, 10}},
    };
    // 70000 does not fit 16 bits and -3 is negative, so a field read too narrow or as unsigned
    // gives a different pair.
    file.adds = {{5, 6}, {-3, 70000}};
    file.references = {
        {"library/unity default resources",
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10},
         3,
         "archive:/CAB-other/CAB-other"}};
    file.reference_types = {{.tree = TreeNode{"Payload", "Base"}, .class_name = "Payload"}};
    return file;
}

}  // namespace

// Every format from 5 to 22, in both byte orders, at an aligned and an
// unaligned base offset.
TEST(Asset, ParsesEveryFormat) {
    // Each round builds a fresh file: 18 formats, two byte orders and two bases make 72 parses.
    // The trace names the combination that failed.
    for (std::uint32_t format = 5; format <= 22; ++format) {
        for (const Endian endian : {Endian::Little, Endian::Big}) {
            for (const std::size_t base : {0u, 3u}) {
                SCOPED_TRACE("format " + std::to_string(format) + (endian == Endian::Big ? " big" : " little") +
                             " base " + std::to_string(base));
                const SerializedFile file = sample_file(format, endian);
                // The writer is told the same base that asset_over puts the bytes at, and the two
                // must agree. At base 3 nothing in the file lies at its usual alignment within the
                // stream.
                const Bytes bytes = file.build(base);
                auto asset = asset_over(bytes, base);
                // objects() runs the parse, so it has to come before the checks of the asset's
                // fields.
                ObjectTable& objects = asset->objects();
                ASSERT_TRUE(asset->loaded);
                EXPECT_EQ(asset->format, format);
                EXPECT_EQ(asset->file_size, static_cast<std::int64_t>(bytes.size()));
                // The header's word, or up to format 8 the metadata's first byte.
                const std::uint32_t big = format >= 9 ? 0x01000000u : 1u;
                // From format 9 the flag is a whole word: a byte 1 followed by three zero bytes,
                // read high byte first, is 0x01000000. Up to format 8 it is a single byte, so the
                // same flag reads as 1.
                EXPECT_EQ(asset->endianness, endian == Endian::Little ? 0u : big);
                EXPECT_EQ(asset->tree.reference_types.size(), format >= 20 ? 1u : 0u);

                ASSERT_EQ(objects.size(), 3u);
                std::vector<std::int64_t> path_ids;
                for (const ObjectInfo& entry : objects) path_ids.push_back(entry.path_id);
                // The table keeps the order of the file and does not sort: -7 stays between 1 and
                // the third ID.
                EXPECT_EQ(path_ids, (std::vector<std::int64_t>{1, -7, file.objects[2].path_id}));
                for (std::size_t i = 0; i < 3; ++i) {
                    const ObjectInfo& entry = *objects.find(path_ids[i]);
                    EXPECT_EQ(entry.asset, asset.get());
                    EXPECT_EQ(entry.stored_bytes(), file.objects[i].data);
                    // The second object is marked destroyed in every round, but the mark is
                    // expected back only up to format 10; later formats read it as false.
                    EXPECT_EQ(entry.is_destroyed, format <= 10 && file.objects[i].destroyed);
                }
                const ObjectInfo& script = *objects.find(-7);
                EXPECT_EQ(script.type_id, -2);
                // Up to format 16 the object's class ID is still 114 beside type ID -2. From 17
                // both come from the type record, so both are -2.
                EXPECT_EQ(script.class_id, format >= 17 ? -2 : 114);
                EXPECT_EQ(objects.find(1)->type_id, 1);
                EXPECT_EQ(objects.find(1)->class_id, 1);
                // Pointers are compared here: when the file brings its own tree, the lookup table
                // must hold that very tree and not an equal copy or the default one.
                EXPECT_EQ(asset->types.at(1), asset->tree.type_trees.at(1));
                EXPECT_EQ(asset->types.at(-2), asset->tree.type_trees.at(-2));

                using Adds = std::vector<std::pair<std::int64_t, std::int32_t>>;
                EXPECT_EQ(asset->adds, format >= 11 ? file.adds : Adds{});
                // Slot 0 stands for the asset itself, so the file's first reference is slot 1.
                // Format 5 yields no references and leaves slot 0 alone.
                ASSERT_EQ(asset->asset_refs.size(), format >= 6 ? 2u : 1u);
                EXPECT_EQ(std::get<Asset*>(asset->asset_refs[0]), asset.get());
                if (format >= 6) {
                    const auto& ref = std::get<AssetRef>(asset->asset_refs[1]);
                    EXPECT_EQ(ref.source, asset.get());
                    EXPECT_EQ(text(ref.asset_path), "library/unity default resources");
                    // The GUID's text follows the stored bytes in order, high digit first: 0x01,
                    // 0x23, 0x45, 0x67 gives 01234567. It must not change with the file's byte
                    // order.
                    EXPECT_EQ(ref.guid.text(), "01234567-89ab-cdef-fedc-ba9876543210");
                    EXPECT_EQ(ref.type, 3);
                    EXPECT_EQ(text(ref.file_path), "archive:/CAB-other/CAB-other");
                }
            }
        }
    }
}

// Zero means little-endian and any other word big-endian. The three non-zero words have their bit
// in different bytes, so a reader that tests a single byte or compares with 1 fails one of the
// cases.
TEST(Asset, EndiannessWordChoosesByteOrder) {
    struct Case {
        std::uint32_t word;
        Endian endian;
    };
    for (const Case c : {Case{0, Endian::Little}, Case{0x01000000, Endian::Big}, Case{0x00000100, Endian::Big},
                         Case{0x00000001, Endian::Big}}) {
        // The tables are written in c.endian while the word is set apart from it, so a wrong
        // choice of byte order garbles the counts and the three objects are not found.
        SerializedFile file = sample_file(9, c.endian);
        file.endianness_word = c.word;
        auto asset = asset_over(file.build());
        EXPECT_EQ(asset->objects().size(), 3u) << c.word;
        EXPECT_EQ(asset->reader().endian, c.endian) << c.word;
    }
}

TEST(Asset, LongObjectIdFlagAndIdWidth) {
    struct Case {
        std::uint32_t format;
        bool flag;
        bool long_table_ids;
        std::int64_t read_id_bytes;
    };
    // The flag word exists in formats 7 to 13 and widens only the object
    // table's path IDs; from 14 every ID is 64-bit without it.
    for (const Case c :
         {Case{7, true, true, 4}, Case{13, true, true, 4}, Case{13, false, false, 4}, Case{14, false, true, 8}}) {
        SerializedFile file = sample_file(c.format, c.format < 9 ? Endian::Big : Endian::Little);
        file.long_object_ids = c.flag;
        // The low 32 bits of 2^40 are all zero, so a table read with 32-bit IDs would not contain
        // this ID and find() would return null.
        const std::int64_t id = c.long_table_ids ? (std::int64_t{1} << 40) : 3;
        file.objects[2].path_id = id;
        auto asset = asset_over(file.build());
        SCOPED_TRACE(c.format);
        ASSERT_NE(asset->objects().find(id), nullptr);
        EXPECT_EQ(asset->long_object_ids, c.flag);
        // Eight zero bytes are enough for either width, and tell() then shows how many read_id
        // consumed. In format 13 it is 4 even with the flag set, since the flag does not reach IDs
        // outside the object table.
        BinaryReader ids(std::make_shared<MemoryStream>(Bytes(8, 0)));
        asset->read_id(ids);
        EXPECT_EQ(ids.tell(), c.read_id_bytes);
    }
}

// A script type's ID is -2 minus its script index, so index 0 gives -2 and the index 3 used here
// gives -5. Two script types of class 114 therefore keep separate entries in the type tables.
TEST(Asset, TypeIndexNamesTheClassOfTheTypeRecord) {
    SerializedFile file = sample_file(17, Endian::Little);
    file.types.push_back({114, 3, {}, TreeNode{"MonoBehaviour", "Base"}});
    file.objects[2].type_index = 2;
    auto asset = asset_over(file.build());
    const ObjectInfo& entry = *asset->objects().find(file.objects[2].path_id);
    EXPECT_EQ(entry.type_id, -5);
    EXPECT_EQ(entry.class_id, -5);

    file.objects[2].type_index = 3;  // one past the list
    auto outside = asset_over(file.build());
    EXPECT_EQ(failure([&] { outside->load(); }),
              "NotFoundError: Type index 3 is outside the 3 class IDs of the type metadata");
}

TEST(Asset, FormatsAfter22AreRefused) {
    for (const std::uint32_t format : {23u, 0x7FFFFFFFu}) {
        // The format number is at bytes 8 to 11, high byte first, whatever the byte order of the
        // tables. The rest stays a valid format 22 file, so the refusal can come only from the
        // number.
        Bytes bytes = sample_file(22, Endian::Little).build();
        bytes[8] = static_cast<std::uint8_t>(format >> 24);
        bytes[9] = static_cast<std::uint8_t>(format >> 16);
        bytes[10] = static_cast<std::uint8_t>(format >> 8);
        bytes[11] = static_cast<std::uint8_t>(format);
        EXPECT_EQ(failure([&] { asset_over(bytes)->load(); }),
                  "UnsupportedError: Unsupported serialized file format: " + std::to_string(format));
    }
}

// The reference-type table after the reference table: from format 20, with
// names in place of dependencies from 21, trees only when the metadata has
// them.
TEST(Asset, ReferenceTypesFollowTheReferenceTable) {
    struct Case {
        std::uint32_t format;
        bool trees;
    };
    // Format 20 has trees but no names, 21 and 22 have both, and 22 without trees has neither.
    for (const Case c : {Case{20, true}, Case{21, true}, Case{22, true}, Case{22, false}}) {
        SCOPED_TRACE(std::to_string(c.format) + (c.trees ? " with trees" : " without trees"));
        SerializedFile file = sample_file(c.format, Endian::Big);
        file.has_type_trees = c.trees;
        file.reference_types = {{.class_id = 114,
                                 .script_index = 2,
                                 .script_id = {7},
                                 .hash = {8},
                                 .tree = TreeNode{"Payload", "Base"},
                                 .class_name = "Payload",
                                 .namespace_name = "Game.Data",
                                 .assembly_name = "Assembly-CSharp"},
                                // A script ID only when the script index is 0 or more or the class is 114.
                                {.class_id = 5, .script_index = -1, .hash = {9}, .tree = TreeNode{"Other", "Base"}}};
        auto asset = asset_over(file.build());
        asset->load();
        const auto& types = asset->tree.reference_types;
        ASSERT_EQ(types.size(), 2u);
        const ReferenceType& payload = types[0];
        EXPECT_EQ(payload.class_id, 114);
        EXPECT_EQ(payload.script_index, 2);
        // The script ID is optional and must be present before it is dereferenced, hence ASSERT
        // here and not EXPECT.
        ASSERT_TRUE(payload.script_id);
        EXPECT_EQ((*payload.script_id)[0], 7);
        EXPECT_EQ(payload.hash.at(0), 8);
        EXPECT_FALSE(types[1].script_id);
        EXPECT_EQ(types[1].hash.at(0), 9);
        EXPECT_EQ(payload.tree != nullptr, c.trees);
        if (c.trees) EXPECT_EQ(text(payload.tree->type), "Payload");
        // The names are stored along with the tree, so they need both the trees and format 21.
        // Otherwise they read as empty text, though the record above sets them.
        const bool names = c.trees && c.format >= 21;
        EXPECT_EQ(text(payload.class_name), names ? "Payload" : "");
        EXPECT_EQ(text(payload.namespace_name), names ? "Game.Data" : "");
        EXPECT_EQ(text(payload.assembly_name), names ? "Assembly-CSharp" : "");
    }

    // 0x7FFFFFFF is 2147483647 records, far more than the file's bytes could hold. The count must
    // be refused by itself, before space is reserved or a record is read.
    SerializedFile hostile = sample_file(20, Endian::Little);
    hostile.declared.reference_types = 0x7FFFFFFF;
    EXPECT_TRUE(failure([&] {
                    asset_over(hostile.build())->load();
                }).starts_with("FormatError: Reference type count 2147483647"));
}

// Sizes and offsets that point outside the data fail before anything is read
// at them.
TEST(Asset, LayoutValuesOutsideTheDataFail) {
    const SerializedFile plain = sample_file(22, Endian::Little);
    // Every format 22 case below rewrites fixed-size header or table fields of this same sample,
    // so its size also holds for them and can be quoted in the expected messages.
    const auto size = static_cast<std::int64_t>(plain.build().size());
    struct Case {
        std::uint32_t format;
        fixtures::DeclaredLayout layout;
        std::string message;
    };
    const std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
    // The two object offsets are unsigned and above the signed 64-bit range. Taken as signed they
    // would be -1 and the lowest value, and a plain check against the end of the file would let
    // them through.
    const std::vector<Case> cases = {
        {22, {.file_size = -1}, "Serialized file size -1 is outside the " + std::to_string(size) + " bytes of data"},
        // A file of its own that is shorter than its header says was cut short.
        {22,
         {.file_size = size + 1},
         "Serialized file 'CAB-test' is cut short: " + grouped_digits(size) + " of " + grouped_digits(size + 1) +
             " bytes"},
        {22, {.file_size = max64}, "Serialized file 'CAB-test' is cut short: " + grouped_digits(size) + " of "},
        {22, {.data_offset = -16}, "Serialized data offset -16 is outside the file's " + std::to_string(size)},
        {22, {.data_offset = size + 1}, "Serialized data offset " + std::to_string(size + 1) + " is outside"},
        {22, {.object_offset = ~std::uint64_t{0}}, "Object data offset 18446744073709551615 lies past the end"},
        {22, {.object_offset = std::uint64_t{1} << 63}, "Object data offset 9223372036854775808 lies past the end"},
        {8, {.metadata_size = 0xFFFFFFFF}, "Serialized metadata size 4294967295 exceeds the file size "},
    };
    for (const Case& c : cases) {
        SerializedFile file = sample_file(c.format, Endian::Little);
        file.declared_layout = c.layout;
        const std::string message = failure([&] { asset_over(file.build())->load(); });
        // The expected texts are beginnings, as some messages go on with further numbers; the full
        // message is printed on a mismatch.
        EXPECT_TRUE(message.starts_with("FormatError: " + c.message)) << message;
    }
}

TEST(Asset, ObjectDataMayStartAtTheFileEnd) {
    // One empty object: the data section is empty, so its offset 0 is the
    // file's end, and one more lies past it.
    SerializedFile file = sample_file(22, Endian::Little);
    file.objects = {{.path_id = 1, .type_index = 0}};
    auto at_end = asset_over(file.build());
    // The parsed data_offset counts from the start of the file and not of the data section: stored
    // offset 0 becomes the section's own position, here equal to file_size.
    EXPECT_EQ(at_end->objects().find(1)->data_offset, at_end->file_size);
    file.declared_layout.object_offset = 1;
    EXPECT_THROW(asset_over(file.build())->load(), FormatError);
}

TEST(Asset, DuplicatePathIdFails) {
    SerializedFile file = sample_file(15, Endian::Little);
    // The first and third objects share ID 7 with another between them, so the clash is noticed
    // only at the third record, after two have been stored.
    file.objects[0].path_id = file.objects[2].path_id = 7;
    auto asset = asset_over(file.build());
    EXPECT_EQ(failure([&] { asset->load(); }), "FormatError: Duplicate asset object: <GameObject 1> (path_id=7)");
    // A failed parse does not count as done: loaded stays false even though part of the table is
    // filled.
    EXPECT_FALSE(asset->loaded);
    EXPECT_EQ(asset->objects_parsed_so_far().size(), 2u);  // what was read before the failure stays
    try {
        asset->load();
    } catch (const FormatError& e) {
        // The note on which asset was being read belongs to describe_failure; the text compared
        // above is the bare message without it.
        EXPECT_TRUE(describe_failure(e).ends_with("\n  while reading asset 'CAB-test'\n")) << describe_failure(e);
    }
}

// A string follows the tables and must be empty; other text fails with that text quoted as the
// message. Format 5 is tried as well as 17 because its metadata lies at the end of the file.
TEST(Asset, TrailingStringMustBeEmpty) {
    SerializedFile file = sample_file(17, Endian::Little);
    file.trailing = "x";
    EXPECT_EQ(failure([&] { asset_over(file.build())->load(); }), "FormatError: 'x'");
    file.format = 5;
    file.endian = Endian::Big;
    EXPECT_EQ(failure([&] { asset_over(file.build())->load(); }), "FormatError: 'x'");
}

TEST(Asset, ResourceFilesReadNothing) {
    // The endings .resS, .resource and .dll mark files that hold no objects. They count as loaded
    // with an empty table.
    for (const std::string name : {"sharedassets0.assets.resS", "CAB-1234.resource", "Assembly-CSharp.dll"}) {
        Asset asset;
        asset.name = name;  // and no reader at all: nothing may be read
        EXPECT_TRUE(asset.objects().empty()) << name;
        EXPECT_TRUE(asset.loaded);
    }
    Asset lower_case;
    // The ending is matched with its case, so .ress is treated as an ordinary serialized file.
    lower_case.name = std::string("level0.ress");
    EXPECT_FALSE(lower_case.is_resource());
    // A name can be raw bytes as well as text. Asking such an asset for objects fails with
    // FormatError and does not give the empty table of a resource file.
    Asset bytes_name;
    bytes_name.name = Bytes{0xFF};
    EXPECT_THROW(bytes_name.objects(), FormatError);
}

TEST(Asset, ParsesOnceOnFirstUse) {
    // The file's bytes are taken away after the first use: a second parse
    // would find nothing.
    auto bytes = std::make_shared<Bytes>(sample_file(17, Endian::Little).build());
    // The stream shares the vector with the test, which keeps a non-const handle to it and can
    // therefore empty it under the asset.
    auto asset = std::make_shared<Asset>(std::make_shared<MemoryStream>(std::shared_ptr<const Bytes>(bytes)), 0);
    EXPECT_FALSE(asset->loaded);
    // Looking at the objects parsed so far does not start a parse, unlike objects().
    EXPECT_TRUE(asset->objects_parsed_so_far().empty());
    ObjectTable& first = asset->objects();
    bytes->clear();
    // The same address means the table was neither rebuilt nor moved, so references taken from it
    // stay good after further calls.
    EXPECT_EQ(&asset->objects(), &first);
    EXPECT_EQ(first.size(), 3u);
}

TEST(Asset, TypesMissingFromTheFileFallBackOnTheDefaults) {
    SerializedFile file;
    file.has_type_trees = false;
    // Classes 1 and 43 have default trees and 999999 has none. Two objects use the last one, which
    // shows that the warning is given per type and not per object.
    file.types = {{1}, {43}, {999999}};
    file.objects = {{.path_id = 1, .type_index = 0},
                    {.path_id = 2, .type_index = 1},
                    {.path_id = 3, .type_index = 2},
                    {.path_id = 4, .type_index = 2}};
    auto asset = asset_over(file.build());
    UnityEnvironment environment;
    std::vector<std::string> warnings;
    environment.on_warning = [&](std::string_view warning) { warnings.emplace_back(warning); };
    asset->environment = &environment;
    asset->load();
    // One warning, though two objects have the type, and to the environment only.
    EXPECT_EQ(warnings, std::vector<std::string>{"999999 absent from structs.dat"});
    auto unheard = asset_over(file.build());
    unheard->environment = &environment;
    // With no handler set the warning is dropped and does not fall back on stderr.
    environment.on_warning = nullptr;
    testing::internal::CaptureStderr();
    unheard->load();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const auto& defaults = TypeMetadata::default_().type_trees;
    EXPECT_EQ(asset->types.at(1), defaults.at(1));
    EXPECT_EQ(asset->types.at(43), defaults.at(43));
    // A type with no tree anywhere still gets an entry, holding null. Code that looks up a tree
    // must test the pointer, as at() does not throw for it.
    ASSERT_TRUE(asset->types.contains(999999));
    EXPECT_EQ(asset->types.at(999999), nullptr);
    EXPECT_EQ(asset->objects().size(), 4u);
    // A default tree does not count as the object's own, so this is false for classes 1 and 43
    // too.
    for (const ObjectInfo& entry : asset->objects()) EXPECT_FALSE(entry.has_own_tree()) << entry.path_id;

    // The file's own tree wins over the default one.
    SerializedFile own = sample_file(17, Endian::Little);
    auto with_trees = asset_over(own.build());
    with_trees->load();
    EXPECT_NE(with_trees->types.at(1), defaults.at(1));
    EXPECT_EQ(with_trees->types.at(1), with_trees->tree.type_trees.at(1));
    for (const ObjectInfo& entry : with_trees->objects()) EXPECT_TRUE(entry.has_own_tree()) << entry.path_id;
}

// Each count is overstated in turn in an otherwise valid file, and the message must name the count
// at fault.
TEST(Asset, CountsBeyondDataFailBeforeReading) {
    using Field = std::optional<std::uint32_t> fixtures::DeclaredCounts::*;
    struct Case {
        Field field;
        const char* what;
    };
    for (const Case c :
         {Case{&fixtures::DeclaredCounts::types, "Type count"},
          Case{&fixtures::DeclaredCounts::objects, "Object count"}, Case{&fixtures::DeclaredCounts::adds, "Adds count"},
          Case{&fixtures::DeclaredCounts::references, "Reference count"}}) {
        // 0xFFFFFFFF is -1 when read as a signed 32-bit number and 0x7FFFFFFF is the largest
        // positive one, so both a missing lower bound and a missing upper bound are caught.
        for (const std::uint32_t declared : {0x7FFFFFFFu, 0xFFFFFFFFu}) {
            SerializedFile file = sample_file(17, Endian::Little);
            // The member pointer picks which count to override. The expression groups as
            // file.declared.*(c.field), because the plain dot binds tighter.
            file.declared.*c.field = declared;
            auto asset = asset_over(file.build());
            const std::string message = failure([&] { asset->load(); });
            EXPECT_TRUE(message.starts_with("FormatError: ")) << message;
            EXPECT_NE(message.find(c.what), std::string::npos) << message;
        }
    }
}

// The bytes a file needs for its header and tables: up to format 8 the
// whole file (the metadata is last), from format 22 the whole file too (its
// size must fit the data), else the header and the metadata.
std::size_t bytes_needed(const Asset& loaded, std::size_t whole) {
    if (loaded.format <= 8 || loaded.format >= 22) return whole;
    // 20 is the length of the header in formats 9 to 21. With 300 bytes of metadata the tables end
    // at 320, so a cut at 319 must fail, while longer cuts lose only what comes after the tables
    // and are not tried.
    return 20 + loaded.metadata_size;
}

// Cut anywhere before the end of what it needs, a file fails cleanly.
TEST(Asset, TruncatedFilesFailWithFormatError) {
    for (const std::uint32_t format : {8u, 9u, 17u, 22u}) {
        const SerializedFile file = sample_file(format, format == 9 ? Endian::Big : Endian::Little);
        const Bytes whole = file.build();
        // The whole file is parsed first because metadata_size, needed for the end of the tables,
        // is known only after a load.
        auto complete = asset_over(whole);
        complete->load();
        const std::size_t tables_end = bytes_needed(*complete, whole.size());
        // Starts at 0, so the empty stream is covered too; tables_end itself is left out because a
        // file of that length has all it needs.
        for (std::size_t length = 0; length < tables_end; ++length) {
            auto asset = asset_over(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
            EXPECT_THROW(asset->load(), FormatError) << "format " << format << ", " << length << " bytes";
        }
    }
}

// Any byte of the header and tables overwritten with a hostile value gives
// a clean failure of a failure kind, or a parse, and never anything else.
TEST(Asset, CorruptedTablesFailCleanly) {
    for (const std::uint32_t format : {8u, 9u, 11u, 17u, 21u, 22u}) {
        const SerializedFile file = sample_file(format, format == 9 ? Endian::Big : Endian::Little);
        const Bytes whole = file.build();
        auto complete = asset_over(whole);
        complete->load();
        const std::size_t tables_end = bytes_needed(*complete, whole.size());
        for (std::size_t at = 0; at < tables_end; ++at) {
            // In the top byte of a signed number these values give a small, a very large, a very
            // negative and a slightly negative number; in a low byte they shift counts and offsets
            // a little.
            for (const std::uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
                Bytes corrupt = whole;
                corrupt[at] = value;
                auto asset = asset_over(corrupt);
                // Either outcome passes: a parse, since many bytes can change without breaking the
                // layout, or an Error. Other standard exceptions, such as std::bad_alloc or
                // std::length_error from an unchecked count, are reported with the byte and value
                // that caused them.
                try {
                    asset->load();
                } catch (const Error&) {
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "format " << format << ", byte " << at << " = " << int(value) << ": " << e.what();
                }
            }
        }
    }
}

// The standalone serialized files of the corpus parse, with a type tree for
// every engine object. Script types of a player file without type trees
// have none anywhere (they warn).
TEST(Asset, CorpusStandaloneFilesParse) {
    const std::filesystem::path corpus = std::filesystem::path(GRAFTWELL_SHARED_DIR) / "corpus";
    if (!std::filesystem::exists(corpus)) GTEST_SKIP() << corpus << " is absent";
    struct Case {
        const char* file;
        std::uint32_t format;
        std::size_t objects;
    };
    for (const Case c : {Case{"standalone_lightshafts_u454__sharedassets0.assets", 9, 70},
                         Case{"standalone_pong_u2018_3__level0", 17, 50}}) {
        SCOPED_TRACE(c.file);
        const auto path = (corpus / c.file).string();
        auto asset = std::make_shared<Asset>(std::make_shared<FileStream>(path), 0, Endian::Big);
        asset->name = path;
        const std::size_t count = asset->objects().size();
        ASSERT_EQ(count, c.objects);
        EXPECT_EQ(asset->format, c.format);
        for (const ObjectInfo& entry : asset->objects()) {
            // Positive type IDs are engine classes and must have a tree. Script types have
            // negative IDs and may be left with null, so they are not checked.
            if (entry.type_id > 0) EXPECT_NE(asset->types.at(entry.type_id), nullptr) << repr(entry);
            EXPECT_LE(entry.data_offset + entry.size, asset->readable_size()) << repr(entry);
        }
    }
}

namespace {

// What MANIFEST.tsv says of one corpus file: its serialized format and the
// number of objects in all its serialized files together.
struct ManifestEntry {
    std::string file;
    std::uint32_t format;
    std::size_t objects;
};

std::vector<ManifestEntry> read_manifest(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<ManifestEntry> entries;
    // Takes the two numbers out of a manifest line: "serialized fmt 17, 50 objects" gives format
    // 17 and 50 objects. Lines without this phrase describe no serialized file and are skipped.
    const std::regex counts(R"(serialized fmt (\d+), (\d+) objects)");
    std::string line;
    std::getline(in, line);  // the column names
    while (std::getline(in, line)) {
        std::smatch match;
        if (!std::regex_search(line, match, counts)) continue;
        // The file name is the first tab-separated column. The match points into line, so its
        // numbers must be taken before the next getline overwrites the string.
        entries.push_back(
            {line.substr(0, line.find('\t')), static_cast<std::uint32_t>(std::stoul(match[1])), std::stoul(match[2])});
    }
    return entries;
}

// The serialized files of a corpus file: every file of a bundle, or the
// file itself. `bundle` keeps a bundle's assets alive.
std::vector<std::shared_ptr<Asset>> corpus_assets(const std::filesystem::path& path,
                                                  std::unique_ptr<AssetBundle>& bundle) {
    auto file = std::make_shared<FileStream>(path.string());
    const Bytes magic = file->read(5);
    // The check of the first five bytes moved the stream, and both the bundle and the plain asset
    // must read from the start.
    file->seek(0);
    if (magic == Bytes{'U', 'n', 'i', 't', 'y'}) {
        // The caller owns the bundle through the reference parameter, so it must keep that pointer
        // for as long as it uses the returned assets.
        bundle = std::make_unique<AssetBundle>(nullptr);
        bundle->load(file);
        return bundle->assets;
    }
    auto asset = std::make_shared<Asset>(file, 0, Endian::Big);
    asset->name = path.string();
    return {asset};
}

}  // namespace

// Every serialized file of every corpus file parses: header, type metadata,
// object table, references. Their object counts add up to the manifest's,
// every object lies within its file, and from format 19 on the files carry
// a tree for every type they use.
TEST(Asset, CorpusFilesParseWithTheManifestsObjectCounts) {
    const std::filesystem::path corpus = std::filesystem::path(GRAFTWELL_SHARED_DIR) / "corpus";
    if (!std::filesystem::exists(corpus / "MANIFEST.tsv")) GTEST_SKIP() << corpus << " is absent";
    const std::vector<ManifestEntry> manifest = read_manifest(corpus / "MANIFEST.tsv");
    // A manifest that cannot be opened or no longer matches the pattern gives no entries, and the
    // loop below would then pass without checking anything.
    EXPECT_GE(manifest.size(), 15u);
    for (const ManifestEntry& expected : manifest) {
        SCOPED_TRACE(expected.file);
        // Declared outside the inner loop so that the bundle outlives the assets being walked, and
        // anew for each file so that one bundle is released before the next is opened.
        std::unique_ptr<AssetBundle> bundle;
        std::size_t objects = 0;
        for (const auto& asset : corpus_assets(corpus / expected.file, bundle)) {
            ASSERT_NO_THROW(asset->load()) << repr(asset->name);
            // Resource files inside a bundle load as empty and have no format to compare, so they
            // are passed over after the load check.
            if (asset->is_resource()) continue;
            EXPECT_EQ(asset->format, expected.format) << repr(asset->name);
            objects += asset->objects().size();
            for (const ObjectInfo& entry : asset->objects()) {
                EXPECT_LE(entry.data_offset + entry.size, asset->file_size) << repr(entry);
                // The tree must be the file's own and not a default one. at() on the file's trees
                // throws if the type is absent, which also fails the test.
                if (asset->format >= 19)
                    EXPECT_EQ(asset->types.at(entry.type_id), asset->tree.type_trees.at(entry.type_id));
            }
        }
        EXPECT_EQ(objects, expected.objects);
    }
}
