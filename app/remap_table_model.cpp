#include "app/remap_table_model.h"

#include <QApplication>
#include <QFont>
#include <QStyle>

#include <algorithm>
#include <string>
#include <utility>

#include "cairn/errors.hpp"

namespace {

QString cellText(const MeshEdit& edit, int column) {
    switch (column) {
    case RemapTableModel::DonorAssetColumn: return edit.donorName;
    case RemapTableModel::NewAssetColumn: return edit.newName();
    default: return edit.reason;
    }
}

// A cell's tool tip starts with its whole text, which the view may cut in
// the middle; a name cell adds the row's reason, and the New Asset cell of
// an edit with warnings adds them.
QString toolTip(const MeshEdit& edit, int column, bool warned) {
    QStringList lines{cellText(edit, column)};
    if (column != RemapTableModel::ReasonColumn && !edit.reason.isEmpty()) lines.append(edit.reason);
    if (warned) lines.append(edit.warnings);
    return lines.join('\n');
}

// A hand-made edit's cells are written in bold.
QVariant handMadeFont(const MeshEdit& edit) {
    if (!edit.handMade) return {};
    QFont font;
    font.setBold(true);
    return font;
}

}  // namespace

RemapTableModel::RemapTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void RemapTableModel::setEditList(EditList editList) {
    beginResetModel();
    m_editList = std::move(editList);
    endResetModel();
    emit editsChanged();
}

void RemapTableModel::checkPosition(int position, int end) const {
    if (position < 0 || position >= end)
        throw cairn::NotFoundError("no edit at position " + std::to_string(position) + " of " + std::to_string(end));
}

namespace {

// Where a sorted list of positions breaks into runs of neighbours: the index
// in `positions` at which each run starts.
QList<qsizetype> runStarts(const QList<int>& positions) {
    QList<qsizetype> starts;
    for (qsizetype at = 0; at < positions.size(); ++at)
        if (at == 0 || positions[at] != positions[at - 1] + 1) starts.append(at);
    return starts;
}

// Above this many runs of neighbouring rows, one reset costs a sorting view
// less than a notification per run (each makes the proxy walk all its rows).
constexpr qsizetype MaxNotifiedRuns = 8;

}  // namespace

QList<PlacedEdit> RemapTableModel::takeEdits(QList<int> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    if (positions.isEmpty()) return {};
    checkPosition(positions.first(), m_editList.edits.size());
    checkPosition(positions.last(), m_editList.edits.size());
    QList<PlacedEdit> taken;
    taken.reserve(positions.size());
    for (const int position : positions) taken.append({position, m_editList.edits.at(position)});
    const QList<qsizetype> starts = runStarts(positions);
    const bool reset = starts.size() > MaxNotifiedRuns;
    if (reset) beginResetModel();
    // From the last run to the first, so that each removal leaves the
    // positions still to be removed where they are.
    for (qsizetype run = starts.size() - 1, end = positions.size(); run >= 0; end = starts[run--]) {
        const int first = positions[starts[run]], last = positions[end - 1];
        if (!reset) beginRemoveRows({}, first, last);
        m_editList.edits.erase(m_editList.edits.begin() + first, m_editList.edits.begin() + last + 1);
        if (!reset) endRemoveRows();
    }
    if (reset) endResetModel();
    emit editsChanged();
    return taken;
}

void RemapTableModel::putEdits(const QList<PlacedEdit>& edits) {
    if (edits.isEmpty()) return;
    // Each position lies at most one past the edits before it.
    for (qsizetype at = 0, size = m_editList.edits.size(); at < edits.size(); ++at, ++size)
        checkPosition(edits[at].position, int(size) + 1);
    QList<int> positions;
    positions.reserve(edits.size());
    for (const PlacedEdit& placed : edits) positions.append(placed.position);
    const QList<qsizetype> starts = runStarts(positions);
    const bool reset = starts.size() > MaxNotifiedRuns;
    if (reset) beginResetModel();
    for (qsizetype run = 0; run < starts.size(); ++run) {
        const qsizetype end = run + 1 < starts.size() ? starts[run + 1] : edits.size();
        if (!reset) beginInsertRows({}, positions[starts[run]], positions[end - 1]);
        for (qsizetype at = starts[run]; at < end; ++at) m_editList.edits.insert(edits[at].position, edits[at].edit);
        if (!reset) endInsertRows();
    }
    if (reset) endResetModel();
    emit editsChanged();
}

MeshEdit RemapTableModel::replaceEdit(int position, MeshEdit edit) {
    checkPosition(position, m_editList.edits.size());
    std::swap(m_editList.edits[position], edit);
    emit dataChanged(index(position, 0), index(position, columnCount() - 1));
    emit editsChanged();
    return edit;
}

QString RemapTableModel::text(int row, int column) const { return cellText(m_editList.edits.at(row), column); }

int RemapTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_editList.edits.size();
}

int RemapTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(Header.size()); }

Qt::ItemFlags RemapTableModel::flags(const QModelIndex& index) const {
    // The New Asset cell is edited by choosing a parts mesh or the blank; the
    // window's cell editor makes the change through replaceEdit, never
    // through setData.
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.isValid() && index.column() == NewAssetColumn ? flags | Qt::ItemIsEditable
                                                               : flags & ~Qt::ItemIsEditable;
}

QVariant RemapTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_editList.edits.size()) return {};
    const MeshEdit& edit = m_editList.edits.at(index.row());
    // An edit with a warning is marked in its New Asset cell: a warning icon,
    // and the warning in the cell's tool tip.
    const bool warned = index.column() == NewAssetColumn && !edit.warnings.isEmpty();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return cellText(edit, index.column());
    case Qt::DecorationRole:
        return warned ? QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning) : QVariant();
    case Qt::ToolTipRole: return toolTip(edit, index.column(), warned);
    case Qt::FontRole: return handMadeFont(edit);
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
