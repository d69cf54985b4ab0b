// A new mech beside its donor: the names a rename proposes and gives, the
// renamed objects a package carries and what a package cannot rename, the
// same for the window and graftwell-cli.
#pragma once

#include <QString>
#include <QStringList>

#include "cairn/assetbundle.hpp"
#include "cairn/bundle_rename.hpp"
#include "remap/edit_list.h"

// Said wherever a rename goes into a package and into no bundle.
QString packageRenameNotice();

// The name a rename replaces unless told otherwise: the donor's bundle name
// `bundleName` (its last path segment, since a name to replace holds no
// separator) or, for a bundle without one, the name of the donor file.
QString renameProposal(const QString& bundleName, const QString& donorPath);

// The bundle name the rename gives a bundle named `bundleName`, and so the
// file name to propose for it: `bundleName` renamed where it holds the old
// name, else the new name itself.
QString renamedBundleName(const QString& bundleName, const cairn::BundleRename& rename);

// "1 object", "13 objects".
QString objectCount(std::size_t count);

// "Renamed OLD to NEW: 13 objects, CAB-… to CAB-…": what the rename of a
// written bundle changed, its names escaped as the terminal shows them.
QString renameSummary(const cairn::BundleRename& rename, const cairn::RenameReport& report);
// One warning per object of the written bundle that still holds the old name
// (in data the rename leaves, such as script fields).
QStringList stillNamedWarnings(const cairn::BundleRename& rename, const cairn::RenameReport& report);

// `editList` and, as edits of their own, every object of its asset file that
// renaming `donor` changes (cairn::plan_rename, reaching objects only): the
// AssetBundle object and the renamed game objects, materials, textures and
// meshes, with their renamed data, for a package. Objects of the bundle's
// other serialized files cannot be edited by a package of one asset file
// and are left out. The failures of plan_rename; FormatError when the list
// has no asset name.
EditList withRenamedObjects(const EditList& editList, const cairn::AssetBundle& donor,
                            const cairn::BundleRename& rename);
