#include "remap/model_edits.h"

#include <QSet>

#include <string_view>

#include "cairn/bundle_rename.hpp"
#include "cairn/errors.hpp"
#include "cairn/mesh_encoder.hpp"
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

// The skinned model mesh's geometry with its bones named as the donor names
// them; UnsupportedError naming the bones the donor mesh lacks.
cairn::MeshGeometry inDonorBones(const model::ModelMesh& mesh, const cairn::ObjectInfo& donor) {
    cairn::MeshGeometry geometry = mesh.geometry;
    const std::vector<std::uint32_t> donorList = cairn::decode_mesh(donor).bone_name_hashes;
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

}  // namespace

bool encodeModelEdit(MeshEdit& edit, const Inventory& parts, const Inventory& donor) {
    if (!edit.partsName) return false;
    const MeshRecord* partsRecord = parts.recordNamed(*edit.partsName);
    const model::ModelMesh* mesh = partsRecord ? parts.modelMesh(*partsRecord) : nullptr;
    if (!mesh) return false;
    edit.reason += FromModelReason;
    try {
        const MeshRecord* donorRecord = donor.recordWithPathId(edit.pathId);
        if (!donorRecord)
            throw cairn::NotFoundError("the donor bundle has no mesh with path ID " + std::to_string(edit.pathId));
        const cairn::ObjectInfo& donorObject = donor.objectOf(*donorRecord);
        const cairn::EncodedMesh encoded = mesh->bone_names.empty()
                                               ? cairn::encode_mesh_as(donorObject, mesh->geometry)
                                               : cairn::encode_mesh_as(donorObject, inDonorBones(*mesh, donorObject));
        edit.bytes = byteArrayOf(encoded.data);
        edit.storage = {};
        for (const std::string& note : encoded.notes)
            edit.warnings.append(QStringLiteral("The model mesh '%1' for the donor mesh '%2': %3")
                                     .arg(*edit.partsName, edit.donorName, QString::fromStdString(note)));
    } catch (const cairn::Error& failure) {
        refuse(edit, QString::fromStdString(failure.what()));
    }
    return true;
}

void encodeModelEdits(QList<MeshEdit>& edits, const Inventory& parts, const Inventory& donor) {
    for (MeshEdit& edit : edits) encodeModelEdit(edit, parts, donor);
}
