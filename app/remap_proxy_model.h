// The remap table's sorting proxy: shows every row of the table model and
// orders rows by the plain character codes of their display texts.
#pragma once

#include <QModelIndexList>
#include <QSortFilterProxyModel>

class RemapProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit RemapProxyModel(QObject* parent = nullptr);

protected:
    // Compares the two source cells' display texts by Unicode code point: no
    // locale and no case folding, so capitals sort before small letters and a
    // text sorts before any longer text that begins with it. Rows with equal
    // texts keep their edit-list order, whatever order they were shown in.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

// The source rows behind the selected cells of proxyModel (indexes of the
// proxy, in any order), each once, in ascending order. Indexes that map to no
// source row are left out.
QList<int> selectedSourceRows(const QAbstractProxyModel& proxyModel, const QModelIndexList& selectedIndexes);
