// Decoding every object of a mesh-heavy bundle: a few hundred meshes of the
// default Mesh tree, with vertex data, index buffers, sub-meshes, bind poses
// and bone hashes of realistic sizes, in LZ4 chunks as the engine writes them.
// Against it: reading each object's raw bytes only (block decoding and the
// copy), so that the difference is the time spent outside block decoding.
// Then the way back: encoding the decoded meshes again, and making the
// generated blank of each mesh.
#include <benchmark/benchmark.h>

#include <map>
#include <random>

#include "cairn/blank_mesh.hpp"
#include "cairn/environment.hpp"
#include "cairn/object_encoder.hpp"
#include "cairn/object_info.hpp"
#include "cairn/type.hpp"
#include "fixtures/bundle_writer.hpp"
#include "fixtures/serialized_writer.hpp"

using namespace cairn;
using fixtures::ByteWriter;

namespace {

constexpr std::int32_t kMeshClass = 43;
constexpr int kMeshCount = 300;
constexpr std::size_t kChunkSize = std::size_t{128} << 10;  // the engine's LZ4 chunk size

// Element counts of one mesh's arrays, by the name of the field holding them.
std::map<std::string, std::uint32_t> mesh_counts(int index) {
    const std::uint32_t vertices = 1500 + static_cast<std::uint32_t>(index * 37 % 6000);
    constexpr std::uint32_t vertex_stride = 56;  // position, normal, tangent, uv, bone weights
    constexpr std::uint32_t index_bytes = 2;
    return {{"m_SubMeshes", 3},
            {"m_BindPose", 40},
            {"m_BoneNameHashes", 40},
            {"m_Channels", 14},
            {"m_IndexBuffer", vertices * 3 * index_bytes},
            {"m_DataSize", vertices * vertex_stride}};
}

// Writes data for a tree as it lays it out: numbers, and arrays with the
// counts given by the name of the field holding them (empty otherwise).
class MeshWriter {
public:
    MeshWriter(std::map<std::string, std::uint32_t> counts, std::string name)
        : counts_(std::move(counts)), name_(std::move(name)) {}

    Bytes write(const TypeTree& root) {
        write_node(root);
        return std::move(out_.bytes);
    }

private:
    void write_node(const TypeTree& node) {
        const std::string_view type = string_bytes(node.type);
        const std::string_view name = string_bytes(node.name);
        bool align = node.post_align();
        if (type == "bool" || type == "UInt8" || type == "SInt8") {
            out_.u8(1);
        } else if (type == "SInt16" || type == "UInt16") {
            out_.u16(1);
        } else if (type == "int" || type == "SInt32" || type == "unsigned int" || type == "UInt32") {
            out_.u32(random_());
        } else if (type == "SInt64" || type == "UInt64") {
            out_.u64(random_());
        } else if (type == "float") {
            out_.align().f32(0.5f);
        } else if (type == "double") {
            out_.align().f64(0.5);
        } else if (type == "string") {
            const std::string text = name == "m_Name" ? name_ : "";
            out_.u32(static_cast<std::uint32_t>(text.size())).raw(text);
            align = align || node.children.front().post_align();
        } else if (const TypeTree* array = node.is_array           ? &node
                                           : node.children.empty() ? nullptr
                                                                   : &node.children[0];
                   array && array->is_array) {
            align = align || array->post_align();
            write_array(*array, name);
        } else {
            for (const auto& child : node.children) write_node(child);
        }
        if (align) out_.align();
    }

    void write_array(const TypeTree& array, std::string_view field) {
        const auto found = counts_.find(std::string(field));
        const std::uint32_t count = found == counts_.end() ? 0 : found->second;
        out_.u32(count);
        const TypeTree& element = array.children.at(1);
        const std::string_view type = string_bytes(element.type);
        if (type == "UInt8" || type == "char") {
            // Vertices and indices repeat with variations, which LZ4 finds.
            Bytes pattern(64);
            for (auto& byte : pattern) byte = static_cast<std::uint8_t>(random_());
            for (std::uint32_t i = 0; i < count; ++i)
                out_.u8(i % 8 == 0 ? static_cast<std::uint8_t>(random_()) : pattern[i % pattern.size()]);
            return;
        }
        for (std::uint32_t i = 0; i < count; ++i) write_node(element);
    }

