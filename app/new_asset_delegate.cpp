/*
 * Edits a cell with a combo box and hands the pick to a callback instead of the model. The choices
 * are fetched anew for each editor. setEditorData selects the entry that matches the cell's text,
 * and setModelData reports a pick only when it differs from that text.
 */
#include "app/new_asset_delegate.h"

#include <QComboBox>

NewAssetDelegate::NewAssetDelegate(std::function<QStringList()> choices,
                                   std::function<void(const QModelIndex&, const QString&)> choose, QObject* parent)
    : QStyledItemDelegate(parent), m_choices(std::move(choices)), m_choose(std::move(choose)) {}

QWidget* NewAssetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("comboBox_newAsset"));
    box->addItem(BlankChoice);
    box->addItems(m_choices());
    return box;
}

void NewAssetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // A blank shows "Blanked" or "Blanked (generated)": the editor then
    // starts on "Blank".
    const int at = box->findText(index.data(Qt::EditRole).toString());
    box->setCurrentIndex(at >= 0 ? at : 0);
}

void NewAssetDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    const QString chosen = static_cast<QComboBox*>(editor)->currentText();
    const QString shown = index.data(Qt::EditRole).toString();
    // Picking "Blank" over "Blanked (generated)" counts as unchanged, so closing the editor
    // untouched on a blanked cell makes no call.
    const bool unchanged = chosen == BlankChoice ? shown.startsWith(QStringLiteral("Blanked")) : chosen == shown;
    if (!unchanged) m_choose(index, chosen);
}
