/*
 * Builds the main window and wires its controls: the three Browse buttons lead to one file picker
 * that fills the matching path field, a shortcut turns on debug logging, and the table shows
 * dataModel through proxyModel. setupUi has to run first, as it creates the widgets that the later
 * steps connect and configure. Style and palette are set on the application, so they reach its
 * other windows and dialogs too. The window holds the application and the logger by reference, so
 * both must outlive it.
 */
#include "graftwell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QAction>
#include <QHeaderView>
#include <QShortcut>
#include <QStyleFactory>

#include "grfwlog.h"
#include "remapproxymodel.h"
#include "remaptablemodel.h"

std::unique_ptr<GrfwLogger> startLog(const QString& path) {
    auto logger = std::make_unique<GrfwLogger>(path);
    GRFW_INFO(*logger, QStringLiteral("----- Graftwell v{0} -----").replace(QLatin1String("{0}"), QLatin1String(STR_VERSION)));
    return logger;
}

FileDialogs FileDialogs::native() {
    return {
        [](QWidget* parent, const QString& caption, const QString& dir) {
            return QFileDialog::getOpenFileName(parent, caption, dir);
        },
        [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, dir, filter);
        },
    };
}

Graftwell::Graftwell(QApplication& app, GrfwLogger& logger) : QMainWindow(nullptr), qapp(app), Logger(logger) {
    setupUi(this);
    setWindowTitle(QStringLiteral("Graftwell v") + STR_VERSION);
    setSkin(QStringLiteral("Fusion"));
    setUpTable();

    // The pressed signal fires on mouse-down, so the dialog opens before the button is released.
    connect(pushButton_partsSelect, &QPushButton::pressed, this, &Graftwell::selectParts);
    connect(pushButton_donorSelect, &QPushButton::pressed, this, &Graftwell::selectDonor);
    connect(pushButton_blankSelect, &QPushButton::pressed, this, &Graftwell::selectblank);

    auto* debugShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+D")), this);
    debugShortcut->setContext(Qt::WindowShortcut);
    connect(debugShortcut, &QShortcut::activated, this, &Graftwell::setDebugFlag);
}

void Graftwell::setSkin(const QString& styleName) {
    qapp.setStyle(QStyleFactory::create(styleName));
    // An empty sheet removes any application style sheet, whose rules could otherwise override the
    // palette set next.
    qapp.setStyleSheet(QString());
    setFusionPalette();
}

QPalette Graftwell::darkPalette() {
    const QColor dark(53, 53, 53);
    QPalette palette;
    palette.setColor(QPalette::Window, dark);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(15, 15, 15));
    palette.setColor(QPalette::AlternateBase, dark);
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, dark);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::PlaceholderText, Qt::gray);
    palette.setColor(QPalette::Highlight, QColor(142, 45, 197).lighter());
    palette.setColor(QPalette::HighlightedText, Qt::black);
    // Must follow the calls above: setColor without a group writes every group, Disabled included,
    // and would overwrite these grays with the normal colors.
    for (const auto role : {QPalette::ButtonText, QPalette::PlaceholderText, QPalette::Text, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, Qt::darkGray);
    return palette;
}

void Graftwell::setFusionPalette() { qapp.setPalette(darkPalette()); }

// The three fields share lastDir, so each dialog starts where the previous file was picked,
// whichever field that was for: choosing /mods/a/parts makes the next one open in /mods/a.
void Graftwell::pickFileInto(QLineEdit* field, const QString& caption) {
    const QString path = fileDialogs.open(this, caption, lastDir);
    // A cancelled dialog returns an empty path; the field and lastDir then keep their values.
    if (path.isEmpty()) return;
    lastDir = QFileInfo(path).path();
    field->setText(path);
}

void Graftwell::selectParts() { pickFileInto(lineEdit_parts, QStringLiteral("Select Parts AssetBundle")); }
void Graftwell::selectDonor() { pickFileInto(lineEdit_donorBundle, QStringLiteral("Select Donor AssetBundle")); }
void Graftwell::selectblank() { pickFileInto(lineEdit_blankData, QStringLiteral("Select Blank Mesh")); }

void Graftwell::setUpTable() {
    dataModel = new RemapTableModel(this);
    proxyModel = new RemapProxyModel(this);
    proxyModel->setSourceModel(dataModel);
    tableView->setModel(proxyModel);
    tableView->verticalHeader()->setVisible(true);
    tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Sorting on sorts at once by the header's indicator: "Donor Asset",
    // descending.
    tableView->setSortingEnabled(true);
    // With this policy the view builds its context menu from its own actions, so adding the action
    // to the view is enough to make it appear on right-click.
    tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* removeAction = new QAction(QStringLiteral("Remove Selected Item"), tableView);
    tableView->addAction(removeAction);
    connect(removeAction, &QAction::triggered, this, &Graftwell::_removeItem);
}

void Graftwell::_removeItem() {
    // The view shows proxyModel, so these are proxy indexes whose rows follow the current sorting;
    // the same row number in dataModel can be another record unless it is mapped.
    removeSelectedRecords(*dataModel, *proxyModel, tableView->selectionModel()->selectedIndexes());
}

void Graftwell::setDebugFlag() {
    setWindowTitle(QStringLiteral("Graftwell - DEBUG v") + STR_VERSION);
    Logger.enableDebug();
}

void Graftwell::closeEvent(QCloseEvent* event) { event->accept(); }
