/*
 * Draws one mesh with a caption and lets the mouse turn and zoom it. setMesh, setBlank and clear
 * set the mesh, blank flag and caption, while drags and wheel turns alter the view angles; each
 * ends in viewChanged, which drops the cached picture and asks for a repaint. paintEvent then
 * renders anew when the cached picture's size differs from the picture area.
 */
#include "app/mesh_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Wheel steps of one notch (120 eighths of a degree) zoom by this factor.
constexpr float ZoomPerNotch = 1.2f;
constexpr float WheelNotch = 120.0f;

QString counted(std::uint64_t count, const char* one, const char* many) {
    return QString::number(count) + ' ' + (count == 1 ? one : many);
}

}  // namespace

MeshView::MeshView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(false);
    setFocusPolicy(Qt::ClickFocus);
}

void MeshView::setMesh(const cairn::MeshGeometry& mesh) {
    m_mesh = preview::PreviewMesh(mesh);
    m_blank = false;
    m_caption = counted(mesh.vertex_count(), "vertex", "vertices") + ", " +
                counted(mesh.triangle_count(), "triangle", "triangles") + ", " +
                counted(mesh.submeshes.size(), "submesh", "submeshes") + ", " +
                counted(mesh.bone_count(), "bone", "bones");
    m_view = {};
    viewChanged();
}

void MeshView::setBlank() {
    m_mesh = {};
    m_blank = true;
    m_caption = tr("blank");
    m_view = {};
    viewChanged();
}

// Leaves the view angles as they are; the next setMesh or setBlank resets them.
void MeshView::clear() {
    m_mesh = {};
    m_blank = false;
    m_caption.clear();
    viewChanged();
}

QSize MeshView::sizeHint() const { return {320, 320}; }
QSize MeshView::minimumSizeHint() const { return {120, 120}; }

QRect MeshView::pictureRect() const {
    // Two lines, so that the counts of a large mesh wrap in a narrow view.
    const int captionHeight = 2 * fontMetrics().height() + 6;
    // With a font height of 15 the caption takes 36 pixels, so a view 320 high leaves 284 for the
    // picture.
    return rect().adjusted(0, 0, 0, -captionHeight);
}

void MeshView::viewChanged() {
    // A null image has size 0 by 0, which is what makes the size test in paintEvent render again.
    m_picture = {};
    update();
}

void MeshView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = pictureRect();
    preview::PreviewStyle style;
    style.background = palette().color(QPalette::Base);
    // Drawing is fast enough to follow the mouse (a 100,000-triangle mesh
    // takes a few milliseconds); the picture is kept for repaints that
    // change nothing.
    if (m_picture.size() != area.size()) m_picture = preview::renderPreview(m_mesh, area.size(), m_view, style);
    painter.drawImage(area.topLeft(), m_picture);
    painter.setPen(palette().color(QPalette::Text));
    if (m_blank) {
        QFont large = font();
        large.setPointSizeF(large.pointSizeF() * 2);
        painter.setFont(large);
        painter.drawText(area, Qt::AlignCenter, m_caption);
        return;
    }
    painter.drawText(rect().adjusted(2, area.height(), -2, 0), Qt::AlignCenter | Qt::TextWordWrap, m_caption);
}

void MeshView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_dragFrom = event->pos();
}

void MeshView::mouseMoveEvent(QMouseEvent* event) {
    // A move event reports the held buttons in buttons(); its button() is NoButton.
    if (!(event->buttons() & Qt::LeftButton) || m_mesh.isEmpty()) return;
    const QPoint moved = event->pos() - m_dragFrom;
    // Moving the start point along makes each event add only the step since the one before.
    m_dragFrom = event->pos();
    // Yaw wraps: 359.5 and a 2-pixel drag give 360.5, kept as 0.5. Pitch stops at 89 degrees
    // either way, so the mesh cannot tip over.
    m_view.yaw = std::fmod(m_view.yaw + static_cast<float>(moved.x()) * DegreesPerPixel, 360.0f);
    m_view.pitch = std::clamp(m_view.pitch + static_cast<float>(moved.y()) * DegreesPerPixel, -89.0f, 89.0f);
    viewChanged();
}

void MeshView::wheelEvent(QWheelEvent* event) {
    if (m_mesh.isEmpty()) return;
    const float notches = static_cast<float>(event->angleDelta().y()) / WheelNotch;
    // Equal turns scale equally: an angle delta of 240 is 2 notches and zooms by 1.44, -120
    // divides by 1.2, and parts of a notch work too.
    m_view.zoom = std::clamp(m_view.zoom * std::pow(ZoomPerNotch, notches), MinZoom, MaxZoom);
    event->accept();
    viewChanged();
}
