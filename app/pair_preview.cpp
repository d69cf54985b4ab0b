#include "app/pair_preview.h"

#include <QGridLayout>
#include <QLabel>

#include "app/elided_label.h"
#include "app/mesh_view.h"

namespace {

// A mesh's title: its name, cut in the middle when the half of the preview
// is too narrow for it.
QLabel* titleLabel(const QString& objectName, QWidget* parent) {
    auto* label = new ElidedLabel(parent);
    label->setObjectName(objectName);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

MeshView* meshView(const QString& objectName, QWidget* parent) {
    auto* view = new MeshView(parent);
    view->setObjectName(objectName);
    return view;
}

// Shows the mesh in the view and its name in the title, or, when it did not
// decode, an empty view and a title saying so.
void showMesh(QLabel& title, MeshView& view, const QString& role, const QString& name, const PreviewGeometry& mesh) {
    if (mesh) {
        title.setText(role + ": " + name);
        view.setMesh(*mesh);
    } else {
        title.setText(role + ": " + name + QObject::tr(" (no preview)"));
        // Without this the view would keep the mesh of the edit shown before under the new title.
        view.clear();
    }
}

}  // namespace

PairPreview::PairPreview(QWidget* parent)
    : QWidget(parent),
      m_donorTitle(titleLabel(QStringLiteral("label_donorMesh"), this)),
      m_donorView(meshView(QStringLiteral("meshView_donor"), this)),
      m_newTitle(titleLabel(QStringLiteral("label_newMesh"), this)),
      m_newView(meshView(QStringLiteral("meshView_new"), this)) {
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_donorTitle, 0, 0);
    layout->addWidget(m_newTitle, 0, 1);
    layout->addWidget(m_donorView, 1, 0);
    layout->addWidget(m_newView, 1, 1);
    // Row 1 takes the spare height, so the titles stay as low as their text; the equal column
    // stretches share the width evenly.
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    clear();
}

void PairPreview::showEdit(const MeshEdit& edit, const MeshPreviews& previews) {
    showMesh(*m_donorTitle, *m_donorView, tr("Donor"), edit.donorName, previews.donorOf(edit));
    // The parts name is optional and must be tested before it is read; its absence means the donor
    // mesh is blanked.
    if (edit.partsName) {
        showMesh(*m_newTitle, *m_newView, tr("New"), *edit.partsName, previews.partsOf(edit));
    } else {
        m_newTitle->setText(tr("New: blank"));
        m_newView->setBlank();
    }
}

void PairPreview::clear() {
    m_donorTitle->setText(tr("Donor: select a row"));
    m_newTitle->setText(tr("New:"));
    m_donorView->clear();
    m_newView->clear();
}
