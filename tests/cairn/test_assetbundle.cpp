/*
 * Builds bundle files in memory with the fixture writers, loads them through AssetBundle and
 * compares the resulting header fields, names, offsets and bytes with what went in. Most tests set
 * members on a UnityFS or RawBundle, serialise it with bytes() and hand the result to load(), so a
 * change to the writer must come before bytes(). The constant kEntries is the common sample
 * content, while the writers are built afresh in each test. The failure tests compare the error
 * class and the text of the message instead. The last test reads bundles from disk and skips
 * itself when their folder is absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>

#include "cairn/assetbundle.hpp"
#include "cairn/errors.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/serialized_writer.hpp"

using namespace cairn;
using fixtures::Entry;
using fixtures::RawBundle;
using fixtures::UnityFS;

namespace {

// Doubles as the stream's name, so the expected error messages below spell it out; changing it
// means changing them too.
const std::string kPath = "test.bundle";

// Deterministic filler in which shifted or swapped data shows up. The period of 251 does not line
// up with power-of-two block sizes, and i >> 9 adds one every 512 bytes so that later periods
// differ from earlier ones. With seed 1, byte 0 is 13 and byte 600 is 13 + 98 + 1 = 112. The sum
// is cut to its low eight bits.
Bytes pattern(std::size_t size, unsigned seed) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed * 13 + i % 251 + (i >> 9));
    return out;
}

// The sizes add up to 73540 bytes. The 70000-byte entry is longer than most block sizes used
// below, so reading it has to join several blocks, while the 40-byte one is far smaller than a
// block. The first name matters as well, because a UnityFS bundle is expected to take its own name
// from it.
const std::vector<Entry> kEntries = {
    {"CAB-a", pattern(3000, 1)},
    {"CAB-a.resS", pattern(70000, 2)},
    {"CAB-b.resource", pattern(40, 3)},
    {"CAB-c", pattern(500, 4)},
};

// The bundle lives on the heap so that its address stays the same when the pointer is returned;
// expect_holds_entries compares each asset's back pointer with that address. A load error
// propagates to the caller, which the malformed cases rely on.
std::unique_ptr<AssetBundle> load(Bytes bytes) {
    auto bundle = std::make_unique<AssetBundle>(nullptr);
    bundle->load(std::make_shared<MemoryStream>(std::move(bytes), kPath));
    return bundle;
}

// Position 0 is the asset's own start, not the start of the storage behind it, so a wrong base
// offset makes the comparison of the data fail.
Bytes asset_data(const Asset& asset, std::size_t size) { return asset.read_at(0, size); }

// Order counts: asset i must match entry i. A size mismatch leaves this helper before the loop can
// index past either list, but ASSERT_EQ returns from the helper alone and the calling test carries
// on.
void expect_holds_entries(const AssetBundle& bundle, const std::vector<Entry>& entries) {
    ASSERT_EQ(bundle.assets.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Asset& asset = *bundle.assets[i];
        // The expected name goes through decode_string because a name need not be UTF-8; such a
        // name is held as bytes rather than as text.
        EXPECT_EQ(asset.name, decode_string(Bytes(entries[i].name.begin(), entries[i].name.end())));
        EXPECT_EQ(asset.bundle, &bundle);
        EXPECT_EQ(asset_data(asset, entries[i].data.size()), entries[i].data) << entries[i].name;
    }
}

// Big-endian 32-bit value written over bytes[at..at+4).
void patch_u32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    // The shift runs 24, 16, 8, 0, so 1u << 31 is stored as 80 00 00 00. The caller must make sure
    // that at + 4 lies within the buffer.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// Offset of the stored directory size in a UnityFS header.
std::size_t ciblock_offset(const UnityFS& file) {
    // Each string counts one extra byte for its terminator, the 4 is the format version and the 8
    // is the file size. For a default UnityFS this gives 7 + 1 + 4 + 5 + 1 + 10 + 1 + 8 = 37.
    return file.signature.size() + 1 + 4 + file.unity_version.size() + 1 + file.generator_version.size() + 1 + 8;
}

}  // namespace

// Crosses format versions, directory codecs, directory placement, padding and block codecs, and
// expects the same four entries from every combination.
TEST(AssetBundle, UnityFSVariantsListEveryNodeAndReadItsData) {
    using K = CompressionType;
    // One layout to write: directory is the codec of the node list, blocks the codecs of the data,
    // and block_size the cut between blocks. With 1 << 17 the whole 73540-byte sample fits into
    // one block; with 777 it spans 95.
    struct Case {
        std::int32_t version;
        K directory;
        bool at_end, padded;
        std::uint32_t extra_flags;
        std::size_t block_size;
        std::vector<K> blocks;
    };
    const Case cases[] = {
        {6, K::NONE, false, false, 0, 1 << 17, {K::NONE}},
        {6, K::LZ4, false, false, 0, 4096, {K::LZ4}},
        {6, K::LZ4HC, false, false, 0x40, 30000, {K::LZMA}},  // flags 0x43: bit 6 has no effect
        {6, K::LZ4HC, true, false, 0, 1000, {K::LZ4HC, K::LZMA, K::NONE, K::LZ4}},
        {6, K::NONE, true, true, 0, 1 << 17, {K::LZ4}},
        {6, K::NONE, false, true, 0, 1 << 17, {K::NONE}},
        {7, K::LZ4HC, false, false, 0x40, 65536, {K::LZMA}},
        {7, K::NONE, true, false, 0, 5000, {K::LZ4, K::NONE}},
        {8, K::LZ4HC, false, true, 0x40, 1 << 17, {K::LZ4HC}},
        {8, K::LZ4, true, true, 0, 777, {K::LZMA, K::LZ4HC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " directory " + repr(c.directory) +
                     (c.at_end ? " at end" : " at head") + (c.padded ? " padded" : ""));
        UnityFS file = UnityFS::of(kEntries, c.block_size, c.blocks);
        file.format_version = c.version;
        file.directory_compression = c.directory;
        file.directory_at_end = c.at_end;
        file.pad_before_blocks = c.padded;
        file.extra_flags = c.extra_flags;
        // A non-zero first byte lets the later guid check tell a value that was read from one left
        // at zero.
        file.guid[0] = 0xAB;
        const Bytes bytes = file.bytes();
        const auto bundle = load(bytes);

        expect_holds_entries(*bundle, kEntries);
        EXPECT_TRUE(bundle->is_unityfs());
        // compressed() stays false even where the blocks or the directory are packed; in these
        // tests it is true for UnityWeb, whose body is compressed as a whole.
        EXPECT_FALSE(bundle->compressed());
        EXPECT_EQ(bundle->path, kPath);
        EXPECT_EQ(std::get<std::string>(bundle->signature), "UnityFS");
        EXPECT_EQ(bundle->format_version, c.version);
        EXPECT_EQ(std::get<std::string>(bundle->unity_version), "5.x.x");
        EXPECT_EQ(std::get<std::string>(bundle->generator_version), "2018.4.2f1");
        EXPECT_EQ(bundle->name, StringValue(std::string("CAB-a")));
        EXPECT_EQ(bundle->file_size, static_cast<std::int64_t>(bytes.size()));
        // The expectation is the same for NONE, LZ4 and LZ4HC directories, so this is the unpacked
        // length and not the stored one.
        EXPECT_EQ(bundle->uiblock_size, file.directory().size());
        EXPECT_EQ(bundle->guid->at(0), 0xAB);
        // An optional is true as soon as it holds a value, even zero, so one stray UnityRaw header
        // member is enough to fail this.
        EXPECT_FALSE(bundle->header_size || bundle->file_count || bundle->asset_header_size);
    }
}

// Checks which optional header members are filled in. The level sizes appear from version 2 on;
// the complete file size and the asset header size depend on the header's length, except in
// version 2.
TEST(AssetBundle, UnityRawHeaderMembersFollowFormatVersionAndHeaderSize) {
    struct Case {
        std::int32_t version;
        bool asset_header;
        bool has_level_sizes, has_complete_file_size, has_asset_header_size;
    };
    // Version 2 headers end with the complete file size whatever their size.
    for (const Case c : {Case{1, true, false, true, true}, Case{2, false, true, true, false},
                         Case{3, true, true, true, true}, Case{3, false, true, false, false}}) {
        SCOPED_TRACE("version " + std::to_string(c.version) + (c.asset_header ? " header 60+" : " header 59"));
        RawBundle raw;
        raw.format_version = c.version;
        raw.with_asset_header = c.asset_header;
        raw.name = "ab";
        // 59 is one byte short of the 60 at which the header carries the complete file size, so
        // this pins the boundary. Version 2 keeps the writer's own size because its layout does
        // not depend on that limit.
        if (!c.asset_header && c.version != 2) raw.header_size = 59;
        raw.entries = {kEntries[0]};
        const auto bundle = load(raw.bytes());
        EXPECT_EQ(bundle->bundle_size.has_value(), c.has_level_sizes);
        EXPECT_EQ(bundle->uncompressed_bundle_size.has_value(), c.has_level_sizes);
        EXPECT_EQ(bundle->compressed_file_size.has_value(), c.has_complete_file_size);
        EXPECT_EQ(bundle->asset_header_size.has_value(), c.has_asset_header_size);
        if (c.version != 2) EXPECT_EQ(bundle->name, StringValue(std::string("ab")));
        // These three belong to UnityFS headers and must stay empty here.
        EXPECT_FALSE(bundle->ciblock_size || bundle->uiblock_size || bundle->guid);
        expect_holds_entries(*bundle, {kEntries[0]});
    }
}

TEST(AssetBundle, UnityRawEntriesIncludingResourcesStartAtHeaderSizePlusTheirOffset) {
    RawBundle raw;
    raw.entries = kEntries;
    raw.entries.push_back({"CAB-\xff.resS", pattern(9, 5)});  // a name that is not UTF-8
    const auto bundle = load(raw.bytes());
    EXPECT_FALSE(bundle->is_unityfs());
    EXPECT_FALSE(bundle->compressed());
    expect_holds_entries(*bundle, raw.entries);
    // The file table comes first after the header, so the first entry's offset equals the table's
    // size. Each later one adds the length of the data before it: the second entry lies 3000 bytes
    // after the first.
    std::int64_t offset = static_cast<std::int64_t>(raw.table_size());
    for (std::size_t i = 0; i < raw.entries.size(); ++i) {
        EXPECT_EQ(bundle->assets[i]->base_offset(), *bundle->header_size + offset) << i;
        offset += static_cast<std::int64_t>(raw.entries[i].data.size());
    }
}

TEST(AssetBundle, UnityRawWithoutAssetsKeepsItsHeaderName) {
    RawBundle raw;
    raw.name = "lonely";
    const auto bundle = load(raw.bytes());
    EXPECT_TRUE(bundle->assets.empty());
    // With no asset to name the bundle after, the name from the header has to survive loading.
    EXPECT_EQ(bundle->name, StringValue(std::string("lonely")));
    EXPECT_EQ(repr(*bundle), "<AssetBundle 'lonely'>");
}

// The decoded body holds a file table like UnityRaw's, whose offsets count
// from the body's start: every file becomes an asset, not only the first.
TEST(AssetBundle, UnityWebMakesOneAssetPerFileOfTheDecodedBody) {
    // The same content is packed once as .lzma and once as .xz, and both must give identical
    // assets.
    for (const bool xz : {false, true}) {
        SCOPED_TRACE(xz ? ".xz body" : ".lzma body");
        RawBundle web;
        web.signature = "UnityWeb";
        web.xz_body = xz;
        web.entries = kEntries;
        const auto bundle = load(web.bytes());
        EXPECT_TRUE(bundle->compressed());
        expect_holds_entries(*bundle, kEntries);
        // Unlike UnityRaw, the header size is not added: the assets read from the decoded body,
        // where the table starts at 0.
        std::int64_t offset = static_cast<std::int64_t>(web.table_size());
        EXPECT_EQ(bundle->asset_header_size, offset);
        for (std::size_t i = 0; i < kEntries.size(); ++i) {
            const Asset& asset = *bundle->assets[i];
            EXPECT_EQ(asset.base_offset(), offset) << i;
            EXPECT_EQ(asset.reader().endian, Endian::Big);
            // The reader spans the whole decoded body rather than one asset, so positions in it
            // count from the body's start and base_offset() is needed to find an asset.
            EXPECT_EQ(asset.reader().size(), static_cast<std::int64_t>(web.table_and_data().size()));
            offset += static_cast<std::int64_t>(kEntries[i].data.size());
        }
    }
}

// The engine's 3.x web players wrote version-2 headers: 56 bytes with one
// level, ending with the complete file size, without the asset header size.
// Their bodies hold the same file table as later ones.
TEST(AssetBundle, UnityWebVersion2HeaderEndsWithTheCompleteFileSize) {
    RawBundle web;
    web.signature = "UnityWeb";
    web.format_version = 2;
    web.unity_version = "3.x.x";
    web.generator_version = "3.3.0f4";
    web.entries = kEntries;
    const Bytes bytes = web.bytes();
    const auto bundle = load(bytes);
    EXPECT_EQ(bundle->header_size, 56);
    // This size covers the body once decoded, table included, whereas the complete file size below
    // counts the stored file with its header.
    EXPECT_EQ(bundle->uncompressed_bundle_size, web.table_and_data().size());
    EXPECT_EQ(bundle->compressed_file_size, bytes.size());
    EXPECT_FALSE(bundle->asset_header_size);
    expect_holds_entries(*bundle, kEntries);
}

// A bundle built from a scene holds the scene's serialized files, named
// without extension, beside its lighting data, whose nodes carry no flags:
// the flags, not the names, say which nodes are serialized files.
TEST(AssetBundle, OnlyUnityFSNodesFlaggedAsSerializedFilesAreParsed) {
    const Bytes scene = fixtures::SerializedFile{}.build();
    const std::vector<std::string> lighting = {"GI/BuildPlayer-Level/24/0a1b.caw", "GI/BuildPlayer-Level/24/0a1b.ecm",
                                               "GI/BuildPlayer-Level/24/0a1b.iws.sse",
                                               "GI/BuildPlayer-Level/24/0a1b.vis"};
    std::vector<Entry> entries = {{"BuildPlayer-Level", scene}, {"BuildPlayer-Level.sharedAssets", scene}};
    // Data whose first words read as no serialized-file format.
    for (const auto& name : lighting) entries.push_back({name, pattern(64, 5)});
    UnityFS file = UnityFS::of(entries);
    // The two scene files at indices 0 and 1 keep their flags; the four lighting nodes lose
    // theirs. Their filler starts with 65, 66, 67, 68, so parsing one by mistake would meet a
    // nonsensical header.
    for (std::size_t i = 2; i < file.nodes.size(); ++i) file.nodes[i].flags = 0;
    const auto bundle = load(file.bytes());

    ASSERT_EQ(bundle->assets.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Asset& asset = *bundle->assets[i];
        SCOPED_TRACE(entries[i].name);
        EXPECT_EQ(asset.is_resource(), i >= 2);
        // On a resource this must return without parsing anything, which the format staying 0
        // confirms; the scene files report format 17.
        EXPECT_NO_THROW(asset.objects());
        EXPECT_EQ(asset.format, i >= 2 ? 0u : 17u);
    }
}

// A bundle without a name prints its bare type, a name held as bytes prints with a b prefix and
// escapes, and a text name prints in plain quotes.
TEST(AssetBundle, PrintableFormShowsTheNameOnceSet) {
    AssetBundle bundle(nullptr);
    EXPECT_EQ(repr(bundle), "<AssetBundle>");
    bundle.name = StringValue(Bytes{0xFF});
    EXPECT_EQ(repr(bundle), "<AssetBundle b'\\xff'>");
    EXPECT_EQ(repr(*load(UnityFS::of(kEntries).bytes())), "<AssetBundle 'CAB-a'>");
}

// Each case spoils one aspect of an otherwise loadable file and expects a particular error class
// and message.
TEST(AssetBundle, MalformedContainersFailWithTheirKindAndMessage) {
    const Bytes good = UnityFS::of(kEntries).bytes();
    // Every call starts from a new UnityFS, so one case's change cannot leak into another.
    auto fs_with = [](const std::function<void(UnityFS&)>& change) {
        UnityFS file = UnityFS::of(kEntries);
        change(file);
        return file.bytes();
    };
    auto raw_with = [](const std::function<void(RawBundle&)>& change) {
        RawBundle raw;
        raw.entries = kEntries;
        change(raw);
        return raw.bytes();
    };
    // The signature is set before the case's own change runs, so that change works on a UnityWeb
    // file.
    auto web_with = [&](const std::function<void(RawBundle&)>& change) {
        return raw_with([&](RawBundle& raw) {
            raw.signature = "UnityWeb";
            change(raw);
        });
    };
    // After 16 leading bytes comes a block count with nothing behind it. A block takes at least 10
    // bytes, so 2147483647 of them need 21474836470, a figure that does not fit into 32 bits.
    fixtures::ByteWriter huge_blocks(Endian::Big);
    huge_blocks.raw(Bytes(16, 0)).i32(INT32_MAX);
    // No blocks, then 1 << 20 nodes at no less than 21 bytes each: 1048576 * 21 = 22020096,
    // against the 100 bytes that follow.
    fixtures::ByteWriter huge_nodes(Endian::Big);
    huge_nodes.raw(Bytes(16, 0)).i32(0).i32(1 << 20).raw(Bytes(100, 0));
    Bytes directory_beyond_file = good;
    // The value has its top bit set, so the expected "wanted 2147483648" also shows that the size
    // is read as unsigned. The default UnityFS gives the right offset because good was written
    // with the default strings.
    patch_u32(directory_beyond_file, ciblock_offset(UnityFS{}), 1u << 31);
    // Works on its own copy, leaving the full file available for the expected message. The amount
    // must not exceed the file's size, as the subtraction is unsigned.
    const auto cut_short = [](Bytes bytes, std::size_t by) {
        bytes.resize(bytes.size() - by);
        return bytes;
    };
    // Computes both figures from the full file, since its length depends on how well the sample
    // compresses.
    const auto cut_short_message = [](const Bytes& whole, std::size_t by) {
        return "Bundle 'test.bundle' is cut short: " + grouped_digits(static_cast<std::int64_t>(whole.size() - by)) +
               " of " + grouped_digits(static_cast<std::int64_t>(whole.size())) + " bytes";
    };
    const Bytes web = web_with([](RawBundle&) {});
    // Without the complete file size in its header, only the body's decoder
    // sees that the file ends early.
    const Bytes web_without_file_size = web_with([](RawBundle& r) {
        r.with_asset_header = false;
        r.name = "b";  // a header below the 60 bytes that carry the size
    });
    // A fixed header size puts the body at a known index, which makes the byte to damage 80 + 13 =
    // 93.
    Bytes web_corrupt = web_with([](RawBundle& r) { r.header_size = 80; });
    web_corrupt[80 + 13] = 0xFF;  // the range coder's first byte, after the 13-byte .lzma header, must be zero

    enum Kind { Unsupported, Format, NotFound };
    // The message is matched by its start alone, which lets a case leave out trailing details such
    // as offsets and remaining byte counts.
    struct Case {
        const char* what;
        Bytes bytes;
        Kind kind;
        std::string message_start;
    };
    const Case cases[] = {
        {"lower-case u", fs_with([](UnityFS& f) { f.signature = "unityFS"; }), Unsupported,
         "File does not start with b'Unity': 'test.bundle'"},
        {"shorter than five bytes", {'U', 'n', 'i'}, Unsupported, "File does not start with b'Unity': 'test.bundle'"},
        {"UnityArchive", fs_with([](UnityFS& f) { f.signature = "UnityArchive"; }), Unsupported,
         "Unrecognized file signature 'UnityArchive' in 'test.bundle'"},
        {"LZMA directory", fs_with([](UnityFS& f) { f.directory_compression = CompressionType::LZMA; }), Unsupported,
         "Unimplemented compression method: <CompressionType.LZMA: 1>"},
        {"LZHAM directory", fs_with([](UnityFS& f) { f.directory_compression = CompressionType::LZHAM; }), Unsupported,
         "Unimplemented compression method: <CompressionType.LZHAM: 4>"},
        {"directory kind 5", fs_with([](UnityFS& f) { f.extra_flags = 5; }), Format,
         "5 is not a valid CompressionType"},
        {"zero nodes", fs_with([](UnityFS& f) { f.nodes.clear(); }), NotFound,
         "The directory of 'test.bundle' lists no nodes"},
        {"LZ4 directory larger than declared", fs_with([](UnityFS& f) {
             // The directory is packed correctly but declared as 20 bytes, fewer than its contents
             // need, so the LZ4 decoder runs past the declared output.
             f.directory_compression = CompressionType::LZ4;
             f.declared_directory_size = 20;
         }),
         Format, "Corrupt LZ4 block"},
        {"unterminated generator version", Bytes(good.begin(), good.begin() + 24), Format,
         "Unterminated string: b'2018.4'"},
        {"header cut short", Bytes(good.begin(), good.begin() + 30), Format, "Unexpected end of data"},
        {"block count beyond the directory", fs_with([&](UnityFS& f) { f.directory_blob = huge_blocks.bytes; }), Format,
         "Block count 2147483647 needs at least 21474836470 bytes, but only 0 remain"},
        {"node count beyond the directory", fs_with([&](UnityFS& f) { f.directory_blob = huge_nodes.bytes; }), Format,
         "Node count 1048576 needs at least 22020096 bytes, but only 100 remain"},
        {"directory beyond the file", directory_beyond_file, Format, "Unexpected end of data: wanted 2147483648"},
        {"negative block size", fs_with([](UnityFS& f) { f.blocks[0].uncompressed_size = -5; }), Format,
         "Block 0 has a negative size"},
        {"block beyond the file", fs_with([](UnityFS& f) { f.blocks[0].compressed_size = INT32_MAX; }), Format,
         "Block 0 stores 2147483647 bytes, more than the whole file"},
        {"negative node offset", fs_with([](UnityFS& f) { f.nodes[1].offset = -1; }), Format,
         "Seek to negative position -1"},
        {"UnityRaw asset count beyond the file", raw_with([](RawBundle& r) { r.asset_count = 1 << 30; }), Format,
         "Asset count 1073741824 needs at least"},
        {"UnityWeb body beyond its declared size", web_with([](RawBundle& r) { r.declared_body_size = 100; }), Format,
         "LZMA stream decodes to more than 100 bytes"},
        {"UnityFS cut short", cut_short(good, 1), Format, cut_short_message(good, 1)},
        {"UnityWeb cut short", cut_short(web, 20), Format, cut_short_message(web, 20)},
        {"UnityWeb body cut short, no file size in the header", cut_short(web_without_file_size, 20), Format,
         "LZMA stream ends early"},
        {"UnityWeb body corrupt", web_corrupt, Format, "Cannot decode LZMA data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // The bundle is dropped at once; merely getting past this call is the failure.
            load(c.bytes);
            ADD_FAILURE() << "loaded without failure";
        } catch (const Error& e) {
            // The error is caught by its base class, so its actual class is recovered here for
            // comparison with the case's kind.
            const Kind kind = dynamic_cast<const UnsupportedError*>(&e) ? Unsupported
                              : dynamic_cast<const FormatError*>(&e)    ? Format
                              : dynamic_cast<const NotFoundError*>(&e)  ? NotFound
                                                                        : Kind(-1);
            EXPECT_EQ(kind, c.kind) << e.kind() << ": " << e.what();
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message_start)) << e.what();
        }
    }
}

// A file that ends inside its header has no size field to go by: its failure
// says that the header was being read.
TEST(AssetBundle, AFileEndingInsideItsHeaderNamesTheHeader) {
    const Bytes good = UnityFS::of(kEntries).bytes();
    try {
        // 7 + 1 + 4 + 5 + 1 + 10 + 1 = 29 bytes hold the strings and the version, so the file
        // stops exactly where the 8-byte file size should begin.
        load(Bytes(good.begin(), good.begin() + 29));
        ADD_FAILURE() << "loaded without failure";
    } catch (const FormatError& e) {
        // explain_failure appends the context of the failing step to the message, and the whole
        // text is compared, including indentation and line ends.
        EXPECT_EQ(explain_failure(e),
                  "Unexpected end of data: wanted 8 bytes at offset 29, got 0\n"
                  "  while reading the header of bundle 'test.bundle'\n");
    }
}

// Loads every bundle of the shared corpus and lists its nodes; UnityFS
// bundles also decode all of their blocks.
TEST(CorpusBundles, EveryBundleLoadsAndListsItsNodes) {
    const std::filesystem::path corpus = std::filesystem::path(GRAFTWELL_SHARED_DIR) / "corpus";
    // Skipping also leaves the test, so the iterator below is not created on a folder that does
    // not exist.
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    int bundles = 0;
    for (const auto& item : std::filesystem::directory_iterator(corpus)) {
        auto file = std::make_shared<FileStream>(item.path().string());
        const Bytes magic = file->read(8);
        // The same stream is passed on to the bundle, which has to begin at the signature, so the
        // eight bytes just read are rewound.
        file->seek(0);
        const std::string signature(magic.begin(), magic.end());
        // The explicit length keeps the terminator in the string: "UnityFS" has seven letters and
        // would otherwise not equal the eight bytes read. The other two signatures fill all eight.
        // Files that match none are passed over.
        if (signature != std::string("UnityFS\0", 8) && signature != "UnityRaw" && signature != "UnityWeb") continue;
        SCOPED_TRACE(item.path().filename().string());
        AssetBundle bundle(nullptr);
        ASSERT_NO_THROW(bundle.load(file));
        ++bundles;
        EXPECT_FALSE(bundle.assets.empty());
        std::cout << item.path().filename().string() << " " << repr(bundle) << " (format " << bundle.format_version
                  << ", " << repr(bundle.unity_version) << "):";
        for (const auto& asset : bundle.assets) std::cout << " " << repr(asset->name) << "@" << asset->base_offset();
        std::cout << "\n";
        // A null result means that there are no blocks to decode, so such bundles are done here.
        if (const auto* storage = bundle.block_storage()) {
            // Asking for everything from 0 to maxpos touches every block, and the length shows
            // that nothing was left out.
            EXPECT_EQ(static_cast<std::int64_t>(bundle.read_data(0, static_cast<std::size_t>(storage->maxpos)).size()),
                      storage->maxpos);
        }
    }
    // A corpus folder without a single recognised bundle must fail rather than pass with nothing
    // tested.
    EXPECT_GT(bundles, 0);
}
