/*
 * Decodes type trees and type metadata from bytes built in memory, checks how data files are
 * located, and compares the default trees with dumps and with the primitives the decoder knows.
 * The writer fixtures turn a TreeNode, BlobTree or SerializedFile into bytes; a reader is placed
 * at the wanted offset, load runs, and the result is compared field by field or as a compact
 * shape. Many cases also check where the reader stops, since the data after a tree or the metadata
 * is read from that point. Tests that need shared data are skipped where it is absent.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include <nlohmann/json.hpp>

#include "cairn/assetbundle.hpp"
#include "cairn/default_trees.hpp"
#include "cairn/errors.hpp"
#include "cairn/resources.hpp"
#include "cairn/type.hpp"
#include "cairn/type_names.hpp"
#include "fixtures/serialized_writer.hpp"

using namespace cairn;
using fixtures::BlobRecord;
using fixtures::BlobTree;
using fixtures::ByteWriter;
using fixtures::SerializedFile;
using fixtures::TreeNode;
using fixtures::TypeRecord;

namespace {

BinaryReader reader_over(Bytes bytes, Endian endian = Endian::Little) {
    return BinaryReader(std::make_shared<MemoryStream>(std::move(bytes)), endian);
}

std::string text(const StringValue& value) { return std::get<std::string>(value); }

// The tree's shape by node names, for example "Base(m_Layer,m_Name(Array))".
std::string shape(const TypeTree& node) {
    std::string out = std::holds_alternative<std::string>(node.name) ? text(node.name) : "<bytes>";
    if (node.children.empty()) return out;
    out += '(';
    for (std::size_t i = 0; i < node.children.size(); ++i) out += (i ? "," : "") + shape(node.children[i]);
    return out + ')';
}

// All eight bytes differ, so a swapped byte order or a half-read hash changes the value.
constexpr std::uint64_t sample_ref_type_hash = 0x0123456789ABCDEF;

TreeNode sample_tree() {
    // The fields are given by position: type, name, size, index, is_array, version, flags,
    // children, hash. Indexes 0 to 5 follow pre-order: Base, m_Layer, m_Name, Array, size, data.
    // The root's flags are 0x8000 and the array's 0x4000, so the post_align checks tell the two
    // bits apart.
    TreeNode array{
        "Array", "Array", -1, 3, 1, 1, 0x4000, {{"int", "size", 4, 4}, {"char", "data", 1, 5}}, sample_ref_type_hash};
    return {"GameObject",
            "Base",
            -1,
            0,
            0,
            5,
            0x8000,
            {{"unsigned int", "m_Layer", 4, 1}, {"string", "m_Name", -1, 2, 0, 1, 0x4000, {array}}}};
}

// A blob tree whose records carry (depth, name) pairs, names in order in
// the own string buffer.
BlobTree blob_of(const std::vector<std::pair<std::uint8_t, std::string>>& nodes) {
    BlobTree tree;
    for (const auto& [depth, name] : nodes) {
        BlobRecord record;
        record.depth = depth;
        // Type and name point at the same string, the one about to be appended. For nodes root and
        // child the offsets are 0 and 5, as the terminator of the first takes a byte.
        record.name_offset = record.type_offset = static_cast<std::int32_t>(tree.strings.size());
        tree.strings.insert(tree.strings.end(), name.begin(), name.end());
        tree.strings.push_back(0);
        tree.records.push_back(record);
    }
    return tree;
}

TypeTree load_blob(const BlobTree& blob, Endian endian = Endian::Little) {
    ByteWriter out(endian);
    // Writer and tree must be given the same format, because the record size depends on it: 24
    // bytes here, 32 from format 19 on.
    fixtures::write_blob_tree(out, blob, 17);
    auto reader = reader_over(out.bytes, endian);
    TypeTree tree(17);
    tree.load(reader);
    // The whole input belongs to the tree, so a correct load ends exactly at its end, past the
    // string buffer.
    EXPECT_EQ(reader.tell(), static_cast<std::int64_t>(out.size()));
    return tree;
}

// A reader placed at the type metadata of a built file, in its byte order:
// after the header, or up to format 8 after the endianness byte that begins
// the metadata at the end of the file.
BinaryReader metadata_reader(const SerializedFile& file) {
    // The header is big-endian whatever the file's own order is, so the reader changes its order
    // only after the seek.
    auto reader = reader_over(file.build(), Endian::Big);
    const std::uint32_t metadata_size = reader.read_uint();
    const std::uint32_t file_size = reader.read_uint();
    // Up to format 8 the metadata fills the last metadata_size bytes: with 100 bytes of file and
    // 40 of metadata it starts at 60, and 61 skips the endianness byte. Later formats start at a
    // fixed offset, 20 or, from 22 on, 48, and the two words read above do not matter there.
    reader.seek(file.format <= 8 ? file_size - metadata_size + 1 : file.format >= 22 ? 48 : 20);
    reader.endian = file.endian;
    return reader;
}

TypeMetadata load_metadata(const SerializedFile& file) {
    auto reader = metadata_reader(file);
    TypeMetadata metadata(nullptr);
    metadata.load(reader, file.format);
    return metadata;
}

const std::filesystem::path shared_dir = GRAFTWELL_SHARED_DIR;

}  // namespace

// ---- Type trees ----

TEST(TypeTree, EncodingFollowsFormat) {
    struct Case {
        std::uint32_t format;
        bool blob;
    };
    // The blob encoding is expected for format 10 and from 12 on, while 11 goes back to the old
    // one, so a plain comparison with 10 would pick the wrong decoder for 11.
    for (const Case c : {Case{5, false}, Case{9, false}, Case{10, true}, Case{11, false}, Case{12, true},
                         Case{17, true}, Case{18, true}, Case{19, true}, Case{22, true}}) {
        for (const Endian endian : {Endian::Little, Endian::Big}) {
            ByteWriter out(endian);
            if (c.blob)
                fixtures::write_blob_tree(out, fixtures::to_blob(sample_tree()), c.format);
            else
                fixtures::write_old_tree(out, sample_tree());
            // A byte that belongs to nothing: a load that reads one byte too many moves past it,
            // and the position check below fails.
            out.u8(0xEE);
            auto reader = reader_over(out.bytes, endian);
            TypeTree root(c.format);
            root.load(reader);
            SCOPED_TRACE(c.format);
            EXPECT_EQ(reader.tell(), static_cast<std::int64_t>(out.size()) - 1);
            EXPECT_EQ(shape(root), "Base(m_Layer,m_Name(Array(size,data)))");
            EXPECT_EQ(text(root.type), "GameObject");
            EXPECT_EQ(root.version, 5);
            const TypeTree& array = root.children[1].children[0];
            EXPECT_EQ(text(array.type), "Array");
            EXPECT_EQ(array.size, -1);
            EXPECT_EQ(array.index, 3);
            EXPECT_EQ(array.is_array, 1);
            EXPECT_TRUE(array.post_align());
            EXPECT_FALSE(root.post_align());
            EXPECT_EQ(array.children[0].size, 4);
            // Only the 32-byte blob records of format 19 on carry the hash.
            EXPECT_EQ(array.ref_type_hash, c.format >= 19 ? sample_ref_type_hash : 0u);
            for (const auto& child : root.children) EXPECT_EQ(child.format, c.format);
        }
    }
}

// The old encoding prints is_array as True or False, the blob encoding as the stored number. A
// tree that was never loaded prints (null) for its type and name.
TEST(TypeTree, PrintableFormShowsIsArrayPerEncoding) {
    TreeNode node{"vector", "m_List", -1, 7, 1, 1, 16384};
    ByteWriter old_bytes;
    fixtures::write_old_tree(old_bytes, node);
    auto old_reader = reader_over(old_bytes.bytes);
    TypeTree old_tree(9);
    old_tree.load(old_reader);
    EXPECT_EQ(repr(old_tree), "<vector m_List (size=-1, index=7, is_array=True, flags=16384)>");

    node.is_array = 0;
    EXPECT_EQ(repr(load_blob(fixtures::to_blob(node))), "<vector m_List (size=-1, index=7, is_array=0, flags=16384)>");
    node.is_array = 1;
    EXPECT_EQ(repr(load_blob(fixtures::to_blob(node))), "<vector m_List (size=-1, index=7, is_array=1, flags=16384)>");
    EXPECT_EQ(repr(TypeTree(17)), "<(null) (null) (size=0, index=0, is_array=0, flags=0)>");
}

TEST(TypeTree, BlobCountsFollowReaderByteOrderButRecordsAreLittleEndian) {
    // Hand-built: N = 1 and B = 2 big-endian, then one little-endian record.
    ByteWriter out(Endian::Big);
    out.u32(1).u32(2);
    ByteWriter record(Endian::Little);
    // Version, depth, is_array, two string offsets, size, index and flags make 24 bytes. Version,
    // size and index have differing bytes, so reading version in the wrong order would give
    // 0x0201.
    record.i16(0x0102).u8(0).i8(0).i32(0).i32(0).i32(0x01020304).u32(0x0A0B0C0D).i32(0x4000);
    // The length of 2 is given because the string's zero byte is part of the two-byte buffer
    // declared above.
    out.raw(record.bytes).raw(std::string_view("x\0", 2));
    auto reader = reader_over(out.bytes, Endian::Big);
    TypeTree root(17);
    root.load(reader);
    EXPECT_EQ(root.version, 0x0102);
    EXPECT_EQ(root.size, 0x01020304);
    EXPECT_EQ(root.index, 0x0A0B0C0D);
    EXPECT_EQ(text(root.name), "x");
    EXPECT_EQ(root.buffer_bytes, 2u);
}

TEST(TypeTree, BlobDepthsBuildTheTree) {
    struct Case {
        std::vector<std::uint8_t> depths;
        std::string expected;
    };
    // The expected shapes agree with one rule: cut the path stack to at most as many entries as
    // the depth, attach the node to the last one left and push it; depth 0 replaces the root's
    // fields and leaves the stack alone. In 0, 1, 3, 3 the third record finds two entries and
    // hangs below n1; the fourth finds three, so nothing is cut and it hangs below n2. In the last
    // case 254 after a 0 still finds n6 on top.
    const std::vector<Case> cases = {
        {{0, 1, 2, 1}, "n0(n1(n2),n3)"},
        {{0, 2}, "n0(n1)"},                // a jump becomes a child of the previous node
        {{0, 1, 3, 3}, "n0(n1(n2(n3)))"},  // no node of depth 2: the path stack decides
        {{0, 1, 0, 1}, "n2(n1,n3)"},       // a second depth 0 overwrites the root
        {{1, 1}, "(null)(n0,n1)"},         // no depth-0 record: the root keeps its defaults
        {{0, 1, 2, 3, 1, 255, 255, 0, 254}, "n7(n1(n2(n3)),n4(n5(n6(n8))))"},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::uint8_t, std::string>> nodes;
        for (std::size_t i = 0; i < c.depths.size(); ++i) nodes.emplace_back(c.depths[i], "n" + std::to_string(i));
        EXPECT_EQ(shape(load_blob(blob_of(nodes))), c.expected);
    }
}

// A depth is one byte, so a parent path cut to that many entries has at most 255 of them and no
// node can lie deeper than 255.
TEST(TypeTree, BlobArbitraryDepthsNeverNestBeyondAByte) {
    std::vector<std::pair<std::uint8_t, std::string>> nodes;
    std::uint32_t state = 12345;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1103515245 + 12345;
        // The first 300 records all ask for depth 255, which fills the path one level at a time up
        // to the limit. After that the top byte of a generator that wraps at 32 bits gives the
        // same varied depths on every run.
        nodes.emplace_back(static_cast<std::uint8_t>(i < 300 ? 255 : state >> 24), "n");
    }
    const TypeTree root = load_blob(blob_of(nodes));
    std::size_t count = 0, deepest = 0;
    auto walk = [&](auto&& self, const TypeTree& node, std::size_t depth) -> void {
        ++count;
        deepest = std::max(deepest, depth);
        for (const auto& child : node.children) self(self, child, depth + 1);
    };
    walk(walk, root, 0);
    // Records of depth 0 overwrite the root and add no node, so the tree has the root plus one
    // node for each record deeper than that.
    EXPECT_EQ(count, 1 + std::count_if(nodes.begin(), nodes.end(), [](auto& n) { return n.first > 0; }));
    EXPECT_LE(deepest, 255u);
}

TEST(TypeTree, BlobStringOffsets) {
    const std::string own("own\0\0tail", 9);  // the last string has no terminator
    struct Case {
        std::int32_t offset;
        std::optional<std::uint32_t> declared_size;
        std::string expected;
    };
    // An offset below the declared size yields text, perhaps empty; one at or beyond it yields
    // (null). Offsets marked as common strings differ: past the end of that table they give empty
    // text.
    const std::vector<Case> cases = {
        {fixtures::common_string(5), {}, "AnimationClip"},
        {fixtures::common_string(0), {}, "AABB"},
        {fixtures::common_string(1241), {}, ""},  // the common buffer's final zero byte
        {fixtures::common_string(5000), {}, ""},  // past the common strings
        {0, {}, "own"},
        {3, {}, ""},        // a zero byte in the own buffer
        {5, {}, "tail"},    // up to the end of the data
        {9, {}, "(null)"},  // equal to B
        {0x7FFFFFFF, {}, "(null)"},
        {12, 20, ""},  // below B but past the bytes present
    };
    for (const auto& c : cases) {
        BlobTree tree;
        tree.records.push_back(BlobRecord{.name_offset = c.offset});
        tree.strings = Bytes(own.begin(), own.end());
        // With 20 bytes declared and nine present, offset 12 is still inside the declared buffer.
        // The load accepts the short buffer, and the name is empty instead of (null).
        tree.declared_buffer_bytes = c.declared_size;
        EXPECT_EQ(text(load_blob(tree).name), c.expected) << "offset " << c.offset;
    }

    // A blob name that is not UTF-8 fails the load, whereas the old encoding keeps such a name as
    // bytes.
    BlobTree invalid;
    invalid.records.push_back(BlobRecord{});
    invalid.strings = {0xFF, 0xFE, 0};
    ByteWriter out;
    fixtures::write_blob_tree(out, invalid, 17);
    auto reader = reader_over(out.bytes);
    EXPECT_THROW(TypeTree(17).load(reader), FormatError);
}

TEST(TypeTree, BlobNodeCountBeyondDataKeepsCompleteRecordsThenFails) {
    for (const std::uint32_t declared : {3u, 0xFFFFFFFFu}) {
        // Two records take 48 bytes and the strings root and child 11 more. With three records
        // declared, the third needs 24 bytes and finds only those 11, so the load fails there.
        BlobTree blob = blob_of({{0, "root"}, {1, "child"}});
        blob.declared_node_count = declared;
        ByteWriter out;
        fixtures::write_blob_tree(out, blob, 17);
        auto reader = reader_over(out.bytes);
        TypeTree root(17);
        EXPECT_THROW(root.load(reader), FormatError);
        // The string buffer's bytes were taken for records, so the names come
        // out empty, but both complete records are attached.
        EXPECT_EQ(root.children.size(), 1u);
        EXPECT_EQ(text(root.name), "");
    }
}

TEST(TypeTree, OldEncodingNestingIsCapped) {
    auto nested = [](unsigned levels) {
        ByteWriter out;
        for (unsigned i = 0; i < levels; ++i)
            out.cstring("T")
                .cstring("f")
                .i32(4)
                .i32(static_cast<std::int32_t>(i))
                .i32(0)
                .i32(1)
                .i32(0)
                .u32(i + 1 < levels ? 1 : 0);
        return out.bytes;
    };
    // One node more than max_depth is allowed, because the root itself lies at depth 0.
    auto at_limit = reader_over(nested(TypeTree::max_depth + 1));
    TypeTree deepest_allowed(9);
    deepest_allowed.load(at_limit);
    EXPECT_EQ(at_limit.remaining(), 0);

    // Without a cap, recursion this deep could use up the call stack before the data ends; the
    // error has to come first.
    auto hostile = reader_over(nested(200000));
    try {
        TypeTree(9).load(hostile);
        FAIL() << "expected FormatError";
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("deeper than 255"), std::string::npos) << e.what();
    }
}

TEST(TypeTree, OldEncodingChildCountBeyondDataFailsBeforeReading) {
    ByteWriter out;
    out.cstring("T").cstring("f").i32(4).i32(0).i32(0).i32(1).i32(0).u32(0xFFFFFFFF);
    // A complete child follows the false count. If children were read before the count was
    // checked, this one would be attached and the final check would fail.
    out.cstring("int").cstring("x").i32(4).i32(1).i32(0).i32(1).i32(0).u32(0);
    auto reader = reader_over(out.bytes);
    TypeTree root(9);
    try {
        root.load(reader);
        FAIL() << "expected FormatError";
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("4294967295"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(root.children.empty());
}

TEST(TypeTree, OldEncodingKeepsNamesThatAreNotUtf8AsBytes) {
    ByteWriter out;
    // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte. In the printed form 0x28
    // is readable and appears as '('.
    out.raw(Bytes{0xC3, 0x28, 0}).cstring("ok").i32(1).i32(0).i32(0).i32(1).i32(0).u32(0);
    auto reader = reader_over(out.bytes);
    TypeTree root(9);
    root.load(reader);
    EXPECT_EQ(std::get<Bytes>(root.type), (Bytes{0xC3, 0x28}));
    EXPECT_EQ(repr(root), "<b'\\xc3(' ok (size=1, index=0, is_array=False, flags=0)>");
}

// ---- Type metadata ----

TEST(TypeMetadata, Format17RewritesScriptClassIdsAndSizesHashes) {
    struct Case {
        std::int32_t class_id;
        std::int16_t script_index;
        std::int32_t expected_id;
        std::size_t hash_size;
    };
    // Class 114 becomes -2 minus the script index: 3 gives -5, 0 gives -2 and -1 gives -1. Class 1
    // keeps its ID despite script index 7, and has a 16-byte hash instead of 32.
    const std::vector<Case> cases = {{114, 3, -5, 32}, {114, 0, -2, 32}, {114, -1, -1, 32}, {1, 7, 1, 16}};
    SerializedFile file;
    file.format = 17;
    for (const auto& c : cases)
        file.types.push_back({c.class_id, c.script_index, Bytes(c.hash_size, static_cast<std::uint8_t>(c.hash_size)),
                              TreeNode{"T", "n" + std::to_string(c.expected_id)}});
    const TypeMetadata metadata = load_metadata(file);
    std::vector<std::int32_t> expected_ids;
    for (const auto& c : cases) {
        expected_ids.push_back(c.expected_id);
        EXPECT_EQ(metadata.hashes.at(c.expected_id), Bytes(c.hash_size, static_cast<std::uint8_t>(c.hash_size)));
        EXPECT_EQ(text(metadata.type_trees.at(c.expected_id)->name), "n" + std::to_string(c.expected_id));
    }
    EXPECT_EQ(metadata.class_ids, expected_ids);
    EXPECT_EQ(text(metadata.generator_version), "2018.4.36f1");
    EXPECT_EQ(metadata.target_platform, RuntimePlatform::WindowsPlayer);
}

TEST(TypeMetadata, NegativeClassIdsHaveLongHashesFromFormat13) {
    for (const std::uint32_t format : {13u, 16u}) {
        SerializedFile file;
        file.format = format;
        file.endian = Endian::Big;
        // Here the sign of the stored ID sets the hash length. Reading 16 bytes for -3 would take
        // the rest of its hash for the tree that follows.
        file.types = {{-3, 0, Bytes(32, 0xAA), TreeNode{"S", "script"}}, {5, 0, Bytes(16, 0xBB), TreeNode{"C", "c"}}};
        const TypeMetadata metadata = load_metadata(file);
        EXPECT_EQ(metadata.class_ids, (std::vector<std::int32_t>{-3, 5}));
        EXPECT_EQ(metadata.hashes.at(-3), Bytes(32, 0xAA));
        EXPECT_EQ(metadata.hashes.at(5), Bytes(16, 0xBB));
        EXPECT_EQ(text(metadata.type_trees.at(5)->name), "c");
    }
}

TEST(TypeMetadata, WithoutTypeTreesKeepsClassIdsAndHashes) {
    SerializedFile file;
    file.has_type_trees = false;
    file.types = {{1}, {43}};
    auto reader = metadata_reader(file);
    TypeMetadata metadata(nullptr);
    metadata.load(reader, 17);
    EXPECT_EQ(metadata.class_ids, (std::vector<std::int32_t>{1, 43}));
    EXPECT_EQ(metadata.hashes.size(), 2u);
    EXPECT_TRUE(metadata.type_trees.empty());
    EXPECT_EQ(reader.read_uint(), 0u);  // the object count follows directly
}

TEST(TypeMetadata, DuplicateClassIdsKeepBothIdsAndTheLastTree) {
    SerializedFile file;
    // The tree map is keyed by class ID, so the second entry replaces the first, while the ID list
    // keeps one entry per type in the file.
    file.types = {{1, 0, {}, TreeNode{"GameObject", "first"}}, {1, 0, {}, TreeNode{"GameObject", "second"}}};
    const TypeMetadata metadata = load_metadata(file);
    EXPECT_EQ(metadata.class_ids, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(text(metadata.type_trees.at(1)->name), "second");
}

TEST(TypeMetadata, FormatsBelow13ReadOnlyTrees) {
    for (const std::uint32_t format : {5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
        SerializedFile file;
        file.format = format;
        file.endian = format < 9 ? Endian::Big : Endian::Little;
        file.types = {{1, 0, {}, sample_tree()}, {-4, 0, {}, TreeNode{"Script", "s"}}};
        auto reader = metadata_reader(file);
        TypeMetadata metadata(nullptr);
        metadata.load(reader, format);
        SCOPED_TRACE(format);
        // Below format 13 the IDs survive only as keys of the tree map, and a negative one such as
        // -4 is kept as stored.
        EXPECT_TRUE(metadata.class_ids.empty());
        EXPECT_TRUE(metadata.hashes.empty());
        EXPECT_EQ(shape(*metadata.type_trees.at(1)), "Base(m_Layer,m_Name(Array(size,data)))");
        EXPECT_EQ(text(metadata.type_trees.at(-4)->name), "s");
        // The version text exists from format 7, the platform from 8.
        EXPECT_EQ(text(metadata.generator_version), format >= 7 ? "2018.4.36f1" : "");
        EXPECT_EQ(metadata.target_platform.has_value(), format >= 8);
        EXPECT_EQ(reader.read_uint(), 0u);  // the object count (or long-ID flag) follows directly
    }
}

TEST(TypeMetadata, PlatformMustBeARuntimePlatform) {
    // All ones is -1 as a signed word and is refused, although the neighbouring -2 is accepted
    // further down.
    for (const std::uint32_t platform : {14u, 16u, 29u, 0xFFFFFFFFu}) {
        SerializedFile file;
        file.platform = platform;
        EXPECT_THROW(load_metadata(file), FormatError) << platform;
    }
    SerializedFile file;
    file.platform = 18;
    const auto platform = load_metadata(file).target_platform;
    EXPECT_EQ(platform, RuntimePlatform::MetroPlayerX86);
    EXPECT_EQ(platform, RuntimePlatform::WSAPlayerX86);
    EXPECT_EQ(repr(*platform), "<RuntimePlatform.MetroPlayerX86: 18>");
    // Web-player builds of the 5.x releases write 6.
    file.platform = 6;
    EXPECT_EQ(repr(*load_metadata(file).target_platform), "<RuntimePlatform.WebPlayer: 6>");
    // The editor's own binary assets are built for no platform: -2 as a
    // signed word.
    file.platform = 0xFFFFFFFEu;
    EXPECT_EQ(repr(*load_metadata(file).target_platform), "<RuntimePlatform.NoTarget: -2>");
}

TEST(TypeMetadata, TypeDependenciesFollowEachTreeFromFormat21) {
    for (const std::uint32_t format : {20u, 21u, 22u}) {
        SerializedFile file;
        file.format = format;
        // Dependencies are filed under the rewritten ID: class 114 with script index 0 is found at
        // -2, with an entry even though its list is empty.
        file.types = {{1, -1, {}, TreeNode{"GameObject", "Base"}, {4, -2}},
                      {114, 0, {}, TreeNode{"MonoBehaviour", "Base"}, {}}};
        auto reader = metadata_reader(file);
        TypeMetadata metadata(nullptr);
        metadata.load(reader, format);
        SCOPED_TRACE(format);
        EXPECT_EQ(metadata.class_ids, (std::vector<std::int32_t>{1, -2}));
        if (format >= 21)
            EXPECT_EQ(metadata.type_dependencies,
                      (std::map<std::int32_t, std::vector<std::int32_t>>{{1, {4, -2}}, {-2, {}}}));
        else
            EXPECT_TRUE(metadata.type_dependencies.empty());
        EXPECT_EQ(reader.read_uint(), 0u);  // the object count follows directly
    }
    // Without trees there are no dependency lists either.
    SerializedFile bare;
    bare.format = 21;
    bare.has_type_trees = false;
    bare.types = {{1}};
    auto reader = metadata_reader(bare);
    TypeMetadata metadata(nullptr);
    metadata.load(reader, 21);
    EXPECT_TRUE(metadata.type_dependencies.empty());
    EXPECT_EQ(reader.read_uint(), 0u);
}

TEST(TypeMetadata, TypeCountBeyondDataFailsBeforeReading) {
    for (const std::uint32_t format : {9u, 17u, 21u}) {
        // The last two are the largest signed value and, read as signed, -1, which a signed
        // comparison with the bytes left would let through.
        for (const std::uint32_t declared : {1000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            SerializedFile file;
            file.format = format;
            file.types = {{1, 0, {}, sample_tree()}};
            file.declared.types = declared;
            EXPECT_THROW(load_metadata(file), FormatError) << format << " " << declared;
        }
    }
    SerializedFile file;
    file.format = 21;
    file.types = {{1, 0, {}, sample_tree()}};
    // At four bytes each, 0x40000000 entries make 2^32 bytes, which wraps to 0 in 32-bit
    // arithmetic; the count must be refused all the same.
    file.declared.dependencies = 0x40000000;
    try {
        load_metadata(file);
        FAIL() << "expected FormatError";
    } catch (const FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("Type dependency count 1073741824"), std::string::npos) << e.what();
    }
}

// ---- Data files ----

TEST(Resources, DataFilesLiveBesideTheExecutable) {
    const auto executable = std::filesystem::read_symlink("/proc/self/exe");
    // Expects the overriding environment variable to be unset, because get_resource puts that
    // directory first.
    EXPECT_EQ(get_resource("strings.dat"), executable.parent_path() / "cairn" / "strings.dat");
    const Bytes& strings = common_strings();
    // Fatal, because the lines below read the first five bytes. The last offset, 1241, is the
    // final zero byte that the string offset cases use.
    ASSERT_EQ(strings.size(), 1242u);
    EXPECT_EQ(std::string(strings.begin(), strings.begin() + 5), std::string("AABB\0", 5));
    EXPECT_EQ(&strings, &common_strings());
}

// A fake prefix with the installed layout: programs in bin, data files in
// share/graftwell/cairn, plus a packager's directory.
class DataDirectories : public testing::Test {
protected:
    void SetUp() override {
        prefix = std::filesystem::temp_directory_path() /
                 ("cairn-data-" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an interrupted earlier run may have left under the same test name.
        std::filesystem::remove_all(prefix);
        for (const auto* directory : {"bin", "share/graftwell/cairn", "packager"}) {
            std::filesystem::create_directories(prefix / directory);
            if (std::string_view(directory) != "bin") std::ofstream(prefix / directory / "strings.dat") << "x";
        }
    }
    void TearDown() override { std::filesystem::remove_all(prefix); }

    std::filesystem::path prefix;
};

TEST_F(DataDirectories, OverrideThenBesideTheProgramThenInstalledLayout) {
    const auto bin = prefix / "bin";
    // Neither an override nor bin/cairn exists yet, so the search falls through to the installed
    // layout; creating bin/cairn below moves the result there.
    EXPECT_EQ(find_resource("strings.dat", resource_directories(std::nullopt, bin)),
              prefix / "share/graftwell/cairn/strings.dat");
    EXPECT_EQ(find_resource("strings.dat", resource_directories(prefix / "packager", bin)),
              prefix / "packager/strings.dat");
    std::filesystem::create_directories(bin / "cairn");
    std::ofstream(bin / "cairn/strings.dat") << "x";
    EXPECT_EQ(find_resource("strings.dat", resource_directories(std::nullopt, bin)), bin / "cairn/strings.dat");
    // The override still comes first, and a directory without the file is passed over.
    EXPECT_EQ(find_resource("strings.dat", resource_directories(prefix / "packager", bin)),
              prefix / "packager/strings.dat");
    EXPECT_EQ(find_resource("strings.dat", resource_directories(prefix / "nowhere", bin)), bin / "cairn/strings.dat");
}

TEST_F(DataDirectories, MissingFileNamesEveryPlaceSearched) {
    const auto directories = resource_directories(prefix / "packager", prefix / "bin");
    try {
        find_resource("classes.json", directories);
        ADD_FAILURE() << "found";
    } catch (const FileError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("'classes.json'"), std::string::npos) << message;
        for (const auto& directory : directories)
            EXPECT_NE(message.find(repr(directory.string())), std::string::npos) << message;
        // The loop accepts whatever spelling the list uses; this also demands the plain path, not
        // one written through bin/.. to reach share.
        EXPECT_NE(message.find(repr((prefix / "share/graftwell/cairn").string())), std::string::npos) << message;
    }
}

TEST_F(DataDirectories, EnvironmentVariableOverridesTheSearch) {
    ::setenv(data_dir_variable, (prefix / "packager").c_str(), 1);
    const auto found = get_resource("strings.dat");
    ::unsetenv(data_dir_variable);
    // Checked after the variable is gone, because the environment belongs to the whole process and
    // other tests look up data files too.
    EXPECT_EQ(found, prefix / "packager/strings.dat");
}

TEST(Resources, UnityClassNamesClassesAndNeverFails) {
    EXPECT_EQ(UnityClass(1), "GameObject");
    EXPECT_EQ(UnityClass(43), "Mesh");
    EXPECT_EQ(UnityClass(142), "AssetBundle");
    EXPECT_EQ(UnityClass(1001), "PrefabInstance");
    EXPECT_EQ(UnityClass(999999), "<Unknown #999999>");
    EXPECT_EQ(UnityClass(-5), "<Unknown #-5>");
}

TEST(Resources, DefaultMetadataIsReadOnceAsFormat15) {
    const TypeMetadata& defaults = TypeMetadata::default_();
    EXPECT_EQ(&defaults, &TypeMetadata::default_());
    EXPECT_EQ(text(defaults.generator_version), "2018.4.36f1");
    // Equal counts mean that no class ID occurs twice, since the map would have merged the two.
    EXPECT_EQ(defaults.class_ids.size(), defaults.type_trees.size());
    const TypeTree& mesh = *defaults.type_trees.at(43);
    EXPECT_EQ(mesh.format, TypeMetadata::default_format);
    EXPECT_EQ(text(mesh.type), "Mesh");
    EXPECT_EQ(text(mesh.children.at(0).name), "m_Name");
}

namespace {

nlohmann::json read_dump(const std::string& release) {
    // Opening a missing file does not throw here, but parsing the empty stream does, so the
    // calling test still fails.
    std::ifstream in(shared_dir / "data" / ("typetrees-" + release + ".json"));
    return nlohmann::json::parse(in);
}

}  // namespace

// Each default tree set must hold every class of its engine release's dump,
// node for node.
TEST(Resources, DefaultTreeSetsMatchTheTypeTreeDumps) {
    if (!std::filesystem::exists(shared_dir / "data"))
        GTEST_SKIP() << shared_dir / "data"
                     << " is absent";
    for (const DefaultTreeSet& set : default_tree_sets()) {
        SCOPED_TRACE(std::string(set.file_name));
        const auto dump = read_dump(std::string(set.release));
        const TypeMetadata& defaults = default_type_metadata(set);
        EXPECT_EQ(text(defaults.generator_version), set.release);

        std::vector<std::int32_t> dump_ids;
        for (const auto& cls : dump["classes"]) {
            const std::int32_t class_id = cls["class_id"];
            dump_ids.push_back(class_id);
            std::vector<std::pair<const TypeTree*, std::size_t>> nodes;  // pre-order with depth
            // A dump lists its nodes flat in pre-order, so the tree is flattened the same way,
            // with the depth kept to compare the nesting.
            auto walk = [&](auto&& self, const TypeTree& node, std::size_t depth) -> void {
                nodes.emplace_back(&node, depth);
                for (const auto& child : node.children) self(self, child, depth + 1);
            };
            walk(walk, *defaults.type_trees.at(class_id), 0);
            // Fatal, so the loop never indexes past the shorter of the two lists, and the first
            // mismatch ends the test instead of flooding its output.
            ASSERT_EQ(nodes.size(), cls["nodes"].size()) << cls["name"];
            for (std::size_t i = 0; i < nodes.size(); ++i) {
                const auto& expected = cls["nodes"][i];
                const TypeTree& node = *nodes[i].first;
                SCOPED_TRACE(cls["name"].get<std::string>() + " node " + std::to_string(i));
                ASSERT_EQ(nodes[i].second, expected["depth"].get<std::size_t>());
                ASSERT_EQ(text(node.type), expected["type"].get<std::string>());
                ASSERT_EQ(text(node.name), expected["name"].get<std::string>());
                ASSERT_EQ(node.size, expected["size"].get<std::int32_t>());
                ASSERT_EQ(node.flags, expected["flags"].get<std::int32_t>());
                ASSERT_EQ(node.is_array, expected["is_array"].get<std::int32_t>());
                ASSERT_EQ(node.version, expected["version"].get<std::int32_t>());
                ASSERT_EQ(node.index, expected["index"].get<std::int64_t>());
            }
        }
        // Compares order as well as content, so an extra class in the default set fails too.
        EXPECT_EQ(defaults.class_ids, dump_ids);
    }
}

namespace {

// The types of the fields below `node` that hold bytes but no fields of
// their own and are no primitive the decoder knows, nor a character of a
// string's array. (Fields of an empty class, such as DeviceNone, hold none.)
void collect_unknown_primitives(const TypeTree& node, std::set<std::string>& unknown) {
    // Only children are judged, never the root, which is the object and no field. A child with
    // fields of its own is searched instead of looked up. Names are copied into the set because it
    // can outlive the tree.
    for (const TypeTree& child : node.children) {
        if (!child.children.empty())
            collect_unknown_primitives(child, unknown);
        else if (child.size != 0 && !find_primitive(type_name(child)) && !(node.is_array && is_byte_element(child)))
            unknown.insert(std::string(type_name(child)));
    }
}

}  // namespace

// A primitive type name missing from the decoder's table fails every object
// with such a field. The default sets hold the engine's dumped trees (above).
TEST(Resources, EveryPrimitiveTypeOfTheDefaultTreesIsDecoded) {
    for (const DefaultTreeSet& set : default_tree_sets()) {
        std::set<std::string> unknown;
        for (const auto& [class_id, tree] : default_type_metadata(set).type_trees)
            collect_unknown_primitives(*tree, unknown);
        EXPECT_TRUE(unknown.empty()) << set.release << ": " << testing::PrintToString(unknown);
    }
}

TEST(Resources, EveryPrimitiveTypeOfTheCorpusTreesIsDecoded) {
    const auto corpus = shared_dir / "corpus";
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    std::set<std::string> unknown;
    auto walk = [&](Asset& asset) {
        if (asset.is_resource()) return;
        asset.objects();
        for (const auto& [type_id, tree] : asset.tree.type_trees) collect_unknown_primitives(*tree, unknown);
        // A reference type can lack a tree, hence the null check.
        for (const auto& type : asset.tree.reference_types)
            if (type.tree) collect_unknown_primitives(*type.tree, unknown);
    };
    for (const auto& item : std::filesystem::directory_iterator(corpus)) {
        if (item.path().extension() == ".md" || item.path().extension() == ".tsv") continue;
        SCOPED_TRACE(item.path().filename().string());
        auto file = std::make_shared<FileStream>(item.path().string());
        if (is_bundle_file(*file)) {
            AssetBundle bundle(nullptr);
            bundle.load(file);
            for (const auto& asset : bundle.assets) walk(*asset);
        } else {
            walk(*Asset::from_file(file));
        }
    }
    // One set serves the whole corpus, so a missing name is reported once however many files use
    // it.
    EXPECT_TRUE(unknown.empty()) << testing::PrintToString(unknown);
}
