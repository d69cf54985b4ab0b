// A view of one mesh: a shaded, outlined picture of it that turns while the
// mouse drags across it and zooms with the wheel, with the mesh's vertex,
// triangle, sub-mesh and bone counts beneath. For a mesh that a pairing
// replaces by the blank mesh it shows "blank".
#pragma once

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include "cairn/mesh_geometry.hpp"
#include "preview/mesh_preview.h"

class MeshView : public QWidget {
    Q_OBJECT

public:
    // Degrees the mesh turns per pixel dragged, and the zoom the wheel
    // reaches at most and at least.
    static constexpr float DegreesPerPixel = 0.5f;
    static constexpr float MinZoom = 0.25f;
    static constexpr float MaxZoom = 16.0f;

    explicit MeshView(QWidget* parent = nullptr);

    // Shows the mesh from the default direction.
    void setMesh(const cairn::MeshGeometry& mesh);
    // Shows "blank" instead of a mesh.
    void setBlank();
    // Shows nothing.
    void clear();

    // The line beneath the picture: the counts, "blank", or empty.
    const QString& caption() const { return m_caption; }
    const preview::ViewAngles& view() const { return m_view; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QRect pictureRect() const;
    void viewChanged();

    preview::PreviewMesh m_mesh;
    QString m_caption;
    bool m_blank = false;
    preview::ViewAngles m_view;
    QPoint m_dragFrom;
    // The last picture drawn, kept until the mesh, the view or the size
    // changes.
    QImage m_picture;
};
