#include "preview/texture_image.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>
#include <limits>
#include <string>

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
    const QImage image = readWith(reader, path).convertToFormat(QImage::Format_RGBA8888);
    cairn::RgbaImage pixels{.width = std::uint32_t(image.width()), .height = std::uint32_t(image.height()), .rgba = {}};
    pixels.rgba.resize(std::size_t(4) * pixels.width * pixels.height);
    for (int row = 0; row < image.height(); ++row)
        std::memcpy(pixels.rgba.data() + std::size_t(row) * pixels.width * 4, image.constScanLine(row),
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
