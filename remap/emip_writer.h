// Writes an edit list as an EMIP package, the mod-package file that UABE
// applies to the donor bundle.
#pragma once

#include <QString>

#include "remap/edit_list.h"

// The file a package chosen as `path` is written to: `path` itself when it
// ends with exactly ".emip", else `path` with ".emip" appended.
QString packagePath(const QString& path);

// Writes the package of `editList` for the donor bundle at `bundlePath`
// (made absolute) to `outFile`, records ordered by path ID. The file is
// replaced only once the whole package is written: a failure leaves an
// existing file as it was and no stray file behind. FormatError when the
// list has no asset name, holds two edits of one path ID or a length does
// not fit its field, FileError when the file cannot be written.
void writeEmipFile(const EditList& editList, const QString& bundlePath, const QString& outFile);
