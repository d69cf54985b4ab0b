// The load benchmarks' inputs, written into a folder: a parts bundle, a donor
// bundle with weapon prefabs and a blank mesh file, in one of two shapes.
#pragma once

#include <QString>

#include "remap/load.h"

enum class LoadCase {
    // Two mech-like bundles of about 30 MB each: 92 meshes of a mech's real
    // sizes each, LZ4HC blocks.
    Mech,
    // Two bundles of 20,000 small meshes each (about 1.7 kB, as a prop's
    // wall), one in ten a weapon with its prefab in the donor, the table out
    // of data order: the load's work per mesh, where the mech case weighs the
    // bytes.
    ManyMeshes,
};

// How many meshes each bundle of the ManyMeshes case holds.
inline constexpr int ManyMeshesPerSide = 20000;

struct LoadInputs {
    // The three files, as a load of them is asked for.
    LoadRequest request;
    // The bytes of both bundle files, and of the serialized meshes they hold.
    double fileBytes = 0;
    double meshBytes = 0;
};

// The name of mesh `i` of a ManyMeshes side ("new" for the parts, "old" for
// the donor): every tenth a weapon, a third of the donor's body meshes a
// "_dmg" part; the rules benchmark names its records the same way.
QString manyMeshName(const QString& side, int i);

// The load of the three files in `folder`.
LoadRequest loadRequestIn(const QString& folder);
// Writes the three files of `which` into `folder`.
LoadInputs makeLoadInputs(const QString& folder, LoadCase which);
