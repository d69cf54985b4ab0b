/*
 * Turns the textures of a donor inventory into images, one at a time for the table or all at once
 * for files. donorThumbnails decodes nothing itself: it returns a function that decodes one
 * texture per call, and a failure there goes out to the caller. exportTexturesAsPng runs through
 * the whole list in one pass and deals with failures itself, so its caller gets a summary and,
 * after a failed write, the cause.
 */
#include "app/texture_images.h"

#include <QDir>

#include <string>
#include <vector>

#include "cairn/errors.hpp"
#include "cairn/file_stems.hpp"
#include "cairn/safe_file.hpp"
#include "preview/texture_image.h"
#include "remap/inventory.h"
#include "remap/load.h"
#include "remap/local_path.h"
#include "remap/remap_log.h"

TextureTableModel::DonorThumbnails donorThumbnails(std::shared_ptr<const Inventory> donor) {
    if (!donor) return {};
    // The function holds its own share of the inventory, so the donor's data lives as long as the
    // table model keeps the function.
    return [donor = std::move(donor)](const TextureRecord& texture, int side) {
        const cairn::RgbaImage pixels = donor->textureImage(texture);
        // Fitting makes a copy, which outlives the pixels viewed.
        return preview::fittedInto(preview::imageOf(pixels), QSize(side, side));
    };
}

namespace {

QString countedTextures(int count) {
    return count == 1 ? QStringLiteral("1 texture") : QStringLiteral("%1 textures").arg(count);
}

// One file stem per texture, in the inventory's order.
std::vector<std::string> textureFileStems(const QList<TextureRecord>& textures) {
    std::vector<std::string> names;
    for (const TextureRecord& texture : textures) names.push_back(texture.name.toStdString());
    std::vector<cairn::NamedObject> named;
    for (int at = 0; at < textures.size(); ++at) named.push_back({names[std::size_t(at)], textures[at].pathId});
    return cairn::file_stems(named, "texture");
}

}  // namespace

TextureExport exportTexturesAsPng(const Inventory& donor, const QString& folder, RemapLog& log) {
    const QList<TextureRecord>& textures = donor.textures();
    const std::vector<std::string> stems = textureFileStems(textures);
    int written = 0;
    int undecoded = 0;
    TextureExport result;
    for (int at = 0; at < textures.size(); ++at) {
        const TextureRecord& texture = textures[at];
        cairn::Bytes png;
        try {
            const cairn::RgbaImage image = donor.textureImage(texture);
            // A texture of no pixels (an empty font texture) has no file.
            if (image.rgba.empty()) continue;
            png = preview::pngBytesOf(preview::imageOf(image));
        } catch (const cairn::Error& failure) {
            // A failure here costs this texture only, and the loop goes on with the next.
            ++undecoded;
            log.warning(QStringLiteral("Export Textures: texture '%1' (path ID %2) not written: %3")
                            .arg(texture.name, QString::number(texture.pathId), QString::fromUtf8(failure.what())));
            continue;
        }
        // The stems were made for the whole list before the loop, so a texture left out changes no
        // other's file name.
        const QString path = QDir(folder).filePath(QString::fromStdString(stems[std::size_t(at)]) + ".png");
        try {
            cairn::write_whole_file(localPath(path), png);
        } catch (const cairn::FileError& failure) {
            log.failure(QStringLiteral("Export Textures stopped at %1:").arg(path), failure);
            result.stoppedBy = plainCause(failure);
            // Leaves the loop but not the method: the summary of what was written is still made
            // and logged.
            break;
        }
        // Of 10 textures with 1 empty and 2 that fail to decode, written ends at 7 and undecoded
        // at 2; the empty one is in neither count.
        ++written;
    }
    result.summary =
        QStringLiteral("Wrote %1 as PNG files to %2").arg(countedTextures(written), QDir::toNativeSeparators(folder));
    if (undecoded > 0)
        result.summary += QStringLiteral("; %1 could not be decoded (see the log)").arg(countedTextures(undecoded));
    if (!result.stoppedBy.isEmpty()) result.summary += QStringLiteral("; stopped at a file that cannot be written");
    log.info(result.summary);
    return result;
}
