// Texture images between the reader's RGBA pixels and QtGui: shown as
// QImages, written as PNG files and read from image files (PNG, JPEG, TGA,
// whatever Qt's image readers take).
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include "cairn/repr.hpp"
#include "cairn/texture_decode.hpp"

namespace preview {

// Image files are read up to this side, 16384 pixels (the engine's largest
// texture); a larger one is refused before its pixels are reserved.
inline constexpr int MaxImageSide = 16384;

// The pixels viewed as a read-only QImage, valid while `image` lives and
// keeps its pixels. cairn::FormatError for a size a QImage cannot hold or
// pixels that do not fill width × height.
QImage imageOf(const cairn::RgbaImage& image);

// The PNG file's bytes of `image`; cairn::FormatError with the encoder's
// reason when it cannot be encoded.
cairn::Bytes pngBytesOf(const QImage& image);

// The image file at `path` as RGBA pixels, the top row first.
// cairn::FileError when the file cannot be opened; cairn::FormatError when
// it is no image Qt can read, or its size (read from its header, before
// its pixels) is beyond MaxImageSide.
cairn::RgbaImage readImageFile(const QString& path);

// `image` scaled to fill `box`, keeping its shape: smoothly when it
// shrinks, pixel by pixel when it grows, so that a small texture's texels
// stay sharp.
QImage fittedInto(const QImage& image, const QSize& box);

// The image file at `path` fitted into `box` (see fittedInto), read at no
// more than that size by readers that can scale while decoding; fails as
// readImageFile does.
QImage readImageThumbnail(const QString& path, const QSize& box);

}  // namespace preview
