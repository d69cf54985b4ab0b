// Writes an edit list as an EMIP package, the mod-package file that UABE
// applies to the donor bundle.
#pragma once

#include <QString>

#include "remap/edit_list.h"
#include "remap/emip_format.h"

// The file a package chosen as `path` is written to: `path` itself when it
// ends with exactly ".emip", else `path` with ".emip" appended.
QString packagePath(const QString& path);

// The donor bundle's path as a package records it by default: absolute
// against the working directory, normalised, with the platform's separator.
QString absoluteDonorPath(const QString& bundlePath);

// The donor bundle's path relative to the game folder `gameFolder`, for a
// package that applies to the same file of another installation: both made
// absolute and normalised, then the donor's path below the folder, with the
// platform's separator. FormatError when the donor bundle does not lie
// inside the folder, since such a path would lead out of it.
QString donorPathInGameFolder(const QString& bundlePath, const QString& gameFolder);

// Writes the package of `editList` (its mesh edits and its texture edits,
// each texture with its image inline) for the donor bundle at `bundlePath`
// (made absolute, unless `info` gives the path to record) to `outFile`,
// with the mod's texts of `info`, records ordered by path ID. The file is
// replaced only once the whole package is written: a failure leaves an
// existing file as it was and no stray file behind. FormatError when the
// list has no asset name, holds two edits of one path ID or a length does
// not fit its field, FileError with the system's reason when the file cannot be
// written.
void writeEmipFile(const EditList& editList, const QString& bundlePath, const QString& outFile,
                   const emipformat::PackageInfo& info = {});
