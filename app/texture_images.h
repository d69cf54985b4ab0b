// The donor textures' images for the window: the Textures tab's thumbnails
// and Export Textures' PNG files, both decoded from the donor bundle when
// they are asked for.
#pragma once

#include <QString>

#include <memory>

#include "app/texture_table_model.h"

class Inventory;
class RemapLog;

// Thumbnails of the textures of `donor`: the first level decoded and
// scaled to fit the square given. None for a null inventory.
TextureTableModel::DonorThumbnails donorThumbnails(std::shared_ptr<const Inventory> donor);

// How Export Textures went, in a line for the status bar.
struct TextureExport {
    QString summary;
    // Why the export stopped at a file it could not write; empty when it
    // did not stop.
    QString stoppedBy;
};

// Writes every texture of `donor` into `folder` as a PNG file the right way
// up, named as `graftwell-cli texture --png` names them. A texture that
// cannot be decoded is left out with a WARNING record; a file that cannot
// be written stops the export, the files written before it whole.
TextureExport exportTexturesAsPng(const Inventory& donor, const QString& folder, RemapLog& log);
