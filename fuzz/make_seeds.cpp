// Writes the seed corpora of the fuzz targets with the project's fixture
// writer: usage  make_seeds OUTPUT_DIR  (one subfolder per target).
#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <tuple>

#include "fixtures/bundle_writer.hpp"
#include "fixtures/gltf_text.hpp"
#include "fixtures/mech_bundle.hpp"
#include "fixtures/mech_demo.hpp"
#include "fixtures/mesh_fixture.hpp"
#include "fixtures/texture_fixture.hpp"
#include "fixtures/serialized_writer.hpp"
#include "model/gltf_writer.hpp"
#include "model/model_file.hpp"
#include "remap/byte_arrays.h"
#include "remap/emip_writer.h"
#include "remap/job.h"

namespace {

namespace fs = std::filesystem;
using cairn::Bytes;
using fixtures::CompressionType;

constexpr std::int32_t kMeshClass = 43;

// A mech with two meshes and a weapon prefab whose renderer names its part.
fixtures::MechBundle sample_mech(CompressionType compression) {
    fixtures::MechBundle mech;
    mech.compression = compression;
    mech.meshes = {{"body_mesh", {4, 6, 1, 0}}, {"gun_mesh", {3, 3, 1, 0}}};
    mech.weapons = {{"chrPrfWeap_gun", "assets/weapons/chrprfweap_gun.prefab", {{"gun_part", "gun_mesh"}}}};
    return mech;
}

// A serialized file of `format` with the mech's types and objects.
Bytes serialized_seed(std::uint32_t format) {
    fixtures::SerializedFile file = sample_mech(CompressionType::NONE).serialized_file();
    file.format = format;
    file.endian = format < 9 ? fixtures::Endian::Big : fixtures::Endian::Little;
    return file.build();
}

// The type metadata target's input: a byte naming format and byte order,
// then the serialized file from its type metadata on.
Bytes types_seed(std::uint32_t format) {
    const Bytes file = serialized_seed(format);
    const std::size_t header = format >= 9 ? 20 : 16;
    Bytes seed{static_cast<std::uint8_t>(format | (format < 9 ? 0x80 : 0))};
    seed.insert(seed.end(), file.begin() + static_cast<std::ptrdiff_t>(header), file.end());
    return seed;
}

// Bundles in every container, block compression and directory layout.
std::vector<std::pair<std::string, Bytes>> bundle_seeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    for (const auto& [name, kind] : {std::pair{"stored", CompressionType::NONE},
                                     {"lz4hc", CompressionType::LZ4HC},
                                     {"lzma", CompressionType::LZMA}})
        seeds.emplace_back(std::string("mech-") + name, sample_mech(kind).bytes());

    const Bytes asset = sample_mech(CompressionType::NONE).asset_bytes();
    const std::vector<fixtures::Entry> entries = {{"CAB-mech", asset}, {"CAB-mech.resS", Bytes(64, 7)}};
    fixtures::UnityFS at_end = fixtures::UnityFS::of(entries, 512, {CompressionType::LZ4, CompressionType::NONE});
    at_end.format_version = 7;
    at_end.directory_at_end = true;
    at_end.pad_before_blocks = true;
    at_end.directory_compression = CompressionType::LZ4;
    seeds.emplace_back("unityfs-v7-directory-at-end", at_end.bytes());

    fixtures::RawBundle raw;
    raw.entries = {{"CAB-mech", asset}};
    seeds.emplace_back("unityraw", raw.bytes());
    fixtures::RawBundle web = raw;
    web.signature = "UnityWeb";
    seeds.emplace_back("unityweb-lzma", web.bytes());
    web.xz_body = true;
    seeds.emplace_back("unityweb-xz", web.bytes());
    return seeds;
}

void write_seed(const fs::path& dir, const std::string& name, const Bytes& bytes) {
    fs::create_directories(dir);
    fixtures::write_file(dir / name, bytes);
}

