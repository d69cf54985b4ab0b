// Loads the demo of examples/ into the real main window and saves a picture
// of the filled window, for the README's walk-through. With --pair, loads the
// two bundles given instead (with the demo's blank mesh) and makes the row of
// the donor mesh named current, so that the picture shows its preview; a
// fifth argument names a parts mesh to pair with it by hand first (such as
// a model's mesh that shares no name with the donor's). With
// --write-bundle it then presses Write Bundle (into a temporary folder) and
// pictures the window with the success box over it. With --hand-pair it
// pairs the demo's donor mesh by hand with the parts mesh given, then opens
// the New Asset list of the next row; on an X display the picture is the
// whole screen, so that the open list shows. With --textures it loads the
// demo with examples/textures as the textures folder and pictures the
// Textures tab. With --new-mech the New mech name is filled in first, so
// that a bundle write renames the mech. With --job-report it loads a copy of
// the demo's donor, pairs two donor meshes by hand, saves the job, puts the
// donor as a game update rebuilds it in the copy's place, opens the job
// again and pictures the window with the box that says what changed.
//   demo_screenshot EXAMPLES_DIR OUTPUT_PNG [--pair PARTS DONOR DONOR_MESH [PARTS_MESH]] [--write-bundle]
//                   [--hand-pair DONOR_MESH PARTS_MESH] [--textures] [--new-mech NAME] [--job-report]
#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QDir>
#include <QFileInfo>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <optional>

#include "app/graftwell.h"
#include "remap/bk_processor.h"
#include "remap/grfw_logger.h"
#include "window_widgets.hpp"

namespace {

// Runs the event loop until `done` is called or 30 seconds have passed.
void waitFor(const std::function<void(std::function<void()> done)>& start) {
    QEventLoop waiting;
    start([&waiting] { waiting.quit(); });
    QTimer::singleShot(30000, &waiting, &QEventLoop::quit);
    waiting.exec();
}

// The window's picture with a message box of `title` and `text` painted
// over its middle, framed with a title bar as a desktop shows it (a widget's
// own picture has neither).
QPixmap withMessageBox(Graftwell& window, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, &window);
    box.show();
    QCoreApplication::processEvents();
    QPixmap picture = window.grab();
    const QPixmap boxPicture = box.grab();
    constexpr int TitleHeight = 30;
    const QRect frame((picture.width() - boxPicture.width()) / 2,
                      (picture.height() - boxPicture.height() - TitleHeight) / 2, boxPicture.width(),
                      boxPicture.height() + TitleHeight);
    QPainter painter(&picture);
    painter.fillRect(frame, Graftwell::darkPalette().color(QPalette::Base));
    painter.setPen(Graftwell::darkPalette().color(QPalette::WindowText));
    painter.drawText(frame.adjusted(10, 0, 0, 0).topLeft() + QPoint(0, TitleHeight * 2 / 3), title);
    painter.drawPixmap(frame.left(), frame.top() + TitleHeight, boxPicture);
    painter.setPen(Qt::gray);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    return picture;
}

// Makes the row of the donor mesh current; false when no row shows it.
bool selectDonorRow(QTableView& table, const QString& donorMesh) {
    const QModelIndexList rows =
        table.model()->match(table.model()->index(0, 0), Qt::DisplayRole, donorMesh, 1, Qt::MatchExactly);
    if (rows.isEmpty()) return false;
    table.setCurrentIndex(rows.front());
    QCoreApplication::processEvents();
    return true;
}

// Pairs the row of `donorMesh` by hand with `partsMesh`, then opens the New
// Asset list of the row under it and gives the screen's picture with the
// list open. None when no row shows the donor mesh.
std::optional<QPixmap> pictureOfHandPairing(Graftwell& window, const QString& donorMesh, const QString& partsMesh) {
    auto& table = *child<QTableView>(window, "tableView");
    if (!selectDonorRow(table, donorMesh)) return std::nullopt;
    const QModelIndex paired = table.currentIndex();
    window.pairByHand(static_cast<const QSortFilterProxyModel*>(table.model())->mapToSource(paired).row(), partsMesh);
    const QModelIndex next = table.model()->index(paired.row() + 1, 1);
    table.setCurrentIndex(next);
    table.edit(next);
    QCoreApplication::processEvents();
    if (auto* list = table.findChild<QComboBox*>(QStringLiteral("comboBox_newAsset"))) list->showPopup();
    // Let the list open and the desktop draw it.
    QEventLoop settling;
    QTimer::singleShot(700, &settling, &QEventLoop::quit);
    settling.exec();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return window.grab();
    return window.screen()->grabWindow(0, window.x(), window.y(), window.frameGeometry().width(),
                                       window.frameGeometry().height());
}

