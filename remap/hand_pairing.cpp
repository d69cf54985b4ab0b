/*
 * Builds replacement edits from the two inventories a finished load leaves behind. Pairing and
 * blanking both look up the donor record by the current edit's path ID and build a new edit from
 * it, so no other field of the current edit reaches the result. A pairing is then encoded if
 * needed and inspected, while a blank is returned without either step.
 */
#include "remap/hand_pairing.h"

#include <QSet>

#include <string>

#include "cairn/errors.hpp"
#include "remap/inventory.h"
#include "remap/model_edits.h"
#include "remap/pairing_checks.h"

HandPairing::HandPairing(std::shared_ptr<const Inventory> parts, std::shared_ptr<const Inventory> donor,
                         BlankOrigin blanks)
    : m_parts(std::move(parts)), m_donor(std::move(donor)), m_blanks(blanksOf(std::move(blanks))) {}

const QVector<MeshRecord>& HandPairing::partsMeshes() const { return m_parts->records(); }

QStringList HandPairing::partsNames() const {
    QStringList names;
    QSet<QString> seen;
    for (const MeshRecord& record : m_parts->records()) {
        // A repeated name is listed once because pairing resolves a name to its first mesh: A, B,
        // A gives A, B.
        if (record.name.isEmpty() || seen.contains(record.name)) continue;
        seen.insert(record.name);
        names << record.name;
    }
    return names;
}

// The reference points into the donor inventory, which this object keeps alive.
const MeshRecord& HandPairing::donorRecord(const MeshEdit& edit) const {
    const MeshRecord* found = m_donor->recordWithPathId(edit.pathId);
    if (!found)
        throw cairn::NotFoundError("the donor bundle has no mesh with path ID " + std::to_string(edit.pathId) + " ('" +
                                   edit.donorName.toStdString() + "')");
    return *found;
}

MeshEdit HandPairing::paired(const MeshEdit& current, const QString& partsName, RemapLog& log) const {
    const MeshRecord& donor = donorRecord(current);
    // The first parts mesh of the name is the one a rule's edit copies.
    const MeshRecord* part = m_parts->recordNamed(partsName);
    if (!part) throw cairn::NotFoundError("the parts bundle has no mesh named '" + partsName.toStdString() + "'");
    // The checks take a list, so the edit travels in a list of one; it needs no asset name because
    // it is never written as a package.
    EditList pair{.assetName = std::nullopt, .edits = {replacementEdit(donor, *part)}};
    pair.edits.first().reason = PairedByHandReason;
    pair.edits.first().handMade = true;
    if (encodeModelEdit(pair.edits.first(), *m_parts, *m_donor))
        for (const QString& warning : std::as_const(pair.edits.first().warnings)) log.warning(warning);
    inspectPairs(pair, *m_parts, *m_donor, log);
    return pair.edits.first();
}

MeshEdit HandPairing::blanked(const MeshEdit& current) const {
    const MeshRecord& donor = donorRecord(current);
    // The load's blanks give every record one, or fail.
    MeshEdit edit = blankEdit(m_blanks, donor).value();
    // Replaces any reason set while the blank edit was built.
    edit.reason = BlankedByHandReason;
    edit.handMade = true;
    return edit;
}
