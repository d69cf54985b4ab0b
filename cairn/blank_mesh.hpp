// Generated blank meshes: an empty copy of a donor mesh, written by the
// donor's own type tree, to stand in for a donor mesh that gets no partner.
// The blank keeps the donor's name, its sub-mesh list (as empty ranges, so
// that a renderer's materials still map one to one) and every field that
// does not describe geometry; it describes no vertex and no triangle.
#pragma once

#include <memory>

#include "cairn/object_encoder.hpp"
#include "cairn/value.hpp"

namespace cairn {

class ObjectInfo;
class TypeTree;
struct WholeObject;

// The donor's fields with the geometry emptied, in whichever of them the
// donor's engine release has: every geometry array empty (vertex data bytes,
// index buffer, bind poses, bone name hashes and bounds, bone weights, skin,
// blend shapes, compressed-mesh data, baked collision meshes), the counts
// that describe them 0, the bounds zero, the streamed data cleared (offset
// 0, size 0, path ""), and each sub-mesh a zero-length range with zero
// bounds and its topology. m_Name and every other field stay as they are.
ValueRecord blank_mesh_record(const ValueRecord& donor);

// The serialized data of the blank of a decoded mesh (a Mesh wrapper),
// written by the tree it was decoded with. FormatError when the value is no
// mesh or its fields do not fit the tree.
Bytes make_blank_mesh(const ObjectValue& donor_mesh, const TypeTree& tree, const EncodeOptions& options);

// The serialized data of the blank of a mesh object, written by its own
// tree in its asset's path-ID width. FormatError when that tree does not
// describe the whole of the donor's stored bytes (a blank written by it
// would not have the layout the donor's engine reads); the failures of
// reading and decoding the donor otherwise.
Bytes make_blank_mesh(const ObjectInfo& donor_mesh);
// The same from the donor already decoded whole (decode_whole).
Bytes make_blank_mesh(const ObjectInfo& donor_mesh, const WholeObject& donor);

}  // namespace cairn
