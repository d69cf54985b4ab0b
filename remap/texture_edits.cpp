/*
 * Turns each pair that has an image into one edit, in pairing order. A pair passes its checks
 * first, then its image is read and encoded, and the finished edit is appended last. A cairn
 * failure at any of these points is caught inside the loop and becomes a warning, so the other
 * pairs still get their edits.
 */
#include "remap/texture_edits.h"

#include <QDir>

#include <exception>

#include "cairn/errors.hpp"
#include "cairn/texture_replace.hpp"
#include "remap/inventory.h"
#include "remap/remap_log.h"

namespace {

QString pairText(const TexturePair& pair) {
    return QStringLiteral("The image '%1' for texture '%2' (path ID %3)")
        .arg(QDir::toNativeSeparators(pair.image), pair.texture.name, QString::number(pair.texture.pathId));
}

// Keeps the returned warnings and the log in step: whatever the caller can show is a log record as
// well.
void warn(TextureEdits& made, const QString& warning, RemapLog& log) {
    made.warnings << warning;
    log.warning(warning);
}

}  // namespace

TextureEdits textureEdits(const TexturePairing& pairing, const Inventory& donor, const QString& assetFile,
                          const ImageFileReader& readImage, RemapLog& log) {
    TextureEdits made;
    for (const TexturePair& pair : pairing.textures) {
        if (pair.image.isEmpty()) continue;
        try {
            // Both refusals are thrown to the catch below, so they are reported in the same words
            // as a failed read or encoding, and before any image file is opened.
            if (!pair.texture.unreadable.isEmpty()) throw cairn::FormatError(pair.texture.unreadable.toStdString());
            if (pair.texture.assetFile != assetFile)
                throw cairn::UnsupportedError("the texture lies in the serialized file '" +
                                              pair.texture.assetFile.toStdString() + "', not in '" +
                                              assetFile.toStdString() + "' that the edits are for");
            // The image goes into the replacement, which lets it go once encoded.
            TextureEdit edit =
                textureEditOf(pair.texture, pair.image,
                              cairn::replace_texture(donor.textureObject(pair.texture), readImage(pair.image)));
            // textureEditOf is given the texture and the image path, not the pair, so the flag is
            // carried over here.
            edit.handMade = pair.handMade;
            for (const QString& warning : edit.warnings)
                warn(made, QStringLiteral("%1: %2").arg(pairText(pair), warning), log);
            log.info(QStringLiteral("Texture '%1' (path ID %2) replaced by %3")
                         .arg(pair.texture.name, QString::number(pair.texture.pathId), pair.image));
            made.edits.append(std::move(edit));
        } catch (const cairn::Error& failure) {
            warn(made,
                 QStringLiteral("%1 is left out: %2. The texture keeps its image.")
                     .arg(pairText(pair), QString::fromUtf8(failure.what())),
                 log);
        }
    }
    return made;
}
