/*
 * Turns an edit list into object replacements and hands them to cairn, which writes the patched or
 * renamed bundle. Mesh edits come first and texture edits after them, and the writers all build
 * their list through bundleReplacements. One writer opens the donor from its path; the others take
 * one already open.
 */
#include "remap/bundle_export.h"

#include <memory>

#include "cairn/environment.hpp"
#include "cairn/errors.hpp"
#include "remap/byte_arrays.h"
#include "remap/local_path.h"

cairn::Replacements bundleReplacements(const EditList& editList) {
    // Mesh edits are all filed under this one name, while texture edits bring their own. A list of
    // texture edits alone still throws without it.
    if (!editList.assetName)
        throw cairn::FormatError("the bundle cannot be written: the edits name no donor asset file");
    const std::string file = editList.assetName->toStdString();
    cairn::Replacements replacements;
    // An upper bound, since refused edits are counted too.
    replacements.reserve(std::size_t(editList.edits.size() + editList.textureEdits.size()));
    for (const MeshEdit& edit : editList.edits) {
        // A refused edit leaves its donor mesh as it is.
        if (!edit.refused) replacements.push_back({file, edit.pathId, edit.typeId, bytesOf(edit.bytes)});
    }
    for (const TextureEdit& edit : editList.textureEdits) replacements.push_back(bundleReplacement(edit));
    return replacements;
}

cairn::Replacement bundleReplacement(const TextureEdit& edit) {
    // A texture passes a second block, its streamed bytes, which mesh replacements leave out.
    return {edit.assetFile.toStdString(), edit.pathId, edit.typeId, bytesOf(edit.bytes), bytesOf(edit.streamedBytes)};
}

std::shared_ptr<cairn::AssetBundle> openDonorBundle(const QString& donorPath) {
    return cairn::load(std::make_shared<cairn::FileStream>(localPath(donorPath).string()));
}

cairn::WriteReport writePatchedBundle(const EditList& editList, const cairn::AssetBundle& donor, const QString& outPath,
                                      const cairn::WriteOptions& options) {
    return cairn::write_bundle(donor, bundleReplacements(editList), localPath(outPath), options);
}

cairn::WriteReport writePatchedBundle(const EditList& editList, const QString& donorPath, const QString& outPath,
                                      const cairn::WriteOptions& options) {
    // The edits are checked before the donor is opened.
    const cairn::Replacements replacements = bundleReplacements(editList);
    // The temporary pointer lives until the full expression ends, so the donor stays open
    // throughout the write.
    return cairn::write_bundle(*openDonorBundle(donorPath), replacements, localPath(outPath), options);
}

cairn::RenameReport writeRenamedBundle(const EditList& editList, const cairn::AssetBundle& donor,
                                       const cairn::BundleRename& rename, const QString& outPath,
                                       const cairn::WriteOptions& options) {
    return cairn::write_renamed_bundle(donor, rename, bundleReplacements(editList), localPath(outPath), options);
}
