#include "app/graftwell.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QAction>
#include <QHeaderView>
#include <QShortcut>
#include <QMessageBox>
#include <QStyleFactory>

#include "remap/load_worker.h"
#include "cairn/errors.hpp"
#include "remap/log.h"
#include "app/remap_proxy_model.h"
#include "app/remap_table_model.h"

std::unique_ptr<GrfwLogger> startLog(const QString& path) {
    auto logger = std::make_unique<GrfwLogger>(path);
    GRFW_INFO(*logger,
              QStringLiteral("----- Graftwell v{0} -----").replace(QLatin1String("{0}"), QLatin1String(STR_VERSION)));
    return logger;
}

Dialogs Dialogs::native() {
    return {
        [](QWidget* parent, const QString& caption, const QString& dir) {
            return QFileDialog::getOpenFileName(parent, caption, dir);
        },
        [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, dir, filter);
        },
        [](QWidget* parent, const QString& title, const QString& text) { QMessageBox::critical(parent, title, text); },
        [](QWidget* parent, const QString& title, const QString& text) { QMessageBox::warning(parent, title, text); },
        [](QWidget* parent, const QString& title, const QString& text) { QMessageBox::about(parent, title, text); },
    };
}

Graftwell::Graftwell(QApplication& app, GrfwLogger& logger) : QMainWindow(nullptr), qapp(app), Logger(logger) {
    setupUi(this);
    setWindowTitle(QStringLiteral("Graftwell v") + STR_VERSION);
    setSkin(QStringLiteral("Fusion"));
    setUpWorker();
    setUpTable();
    connectWorkflow();

    connect(pushButton_partsSelect, &QPushButton::pressed, this, &Graftwell::selectParts);
    connect(pushButton_donorSelect, &QPushButton::pressed, this, &Graftwell::selectDonor);
    connect(pushButton_blankSelect, &QPushButton::pressed, this, &Graftwell::selectblank);

    auto* debugShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+D")), this);
    debugShortcut->setContext(Qt::WindowShortcut);
    connect(debugShortcut, &QShortcut::activated, this, &Graftwell::setDebugFlag);
}

