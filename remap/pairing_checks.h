// Checks of each pair the load makes: signs that a parts mesh is the wrong
// part for its donor mesh, or will not show in the game as the modder
// expects. They only warn: each finding becomes a note on the edit (the
// table marks the row) and a WARNING record; the edits stay as they are.
#pragma once

#include <QStringList>

#include "cairn/mesh_geometry.hpp"
#include "remap/edit_list.h"

class Inventory;
class RemapLog;

// Bounds that differ by more than this factor on any axis mark a pair.
inline constexpr float PairingBoundsFactor = 3.0f;

// The findings on one pair, in a fixed order: bones, bounds, sub-meshes.
// (A parts mesh whose vertex data stays in a resource file is warned of
// when its edit is made, whatever it is paired with.)
QStringList pairingNotes(const cairn::MeshOutline& donor, const cairn::MeshOutline& parts);

// The load's look at its pairs: every mesh the edits name that does not
// decode gets a WARNING record (it will have no preview); then every pair
// whose meshes both decode gets its findings added to its edit's warnings,
// with one WARNING record per finding.
void inspectPairs(EditList& editList, const Inventory& parts, const Inventory& donor, RemapLog& log);
