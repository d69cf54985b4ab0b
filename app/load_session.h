// What one load left to the window, kept together so that the next load
// replaces all of it at once: the inputs it ran on, the donor bundle its
// edits are for, its edits as it made them, the meshes it left out, what
// pairing by hand draws on, the previews of its meshes and the donor
// inventory that reads its textures. Besides these it
// follows the table, keeping each of the load's edits as the table last held
// it, so that a removed row comes back as it was removed.
#pragma once

#include <QList>
#include <QString>

#include <memory>

#include "app/remap_table_model.h"
#include "remap/edit_list.h"
#include "remap/left_out.h"
#include "remap/load.h"
#include "remap/mesh_previews.h"

class HandPairing;
class Inventory;

class LoadSession {
public:
    // The session of a load of `inputs` that reached its remap stage (its
    // result has an edit list).
    LoadSession(LoadRequest inputs, const LoadResult& result);

    const LoadRequest& inputs() const { return m_inputs; }
    // The donor bundle the edits are for, as the load named it: the one the
    // exports write for.
    const QString& donorPath() const { return m_donorPath; }
    // The name a new mech's rename replaces: the donor's bundle name.
    const QString& donorBundleName() const { return m_donorBundleName; }
    // What pairing by hand draws on; null unless the load succeeded.
    const HandPairing* handPairing() const { return m_handPairing.get(); }
    // The donor inventory, which reads the textures' images; null unless
    // the load succeeded.
    const Inventory* donorInventory() const { return m_donorInventory.get(); }
    // The edits as the load made them, before any change by hand.
    const QList<MeshEdit>& loadedEdits() const { return m_loadedEdits; }
    // The geometry of the load's meshes; empty unless the load succeeded.
    const MeshPreviews& previews() const { return m_previews; }

    // The meshes that the table's edits `table` leave out, each with why.
    LeftOutMeshes leftOutOf(const QList<MeshEdit>& table) const;
    // The load's edits that `table` lacks, each as the table last held it,
    // placed where it goes back.
    QList<PlacedEdit> removedFrom(const QList<MeshEdit>& table) const;
    // Keeps the version of each of the load's edits that `table` holds now.
    void followTable(const QList<MeshEdit>& table);

private:
    LoadRequest m_inputs;
    QString m_donorPath;
    QString m_donorBundleName;
    // The edits as the load made them, in its order.
    QList<MeshEdit> m_loadedEdits;
    // Every edit of the load, in its order, as the table last held it.
    QList<MeshEdit> m_lastHeldEdits;
    LeftOutMeshes m_leftOut;
    std::shared_ptr<const HandPairing> m_handPairing;
    std::shared_ptr<const Inventory> m_donorInventory;
    MeshPreviews m_previews;
};
