#include "preview/texture_image.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "cairn/errors.hpp"

namespace preview {

namespace {

std::string sizeText(qint64 width, qint64 height) { return std::to_string(width) + " x " + std::to_string(height); }

void checkSide(qint64 width, qint64 height, const QString& what) {
    if (width > MaxImageSide || height > MaxImageSide)
        throw cairn::FormatError(what.toStdString() + " is " + sizeText(width, height) +
                                 " pixels, more than the largest texture side of " + std::to_string(MaxImageSide));
}

// A reader of the file, its size checked from the header. The format is
// told by the file's suffix (TGA has no signature), and by its content when
// the suffix tells none that reads it.
void openReader(QImageReader& reader, const QString& path) {
    if (!QFileInfo(path).isFile())
        throw cairn::FileError("Cannot open the image '" + path.toStdString() + "': no such file");
    reader.setFileName(path);
    if (!reader.canRead())
        throw cairn::FormatError("The file '" + path.toStdString() +
                                 "' is no image that can be read: " + reader.errorString().toStdString());
    const QSize size = reader.size();
    checkSide(size.width(), size.height(), QStringLiteral("The image '%1'").arg(path));
}

QImage readWith(QImageReader& reader, const QString& path) {
    QImage image = reader.read();
    if (image.isNull())
        throw cairn::FormatError("The image '" + path.toStdString() +
                                 "' cannot be read: " + reader.errorString().toStdString());
    return image;
}

// Qt's 32-bit formats whose bytes can become RGBA where they lie: RGBA
// itself, and ARGB32 and RGB32, which hold B, G, R, A in memory on a
// little-endian machine.
bool decodesInPlace(QImage::Format format) {
    if (format == QImage::Format_RGBA8888) return true;
    return Q_BYTE_ORDER == Q_LITTLE_ENDIAN && (format == QImage::Format_ARGB32 || format == QImage::Format_RGB32);
}

// B, G, R, A in memory to R, G, B, A; opaque for RGB32, whose fourth byte
// carries no alpha.
void reorderToRgba(cairn::Bytes& pixels, bool opaque) {
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        std::swap(pixels[i], pixels[i + 2]);
        if (opaque) pixels[i + 3] = 255;
    }
}

}  // namespace

QImage imageOf(const cairn::RgbaImage& image) {
    if (image.width > std::uint32_t(std::numeric_limits<int>::max() / 4) ||
        image.height > std::uint32_t(std::numeric_limits<int>::max()))
        throw cairn::FormatError("An image of " + sizeText(image.width, image.height) +
                                 " pixels is too large to show or write");
    if (image.rgba.size() != std::size_t{4} * image.width * image.height)
        throw cairn::FormatError("The image's " + std::to_string(image.rgba.size()) + " bytes do not fill " +
                                 sizeText(image.width, image.height) + " RGBA pixels");
    return QImage(image.rgba.data(), int(image.width), int(image.height), int(image.width * 4),
                  QImage::Format_RGBA8888);
}

cairn::Bytes pngBytesOf(const QImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (!writer.write(image))
        throw cairn::FormatError("Cannot encode the image as PNG: " + writer.errorString().toStdString());
    const QByteArray& bytes = buffer.data();
    return cairn::Bytes(bytes.begin(), bytes.end());
}

cairn::RgbaImage readImageFile(const QString& path) {
    QImageReader reader;
    openReader(reader, path);
    const QSize size = reader.size();
    const QImage::Format format = reader.imageFormat();
    cairn::RgbaImage pixels{.width = std::uint32_t(size.width()), .height = std::uint32_t(size.height()), .rgba = {}};
    // The readers decode into an image they are given when it has the size
    // and format they produce: an image over the RGBA buffer itself spares
    // a second copy of a large picture.
    QImage image;
    if (size.isValid() && decodesInPlace(format)) {
        pixels.rgba.resize(std::size_t(4) * pixels.width * pixels.height);
        image = QImage(pixels.rgba.data(), size.width(), size.height(), size.width() * 4, format);
    }
    if (!reader.read(&image) || image.isNull())
        throw cairn::FormatError("The image '" + path.toStdString() +
                                 "' cannot be read: " + reader.errorString().toStdString());
    if (!pixels.rgba.empty() && image.constBits() == pixels.rgba.data() && image.format() == format) {
        if (format != QImage::Format_RGBA8888) reorderToRgba(pixels.rgba, format == QImage::Format_RGB32);
        return pixels;
    }
    const QImage rgba = std::move(image).convertToFormat(QImage::Format_RGBA8888);
    pixels = {.width = std::uint32_t(rgba.width()), .height = std::uint32_t(rgba.height()), .rgba = {}};
    pixels.rgba.resize(std::size_t(4) * pixels.width * pixels.height);
    for (int row = 0; row < rgba.height(); ++row)
        std::memcpy(pixels.rgba.data() + std::size_t(row) * pixels.width * 4, rgba.constScanLine(row),
                    std::size_t(pixels.width) * 4);
    return pixels;
}

QImage fittedInto(const QImage& image, const QSize& box) {
    if (image.isNull()) return image;
    const bool shrinks = image.width() > box.width() || image.height() > box.height();
    return image.scaled(box, Qt::KeepAspectRatio, shrinks ? Qt::SmoothTransformation : Qt::FastTransformation);
}

QImage readImageThumbnail(const QString& path, const QSize& box) {
    QImageReader reader;
    openReader(reader, path);
    const QSize size = reader.size();
    // Readers that can scale while decoding (JPEG) never make the full image.
    if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    return fittedInto(readWith(reader, path), box);
}

}  // namespace preview
