#include "app/remap_proxy_model.h"

#include <QAbstractProxyModel>

#include <algorithm>
#include <functional>
#include <set>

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
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                        [](QChar a, QChar b) { return codePointOrderKey(a) < codePointOrderKey(b); });
}

}  // namespace

RemapProxyModel::RemapProxyModel(QObject* parent) : QSortFilterProxyModel(parent) {}

bool RemapProxyModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const QAbstractItemModel* source = sourceModel();
    const QString leftText = source->data(left, Qt::DisplayRole).toString();
    const QString rightText = source->data(right, Qt::DisplayRole).toString();
    if (leftText != rightText) return precedesByCodePoint(leftText, rightText);
    // Equal cells keep their edit-list order in either direction. Qt's stable
    // sort alone would keep the order shown before, which after sorting by
    // the other column is not the edit-list order. A descending sort asks
    // lessThan(right, left), hence the reversed test.
    return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : right.row() < left.row();
}

void removeSelectedRecords(RemapTableModel& dataModel, const QAbstractProxyModel& proxyModel,
                           const QModelIndexList& selectedIndexes) {
    // Highest position first, so that each removal leaves the positions of the
    // rows still to be removed unchanged.
    std::set<int, std::greater<>> sourceRows;
    for (const QModelIndex& index : selectedIndexes) {
        const QModelIndex source = proxyModel.mapToSource(index);
        if (source.isValid()) sourceRows.insert(source.row());
    }
    for (int row : sourceRows) dataModel.removeRecord(row);
    dataModel.refresh();
}
