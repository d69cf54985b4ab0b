/*
 * Turns an edited table into a saved job and makes a saved job's changes again on a fresh load.
 * Recording keeps only what was changed by hand, plus the resulting edits with a hash of each
 * donor mesh and a fingerprint of the donor file. Opening runs the load first and, if it succeeds,
 * finds each hand change's edit by donor mesh name, makes the change on a copy of the loaded
 * edits, and then does the same for textures. Last it compares the donor file with the saved
 * fingerprint and lists how the edits differ. A change that cannot be made again is reported with
 * its reason and does not stop the others.
 */
#include "remap/open_job.h"

#include <QFileInfo>
#include <QHash>

#include <vector>

#include "cairn/digest.hpp"
#include "cairn/errors.hpp"
#include "cairn/object_info.hpp"
#include "remap/emip_writer.h"
#include "remap/hand_pairing.h"
#include "remap/inventory.h"
#include "remap/local_path.h"
#include "remap/remap_log.h"

namespace {

QString quoted(const QString& text) { return QStringLiteral("'%1'").arg(text); }

// "'oldmech_head' (path ID 2)"
QString donorText(const QString& name, qint64 pathId) {
    // Both values go into one arg() call, so a "%2" within a mesh name stays as it is.
    return QStringLiteral("'%1' (path ID %2)").arg(name, QString::number(pathId));
}

// What replaces a donor mesh, as a message names it: the parts mesh, or
// "the blank".
QString replacementText(const std::optional<QString>& partsName) {
    return partsName ? quoted(*partsName) : QStringLiteral("the blank");
}

// The change as the user made it: "pair 'oldmech_head' with 'newmech_arm'".
QString changeText(const JobHandChange& change) {
    switch (change.kind) {
    case JobHandChange::Paired:
        return QStringLiteral("pair %1 with %2").arg(quoted(change.donorName), quoted(change.partsName));
    case JobHandChange::Blanked: return QStringLiteral("blank %1").arg(quoted(change.donorName));
    case JobHandChange::Removed: return QStringLiteral("remove %1").arg(quoted(change.donorName));
    }
    return QString();
}

// The SHA-256 of the donor mesh's stored bytes, read from the donor bundle.
QString donorMeshSha256(const Inventory& donor, const MeshEdit& edit) {
    // The lookup is by path ID in the inventory given, so the edit must come from a load of that
    // same donor. In a replay the error thrown here ends the donor comparison with a warning; in
    // recordTable it reaches the caller.
    const MeshRecord* record = donor.recordWithPathId(edit.pathId);
    if (!record)
        throw cairn::NotFoundError("the donor bundle has no mesh with path ID " + std::to_string(edit.pathId) + " ('" +
                                   edit.donorName.toStdString() + "')");
    return QString::fromStdString(cairn::sha256_hex(donor.objectOf(*record).stored_bytes()));
}

// The positions of `items` by name, in order.
template <typename Item>
QHash<QString, QList<int>> positionsByName(const QList<Item>& items) {
    QHash<QString, QList<int>> positions;
    for (int at = 0; at < items.size(); ++at) positions[items[at].donorName].append(at);
    return positions;
}

// Which of the items at `candidates` (all of one donor mesh name) stands for
// the one saved with `pathId`: the only one, else the one with that path ID;
// -1 for none.
template <typename Item>
int matchOf(const QList<Item>& items, const QList<int>& candidates, qint64 pathId) {
    // A single candidate is taken whatever its path ID, so a mesh saved as path ID 5 is still
    // found when the changed bundle holds it as 9. Only among several of one name does the path ID
    // decide.
    if (candidates.size() == 1) return candidates.first();
    for (const int at : candidates)
        if (items[at].pathId == pathId) return at;
    return -1;
}

// Finds the edit of the load that a hand change names, or says why there is
// none.
struct ChangeTarget {
    int position = -1;
    QString whyNot;
};

// The position given is an index into `edits`, which must be the list that `editsByName` was built
// from. Of position and whyNot, one is set: a position of -1 comes with a reason.
ChangeTarget targetOf(const JobHandChange& change, const QList<MeshEdit>& edits,
                      const QHash<QString, QList<int>>& editsByName, const LoadResult& load) {
    const QList<int> candidates = editsByName.value(change.donorName);
    if (candidates.isEmpty()) {
        // A donor mesh can still be in the bundle without being in an edit, so the meshes left out
        // are searched before the mesh is called gone.
        const auto untouched = std::ranges::find(load.leftOut.donorUntouched, change.donorName, &LeftOutMesh::name);
        if (untouched != load.leftOut.donorUntouched.end())
            return {-1, QStringLiteral("the load now leaves the donor mesh in no edit (%1)").arg(untouched->reason)};
        return {-1, QStringLiteral("the donor bundle has no mesh named %1 any more (gone, or renamed)")
                        .arg(quoted(change.donorName))};
    }
    const int at = matchOf(edits, candidates, change.pathIdHint);
    if (at < 0) {
        QStringList pathIds;
        for (const int candidate : candidates) pathIds << QString::number(edits[candidate].pathId);
        return {-1, QStringLiteral("%1 donor meshes bear the name (path IDs %2), and none has the saved path ID %3")
                        .arg(QString::number(candidates.size()), pathIds.join(QStringLiteral(", ")),
                             QString::number(change.pathIdHint))};
    }
    // A hand change was made on top of what the load had chosen, so it is made again only where
    // the load still chooses the same. If the load gave 'newmech_head' when the job was saved and
    // gives the blank now, the change is not applied. Two blanks compare equal, as both are empty
    // optionals.
    if (edits[at].partsName != change.loadedWith)
        return {-1, QStringLiteral("the load now replaces it with %1, not with %2 as when the job was saved")
                        .arg(replacementText(edits[at].partsName), replacementText(change.loadedWith))};
    return {at, QString()};
}

// The edit that `change` puts in the place of `edit`; none for a removal.
std::optional<MeshEdit> changedEdit(const JobHandChange& change, const MeshEdit& edit, const HandPairing& pairing,
                                    RemapLog& log) {
    switch (change.kind) {
    case JobHandChange::Paired:
        // The name is checked before pairing, as the parts bundle may have changed too. replayJob
        // catches the error and uses its text as the reason the change was not applied.
        if (!pairing.partsNames().contains(change.partsName))
            throw cairn::NotFoundError("the parts bundle has no mesh named '" + change.partsName.toStdString() +
                                       "' any more");
        return pairing.paired(edit, change.partsName, log);
    case JobHandChange::Blanked: return pairing.blanked(edit);
    case JobHandChange::Removed: return std::nullopt;
    }
    return std::nullopt;
}

EditDifference difference(EditDifference::Kind kind, const QString& name, qint64 pathId, const QString& text) {
    return {kind, name, pathId, text};
}

// The table's edits `edits` against the saved job's `saved`, matched by
// donor mesh name (by path ID where several bear it).
QList<EditDifference> differencesOf(const QList<JobEdit>& saved, const QList<MeshEdit>& edits, const Inventory& donor) {
    // Both lists are indexed because a name has to be the only one on both sides before it can
    // decide the match alone.
    const QHash<QString, QList<int>> savedByName = positionsByName(saved);
    const QHash<QString, QList<int>> editsByName = positionsByName(edits);
    std::vector<bool> savedMatched(std::size_t(saved.size()), false);
    QList<EditDifference> differences;
    for (int at = 0; at < edits.size(); ++at) {
        const MeshEdit& edit = edits[at];
        const QString shown = donorText(edit.donorName, edit.pathId);
        const QList<int> sameName = editsByName.value(edit.donorName);
        // A saved edit stands for this one when both are the only ones of
        // their name, else when their path IDs are equal.
        const QList<int> candidates = savedByName.value(edit.donorName);
        // Example: the job saved two meshes 'arm' with path IDs 5 and 9, and the table has one
        // 'arm' with path ID 9. The saved name is not unique, so the path ID decides: 9 matches,
        // and 5 is listed as gone below.
        int match = -1;
        if (candidates.size() == 1 && sameName.size() == 1)
            match = candidates.first();
        else
            for (const int candidate : candidates)
                if (saved[candidate].pathId == edit.pathId) match = candidate;
        // Each saved edit stands for at most one edit of the table; one that would match it a
        // second time counts as added.
        if (match < 0 || savedMatched[std::size_t(match)]) {
            differences << difference(EditDifference::Added, edit.donorName, edit.pathId,
                                      QStringLiteral("added: %1 -> %2").arg(shown, edit.newName()));
            continue;
        }
        savedMatched[std::size_t(match)] = true;
        const JobEdit& was = saved[match];
        // This check and the next are independent, so one edit can be listed both as replaced
        // differently and as having different data.
        if (was.partsName != edit.partsName)
            differences << difference(EditDifference::ReplacedDifferently, edit.donorName, edit.pathId,
                                      QStringLiteral("replaced differently: %1 -> %2, saved with %3")
                                          .arg(shown, replacementText(edit.partsName), replacementText(was.partsName)));
        // An edit saved without a hash is not compared, and the order of the conditions then
        // spares reading and hashing the donor mesh.
        if (!was.donorSha256.isEmpty() && was.donorSha256 != donorMeshSha256(donor, edit))
            differences << difference(
                EditDifference::DataChanged, edit.donorName, edit.pathId,
                QStringLiteral("different data: the donor mesh %1 is not the one saved").arg(shown));
    }
    // What no edit of the table matched was in the saved job and is no longer in the table.
    for (int at = 0; at < saved.size(); ++at) {
        if (savedMatched[std::size_t(at)]) continue;
        differences << difference(
            EditDifference::Gone, saved[at].donorName, saved[at].pathId,
            QStringLiteral("gone: %1 -> %2")
                .arg(donorText(saved[at].donorName, saved[at].pathId), replacementText(saved[at].partsName)));
    }
    return differences;
}

QString fingerprintText(const FileFingerprint& fingerprint) {
    return QStringLiteral("%1 bytes, SHA-256 %2").arg(QString::number(fingerprint.size), fingerprint.sha256);
}

// The donor's change as one text.
QString donorChangeText(const QString& donorPath, const DonorChange& change) {
    QString text = QStringLiteral(
                       "The donor bundle '%1' has changed since the job was saved (a game update?): it was %2, it "
                       "is %3.")
                       .arg(donorPath, fingerprintText(change.saved), fingerprintText(change.now));
    // The file can differ while the edits do not, for instance when only objects outside the edits
    // changed; the text then says so instead of giving a list.
    if (change.differences.isEmpty()) return text + QStringLiteral(" The edits are the saved job's.");
    text += QStringLiteral(" %1 of the edits differ from the saved job's:").arg(change.differences.size());
    for (const EditDifference& difference : change.differences) text += QStringLiteral("\n  ") + difference.text;
    return text;
}

}  // namespace

