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

// Images are read and written up to this side, 16384 pixels (the engine's
// largest texture); anything larger is refused before its pixels are
// reserved.
inline constexpr int MaxImageSide = 16384;

// A copy of the pixels as a QImage. cairn::FormatError for a side beyond
// MaxImageSide or pixels that do not fill width × height.
QImage imageOf(const cairn::RgbaImage& image);

// The PNG file's bytes of `image`; cairn::FormatError with the encoder's
// reason when it cannot be encoded.
cairn::Bytes pngBytesOf(const QImage& image);

// The image file at `path` as RGBA pixels, the top row first.
// cairn::FileError when the file cannot be opened; cairn::FormatError when
// it is no image Qt can read, or its size (read from its header, before
// its pixels) is beyond MaxImageSide.
cairn::RgbaImage readImageFile(const QString& path);

// The image file at `path` read no larger than `box`, keeping its shape;
// fails as readImageFile does.
QImage readImageThumbnail(const QString& path, const QSize& box);

}  // namespace preview
