// A model file as the parts. /0: reading a model of 100,000 triangles and
// encoding it into a donor mesh's layout, against assimp's bare read of the
// same file and tinygltf's (goal: at most 1.5 times the library's). The whole load with a model of 200
// meshes as the parts and a donor bundle of 200 meshes (/0), against the
// load of two bundles of the same size, that is a parts bundle as large as
// the model file with the same donor (goal: no slower): uncompressed (/2)
// and LZ4HC (/3), and beside them a parts bundle of the same 200 meshes
// (/1), far smaller than the model; and the model edits' encoding alone.
// The models are binary glTF files written by assimp's exporter, the
// bundles LZ4HC-compressed in 128 KiB chunks as the engine writes them
// unless said otherwise.
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "cairn/bundle_writer.hpp"
#include "cairn/environment.hpp"
#include "cairn/mesh_encoder.hpp"
#include "fixtures/gltf_text.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "fixtures/mech_bundle.hpp"
#include "model/model_file.hpp"
#include "model/tinygltf.hpp"
#include "remap/grfw_logger.h"
#include "remap/inventory.h"
#include "remap/load.h"
#include "remap/model_edits.h"

namespace {

constexpr std::uint32_t kLargeTriangles = 100000;
constexpr int kManyMeshes = 200;
// About a mech part's size: 3,136 vertices, 6,050 triangles.
constexpr std::uint32_t kPartTriangles = 6000;

// A grid with normals and a UV set, as a modelled part has them.
fixtures::FixtureMesh texturedGrid(std::uint32_t triangles, const std::string& name) {
    fixtures::FixtureMesh mesh = fixtures::grid_mesh(triangles);
    mesh.name = name;
    std::vector<cairn::Vector2> uvs;
    for (const cairn::Vector3& p : mesh.positions) {
        mesh.normals.push_back({0, 1, 0});
        uvs.push_back({p.x + 0.5f, p.z + 0.5f});
    }
    mesh.uvs = {uvs};
    return mesh;
}

// Writes the grids as one glTF scene, one named node each, through assimp's
// glb exporter.
void writeModel(const std::vector<fixtures::FixtureMesh>& meshes, const QString& folder, const std::string& file) {
    fixtures::GltfText gltf;
    std::vector<int> nodes;
    for (const fixtures::FixtureMesh& mesh : meshes) {
        std::vector<std::array<float, 3>> positions, normals;
        std::vector<std::array<float, 2>> uvs;
        for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
            positions.push_back({mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z});
            normals.push_back({mesh.normals[i].x, mesh.normals[i].y, mesh.normals[i].z});
            uvs.push_back({mesh.uvs[0][i].x, mesh.uvs[0][i].y});
        }
        const std::vector<std::uint16_t> indices(mesh.indices.begin(), mesh.indices.end());
        const int primitive = gltf.add_mesh({{.positions = gltf.add_vec3(positions),
                                              .normals = gltf.add_vec3(normals),
                                              .uvs = gltf.add_vec2(uvs),
                                              .indices = gltf.add_indices(indices)}});
        nodes.push_back(gltf.add_node(mesh.name, primitive));
    }
    gltf.set_roots(nodes);
    const std::string text = (folder + "/model.gltf").toStdString();
    gltf.write(text);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(text, 0);
    Assimp::Exporter exporter;
    if (!scene || exporter.Export(scene, "glb2", (folder.toStdString() + "/" + file)) != AI_SUCCESS)
        throw std::runtime_error("the model could not be written");
}

std::vector<fixtures::FixtureMesh> parts(const std::string& prefix, int count, std::uint32_t triangles) {
    std::vector<fixtures::FixtureMesh> meshes;
    for (int i = 0; i < count; ++i) meshes.push_back(texturedGrid(triangles, prefix + "_part" + std::to_string(i)));
    return meshes;
}

// Writes the meshes as a bundle compressed as given (by default as the
// engine compresses one), and gives its size in bytes.
std::uintmax_t writeBundle(const std::vector<fixtures::FixtureMesh>& meshes, const QString& file,
                           cairn::WriteCompression compression = cairn::WriteCompression::lz4hc) {
    const std::string plain = (file + ".plain").toStdString();
    fixtures::write_file(plain, fixtures::mesh_bundle(meshes));
    cairn::write_bundle(*cairn::load(std::make_shared<cairn::FileStream>(plain)), {}, file.toStdString(),
                        {.compression = compression});
    std::filesystem::remove(plain);
    return std::filesystem::file_size(file.toStdString());
}

