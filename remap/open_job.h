// Saving the table into a job and opening a job again: the window and
// graftwell-cli run open a job through the same functions, so a job gives
// the same edits wherever it is opened.
//
// Saving: fill a Job with the inputs, texts and outputs, then recordTable
// with the load's edits and the table's. Opening: openJob loads as Load
// Assets does and re-applies the job's hand changes; a caller that runs the
// load itself (the window, in its load thread) calls replayJob on the load's
// result instead. Either says what no longer applies and whether the donor
// changed since the job was saved.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stop_token>

#include "remap/edit_list.h"
#include "remap/emip_format.h"
#include "remap/job.h"
#include "remap/left_out.h"
#include "remap/load.h"
#include "remap/texture_pairing.h"

class HandPairing;
class RemapLog;

// The size and SHA-256 of the file at `path`. FileError when it cannot be
// read.
FileFingerprint fingerprintOf(const QString& path);

// Records in `job` what the table holds: every change made by hand to the
// load's edits `loaded` that the table's edits `table` show (an edit made
// by hand is paired or blanked, one of the load's edits that the table lacks
// is removed), the donor bundle's fingerprint and each table edit with the
// SHA-256 of its donor mesh's bytes. `pairing` is the load's. FileError
// when the donor bundle cannot be read any more; the reader's failures when
// a donor mesh cannot.
void recordTable(Job& job, const QList<MeshEdit>& loaded, const QList<MeshEdit>& table, const HandPairing& pairing);

// Records in `job` every texture of the Textures tab's `pairing` whose
// image was picked, changed or dropped by hand.
void recordTextureChanges(Job& job, const TexturePairing& pairing);

// How one edit of the table differs from the saved job's, after a change of
// the donor.
struct EditDifference {
    enum Kind { Added, Gone, DataChanged, ReplacedDifferently };

    Kind kind = Added;
    QString donorName;
    // The edit's path ID now (Added, DataChanged, ReplacedDifferently) or
    // when the job was saved (Gone).
    qint64 pathId = 0;
    // "added: 'oldmech_x' (path ID 7) -> newmech_x", …
    QString text;

    bool operator==(const EditDifference&) const = default;
};

// The donor bundle differs from the one the job was saved with (a game
// update, most likely).
struct DonorChange {
    // The donor bundle, as the job names it.
    QString donorPath;
    FileFingerprint saved;
    FileFingerprint now;
    // The table's edits that differ from the saved job's, in the table's
    // order and then the edits gone, in the job's.
    QList<EditDifference> differences;
};

// What re-applying a job's hand changes to a load gave.
struct JobReplay {
    // The load's edits with the hand changes made.
    EditList editList;
    // The load's texture pairing with the job's texture changes made.
    TexturePairing texturePairing;
    // The meshes that these edits leave out, each with why.
    LeftOutMeshes leftOut;
    // The hand changes made; the rest are in notApplied.
    int applied = 0;
    // One line per hand change that no longer applies, naming the donor mesh
    // (or texture) and why: gone or renamed, now in no edit, now paired
    // differently by the rules, its parts mesh (or image) gone.
    QStringList notApplied;
    // Present when the donor's size or SHA-256 differs from the saved ones.
    std::optional<DonorChange> donorChange;
    // The warnings of the hand changes made (a pair that looks wrong), then
    // the lines of report(); the load's own are the load result's.
    QStringList warnings;

    // What the user must see before writing anything: the hand changes that
    // no longer apply and the donor's change with its differing edits, in
    // one text; empty when neither happened.
    QString report() const;
};

// Re-applies the hand changes of `job` to `load`, a load of job.request
// that succeeded: each by its donor mesh's name (by the path ID hint where
// several donor meshes bear it), the change made as the window's table
// makes it. Writes a WARNING for each change that no longer applies and for
// a changed donor (with its differing edits); reads the donor bundle to
// compare its fingerprint when the job has one.
JobReplay replayJob(const Job& job, const LoadResult& load, RemapLog& log);

// A job opened: its load and, when the load succeeded, the replay on it.
struct OpenedJob {
    LoadResult load;
    std::optional<JobReplay> replay;
};

// Loads job.request as Load Assets does, then replays the job on a load that
// succeeded. Nothing when a stop was requested during the load.
std::optional<OpenedJob> openJob(const Job& job, RemapLog& log, const Progress& progress, std::stop_token stop = {});

// The package's texts and recorded donor path of `job`: the donor's path
// relative to the game folder when the job names one. FormatError when the
// donor lies outside that folder.
emipformat::PackageInfo jobPackageInfo(const Job& job);
