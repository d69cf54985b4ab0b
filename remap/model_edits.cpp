#include "remap/model_edits.h"

#include <QSet>

#include <algorithm>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "cairn/bundle_rename.hpp"
#include "cairn/errors.hpp"
#include "cairn/mesh_encoder.hpp"
#include "cairn/parallel.hpp"
#include "cairn/whole_object.hpp"
#include "model/model_file.hpp"
#include "remap/byte_arrays.h"
#include "remap/inventory.h"

namespace {

// The hash of a model bone in the donor's terms. The donor names a bone by
// its path of game objects from the mesh's root; a model's bone path starts
// at the scene's top, which may hold objects the donor's hierarchy lacks
// (an armature object), so the path's tail that the donor knows is taken,
// the longest first.
std::optional<std::uint32_t> donorHashOf(const std::string& bonePath, const QSet<std::uint32_t>& donorHashes) {
    for (std::size_t start = 0; start != std::string::npos;) {
        const std::uint32_t hash = cairn::bone_name_hash(std::string_view(bonePath).substr(start));
        if (donorHashes.contains(hash)) return hash;
        const std::size_t slash = bonePath.find('/', start);
        start = slash == std::string::npos ? slash : slash + 1;
    }
    return std::nullopt;
}

// The skinned model mesh's geometry with its bones named as the donor mesh,
// whose bone hashes are `donorList`, names them; UnsupportedError naming the
// bones the donor mesh lacks.
cairn::MeshGeometry inDonorBones(const model::ModelMesh& mesh, const std::vector<std::uint32_t>& donorList) {
    cairn::MeshGeometry geometry = mesh.geometry;
    // A donor without bones takes no skin: the encoder leaves it out and
    // says so.
    if (donorList.empty()) return geometry;
    const QSet<std::uint32_t> donorHashes(donorList.begin(), donorList.end());
    QStringList unmatched;
    for (std::size_t bone = 0; bone < mesh.bone_names.size(); ++bone) {
        const std::optional<std::uint32_t> hash = donorHashOf(mesh.bone_names[bone], donorHashes);
        if (hash)
            geometry.bone_name_hashes[bone] = *hash;
        else
            unmatched << QStringLiteral("'%1'").arg(QString::fromStdString(mesh.bone_names[bone]));
    }
    if (!unmatched.isEmpty())
        throw cairn::UnsupportedError(QStringLiteral("its skin's bones %1 are not among the %2 of the donor mesh")
                                          .arg(unmatched.join(QStringLiteral(", ")),
                                               donorList.size() == 1 ? QStringLiteral("1 bone")
                                                                     : QStringLiteral("%1 bones").arg(donorList.size()))
                                          .toStdString());
    return geometry;
}

void refuse(MeshEdit& edit, const QString& why) {
    edit.refused = true;
    edit.bytes.clear();
    edit.storage = {};
    edit.reason += RefusedReason;
    edit.warnings.prepend(
        QStringLiteral("The model mesh '%1' cannot replace the donor mesh '%2', which keeps its data: %3")
            .arg(*edit.partsName, edit.donorName, why));
}

// An edit of a model mesh on its way: what is looked up in the inventories
// first, one edit after another, then the encoding, which decodes the donor
// mesh from the bytes its inventory keeps and so, for a donor that reads
// nothing more from its bundle, runs beside the other edits' encodings.
struct ModelEncoding {
    MeshEdit* edit = nullptr;
    const model::ModelMesh* mesh = nullptr;
    const Inventory* donor = nullptr;
    const MeshRecord* donorRecord = nullptr;
    const cairn::ObjectInfo* donorObject = nullptr;
    // The donor mesh's stored bytes as its inventory keeps them; empty when
    // it keeps none, and the encoding reads them from the bundle.
    cairn::SharedBytes donorBytes;
    // Whether the encoding reads from the donor's bundle (the donor's bytes,
    // or vertex data streamed into a resource file of it), which only one
    // thread may do at a time.
    bool readsBundle = false;
    std::optional<cairn::EncodedMesh> encoded;
    QString refusal;
    // A failure that is no refusal (memory running out), given on to the
    // caller once every encoding has ended.
    std::exception_ptr unexpected;
};

// Looks up what the edit's encoding needs, or gives none when the parts mesh
// is not a model's.
std::optional<ModelEncoding> prepareEncoding(MeshEdit& edit, const Inventory& parts, const Inventory& donor) {
    if (!edit.partsName) return std::nullopt;
    const MeshRecord* partsRecord = parts.recordNamed(*edit.partsName);
    const model::ModelMesh* mesh = partsRecord ? parts.modelMesh(*partsRecord) : nullptr;
    if (!mesh) return std::nullopt;
    edit.reason += FromModelReason;
    ModelEncoding encoding;
    encoding.edit = &edit;
    encoding.mesh = mesh;
    try {
        const MeshRecord* donorRecord = donor.recordWithPathId(edit.pathId);
        if (!donorRecord)
            throw cairn::NotFoundError("the donor bundle has no mesh with path ID " + std::to_string(edit.pathId));
        encoding.donor = &donor;
        encoding.donorRecord = donorRecord;
        encoding.donorObject = &donor.objectOf(*donorRecord);
        // A donor object of another type is refused here, by the encoder
        // itself, before anything is decoded.
        if (encoding.donorObject->type() != "Mesh")
            encoding.encoded = cairn::encode_mesh_as(*encoding.donorObject, mesh->geometry);
        encoding.donorBytes = donor.storedBytes(*donorRecord);
        encoding.readsBundle = encoding.donorBytes.size() == 0 || !donorRecord->streamPath.isEmpty();
    } catch (const cairn::Error& failure) {
        encoding.refusal = QString::fromStdString(failure.what());
    }
    return encoding;
}

bool prepared(const ModelEncoding& encoding) { return !encoding.encoded && encoding.refusal.isEmpty(); }

// The donor mesh of the encoding: from the fields its load kept, decoded
// only where its geometry is read, else decoded whole (from the bytes the
// inventory keeps, or the bundle). Either way the donor's load has outlined
// the mesh, and so found whether it decodes.
std::optional<cairn::MeshDonor> donorMesh(const ModelEncoding& encoding) {
    const cairn::ObjectInfo& info = *encoding.donorObject;
    const std::shared_ptr<const cairn::ValueRecord> fields = encoding.donor->encodingFields(*encoding.donorRecord);
    std::optional<cairn::WholeObject> whole;
    if (!fields)
        whole =
            encoding.donorBytes.size() > 0 ? cairn::decode_whole(info, encoding.donorBytes) : cairn::decode_whole(info);
    encoding.donor->meshOutline(*encoding.donorRecord);
    constexpr auto decodes = cairn::MeshDonor::Decodes::known;
    if (fields) return std::optional<cairn::MeshDonor>(std::in_place, info, fields, encoding.donorBytes, decodes);
    return std::optional<cairn::MeshDonor>(std::in_place, info, std::move(*whole), decodes);
}

void encode(ModelEncoding& encoding) {
    if (!prepared(encoding)) return;
    try {
        const std::optional<cairn::MeshDonor> donor = donorMesh(encoding);
        const model::ModelMesh& mesh = *encoding.mesh;
        // A skinned model mesh's bones named as the donor's, by the donor's
        // geometry that the encoding decodes in any case.
        encoding.encoded = mesh.bone_names.empty()
                               ? cairn::encode_mesh_as(*donor, mesh.geometry)
                               : cairn::encode_mesh_as(*donor, inDonorBones(mesh, donor->geometry().bone_name_hashes));
    } catch (const cairn::Error& failure) {
        encoding.refusal = QString::fromStdString(failure.what());
    } catch (...) {
        encoding.unexpected = std::current_exception();
    }
}

void finish(ModelEncoding& encoding) {
    MeshEdit& edit = *encoding.edit;
    if (!encoding.encoded) {
        refuse(edit, encoding.refusal);
        return;
    }
    // The edit views the encoded bytes rather than copying them.
    const auto kept = std::make_shared<const cairn::Bytes>(std::move(encoding.encoded->data));
    edit.bytes = byteArrayViewOf(*kept);
    edit.storage = {kept};
    for (const std::string& note : encoding.encoded->notes)
        edit.warnings.append(QStringLiteral("The model mesh '%1' for the donor mesh '%2': %3")
                                 .arg(*edit.partsName, edit.donorName, QString::fromStdString(note)));
}

// Encodes those that read from the donor's bundle one after another, then
// the rest on every core, each thread taking the next encoding not taken.
void encodeAll(std::vector<ModelEncoding>& encodings) {
    std::vector<ModelEncoding*> beside;
    for (ModelEncoding& encoding : encodings) {
        if (encoding.readsBundle)
            encode(encoding);
        else
            beside.push_back(&encoding);
    }
    cairn::run_in_parallel(beside.size(), cairn::thread_count(0), [&](std::size_t i) { encode(*beside[i]); });
    for (const ModelEncoding& encoding : encodings)
        if (encoding.unexpected) std::rethrow_exception(encoding.unexpected);
}

}  // namespace

bool encodeModelEdit(MeshEdit& edit, const Inventory& parts, const Inventory& donor) {
    std::optional<ModelEncoding> encoding = prepareEncoding(edit, parts, donor);
    if (!encoding) return false;
    encode(*encoding);
    if (encoding->unexpected) std::rethrow_exception(encoding->unexpected);
    finish(*encoding);
    return true;
}

void encodeModelEdits(QList<MeshEdit>& edits, const Inventory& parts, const Inventory& donor) {
    // Each encoding decodes its donor mesh and drops it once encoded, so
    // that the donor meshes decoded whole are never all held at once.
    std::vector<ModelEncoding> encodings;
    for (MeshEdit& edit : edits)
        if (std::optional<ModelEncoding> encoding = prepareEncoding(edit, parts, donor))
            encodings.push_back(std::move(*encoding));
    encodeAll(encodings);
    for (ModelEncoding& encoding : encodings) finish(encoding);
}
