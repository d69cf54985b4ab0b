// The edits of one load: which donor objects the EMIP package replaces, and
// with what. The remap rules make them from name maps, the remap table drops
// some, and the package writer writes the rest.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <optional>

#include "cairn/texture_replace.hpp"
#include "remap/mesh_record.h"
#include "remap/remap_log.h"

// How closely an edit's replacement fits its donor mesh, weakest first. When
// two edits reach one donor object, the stronger one stands.
enum class PairingStrength {
    // Nothing reached the donor mesh: the blank mesh replaces it.
    Blank,
    // A damage or explode part takes the mesh of its base part.
    BasePart,
    // The part names match once "centre" is read as "center".
    CentreAsCenter,
    // A weapon prefab of the donor pairs the two meshes.
    WeaponPrefab,
    // The same part name, or with Alternative Weapon Matches the same full
    // name.
    SameName,
};

// One replacement of a donor object's whole serialized data.
struct MeshEdit {
    // The donor mesh that is replaced.
    QString donorName;
    // The parts mesh that replaces it; absent when the blank mesh does.
    std::optional<QString> partsName;
    // The donor object's path ID and type ID.
    qint64 pathId = 0;
    qint32 typeId = 0;
    // The bytes that take the place of the donor object's data.
    QByteArray bytes;
    // What may go wrong with the edit in the game, one sentence each, for
    // the user to act on (a parts mesh whose vertex data stays behind in a
    // resource file, and the pairing checks' findings); they never change
    // the edit.
    QStringList warnings;
    // Why the edit is in the list, in a modder's words ("name match",
    // "no partner: blanked", …), for the table to show.
    QString reason{};
    // How closely the replacement fits, as the remap rules judged it.
    PairingStrength strength = PairingStrength::Blank;
    // For a blank: whether the bytes were generated from the donor mesh
    // itself rather than taken from the blank mesh file.
    bool generatedBlank = false;
    // What `bytes` views when they are a parts record's (see MeshRecord),
    // so that the edit keeps them alive after the load's inventories.
    SharedStorage storage;
    // Made by the user in the table rather than by the remap rules.
    bool handMade = false;
    // The parts mesh could not be made into the donor mesh's layout (a
    // model's mesh whose bones the donor lacks, or too many vertices): the
    // row stays, its first warning says why, and the donor mesh keeps its
    // data, since neither the package nor the bundle writes anything for it.
    bool refused = false;

    // What replaces the donor mesh, as the table shows it: the parts mesh's
    // name, "Blanked" or "Blanked (generated)".
    QString newName() const;

    bool operator==(const MeshEdit&) const = default;
};

// One replacement of a donor texture's image by an image file, made by
// cairn::replace_texture (see textureEditOf): the object data for the
// patched bundle and for the package.
struct TextureEdit {
    // The donor texture whose image is replaced.
    QString donorName;
    // The image file that replaces it.
    QString imagePath;
    // The asset file of the donor bundle that holds the texture, its path ID
    // and type ID.
    QString assetFile;
    qint64 pathId = 0;
    qint32 typeId = 0;
    // The texture's new object data for the patched bundle. For a streamed
    // texture m_StreamData names the resource node that `streamedBytes` go
    // into, and the bundle writer points it at where they land
    // (bundleReplacement); `streamedBytes` is empty for an inline one.
    QByteArray bytes;
    QByteArray streamedBytes;
    // The object data with the image inline and m_StreamData cleared: what
    // the package holds, since a package carries object data only (the
    // outside editor applies a texture in this form).
    QByteArray packageBytes;
    // What the user should know (transparency the texture's format drops).
    QStringList warnings;
    // Paired by the user rather than by name.
    bool handMade = false;
    // What the byte arrays view when they are a replacement's
    // (textureEditOf), kept alive by every copy of the edit.
    SharedStorage storage;

    bool operator==(const TextureEdit&) const = default;
};

// The edit that puts `replaced` (made from the image at `imagePath`) in
// place of `texture`.
TextureEdit textureEditOf(const TextureRecord& texture, const QString& imagePath, cairn::ReplacedTexture&& replaced);

// The edit list of one load, for one asset file of the donor bundle.
struct EditList {
    // The donor asset file whose objects the edits replace; absent before
    // the first load.
    std::optional<QString> assetName;
    QList<MeshEdit> edits;
    // The donor textures whose images are replaced, written with the mesh
    // edits into the same package and bundle.
    QList<TextureEdit> textureEdits{};

    bool operator==(const EditList&) const = default;
};

// Ordered map from a parts mesh name to the donor mesh names it replaces, in
// the order the remap rules inserted the keys.
using ReplacementMap = QList<QPair<QString, QStringList>>;

// For each key, the first parts record of that name replaces every donor
// record bearing one of the key's listed names, in donor list order; a key
// without a parts record gives nothing. A replacement whose vertex data is
// streamed from a resource file carries a warning: the donor bundle has no
// such file.
QList<MeshEdit> replacementEdits(const ReplacementMap& dataMap, const MeshRecordRefs& newObjects,
                                 const MeshRecordRefs& donorObjects);

// The edit that puts the parts record `parts` in place of `donor`, with the
// warning of a parts mesh whose vertex data is streamed from a resource
// file; the reason and strength are left for the rule to set.
MeshEdit replacementEdit(const MeshRecord& donor, const MeshRecord& parts);

// The blank that takes the place of one donor mesh.
struct Blank {
    QByteArray bytes;
    // Generated from the donor mesh itself, not read from the blank mesh file.
    bool generated = false;
    // What may go wrong with it in the game (a blank mesh file that does not
    // decode as the donor's meshes do); every edit it makes carries them.
    QStringList warnings = {};
};

// Gives the blank of a donor record, or none when that record cannot be
// blanked (it then keeps its data).
using BlankSource = std::function<std::optional<Blank>(const MeshRecord& donor)>;

// The blank mesh file's bytes, the same for every donor record, with the
// warnings about the file.
BlankSource blankFromFile(const QByteArray& blankData, const QStringList& warnings = {});

// The edit that blanks that very object (by its path ID) with the record's
// blank from `blanks`; none when the record has no blank (it keeps its data).
std::optional<MeshEdit> blankEdit(const BlankSource& blanks, const MeshRecord& donor);

// Appends `edits` to `list`, keeping one edit per donor object: the
// strongest, and among equally strong ones the first in order. The others
// are dropped, each with a WARNING naming the donor mesh and both
// replacements; the edits kept stay in their order, moved rather than
// copied. Gives the edits dropped.
QList<MeshEdit> appendStrongestEditPerObject(QList<MeshEdit>& list, QList<MeshEdit> edits, RemapLog& log);
