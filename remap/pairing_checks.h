// Checks of each pair the load makes: signs that a parts mesh is the wrong
// part for its donor mesh, or will not show in the game as the modder
// expects. They only warn: each finding becomes a note on the edit (the
// table marks the row) and a WARNING record; the edits stay as they are.
#pragma once

#include <QStringList>

#include <span>
#include <string>

#include "cairn/mesh_geometry.hpp"
#include "remap/edit_list.h"

#include "remap/mesh_previews.h"

class AssetData;
class RemapLog;

// Bounds that differ by more than this factor on any axis mark a pair.
inline constexpr float PairingBoundsFactor = 3.0f;

// The findings on one pair, in a fixed order: bones, bounds, sub-meshes,
// streamed vertex data. Without the donor's geometry (it did not decode)
// only the streamed-data check runs. `donorFiles` are the names of the
// donor bundle's files.
QStringList pairingNotes(const cairn::MeshGeometry* donor, const cairn::MeshGeometry& parts,
                         std::span<const std::string> donorFiles);

// Sets the notes of every edit whose parts mesh decoded, and writes one
// WARNING record per note.
void checkPairings(EditList& editList, const MeshPreviews& previews, std::span<const std::string> donorFiles,
                   RemapLog& log);

// The load's look at its pairs: decodes the previews of the edits' meshes
// (see decodeMeshPreviews), then checks every pair with them.
MeshPreviews inspectPairs(EditList& editList, const AssetData& parts, const AssetData& donor, RemapLog& log);
