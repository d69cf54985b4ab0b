/*
 * Builds the bundles in memory with the fixtures, writes them to disk and adds up their sizes as
 * it goes. The load case picks one of two builders, and each runs once for the parts side and once
 * for the donor side, with weapon prefabs for the donor alone. Paths come from one function, so a
 * caller can ask for the same load again without writing the files anew.
 */
#include "load_inputs.hpp"

#include <QDir>

#include <string>

#include "fixtures/mech_bundle.hpp"

namespace {

constexpr fixtures::MeshGeometry kWeaponGeometry{2000, 6000, 1, 0};
// About as large as a prop's wall mesh: 24 vertices, 12 triangles.
constexpr fixtures::MeshGeometry kSmallGeometry{24, 36, 1, 0};
// With the weapons this makes 92 meshes in each bundle.
constexpr int kBodyMeshes = 84;
constexpr int kWeapons = 8;
constexpr int kMeshClassId = 43;

// The weapon prefab that shows `weaponMesh` through one renderer.
fixtures::WeaponPrefab prefabOf(const std::string& weaponMesh) {
    return {"chrPrfWeap_" + weaponMesh, "", {{weaponMesh, weaponMesh}}};
}

fixtures::MechBundle mech(const std::string& prefix, bool withPrefabs) {
    fixtures::MechBundle bundle;
    bundle.asset_name = "CAB-" + prefix;
    for (int i = 0; i < kBodyMeshes; ++i)
        bundle.meshes.push_back(
            {prefix + "_part" + std::to_string(i) + (i % 3 == 0 ? "_dmg" : ""), fixtures::kBodyPartGeometry});
    for (int i = 0; i < kWeapons; ++i) {
        const std::string weapon = prefix + "_leftarm_gun" + std::to_string(i) + "_eh1";
        bundle.meshes.push_back({weapon, kWeaponGeometry});
        if (withPrefabs) bundle.weapons.push_back(prefabOf(weapon));
    }
    return bundle;
}

fixtures::MechBundle manyMeshes(const QString& side, bool withPrefabs) {
    fixtures::MechBundle bundle;
    bundle.asset_name = "CAB-" + side.toStdString();
    // The table out of data order, as the engine writes it: a load that
    // follows the table goes back and forth between blocks.
    bundle.data_in_table_order = false;
    for (int i = 0; i < ManyMeshesPerSide; ++i) {
        const std::string name = manyMeshName(side, i).toStdString();
        bundle.meshes.push_back({name, kSmallGeometry});
        // Has to pick the same indices as the weapon branch of manyMeshName, or prefabs would
        // point at body meshes. Over 20,000 meshes it gives 2,000 prefabs.
        if (withPrefabs && i % 10 == 0) bundle.weapons.push_back(prefabOf(name));
    }
    return bundle;
}

}  // namespace

QString manyMeshName(const QString& side, int i) {
    // The weapon test goes first, so index 30 is a weapon on both sides although it also divides
    // by three. Index 3 becomes old_centre_part3_dmg for the donor, but new_centre_part3 for the
    // parts.
    if (i % 10 == 0) return QStringLiteral("%1_leftarm_gun%2_eh1").arg(side).arg(i);
    return QStringLiteral("%1_centre_part%2%3").arg(side).arg(i).arg(side == "old" && i % 3 == 0 ? "_dmg" : "");
}

LoadRequest loadRequestIn(const QString& folder) {
    const QDir dir(folder);
    LoadRequest request;
    request.partsBundle = dir.filePath("parts.bundle");
    request.donorBundle = dir.filePath("donor.bundle");
    request.blankFile = dir.filePath("blank.dat");
    return request;
}

LoadInputs makeLoadInputs(const QString& folder, LoadCase which) {
    LoadInputs inputs;
    inputs.request = loadRequestIn(folder);
    const bool many = which == LoadCase::ManyMeshes;
    // The list is complete before the loop starts, so both bundles are held in memory while the
    // first is written.
    for (const auto& [bundle, path] :
         {std::pair{many ? manyMeshes("new", false) : mech("new", false), inputs.request.partsBundle},
          std::pair{many ? manyMeshes("old", true) : mech("old", true), inputs.request.donorBundle}}) {
        const cairn::Bytes bytes = bundle.bytes();
        fixtures::write_file(path.toStdString(), bytes);
        inputs.fileBytes += double(bytes.size());
        // Prefab and other objects are left out of meshBytes, while fileBytes takes in the whole
        // file after compression.
        for (const auto& object : bundle.objects())
            if (object.type_id == kMeshClassId) inputs.meshBytes += double(object.data.size());
    }
    fixtures::write_file(inputs.request.blankFile.toStdString(), fixtures::empty_mesh_data());
    return inputs;
}
