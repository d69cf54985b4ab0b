// Pairing by hand: after a load, the user may give any donor mesh of the
// edit list another parts mesh, or the blank. The edits are made by the same
// functions the remap rules use, and checked by the same pairing checks, so
// a hand pair is the edit a rule would have made (warnings included); only
// its reason says it was chosen by hand.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "remap/blanks.h"
#include "remap/edit_list.h"

class Inventory;
class RemapLog;

// The reasons of edits made by hand.
inline const QString PairedByHandReason = QStringLiteral("paired by hand");
inline const QString BlankedByHandReason = QStringLiteral("blanked by hand");

// What a finished load leaves for pairing by hand: both inventories (kept
// open, so that meshes can be decoded for the checks) and where the load's
// blanks come from.
class HandPairing {
public:
    HandPairing(std::shared_ptr<const Inventory> parts, std::shared_ptr<const Inventory> donor, BlankOrigin blanks);

    // The parts meshes' names, each once, in the order the parts bundle holds
    // them; empty names are left out.
    QStringList partsNames() const;
    // The parts bundle's meshes, in its order.
    const QVector<MeshRecord>& partsMeshes() const;
    // The donor bundle as the load read it, still open.
    const Inventory& donor() const { return *m_donor; }

    // `current` with the first parts mesh named `partsName` in its place,
    // checked against the donor mesh, marked as made by hand. NotFoundError when the parts bundle
    // has no such mesh.
    MeshEdit paired(const MeshEdit& current, const QString& partsName, RemapLog& log) const;
    // `current` with the blank in its place, marked as made by hand: the
    // blank the load gives the donor mesh (the blank mesh file's bytes, or
    // the one generated from the donor mesh). NotFoundError when the donor
    // bundle has no such mesh; a blank that could not be generated fails
    // with the generator's failure.
    MeshEdit blanked(const MeshEdit& current) const;

private:
    const MeshRecord& donorRecord(const MeshEdit& edit) const;

    std::shared_ptr<const Inventory> m_parts;
    std::shared_ptr<const Inventory> m_donor;
    BlankSource m_blanks;
};
