// The remap table's model: it owns the edit list that the table shows and the
// exports write, one row per edit, with the donor mesh an edit replaces, the
// name of what replaces it and why. The list changes only through the
// model's own calls, each announced to the views by runs of neighbouring
// rows, so a view keeps its selection and sorting work small; a new list, or
// a change scattered over many runs, resets it.
#pragma once

#include <QAbstractTableModel>
#include <QLatin1String>

#include <array>

#include "remap/edit_list.h"

// An edit with its 0-based position in the edit list.
struct PlacedEdit {
    int position;
    MeshEdit edit;
};

class RemapTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { DonorAssetColumn = 0, NewAssetColumn = 1, ReasonColumn = 2 };
    static inline const std::array<QLatin1String, 3> Header{QLatin1String("Donor Asset"), QLatin1String("New Asset"),
                                                            QLatin1String("Reason")};

    // Shows an empty edit list.
    explicit RemapTableModel(QObject* parent = nullptr);

    // The edits the table shows, in the list's order.
    const EditList& editList() const { return m_editList; }
    // Shows `editList` in place of the list held so far, resetting the whole
    // model so that views fetch every row again.
    void setEditList(EditList editList);
    // Takes the edits at `positions` (0-based, any order, repeats counting
    // once) out of the list and gives them, each with the position it had,
    // in ascending order of position. NotFoundError, with nothing taken,
    // when a position lies outside the list.
    QList<PlacedEdit> takeEdits(QList<int> positions);
    // Puts edits back as takeEdits gave them: ascending positions, each the
    // position the edit has once all are in. NotFoundError, with nothing
    // put, when a position cannot be reached.
    void putEdits(const QList<PlacedEdit>& edits);
    // Puts `edit` in place of the edit at `position` and gives the one it
    // replaced. NotFoundError for a position outside the list.
    MeshEdit replaceEdit(int position, MeshEdit edit);
    // The display text of a cell of a row inside the list.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After every change of the list through the model, a new list included.
    void editsChanged();

private:
    void checkPosition(int position, int end) const;

    EditList m_editList;
};
