// The texture edits of a pairing: each donor texture that an image replaces
// becomes an edit, its image encoded in the texture's own format
// (cairn::replace_texture). The images are read through an ImageFileReader,
// since reading image files takes QtGui, which the remap engine does without:
// the window reads them itself, the command line through its PNG module.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

#include "cairn/texture_decode.hpp"
#include "remap/edit_list.h"
#include "remap/texture_pairing.h"

class Inventory;
class RemapLog;

// The image file at a path as RGBA pixels, the top row first; fails (any
// cairn failure kind) when it cannot be read.
using ImageFileReader = std::function<cairn::RgbaImage(const QString& path)>;

struct TextureEdits {
    QList<TextureEdit> edits;
    // One sentence per texture left out (its image cannot be read, or the
    // texture's format or size class refuses it) and per warning of an edit
    // made (transparency its format drops); each is a WARNING record too.
    QStringList warnings;
};

// The edits of every pair of `pairing` that has an image, in its order, for
// the donor textures of `donor` that lie in `assetFile` (the asset file the
// package edits). A pair whose image cannot be read or replace the texture
// is left out with a warning; the texture then keeps its image.
TextureEdits textureEdits(const TexturePairing& pairing, const Inventory& donor, const QString& assetFile,
                          const ImageFileReader& readImage, RemapLog& log);