// Pairs two demo donor meshes by hand, saves the job in `scratch`, replaces
// the loaded donor with `updatedDonor` and opens the job again; gives the
// title and text of the box that tells what the update changed, or none
// when no box came.
std::optional<std::pair<QString, QString>> reopenOnUpdatedDonor(Graftwell& window, const QTemporaryDir& scratch,
                                                                const QString& updatedDonor) {
    auto& table = *child<QTableView>(window, "tableView");
    for (const char* donorMesh : {"oldmech_searchlight", "oldmech_antenna"}) {
        if (!selectDonorRow(table, QString::fromLatin1(donorMesh))) return std::nullopt;
        const QModelIndex row =
            static_cast<const QSortFilterProxyModel*>(table.model())->mapToSource(table.currentIndex());
        window.pairByHand(row.row(), QStringLiteral("newmech_head"));
    }
    std::optional<std::pair<QString, QString>> shown;
    Dialogs answers = Dialogs::native();
    answers.save = [&](QWidget*, const QString&, const QString&, const QString&) {
        return scratch.filePath(QStringLiteral("oldmech_upgrade.graftwell"));
    };
    answers.warning = [&](QWidget*, const QString& title, const QString& text, const QString&) {
        shown = std::pair(title, text);
    };
    window.setDialogs(answers);
    if (!window.saveJobAs()) return std::nullopt;
    const QString donor = child<QLineEdit>(window, "lineEdit_donorBundle")->text();
    if (!QFile::remove(donor) || !QFile::copy(updatedDonor, donor)) return std::nullopt;
    waitFor([&](std::function<void()> done) {
        QObject::connect(&window.worker(), &BkProcessor::BundleLoadDone, &window,
                         [done](const LoadResult&) { done(); });
        window.openJob(window.jobPath());
    });
    QCoreApplication::processEvents();
    return shown;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList options;
    for (int i = 3; i < argc; ++i) options << QString::fromLocal8Bit(argv[i]);
    const bool writeBundle = options.removeAll(QStringLiteral("--write-bundle")) > 0;
    const bool textures = options.removeAll(QStringLiteral("--textures")) > 0;
    const bool jobReport = options.removeAll(QStringLiteral("--job-report")) > 0;
    // --new-mech NAME fills the New mech name before the picture (and the
    // bundle write).
    QString newMech;
    if (const qsizetype at = options.indexOf(QStringLiteral("--new-mech")); at >= 0 && at + 1 < options.size()) {
        newMech = options.takeAt(at + 1);
        options.removeAt(at);
    }
    const bool pair = (options.size() == 4 || options.size() == 5) && options[0] == QStringLiteral("--pair");
    const bool handPair = options.size() == 3 && options[0] == QStringLiteral("--hand-pair");
    if (!options.isEmpty() && !pair && !handPair) {
        std::fprintf(stderr,
                     "usage: demo_screenshot EXAMPLES_DIR OUTPUT_PNG [--pair PARTS DONOR DONOR_MESH [PARTS_MESH]] "
                     "[--write-bundle] [--hand-pair DONOR_MESH PARTS_MESH] [--textures] [--new-mech NAME] "
                     "[--job-report]\n");
        return 2;
    }
    const QDir examples(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir scratch;
    GrfwLogger logger(scratch.filePath("GRFWLog.txt"));
    Graftwell window(app, logger);
    const auto bundle = [&](int pairArgument, const char* demoFile) {
        return QFileInfo(pair ? options[pairArgument] : examples.filePath(demoFile)).absoluteFilePath();
    };
    child<QLineEdit>(window, "lineEdit_parts")->setText(bundle(1, "newmech_parts.bundle"));
    child<QLineEdit>(window, "lineEdit_donorBundle")->setText(bundle(2, "oldmech_donor.bundle"));
    // The job's donor is a copy, which the update then replaces.
    const QString donorCopy = scratch.filePath(QStringLiteral("oldmech_donor.bundle"));
    if (jobReport && QFile::copy(examples.filePath("oldmech_donor.bundle"), donorCopy))
        child<QLineEdit>(window, "lineEdit_donorBundle")->setText(donorCopy);
    child<QLineEdit>(window, "lineEdit_blankData")->setText(examples.absoluteFilePath("blank_mesh.dat"));
    if (textures) child<QLineEdit>(window, "lineEdit_textures")->setText(examples.absoluteFilePath("textures"));
    child<QLineEdit>(window, "lineEdit_newMechName")->setText(newMech);
    // A load whose inputs look wrong warns before the table shows: the same
    // bundle as both, as for the pair's picture of one real bundle. The
    // warning is passed on here, and the picture is of the table after it.
    Dialogs loadAnswers = Dialogs::native();
    loadAnswers.warning = [](QWidget*, const QString& title, const QString& text, const QString&) {
        std::fprintf(stderr, "demo_screenshot: %s: %s\n", qPrintable(title), qPrintable(text));
    };
    window.setDialogs(loadAnswers);
    window.show();

    int result = -1;
    waitFor([&](std::function<void()> done) {
        QObject::connect(&window.worker(), &BkProcessor::BundleLoadDone, &window, [&result, done](const LoadResult& r) {
            result = r.code;
            done();
        });
        emit child<QPushButton>(window, "pushButton_load")->pressed();
    });
    if (result != LoadResult::Success) {
        std::fprintf(stderr, "demo_screenshot: the demo load ended with code %d\n", result);
        return 1;
    }
    // Let the window handle the result and repaint before the picture.
    QCoreApplication::processEvents();
    auto& table = *child<QTableView>(window, "tableView");
    if (pair && !selectDonorRow(table, options[3])) {
        std::fprintf(stderr, "demo_screenshot: no row for the donor mesh %s\n", qPrintable(options[3]));
        return 1;
    }
    if (pair && options.size() == 5) {
        const QModelIndex row =
            static_cast<const QSortFilterProxyModel*>(table.model())->mapToSource(table.currentIndex());
        window.pairByHand(row.row(), options[4]);
        table.clearSelection();
        selectDonorRow(table, options[3]);
    }
    if (textures) {
        child<QTabWidget>(window, "tabWidget_tables")->setCurrentIndex(1);
        QCoreApplication::processEvents();
    }
    QPixmap picture = window.grab();
    if (handPair) {
        const std::optional<QPixmap> handPicture = pictureOfHandPairing(window, options[1], options[2]);
        if (!handPicture) {
            std::fprintf(stderr, "demo_screenshot: no row for the donor mesh %s\n", qPrintable(options[1]));
            return 1;
        }
        picture = *handPicture;
    }

    if (jobReport) {
        const auto report =
            reopenOnUpdatedDonor(window, scratch, examples.absoluteFilePath("oldmech_donor_updated.bundle"));
        if (!report) {
            std::fprintf(stderr, "demo_screenshot: the reopened job showed no report\n");
            return 1;
        }
        picture = withMessageBox(window, report->first, report->second);
    }

    if (writeBundle) {
        QString title, text;
        waitFor([&](std::function<void()> done) {
            Dialogs answers = Dialogs::native();
            answers.save = [&](QWidget*, const QString&, const QString& proposed, const QString&) {
                return QDir(scratch.path()).filePath(QFileInfo(proposed).fileName());
            };
            const auto record = [&, done](QWidget*, const QString& shownTitle, const QString& shownText) {
                title = shownTitle;
                text = shownText;
                done();
            };
            const auto recordFailure = [record](QWidget* parent, const QString& shownTitle, const QString& shownText,
                                                const QString&) { record(parent, shownTitle, shownText); };
            answers.about = record;
            answers.critical = recordFailure;
            answers.warning = recordFailure;
            window.setDialogs(answers);
            emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
        });
        if (title != "Bundle Written") {
            std::fprintf(stderr, "demo_screenshot: Write Bundle ended with '%s': %s\n", qPrintable(title),
                         qPrintable(text));
            return 1;
        }
        // The busy dialog has closed; show the box where the user sees it.
        picture = withMessageBox(window, title, text);
    }
    if (!picture.save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "demo_screenshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
