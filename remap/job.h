// A job: the whole work on one mech, kept in a ".graftwell" file so that it
// can be opened again (after a game update too) or run without the window.
// It holds the load's inputs and options, the package's texts, the outputs,
// every change the user made to the table by hand (by donor mesh name, with
// the path ID as a hint) and what identified the donor and each edit's donor
// mesh when it was saved. docs/jobs.md describes the file.
//
// The file is JSON. Its "format" number says which fields it may hold; a
// file of a newer format is refused, one of an older format is read with the
// fields it lacks at their defaults. A new field goes into Job below and
// into the one table of fields in job.cpp (jobFields), which writes and reads
// it; a field that changes what the job makes raises JobFormat, so that an
// older Graftwell refuses the file instead of quietly making something else.
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

#include "cairn/bundle_rename.hpp"
#include "cairn/bundle_writer.hpp"
#include "remap/load.h"

// The file name ending of a job.
inline const QString JobSuffix = QStringLiteral(".graftwell");

// The newest format this Graftwell reads and the one it writes.
// Format 2 added the textures folder and the texture changes by hand.
inline constexpr int JobFormat = 3;

// What the user did to one edit of the load by hand.
struct JobHandChange {
    enum Kind { Paired, Blanked, Removed };

    Kind kind = Paired;
    // The donor mesh whose edit changed, and its path ID when the job was
    // saved: a hint, used only where several donor meshes bear the name.
    QString donorName;
    qint64 pathIdHint = 0;
    // Paired: the parts mesh chosen.
    QString partsName;
    // What the load itself gave the donor mesh before the change: the parts
    // mesh's name, or none for the blank. Opening the job re-applies the
    // change only where the load still gives the same.
    std::optional<QString> loadedWith;

    bool operator==(const JobHandChange&) const = default;
};

// A donor texture whose image the user picked, changed or dropped by hand
// in the Textures tab.
struct JobTextureChange {
    // The donor texture, and its path ID when the job was saved: a hint,
    // used only where several donor textures bear the name.
    QString textureName;
    qint64 pathIdHint = 0;
    // The image file that replaces it; empty: the texture keeps its own.
    QString image{};

    bool operator==(const JobTextureChange&) const = default;
};

// One edit of the table when the job was saved, as it identifies what a
// donor update moved: the donor mesh, what replaced it, and the SHA-256 of
// the donor mesh's own stored bytes. The donor mesh's bytes rather than the
// edit's, since an update changes the donor: the parts meshes and the blank
// stay as they were, so the edit's bytes would show nothing the game changed.
struct JobEdit {
    QString donorName;
    qint64 pathId = 0;
    // The parts mesh's name; none for a blank.
    std::optional<QString> partsName;
    // Lower-case hexadecimal.
    QString donorSha256;

    bool operator==(const JobEdit&) const = default;
};

// What identifies a file's content: its size and SHA-256 (lower-case
// hexadecimal).
struct FileFingerprint {
    qint64 size = 0;
    QString sha256;

    bool operator==(const FileFingerprint&) const = default;
};

struct Job {
    // The paths as the file system takes them (a path read from a job file is
    // absolute; one given relative is taken from the working directory when
    // the job is written).
    LoadRequest request;
    // The package's texts and the game folder (empty: the package records the
    // donor's absolute path).
    QString modName;
    QString author;
    QString description;
    QString gameFolder;
    // The outputs to write; an empty path writes none of that kind.
    QString packageFile;
    QString bundleFile;
    cairn::WriteCompression compression = cairn::WriteCompression::lz4hc;
    // The new mech's name for the outputs (remap --rename, the window's New
    // mech name); none: the outputs keep the donor's identity.
    std::optional<cairn::BundleRename> rename;
    QList<JobHandChange> handChanges;
    QList<JobTextureChange> textureChanges;
    // The donor bundle and the table's edits when the job was saved; none in
    // a job whose edits were never recorded.
    std::optional<FileFingerprint> donor;
    QList<JobEdit> edits;

    bool operator==(const Job&) const = default;
};

// Writes `job` to `path` through cairn::SafeFile (a failed write leaves the
// file that stood there). Paths that lie in the job file's folder or below
// it are written relative to that folder, all others absolute. FileError
// when the file cannot be written.
void writeJob(const Job& job, const QString& path);

// Reads the job at `path`, its relative paths resolved from the job file's
// folder. FileError when the file cannot be read; FormatError when it is no
// job or a field is malformed, naming the field; UnsupportedError for a job
// of a newer format.
Job readJob(const QString& path);
// The same for the file's content `text`, read from `path`.
Job jobFromText(const QByteArray& text, const QString& path);

// The name a window title or a table shows for the job at `path`: its file
// name without ".graftwell".
QString jobName(const QString& path);