// Packages for the demo's donor bundle, written by the package writer: none
// of its meshes edited; every one replaced by the next one's data (all
// decode by the donor's tree); and every one blanked by the demo's blank
// mesh, with the mod's texts and a donor path in a game folder.
void write_package_seeds(const fs::path& dir) {
    fs::create_directories(dir);
    const fixtures::MechBundle donor = fixtures::demo_donor_bundle();
    std::vector<fixtures::BuiltObject> meshes;
    for (const fixtures::BuiltObject& object : donor.objects())
        if (object.type_id == kMeshClass) meshes.push_back(object);
    const QString asset = QString::fromStdString(donor.asset_name);
    const QString donor_path = QStringLiteral("/nonexistent-fuzz-dir/game/oldmech_donor.bundle");
    EditList none{asset, {}}, swapped{asset, {}}, blanked{asset, {}};
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const fixtures::BuiltObject& mesh = meshes[i];
        swapped.edits.append({.pathId = mesh.path_id,
                              .typeId = mesh.type_id,
                              .bytes = byteArrayOf(meshes[(i + 1) % meshes.size()].data)});
        blanked.edits.append(
            {.pathId = mesh.path_id, .typeId = mesh.type_id, .bytes = byteArrayOf(fixtures::demo_blank_mesh())});
    }
    const auto write = [&](const char* name, const EditList& list, const emipformat::PackageInfo& info) {
        writeEmipFile(list, donor_path, QString::fromStdString((dir / name).string()), info);
    };
    write("none.emip", none, {});
    write("swapped.emip", swapped, {});
    write("blanked.emip", blanked,
          {.modName = QStringLiteral("Fuzz mech"),
           .author = QStringLiteral("seed"),
           .description = QStringLiteral("every mesh blanked"),
           .recordedDonorPath = QStringLiteral("game/oldmech_donor.bundle")});
}

// Jobs, written by the job writer: one with every field set, hand changes
// of each kind and paths beside and outside its folder, and one of the
// defaults.
void write_job_seeds(const fs::path& dir) {
    fs::create_directories(dir);
    const QString folder = QString::fromStdString(dir.string());
    Job full;
    full.request = {.partsBundle = folder + "/parts.bundle",
                    .donorBundle = "/nonexistent-fuzz-dir/game/donor.bundle",
                    .blankFile = folder + "/blank.dat",
                    .options = {.blankExplodes = true, .importBody = false}};
    full.modName = QStringLiteral("Fuzz mech");
    full.gameFolder = QStringLiteral("/nonexistent-fuzz-dir/game");
    full.packageFile = folder + "/out/mod.emip";
    full.bundleFile = folder + "/out/donor.bundle";
    full.compression = cairn::WriteCompression::keep;
    full.handChanges = {{JobHandChange::Paired, "old_head", -7262818426914443922, "new_arm", QString("new_head")},
                        {JobHandChange::Blanked, "old_arm", 3, {}, std::nullopt},
                        {JobHandChange::Removed, "old_leg", 4, {}, QString("new_leg")}};
    full.donor = FileFingerprint{8022, QString(64, 'a')};
    full.edits = {{"old_head", -7262818426914443922, QString("new_arm"), QString(64, 'b')},
                  {"old_arm", 3, std::nullopt, QString(64, 'c')}};
    writeJob(full, QString::fromStdString((dir / "full.graftwell").string()));
    writeJob(Job{}, QString::fromStdString((dir / "defaults.graftwell").string()));
}

