// Loads the demo of examples/ into the real main window and saves a picture
// of the filled window, for the README's walk-through.
//   demo_screenshot EXAMPLES_DIR OUTPUT_PNG
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include "app/graftwell.h"
#include "remap/load_worker.h"
#include "remap/log.h"
#include "window_widgets.hpp"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_screenshot EXAMPLES_DIR OUTPUT_PNG\n");
        return 2;
    }
    const QDir examples(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir logDir;
    GrfwLogger logger(logDir.filePath("GRFWLog.txt"));
    Graftwell window(app, logger);
    child<QLineEdit>(window, "lineEdit_parts")->setText(examples.absoluteFilePath("newmech_parts.bundle"));
    child<QLineEdit>(window, "lineEdit_donorBundle")->setText(examples.absoluteFilePath("oldmech_donor.bundle"));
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
    if (!window.grab().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "demo_screenshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
