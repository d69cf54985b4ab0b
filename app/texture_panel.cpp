/*
 * Lays out the texture table under a line of counts and the export button, with a note on unused
 * images below. The table view follows the model through Qt's own model signals, while the two
 * labels are written anew by showCounts each time the model emits pairingChanged. The panel keeps
 * no copy of the pairing and changes nothing in it; the view and the button are lent out through
 * accessors for others to connect to.
 */
#include "app/texture_panel.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "app/texture_table_model.h"

namespace {

// Picks the singular for exactly 1, so 0 takes the plural: "0 images", "1 image", "2 images".
QString counted(qsizetype count, const QString& one, const QString& many) {
    return count == 1 ? QStringLiteral("1 %1").arg(one) : QStringLiteral("%1 %2").arg(count).arg(many);
}

}  // namespace

TexturePanel::TexturePanel(TextureTableModel& model, QWidget* parent)
    : QWidget(parent),
      m_model(model),
      m_view(new QTableView(this)),
      m_counts(new QLabel(this)),
      m_unpaired(new QLabel(this)),
      m_export(new QPushButton(QStringLiteral("Export Textures…"), this)) {
    m_view->setObjectName(QStringLiteral("tableView_textures"));
    m_counts->setObjectName(QStringLiteral("label_textureCounts"));
    m_unpaired->setObjectName(QStringLiteral("label_unpairedImages"));
    m_export->setObjectName(QStringLiteral("pushButton_exportTextures"));
    m_export->setToolTip(QStringLiteral(
        "Write every texture of the loaded donor bundle to a folder as a PNG file, the right way up, named after it."));
    m_unpaired->setWordWrap(true);
    m_unpaired->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_view->setModel(&m_model);
    m_view->setIconSize(QSize(TextureTableModel::ThumbnailSide, TextureTableModel::ThumbnailSide));
    // Rows are 70 pixels high, which leaves a 64-pixel thumbnail a little room.
    m_view->verticalHeader()->setDefaultSectionSize(TextureTableModel::ThumbnailSide + 6);
    m_view->setTextElideMode(Qt::ElideMiddle);
    m_view->setWordWrap(false);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    // The last column, New Image, takes the width left over, so it is given no size below.
    header->setStretchLastSection(true);
    header->resizeSection(TextureTableModel::DonorTextureColumn, 240);
    header->resizeSection(TextureTableModel::FormatColumn, 80);
    header->resizeSection(TextureTableModel::SizeColumn, 200);

    auto* top = new QHBoxLayout;
    top->addWidget(m_counts, 1);
    top->addWidget(m_export);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_unpaired);
    // Both a new pairing and a single replaced row end in this signal, so undone and redone
    // choices are counted too. The call after it fills the labels for a pairing that the model
    // already holds.
    connect(&m_model, &TextureTableModel::pairingChanged, this, &TexturePanel::showCounts);
    showCounts();
}

void TexturePanel::showCounts() {
    const TexturePairing& pairing = m_model.pairing();
    const QList<UnpairedImage> unpaired = pairing.unpairedImages();
    QString counts =
        QStringLiteral("%1 of %2 replaced")
            .arg(pairing.pairedCount())
            .arg(counted(pairing.textures.size(), QStringLiteral("donor texture"), QStringLiteral("donor textures")));
    // Without a folder there are no images to count, so the line says that instead of "0 images
    // unused".
    counts += pairing.folder.isEmpty()
                  ? QStringLiteral("; no textures folder given")
                  : QStringLiteral("; %1 unused")
                        .arg(counted(unpaired.size(), QStringLiteral("image"), QStringLiteral("images")));
    m_counts->setText(counts);
    QStringList lines;
    for (const UnpairedImage& image : unpaired)
        lines << QStringLiteral("%1: %2").arg(QFileInfo(image.image).fileName(), image.reason);
    m_unpaired->setText(lines.isEmpty() ? QString() : QStringLiteral("Images not used: ") + lines.join("; "));
    // An empty note is hidden, so it takes no height from the table.
    m_unpaired->setVisible(!lines.isEmpty());
}