// glTF models in text: an object of two primitives with normals, UVs and
// tangents moved by its node, a strip, and a mesh skinned to its child;
// and the first as binary, written back by the program's own glTF writer.
void write_gltf_seeds(const fs::path& dir) {
    fs::create_directories(dir);
    const std::vector<std::array<float, 3>> triangle{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    fixtures::GltfText parts;
    const int indices = parts.add_indices({0, 1, 2});
    const int mesh = parts.add_mesh({{.positions = parts.add_vec3(triangle),
                                      .normals = parts.add_vec3({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}),
                                      .uvs = parts.add_vec2({{0, 1}, {1, 1}, {0, 0}}),
                                      .tangents = parts.add_vec4({{1, 0, 0, 1}, {1, 0, 0, 1}, {1, 0, 0, 1}}),
                                      .indices = indices,
                                      .material = 0},
                                     {.positions = parts.add_vec3(triangle), .material = 1}});
    const int strip = parts.add_mesh({{.positions = parts.add_vec3({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}})}});
    parts.json()["meshes"][strip]["primitives"][0]["mode"] = 5;
    parts.set_roots({parts.add_node("new_head", mesh, {1, 2, 3}), parts.add_node("new_strip", strip)});
    parts.write(dir / "parts.gltf");

    // Skinned to one joint, its child, without inverse bind matrices.
    fixtures::GltfText skinned;
    const int arm = skinned.add_mesh({{.positions = skinned.add_vec3(triangle),
                                       .joints = skinned.add_joints({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
                                       .weights = skinned.add_vec4({{1, 0, 0, 0}, {0.5f, 0, 0, 0}, {1, 0, 0, 0}})}});
    skinned.json()["skins"] = {{{"joints", {1}}}};
    skinned.add_node("new_arm", arm, {0, 0, 0}, {1}, 0);
    skinned.add_node("bone", -1, {0, 1, 0});
    skinned.set_roots({0});
    skinned.write(dir / "skinned.gltf");

    const auto binary = model::gltf_bytes(model::read_model(dir / "parts.gltf").meshes, model::GltfContainer::Binary);
    write_seed(dir, "parts.glb", Bytes(binary.begin(), binary.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds OUTPUT_DIR\n";
        return 2;
    }
    const fs::path out = argv[1];
    const auto bundles = bundle_seeds();
    for (const auto& [name, bytes] : bundles) {
        write_seed(out / "bundle", name, bytes);
        write_seed(out / "objects", name, bytes);
        write_seed(out / "inventory", name, bytes);
    }
    // Meshes with geometry in each way the engine stores it.
    for (const auto& [name, layout, storage] :
         {std::tuple{"mesh-5.6-compressed", fixtures::MeshLayout::Unity5_6, fixtures::VertexStorage::Compressed},
          std::tuple{"mesh-2018.4-inline", fixtures::MeshLayout::Unity2018_4, fixtures::VertexStorage::Inline},
          std::tuple{"mesh-2020.3-streamed", fixtures::MeshLayout::Unity2020_3, fixtures::VertexStorage::Streamed}}) {
        fixtures::FixtureMesh mesh = fixtures::cube_mesh(layout);
        mesh.storage = storage;
        write_seed(out / "objects", name, fixtures::mesh_bundle({mesh}));
    }
    // Textures: an uncompressed one kept in the object, a DXT1 one streamed.
    const cairn::Bytes picture(4 * 8 * 8, 0x5A);
    write_seed(
        out / "objects", "texture-inline-and-streamed",
        fixtures::texture_bundle({{.name = "kept",
                                   .width = 8,
                                   .height = 8,
                                   .image = fixtures::stored_pixels(fixtures::TextureFormat::RGBA32, 8, 8, picture)},
                                  {.name = "streamed",
                                   .format = static_cast<std::int32_t>(fixtures::TextureFormat::DXT1),
                                   .width = 8,
                                   .height = 8,
                                   .image = cairn::Bytes(32, 0x33),
                                   .streamed = true}}));
    write_package_seeds(out / "package");
    write_job_seeds(out / "job");
    write_gltf_seeds(out / "gltf");
    for (const std::uint32_t format : {5u, 8u, 9u, 10u, 12u, 14u, 15u, 17u}) {
        write_seed(out / "objects", "serialized-format-" + std::to_string(format), serialized_seed(format));
        write_seed(out / "types", "format-" + std::to_string(format), types_seed(format));
    }
    return 0;
}
