/*
 * Keeps two lists that start equal: the edits as loaded, from which left-out meshes are worked
 * out, and the edits as last held, from which removed rows come back.
 */
#include "app/load_session.h"

#include <utility>

#include "app/table_commands.h"
#include "remap/hand_pairing.h"

// m_lastHeldEdits copies m_loadedEdits, which works because the class declares m_loadedEdits
// first.
LoadSession::LoadSession(LoadRequest inputs, const LoadResult& result)
    : m_inputs(std::move(inputs)),
      m_donorPath(result.donorPath),
      m_donorBundleName(result.donorBundleName),
      m_loadedEdits(result.editList ? result.editList->edits : QList<MeshEdit>()),
      m_lastHeldEdits(m_loadedEdits),
      m_leftOut(result.leftOut),
      m_handPairing(result.handPairing),
      m_donorInventory(result.donorInventory),
      m_previews(result.previews) {}

LeftOutMeshes LoadSession::leftOutOf(const QList<MeshEdit>& table) const {
    // A load that failed in its remap stage left no meshes out.
    return afterTableChanges(m_leftOut, m_loadedEdits, table,
                             m_handPairing ? m_handPairing->partsMeshes() : QVector<MeshRecord>());
}

// An edit changed by hand comes back with that change if followTable saw it before the removal.
QList<PlacedEdit> LoadSession::removedFrom(const QList<MeshEdit>& table) const {
    return removedEdits(m_lastHeldEdits, table);
}

void LoadSession::followTable(const QList<MeshEdit>& table) { followTableEdits(m_lastHeldEdits, table); }
