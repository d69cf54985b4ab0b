// Start-up: open the log, write the banner, create the application and the
// main window, and run until the window is closed.
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>

#include <iostream>

#include "cairn/errors.hpp"
#include "app/graftwell.h"
#include "remap/grfw_logger.h"

int main(int argc, char* argv[]) {
    try {
        // The names place the settings and the log's fallback folder.
        QCoreApplication::setOrganizationName(QStringLiteral("Graftwell"));
        QCoreApplication::setApplicationName(QStringLiteral("Graftwell"));
        // The log goes to the working folder, or, where that cannot be
        // written, to the user's application-data folder.
        const auto logger =
            startLog(QStringLiteral("GRFWLog.txt"),
                     {QDir::currentPath(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)});

        QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, false);
        QApplication app(argc, argv);
        QSettings settings;
        Graftwell window(app, *logger);
        window.rememberFormIn(settings);
        window.show();
        app.exec();
        return 0;
    } catch (const cairn::FileError& failure) {
        std::cerr << "Graftwell cannot start: " << failure.what() << '\n';
        return 1;
    }
}
