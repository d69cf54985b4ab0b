// The images of a folder paired with the donor bundle's textures by name, as
// parts meshes pair with donor meshes: an image replaces every donor texture
// whose name after the first underscore is the image's file name (without
// its extension) after the first underscore, so that
// "newmech_body_albedo.png" replaces "oldmech_body_albedo". The user may then
// pick, change or drop an image by hand.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "remap/mesh_record.h"

// The file name suffixes read as images, in lower case.
inline const QStringList ImageFileSuffixes{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                           QStringLiteral("tga")};

// One donor texture and the image that replaces it, if any.
struct TexturePair {
    TextureRecord texture;
    // The image file's path; empty when no image replaces the texture.
    QString image{};
    // Picked or dropped by the user rather than paired by name.
    bool handMade = false;

    bool operator==(const TexturePair&) const = default;
};

// An image of the folder that replaces no texture, with why.
struct UnpairedImage {
    QString image;
    QString reason;

    bool operator==(const UnpairedImage&) const = default;
};

// Every donor texture with its image or none, in the donor's order, and the
// folder's images they were paired from.
struct TexturePairing {
    // The folder the images were listed from; empty when none was given.
    QString folder;
    QList<TexturePair> textures{};
    // Every image of the folder, sorted by file name.
    QStringList images{};

    // How many textures an image replaces.
    qsizetype pairedCount() const;
    // The images that replace no texture, in file name order, each with why.
    QList<UnpairedImage> unpairedImages() const;

    bool operator==(const TexturePairing&) const = default;
};

// The image files directly in `folder` (those whose suffix, in any letter
// case, is one of ImageFileSuffixes), sorted by file name. cairn::FileError
// naming the folder when it is not one that can be listed.
QStringList imageFilesIn(const QString& folder);

// Pairs each texture with the first image, in the order given, whose file
// name matches its name (see above); a texture that no image matches has
// none.
QList<TexturePair> pairTexturesByName(const QList<TextureRecord>& textures, const QStringList& images);

// The pairing of the textures with the images of `folder`; no images when
// `folder` is empty. Fails as imageFilesIn does.
TexturePairing pairTexturesWithFolder(const QList<TextureRecord>& textures, const QString& folder);
