// The meshes of a load that are in no edit, each with why it was left out:
// the parts meshes left unused and the donor meshes left untouched. With the
// edit list they give the one line that counts a remap.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include "remap/edit_list.h"
#include "remap/mesh_record.h"
#include "remap/remap_options.h"

// A mesh that is in no edit, and why, in a modder's words.
struct LeftOutMesh {
    QString name;
    qint64 pathId = 0;
    QString reason;

    bool operator==(const LeftOutMesh&) const = default;
};

struct LeftOutMeshes {
    // Parts meshes that replace nothing, in the parts bundle's order.
    QList<LeftOutMesh> partsUnused;
    // Donor meshes that keep their data, in the donor bundle's order.
    QList<LeftOutMesh> donorUntouched;

    bool operator==(const LeftOutMeshes&) const = default;
};

// What the remap stage knows besides the edits it kept.
struct RemapOutcome {
    // The edits dropped because their donor object already had one.
    QList<MeshEdit> dropped;
    // The path IDs of the donor meshes that were to be blanked but got no
    // blank.
    QSet<qint64> unblankable;
};

// The meshes of `parts` and `donor` that are in none of `edits`, each with
// the reason the rules left it out. A parts mesh counts as used when its
// name replaces something and it is the first of that name (the one whose
// data the edits copy); a donor mesh counts as touched when an edit has its
// path ID. `options` are the load's: they say which steps ran and what they
// leave out.
LeftOutMeshes leftOutMeshes(const QVector<MeshRecord>& parts, const QVector<MeshRecord>& donor,
                            const QList<MeshEdit>& edits, const RemapOutcome& outcome, const RemapOptions& options);

// The meshes in no edit once the user has changed the table: `loaded` is
// what the load left out of `loadedEdits`, `edits` the table's edits now and
// `parts` the parts bundle's meshes. A mesh a hand pair put back into an edit
// leaves the lists; a mesh that the table's changes took out of every edit
// joins them, saying so.
LeftOutMeshes afterTableChanges(const LeftOutMeshes& loaded, const QList<MeshEdit>& loadedEdits,
                                const QList<MeshEdit>& edits, const QVector<MeshRecord>& parts);

// One line that counts the edits and the meshes left out, e.g. "19 edits:
// 14 replaced, 5 blanked; 6 parts meshes unused; 2 donor meshes untouched".
QString countsLine(const QList<MeshEdit>& edits, const LeftOutMeshes& leftOut);
