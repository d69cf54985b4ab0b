/*
 * Drives a real main window through a load of small generated bundles and checks the preview of
 * the two meshes belonging to the table's current row. Setup fills in the file paths, presses the
 * load button and runs the event loop until the load ends. The tests then move the current row and
 * read back titles, captions, positions and drawn pixels. The last test needs no window and checks
 * the shortened title label alone.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

#include "app/elided_label.h"
#include "app/graftwell.h"
#include "app/mesh_view.h"
#include "fixtures/pairing_fixture.hpp"
#include "fixtures/mech_bundle.hpp"
#include "remap/grfw_logger.h"
#include "window_widgets.hpp"

namespace {

// The window after loading the pairing fixture (body step only).
class PairPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fixtures::PairingBundles bundles = fixtures::pairing_bundles();
        fixtures::write_file(dir.filePath("parts.bundle").toStdString(), bundles.parts);
        fixtures::write_file(dir.filePath("donor.bundle").toStdString(), bundles.donor);
        fixtures::write_file(dir.filePath("blank.dat").toStdString(), {1, 2, 3});
        child<QLineEdit>(window, "lineEdit_parts")->setText(dir.filePath("parts.bundle"));
        child<QLineEdit>(window, "lineEdit_donorBundle")->setText(dir.filePath("donor.bundle"));
        child<QLineEdit>(window, "lineEdit_blankData")->setText(dir.filePath("blank.dat"));
        child<QCheckBox>(window, "checkBox_weapons")->setChecked(false);
        // The signal is emitted directly, so the load starts without the window having to be
        // shown.
        emit child<QPushButton>(window, "pushButton_load")->pressed();
        // The load ends through events, so they have to be processed here; the 20 second limit
        // keeps a stuck load from hanging the run.
        QDeadlineTimer deadline(20000);
        while (window.loadRunning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A fatal failure in SetUp skips the test body, so the tests can rely on four edits.
        ASSERT_EQ(window.editList().edits.size(), 4);
    }

    // Makes the displayed row showing that donor mesh the current one.
    void select(const QString& donorName) {
        // The search runs over the view's own model, so it finds the row wherever the sorting has
        // put it.
        QAbstractItemModel* model = table->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() != donorName) continue;
            table->setCurrentIndex(model->index(row, 0));
            return;
        }
        ADD_FAILURE() << "no row for " << donorName.toStdString();
    }

    // Each side: its title, then its view's caption.
    QStringList shown() const {
        return {child<QLabel>(window, "label_donorMesh")->text(), child<MeshView>(window, "meshView_donor")->caption(),
                child<QLabel>(window, "label_newMesh")->text(), child<MeshView>(window, "meshView_new")->caption()};
    }

    // The order of the members matters: the log lies in the folder, the window uses the logger,
    // and the table is looked up in the window. Destruction runs the other way round.
    QTemporaryDir dir;
    GrfwLogger logger{dir.filePath("GRFWLog.txt")};
    Graftwell window{*qApp, logger};
    QTableView* table = child<QTableView>(window, "tableView");
};

}  // namespace

TEST_F(PairPreviewTest, TheCurrentRowShowsItsDonorAndNewMeshesWithTheirCounts) {
    const QString cube = "8 vertices, 12 triangles, 1 submesh, 0 bones";
    struct Case {
        const char* donor;
        QStringList shown;
    };
    // The rows cover a plural submesh count, a blank, a donor without a preview (marked title,
    // empty caption) and two plain meshes.
    const Case cases[] = {
        {"old_arm", {"Donor: old_arm", cube, "New: new_arm", "8 vertices, 12 triangles, 2 submeshes, 12 bones"}},
        {"old_head", {"Donor: old_head", cube, "New: blank", "blank"}},
        {"old_hip", {"Donor: old_hip (no preview)", "", "New: blank", "blank"}},
        {"old_leg", {"Donor: old_leg", cube, "New: new_leg", cube}},
    };
    for (const Case& c : cases) {
        select(c.donor);
        EXPECT_EQ(shown(), c.shown) << c.donor;
    }

    // A new load resets the table: no row is current, nothing is shown.
    emit child<QPushButton>(window, "pushButton_load")->pressed();
    QDeadlineTimer deadline(20000);
    while (window.loadRunning() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The last case left old_leg current, so a preview that survived the reload would still show
    // its name.
    EXPECT_EQ(shown(), (QStringList{"Donor: select a row", "", "New:", ""}));
}

TEST_F(PairPreviewTest, ThePreviewSitsUnderTheTableAndDrawsTheMeshes) {
    window.resize(1280, 900);
    window.show();
    select("old_arm");
    QCoreApplication::processEvents();
    MeshView* donorView = child<MeshView>(window, "meshView_donor");
    MeshView* newView = child<MeshView>(window, "meshView_new");
    // Both positions are mapped to window coordinates, since widgets with different parents cannot
    // be compared directly.
    EXPECT_GE(donorView->mapTo(&window, QPoint()).y(), table->mapTo(&window, QPoint(0, table->height())).y());
    EXPECT_LT(donorView->mapTo(&window, QPoint()).x(), newView->mapTo(&window, QPoint()).x());
    // Something other than the background is drawn in the middle of each.
    for (MeshView* view : {donorView, newView}) {
        const QImage picture = view->grab().toImage();
        // The sample lies 20 pixels above the middle: a picture 300 high is read at row 130.
        const QColor centre = picture.pixelColor(picture.width() / 2, (picture.height() - 40) / 2);
        EXPECT_NE(centre, view->palette().color(QPalette::Base)) << view->objectName().toStdString();
    }
}

// A mesh title too long for its half keeps both ends of the name, asks for
// no width of its own and gives the whole name as its tip.
TEST(ElidedTitle, CutsInTheMiddleOnlyWhenTooNarrowAndTipsTheWholeName) {
    const QString name = "Donor: newmech_right_torso_missile_bh2_left_arm_explode";
    ElidedLabel label(name);
    // Widths are measured in the label's own font, so the test does not depend on which font is
    // installed.
    label.resize(label.fontMetrics().horizontalAdvance(name) + 10, 30);
    EXPECT_EQ(label.shownText(), name);

    label.resize(label.fontMetrics().horizontalAdvance(name) / 2, 30);
    const QString shown = label.shownText();
    EXPECT_TRUE(shown.startsWith("Donor: new")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("_explode")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_EQ(label.text(), name);
    EXPECT_LT(label.minimumSizeHint().width(), label.width());

    label.show();
    // Sending the help event directly avoids waiting for a hover, and sendEvent returns only once
    // it is handled.
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), label.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&label, &help);
    EXPECT_EQ(QToolTip::text(), name);
    // The tip is shared by the whole application, so it is taken down again.
    QToolTip::hideText();
}