// Writes a parts bundle of the same 200 mesh names whose file is about
// `bytes` long: each mesh's triangles scaled from a first try's size.
void writeBundleOfSize(std::uintmax_t bytes, const QString& file, cairn::WriteCompression compression) {
    const std::uintmax_t tried = writeBundle(parts("new", kManyMeshes, kPartTriangles), file, compression);
    const auto triangles = static_cast<std::uint32_t>(kPartTriangles * static_cast<double>(bytes) / tried);
    writeBundle(parts("new", kManyMeshes, triangles), file, compression);
}

struct LargeModel {
    QTemporaryDir dir;
    std::string model = dir.filePath("large.glb").toStdString();
    std::shared_ptr<cairn::AssetBundle> donor;

    LargeModel() {
        writeModel(parts("new", 1, kLargeTriangles), dir.path(), "large.glb");
        const std::string donorFile = dir.filePath("donor.bundle").toStdString();
        fixtures::write_file(donorFile, fixtures::mesh_bundle(parts("old", 1, 1000)));
        donor = cairn::load(std::make_shared<cairn::FileStream>(donorFile));
    }
    const cairn::ObjectInfo& donorMesh() const { return *donor->assets.front()->objects().begin(); }
};

const LargeModel& largeModel() {
    static const LargeModel inputs;
    return inputs;
}

struct ManyMeshes {
    QTemporaryDir dir;
    LoadRequest modelParts;
    // /1 the same meshes as a bundle; /2 and /3 bundles of the model file's
    // size, uncompressed and LZ4HC.
    std::array<LoadRequest, 3> bundleParts;

    ManyMeshes() {
        writeModel(parts("new", kManyMeshes, kPartTriangles), dir.path(), "parts.glb");
        const std::uintmax_t modelBytes = std::filesystem::file_size(dir.filePath("parts.glb").toStdString());
        writeBundle(parts("new", kManyMeshes, kPartTriangles), dir.filePath("parts.bundle"));
        writeBundleOfSize(modelBytes, dir.filePath("plain-sized.bundle"), cairn::WriteCompression::none);
        writeBundleOfSize(modelBytes, dir.filePath("lz4hc-sized.bundle"), cairn::WriteCompression::lz4hc);
        writeBundle(parts("old", kManyMeshes, kPartTriangles), dir.filePath("donor.bundle"));
        modelParts.partsBundle = dir.filePath("parts.glb");
        modelParts.donorBundle = dir.filePath("donor.bundle");
        // The fixture's donor holds meshes only, no weapon prefabs.
        modelParts.options.importWeapons = false;
        const std::array<QString, 3> bundles{"parts.bundle", "plain-sized.bundle", "lz4hc-sized.bundle"};
        for (std::size_t i = 0; i < bundles.size(); ++i) {
            bundleParts[i] = modelParts;
            bundleParts[i].partsBundle = dir.filePath(bundles[i]);
        }
    }
};

const ManyMeshes& manyMeshes() {
    static const ManyMeshes inputs;
    return inputs;
}

// /0 the large model, /1 the model of 200 meshes.
void BM_AssimpBareRead(benchmark::State& state) {
    const std::string file =
        state.range(0) == 0 ? largeModel().model : manyMeshes().modelParts.partsBundle.toStdString();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(file, 0);
        if (!scene) state.SkipWithError("assimp could not read the model");
        benchmark::DoNotOptimize(scene);
    }
}
BENCHMARK(BM_AssimpBareRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// tinygltf's bare read of the same files, the library that reads glTF for
// read_model: the file into memory, then parsed into a tinygltf::Model with
// no image decoded.
bool skipImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;
}

