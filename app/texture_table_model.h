// The Textures tab's model: it owns the texture pairing that the tab shows
// and the exports write, one row per donor texture, with its thumbnail, its
// format and size, and the image that replaces it with that image's
// thumbnail. Thumbnails are made when a row is first shown and then kept.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QImage>
#include <QLatin1String>
#include <QPair>

#include <array>
#include <functional>

#include "remap/texture_pairing.h"

class TextureTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { DonorTextureColumn = 0, FormatColumn = 1, SizeColumn = 2, NewImageColumn = 3 };
    static inline const std::array<QLatin1String, 4> Header{QLatin1String("Donor Texture"), QLatin1String("Format"),
                                                            QLatin1String("Size"), QLatin1String("New Image")};
    // What the New Image cell shows, and its list offers, for no image.
    static inline const QString NoImage = QStringLiteral("None");
    // Thumbnails fit a square of this side.
    static constexpr int ThumbnailSide = 64;

    // Makes the thumbnail of a donor texture, no larger than the square
    // given; fails (any failure kind) when the texture cannot be shown.
    using DonorThumbnails = std::function<QImage(const TextureRecord&, int side)>;

    explicit TextureTableModel(QObject* parent = nullptr);

    const TexturePairing& pairing() const { return m_pairing; }
    // Shows `pairing` in place of the one held so far, its donor textures'
    // thumbnails made by `donorThumbnails`.
    void setPairing(TexturePairing pairing, DonorThumbnails donorThumbnails);
    // Puts `pair` in place of the pair at `row` and gives the one it
    // replaced. NotFoundError for a row outside the pairing.
    TexturePair replacePair(int row, TexturePair pair);
    // The image of the folder whose file name is `fileName`; empty when
    // none is.
    QString imageNamed(const QString& fileName) const;
    // The file names of the folder's images, for the New Image list.
    QStringList imageFileNames() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After every change of the pairing through the model, a new one included.
    void pairingChanged();

private:
    // A thumbnail, or why there is none.
    struct Thumbnail {
        QImage image;
        QString failure;
    };
    const Thumbnail& donorThumbnail(const TextureRecord& texture) const;
    const Thumbnail& imageThumbnail(const QString& image) const;
    QVariant thumbnailData(const Thumbnail& thumbnail, int role) const;

    TexturePairing m_pairing;
    DonorThumbnails m_donorThumbnails;
    mutable QHash<QPair<QString, qint64>, Thumbnail> m_donorThumbnailCache;
    mutable QHash<QString, Thumbnail> m_imageThumbnailCache;
};
