// Loads the demo of examples/ into the real main window and saves a picture
// of the filled window, for the README's walk-through. With --pair, loads the
// two bundles given instead (with the demo's blank mesh) and makes the row of
// the donor mesh named current, so that the picture shows its preview.
//   demo_screenshot EXAMPLES_DIR OUTPUT_PNG [--pair PARTS DONOR DONOR_MESH]
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "app/graftwell.h"
#include "remap/load_worker.h"
#include "remap/log.h"
#include "window_widgets.hpp"

namespace {

// Makes the row of the donor mesh current; false when no row shows it.
bool selectDonorRow(QTableView& table, const QString& donorMesh) {
    const QModelIndexList rows =
        table.model()->match(table.model()->index(0, 0), Qt::DisplayRole, donorMesh, 1, Qt::MatchExactly);
    if (rows.isEmpty()) return false;
    table.setCurrentIndex(rows.front());
    QCoreApplication::processEvents();
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool pair = argc == 7 && QByteArray(argv[3]) == "--pair";
    if (argc != 3 && !pair) {
        std::fprintf(stderr, "usage: demo_screenshot EXAMPLES_DIR OUTPUT_PNG [--pair PARTS DONOR DONOR_MESH]\n");
        return 2;
    }
    const QDir examples(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir logDir;
    GrfwLogger logger(logDir.filePath("GRFWLog.txt"));
    Graftwell window(app, logger);
    const auto bundle = [&](int pairArgument, const char* demoFile) {
        return QFileInfo(pair ? QString::fromLocal8Bit(argv[pairArgument]) : examples.filePath(demoFile))
            .absoluteFilePath();
    };
    child<QLineEdit>(window, "lineEdit_parts")->setText(bundle(4, "newmech_parts.bundle"));
    child<QLineEdit>(window, "lineEdit_donorBundle")->setText(bundle(5, "oldmech_donor.bundle"));
    child<QLineEdit>(window, "lineEdit_blankData")->setText(examples.absoluteFilePath("blank_mesh.dat"));
    window.show();

    int result = -1;
    QEventLoop waiting;
    QObject::connect(&window.worker(), &BkProcessor::BundleLoadDone, &waiting, [&](const LoadResult& done) {
        result = done.code;
        waiting.quit();
    });
    QTimer::singleShot(30000, &waiting, &QEventLoop::quit);
    emit child<QPushButton>(window, "pushButton_load")->pressed();
    waiting.exec();
    if (result != LoadResult::Success) {
        std::fprintf(stderr, "demo_screenshot: the demo load ended with code %d\n", result);
        return 1;
    }
    // Let the window handle the result and repaint before the picture.
    QCoreApplication::processEvents();
    if (pair && !selectDonorRow(*child<QTableView>(window, "tableView"), QString::fromLocal8Bit(argv[6]))) {
        std::fprintf(stderr, "demo_screenshot: no row for the donor mesh %s\n", argv[6]);
        return 1;
    }
    if (!window.grab().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "demo_screenshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
