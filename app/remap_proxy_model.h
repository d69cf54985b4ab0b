// The remap table's sorting proxy: orders rows by the plain character codes
// of their display texts, and shows only the rows whose donor or new mesh
// name holds the name filter (every row while the filter is empty).
#pragma once

#include <QModelIndexList>
#include <QSortFilterProxyModel>

class RemapTableModel;

class RemapProxyModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit RemapProxyModel(QObject* parent = nullptr);

    // Shows only the rows whose Donor Asset or New Asset text holds `text`,
    // ignoring letter case; an empty text shows every row.
    void setNameFilter(const QString& text);
    const QString& nameFilter() const { return m_nameFilter; }

    void setSourceModel(QAbstractItemModel* sourceModel) override;

protected:
    // Compares the two source cells' display texts by Unicode code point: no
    // locale and no case folding, so capitals sort before small letters and a
    // text sorts before any longer text that begins with it. Rows with equal
    // texts keep their edit-list order, whatever order they were shown in.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    // The display text of a source cell, straight from the table model's
    // edits when the source is one.
    QString sourceText(int row, int column) const;

    QString m_nameFilter;
    // The source as set, when it is a table model; else null.
    const RemapTableModel* m_table = nullptr;
};

// The source rows behind the selected cells of proxyModel (indexes of the
// proxy, in any order), each once, in ascending order. Indexes that map to no
// source row are left out.
QList<int> selectedSourceRows(const QAbstractProxyModel& proxyModel, const QModelIndexList& selectedIndexes);