FileFingerprint fingerprintOf(const QString& path) {
    const cairn::FileDigest digest = cairn::sha256_of_file(localPath(path));
    return {.size = digest.size, .sha256 = QString::fromStdString(digest.sha256)};
}

// Works out the hand changes by comparing the load's edits with the table by path ID, which is
// reliable here because both come from the same load. An edit missing from the table was removed;
// a hand-made one is a pairing when it has a parts name and a blanking when it has none; any other
// needs no record. The job's request must name the bundle that the pairing's donor was loaded
// from, or the mesh hashes and the file fingerprint would describe different files.
void recordTable(Job& job, const QList<MeshEdit>& loaded, const QList<MeshEdit>& table, const HandPairing& pairing) {
    QHash<qint64, const MeshEdit*> inTable;
    for (const MeshEdit& edit : table) inTable.insert(edit.pathId, &edit);
    job.handChanges.clear();
    for (const MeshEdit& edit : loaded) {
        const MeshEdit* now = inTable.value(edit.pathId);
        if (now && !now->handMade) continue;
        // `loadedWith` is taken from the load's edit, not the table's: targetOf later compares it
        // with what a new load chooses.
        JobHandChange change{.kind = !now             ? JobHandChange::Removed
                                     : now->partsName ? JobHandChange::Paired
                                                      : JobHandChange::Blanked,
                             .donorName = edit.donorName,
                             .pathIdHint = edit.pathId,
                             .partsName = now ? now->partsName.value_or(QString()) : QString(),
                             .loadedWith = edit.partsName};
        job.handChanges.append(change);
    }
    // The whole table is saved, not just the hand changes, so that differencesOf can later tell
    // which edits a changed donor affects.
    job.edits.clear();
    for (const MeshEdit& edit : table)
        job.edits.append({.donorName = edit.donorName,
                          .pathId = edit.pathId,
                          .partsName = edit.partsName,
                          .donorSha256 = donorMeshSha256(pairing.donor(), edit)});
    job.donor = fingerprintOf(job.request.donorBundle);
}

