// Encoding a 100,000-triangle model mesh into a donor mesh's layout: with
// every channel the donor stores supplied, and with normals and tangents
// made by the encoder, against decoding the same mesh.
#include <benchmark/benchmark.h>

#include "cairn/assetbundle.hpp"
#include "cairn/environment.hpp"
#include "cairn/mesh_encoder.hpp"
#include "cairn/mesh_geometry.hpp"
#include "cairn/whole_object.hpp"
#include "fixtures/mesh_fixture.hpp"

namespace {

constexpr std::uint32_t kTriangles = 100000;

// A donor of the 2020 layout storing positions, normals, tangents, colours
// and two UV sets.
const cairn::ObjectInfo& donor_object() {
    static const fixtures::LoadedMeshes bundle(
        fixtures::mesh_bundle({fixtures::cube_mesh(fixtures::MeshLayout::Unity2020_3)}));
    return bundle.object();
}

// The grid with UV set 0 and, when `complete`, every other channel of the
// donor.
cairn::MeshGeometry model(bool complete) {
    cairn::MeshGeometry mesh = fixtures::grid_mesh(kTriangles).geometry();
    std::vector<cairn::Vector2> uv;
    for (const auto& p : mesh.positions) uv.push_back({p.x + 0.5f, p.z + 0.5f});
    mesh.uvs = {uv, {}, uv};
    if (complete) {
        mesh.normals.assign(mesh.vertex_count(), {0, 1, 0});
        mesh.tangents.assign(mesh.vertex_count(), {1, 0, 0, -1});
        mesh.colors.assign(mesh.vertex_count(), {});
    }
    return mesh;
}

void EncodeSuppliedChannels(benchmark::State& state) {
    const cairn::MeshDonor donor(donor_object(), cairn::decode_whole(donor_object()));
    const cairn::MeshGeometry mesh = model(true);
    for (auto _ : state) benchmark::DoNotOptimize(cairn::encode_mesh_as(donor, mesh));
    state.counters["vertices"] = static_cast<double>(mesh.vertex_count());
}
BENCHMARK(EncodeSuppliedChannels)->Unit(benchmark::kMillisecond);

void EncodeMakingNormalsAndTangents(benchmark::State& state) {
    const cairn::MeshDonor donor(donor_object(), cairn::decode_whole(donor_object()));
    const cairn::MeshGeometry mesh = model(false);
    for (auto _ : state) benchmark::DoNotOptimize(cairn::encode_mesh_as(donor, mesh));
}
BENCHMARK(EncodeMakingNormalsAndTangents)->Unit(benchmark::kMillisecond);

// Decoding the encoded mesh again, the work the encoding is weighed
// against.
void DecodeEncoded(benchmark::State& state) {
    const cairn::MeshGeometry mesh = model(true);
    const cairn::Bytes data = cairn::encode_mesh_as(donor_object(), mesh).data;
    for (auto _ : state) benchmark::DoNotOptimize(fixtures::mesh_in_place_of(donor_object(), data));
}
BENCHMARK(DecodeEncoded)->Unit(benchmark::kMillisecond);

}  // namespace
