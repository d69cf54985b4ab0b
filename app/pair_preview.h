// The two meshes of the remap table's current row side by side: the donor
// mesh on the left, what replaces it on the right (the parts mesh, or
// "blank"), each under a title with its name. A mesh that did not decode
// shows no picture and says so in its title.
#pragma once

#include <QWidget>

#include "remap/edit_list.h"
#include "remap/mesh_previews.h"

class QLabel;
class MeshView;

class PairPreview : public QWidget {
    Q_OBJECT

public:
    explicit PairPreview(QWidget* parent = nullptr);

    // Shows the edit's donor mesh and its replacement, from `previews`.
    void showEdit(const MeshEdit& edit, const MeshPreviews& previews);
    // Shows nothing (no row is current).
    void clear();

private:
    QLabel* m_donorTitle;
    MeshView* m_donorView;
    QLabel* m_newTitle;
    MeshView* m_newView;
};
