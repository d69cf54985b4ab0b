// Decoding a mesh and drawing its preview: the work of showing one row's
// mesh in the window, for a 100,000-triangle mesh at 512 × 512 pixels.
#include <benchmark/benchmark.h>

#include "cairn/assetbundle.hpp"
#include "cairn/environment.hpp"
#include "cairn/mesh_geometry.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "preview/mesh_preview.h"

namespace {

constexpr std::uint32_t kTriangles = 100000;
const QSize kPreviewSize(512, 512);

const cairn::ObjectInfo& grid_object() {
    static const auto bundle = cairn::load(
        std::make_shared<cairn::MemoryStream>(fixtures::mesh_bundle({fixtures::grid_mesh(kTriangles)}), "grid.bundle"));
    return *bundle->assets.front()->objects().find(1);
}

void DecodeAndDraw(benchmark::State& state) {
    const cairn::ObjectInfo& object = grid_object();
    for (auto _ : state) {
        const cairn::MeshGeometry mesh = cairn::decode_mesh(object);
        benchmark::DoNotOptimize(preview::renderPreview(preview::PreviewMesh(mesh), kPreviewSize));
    }
    state.counters["triangles"] = static_cast<double>(cairn::decode_mesh(object).triangle_count());
}
BENCHMARK(DecodeAndDraw)->Unit(benchmark::kMillisecond);

void Decode(benchmark::State& state) {
    const cairn::ObjectInfo& object = grid_object();
    for (auto _ : state) benchmark::DoNotOptimize(cairn::decode_mesh(object));
}
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);

// What the view repeats while the mouse drags: a new direction, same mesh.
void Redraw(benchmark::State& state) {
    const preview::PreviewMesh mesh(cairn::decode_mesh(grid_object()));
    float yaw = 0;
    for (auto _ : state) benchmark::DoNotOptimize(preview::renderPreview(mesh, kPreviewSize, {yaw += 5, 25, 1}));
}
BENCHMARK(Redraw)->Unit(benchmark::kMillisecond);

}  // namespace
