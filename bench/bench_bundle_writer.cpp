// Writing a patched bundle of about 100 MB with LZ4HC blocks (the whole of
// cairn::write_bundle: laying out, reading the donor, compressing, writing,
// reading back and comparing) against compressing the same decoded bytes
// alone with liblz4 at the same level, in the same chunks, on as many
// threads. The CPU column is the whole process's CPU time, which the other
// work on a shared machine disturbs less than the wall-clock time. Peak
// memory is measured on graftwell-cli apply with the inputs that
// make_write_inputs writes (see the README).
#include <benchmark/benchmark.h>

#include <lz4hc.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "cairn/block_encoder.hpp"
#include "cairn/bundle_writer.hpp"
#include "cairn/compression.hpp"
#include "cairn/environment.hpp"
#include "remap/bundle_export.h"
#include "remap/emip_reader.h"
#include "write_inputs.hpp"

namespace {

struct Inputs {
    QTemporaryDir dir;
    WriteInputs files = makeWriteInputs(dir.path());
    EditList edits = readEmipPackage(files.package).editList();
    std::shared_ptr<cairn::AssetBundle> donor =
        cairn::load(std::make_shared<cairn::FileStream>(files.donor.toStdString()));
    std::string out = QDir(dir.path()).filePath("patched.bundle").toStdString();
    // The decoded data of the patched bundle: what the writer compresses.
    cairn::Bytes patched = [this] {
        cairn::write_bundle(*donor, bundleReplacements(edits), out);
        const auto written = cairn::load(std::make_shared<cairn::FileStream>(out));
        return written->read_data(0, static_cast<std::size_t>(written->block_storage()->maxpos));
    }();
};

const Inputs& inputs() {
    static const Inputs made;
    return made;
}

void setCounters(benchmark::State& state, const Inputs& in) {
    state.counters["MB/s"] =
        benchmark::Counter(double(in.patched.size()) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["decoded_MB"] = double(in.patched.size()) / 1e6;
}

// Both benchmarks: one and two threads, a few iterations of several seconds
// each, timed by the clock and by the whole process's CPU time.
void onOneAndTwoThreads(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(1)->Arg(2)->Iterations(3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

void BM_WriteBundleLz4hc(benchmark::State& state) {
    const Inputs& in = inputs();
    const cairn::Replacements replacements = bundleReplacements(in.edits);
    cairn::WriteOptions options;
    options.threads = unsigned(state.range(0));
    for (auto _ : state) {
        const cairn::WriteReport report = cairn::write_bundle(*in.donor, replacements, in.out, options);
        benchmark::DoNotOptimize(report.file_size);
    }
    setCounters(state, in);
}
BENCHMARK(BM_WriteBundleLz4hc)->Apply(onOneAndTwoThreads);

// The same bytes in the same 128 KiB chunks, LZ4HC at the same level, the
// chunks shared out among the threads.
void BM_Lz4hcAlone(benchmark::State& state) {
    const Inputs& in = inputs();
    const std::size_t chunk = cairn::BlockEncoder::lz4_chunk_size;
    const std::size_t chunks = (in.patched.size() + chunk - 1) / chunk;
    for (auto _ : state) {
        std::atomic<std::size_t> next = 0, stored = 0;
        {
            std::vector<std::jthread> threads;
            for (int t = 0; t < state.range(0); ++t) {
                threads.emplace_back([&] {
                    std::vector<char> work(static_cast<std::size_t>(LZ4_sizeofStateHC()));
                    std::vector<char> out(static_cast<std::size_t>(LZ4_compressBound(int(chunk))));
                    for (std::size_t i = next++; i < chunks; i = next++) {
                        const std::size_t size = std::min(chunk, in.patched.size() - i * chunk);
                        stored += std::size_t(LZ4_compress_HC_extStateHC(
                            work.data(), reinterpret_cast<const char*>(in.patched.data() + i * chunk), out.data(),
                            int(size), int(out.size()), cairn::Lz4Compressor::high_compression_level));
                    }
                });
            }
        }
        benchmark::DoNotOptimize(stored.load());
    }
    setCounters(state, in);
}
BENCHMARK(BM_Lz4hcAlone)->Apply(onOneAndTwoThreads);

}  // namespace
