// Normals for a primitive whose file has none, made as the engine's importer
// makes them: smooth across edges whose faces meet at a small angle, sharp
// across the others.
#pragma once

#include <assimp/vector3.h>

#include <cstdint>
#include <span>
#include <vector>

namespace model {

// The engine importer's default angle for smoothing normals it computes.
constexpr float kSmoothingAngleDegrees = 60;

// Whether finding, for every one of `positions`, the others within
// `epsilon` of it (or, for 0, those the same but for their last few bits)
// by Assimp::SpatialSort stays within a few dozen vertices per vertex, or
// some 67 million in all (a fraction of a second). The search sorts the
// positions by their distance from a plane and walks those within `epsilon`
// of its own distance: a few for most meshes, hundreds for a fine sheet
// lying across the plane, and hours for a hostile mesh of a million
// vertices at one point or on one plane through the sort's normal.
bool neighbour_search_is_bounded(std::span<const aiVector3D> positions, float epsilon);

// One unit normal per vertex: the sum of the face normals of every vertex at
// its position (within a ten-thousandth of the mesh's size) whose face meets
// the vertex's own face at kSmoothingAngleDegrees or less. A vertex's own
// face normal is that of the last triangle naming it; a vertex of no
// triangle gets none of its own. `triangles` holds three corners per
// triangle, each naming one of `positions`. Where so many vertices crowd
// together that finding them would take hours (no modelled mesh, a hostile
// file), each vertex keeps its own face normal.
std::vector<aiVector3D> smooth_normals(std::span<const aiVector3D> positions, std::span<const std::uint32_t> triangles);

}  // namespace model
