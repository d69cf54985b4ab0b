/*
 * Presents the texture pairing as a flat table of four columns and makes thumbnails on demand.
 * data sends image and tooltip questions to donorThumbnail or imageThumbnail, which answer from a
 * cache or decode once and keep the result, a failure's text included. setPairing swaps the whole
 * pairing and empties both caches; replacePair changes one row and leaves them. Both emit the
 * view's signal first and pairingChanged after it, so listeners read the new state.
 */
#include "app/texture_table_model.h"

#include <QFileInfo>
#include <QFont>
#include <QPixmap>

#include <exception>
#include <string>

#include "cairn/errors.hpp"
#include "preview/texture_image.h"

namespace {

QString sizeText(const TextureRecord& texture) {
    QString text = QStringLiteral("%1 × %2").arg(texture.width).arg(texture.height);
    // A 512 by 256 streamed texture with 10 mips reads "512 × 256, 10 mips, streamed".
    text += texture.mips == 1 ? QStringLiteral(", 1 mip") : QStringLiteral(", %1 mips").arg(texture.mips);
    if (texture.streamed) text += QStringLiteral(", streamed");
    return text;
}

}  // namespace

TextureTableModel::TextureTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void TextureTableModel::setPairing(TexturePairing pairing, DonorThumbnails donorThumbnails) {
    beginResetModel();
    m_pairing = std::move(pairing);
    m_donorThumbnails = std::move(donorThumbnails);
    // The caches are keyed by asset file and path ID, or by image path. Another donor can use the
    // same keys for other pixels, so a thumbnail kept past this point could show the wrong
    // texture.
    m_donorThumbnailCache.clear();
    m_imageThumbnailCache.clear();
    endResetModel();
    emit pairingChanged();
}

TexturePair TextureTableModel::replacePair(int row, TexturePair pair) {
    if (row < 0 || row >= m_pairing.textures.size())
        throw cairn::NotFoundError("No texture row " + std::to_string(row) + " in a pairing of " +
                                   std::to_string(m_pairing.textures.size()));
    // The swap leaves the old pair in the parameter, which is then returned. Handing that pair
    // back to the same row restores it, which is all that undo and redo need. The thumbnail caches
    // stay valid, since their keys do not depend on the row.
    std::swap(m_pairing.textures[row], pair);
    emit dataChanged(index(row, 0), index(row, NewImageColumn));
    emit pairingChanged();
    return pair;
}

QString TextureTableModel::imageNamed(const QString& fileName) const {
    // The comparison is exact, case included, and the first match wins.
    for (const QString& image : m_pairing.images)
        if (QFileInfo(image).fileName() == fileName) return image;
    return QString();
}

QStringList TextureTableModel::imageFileNames() const {
    QStringList names;
    for (const QString& image : m_pairing.images) names << QFileInfo(image).fileName();
    return names;
}

int TextureTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a flat table.
    return parent.isValid() ? 0 : int(m_pairing.textures.size());
}

int TextureTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(Header.size());
}

Qt::ItemFlags TextureTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The image is chosen through the editor, which hands the choice to the
    // window as an undoable change rather than to setData. A texture whose
    // fields cannot be read cannot be replaced.
    const bool replaceable = m_pairing.textures.at(index.row()).texture.unreadable.isEmpty();
    return index.column() == NewImageColumn && replaceable ? flags | Qt::ItemIsEditable : flags;
}

// The reference points into the cache and may not outlast the next insert, so use it before asking
// for another thumbnail.
const TextureTableModel::Thumbnail& TextureTableModel::donorThumbnail(const TextureRecord& texture) const {
    const QPair<QString, qint64> key{texture.assetFile, texture.pathId};
    auto found = m_donorThumbnailCache.find(key);
    if (found != m_donorThumbnailCache.end()) return *found;
    Thumbnail thumbnail;
    try {
        // Thrown inside the try so that an unreadable texture ends as a kept failure like one that
        // does not decode.
        if (!texture.unreadable.isEmpty()) throw cairn::FormatError(texture.unreadable.toStdString());
        // With no function set, the thumbnail has neither image nor failure, and the cell shows no
        // icon and no tooltip.
        if (m_donorThumbnails) thumbnail.image = m_donorThumbnails(texture, ThumbnailSide);
        // A font's texture is empty until the game fills it.
        if (m_donorThumbnails && thumbnail.image.isNull())
            thumbnail.failure = QStringLiteral("The texture is empty: it has no pixels to show");
    } catch (const std::exception& failure) {
        thumbnail.failure = QString::fromStdString(failure.what());
    }
    // Failures are kept as well, so a texture that cannot be shown is tried once per pairing and
    // not at every repaint.
    return *m_donorThumbnailCache.insert(key, thumbnail);
}

const TextureTableModel::Thumbnail& TextureTableModel::imageThumbnail(const QString& image) const {
    auto found = m_imageThumbnailCache.find(image);
    if (found != m_imageThumbnailCache.end()) return *found;
    Thumbnail thumbnail;
    try {
        thumbnail.image = preview::readImageThumbnail(image, QSize(ThumbnailSide, ThumbnailSide));
    } catch (const std::exception& failure) {
        thumbnail.failure = QString::fromStdString(failure.what());
    }
    // Kept by path: an image file changed on disk shows its former thumbnail until the next
    // setPairing.
    return *m_imageThumbnailCache.insert(image, thumbnail);
}

// Gives the icon or the reason there is none; every other role gets an empty value.
QVariant TextureTableModel::thumbnailData(const Thumbnail& thumbnail, int role) const {
    if (role == Qt::DecorationRole && !thumbnail.image.isNull()) return QPixmap::fromImage(thumbnail.image);
    if (role == Qt::ToolTipRole && !thumbnail.failure.isEmpty()) return thumbnail.failure;
    return {};
}

QVariant TextureTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_pairing.textures.size()) return {};
    const TexturePair& pair = m_pairing.textures.at(index.row());
    const TextureRecord& texture = pair.texture;
    switch (index.column()) {
    case DonorTextureColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole) return texture.name;
        return thumbnailData(donorThumbnail(texture), role);
    case FormatColumn:
        if (role == Qt::DisplayRole)
            return texture.unreadable.isEmpty() ? texture.format : QStringLiteral("unreadable");
        if (role == Qt::ToolTipRole && !texture.unreadable.isEmpty()) return texture.unreadable;
        return {};
    case SizeColumn:
        if (role == Qt::DisplayRole && texture.unreadable.isEmpty()) return sizeText(texture);
        return {};
    case NewImageColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return pair.image.isEmpty() ? NoImage : QFileInfo(pair.image).fileName();
        // A pair made or dropped by hand is bold, as in the remap table.
        if (role == Qt::FontRole && pair.handMade) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        // This comes after the font role, because a pair dropped by hand has no image but must
        // still be bold. It comes before the thumbnail, so that no empty path is read.
        if (pair.image.isEmpty()) return {};
        if (role == Qt::ToolTipRole) {
            const Thumbnail& thumbnail = imageThumbnail(pair.image);
            // The cell shows the file name only, so the tooltip gives the full path, or the
            // failure when the image cannot be read.
            return thumbnail.failure.isEmpty() ? pair.image : thumbnail.failure;
        }
        return thumbnailData(imageThumbnail(pair.image), role);
    default: return {};
    }
}

QVariant TextureTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    // Rows are numbered from 0, the same number that replacePair takes and names in its error.
    if (orientation == Qt::Vertical) return section;
    return section >= 0 && section < int(Header.size()) ? QVariant(QString(Header[section])) : QVariant();
}
