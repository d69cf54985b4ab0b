#include "remap/left_out.h"

#include <QHash>

#include <algorithm>

#include "remap/arena_hash.h"
#include "remap/rules.h"

namespace {

// "1 edit" or "2 edits": the count with the noun in the number it needs.
QString counted(qsizetype count, const QString& one, const QString& many) {
    return QStringLiteral("%1 %2").arg(QString::number(count), count == 1 ? one : many);
}

// Why the parts mesh `name` lost its only pairing: the donor object it was
// to replace already had an edit.
std::optional<QString> droppedReason(const QString& name, const QList<MeshEdit>& edits,
                                     const QList<MeshEdit>& dropped) {
    // partsName is optional, and an absent one equals no name, so a dropped blank edit never
    // matches here, even for a mesh with an empty name.
    const auto lost =
        std::find_if(dropped.begin(), dropped.end(), [&](const MeshEdit& edit) { return edit.partsName == name; });
    if (lost == dropped.end()) return std::nullopt;
    const auto kept =
        std::find_if(edits.begin(), edits.end(), [&](const MeshEdit& edit) { return edit.pathId == lost->pathId; });
    const QString keeper = kept == edits.end() ? QString() : kept->newName();
    // Both names go in with one arg call, so a "%2" inside the first mesh name is not taken for a
    // place marker.
    return QStringLiteral("duplicate dropped: donor mesh %1 is already replaced by %2").arg(lost->donorName, keeper);
}

QString partsReason(const MeshRecord& part, const QList<MeshEdit>& edits, const RemapOutcome& outcome,
                    const RemapOptions& options) {
    const bool weapon = hasSuffix(part.name, weaponSuffixes(options.blackJackMode));
    if (weapon && !options.importWeapons) return QStringLiteral("weapon part: Import Weapons is off");
    if (!weapon && !options.importBody) return QStringLiteral("body part: Import Mech Body is off");
    if (!weapon && !part.name.contains('_')) return QStringLiteral("no underscore in its name");
    if (const std::optional<QString> reason = droppedReason(part.name, edits, outcome.dropped)) return *reason;
    return weapon ? QStringLiteral("no weapon prefab of the donor pairs it")
                  : QStringLiteral("no donor body mesh of that name");
}

QString donorReason(const MeshRecord& target, const RemapOutcome& outcome, const RemapOptions& options) {
    if (hasSuffix(target.name, weaponSuffixes(options.blackJackMode))) {
        if (!options.importWeapons) return QStringLiteral("weapon mesh: Import Weapons is off");
        if (outcome.unblankable.contains(target.pathId)) return QStringLiteral("no blank could be made from it");
        if (!options.blankUnmatchedWeapons)
            return QStringLiteral("weapon mesh without a replacement: Blank Unmatched Weapons is off");
        // Blank Unmatched Weapons blanks every weapon mesh that was not
        // paired, so this one was: Alternative Weapon Matches took its parts
        // mesh for the donor mesh of the same name.
        return QStringLiteral(
            "paired through a weapon prefab, but Alternative Weapon Matches gave the parts mesh to the donor mesh "
            "of its own name");
    }
    if (hasSuffix(target.name, bodyDonorSuffixes(options.blackJackMode)))
        return QStringLiteral("modelling leftover (pCone, pSphere, polySurface): never replaced or blanked");
    if (!options.importBody) return QStringLiteral("body mesh: Import Mech Body is off");
    // The body step replaces or blanks every body mesh it is given.
    return QStringLiteral("no blank could be made from it");
}

}  // namespace

