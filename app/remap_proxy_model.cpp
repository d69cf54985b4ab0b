#include "app/remap_proxy_model.h"

#include <QAbstractProxyModel>

#include <algorithm>

#include "app/remap_table_model.h"

namespace {

// A UTF-16 code unit as a key whose order is code point order: surrogates
// (U+D800..U+DFFF, which encode U+10000 and above) are moved above U+E000..
// U+FFFF; every other unit keeps its order.
char16_t codePointOrderKey(QChar unit) {
    const char16_t u = unit.unicode();
    if (u >= 0xE000) return char16_t(u - 0x800);
    if (u >= 0xD800) return char16_t(u + 0x2000);
    return u;
}

// Whether left sorts before right by Unicode code point. This differs from
// QString's operator<, which compares UTF-16 code units, only where a
// character beyond U+FFFF meets one from U+E000 to U+FFFF.
bool precedesByCodePoint(const QString& left, const QString& right) {
    // Only the first unit that differs decides, so the common start is
    // skipped with a plain comparison of the units.
    const auto [l, r] = std::mismatch(left.begin(), left.end(), right.begin(), right.end());
    if (r == right.end()) return false;
    if (l == left.end()) return true;
    return codePointOrderKey(*l) < codePointOrderKey(*r);
}

}  // namespace

RemapProxyModel::RemapProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

void RemapProxyModel::setSourceModel(QAbstractItemModel* sourceModel) {
    m_table = qobject_cast<const RemapTableModel*>(sourceModel);
    QSortFilterProxyModel::setSourceModel(sourceModel);
}

QString RemapProxyModel::sourceText(int row, int column) const {
    // The table model's texts are read straight from its edits: a sort of
    // 20,000 rows makes some 300,000 comparisons.
    // A source that went away leaves the proxy an empty stand-in model.
    if (m_table && sourceModel() == m_table) return m_table->text(row, column);
    return sourceModel()->index(row, column).data(Qt::DisplayRole).toString();
}

bool RemapProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QString leftText = sourceText(left.row(), left.column());
    const QString rightText = sourceText(right.row(), right.column());
    if (leftText != rightText) return precedesByCodePoint(leftText, rightText);
    // Equal cells keep their edit-list order in either direction. Qt's stable
    // sort alone would keep the order shown before, which after sorting by
    // the other column is not the edit-list order. A descending sort asks
    // lessThan(right, left), hence the reversed test.
    return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : right.row() < left.row();
}

void RemapProxyModel::setNameFilter(const QString& text) {
    if (text == m_nameFilter) return;
    m_nameFilter = text;
    // One change of layout, not a removal or insertion per run of rows: a
    // letter that drops every other one of 20,000 rows would otherwise
    // announce 10,000 runs.
    invalidate();
}

bool RemapProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_nameFilter.isEmpty()) return true;
    for (const int column : {RemapTableModel::DonorAssetColumn, RemapTableModel::NewAssetColumn})
        if (sourceText(sourceRow, column).contains(m_nameFilter, Qt::CaseInsensitive)) return true;
    return false;
}

QList<int> selectedSourceRows(const QAbstractProxyModel& proxyModel, const QModelIndexList& selectedIndexes) {
    QList<int> rows;
    rows.reserve(selectedIndexes.size());
    for (const QModelIndex& index : selectedIndexes) {
        const QModelIndex source = proxyModel.mapToSource(index);
        if (source.isValid()) rows.append(source.row());
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}
