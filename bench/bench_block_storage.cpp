// Sequential reading of a 50 MiB UnityFS block storage in 4 KiB reads,
// against decoding the same blocks with the compression library alone. The
// bundle lies in memory, so both sides measure decoding and not the disk; the
// "file" variant reads it through a FileStream (from the page cache), as the
// program does.
#include <benchmark/benchmark.h>

#include <lz4.h>
#include <lzma.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>

#include "cairn/assetbundle.hpp"
#include "fixtures/bundle_writer.hpp"

using namespace cairn;

namespace {

// 52,428,800 decoded bytes, which is 400 blocks of kChunkedBlockSize; one such block spans 32
// reads of kReadSize.
constexpr std::size_t kTotalSize = std::size_t{50} << 20;
constexpr std::size_t kReadSize = 4096;
constexpr std::size_t kChunkedBlockSize = std::size_t{128} << 10;  // the engine's LZ4 chunk size

// Compressible but not trivial: words drawn from a small random vocabulary,
// mixed with runs of noise.
Bytes sample_data() {
    // The fixed seed gives the same bytes on every run, so results can be compared between runs.
    std::mt19937 random(7);
    std::vector<Bytes> words(512);
    for (auto& w : words) {
        // Word lengths run from 4 to 16 bytes, since the remainder is 0 to 12.
        w.resize(4 + random() % 13);
        for (auto& b : w) b = static_cast<std::uint8_t>(random());
    }
    Bytes data;
    // The last append can pass kTotalSize by at most 15 bytes; the spare 64 keep it from
    // reallocating, and the final resize cuts the excess off.
    data.reserve(kTotalSize + 64);
    while (data.size() < kTotalSize) {
        if (random() % 8 == 0) {
            for (int i = 0; i < 8; ++i) data.push_back(static_cast<std::uint8_t>(random()));
        } else {
            const Bytes& w = words[random() % words.size()];
            data.insert(data.end(), w.begin(), w.end());
        }
    }
    data.resize(kTotalSize);
    return data;
}

struct StoredBundle {
    std::shared_ptr<const Bytes> file;  // the blocks' stored bytes back to back
    std::vector<ArchiveBlockInfo> infos;
};

// Builds each combination of compression and block size once and keeps it until exit. The returned
// reference stays valid while further combinations are added, because a std::map does not move its
// elements.
const StoredBundle& stored_bundle(CompressionType kind, std::size_t block_size) {
    static std::map<std::pair<CompressionType, std::size_t>, StoredBundle> cache;
    auto& entry = cache[{kind, block_size}];
    if (!entry.file) {
        // Shared by all combinations, so their ratios and speeds refer to the same decoded bytes.
        static const Bytes data = sample_data();
        const auto layout = fixtures::UnityFS::of({{"data", data}}, block_size, {kind});
        Bytes file;
        for (const auto& b : layout.blocks) {
            file.insert(file.end(), b.stored.begin(), b.stored.end());
            // Infos follow the order of the stored bytes; the decoders below find a block's start
            // only by adding up the compressed sizes before it.
            entry.infos.emplace_back(b.uncompressed_size, b.compressed_size, b.flags);
        }
        entry.file = std::make_shared<const Bytes>(std::move(file));
    }
    return entry;
}

// The stored bytes written to a temporary file, removed at exit.
class StoredFile {
public:
    explicit StoredFile(const Bytes& bytes)
        : path_((std::filesystem::temp_directory_path() / "cairn_bench_blocks.bin").string()) {
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        // fclose is checked too, because buffered bytes may reach the file only then and a full
        // disk would show up there.
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
            throw std::runtime_error("cannot write " + path_);
    }
    ~StoredFile() { std::filesystem::remove(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::shared_ptr<ByteStream> memory_source(const StoredBundle& bundle) {
    return std::make_shared<MemoryStream>(bundle.file);
}

std::shared_ptr<ByteStream> file_source(const StoredBundle& bundle) {
    // Written on the first call from that call's bundle and reused afterwards, whatever bundle is
    // passed later. A second layout read from a file would need a file of its own.
    static const StoredFile file(*bundle.file);
    return std::make_shared<FileStream>(file.path());
}

void report(benchmark::State& state, const StoredBundle& bundle) {
    // Throughput counts decoded bytes, not stored ones, on both sides of the comparison; "ratio"
    // is decoded over stored size, so 2 means the blocks take half the space.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kTotalSize));
    state.counters["ratio"] = static_cast<double>(kTotalSize) / static_cast<double>(bundle.file->size());
}

void BM_StorageSequentialRead(benchmark::State& state, CompressionType kind, std::size_t block_size,
                              std::shared_ptr<ByteStream> (*source)(const StoredBundle&) = memory_source) {
    const StoredBundle& bundle = stored_bundle(kind, block_size);
    std::uint8_t buffer[kReadSize];
    for (auto _ : state) {
        // Storage and source are made anew inside the timed loop, so each iteration reads from the
        // first byte; for the file variant, opening the stream is timed as well.
        ArchiveBlockStorage storage(bundle.infos, source(bundle));
        std::size_t total = 0;
        // A read of 0 bytes marks the end and stops the loop.
        while (const std::size_t n = storage.read_into(buffer, kReadSize)) {
            benchmark::DoNotOptimize(buffer);
            total += n;
        }
        if (total != kTotalSize) throw std::runtime_error("short read");
    }
    report(state, bundle);
}

// The lower bound for the storage: the same blocks decoded one after another into one reused
// buffer. LZ4HC differs from LZ4 only in how it compresses, so the ordinary LZ4 decoder reads it.
void BM_Lz4Alone(benchmark::State& state, CompressionType kind, std::size_t block_size) {
    const StoredBundle& bundle = stored_bundle(kind, block_size);
    Bytes out(block_size);
    for (auto _ : state) {
        const auto* src = reinterpret_cast<const char*>(bundle.file->data());
        for (const auto& block : bundle.infos) {
            const int n = LZ4_decompress_safe(src, reinterpret_cast<char*>(out.data()), block.compressed_size,
                                              static_cast<int>(out.size()));
            // A negative result means malformed input; comparing with the expected size catches
            // that and a short block alike.
            if (n != block.uncompressed_size) throw std::runtime_error("LZ4 decode failed");
            benchmark::DoNotOptimize(out.data());
            src += block.compressed_size;
        }
    }
    report(state, bundle);
}

// With `fresh_output`, every block is decoded into newly allocated memory, as
// a storage must do for the single block of a newly loaded bundle.
void BM_LzmaAlone(benchmark::State& state, CompressionType kind, std::size_t block_size, bool fresh_output = false) {
    const StoredBundle& bundle = stored_bundle(kind, block_size);
    Bytes out(block_size);
    for (auto _ : state) {
        const std::uint8_t* src = bundle.file->data();
        for (const auto& block : bundle.infos) {
            // The temporary takes over the old buffer and frees it at the end of this statement,
            // so the cost of new memory falls within the timing.
            if (fresh_output) Bytes(block_size).swap(out);
            // A block starts with 5 header bytes: one packs lc, lp and pb as (pb * 5 + lp) * 9 +
            // lc, four give the dictionary size, lowest byte first. For 93, lc = 93 % 9 = 3, lp =
            // 10 % 5 = 0 and pb = 93 / 45 = 2.
            const std::uint8_t p = src[0];
            lzma_options_lzma options{};
            options.lc = p % 9u;
            options.lp = p / 9u % 5u;
            options.pb = p / 45u;
            options.dict_size = static_cast<std::uint32_t>(src[1] | src[2] << 8 | src[3] << 16 | src[4] << 24);
            // The raw decoder reads no container header, so it needs the options spelled out here;
            // the LZMA_VLI_UNKNOWN entry ends the filter list.
            const lzma_filter filters[] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
            lzma_stream stream = LZMA_STREAM_INIT;
            if (lzma_raw_decoder(&stream, filters) != LZMA_OK) throw std::runtime_error("LZMA init failed");
            stream.next_in = src + 5;
            stream.avail_in = static_cast<std::size_t>(block.compressed_size) - 5;
            stream.next_out = out.data();
            stream.avail_out = static_cast<std::size_t>(block.uncompressed_size);
            const lzma_ret code = lzma_code(&stream, LZMA_RUN);
            // LZMA_OK alone only says that progress was made. The block is complete when its
            // output space is full, with or without an end marker having been read.
            const bool complete = (code == LZMA_OK || code == LZMA_STREAM_END) && stream.avail_out == 0;
            // Comes before the throw so that the decoder's memory is released on failure too.
            lzma_end(&stream);
            if (!complete) throw std::runtime_error("LZMA decode failed");
            benchmark::DoNotOptimize(out.data());
            src += block.compressed_size;
        }
    }
    report(state, bundle);
}

}  // namespace

BENCHMARK_CAPTURE(BM_StorageSequentialRead, lz4hc_128k, CompressionType::LZ4HC, kChunkedBlockSize)
    ->Unit(benchmark::kMillisecond);
// Same blocks as the benchmark above, so the difference in time is the cost of reading through a
// FileStream.
BENCHMARK_CAPTURE(BM_StorageSequentialRead, lz4hc_128k_file, CompressionType::LZ4HC, kChunkedBlockSize, file_source)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Lz4Alone, lz4hc_128k, CompressionType::LZ4HC, kChunkedBlockSize)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StorageSequentialRead, lzma_128k, CompressionType::LZMA, kChunkedBlockSize)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LzmaAlone, lzma_128k, CompressionType::LZMA, kChunkedBlockSize)->Unit(benchmark::kMillisecond);
// The engine's LZMA bundles hold one block for all their data.
BENCHMARK_CAPTURE(BM_StorageSequentialRead, lzma_one_block, CompressionType::LZMA, kTotalSize)
    ->Unit(benchmark::kMillisecond);
// Decodes all 50 MiB into a buffer that is reused from one iteration to the next.
BENCHMARK_CAPTURE(BM_LzmaAlone, lzma_one_block, CompressionType::LZMA, kTotalSize)->Unit(benchmark::kMillisecond);
// Differs from the one above only in allocating the output for each block, which shows how much of
// the storage's time new memory can explain.
BENCHMARK_CAPTURE(BM_LzmaAlone, lzma_one_block_fresh_output, CompressionType::LZMA, kTotalSize, true)
    ->Unit(benchmark::kMillisecond);