LeftOutMeshes leftOutMeshes(const QVector<MeshRecord>& parts, const QVector<MeshRecord>& donor,
                            const QList<MeshEdit>& edits, const RemapOutcome& outcome, const RemapOptions& options) {
    ArenaSet<QString> usedNames(edits.size());
    ArenaSet<qint64> touched(edits.size());
    for (const MeshEdit& edit : edits) {
        if (edit.partsName) usedNames.insert(*edit.partsName);
        touched.insert(edit.pathId);
    }
    LeftOutMeshes leftOut;
    ArenaSet<QString> seenNames(parts.size());
    for (const MeshRecord& part : parts) {
        const bool first = seenNames.insert(part.name);
        if (first && usedNames.contains(part.name)) continue;
        const QString reason = usedNames.contains(part.name)
                                   ? QStringLiteral("an earlier parts mesh of the same name is used instead")
                                   : partsReason(part, edits, outcome, options);
        leftOut.partsUnused.append({part.name, part.pathId, reason});
    }
    for (const MeshRecord& target : donor)
        if (!touched.contains(target.pathId))
            leftOut.donorUntouched.append({target.name, target.pathId, donorReason(target, outcome, options)});
    return leftOut;
}

LeftOutMeshes afterTableChanges(const LeftOutMeshes& loaded, const QList<MeshEdit>& loadedEdits,
                                const QList<MeshEdit>& edits, const QVector<MeshRecord>& parts) {
    // The table as the load left it (the very list, as the command line
    // passes it without hand changes) leaves the meshes as the load did.
    if (edits.isSharedWith(loadedEdits)) return loaded;
    ArenaSet<QString> usedNames(edits.size());
    ArenaSet<QString> usedAtLoad(loadedEdits.size());
    ArenaSet<qint64> touched(edits.size());
    for (const MeshEdit& edit : edits) {
        if (edit.partsName) usedNames.insert(*edit.partsName);
        touched.insert(edit.pathId);
    }
    for (const MeshEdit& edit : loadedEdits)
        if (edit.partsName) usedAtLoad.insert(*edit.partsName);

    // The parts meshes in the parts bundle's order: only the first of a name
    // is the one an edit copies, so only it can change between the lists.
    // The load listed every other one, in the same order, so each parts mesh
    // it listed takes the next of its entries (parts meshes of two asset
    // files may share a path ID, which tells them apart no better).
    LeftOutMeshes now;
    ArenaSet<QString> seenNames(parts.size());
    auto loadedEntry = loaded.partsUnused.cbegin();
    for (const MeshRecord& part : parts) {
        const bool first = seenNames.insert(part.name);
        const bool usedNow = first && usedNames.contains(part.name);
        if (!(first && usedAtLoad.contains(part.name))) {
            if (loadedEntry == loaded.partsUnused.cend()) continue;
            const LeftOutMesh& entry = *loadedEntry++;
            if (!usedNow) now.partsUnused.append(entry);
        } else if (!usedNow) {
            now.partsUnused.append(
                {part.name, part.pathId, QStringLiteral("taken out of the table: its rows were removed or re-paired")});
        }
    }
    for (const LeftOutMesh& mesh : loaded.donorUntouched)
        if (!touched.contains(mesh.pathId)) now.donorUntouched.append(mesh);
    for (const MeshEdit& edit : loadedEdits)
        if (!touched.contains(edit.pathId))
            now.donorUntouched.append(
                {edit.donorName, edit.pathId, QStringLiteral("its row was removed from the table: keeps its data")});
    return now;
}

QString countsLine(const QList<MeshEdit>& edits, const LeftOutMeshes& leftOut) {
    const auto blanked =
        std::count_if(edits.begin(), edits.end(), [](const MeshEdit& edit) { return !edit.partsName; });
    const auto refused = std::count_if(edits.begin(), edits.end(), [](const MeshEdit& edit) { return edit.refused; });
    // Refusals are counted only where there are any, as only a model's
    // meshes can be refused.
    QString blanks = QStringLiteral("%1 blanked").arg(blanked);
    if (refused != 0) blanks += QStringLiteral(", %1 refused").arg(refused);
    return QStringLiteral("%1: %2 replaced, %3; %4; %5")
        .arg(counted(edits.size(), QStringLiteral("edit"), QStringLiteral("edits")),
             QString::number(edits.size() - blanked - refused), blanks,
             counted(leftOut.partsUnused.size(), QStringLiteral("parts mesh unused"),
                     QStringLiteral("parts meshes unused")),
             counted(leftOut.donorUntouched.size(), QStringLiteral("donor mesh untouched"),
                     QStringLiteral("donor meshes untouched")));
}
