/*
 * These tests drive ArchiveBlockStorage, which shows a run of separately compressed blocks as one
 * seekable stream of decoded bytes. Each case builds blocks with the fixtures and lays their
 * stored bytes after a short filler. It then seeks and reads in decoded positions and compares the
 * result with the source patterns. A recording stream under the storage logs where each file read
 * starts, so the tests can tell a block loaded from the file from one still in memory. Building a
 * storage already loads its first non-empty block, so read counts start at one and a bad first
 * block fails during construction.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "cairn/assetbundle.hpp"
#include "cairn/decompression.hpp"
#include "cairn/errors.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/failure.hpp"

using namespace cairn;
using fixtures::fs_block;
using fixtures::FsBlock;

namespace {

// A file in memory that records where each read starts.
class RecordingStream final : public ByteStream {
public:
    explicit RecordingStream(Bytes bytes) : inner_(std::move(bytes)) {}
    std::size_t read_into(std::uint8_t* dst, std::size_t n) override {
        // The position is taken before the inner read moves it, so the entry is the start of the
        // read. Seeks are forwarded unrecorded, which lets a test count loads by the size of this
        // list.
        reads.push_back(inner_.tell());
        return inner_.read_into(dst, n);
    }
    void seek(std::int64_t offset, int whence) override { inner_.seek(offset, whence); }
    std::int64_t tell() const override { return inner_.tell(); }
    std::int64_t size() const override { return inner_.size(); }
    std::vector<std::int64_t> reads;

private:
    MemoryStream inner_;
};

// A base other than zero exposes code that forgets to add it: with 7, the first block's stored
// bytes start at file offset 7 while its decoded position is 0.
constexpr std::int64_t kBasepos = 7;

// Distinct contents for every block, so that a misplaced read shows.
Bytes pattern(std::size_t size, unsigned seed) {
    Bytes out(size);
    // The shifted term keeps the pattern from repeating every 256 bytes. With seed 1, byte 0 is 37
    // and byte 256 is 37 + 1792 + 8, which is 45 after the cast; without the shift both would be
    // 37.
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(seed * 37 + i * 7 + (i >> 5));
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

FsBlock with_sizes(FsBlock block, std::int32_t uncompressed_size) {
    // Only the declared decoded size changes. The stored bytes and their compressed size stay, so
    // the block claims more or less than it really decodes to.
    block.uncompressed_size = uncompressed_size;
    return block;
}

struct Storage {
    std::shared_ptr<RecordingStream> file;
    std::shared_ptr<ArchiveBlockStorage> storage;
};

// A file of kBasepos filler bytes and then the blocks' stored bytes, the
// last `cut` of them missing, and a storage over it. The recording file
// copies every read; with `in_memory` a MemoryStream stands in for it, whose
// bytes the storage decodes in place.
Storage make_storage(const std::vector<FsBlock>& blocks, bool in_memory = false, std::size_t cut = 0) {
    Bytes bytes(kBasepos, 0xEE);
    std::vector<ArchiveBlockInfo> infos;
    for (const auto& b : blocks) {
        bytes.insert(bytes.end(), b.stored.begin(), b.stored.end());
        infos.emplace_back(b.uncompressed_size, b.compressed_size, b.flags);
    }
    // The cut comes after the block infos are filled in, so they still declare the full stored
    // sizes and the file ends before the last block does.
    bytes.resize(bytes.size() - cut);
    // This takes a copy of the bytes, which must happen before the move below. When the memory
    // stream is used, the recording file is still returned but sees no reads, so its list stays
    // empty.
    auto file = std::make_shared<RecordingStream>(bytes);
    std::shared_ptr<ByteStream> source = file;
    if (in_memory) source = std::make_shared<MemoryStream>(std::move(bytes));
    // The storage takes the stream's current position as its base, so this seek has to come before
    // the construction.
    source->seek(kBasepos, 0);
    auto storage = std::make_shared<ArchiveBlockStorage>(std::move(infos), source);
    return {file, storage};
}

// Passes only if the call throws Kind, or a type derived from it, with a message that starts as
// given. An exception of another type is not caught here and fails the test through the framework.
template <typename Kind, typename F>
void expect_failure(F&& f, const std::string& message_start) {
    try {
        f();
        ADD_FAILURE() << "expected a failure starting " << message_start;
    } catch (const Kind& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(message_start)) << e.what();
    }
}

// The two patterns have no byte value in common (37, 44, ... 100 against 74, 81, ... 102), so even
// a single byte served from the wrong block is noticed.
const Bytes kTen = pattern(10, 1);
const Bytes kFive = pattern(5, 2);

}  // namespace

TEST(ArchiveBlockStorage, PlacesBlocksByStoredAndDecodedOffsetsAndNeverLoadsEmptyBlocks) {
    // The empty block claims LZHAM: loading it would fail.
    FsBlock empty{0, 3, static_cast<std::int16_t>(CompressionType::LZHAM), {1, 2, 3}};
    const FsBlock first = fs_block(CompressionType::LZ4, kTen);
    // The decoded sizes are 10, 0 and 5, so maxpos is 15. The empty block starts and ends at
    // position 10, hence that position belongs to the third block, yet its 3 stored bytes still
    // push the third block's file offset along.
    auto [file, storage] = make_storage({first, empty, fs_block(CompressionType::NONE, kFive)});
    EXPECT_EQ(storage->maxpos, 15);
    EXPECT_EQ(storage->basepos, kBasepos);
    // Construction alone has loaded the first block, with one read at the base.
    EXPECT_EQ(file->reads, std::vector<std::int64_t>{kBasepos});

    storage->seek(10);
    EXPECT_EQ(file->reads.back(), kBasepos + first.compressed_size + 3);
    EXPECT_EQ(storage->read(5), kFive);
    storage->seek(0);
    EXPECT_EQ(storage->read(), join({kTen, kFive}));
}

TEST(ArchiveBlockStorage, ReadAcrossBlocksContinuesInTheNextBlock) {
    auto [file, storage] =
        make_storage({fs_block(CompressionType::LZMA, kTen), fs_block(CompressionType::LZ4HC, kFive)});
    storage->seek(6);
    const Bytes all = join({kTen, kFive});
    // From position 6 the first block gives its last 4 bytes and the second gives 4 more, which
    // leaves the position at 14 with block 1 held.
    EXPECT_EQ(storage->read(8), Bytes(all.begin() + 6, all.begin() + 14));
    EXPECT_EQ(storage->tell(), 14);
    EXPECT_EQ(storage->held_block(), 1u);
}

TEST(ArchiveBlockStorage, ReadsStopAtMaxposWithoutFailing) {
    struct Case {
        std::int64_t offset;
        int whence;
        std::size_t size;
        std::size_t expected;
    };
    // With 15 decoded bytes in all, the cases are a read of 20 from position 10 that gets the last
    // 5, a read at the end, a read of zero bytes, and a seek beyond the end, which is accepted and
    // reads nothing.
    for (const Case c : {Case{10, 0, 20, 5}, Case{0, 2, 4, 0}, Case{3, 0, 0, 0}, Case{40, 0, 1, 0}}) {
        auto [file, storage] =
            make_storage({fs_block(CompressionType::NONE, kTen), fs_block(CompressionType::LZ4, kFive)});
        storage->seek(c.offset, c.whence);
        EXPECT_EQ(storage->read(c.size).size(), c.expected) << "seek " << c.offset << "/" << c.whence;
    }
    auto [file, storage] = make_storage({fs_block(CompressionType::NONE, kTen)});
    storage->seek(0, 2);
    EXPECT_EQ(storage->tell(), 10);
    // The end lies in no block, so seeking there lets go of the block loaded at construction.
    EXPECT_FALSE(storage->held_block().has_value());
}

TEST(ArchiveBlockStorage, SeeksInsideTheHeldBlockLoadNothingAndReturningToARecentOneReadsNothing) {
    auto [file, storage] = make_storage({fs_block(CompressionType::LZ4, kTen), fs_block(CompressionType::NONE, kFive)});
    storage->seek(0);
    storage->seek(3);
    EXPECT_EQ(file->reads.size(), 1u);

    storage->seek(12);
    // A relative seek from 12 lands on 8, back in the first block. The count stays at two, one
    // load for each block, because the first is still kept in memory.
    storage->seek(-4, 1);
    EXPECT_EQ(storage->tell(), 8);
    EXPECT_EQ(file->reads.size(), 2u);
    EXPECT_EQ(storage->read(2), Bytes(kTen.begin() + 8, kTen.end()));
}

TEST(ArchiveBlockStorage, FlagBitsAboveTheCompressionKindAreIgnored) {
    // The kind takes the low six bits, so 0x40 is the lowest bit outside it. The last value sets
    // the sign bit, which makes the flags negative: with LZMA they become -32767, and the kind
    // must still come out as 1.
    for (const std::int16_t extra : {0x40, 0x100, -0x8000}) {
        FsBlock block = fs_block(CompressionType::LZMA, kTen);
        block.flags |= extra;
        auto [file, storage] = make_storage({block});
        EXPECT_EQ(storage->read(), kTen) << "flags " << block.flags;
    }
}

TEST(ArchiveBlockStorage, LzmaPropertiesByteSelectsLcLpPb) {
    // The second 3000 bytes repeat the first, which offers matches at distance 3000, still within
    // the smallest dictionary of 4096 bytes used below.
    const Bytes data = join({pattern(3000, 5), pattern(3000, 5), pattern(700, 9)});
    struct Case {
        fixtures::LzmaOptions options;
        int expected_byte;
    };
    // The properties byte packs the three settings as (pb * 5 + lp) * 9 + lc. The usual lc=3,
    // lp=0, pb=2 gives 93, or 0x5D; the end marker and the dictionary size leave that byte alone.
    const Case cases[] = {
        {{.lc = 3, .lp = 0, .pb = 2}, 0x5D},
        {{.lc = 0, .lp = 0, .pb = 0}, 0x00},
        {{.lc = 1, .lp = 3, .pb = 4}, (4 * 5 + 3) * 9 + 1},
        {{.lc = 0, .lp = 4, .pb = 1}, (1 * 5 + 4) * 9},
        {{.lc = 3, .lp = 0, .pb = 2, .end_marker = true}, 0x5D},
        {{.lc = 3, .lp = 0, .pb = 2, .dictionary_size = 4096}, 0x5D},
    };
    for (const auto& c : cases) {
        const Bytes stored = fixtures::lzma_block(data, c.options);
        ASSERT_EQ(stored[0], c.expected_byte);
        FsBlock block{static_cast<std::int32_t>(data.size()), static_cast<std::int32_t>(stored.size()),
                      static_cast<std::int16_t>(CompressionType::LZMA), stored};
        auto [file, storage] = make_storage({block});
        EXPECT_EQ(storage->read(), data) << "properties byte " << c.expected_byte;
    }
}

TEST(ArchiveBlockStorage, ShortBlockFailsWithEndOfDataAfterTheBytesThatExist) {
    const Bytes ninety = pattern(90, 3);
    for (const auto kind : {CompressionType::NONE, CompressionType::LZ4, CompressionType::LZMA}) {
        auto [file, storage] = make_storage({with_sizes(fs_block(kind, ninety), 100)});
        // From 85 there are 5 real bytes before the data ends at 90. The read fails because the
        // block declares 100, but the position has moved past the bytes that exist.
        storage->seek(85);
        EXPECT_EQ(fixtures::failure([&] { storage->read(20); }),
                  "EndOfDataError: Block 0 of " + repr(storage->name()) +
                      " holds 90 decoded bytes, fewer than the 100 it declares")
            << repr(kind);
        EXPECT_EQ(storage->tell(), 90) << repr(kind);
    }
}

TEST(ArchiveBlockStorage, StoredBytesCutShortByTheFileEndDecodeWhatWasRead) {
    for (const bool in_memory : {false, true}) {
        // Six of the ten stored bytes are left. An uncompressed block can still serve those six
        // before failing, so construction succeeds and the error comes from the read.
        auto [file, storage] = make_storage({fs_block(CompressionType::NONE, kTen)}, in_memory, 4);
        EXPECT_THROW(storage->read(10), EndOfDataError) << (in_memory ? "in memory" : "file");
        EXPECT_EQ(storage->tell(), 6);
        // A truncated LZ4 block cannot be decoded at all, so this one fails already while the
        // storage is built.
        EXPECT_THROW(make_storage({fs_block(CompressionType::LZ4, pattern(1000, 6))}, in_memory, 4), FormatError);
    }
}

TEST(ArchiveBlockStorage, DecodedDataNeverSpillsIntoTheNextBlock) {
    // Blocks that hold more than their declared 10 bytes: the surplus lies
    // at positions that belong to the next block.
    const Bytes fifteen = pattern(15, 4);
    for (const auto kind : {CompressionType::NONE, CompressionType::LZMA}) {
        auto [file, storage] =
            make_storage({with_sizes(fs_block(kind, fifteen), 10), fs_block(CompressionType::NONE, kFive)});
        // The read takes exactly 10 bytes from the first block and then 5 from the second; the 5
        // surplus bytes must be dropped.
        EXPECT_EQ(storage->read(15), join({Bytes(fifteen.begin(), fifteen.begin() + 10), kFive})) << repr(kind);
    }
}

TEST(ArchiveBlockStorage, HugeDeclaredSizeReservesOnlyWhatTheDataHolds) {
    for (const auto kind : {CompressionType::NONE, CompressionType::LZ4, CompressionType::LZMA}) {
        auto [file, storage] = make_storage({with_sizes(fs_block(kind, kTen), INT32_MAX)});
        // The end of the stream follows the declared size, not the decoded one. Reading past the
        // 10 real bytes is therefore still inside the block, and counts as missing data instead of
        // a normal end.
        EXPECT_EQ(storage->maxpos, INT32_MAX);
        EXPECT_EQ(storage->read(10), kTen) << repr(kind);
        EXPECT_THROW(storage->read(1), EndOfDataError) << repr(kind);
    }
}

TEST(ArchiveBlockStorage, BadBlocksFailWhenLoaded) {
    auto block = [](std::int16_t flags, Bytes stored, std::int32_t uncompressed = 10) {
        return FsBlock{uncompressed, static_cast<std::int32_t>(stored.size()), flags, stored};
    };
    Bytes lzma_bad_properties = fixtures::lzma_block(kTen);
    // 255 unpacks to lc = 255 % 9 = 3, then 28 % 5 = 3 for lp and 28 / 5 = 5 for pb, which is
    // above the LZMA limit of 4.
    lzma_bad_properties[0] = 0xFF;
    Bytes lzma_bad_data = fixtures::lzma_block(kTen);
    lzma_bad_data[5] = 0xFF;  // the range coder's first byte must be zero
    const std::int16_t lzma = 1, lz4 = 2;
    struct Case {
        const char* what;
        FsBlock block;
        bool unsupported;
        std::string message_start;
    };
    // In the corrupt LZ4 block, the token 0xF0 and the byte 1 announce 16 literals, but a single
    // byte follows. The last case is valid LZ4 whose 100 bytes do not fit the 50 it declares.
    const Case cases[] = {
        {"kind 5", block(5, kTen), false, "5 is not a valid CompressionType"},
        {"kind 63", block(63, kTen), false, "63 is not a valid CompressionType"},
        {"LZHAM", block(4, kTen), true, "Unimplemented compression method: <CompressionType.LZHAM: 4>"},
        {"LZMA shorter than its header", block(lzma, {0x5D, 0, 0, 1}), false, "LZMA block of 4 stored bytes"},
        {"LZMA bad properties", block(lzma, lzma_bad_properties), false,
         "Cannot decode LZMA data with lc=3, lp=3, pb=5"},
        {"LZMA bad data", block(lzma, lzma_bad_data), false, "Cannot decode LZMA data: corrupt data"},
        {"LZ4 corrupt", block(lz4, {0xF0, 1, 2}), false, "Corrupt LZ4 block"},
        {"LZ4 needs more room", block(lz4, fixtures::lz4_block(pattern(100, 1)), 50), false, "Corrupt LZ4 block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // No read is needed to trigger the error, since building the storage loads its only block.
        auto make = [&] { make_storage({c.block}); };
        if (c.unsupported)
            expect_failure<UnsupportedError>(make, c.message_start);
        else
            expect_failure<FormatError>(make, c.message_start);
    }
}

TEST(ArchiveBlockStorage, BlockThatFailsToLoadNeverServesThePreviousBlocksData) {
    auto [file, storage] = make_storage({fs_block(CompressionType::NONE, kTen), FsBlock{10, 3, 2, {0xF0, 1, 2}}});
    EXPECT_EQ(storage->read(10), kTen);
    // Position 10 starts the corrupt block. After the failed load no block counts as held, so a
    // second read tries again and fails again and does not fall back on the first block's bytes.
    EXPECT_THROW(storage->read(1), FormatError);
    EXPECT_FALSE(storage->held_block().has_value());
    EXPECT_THROW(storage->read(1), FormatError);
    storage->seek(2);
    EXPECT_EQ(storage->read(1), Bytes{kTen[2]});
    // Here the seek itself loads the block and throws. The read after it must fail too, although
    // the first block was served just before.
    EXPECT_THROW(storage->seek(12), FormatError);
    EXPECT_THROW(storage->read(1), FormatError);
}

TEST(ArchiveBlockStorage, ImpossibleBlockSizesFailBeforeAnythingIsRead) {
    struct Case {
        std::int32_t uncompressed, compressed;
        std::string message_start;
    };
    // These sizes are refused by the constructor. The last one claims 1 << 30 stored bytes in a
    // file of 17, and checking it against the file size catches it before the claim is acted on.
    for (const Case& c : {Case{-1, 10, "Block 0 has a negative size (uncompressed -1, compressed 10)"},
                          Case{10, -1, "Block 0 has a negative size (uncompressed 10, compressed -1)"},
                          Case{10, 1 << 30, "Block 0 stores 1073741824 bytes, more than the whole file"}}) {
        FsBlock block{c.uncompressed, c.compressed, 0, kTen};
        expect_failure<FormatError>([&] { make_storage({block}); }, c.message_start);
    }
}

TEST(ArchiveBlockStorage, NegativeSeekFailsAndLeavesNothingToRead) {
    auto [file, storage] = make_storage({fs_block(CompressionType::NONE, kTen)});
    EXPECT_THROW(storage->seek(-1), FormatError);
    // The position keeps the bad value after the failed seek, so reads go on failing until a valid
    // seek replaces it.
    EXPECT_EQ(storage->tell(), -1);
    EXPECT_THROW(storage->read(1), FormatError);
    storage->seek(5);
    EXPECT_EQ(storage->read(1), Bytes{kTen[5]});
    // The position is 6 by now, so adding INT64_MAX would overflow a signed 64-bit offset; this
    // has to be reported as an error and must not wrap round.
    EXPECT_THROW(storage->seek(INT64_MAX, 1), FormatError);
}

TEST(ArchiveBlockStorage, MixedBlocksReadBackExactlyInAnyPattern) {
    // The fixed seed makes a failing position repeatable. The generator runs on through both
    // passes, so the in-memory storage is tried at other positions than the file.
    std::mt19937 random(42);
    Bytes data(300'000);
    // Each 4096-byte stretch draws on sixteen neighbouring values, one step higher than the
    // stretch before. The largest possible sum is 15 + 73 = 88, so nothing is lost in the cast.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(random() % 16 + (i / 4096));
    const auto file_bytes = fixtures::UnityFS::of(
        {{"all", data}}, 9000,
        {CompressionType::NONE, CompressionType::LZ4, CompressionType::LZMA, CompressionType::LZ4HC});
    for (const bool in_memory : {false, true}) {
        SCOPED_TRACE(in_memory ? "in memory" : "file");
        auto [file, storage] = make_storage(file_bytes.blocks, in_memory);
        BinaryReader reader(storage);

        Bytes sequential;
        for (Bytes chunk; !(chunk = reader.read(4096)).empty();)
            sequential.insert(sequential.end(), chunk.begin(), chunk.end());
        EXPECT_EQ(sequential, data);

        for (int i = 0; i < 200; ++i) {
            const std::size_t at = random() % data.size();
            const std::size_t size = random() % 20000;
            reader.seek(static_cast<std::int64_t>(at));
            const Bytes got = reader.read(size);
            // A read may run past the end of the data, so the expected range is clipped there, as
            // the storage is expected to do.
            ASSERT_EQ(got, Bytes(data.begin() + at, data.begin() + std::min(data.size(), at + size)))
                << at << "+" << size;
        }
    }
}

TEST(ArchiveBlockStorage, DecodedCapacityIsBoundedByWhatTheStoredBytesCanDecodeTo) {
    // The buffer a block decodes into is reserved at this size before
    // decoding, so a few hostile bytes must never claim a large one.
    struct Case {
        std::int16_t kind;
        std::int32_t declared;
        std::size_t stored;
        std::size_t capacity;
    };
    const std::size_t gib = std::size_t{1} << 30;
    // Uncompressed data can give no more than is stored, so 40 stored bytes cap a declared 100.
    // For LZ4 the bound is 255 per stored byte (10 give 2550), and for LZMA 16384 (10 give
    // 163840). The compressed kinds are also capped at 1 GiB, which the uncompressed kind may
    // exceed, and a negative declared size gives 0.
    for (const Case c :
         {Case{0, 100, 40, 40}, Case{0, 40, 100, 40}, Case{0, INT32_MAX, gib + 1, gib + 1}, Case{2, 100, 1, 100},
          Case{2, INT32_MAX, 10, 2550}, Case{3, INT32_MAX, gib, gib}, Case{1, 100, 1, 100},
          Case{1, INT32_MAX, 10, 163840}, Case{1, INT32_MAX, 1 << 20, gib}, Case{1, -5, 10, 0}}) {
        // The info's own compressed size is 0 here, so the result has to come from the stored
        // count passed to the call.
        const ArchiveBlockInfo info(c.declared, 0, c.kind);
        EXPECT_EQ(info.decoded_capacity(c.stored), c.capacity)
            << "kind " << c.kind << ", declared " << c.declared << ", stored " << c.stored;
    }
}

TEST(ArchiveBlockStorage, SharedRunsKeepTheirBlockAndNeverCrossBlocks) {
    auto [file, storage] = make_storage({fs_block(CompressionType::LZ4, kTen), fs_block(CompressionType::LZMA, kFive),
                                         fs_block(CompressionType::LZ4, kTen)});
    storage->seek(2);
    const auto run = storage->read_shared(6);
    ASSERT_TRUE(run.has_value());
    EXPECT_EQ(storage->tell(), 8);
    // The next block may not decode into the memory that the run still shows.
    storage->seek(15);
    storage->seek(0);
    EXPECT_EQ(*run, SharedBytes(Bytes(kTen.begin() + 2, kTen.begin() + 8)));
    // A slice takes an offset within the run and a length. The run starts at position 2, so
    // slice(1, 2) shows positions 3 and 4.
    EXPECT_EQ(run->slice(1, 2), SharedBytes(Bytes(kTen.begin() + 3, kTen.begin() + 5)));

    // Bytes in two blocks, or past the end, are not in one piece anywhere.
    storage->seek(8);
    // Only 2 bytes are left in the first block, so 4 cannot be shown in one piece. The refusal
    // leaves the position at 8, where an ordinary copying read could still start.
    EXPECT_FALSE(storage->read_shared(4).has_value());
    EXPECT_EQ(storage->tell(), 8);
    storage->seek(25);
    EXPECT_FALSE(storage->read_shared(1).has_value());
}

TEST(ArchiveBlockStorage, ABlockThatARunHoldsIsShownAgainWithoutDecodingAndAFreedOneIsDecodedAnew) {
    auto [file, storage] = make_storage({fs_block(CompressionType::LZ4, kTen), fs_block(CompressionType::LZ4, kFive)});
    auto held = storage->read_shared(4);
    ASSERT_TRUE(held.has_value());
    storage->seek(10);
    // The count is taken once the second block is loaded, so any increase after this point can
    // only come from going back to the first.
    const auto reads = file->reads.size();
    // Back in the first block while the run holds it: the same memory, and
    // nothing read from the file.
    storage->seek(0);
    const auto again = storage->read_shared(4);
    EXPECT_EQ(file->reads.size(), reads);
    // Comparing addresses, not contents, proves that the block was shown again and not decoded
    // into a fresh buffer with equal bytes.
    EXPECT_EQ(again->data(), held->data());

    // Freed, its memory holds the next block decoded; the first block is
    // then decoded anew, never shown from memory that holds another block.
    held.reset();
    storage->seek(10);
    storage->seek(0);
    EXPECT_EQ(*again, SharedBytes(Bytes(kTen.begin(), kTen.begin() + 4)));
}

TEST(ArchiveBlockStorage, ReadsGoingBackAndForthBetweenBlocksDecodeEachOnce) {
    auto [file, storage] = make_storage({fs_block(CompressionType::LZ4, kTen), fs_block(CompressionType::LZ4, kFive)});
    storage->seek(10);
    EXPECT_EQ(storage->read(5), kFive);
    const auto reads = file->reads.size();
    // Each round enters the first block by a seek and the second by reading on from position 10,
    // so both ways of changing blocks have to find the decoded bytes in memory.
    for (int round = 0; round < 3; ++round) {
        storage->seek(0);
        EXPECT_EQ(storage->read(10), kTen);
        EXPECT_EQ(storage->read(5), kFive);
    }
    EXPECT_EQ(file->reads.size(), reads);
}

TEST(ArchiveBlockStorage, BlocksTooLargeToKeepAreReadAgainOnReturn) {
    // 3 MiB is above the size that the storage keeps once it moves on to another block, unlike the
    // small blocks of the test before.
    const Bytes large = pattern(3 << 20, 3);
    auto [file, storage] =
        make_storage({fs_block(CompressionType::NONE, large), fs_block(CompressionType::NONE, kFive)});
    storage->seek(std::int64_t(large.size()));
    const auto reads = file->reads.size();
    storage->seek(0);
    // Only an increase is required, so the test does not fix how many reads one load takes.
    EXPECT_GT(file->reads.size(), reads);
    EXPECT_EQ(storage->read(4), Bytes(large.begin(), large.begin() + 4));
}

TEST(ArchiveBlockStorage, ABlockWhoseMemoryNowHoldsAnotherIsDecodedAnew) {
    auto [file, storage] = make_storage({fs_block(CompressionType::LZ4, kTen), fs_block(CompressionType::LZ4, kFive)});
    // The run is a temporary that dies with this statement, so nothing outside the storage holds
    // the first block's memory when the second is loaded. The checks below look at contents only
    // and leave open whether the first block is decoded again.
    EXPECT_TRUE(storage->read_shared(4).has_value());  // handed out and freed at once
    storage->seek(10);
    EXPECT_EQ(storage->read(5), kFive);
    storage->seek(0);
    EXPECT_EQ(storage->read(10), kTen);
}
