// Under the remap table: the line that counts the edits, and the meshes that
// are in no edit ("Parts meshes unused", "Donor meshes untouched"), each with
// its path ID and why it was left out.
#pragma once

#include <QList>
#include <QWidget>

#include "remap/edit_list.h"
#include "remap/left_out.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

class LeftOutPanel : public QWidget {
    Q_OBJECT

public:
    explicit LeftOutPanel(QWidget* parent = nullptr);

    // Shows the table's edits now and the meshes they leave out: the counts
    // line and both groups.
    void showEdits(const QList<MeshEdit>& edits, const LeftOutMeshes& leftOut);

private:
    // Both groups, with the columns sized to what they show.
    void fillGroups(const LeftOutMeshes& leftOut);
    void fillGroup(QTreeWidgetItem* group, const QString& title, const QList<LeftOutMesh>& meshes);

    QLabel* m_counts;
    QTreeWidget* m_tree;
    QTreeWidgetItem* m_partsUnused;
    QTreeWidgetItem* m_donorUntouched;
};
