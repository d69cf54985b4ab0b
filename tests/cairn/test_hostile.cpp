// Hostile inputs: every one must end in a failure of the right kind, never a
// crash, a hang or memory reserved for what the data only claims to hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "cairn/assetbundle.hpp"
#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "cairn/value.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/serialized_writer.hpp"

using namespace cairn;
using fixtures::ByteWriter;
using fixtures::FsBlock;
using fixtures::TreeNode;

namespace {

constexpr std::int32_t kAlign = 0x4000;
constexpr std::uint32_t k2Pow31 = 0x80000000u;
constexpr std::uint32_t k2Pow32Less1 = 0xFFFFFFFFu;

// Decodes every object of the asset; the first failure ends the walk.
void decode_every_object(Asset& asset) {
    if (asset.is_resource()) return;
    for (ObjectInfo& info : asset.objects()) (void)info.read();
}

enum class Route { Bundle, Serialized };

// The kind of the failure that loading the bytes along `route` and decoding
// every object ends in, or "no failure".
std::string outcome(Route route, const Bytes& bytes) {
    try {
        auto stream = std::make_shared<MemoryStream>(bytes, "/nonexistent-hostile-dir/input");
        if (route == Route::Bundle) {
            const auto bundle = cairn::load(stream);
            for (const auto& asset : bundle->assets) decode_every_object(*asset);
        } else {
            decode_every_object(*Asset::from_file(stream));
        }
    } catch (const Error& e) {
        return std::string(e.kind());
    }
    return "no failure";
}

TreeNode leaf(std::string type, std::string name, std::int32_t size) { return {type, name, size}; }
TreeNode array_of(TreeNode element, std::int32_t flags = 0) {
    return {"Array", "Array", -1, 0, 1, 1, flags, {leaf("int", "size", 4), std::move(element)}};
}
TreeNode vector_of(std::string name, TreeNode element) { return {"vector", name, -1, 0, 0, 1, 0, {array_of(element)}}; }

// A record with a name, a list of numbers and a list of records that hold
// nothing: each count and length below is what the object's bytes declare.
TreeNode holder_tree() {
    return {"Holder",
            "Base",
            -1,
            0,
            0,
            1,
            0,
            {{"string", "m_Name", -1, 0, 0, 1, 0, {array_of(leaf("char", "data", 1), kAlign)}},
             vector_of("values", leaf("int", "data", 4)),
             vector_of("empties", {"Empty", "data", -1})}};
}

struct HolderCounts {
    std::uint32_t name_length = 3;
    std::uint32_t values = 2;
    std::uint32_t empties = 1;
};

// The holder's bytes: the counts as declared, followed by only as much data
// as the small default counts need.
Bytes holder_data(const HolderCounts& counts) {
    ByteWriter w;
    w.u32(counts.name_length).raw(std::string_view("leg")).align();
    w.u32(counts.values).i32(7).i32(8);
    w.u32(counts.empties);
    return w.bytes;
}

fixtures::SerializedFile holder_file(const HolderCounts& counts = {}) {
    fixtures::SerializedFile file;
    file.types = {{.class_id = 1, .tree = holder_tree()}};
    file.objects = {{.path_id = 1, .type_id = 1, .class_id = 1, .data = holder_data(counts)}};
    return file;
}

Bytes serialized(const HolderCounts& counts) { return holder_file(counts).build(); }
Bytes serialized(const fixtures::DeclaredCounts& declared) {
    fixtures::SerializedFile file = holder_file();
    file.declared = declared;
    return file.build();
}

// A file of the old tree encoding whose only type nests `depth` levels.
Bytes deep_tree_file(std::size_t depth) {
    TreeNode root{"Deep", "Base"};
    TreeNode* at = &root;
    for (std::size_t i = 0; i < depth; ++i) {
        at->children.push_back({"Deep", "child"});
        at = &at->children.back();
    }
    fixtures::SerializedFile file;
    file.format = 9;
    file.endian = Endian::Big;
    file.types = {{.class_id = 1, .tree = root}};
    file.objects = {{.path_id = 1, .type_id = 1, .class_id = 1, .data = {}}};
    return file.build();
}

const std::vector<fixtures::Entry>& holder_entries() {
    static const std::vector<fixtures::Entry> entries = {{"CAB-holder", holder_file().build()}};
    return entries;
}

fixtures::UnityFS holder_bundle(CompressionType kind = CompressionType::NONE) {
    return fixtures::UnityFS::of(holder_entries(), std::size_t{1} << 17, {kind});
}

// The holder bundle with its first block changed by `change`.
Bytes with_first_block(const std::function<void(FsBlock&)>& change, CompressionType kind = CompressionType::NONE) {
    fixtures::UnityFS bundle = holder_bundle(kind);
    change(bundle.blocks.front());
    return bundle.bytes();
}

// A directory that declares `blocks` block records and `nodes` node records
// and holds none.
Bytes directory_declaring(std::uint32_t blocks, std::uint32_t nodes) {
    ByteWriter w(Endian::Big);
    w.raw(Bytes(16, 0)).u32(blocks);
    if (blocks == 0) w.u32(nodes);
    fixtures::UnityFS bundle = holder_bundle();
    bundle.directory_blob = w.bytes;
    return bundle.bytes();
}

Bytes with_node_offset(std::int64_t offset) {
    fixtures::UnityFS bundle = holder_bundle();
    bundle.nodes.front().offset = offset;
    return bundle.bytes();
}

// An LZMA block cut to half its stored bytes, still declaring the whole.
Bytes lzma_block_without_end() {
    return with_first_block(
        [](FsBlock& block) {
            block.stored.resize(block.stored.size() / 2);
            block.compressed_size = static_cast<std::int32_t>(block.stored.size());
        },
        CompressionType::LZMA);
}

// A UnityWeb bundle whose LZMA body is cut before its end.
Bytes web_stream_without_end() {
    fixtures::RawBundle web;
    web.signature = "UnityWeb";
    web.entries = holder_entries();
    Bytes bytes = web.bytes();
    bytes.resize(bytes.size() - 20);
    return bytes;
}

Bytes directory_declaring_decoded_size(std::uint32_t size) {
    fixtures::UnityFS bundle = holder_bundle();
    bundle.directory_compression = CompressionType::LZ4;
    bundle.declared_directory_size = size;
    return bundle.bytes();
}

}  // namespace

