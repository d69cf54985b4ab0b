#include "app/remap_table_model.h"

#include <QApplication>
#include <QStyle>

#include <string>

#include "cairn/errors.hpp"

namespace {

enum Column { DonorAssetColumn = 0, NewAssetColumn = 1 };

QVariant cellText(const MeshEdit& edit, int column) {
    switch (column) {
    case DonorAssetColumn: return edit.donorName;
    case NewAssetColumn: return edit.newName();
    default: return {};
    }
}

}  // namespace

RemapTableModel::RemapTableModel(EditList& editList, QObject* parent)
    : QAbstractTableModel(parent), m_editList(editList) {}

void RemapTableModel::refresh() {
    beginResetModel();
    endResetModel();
}

void RemapTableModel::removeRecord(int position) {
    if (position < 0 || position >= m_editList.edits.size())
        throw cairn::NotFoundError("no edit at position " + std::to_string(position) + " of " +
                                   std::to_string(m_editList.edits.size()));
    m_editList.edits.removeAt(position);
}

int RemapTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_editList.edits.size();
}

int RemapTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(Header.size()); }

Qt::ItemFlags RemapTableModel::flags(const QModelIndex& index) const {
    return QAbstractTableModel::flags(index) & ~Qt::ItemIsEditable;
}

QVariant RemapTableModel::data(const QModelIndex& index, int role) const {
    // An index taken before a removal may point past the shortened list until
    // the model is reset.
    if (!index.isValid() || index.row() >= m_editList.edits.size()) return {};
    const MeshEdit& edit = m_editList.edits.at(index.row());
    // An edit with a warning is marked in its New Asset cell: a warning icon,
    // and the warning as the cell's tool tip.
    const bool marked = index.column() == NewAssetColumn && !edit.warnings.isEmpty();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return cellText(edit, index.column());
    case Qt::DecorationRole:
        return marked ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning) : QVariant();
    case Qt::ToolTipRole: return marked ? edit.warnings.join('\n') : QVariant();
    default: return {};
    }
}

bool RemapTableModel::setData(const QModelIndex&, const QVariant&, int) { return false; }

QVariant RemapTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section;
    if (section < 0 || std::size_t(section) >= Header.size()) return {};
    return QString(Header[std::size_t(section)]);
}