// A hand-made pair with no image is recorded as well: it means the texture is to be kept, which a
// new load that finds an image for it would otherwise undo.
void recordTextureChanges(Job& job, const TexturePairing& pairing) {
    job.textureChanges.clear();
    for (const TexturePair& pair : pairing.textures)
        if (pair.handMade)
            job.textureChanges.append(
                {.textureName = pair.texture.name, .pathIdHint = pair.texture.pathId, .image = pair.image});
}

namespace {

QString textureChangeText(const JobTextureChange& change) {
    return change.image.isEmpty()
               ? QStringLiteral("keep texture '%1'").arg(change.textureName)
               : QStringLiteral("replace texture '%1' with %2").arg(change.textureName, change.image);
}

// The row of `pairing` that a texture change names: the texture of that
// name, the one with the hint's path ID where several bear it; -1, with
// why, when there is none.
int textureRowOf(const JobTextureChange& change, const TexturePairing& pairing, QString& whyNot) {
    // All rows of the name are gathered first, since the path ID is only a hint. A lone texture is
    // found even when its path ID has changed, and when none of several has the hinted ID the
    // first of them is taken, where matchOf would give none.
    QList<int> named;
    for (int row = 0; row < pairing.textures.size(); ++row)
        if (pairing.textures[row].texture.name == change.textureName) named << row;
    if (named.isEmpty()) {
        whyNot = QStringLiteral("the donor has no texture of that name now");
        return -1;
    }
    for (const int row : named)
        if (pairing.textures[row].texture.pathId == change.pathIdHint) return row;
    return named.first();
}

// The load's pairing with the job's texture changes made; a change that no
// longer applies is a line of `notApplied` and a WARNING.
TexturePairing replayTextureChanges(const Job& job, TexturePairing pairing, QStringList& notApplied, RemapLog& log) {
    for (const JobTextureChange& change : job.textureChanges) {
        QString whyNot;
        const int row = textureRowOf(change, pairing, whyNot);
        // Only a change that found its row and names an image needs the file; keeping a texture
        // needs none. The test on `row` also preserves the reason that textureRowOf has already
        // given.
        if (row >= 0 && !change.image.isEmpty() && !QFileInfo(change.image).isFile())
            whyNot = QStringLiteral("the image is gone");
        // textureRowOf sets a reason whenever it gives -1, so past this check `row` is a valid
        // index.
        if (!whyNot.isEmpty()) {
            const QString line = QStringLiteral("%1: %2").arg(textureChangeText(change), whyNot);
            notApplied << line;
            log.warning(QStringLiteral("Not applied from the job: %1").arg(line));
            continue;
        }
        pairing.textures[row].image = change.image;
        pairing.textures[row].handMade = true;
        log.info(QStringLiteral("Job: %1 made again").arg(textureChangeText(change)));
    }
    return pairing;
}

}  // namespace

