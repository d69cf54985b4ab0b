/*
 * Sends synthetic mouse and wheel events to a MeshView and checks its caption, its rendered pixels
 * and its view angles. The fixture fixes the widget at 200 by 220 pixels, and the sampled points
 * and wheel position rely on that size. The view is not shown on screen: events go straight to it,
 * and grab() renders it when a test needs a picture.
 */
#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/mesh_view.h"
#include "fixtures/mesh_fixture.hpp"

namespace {

cairn::MeshGeometry cube() {
    // The bone count is set before geometry() is taken, so the caption has a singular "1 bone" to
    // spell.
    fixtures::FixtureMesh mesh = fixtures::cube_mesh();
    mesh.bones = 1;
    return mesh.geometry();
}

class MeshViewTest : public ::testing::Test {
protected:
    MeshViewTest() { view.resize(200, 220); }

    void drag(QPoint from, QPoint to) {
        // The press comes first because the move that follows only reports the left button as
        // held, which is how Qt describes a drag.
        QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
    }

    void wheel(int notches) {
        // Qt counts 120 units of angle delta per wheel notch, so wheel(1) sends 120 and
        // wheel(-100) sends -12000.
        QWheelEvent event(QPointF(100, 100), QPointF(100, 100), {}, {0, 120 * notches}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    }

    MeshView view;
};

TEST_F(MeshViewTest, ShowsTheMeshAndItsCounts) {
    view.setMesh(cube());
    EXPECT_EQ(view.caption(), "8 vertices, 12 triangles, 1 submesh, 1 bone");
    const QImage shown = view.grab().toImage();
    const QColor base = view.palette().color(QPalette::Base);
    EXPECT_NE(shown.pixelColor(100, 100), base);
    EXPECT_EQ(shown.pixelColor(2, 2), base);
}

TEST_F(MeshViewTest, BlankShowsTheWordAndNoMesh) {
    view.setMesh(cube());
    view.setBlank();
    EXPECT_EQ(view.caption(), "blank");
    // Only the grey text on the background: no shaded (bluish) surface.
    const QImage shown = view.grab().toImage();
    int text = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QColor pixel = shown.pixelColor(x, y);
            ASSERT_TRUE(pixel.red() == pixel.green() && pixel.green() == pixel.blue()) << x << ", " << y;
            // Adds 1 for each pixel that differs from the background, so the check after the loops
            // fails if nothing was drawn.
            text += pixel != view.palette().color(QPalette::Base);
        }
    }
    EXPECT_GT(text, 0);
    view.clear();
    EXPECT_EQ(view.caption(), "");
}

TEST_F(MeshViewTest, DraggingTurnsAndTheWheelZooms) {
    view.setMesh(cube());
    const QImage before = view.grab().toImage();
    drag({50, 50}, {90, 30});
    // From (50, 50) to (90, 30) is 40 pixels right and 20 up: yaw grows by 40 steps and pitch
    // drops by 20.
    EXPECT_FLOAT_EQ(view.view().yaw, preview::ViewAngles().yaw + 40 * MeshView::DegreesPerPixel);
    EXPECT_FLOAT_EQ(view.view().pitch, preview::ViewAngles().pitch - 20 * MeshView::DegreesPerPixel);
    EXPECT_NE(view.grab().toImage(), before);

    wheel(1);
    EXPECT_GT(view.view().zoom, 1.0f);
    // A hundred notches back overshoots the range, so the zoom must stop at its lower limit.
    wheel(-100);
    EXPECT_FLOAT_EQ(view.view().zoom, MeshView::MinZoom);
    // A new mesh starts from the default direction.
    view.setMesh(cube());
    EXPECT_FLOAT_EQ(view.view().zoom, 1.0f);
}

}  // namespace
