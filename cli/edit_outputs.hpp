// Writing a load's edits as the package and the patched donor bundle, for
// graftwell-cli remap and run alike: each output's log record, and a line
// for the user that says what was written or why it was not.
#pragma once

#include <QString>

#include <optional>
#include <string>

#include "cairn/bundle_rename.hpp"
#include "cairn/bundle_writer.hpp"
#include "remap/edit_list.h"
#include "remap/emip_format.h"

class RemapLog;

namespace cli {

// What writing one output gave: whether it was written, and "Wrote …" or
// "The package could not be written: …" (ending in a line end).
struct OutputWritten {
    bool written = false;
    std::string message;
};

// Writes the package of `editList` for the donor bundle at `donorPath` to
// `outFile` (".emip" added when it lacks it), with `info`'s texts and, for a
// rename, the renamed objects as edits of their own (withRenamedObjects).
OutputWritten writePackage(const EditList& editList, const QString& donorPath, const QString& outFile,
                           const emipformat::PackageInfo& info, const std::optional<cairn::BundleRename>& rename,
                           RemapLog& log);

// Writes the donor bundle at `donorPath` with the edits in place to
// `bundleOut`, verified, its blocks stored as `compression` says, renamed by
// `rename` when given; the message says what the rename changed.
OutputWritten writeBundle(const EditList& editList, const QString& donorPath, const QString& bundleOut,
                          cairn::WriteCompression compression, const std::optional<cairn::BundleRename>& rename,
                          RemapLog& log);

// A package alone cannot make a new mech: for a rename that goes into the
// package `packageFile` and into no bundle (`bundleFile` empty), the notice
// that says so (ending in a line end); empty otherwise.
std::string packageOnlyRenameNotice(const std::optional<cairn::BundleRename>& rename, const QString& packageFile,
                                    const QString& bundleFile);

}  // namespace cli
