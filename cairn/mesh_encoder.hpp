// Writing a mesh's geometry as a Mesh object of another mesh's engine
// release and layout: the donor mesh's own type tree, vertex channels,
// formats and streams, so that the engine that reads the donor reads the
// new mesh in its place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cairn/mesh_geometry.hpp"
#include "cairn/value.hpp"
#include "cairn/whole_object.hpp"

namespace cairn {

class ObjectInfo;

// What encodings into a donor mesh's layout take of its value besides its
// geometry: its fields with the geometry emptied, as blank_mesh_record
// gives them, but with its bones' bind poses and name hashes kept. Small
// beside the mesh, so that a load may keep it for every donor mesh.
// FormatError for a value that is no record.
ValueRecord donor_fields(const ObjectValue& donor_mesh);

// A donor mesh as encodings into its layout read it: its fields
// (donor_fields), and its geometry decoded only when an encoding needs it
// (a donor with bones, whose skin gives the dominant bone, or one without
// stored vertex data), and then kept. FormatError for an object that is no
// mesh. Not to be used from two threads at once; donors of different
// objects may be, as long as none of them reads its bundle.
class MeshDonor {
public:
    // Whether the donor's value is known to decode as a mesh: for a caller
    // that outlined it already (outline_mesh, which fails exactly when the
    // decoding fails), so that check_decodes does not outline it again.
    enum class Decodes { unchecked, known };

    // A donor decoded whole.
    MeshDonor(const ObjectInfo& info, WholeObject whole, Decodes decodes = Decodes::unchecked);
    // A donor whose fields a load kept (donor_fields of its value decoded
    // whole), with its stored bytes: its value is decoded from them, or
    // read from its bundle when they are empty, only where its geometry is
    // read or checked.
    MeshDonor(const ObjectInfo& info, std::shared_ptr<const ValueRecord> fields, SharedBytes stored, Decodes decodes);

    const ObjectInfo& info() const { return *info_; }
    const TypeTree& tree() const { return *tree_; }
    const ValueRecord& fields() const { return *fields_; }
    // The donor's geometry, decoded on the first call; the decoder's
    // failures.
    const MeshGeometry& geometry() const;
    // Checks that the donor decodes as a mesh, as geometry() would, without
    // building its arrays; the decoder's failures.
    void check_decodes() const;

private:
    // The donor decoded whole, on the first call where it was not given.
    const WholeObject& whole() const;

    const ObjectInfo* info_;
    std::shared_ptr<const TypeTree> tree_;
    std::shared_ptr<const ValueRecord> fields_;
    SharedBytes stored_;
    Decodes decodes_;
    mutable std::optional<WholeObject> whole_;
    mutable std::optional<MeshGeometry> geometry_;
};

struct EncodedMesh {
    // The new serialized Mesh object, by the donor's own tree and release.
    Bytes data;
    // What the edit's row should say about how the geometry was fitted,
    // one sentence each ("every vertex bound to the donor's bone 12 (hash
    // 0x…), which carries 83% of its weight").
    std::vector<std::string> notes;
};

// `geometry` (engine space: left-handed, Y up, metres) written as the donor
// mesh is stored: the donor's tree and release, and its vertex layout (the
// same channels, dimensions, formats and streams; a donor without stored
// vertex data, such as a compressed one, gets plain float channels for what
// it holds). A channel the geometry lacks is made as the engine's importer
// makes it: UVs zero, colours white, normals smoothed by angle, tangents
// from the normals and UV set 0 (see vertex_attributes.hpp). Indices are
// 16-bit where every vertex fits them, 32-bit where the release has them;
// sub-meshes get their first byte, index count, first vertex, vertex count,
// topology and bounds; m_LocalAABB is the box of the vertices; the vertex
// data is inline (m_StreamData cleared), blend shapes emptied, compression
// off. m_Name is the geometry's name, or the donor's when the geometry has
// none; every other field is the donor's.
//
// Skin, for a donor with bones: the geometry's bones are the donor's by name
// hash (geometry.bone_name_hashes; without hashes, the skin's bone numbers
// are the donor's own), weights sorted, cut to four and normalised, written
// as the release stores them (m_Skin, or blend weight and index channels);
// the donor's bind poses and hashes stay. A rigid geometry, or a vertex
// without weights, is bound to the donor's dominant bone (the one carrying
// most of the donor's vertex weight), and a note says so. A skin for a
// donor without bones is left out, with a note.
//
// UnsupportedError for a refusal the edit must show: more vertices than
// 16-bit indices name in a release without 32-bit indices (naming the
// count and the limit), weighted bones the donor lacks (naming their
// hashes), a donor of a layout the reader does not know. FormatError for a
// donor that does not decode whole, or a geometry that does not fit its own
// counts (an index past the vertices, a channel of another length).
EncodedMesh encode_mesh_as(const ObjectInfo& donor, const MeshGeometry& geometry);
// The same for a donor already decoded, so that several edits of one donor
// decode it once.
EncodedMesh encode_mesh_as(const MeshDonor& donor, const MeshGeometry& geometry);

}  // namespace cairn