    std::map<std::string, std::uint32_t> counts_;
    std::string name_;
    std::mt19937 random_{11};
    ByteWriter out_;
};

struct MeshBundle {
    std::shared_ptr<AssetBundle> bundle;
    std::int64_t total_bytes = 0;
};

const MeshBundle& mesh_bundle(CompressionType kind) {
    static std::map<CompressionType, MeshBundle> cache;
    MeshBundle& entry = cache[kind];
    if (entry.bundle) return entry;

    const TypeTree& mesh_tree = *TypeMetadata::default_().type_trees.at(kMeshClass);
    fixtures::SerializedFile file;
    file.has_type_trees = false;  // objects take the default Mesh tree
    file.types = {{.class_id = kMeshClass}};
    for (int i = 0; i < kMeshCount; ++i) {
        Bytes data = MeshWriter(mesh_counts(i), "mech_part_" + std::to_string(i)).write(mesh_tree);
        file.objects.push_back({.path_id = i + 1, .type_index = 0, .data = std::move(data)});
    }
    const Bytes bytes = fixtures::UnityFS::of({{"CAB-meshes", file.build()}}, kChunkSize, {kind}).bytes();
    entry.bundle = cairn::load(std::make_shared<MemoryStream>(bytes, "meshes.bundle"));
    for (const auto& object : entry.bundle->assets.front()->objects()) entry.total_bytes += object.size;
    return entry;
}

void count_work(benchmark::State& state, const MeshBundle& meshes) {
    state.SetItemsProcessed(state.iterations() * kMeshCount);
    state.SetBytesProcessed(state.iterations() * meshes.total_bytes);
}

// Block decoding and copying alone: each object's raw bytes, as the remap
// engine copies them.
void BM_ReadObjectBytes(benchmark::State& state) {
    const MeshBundle& meshes = mesh_bundle(static_cast<CompressionType>(state.range(0)));
    Asset& asset = *meshes.bundle->assets.front();
    for (auto _ : state) {
        for (const auto& object : asset.objects()) benchmark::DoNotOptimize(object.stored_bytes());
    }
    count_work(state, meshes);
}

// Full decoding of every object into values and wrappers.
void BM_DecodeObjects(benchmark::State& state) {
    const MeshBundle& meshes = mesh_bundle(static_cast<CompressionType>(state.range(0)));
    Asset& asset = *meshes.bundle->assets.front();
    for (auto _ : state)
        for (const auto& object : asset.objects()) benchmark::DoNotOptimize(object.read());
    count_work(state, meshes);
}

// Naming every object's type, as the inventory does for every object.
void BM_NameObjects(benchmark::State& state) {
    Asset& asset = *mesh_bundle(CompressionType::LZ4).bundle->assets.front();
    for (auto _ : state)
        for (const auto& object : asset.objects()) benchmark::DoNotOptimize(object.type());
    state.SetItemsProcessed(state.iterations() * kMeshCount);
}

// Encoding every decoded object back into its bytes.
void BM_EncodeObjects(benchmark::State& state) {
    const MeshBundle& meshes = mesh_bundle(CompressionType::LZ4);
    Asset& asset = *meshes.bundle->assets.front();
    std::vector<ObjectValue> values;
    for (const auto& object : asset.objects()) values.push_back(object.read());
    const TypeTree& tree = *asset.objects().begin()->type_tree();
    for (auto _ : state)
        for (const auto& value : values) benchmark::DoNotOptimize(encode_object(tree, value));
    count_work(state, meshes);
}

// The generated blank of every mesh: reading and decoding it whole,
// emptying it and encoding the blank.
void BM_MakeBlankMeshes(benchmark::State& state) {
    const MeshBundle& meshes = mesh_bundle(CompressionType::LZ4);
    Asset& asset = *meshes.bundle->assets.front();
    for (auto _ : state)
        for (const auto& object : asset.objects()) benchmark::DoNotOptimize(make_blank_mesh(object));
    count_work(state, meshes);
}

}  // namespace

BENCHMARK(BM_ReadObjectBytes)
    ->Arg(static_cast<int>(CompressionType::LZ4))
    ->Arg(static_cast<int>(CompressionType::NONE))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeObjects)
    ->Arg(static_cast<int>(CompressionType::LZ4))
    ->Arg(static_cast<int>(CompressionType::NONE))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameObjects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncodeObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MakeBlankMeshes)->Unit(benchmark::kMillisecond);
