// Start-up: open the log, write the banner, create the application and the
// main window, and run until the window is closed.
#include <QApplication>

#include <iostream>

#include "cairn/errors.hpp"
#include "app/graftwell.h"
#include "remap/log.h"

int main(int argc, char* argv[]) {
    try {
        const auto logger = startLog(QStringLiteral("GRFWLog.txt"));

        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, false);
        QApplication app(argc, argv);
        Graftwell window(app, *logger);
        window.show();
        app.exec();
        return 0;
    } catch (const cairn::FileError& failure) {
        std::cerr << "Graftwell cannot start: " << failure.what() << '\n';
        return 1;
    }
}
