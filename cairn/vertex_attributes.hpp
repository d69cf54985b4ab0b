// Vertex attributes made for a mesh that lacks them, the way a model
// importer makes them: normals smoothed by angle, tangents from the normals
// and a UV set.
#pragma once

#include <vector>

#include "cairn/mesh_geometry.hpp"

namespace cairn {

// The angle (degrees) within which the faces around a vertex position are
// smoothed together when normals are made.
inline constexpr float default_smoothing_angle = 60;

// One normal per vertex: the average of the normals of the triangles around
// it, each weighted by its corner's angle. Vertices at the same position
// (the seams where a model splits a vertex for its UVs or materials) share
// the triangles of the others whose normals lie within `smoothing_angle` of
// their own; a split whose faces meet at a sharper angle stays a hard edge.
// A vertex on no triangle gets (0, 1, 0).
std::vector<Vector3> compute_normals(const MeshGeometry& mesh, float smoothing_angle = default_smoothing_angle);

// One tangent per vertex, with the handedness of the UV mapping in w (+1 or
// -1; the engine's bitangent is cross(normal, tangent) * w): each
// triangle's direction of increasing u, accumulated over the triangles
// around the vertex (Lengyel's method) and made square to the normal. A
// vertex whose triangles give no u direction (no UVs, or UVs without
// area) gets a unit vector square to its normal and w = +1.
std::vector<Vector4> compute_tangents(const MeshGeometry& mesh, const std::vector<Vector3>& normals,
                                      const std::vector<Vector2>& uvs);

}  // namespace cairn
