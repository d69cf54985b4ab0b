// mesh BUNDLE [NAME…] [--obj DIR] [--gltf FILE] [--png DIR] [--json]: the geometry of a
// bundle's meshes, for checking a pairing by eye and for taking a mesh into
// a 3D editor.
#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

namespace cli {

// Lists every Mesh of the bundle (or only those named) with its vertex,
// triangle, sub-mesh and bone counts and the box its positions span; with
// --json as {"meshes": [...]}. --obj writes each mesh to DIR as a Wavefront
// OBJ file, --png as a 512 × 512 preview; file names come from the mesh
// names, cut down to safe characters. A mesh that cannot be decoded is
// listed with its failure, a NAME that names no mesh is reported, and
// either makes the status 1.
int mesh(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace cli
