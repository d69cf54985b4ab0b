/*
 * Tests writing a bundle with some objects replaced: the layout of the result, its compression,
 * the edits and donors it refuses, and progress and stopping. Helpers build serialized files from
 * a list of sizes, pack them as nodes into a container and load it from disk as the donor. The
 * central check builds the expected file again with the new data and compares it with the written
 * node byte for byte. Refused or stopped writes are checked through the directory listing and an
 * old output file, neither of which may change.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "cairn/bundle_writer.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/object_writer.hpp"
#include "fixtures/serialized_writer.hpp"

namespace fs = std::filesystem;
using namespace cairn;
using fixtures::SerializedFile;
using fixtures::UnityFS;

namespace {

// Unity's class IDs; the refusal messages below show them as the type ID, or as "mesh".
constexpr std::int32_t kMesh = 43;
constexpr std::int32_t kGameObject = 1;
// The directory flag that marks a node as a serialized file. Resource nodes get 0 instead.
constexpr std::int32_t kSerializedNode = 4;

// The tree of every object here: one byte array, so that data of any size
// from 4 bytes up decodes whole.
const fixtures::TreeNode& byte_array_tree() {
    // Built once and kept for the whole run, so the returned reference stays valid. The size of -1
    // marks the root as variable in length, while the element has a fixed size of 1.
    static const fixtures::TreeNode tree = fixtures::tree_node_of(fixtures::type_node(
        "Blob", "Base", -1, {fixtures::vector_node("m_Data", fixtures::type_node("UInt8", "data", 1))}));
    return tree;
}

// `size` bytes (at least 4) that the byte array tree decodes whole: the
// count, then bytes that differ from one seed to the next.
Bytes data_of(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    const auto count = static_cast<std::uint32_t>(size - 4);
    // The count is stored lowest byte first and leaves out its own four bytes: size 13 gives 9,
    // stored as 09 00 00 00. Size 4 gives a count of 0 and an empty array.
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(count >> (8 * i));
    // The cast keeps the low eight bits, so values wrap: with seed 200, index 4 gives 228 and
    // index 8 gives 256, stored as 0.
    for (std::size_t i = 4; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// A serialized file whose objects (path IDs 1, 2, …) have the given sizes,
// Meshes and GameObjects in turn. The writer places each at a multiple of 8
// from the data offset, as the bundle writer must.
SerializedFile file_with(std::uint32_t format, const std::vector<std::size_t>& sizes,
                         cairn::Endian endian = cairn::Endian::Little) {
    SerializedFile file;
    file.format = format;
    file.endian = endian;
    // The order matters: an object's type_index of 0 picks the Mesh entry and 1 the GameObject
    // entry.
    file.types = {{.class_id = kMesh, .tree = byte_array_tree()}, {.class_id = kGameObject, .tree = byte_array_tree()}};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::int32_t type = i % 2 ? kGameObject : kMesh;
        // Path IDs start at 1, so sizes {5, 13, 20, 7} give Meshes 1 and 3 and GameObjects 2 and
        // 4. With each start rounded up to a multiple of 8, they lie at 0, 8, 24 and 48 from the
        // data offset.
        file.objects.push_back({.path_id = static_cast<std::int64_t>(i + 1),
                                .type_id = type,
                                .class_id = static_cast<std::int16_t>(type),
                                .type_index = static_cast<std::int32_t>(i % 2),
                                .data = data_of(sizes[i], static_cast<std::uint8_t>(i * 31))});
    }
    return file;
}

// The file with one object's data replaced.
SerializedFile with_data(SerializedFile file, std::int64_t path_id, const Bytes& data) {
    for (auto& object : file.objects)
        if (object.path_id == path_id) object.data = data;
    return file;
}

// One entry of a test bundle. The last field decides its directory flag, and leaving it out means
// a serialized file.
struct Node {
    std::string name;
    Bytes bytes;
    bool serialized = true;
};

// A bundle of the nodes, back to back, cut into blocks of `kind`.
UnityFS bundle_of(const std::vector<Node>& nodes, CompressionType kind = CompressionType::LZ4HC) {
    std::vector<fixtures::Entry> entries;
    for (const auto& node : nodes) entries.push_back({node.name, node.bytes});
    // 1 << 17 is 131072, the 128 KiB block size that the compression test also expects from the
    // writer.
    UnityFS bundle = UnityFS::of(entries, std::size_t{1} << 17, {kind});
    // Set after the bundle is built, because the entries passed in carry just a name and bytes.
    for (std::size_t i = 0; i < nodes.size(); ++i) bundle.nodes[i].flags = nodes[i].serialized ? kSerializedNode : 0;
    return bundle;
}

// Returns the error's kind and message as one string to compare. An action that succeeds gives "no
// failure", so a missing refusal appears as a readable mismatch. Exceptions other than cairn's
// Error pass through and fail the test.
std::string failure_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return std::string(e.kind()) + ": " + e.what();
    }
    return "no failure";
}

// Keeps donor and output in one directory of its own, so that a listing of it shows any temporary
// file the writer leaves behind.
class BundleWriter : public ::testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter = 0;
        dir = fs::temp_directory_path() /
              ("cairn-bundle-writer-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::create_directories(dir);
        donor_path = dir / "donor.bundle";
        out = dir / "out.bundle";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes to the same path on every call, so a test that loops over donors must be done with
    // the previous one before it asks for the next.
    std::shared_ptr<AssetBundle> donor_of(const Bytes& bytes) {
        fixtures::write_file(donor_path, bytes);
        return open(donor_path);
    }
    static std::shared_ptr<AssetBundle> open(const fs::path& path) {
        return cairn::load(std::make_shared<FileStream>(path.string()));
    }
    // Reads through the bundle's uncompressed data, so nodes compare equal whatever compression
    // either file uses.
    static Bytes node_bytes(const AssetBundle& bundle, std::size_t i) {
        return bundle.read_data(bundle.nodes[i].offset, static_cast<std::size_t>(bundle.nodes[i].size));
    }
    static Bytes file_bytes(const fs::path& path) { return FileStream(path.string()).read(); }
    std::vector<fs::path> files() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(dir)) found.push_back(entry.path().filename());
        // Directory order is unspecified, so the names are sorted before they are compared.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir, donor_path, out;
};

}  // namespace

// Every container layout the engine writes, with two serialized files around
// a resource node: the first file's first object grows, its second shrinks and
// its last gets new bytes of the same length. Each written file must equal the
// file the fixture writer lays out with the new data, byte for byte (objects
// at multiples of 8, zero gaps, offsets, sizes and file size updated), the
// resource and the second file must be unchanged, and the second file keeps
// its alignment although everything before it moved.
TEST_F(BundleWriter, RewritesEveryContainerLayoutByteExactly) {
    struct Case {
        const char* name;
        std::int32_t version;
        bool directory_at_end;
        bool pad_before_blocks;
        CompressionType directory;
        std::uint32_t format;
        cairn::Endian endian;
    };
    const Case cases[] = {
        {"version 6, directory at the head, format 17", 6, false, false, CompressionType::LZ4HC, 17,
         cairn::Endian::Little},
        {"version 7, directory at the end, format 21", 7, true, false, CompressionType::NONE, 21,
         cairn::Endian::Little},
        {"version 8, flag 0x200, format 22", 8, false, true, CompressionType::LZ4, 22, cairn::Endian::Little},
        {"version 7, 0x200 and directory at the end, format 14 big-endian", 7, true, true, CompressionType::LZ4HC, 14,
         cairn::Endian::Big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Four objects here and two in the second file make up the six that the report counts.
        const SerializedFile first = file_with(c.format, {5, 13, 20, 7}, c.endian);
        const SerializedFile second = file_with(c.format, {4, 9}, c.endian);
        const Bytes resource = data_of(101, 9);
        const Bytes first_bytes = first.build();
        // The second file starts behind the first one and the 101 bytes of the resource. Its start
        // is passed to build, and the check at the end builds it again with the start it has in
        // the output.
        const auto second_offset = first_bytes.size() + resource.size();
        UnityFS container = bundle_of(
            {{"CAB-a", first_bytes}, {"CAB-a.resS", resource, false}, {"CAB-b", second.build(second_offset)}});
        container.format_version = c.version;
        container.directory_at_end = c.directory_at_end;
        container.pad_before_blocks = c.pad_before_blocks;
        container.directory_compression = c.directory;
        // Sixteen different bytes, so a GUID that is cut short or reordered does not compare
        // equal.
        container.guid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        const auto donor = donor_of(container.bytes());

        // Object 1 grows from 5 to 40 bytes, object 2 shrinks from 13 to 6 and object 4 keeps its
        // 7. The four then lie at 0, 40, 48 and 72, so object 3 moves from 24 to 48 although it is
        // not edited.
        const Bytes larger = data_of(40, 200), smaller = data_of(6, 100), same_length = data_of(7, 50);
        const Replacements edits{
            {"CAB-a", 1, kMesh, larger}, {"CAB-a", 2, kGameObject, smaller}, {"CAB-a", 4, kGameObject, same_length}};
        const WriteReport report = write_bundle(*donor, edits, out);
        EXPECT_EQ(report.summary(), "6 objects, 3 replaced, verified");
        EXPECT_EQ(report.file_size, static_cast<std::int64_t>(fs::file_size(out)));

        const auto written = open(out);
        EXPECT_EQ(written->signature, donor->signature);
        EXPECT_EQ(written->format_version, c.version);
        EXPECT_EQ(written->unity_version, donor->unity_version);
        EXPECT_EQ(written->generator_version, donor->generator_version);
        // The flags describe where the directory lies and how it is packed, so equal flags mean
        // the output keeps the donor's container layout.
        EXPECT_EQ(written->flags, donor->flags);
        EXPECT_EQ(written->guid, donor->guid);
        EXPECT_EQ(written->file_size, static_cast<std::int64_t>(fs::file_size(out)));
        ASSERT_EQ(written->nodes.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(written->nodes[i].name, donor->nodes[i].name);
            EXPECT_EQ(written->nodes[i].flags, donor->nodes[i].flags);
        }
        // Object 3 is left out, so its old bytes are expected at its new offset.
        const SerializedFile expected = with_data(with_data(with_data(first, 1, larger), 2, smaller), 4, same_length);
        EXPECT_EQ(node_bytes(*written, 0), expected.build());
        EXPECT_EQ(node_bytes(*written, 1), resource);
        // The start may change, but its remainder modulo 16 may not, or data aligned within the
        // file would lose its alignment in the bundle.
        EXPECT_EQ(written->nodes[2].offset % 16, donor->nodes[2].offset % 16);
        EXPECT_EQ(node_bytes(*written, 2), second.build(static_cast<std::size_t>(written->nodes[2].offset)));
    }
}

// Each compression choice gives blocks of its kind that hold the same data:
// LZ4 kinds in 128 KiB chunks, LZMA as one stream and plain data as one
// block, both flagged as the engine flags them, and `keep` the donor's kind.
TEST_F(BundleWriter, CompressesTheDataAsChosen) {
    // More than 370000 bytes of objects need at least three blocks of 131072, so the chunked
    // choices have full blocks as well as a last one to check.
    const SerializedFile file = file_with(22, {300000, 11, 70000});
    // The donor is LZMA, so `keep` has to give an LZMA stream, which sets it apart from the LZ4
    // and plain choices.
    const auto donor = donor_of(bundle_of({{"CAB-a", file.build()}}, CompressionType::LZMA).bytes());
    const Bytes edit = data_of(1000, 3);
    const Bytes expected = with_data(file, 2, edit).build();

    struct Case {
        WriteCompression choice;
        CompressionType kind;
        // The low bits give the kind and 0x40 is added for the two choices that write a single
        // block, so LZMA is 0x40 + 1 = 0x41.
        std::int16_t flags;
        bool chunked;
    };
    for (const Case& c : {Case{WriteCompression::lz4hc, CompressionType::LZ4HC, 3, true},
                          Case{WriteCompression::lz4, CompressionType::LZ4, 2, true},
                          Case{WriteCompression::lzma, CompressionType::LZMA, 0x41, false},
                          Case{WriteCompression::none, CompressionType::NONE, 0x40, false},
                          Case{WriteCompression::keep, CompressionType::LZMA, 0x41, false}}) {
        SCOPED_TRACE(repr(c.kind));
        // With three threads, blocks may finish out of order; comparing the node's bytes below
        // shows that they were still written in order.
        write_bundle(*donor, {{"CAB-a", 2, kGameObject, edit}}, out, {.compression = c.choice, .threads = 3});
        const auto written = open(out);
        const auto& blocks = written->block_storage()->blocks;
        // Rounds the division up: 131072 bytes need one block and 131073 need two.
        ASSERT_EQ(blocks.size(), c.chunked ? (expected.size() + 131071) / 131072 : 1u);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(blocks[i].flags, c.flags);
            // The last block holds what remains and may be shorter, so it is left out of this
            // check.
            if (i + 1 < blocks.size()) EXPECT_EQ(blocks[i].uncompressed_size, 131072);
        }
        EXPECT_EQ(node_bytes(*written, 0), expected);
    }
}

TEST_F(BundleWriter, RefusesEditsTheBundleCannotTakeAndWritesNothing) {
    const auto donor = donor_of(
        bundle_of({{"CAB-a", file_with(17, {5, 13, 20}).build()}, {"CAB-a.resS", data_of(10, 1), false}}).bytes());
    // A count of 0 and nothing after it, the shortest data the tree decodes. The extra byte added
    // to the copy below is one that the tree does not read.
    const Bytes data = data_of(4, 4);
    Bytes longer = data;
    longer.push_back(0);
    // The directory has to exist for the path "sub/../donor.bundle" to resolve to the donor.
    fs::create_directories(dir / "sub");
    // Its path differs from the donor's in text but leads to the same file, so comparing path
    // strings would not be enough to protect the donor.
    fs::create_symlink(donor_path, dir / "link.bundle");
    struct Case {
        const char* name;
        Replacements edits;
        fs::path out;
        std::string failure;
    };
    // The messages are the start of what is expected. Two edits of one object are refused even
    // when their data is equal. In the case with the leftover byte, the edit before it is valid,
    // which shows that one bad edit stops the whole write.
    const Case cases[] = {
        {"a file the bundle lacks",
         {{"CAB-b", 1, kMesh, data}},
         out,
         "NotFoundError: The bundle '" + donor_path.string() + "' holds no serialized file named 'CAB-b'"},
        {"a resource, not a serialized file",
         {{"CAB-a.resS", 1, kMesh, data}},
         out,
         "NotFoundError: The bundle '" + donor_path.string() + "' holds no serialized file named 'CAB-a.resS'"},
        {"a path ID the file lacks",
         {{"CAB-a", 9, kMesh, data}},
         out,
         "NotFoundError: The file 'CAB-a' has no object with path ID 9"},
        {"another type ID",
         {{"CAB-a", 2, kMesh, data}},
         out,
         "FormatError: The edit of path ID 2 in 'CAB-a' is for type ID 43, but the object has type ID 1"},
        {"two edits for one object",
         {{"CAB-a", 3, kMesh, data}, {"CAB-a", 3, kMesh, data}},
         out,
         "FormatError: Two edits replace path ID 3 in 'CAB-a'; keep only one of them"},
        {"empty new data",
         {{"CAB-a", 1, kMesh, {}}},
         out,
         "FormatError: The new data of mesh (path ID 1) in 'CAB-a' does not decode by the donor's type tree: "
         "Unexpected end of data"},
        {"new data with a byte its tree leaves over",
         {{"CAB-a", 3, kMesh, data}, {"CAB-a", 1, kMesh, longer}},
         out,
         "FormatError: The new data of mesh (path ID 1) in 'CAB-a' does not decode by the donor's type tree: "
         "the Blob type tree reads 4 of its 5 bytes; nothing was written"},
        {"the donor's own path", {}, donor_path, "FileError: The output '" + donor_path.string() + "' is the donor"},
        {"the donor by another spelling", {}, dir / "sub" / ".." / "donor.bundle", "FileError: The output"},
        {"a link to the donor", {}, dir / "link.bundle", "FileError: The output"},
    };
    const Bytes donor_before = file_bytes(donor_path);
    // An output from an earlier run, which a refused write must not shorten or remove.
    fixtures::write_file(out, {'o', 'l', 'd'});
    // Taken after the old output, the link and the subdirectory exist, so that any difference
    // later comes from the writer.
    const auto before = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string failure = failure_of([&] { write_bundle(*donor, c.edits, c.out); });
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << failure;
        EXPECT_EQ(files(), before);
        EXPECT_EQ(file_bytes(out), (Bytes{'o', 'l', 'd'}));
        // Matters most for the last three cases, where the output path is the donor itself.
        EXPECT_EQ(file_bytes(donor_path), donor_before);
    }
}

// These older containers can be loaded but not written. No edits are passed, so the refusal comes
// from the donor's format alone.
TEST_F(BundleWriter, RefusesUnityRawAndUnityWebDonors) {
    for (const char* signature : {"UnityRaw", "UnityWeb"}) {
        SCOPED_TRACE(signature);
        fixtures::RawBundle raw;
        raw.signature = signature;
        raw.entries = {{"CAB-a", file_with(15, {5}).build()}};
        const auto donor = donor_of(raw.bytes());
        const std::string failure = failure_of([&] { write_bundle(*donor, {}, out); });
        EXPECT_NE(failure.find("UnsupportedError: "), std::string::npos) << failure;
        EXPECT_NE(failure.find("only UnityFS bundles can be written; apply the package with another tool"),
                  std::string::npos)
            << failure;
        EXPECT_FALSE(fs::exists(out));
    }
}

// Donors whose layout a rewrite would corrupt are refused before anything
// is written.
TEST_F(BundleWriter, RefusesDonorsItCannotLayOut) {
    const Bytes file17 = file_with(17, {5, 13}).build();
    UnityFS overlapping = bundle_of({{"CAB-a", file17}, {"CAB-b", file17}});
    // Puts the second node eight bytes into the bundle's data, inside the first node.
    overlapping.nodes[1].offset = 8;
    SerializedFile stray = file_with(17, {5});
    // Changes what the object table declares and not where the data lies, so the table points past
    // the end of this small file.
    stray.declared_layout.object_offset = 4096;
    struct Case {
        const char* name;
        Bytes bundle;
        std::string failure;
    };
    const Case cases[] = {
        {"overlapping nodes", overlapping.bytes(), "FormatError: Nodes 'CAB-a' and 'CAB-b' overlap"},
        {"an object past its file", bundle_of({{"CAB-a", stray.build()}}).bytes(),
         "FormatError: Object with path ID 1 of 'CAB-a' lies at bytes"},
        {"tables after the objects (format 8)",
         bundle_of({{"CAB-a", file_with(8, {5}, cairn::Endian::Big).build()}}).bytes(),
         "UnsupportedError: Serialized file 'CAB-a' has format 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading is outside failure_of, so the donor must load without error and the refusal must
        // come from write_bundle.
        const auto donor = donor_of(c.bundle);
        const std::string failure = failure_of([&] { write_bundle(*donor, {}, out); });
        EXPECT_EQ(failure.substr(0, c.failure.size()), c.failure) << failure;
        // The exact listing rules out an output file as well as a temporary one.
        EXPECT_EQ(files(), std::vector<fs::path>{"donor.bundle"});
    }
}

// Progress runs through writing, then verifying; the stop flag ends the write
// in either stage and leaves the old output and nothing else.
TEST_F(BundleWriter, ReportsProgressAndStopsInEitherStage) {
    // 3000000 bytes fill at least 23 blocks of 128 KiB, which gives the writer enough steps to
    // report progress and to notice the stop flag.
    const auto donor = donor_of(bundle_of({{"CAB-a", file_with(21, {3000000, 40}).build()}}).bytes());
    fixtures::write_file(out, {'o', 'l', 'd'});

    std::vector<WriteProgress> seen;
    // Goes to a file of its own so that the old output stays in place for the second half. The
    // callback appends to a plain vector without a lock, so it relies on not being called by two
    // threads at once.
    write_bundle(*donor, {}, dir / "full.bundle", {.progress = [&](const WriteProgress& p) { seen.push_back(p); }});
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().stage, WriteProgress::Stage::Writing);
    EXPECT_EQ(seen.back().stage, WriteProgress::Stage::Verifying);
    EXPECT_EQ(seen.back().done, seen.back().total);
    // Removed because the listings below expect just the donor and the old output.
    fs::remove(dir / "full.bundle");

    for (const auto stage : {WriteProgress::Stage::Writing, WriteProgress::Stage::Verifying}) {
        // Atomic because the writer reads it through a pointer while the callback sets it, and new
        // for each stage because it stays set once raised.
        std::atomic<bool> stop = false;
        const WriteReport report =
            write_bundle(*donor, {}, out,
                         {.progress = [&](const WriteProgress& p) { stop = stop || p.stage == stage; }, .stop = &stop});
        EXPECT_TRUE(report.stopped);
        EXPECT_EQ(report.summary(), "stopped, nothing written");
        // Still the old bytes even when stopped while verifying, so the output may not be replaced
        // before verification is done.
        EXPECT_EQ(file_bytes(out), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(files(), (std::vector<fs::path>{"donor.bundle", "out.bundle"}));
    }
}

// Names are matched exactly, so "LZ4" in capitals gives nullopt and no guess. The list of names is
// one string in a fixed order.
TEST(WriteCompression, NamesEachChoice) {
    EXPECT_EQ(write_compression_named("lz4hc"), WriteCompression::lz4hc);
    EXPECT_EQ(write_compression_named("keep"), WriteCompression::keep);
    EXPECT_EQ(write_compression_named("LZ4"), std::nullopt);
    EXPECT_EQ(write_compression_names(), "lz4hc, lz4, lzma, none, keep");
}
