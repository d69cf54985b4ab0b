// Writes the donor bundle with an edit list's objects replaced, verified, to
// a new file: the second output of a load beside the EMIP package, shared by
// the window and graftwell-cli (remap --bundle-out, apply).
#pragma once

#include <QString>

#include <memory>

#include "cairn/assetbundle.hpp"
#include "cairn/bundle_rename.hpp"
#include "cairn/bundle_writer.hpp"
#include "remap/edit_list.h"

// The edits as the bundle writer takes them, all for the list's asset file:
// the mesh edits, then the texture edits (a streamed texture's image going
// into its resource node); they view the edits' bytes, so the list must
// outlive them. FormatError when the list has no asset name.
cairn::Replacements bundleReplacements(const EditList& editList);

// A texture edit as the bundle writer takes it, its streamed bytes (for a
// streamed texture) to go into the resource node; it views the edit's
// bytes, so the edit must outlive it.
cairn::Replacement bundleReplacement(const TextureEdit& edit);

// The donor bundle at `donorPath`, opened for writePatchedBundle; the
// reader's failures for one that cannot be opened.
std::shared_ptr<cairn::AssetBundle> openDonorBundle(const QString& donorPath);

// Writes `donor` to `outPath` with every edit's bytes in place of its
// object's data (cairn::write_bundle: the file is written beside `outPath`,
// read back, compared and only then renamed into place). FormatError when
// the list has no asset name; the writer's refusals, and FileError when the
// output cannot be written. Nothing is written on any failure.
cairn::WriteReport writePatchedBundle(const EditList& editList, const cairn::AssetBundle& donor, const QString& outPath,
                                      const cairn::WriteOptions& options = {});

// Opens the donor bundle at `donorPath` and writes it as above; the
// reader's failures for a donor that cannot be opened.
cairn::WriteReport writePatchedBundle(const EditList& editList, const QString& donorPath, const QString& outPath,
                                      const cairn::WriteOptions& options = {});

// Writes `donor` as writePatchedBundle does, renamed by `rename`
// (cairn::write_renamed_bundle): a new mech that the game loads beside the
// donor. Its failures too, and nothing is written on any.
cairn::RenameReport writeRenamedBundle(const EditList& editList, const cairn::AssetBundle& donor,
                                       const cairn::BundleRename& rename, const QString& outPath,
                                       const cairn::WriteOptions& options = {});
