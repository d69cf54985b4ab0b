#include "load_inputs.hpp"

#include <QDir>

#include <string>

#include "fixtures/mech_bundle.hpp"

namespace {

constexpr fixtures::MeshGeometry kWeaponGeometry{2000, 6000, 1, 0};
constexpr int kBodyMeshes = 84;
constexpr int kWeapons = 8;
constexpr int kMeshClassId = 43;

fixtures::MechBundle mech(const std::string& prefix, bool withPrefabs) {
    fixtures::MechBundle bundle;
    bundle.asset_name = "CAB-" + prefix;
    for (int i = 0; i < kBodyMeshes; ++i)
        bundle.meshes.push_back(
            {prefix + "_part" + std::to_string(i) + (i % 3 == 0 ? "_dmg" : ""), fixtures::kBodyPartGeometry});
    for (int i = 0; i < kWeapons; ++i) {
        const std::string weapon = prefix + "_leftarm_gun" + std::to_string(i) + "_eh1";
        bundle.meshes.push_back({weapon, kWeaponGeometry});
        if (withPrefabs)
            bundle.weapons.push_back(
                {"chrPrfWeap_" + prefix + "_leftarm_gun" + std::to_string(i) + "_eh1", "", {{weapon, weapon}}});
    }
    return bundle;
}

}  // namespace

LoadRequest loadRequestIn(const QString& folder) {
    const QDir dir(folder);
    LoadRequest request;
    request.partsBundle = dir.filePath("parts.bundle");
    request.donorBundle = dir.filePath("donor.bundle");
    request.blankFile = dir.filePath("blank.dat");
    return request;
}

LoadInputs makeLoadInputs(const QString& folder) {
    LoadInputs inputs;
    inputs.request = loadRequestIn(folder);
    for (const auto& [bundle, path] : {std::pair{mech("new", false), inputs.request.partsBundle},
                                       std::pair{mech("old", true), inputs.request.donorBundle}}) {
        const cairn::Bytes bytes = bundle.bytes();
        fixtures::write_file(path.toStdString(), bytes);
        inputs.fileBytes += double(bytes.size());
        for (const auto& object : bundle.objects())
            if (object.type_id == kMeshClassId) inputs.meshBytes += double(object.data.size());
    }
    fixtures::write_file(inputs.request.blankFile.toStdString(), fixtures::empty_mesh_data());
    return inputs;
}