void Graftwell::setSkin(const QString& styleName) {
    qapp.setStyle(QStyleFactory::create(styleName));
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
    for (const auto role : {QPalette::ButtonText, QPalette::PlaceholderText, QPalette::Text, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, Qt::darkGray);
    return palette;
}

void Graftwell::setFusionPalette() { qapp.setPalette(darkPalette()); }

void Graftwell::pickFileInto(QLineEdit* field, const QString& caption) {
    const QString path = dialogs.open(this, caption, lastDir);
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
    tableView->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* removeAction = new QAction(QStringLiteral("Remove Selected Item"), tableView);
    tableView->addAction(removeAction);
    connect(removeAction, &QAction::triggered, this, &Graftwell::_removeItem);
}

void Graftwell::_removeItem() {
    removeSelectedRecords(*dataModel, *proxyModel, tableView->selectionModel()->selectedIndexes());
}

void Graftwell::setDebugFlag() {
    setWindowTitle(QStringLiteral("Graftwell - DEBUG v") + STR_VERSION);
    Logger.enableDebug();
}

Graftwell::~Graftwell() { endWorkerThread(); }

void Graftwell::setUpWorker() {
    bkThread = new QThread(this);
    bkProcessor = std::make_unique<BkProcessor>(Logger);
    bkProcessor->moveToThread(bkThread);
    bkThread->start();
}

void Graftwell::connectWorkflow() {
    dataModel->update_table(bkProcessor->emipGen);
    connect(pushButton_load, &QPushButton::pressed, this, &Graftwell::startBundleLoad);
    connect(pushButton_export, &QPushButton::pressed, this, &Graftwell::writeEmip);
    connect(bkProcessor.get(), &BkProcessor::BkUpdate, this, &Graftwell::bkUpdate);
    connect(bkProcessor.get(), &BkProcessor::BundleLoadDone, this, &Graftwell::bundleLoadFinished);
}

void Graftwell::showBusyDialog() {
    auto* dialog = new QProgressDialog(QStringLiteral("Starting Bundle Load"), QStringLiteral("Cancel"), 0, 0, this);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    dialog->setLabelText(QStringLiteral("Loading Bundle..."));
    dialog->setCancelButton(nullptr);
    dialog->setWindowTitle(QStringLiteral("Loading Data"));
    dialog->setWindowModality(Qt::WindowModal);
    if (ProgressDialog) ProgressDialog->deleteLater();
    ProgressDialog = dialog;
    dialog->showNormal();
}

void Graftwell::startBundleLoad() {
    if (lineEdit_blankData->text().isEmpty() || lineEdit_donorBundle->text().isEmpty() ||
        lineEdit_parts->text().isEmpty())
        return;
    // The busy dialog can be dismissed with Escape; a second load must still
    // wait for the first one's result.
    if (loadRunning_) return;

    LoadRequest request;
    request.PartsBundle = lineEdit_parts->text();
    request.DonorBundle = lineEdit_donorBundle->text();
    request.BlankFile = lineEdit_blankData->text();
    request.BlankExplodes = checkBox_blankExplodes->isChecked();
    request.ApplyBody = checkBox_body->isChecked();
    request.Applyweapons = checkBox_weapons->isChecked();
    request.AltWeaponPattern = checkBox_altWeaponMatches->isChecked();
    request.BaseDmgParts = checkBox_dmgParts->isChecked();
    request.hbsWhyMode = checkBox_hbsWhy->isChecked();
    request.blankUnmatchedWeapons = checkBox_blankWeapons->isChecked();

    showBusyDialog();
    loadRunning_ = true;
    emit bkProcessor->StartBundleLoad(request);
}

void Graftwell::bkUpdate(const QString& text) {
    if (ProgressDialog) ProgressDialog->setLabelText(text);
}

void Graftwell::bundleLoadFinished(int code) {
    loadRunning_ = false;
    if (ProgressDialog) ProgressDialog->reset();
    pushButton_export->setEnabled(false);
    dataModel->update_table(bkProcessor->emipGen);

    switch (code) {
    case BkProcessor::Success: pushButton_export->setEnabled(true); break;
    case BkProcessor::Failed:
        dialogs.critical(this, QStringLiteral("Failed to Load Bundles"),
                         QStringLiteral("Bundles could not be loaded, please send logs to Halvard"));
        break;
    case BkProcessor::PartsFailed:
        dialogs.warning(this, QStringLiteral("Failed to load parts bundle"),
                        QStringLiteral("Parts bundle failed to load, please ensure, the selected bundle exists and is "
                                       "an assetbundle"));
        break;
    case BkProcessor::DonorFailed:
        dialogs.warning(this, QStringLiteral("Could not load donor bundle"),
                        QStringLiteral("Donor bundle could not be loaded\n try opening bundle in uabe and re-save it"));
        break;
    }
}

void Graftwell::writeEmip() {
    if (loadRunning_) return;  // the worker may still be filling a generator
    const QString path =
        dialogs.save(this, QStringLiteral("Save EMIP File"), lastDir, QStringLiteral("UABE Mod Package (*.emip)"));
    if (path.isEmpty()) return;
    const std::shared_ptr<EmipGenerator> generator = bkProcessor->emipGen;
    try {
        generator->setOutFile(path);
        generator->writeEmipFile(lineEdit_donorBundle->text());
    } catch (const std::exception& failure) {
        // Nothing was written; say so instead of leaving the user to believe
        // the package exists.
        GRFW_FAILURE(Logger, QStringLiteral("Failed to write EMIP:"), failure);
        dialogs.critical(this, QStringLiteral("Failed to write EMIP"), QString::fromUtf8(failure.what()));
        return;
    }
    dialogs.about(this, QStringLiteral("Success"), QStringLiteral("EMIP File written, Apply in UABE"));
}

void Graftwell::endWorkerThread() {
    if (!bkThread || bkThread->isFinished()) return;
    bkProcessor->requestStop();
    bkThread->quit();
    bkThread->wait();
}

void Graftwell::closeEvent(QCloseEvent* event) {
    endWorkerThread();
    event->accept();
}
