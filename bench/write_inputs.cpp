/*
 * Writes a donor bundle of equal body meshes, then a package that replaces every fifth of them
 * with one larger mesh. The edits are taken from the same in-memory donor that was written, so
 * their path ids match the file.
 */
#include "write_inputs.hpp"

#include <QDir>

#include "cairn/environment.hpp"
#include "fixtures/mech_bundle.hpp"
#include "remap/byte_arrays.h"
#include "remap/edit_list.h"
#include "remap/emip_writer.h"

namespace {

// The replacements: larger meshes, so that every later object moves.
constexpr fixtures::MeshGeometry kNewGeometry{11000, 33000, 4, 20};
constexpr int kMeshes = 185;
constexpr int kReplacedEvery = 5;
constexpr qint32 kMeshType = 43;

fixtures::MechBundle mech(const std::string& prefix, fixtures::MeshGeometry geometry, int meshes) {
    fixtures::MechBundle bundle;
    bundle.asset_name = "CAB-" + prefix;
    for (int i = 0; i < meshes; ++i) bundle.meshes.push_back({prefix + "_part" + std::to_string(i), geometry});
    return bundle;
}

}  // namespace

WriteInputs makeWriteInputs(const QString& directory) {
    WriteInputs inputs{QDir(directory).filePath("donor.bundle"), QDir(directory).filePath("patch.emip"), 0};
    const fixtures::MechBundle donor = mech("old", fixtures::kBodyPartGeometry, kMeshes);
    const cairn::Bytes bytes = donor.bytes();
    fixtures::write_file(inputs.donor.toStdString(), bytes);
    // Loads the written file back to learn the extent of its block storage, which is the decoded
    // size and not the size on disk.
    inputs.donorBytes =
        double(cairn::load(std::make_shared<cairn::FileStream>(inputs.donor.toStdString()))->block_storage()->maxpos);

    // Kept in a variable because newMesh below refers into it.
    const auto newMeshes = mech("new", kNewGeometry, 1).objects();
    const cairn::Bytes& newMesh = newMeshes.at(1).data;
    EditList list{QString::fromStdString(donor.asset_name), {}};
    int mesh = 0;
    for (const auto& object : donor.objects()) {
        // The counter moves on for meshes alone, as the type test stops the expression first.
        // Meshes 0, 5, 10 and so on to 180 get an edit, 37 of the 185.
        if (object.type_id != kMeshType || mesh++ % kReplacedEvery) continue;
        list.edits.append(MeshEdit{{}, {}, object.path_id, object.type_id, byteArrayOf(newMesh)});
    }
    writeEmipFile(list, inputs.donor, inputs.package);
    return inputs;
}
