// A whole load of the remap engine (runLoad: blank file, parts and donor
// inventories, body and weapon steps) against decoding the same bundles'
// blocks alone, on two mech-like bundles of about 30 MB each with LZ4HC
// blocks (/0) and on two bundles of 20,000 small meshes each (/1). The files
// lie in a temporary directory and are read through the page cache, as the
// program reads them. And the two ways the load makes the records of the
// 20,000 small meshes from their stored bytes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include "remap/load.h"
#include "cairn/class_ids.hpp"
#include "cairn/environment.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cairn/selected_fields.hpp"
#include "load_inputs.hpp"
#include "remap/grfw_logger.h"

namespace {

// The inputs in a temporary folder. Building the bundles takes far more
// memory than loading them: a child process builds them, so that the peak
// resident size of this process is the loads' own.
struct Inputs : LoadInputs {
    QTemporaryDir dir;

    explicit Inputs(LoadCase which) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
        const pid_t child = fork();
        if (child == 0) {
            const LoadInputs made = makeLoadInputs(dir.path(), which);
            const double sizes[2] = {made.fileBytes, made.meshBytes};
            _exit(write(pipeEnds[1], sizes, sizeof sizes) == sizeof sizes ? 0 : 1);
        }
        double sizes[2] = {0, 0};
        int status = 0;
        if (read(pipeEnds[0], sizes, sizeof sizes) != sizeof sizes || waitpid(child, &status, 0) != child ||
            status != 0)
            throw std::runtime_error("building the bundles failed");
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        request = loadRequestIn(dir.path());
        fileBytes = sizes[0];
        meshBytes = sizes[1];
    }
};

// The inputs of the benchmark's case, made on first use.
const Inputs& inputs(const benchmark::State& state) {
    if (state.range(0) == 0) {
        static const Inputs mech(LoadCase::Mech);
        return mech;
    }
    static const Inputs many(LoadCase::ManyMeshes);
    return many;
}

double peakResidentMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void setCounters(benchmark::State& state, const Inputs& in) {
    state.counters["file_MB/s"] = benchmark::Counter(in.fileBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["mesh_MB/s"] = benchmark::Counter(in.meshBytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["files_MB"] = in.fileBytes / 1e6;
    state.counters["mesh_MB"] = in.meshBytes / 1e6;
    state.counters["peak_RSS_MB"] = peakResidentMegabytes();
}

void BM_WholeLoad(benchmark::State& state) {
    const Inputs& in = inputs(state);
    GrfwLogger logger{QString()};
    double packageBytes = 0;
    for (auto _ : state) {
        const std::optional<LoadResult> result = runLoad(in.request, logger, [](const QString&) {});
        if (!result || result->code != LoadResult::Success) {
            state.SkipWithError("the load failed");
            break;
        }
        packageBytes = 0;
        for (const MeshEdit& edit : result->editList->edits) packageBytes += double(edit.bytes.size());
        benchmark::DoNotOptimize(result);
    }
    setCounters(state, in);
    // The mesh data the package carries: the peak memory is measured against it.
    state.counters["package_MB"] = packageBytes / 1e6;
}
BENCHMARK(BM_WholeLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Loads both bundles and reads every asset file's bytes once, in 1 MiB
// reads: the block decoding that any load must do.
void BM_BlockDecodingOnly(benchmark::State& state) {
    const Inputs& in = inputs(state);
    constexpr std::int64_t kChunk = std::int64_t{1} << 20;
    cairn::Bytes chunk;
    for (auto _ : state) {
        for (const QString& path : {in.request.partsBundle, in.request.donorBundle}) {
            auto bundle = cairn::load(std::make_shared<cairn::FileStream>(path.toStdString()));
            for (const auto& asset : bundle->assets) {
                for (std::int64_t at = 0; at < asset->readable_size(); at += kChunk)
                    asset->read_at(at, static_cast<std::size_t>(std::min(kChunk, asset->readable_size() - at)), chunk);
                benchmark::DoNotOptimize(chunk.data());
            }
        }
    }
    setCounters(state, in);
}
BENCHMARK(BM_BlockDecodingOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The name, stream path and outline of each of the 20,000 small meshes of
// the parts bundle, from its stored bytes read beforehand: from its decoded
// fields (/0), or straight from the bytes (/1).
void BM_MeshRecords(benchmark::State& state) {
    static const Inputs many(LoadCase::ManyMeshes);
    const auto bundle = cairn::load(std::make_shared<cairn::FileStream>(many.request.partsBundle.toStdString()));
    std::vector<std::pair<const cairn::ObjectInfo*, cairn::SharedBytes>> meshes;
    for (const auto& asset : bundle->assets)
        for (const cairn::ObjectInfo& info : asset->objects())
            if (info.class_id == cairn::class_ids::mesh) meshes.emplace_back(&info, info.shared_stored());
    for (auto _ : state) {
        cairn::SelectedFields fields(cairn::outline_fields());
        cairn::MeshSummarizer summarizer;
        for (const auto& [info, stored] : meshes) {
            if (state.range(0) == 0)
                benchmark::DoNotOptimize(cairn::outline_mesh(*info, fields.decode(*info, stored)));
            else
                benchmark::DoNotOptimize(summarizer.summarize(*info, stored));
        }
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(meshes.size()));
}
BENCHMARK(BM_MeshRecords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
