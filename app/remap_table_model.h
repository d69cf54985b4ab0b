// The remap table's model: one row per edit of the window's edit list, with
// the donor mesh an edit replaces and the name of what replaces it. The table
// is read-only; rows are dropped only through removeRecord, and every change
// resets the whole model.
#pragma once

#include <QAbstractTableModel>
#include <QLatin1String>

#include <array>

#include "remap/edit_list.h"

class RemapTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    static inline const std::array<QLatin1String, 2> Header{QLatin1String("Donor Asset"), QLatin1String("New Asset")};

    // Shows `editList`, which outlives the model; removals shorten it.
    explicit RemapTableModel(EditList& editList, QObject* parent = nullptr);

    // Resets the whole model, so views fetch every row again: after the edit
    // list was replaced, or after removals.
    void refresh();
    // Drops the edit at a 0-based position of the edit list; later edits move
    // up by one. The model is not reset: call refresh once all removals are
    // done. Fails with NotFoundError for a position outside the list.
    void removeRecord(int position);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    EditList& m_editList;
};