void BM_TinygltfBareRead(benchmark::State& state) {
    const std::string file =
        state.range(0) == 0 ? largeModel().model : manyMeshes().modelParts.partsBundle.toStdString();
    for (auto _ : state) {
        std::vector<unsigned char> bytes(std::filesystem::file_size(file));
        std::ifstream(file, std::ios::binary)
            .read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
        tinygltf::TinyGLTF loader;
        loader.SetImageLoader(&skipImage, nullptr);
        tinygltf::Model model;
        std::string error, warnings;
        if (!loader.LoadBinaryFromMemory(&model, &error, &warnings, bytes.data(), static_cast<unsigned>(bytes.size())))
            state.SkipWithError("tinygltf could not read the model");
        benchmark::DoNotOptimize(model.buffers.data());
    }
}
BENCHMARK(BM_TinygltfBareRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reading alone, to tell it from the encoding.
void BM_ReadModel(benchmark::State& state) {
    const LargeModel& in = largeModel();
    for (auto _ : state) {
        const model::ModelFile model = model::read_model(in.model);
        benchmark::DoNotOptimize(model.meshes.data());
    }
}
BENCHMARK(BM_ReadModel)->Unit(benchmark::kMillisecond)->UseRealTime();

// The 200-mesh model's read alone, to tell it from the rest of its load.
void BM_ReadModelOf200Meshes(benchmark::State& state) {
    const std::string file = manyMeshes().modelParts.partsBundle.toStdString();
    for (auto _ : state) {
        const model::ModelFile model = model::read_model(file);
        benchmark::DoNotOptimize(model.meshes.data());
    }
}
BENCHMARK(BM_ReadModelOf200Meshes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadModelAndEncode(benchmark::State& state) {
    const LargeModel& in = largeModel();
    for (auto _ : state) {
        const model::ModelFile model = model::read_model(in.model);
        const cairn::EncodedMesh encoded = cairn::encode_mesh_as(in.donorMesh(), model.meshes.front().geometry);
        benchmark::DoNotOptimize(encoded.data.data());
    }
}
BENCHMARK(BM_ReadModelAndEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

// /1 of the two above: in a process that has started a thread, as the
// window's load worker and the encoding of several meshes at once are. Once
// a process has a second thread, glibc's malloc takes its locks on every
// call for good, which slows assimp's many small allocations; the encoder
// spreading a mesh over the cores starts threads, so its figure is only
// fair against a bare read in the same kind of process.
void startAThread() {
    std::jthread([] {}).join();
}

void BM_AssimpBareReadThreaded(benchmark::State& state) {
    startAThread();
    BM_AssimpBareRead(state);
}
BENCHMARK(BM_AssimpBareReadThreaded)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadModelAndEncodeThreaded(benchmark::State& state) {
    startAThread();
    BM_ReadModelAndEncode(state);
}
BENCHMARK(BM_ReadModelAndEncodeThreaded)->Unit(benchmark::kMillisecond)->UseRealTime();

// /0 the model as the parts, /1 the bundle of the same meshes, /2 and /3
// a bundle of the model file's size, uncompressed and LZ4HC.
void BM_LoadOf200Meshes(benchmark::State& state) {
    const ManyMeshes& in = manyMeshes();
    const LoadRequest& request = state.range(0) == 0 ? in.modelParts : in.bundleParts.at(state.range(0) - 1);
    GrfwLogger logger{QString()};
    for (auto _ : state) {
        const std::optional<LoadResult> result = runLoad(request, logger, [](const QString&) {});
        if (!result || result->code != LoadResult::Success || result->editList->edits.size() != kManyMeshes) {
            state.SkipWithError("the load failed");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["parts_MB"] =
        static_cast<double>(std::filesystem::file_size(request.partsBundle.toStdString())) / 1e6;
}
BENCHMARK(BM_LoadOf200Meshes)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the load of the 200-mesh model does after the two inventories: the
// encoding of each model mesh into the donor mesh it replaces (from what
// the donor's inventory keeps of it, as the load keeps it), one edit per
// donor mesh, without the model's read and the bundle's load before it.
void BM_ModelEditsOf200Meshes(benchmark::State& state) {
    const ManyMeshes& in = manyMeshes();
    const std::shared_ptr<const Inventory> parts = Inventory::loadModel(in.modelParts.partsBundle, {});
    const std::shared_ptr<const Inventory> donor =
        Inventory::load(std::make_shared<cairn::FileStream>(in.modelParts.donorBundle.toStdString()),
                        {.keepBytes = true, .makeBlanks = true, .keepEncodingFields = true});
    QList<MeshEdit> edits;
    for (const MeshRecord& record : donor->records())
        edits.append({.donorName = record.name,
                      .partsName = QString(record.name).replace(QStringLiteral("old_"), QStringLiteral("new_")),
                      .pathId = record.pathId,
                      .typeId = record.typeId});
    for (auto _ : state) {
        QList<MeshEdit> encoded = edits;
        encodeModelEdits(encoded, *parts, *donor);
        if (encoded.front().bytes.isEmpty()) {
            state.SkipWithError("the edit was not encoded");
            break;
        }
        benchmark::DoNotOptimize(encoded);
    }
}
BENCHMARK(BM_ModelEditsOf200Meshes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
