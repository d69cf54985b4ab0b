// The New Asset cell's editor: "Blank" and the parts meshes, sorted by name
// ignoring letter case, in a list that typing filters; the Textures tab's
// New Image cell uses it too, with "None" and the folder's images. The choice does not go
// into the model through setData; it is handed to the window, which makes it
// an undoable change.
#pragma once

#include <QStyledItemDelegate>

#include <functional>

class NewAssetDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // The editor's first entry: blank the donor mesh.
    static inline const QString BlankChoice = QStringLiteral("Blank");

    // `choices` gives the parts meshes' names when an editor opens;
    // `choose` receives the cell (an index of the view's model) and the
    // entry chosen, when it differs from the cell's text. `firstChoice`
    // stands before the sorted choices.
    NewAssetDelegate(std::function<QStringList()> choices,
                     std::function<void(const QModelIndex&, const QString&)> choose, QObject* parent = nullptr,
                     QString firstChoice = BlankChoice);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    std::function<QStringList()> m_choices;
    std::function<void(const QModelIndex&, const QString&)> m_choose;
    QString m_firstChoice;
};
