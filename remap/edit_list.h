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

#include <optional>

#include "remap/inventory.h"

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
    // What the pairing checks found wrong with the pair (see
    // pairing_checks.h), one sentence each; they never change the edit.
    QStringList pairingNotes;

    // What replaces the donor mesh, as the table shows it: the parts mesh's
    // name, or "Blanked".
    QString newName() const;

    bool operator==(const MeshEdit&) const = default;
};

// The edit list of one load, for one asset file of the donor bundle.
struct EditList {
    // The donor asset file whose objects the edits replace; absent before
    // the first load.
    std::optional<QString> assetName;
    QList<MeshEdit> edits;

    bool operator==(const EditList&) const = default;
};

// Ordered map from a parts mesh name to the donor mesh names it replaces, in
// the order the remap rules inserted the keys.
using ReplacementMap = QList<QPair<QString, QStringList>>;

// For each key, the first parts record of that name replaces every donor
// record bearing one of the key's listed names, in donor list order; a key
// without a parts record gives nothing.
QList<MeshEdit> replacementEdits(const ReplacementMap& dataMap, const QList<MeshRecord>& newObjects,
                                 const QList<MeshRecord>& donorObjects);

// Each listed name blanks the first donor record of that name with
// blankData, once per listing; names no donor record bears are skipped.
QList<MeshEdit> blankEdits(const QByteArray& blankData, const QStringList& toBlank,
                           const QList<MeshRecord>& donorObjects);