// Gives up to two paragraphs with an empty line between them, and an empty text when every change
// applied and the donor is not known to have changed. The count covers mesh and texture changes
// together, as both add to `notApplied`.
QString JobReplay::report() const {
    QStringList parts;
    if (!notApplied.isEmpty()) {
        QString text = QStringLiteral("%1 of the job's hand changes no longer apply:").arg(notApplied.size());
        for (const QString& line : notApplied) text += QStringLiteral("\n  ") + line;
        parts << text;
    }
    if (donorChange) parts << donorChangeText(donorChange->donorPath, *donorChange);
    return parts.join(QStringLiteral("\n\n"));
}

// Needs a successful load: its hand pairing and edit list are dereferenced unchecked, and openJob
// calls this only for LoadResult::Success. The load itself is left as it was, and the results go
// into the replay's own copies.
JobReplay replayJob(const Job& job, const LoadResult& load, RemapLog& programLog) {
    JobReplay replay;
    WarningRecorder log(programLog, replay.warnings);
    const HandPairing& pairing = *load.handPairing;
    const QList<MeshEdit>& loaded = load.editList->edits;
    const QHash<QString, QList<int>> editsByName = positionsByName(loaded);
    // Changes are written to a copy, and removals are only flagged until all changes are done, so
    // a position found in `loaded` stays right for `edits` throughout.
    QList<MeshEdit> edits = loaded;
    std::vector<bool> removed(std::size_t(loaded.size()), false);
    std::vector<bool> changed(std::size_t(loaded.size()), false);
    for (const JobHandChange& change : job.handChanges) {
        ChangeTarget target = targetOf(change, loaded, editsByName, load);
        // Two saved changes can lead to the same edit. If two meshes 'arm' were changed and the
        // donor now has only one, both changes find it by name; the first is made and the second
        // reported.
        if (target.position >= 0 && changed[std::size_t(target.position)]) {
            target = {-1, QStringLiteral("an earlier change of the job changed it already")};
        }
        if (target.position >= 0) {
            try {
                const std::optional<MeshEdit> edit = changedEdit(change, loaded[target.position], pairing, log);
                // Set only after changedEdit has returned, so a change that fails leaves the edit
                // free for a later one.
                changed[std::size_t(target.position)] = true;
                if (edit)
                    edits[target.position] = *edit;
                else
                    removed[std::size_t(target.position)] = true;
                ++replay.applied;
                log.info(QStringLiteral("Job: %1 made again").arg(changeText(change)));
                continue;
            } catch (const cairn::Error& failure) {
                target.whyNot = QString::fromUtf8(failure.what());
            }
        }
        // Reached both when no edit was found and when making the change threw; a change that was
        // made has already gone on to the next.
        const QString line = QStringLiteral("%1: %2").arg(changeText(change), target.whyNot);
        replay.notApplied << line;
        log.warning(QStringLiteral("Not applied from the job: %1").arg(line));
    }
    QList<MeshEdit> kept;
    for (int at = 0; at < edits.size(); ++at)
        if (!removed[std::size_t(at)]) kept.append(edits[at]);
    replay.editList = {.assetName = load.editList->assetName, .edits = kept};
    replay.texturePairing = replayTextureChanges(job, load.texturePairing, replay.notApplied, log);
    // Worked out from the table after the hand changes, because pairing, blanking or removing
    // alters which meshes are left out.
    replay.leftOut = afterTableChanges(load.leftOut, loaded, kept, pairing.partsMeshes());

    // A job saved without a fingerprint has nothing to compare, so nothing is said about the
    // donor.
    if (job.donor) {
        try {
            const FileFingerprint now = fingerprintOf(job.request.donorBundle);
            // The fingerprint is compared first, so that the donor meshes are hashed one by one
            // only when the file did change. The edits compared are those after the hand changes,
            // as recordTable saved the table in that state.
            if (now != *job.donor) {
                replay.donorChange = DonorChange{.donorPath = job.request.donorBundle,
                                                 .saved = *job.donor,
                                                 .now = now,
                                                 .differences = differencesOf(job.edits, kept, pairing.donor())};
                log.warning(donorChangeText(job.request.donorBundle, *replay.donorChange));
            }
        } catch (const cairn::Error& failure) {
            // A failure here costs only the comparison: the edits already made again are kept, and
            // `donorChange` stays empty.
            log.warning(QStringLiteral("Cannot tell whether the donor bundle changed since the job was saved: %1")
                            .arg(QString::fromUtf8(failure.what())));
        }
    }
    return replay;
}

// Gives nothing when runLoad gives no result. A load that ended with another code than Success is
// still returned, without a replay, so callers must check `replay` before using it.
std::optional<OpenedJob> openJob(const Job& job, RemapLog& log, const Progress& progress, std::stop_token stop) {
    std::optional<LoadResult> load = runLoad(job.request, log, progress, std::move(stop));
    if (!load) return std::nullopt;
    OpenedJob opened{.load = std::move(*load), .replay = std::nullopt};
    if (opened.load.code == LoadResult::Success) opened.replay = replayJob(job, opened.load, log);
    return opened;
}

// The donor path is recorded relative to the job's game folder by donorPathInGameFolder, and left
// empty when the job names no such folder.
emipformat::PackageInfo jobPackageInfo(const Job& job) {
    return {.modName = job.modName,
            .author = job.author,
            .description = job.description,
            .recordedDonorPath =
                job.gameFolder.isEmpty() ? QString() : donorPathInGameFolder(job.request.donorBundle, job.gameFolder)};
}