TEST(HostileInput, EveryCaseFailsWithItsKind) {
    struct Case {
        const char* what;
        Route route;
        Bytes bytes;
        std::string kind;
    };
    const Route bundle = Route::Bundle, file = Route::Serialized;
    const Case cases[] = {
        {"the untouched bundle", bundle, holder_bundle().bytes(), "no failure"},
        {"the untouched file", file, serialized(HolderCounts{}), "no failure"},
        // Counts and sizes of the containers.
        {"block count 2^31", bundle, directory_declaring(k2Pow31, 0), "FormatError"},
        {"block count 2^31 - 1", bundle, directory_declaring(0x7FFFFFFF, 0), "FormatError"},
        {"node count 2^31 - 1", bundle, directory_declaring(0, 0x7FFFFFFF), "FormatError"},
        {"node count 2^32 - 1 (negative: no nodes)", bundle, directory_declaring(0, k2Pow32Less1), "NotFoundError"},
        {"negative decoded block size", bundle, with_first_block([](FsBlock& b) { b.uncompressed_size = -1; }),
         "FormatError"},
        {"negative stored block size", bundle, with_first_block([](FsBlock& b) { b.compressed_size = INT32_MIN; }),
         "FormatError"},
        {"block stored past the end of the file", bundle,
         with_first_block([](FsBlock& b) { b.compressed_size = 0x7FFFFFFF; }), "FormatError"},
        // A block that declares more than it holds fails only when the
        // missing part is read; nothing here reads it.
        {"block one byte past the end of the file", bundle,
         with_first_block([](FsBlock& b) { b.compressed_size = b.uncompressed_size = b.compressed_size + 1; }),
         "no failure"},
        {"node beyond every block", bundle, with_node_offset(k2Pow31), "FormatError"},
        {"node at the largest offset", bundle, with_node_offset(INT64_MAX), "FormatError"},
        {"directory declaring 2^32 - 1 decoded bytes", bundle, directory_declaring_decoded_size(k2Pow32Less1),
         "FormatError"},
        // Compressed data that decodes to other than it declares.
        {"LZ4 block expanding past its declared size", bundle,
         with_first_block([](FsBlock& b) { b.uncompressed_size /= 2; }, CompressionType::LZ4), "FormatError"},
        {"LZ4 block declaring 2^31 - 1 bytes", bundle,
         with_first_block([](FsBlock& b) { b.uncompressed_size = 0x7FFFFFFF; }, CompressionType::LZ4), "no failure"},
        {"LZMA block that never ends", bundle, lzma_block_without_end(), "EndOfDataError"},
        {"UnityWeb LZMA stream that never ends", bundle, web_stream_without_end(), "FormatError"},
        // Counts of the serialized file's tables.
        {"type count 2^32 - 1", file, serialized(fixtures::DeclaredCounts{.types = k2Pow32Less1}), "FormatError"},
        {"object count 2^31", file, serialized(fixtures::DeclaredCounts{.objects = k2Pow31}), "FormatError"},
        {"object count 2^32 - 1", file, serialized(fixtures::DeclaredCounts{.objects = k2Pow32Less1}), "FormatError"},
        {"adds count 2^31", file, serialized(fixtures::DeclaredCounts{.adds = k2Pow31}), "FormatError"},
        {"reference count 2^32 - 1", file, serialized(fixtures::DeclaredCounts{.references = k2Pow32Less1}),
         "FormatError"},
        // Counts and lengths inside an object.
        {"string length 2^31", file, serialized(HolderCounts{.name_length = k2Pow31}), "FormatError"},
        {"string length 2^32 - 1", file, serialized(HolderCounts{.name_length = k2Pow32Less1}), "FormatError"},
        {"array count 2^31", file, serialized(HolderCounts{.values = k2Pow31}), "FormatError"},
        {"array count 2^32 - 1", file, serialized(HolderCounts{.values = k2Pow32Less1}), "FormatError"},
        {"a billion empty records", file, serialized(HolderCounts{.empties = 1'000'000'000}), "FormatError"},
        {"type tree ten thousand levels deep", file, deep_tree_file(10'000), "FormatError"},
    };
    for (const Case& c : cases) EXPECT_EQ(outcome(c.route, c.bytes), c.kind) << c.what;
}

// Cut at every byte, a bundle of each kind and a serialized file fail with
// a failure kind; nothing else escapes.
TEST(HostileInput, TruncationAtEveryByteFailsWithAFailureKind) {
    const std::pair<Route, Bytes> inputs[] = {
        {Route::Bundle, holder_bundle(CompressionType::NONE).bytes()},
        {Route::Bundle, holder_bundle(CompressionType::LZ4).bytes()},
        {Route::Bundle, holder_bundle(CompressionType::LZMA).bytes()},
        {Route::Serialized, holder_file().build()},
    };
    for (const auto& [route, whole] : inputs) {
        for (std::size_t length = 0; length < whole.size(); ++length) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
            std::string kind;
            EXPECT_NO_THROW(kind = outcome(route, cut)) << "cut at " << length;
            // A cut in the trailing padding of a block loses nothing read.
            if (length < whole.size() - 8)
                EXPECT_NE(kind, "no failure") << "cut at " << length << " of " << whole.size();
        }
    }
}

namespace {

// A file whose one object points through its reference table at object 1
// of the asset that `target` names.
Bytes linking_file(const std::string& target) {
    const TreeNode link{
        "Link",
        "Base",
        -1,
        0,
        0,
        1,
        0,
        {{"PPtr<Link>", "m_Next", 12, 0, 0, 1, 0, {leaf("int", "m_FileID", 4), leaf("SInt64", "m_PathID", 8)}}}};
    fixtures::SerializedFile file;
    file.types = {{.class_id = 1, .tree = link}};
    file.objects = {{.path_id = 1, .type_id = 1, .class_id = 1, .data = ByteWriter().i32(1).i64(1).bytes}};
    file.references = {{.file_path = target}};
    return file.build();
}

}  // namespace

// Two bundles whose objects point at each other: following the pointers
// goes back and forth between the two files, each loaded once.
TEST(HostileInput, CompanionBundleThatPointsBackToTheFirst) {
    const auto dir = std::filesystem::temp_directory_path() / ("cairn-companions-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    fixtures::write_file(dir / "a.bundle",
                         fixtures::UnityFS::of({{"CAB-a", linking_file("archive:/CAB-b/CAB-b")}}).bytes());
    fixtures::write_file(dir / "b.bundle",
                         fixtures::UnityFS::of({{"CAB-b", linking_file("archive:/CAB-a/CAB-a")}}).bytes());

    auto environment = std::make_shared<UnityEnvironment>(dir.string());
    const auto first = cairn::load(std::make_shared<FileStream>((dir / "a.bundle").string()), environment);
    const ObjectInfo* at = first->assets.at(0)->objects().find(1);
    std::vector<std::string> visited;
    for (int hop = 0; hop < 4; ++hop) {
        visited.push_back(std::get<std::string>(at->asset->name));
        at = &field_of(at->read(), "m_Next").as_pointer().object();
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"CAB-a", "CAB-b", "CAB-a", "CAB-b"}));
    EXPECT_EQ(environment->bundles.size(), 2u);
    std::filesystem::remove_all(dir);
}

// Pointers whose target file or object is absent fail when followed, with
// the kind that says what is missing.
TEST(HostileInput, PointersIntoMissingFilesAndPathIds) {
    struct Case {
        const char* what;
        std::string target;
        std::string kind;
    };
    const Case cases[] = {
        {"an archive that no file holds", "archive:/CAB-missing/CAB-missing", "UnsupportedError"},
        {"an asset the archive lacks", "archive:/CAB-a/CAB-absent", "NotFoundError"},
        {"a path ID the asset lacks", "archive:/CAB-a/CAB-empty", "NotFoundError"},
    };
    for (const Case& c : cases) {
        fixtures::SerializedFile empty;
        const Bytes bytes =
            fixtures::UnityFS::of({{"CAB-a", linking_file(c.target)}, {"CAB-empty", empty.build()}}).bytes();
        const auto bundle = cairn::load(std::make_shared<MemoryStream>(bytes));
        const ObjectValue next = field_of(bundle->assets.at(0)->objects().find(1)->read(), "m_Next");
        std::string kind = "no failure";
        try {
            (void)next.as_pointer().object();
        } catch (const Error& e) {
            kind = e.kind();
        }
        EXPECT_EQ(kind, c.kind) << c.what;
    }
}
