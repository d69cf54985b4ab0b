/*
 * Fills a two-group tree and the line of text above it. The two group items are made once, in the
 * constructor; each showEdits call retitles them and replaces their children, so no row of the
 * previous table stays behind.
 */
#include "app/left_out_panel.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

enum Column { MeshColumn, PathIdColumn, WhyColumn };

}  // namespace

LeftOutPanel::LeftOutPanel(QWidget* parent)
    : QWidget(parent), m_counts(new QLabel(this)), m_tree(new QTreeWidget(this)) {
    m_counts->setObjectName(QStringLiteral("label_counts"));
    m_counts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_tree->setObjectName(QStringLiteral("tree_leftOut"));
    m_tree->setHeaderLabels({QStringLiteral("Not in any edit"), QStringLiteral("Path ID"), QStringLiteral("Why")});
    m_tree->setRootIsDecorated(true);
    m_tree->setUniformRowHeights(true);
    m_partsUnused = new QTreeWidgetItem(m_tree);
    m_donorUntouched = new QTreeWidgetItem(m_tree);
    // Gives both groups their "(0)" titles before the first load; the counts line stays empty
    // until showEdits.
    fillGroups({});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_counts);
    layout->addWidget(m_tree);
}

void LeftOutPanel::showEdits(const QList<MeshEdit>& edits, const LeftOutMeshes& leftOut) {
    fillGroups(leftOut);
    m_counts->setText(countsLine(edits, leftOut));
}

void LeftOutPanel::fillGroups(const LeftOutMeshes& leftOut) {
    fillGroup(m_partsUnused, QStringLiteral("Parts meshes unused"), leftOut.partsUnused);
    fillGroup(m_donorUntouched, QStringLiteral("Donor meshes untouched"), leftOut.donorUntouched);
    // Sized here rather than by the header's ResizeToContents mode, which
    // leaves the view painting its former rows after children are replaced.
    m_tree->resizeColumnToContents(MeshColumn);
    // The Why column is not sized: as the last one it stretches over the width that is left.
    m_tree->resizeColumnToContents(PathIdColumn);
}

void LeftOutPanel::fillGroup(QTreeWidgetItem* group, const QString& title, const QList<LeftOutMesh>& meshes) {
    group->setText(MeshColumn, QStringLiteral("%1 (%2)").arg(title, QString::number(meshes.size())));
    // takeChildren only detaches the old rows and hands over their ownership, so they must be
    // deleted here.
    qDeleteAll(group->takeChildren());
    QList<QTreeWidgetItem*> items;
    for (const LeftOutMesh& mesh : meshes) {
        auto* item = new QTreeWidgetItem({mesh.name, QString::number(mesh.pathId), mesh.reason});
        item->setTextAlignment(PathIdColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setToolTip(WhyColumn, mesh.reason);
        items.append(item);
    }
    group->addChildren(items);
    // Set on every fill, so a group the user has collapsed opens again at the next showEdits.
    group->setExpanded(true);
}
