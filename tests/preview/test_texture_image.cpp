#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "cairn/errors.hpp"
#include "preview/texture_image.h"

namespace {

// A 3 × 2 image whose pixels all differ, so that a flip or a channel swap
// shows.
QImage sample() {
    QImage image(3, 2, QImage::Format_RGBA8888);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) image.setPixelColor(x, y, QColor(40 * x, 100 * y, 200, 255));
    return image;
}

// An uncompressed 32-bit TGA file of `image`, the top row first, with the
// TrueVision 2.0 footer that Qt's reader asks for; Qt reads TGA files but
// does not write them.
QByteArray tgaOf(const QImage& image) {
    const auto width = quint16(image.width()), height = quint16(image.height());
    QByteArray tga(18, '\0');
    tga[2] = 2;  // true colour, uncompressed
    tga[12] = char(width & 0xff);
    tga[13] = char(width >> 8);
    tga[14] = char(height & 0xff);
    tga[15] = char(height >> 8);
    tga[16] = 32;
    tga[17] = 0x28;  // top row first, 8 bits of alpha
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            tga += char(c.blue());
            tga += char(c.green());
            tga += char(c.red());
            tga += char(c.alpha());
        }
    return tga + QByteArray(8, '\0') + QByteArray("TRUEVISION-XFILE.", 18);
}

// The CRC-32 that PNG chunks carry.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

TEST(TextureImage, ImageFilesOfEachFormatReadTopRowFirstInRgba) {
    QTemporaryDir dir;
    const QImage expected = sample();
    writeBytes(dir.filePath("image.tga"), tgaOf(expected));
    for (const char* format : {"png", "tga", "bmp"}) {
        SCOPED_TRACE(format);
        const QString path = dir.filePath(QStringLiteral("image.") + format);
        if (QByteArray(format) != "tga") ASSERT_TRUE(expected.save(path, format));
        const cairn::RgbaImage read = preview::readImageFile(path);
        EXPECT_EQ(read.width, 3u);
        EXPECT_EQ(read.height, 2u);
        EXPECT_EQ(preview::imageOf(read), expected);
    }
}

// PNGs that decode straight into the RGBA buffer (with alpha, opaque) and
// one that is converted (grey) give the same pixels as Qt's own conversion.
TEST(TextureImage, PngOfEachPixelKindReadsAsQtConvertsIt) {
    QTemporaryDir dir;
    QImage translucent = sample();
    translucent.setPixelColor(1, 1, QColor(10, 20, 30, 77));
    const std::pair<const char*, QImage> cases[] = {
        {"alpha", translucent.convertToFormat(QImage::Format_ARGB32)},
        {"opaque", sample().convertToFormat(QImage::Format_RGB32)},
        {"grey", sample().convertToFormat(QImage::Format_Grayscale8)},
    };
    for (const auto& [name, image] : cases) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QStringLiteral("%1.png").arg(name));
        ASSERT_TRUE(image.save(path, "png"));
        EXPECT_EQ(preview::imageOf(preview::readImageFile(path)),
                  QImage(path).convertToFormat(QImage::Format_RGBA8888));
    }
}

TEST(TextureImage, BadImageFilesFailWithTheirKindBeforeAnyPixelIsReserved) {
    QTemporaryDir dir;
    // A PNG whose header (with its checksum mended) claims 20000 × 20000
    // pixels: refused from the header alone, before 1.6 GB are reserved.
    const QString huge = dir.filePath("huge.png");
    ASSERT_TRUE(sample().save(huge, "png"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray png = file.readAll();
    png.replace(16, 8, QByteArray::fromHex("00004e2000004e20"));
    const quint32 crc = crc32(png.mid(12, 17));
    png.replace(29, 4, QByteArray::fromHex(QByteArray::number(crc, 16).rightJustified(8, '0')));
    file.seek(0);
    file.write(png);
    file.close();
    const QString text = dir.filePath("text.png");
    writeBytes(text, "no image here");

    EXPECT_THROW(preview::readImageFile(dir.filePath("missing.png")), cairn::FileError);
    EXPECT_THROW(preview::readImageFile(dir.path()), cairn::FileError);
    EXPECT_THROW(preview::readImageFile(text), cairn::FormatError);
    try {
        preview::readImageFile(huge);
        ADD_FAILURE() << "a 20000-pixel side was read";
    } catch (const cairn::FormatError& refused) {
        EXPECT_NE(std::string(refused.what()).find("20000 x 20000"), std::string::npos) << refused.what();
    }
    EXPECT_THROW(preview::readImageThumbnail(huge, QSize(64, 64)), cairn::FormatError);
}
