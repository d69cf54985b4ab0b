/*
 * Pairs images with donor textures by comparing what follows the first underscore in each name.
 * Listing the folder gives the images in name order, and pairing goes through the textures and
 * takes the first image that fits each. The two counts are worked out from the current pairs on
 * each call, so they follow changes made by hand.
 */
#include "remap/texture_pairing.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "cairn/errors.hpp"
#include "remap/mesh_names.h"

namespace {

// The part of an image's file name that pairs it: the name without its
// extension, after the first underscore.
std::optional<QString> pairingNameOfImage(const QString& image) {
    // Only the last extension is cut: "newmech_body.v2.png" pairs as "body.v2".
    return textAfterFirstUnderscore(QFileInfo(image).completeBaseName());
}

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

qsizetype TexturePairing::pairedCount() const {
    return std::count_if(textures.begin(), textures.end(),
                         [](const TexturePair& pair) { return !pair.image.isEmpty(); });
}

QList<UnpairedImage> TexturePairing::unpairedImages() const {
    QList<UnpairedImage> unpaired;
    for (const QString& image : images) {
        // Looks at the paths in use, not at names, so an image picked by hand for a texture of
        // another name counts as paired.
        if (std::any_of(textures.begin(), textures.end(), [&](const TexturePair& pair) { return pair.image == image; }))
            continue;
        const std::optional<QString> name = pairingNameOfImage(image);
        if (!name) {
            unpaired.append({image, QStringLiteral("no underscore in its name")});
            continue;
        }
        // The first texture of that name gives the reason. `name` holds a value here, so a texture
        // without an underscore cannot match.
        const auto match = std::find_if(textures.begin(), textures.end(), [&](const TexturePair& pair) {
            return textAfterFirstUnderscore(pair.texture.name) == name;
        });
        // With a_body.png and b_body.png in the folder, old_body takes a_body.png by name, and
        // b_body.png gets the reason "old_body takes a_body.png".
        if (match == textures.end())
            unpaired.append({image, QStringLiteral("no donor texture named …_%1").arg(*name)});
        else if (match->image.isEmpty())
            unpaired.append({image, QStringLiteral("dropped by hand from %1").arg(match->texture.name)});
        else
            unpaired.append({image, QStringLiteral("%1 takes %2").arg(match->texture.name, fileNameOf(match->image))});
    }
    return unpaired;
}

QStringList imageFilesIn(const QString& folder) {
    const QDir dir(folder);
    // Checked up front because QDir lists an unreadable folder as empty, which would look like a
    // folder without images.
    if (!QFileInfo(folder).isDir() || !dir.isReadable())
        throw cairn::FileError("Cannot list the textures folder '" + folder.toStdString() +
                               "': it is not a folder that can be read");
    QStringList images;
    for (const QFileInfo& file : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name))
        if (ImageFileSuffixes.contains(file.suffix().toLower())) images << file.filePath();
    return images;
}

QList<TexturePair> pairTexturesByName(const QList<TextureRecord>& textures, const QStringList& images) {
    QList<TexturePair> pairs;
    for (const TextureRecord& texture : textures) {
        TexturePair pair{.texture = texture};
        const std::optional<QString> name = textAfterFirstUnderscore(texture.name);
        const auto match = std::find_if(images.begin(), images.end(), [&](const QString& image) {
            // The test of `name` is needed because two empty optionals compare equal: without it,
            // a texture and an image that both lack an underscore would pair.
            return name && pairingNameOfImage(image) == name;
        });
        if (match != images.end()) pair.image = *match;
        pairs.append(pair);
    }
    return pairs;
}

TexturePairing pairTexturesWithFolder(const QList<TextureRecord>& textures, const QString& folder) {
    TexturePairing pairing{.folder = folder};
    // Without a folder the pairing still holds every texture, each with no image.
    if (!folder.isEmpty()) pairing.images = imageFilesIn(folder);
    pairing.textures = pairTexturesByName(textures, pairing.images);
    return pairing;
}
