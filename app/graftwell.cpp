/*
 * Drives the main window: it takes input paths and options from the form, has them loaded in the
 * background, lets the user edit the resulting table and exports it as an EMIP package, a patched
 * bundle, meshes or textures. A load ends in bundleLoadFinished(), and the package and bundle
 * exports are enabled while the form still equals the inputs of that load. Hand edits go through
 * the undo stack, and the table model's editsChanged signal then refreshes the preview, the
 * left-out panel and the status bar. Loads, bundle writes and mesh exports are background jobs, so
 * the handlers first check what is already running. The set-up calls in the constructor depend on
 * their order, as later ones look up widgets that earlier ones made.
 */
#include "app/graftwell.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaProperty>
#include <QMimeData>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTableView>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QUrl>

#include <algorithm>
#include <utility>

#include "app/bundle_write_job.h"
#include "app/left_out_panel.h"
#include "app/load_controller.h"
#include "app/mesh_export_job.h"
#include "app/new_asset_delegate.h"
#include "app/pair_preview.h"
#include "app/remap_proxy_model.h"
#include "app/remap_table_model.h"
#include "app/table_commands.h"
#include "app/texture_images.h"
#include "app/texture_panel.h"
#include "app/texture_table_model.h"
#include "cairn/errors.hpp"
#include "cairn/safe_file.hpp"
#include "model/model_file.hpp"
#include "remap/emip_writer.h"
#include "remap/hand_pairing.h"
#include "remap/inventory.h"
#include "remap/texture_edits.h"
#include "preview/texture_image.h"
#include "remap/load_options.h"
#include "remap/bundle_export.h"
#include "remap/mech_rename.h"
#include "remap/open_job.h"
#include "remap/local_path.h"
#include "remap/grfw_logger.h"
#include "ui_emipgen.h"

namespace {

// "…/GRFWLog.txt" -> "…/GRFWLog.previous.txt".
QString previousLogPath(const QString& logPath) {
    // Just the last suffix is split off: "a.b.txt" becomes "a.b.previous.txt", and a name without
    // a suffix, "GRFWLog", becomes "GRFWLog.previous" with no dot at its end.
    const QFileInfo log(logPath);
    const QString suffix = log.suffix().isEmpty() ? QString() : QLatin1Char('.') + log.suffix();
    return log.dir().filePath(log.completeBaseName() + QStringLiteral(".previous") + suffix);
}

// Moves the last run's log aside, in place of the one before it, so that a
// request for help can still attach it. Gives why it could not be kept.
std::optional<QString> keepPreviousLog(const QString& logPath) {
    if (!QFileInfo::exists(logPath)) return std::nullopt;
    const QString previous = previousLogPath(logPath);
    // QFile::rename() does not overwrite, so the older log has to go first. Its result needs no
    // check: if the file stays, the rename below fails and gives the reason.
    QFile::remove(previous);
    QFile log(logPath);
    if (log.rename(previous)) return std::nullopt;
    return QStringLiteral("The previous run's log could not be kept as %1: %2").arg(previous, log.errorString());
}

}  // namespace

std::unique_ptr<GrfwLogger> startLog(const QString& path) {
    // The old log must be moved before the logger opens the same path. The reason it could not be
    // kept waits here until there is a logger to write it to.
    const std::optional<QString> notKept = keepPreviousLog(path);
    auto logger = std::make_unique<GrfwLogger>(path);
    logger->info(
        QStringLiteral("----- Graftwell v{0} -----").replace(QLatin1String("{0}"), QLatin1String(STR_VERSION)));
    if (notKept) logger->warning(*notKept);
    return logger;
}

std::unique_ptr<GrfwLogger> startLog(const QString& fileName, const QStringList& folders) {
    // The folders are tried in order and the first one that takes a log wins. With two folders, a
    // failure in the first goes on to the second, and a failure in the second is thrown to the
    // caller.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        // A folder that cannot be made fails at the open just below.
        QDir().mkpath(folders[i]);
        try {
            return startLog(QDir(folders[i]).filePath(fileName));
        } catch (const cairn::FileError&) {
            // Just the last folder's error gets out; the earlier ones are dropped, since a later
            // folder may still do.
            if (i + 1 == folders.size()) throw;
        }
    }
    // Reached with an empty list alone, as the loop otherwise returns or throws at its last
    // folder.
    throw cairn::FileError("No folder given for the log file '" + fileName.toStdString() + "'");
}

namespace {

void showMessageBox(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text,
                    const QString& detail) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setInformativeText(detail);
    box.exec();
}

// Bundles mostly have no extension, so every file is offered first.
const QString PartsFilter =
    QStringLiteral("Bundles and models (*);;Models (*.gltf *.glb *.fbx *.obj *.dae *.GLTF *.GLB *.FBX *.OBJ *.DAE)");

// The first local file among dropped data, or none.
std::optional<QString> droppedFile(const QMimeData* data) {
    if (!data) return std::nullopt;
    // Web links among the dropped data are passed over, and of several local files the first one
    // counts.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) return QDir::toNativeSeparators(url.toLocalFile());
    return std::nullopt;
}

bool isJobFile(const QString& path) { return path.endsWith(JobSuffix, Qt::CaseInsensitive); }

// Fills a path field with a file dropped on it, in place of the URL text a
// line edit would insert; a dropped job file is opened instead.
class PathDropFilter final : public QObject {
public:
    PathDropFilter(std::function<void(const QString&)> openJob, QObject* parent)
        : QObject(parent), m_openJob(std::move(openJob)) {}

protected:
    // Returning true keeps the event from the field, which would insert the URL as text; returning
    // false leaves dropped plain text to the field's usual handling. The cast to QLineEdit in the
    // drop case holds because acceptDroppedFiles() installs this filter on line edits alone.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so this one cast serves both cases.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!droppedFile(drag->mimeData())) return false;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // The drop is examined afresh, since nothing is kept from the drag events before it.
            const std::optional<QString> file = droppedFile(drop->mimeData());
            if (!file) return false;
            drop->acceptProposedAction();
            if (isJobFile(*file))
                m_openJob(*file);
            else
                static_cast<QLineEdit*>(watched)->setText(*file);
            return true;
        }
        default: return false;
        }
    }

private:
    std::function<void(const QString&)> m_openJob;
};

}  // namespace

Dialogs Dialogs::native() {
    // The functions are matched to the members by position, so their order here must follow the
    // order of declaration; several have the same signature, and a swap of those would compile.
    return {
        [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
            return QFileDialog::getOpenFileName(parent, caption, dir, filter);
        },
        [](QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
            return QFileDialog::getSaveFileName(parent, caption, dir, filter);
        },
        [](QWidget* parent, const QString& title, const QString& text, const QString& detail) {
            showMessageBox(QMessageBox::Critical, parent, title, text, detail);
        },
        [](QWidget* parent, const QString& title, const QString& text, const QString& detail) {
            showMessageBox(QMessageBox::Warning, parent, title, text, detail);
        },
        [](QWidget* parent, const QString& title, const QString& text) { QMessageBox::about(parent, title, text); },
        [](const QUrl& file) { return QDesktopServices::openUrl(file); },
        [](QWidget* parent, const QString& caption, const QString& dir) {
            return QFileDialog::getExistingDirectory(parent, caption, dir);
        },
        [](QWidget* parent, const QString& jobName) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Save the Job?"),
                            QStringLiteral("The job %1 has changes that are not saved.").arg(jobName),
                            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, parent);
            box.setInformativeText(QStringLiteral("Save them before they are lost?"));
            box.setDefaultButton(QMessageBox::Save);
            // Closing the box with Escape or its window button counts as Cancel, so unsaved
            // changes are neither written nor dropped by accident.
            switch (box.exec()) {
            case QMessageBox::Save: return Dialogs::SaveChoice::Save;
            case QMessageBox::Discard: return Dialogs::SaveChoice::Discard;
            default: return Dialogs::SaveChoice::Cancel;
            }
        },
    };
}

Graftwell::Graftwell(QApplication& app, GrfwLogger& logger)
    : QMainWindow(nullptr), m_ui(std::make_unique<Ui_EmipGeneUi>()), m_app(app), m_logger(logger) {
    m_ui->setupUi(this);
    // The boxes take their start state from RemapOptions itself, so the form and the remap code
    // agree on the defaults without a second list of them.
    const RemapOptions defaults;
    for (const OptionBox& option : optionBoxes()) {
        option.box->setChecked(defaults.*option.option);
        option.box->setToolTip(loadOptionToolTip(loadOptionText(option.option)));
    }
    m_ui->checkBox_bakeTransforms->setToolTip(BakeTransformsToolTip);
    setSkin(QStringLiteral("Fusion"));
    m_loads = new LoadController(m_logger, this);
    // The order matters from here on. setUpTable() makes the models and the selection model that
    // later steps connect to, and the actions that setUpEditMenu() lists. setUpMeshExport() makes
    // sure of the File menu that the textures tab and the job menu look up by name.
    // setUpPairPreview() makes the splitter that the left-out panel and the textures tab find by
    // name.
    setUpTable();
    setUpEditMenu();
    setUpMeshExport();
    setUpCompressionChoice();
    setUpPairPreview();
    setUpLeftOutPanel();
    setUpTexturesTab();
    setUpJobMenu(*m_ui->menubar->findChild<QMenu*>(QStringLiteral("menu_file")));
    setUpPackageFields();
    connectWorkflow();
    watchInputs();
    // Until a load succeeds there is nothing to export.
    setExportsEnabled(false);
    acceptDroppedFiles();
    setUpLogAccess();
    // Comes after the set-up, when the fields hold their start values, so that an untouched window
    // does not count as a changed job.
    takeAsSaved();

    connect(m_ui->pushButton_partsSelect, &QPushButton::pressed, this, &Graftwell::selectParts);
    connect(m_ui->pushButton_donorSelect, &QPushButton::pressed, this, &Graftwell::selectDonor);
    connect(m_ui->pushButton_blankSelect, &QPushButton::pressed, this, &Graftwell::selectblank);
    connect(m_ui->pushButton_texturesSelect, &QPushButton::pressed, this, &Graftwell::selectTexturesFolder);

    auto* debugShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+D")), this);
    debugShortcut->setContext(Qt::WindowShortcut);
    connect(debugShortcut, &QShortcut::activated, this, &Graftwell::setDebugFlag);
}

std::array<Graftwell::OptionBox, 7> Graftwell::optionBoxes() const {
    // Ties a check box to the option it sets. The constructor, inputsFromForm() and watchInputs()
    // go through this list, so an option added here is defaulted, read and watched; to be
    // remembered between runs it also needs a line in rememberedWidgets().
    return {{
        {m_ui->checkBox_blankExplodes, &RemapOptions::blankExplodes},
        {m_ui->checkBox_body, &RemapOptions::importBody},
        {m_ui->checkBox_weapons, &RemapOptions::importWeapons},
        {m_ui->checkBox_altWeaponMatches, &RemapOptions::altWeaponMatches},
        {m_ui->checkBox_dmgParts, &RemapOptions::baseDmgParts},
        {m_ui->checkBox_hbsWhy, &RemapOptions::blackJackMode},
        {m_ui->checkBox_blankWeapons, &RemapOptions::blankUnmatchedWeapons},
    }};
}

// Gives a snapshot of the form. A load is started with it, and showWhetherInputsChanged() compares
// a new one with the loaded session's, so a field that affects a load but is left out here could
// change without the exports being turned off.
LoadRequest Graftwell::inputsFromForm() const {
    LoadRequest request;
    request.partsBundle = m_ui->lineEdit_parts->text();
    request.donorBundle = m_ui->lineEdit_donorBundle->text();
    request.blankFile = m_ui->lineEdit_blankData->text();
    request.texturesFolder = m_ui->lineEdit_textures->text();
    request.bakeModelTransforms = m_ui->checkBox_bakeTransforms->isChecked();
    for (const OptionBox& option : optionBoxes()) request.options.*option.option = option.box->isChecked();
    return request;
}

void Graftwell::setSkin(const QString& styleName) {
    // The application takes ownership of the style. The palette is set after it, so that the dark
    // colours stand over the ones the new style brings.
    m_app.setStyle(QStyleFactory::create(styleName));
    m_app.setStyleSheet(QString());
    setFusionPalette();
}

QPalette Graftwell::darkPalette() {
    // Fusion draws its widgets from the palette, so these roles are enough to make the window dark
    // without a style sheet.
    const QColor dark(53, 53, 53);
    QPalette palette;
    palette.setColor(QPalette::Window, dark);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, QColor(15, 15, 15));
    palette.setColor(QPalette::AlternateBase, dark);
    // Tooltips keep the light base, with dark text so that they can be read.
    palette.setColor(QPalette::ToolTipBase, Qt::white);
    palette.setColor(QPalette::ToolTipText, Qt::black);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, dark);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::PlaceholderText, Qt::gray);
    palette.setColor(QPalette::Highlight, QColor(142, 45, 197).lighter());
    palette.setColor(QPalette::HighlightedText, Qt::black);
    // The calls above set a role for the active, inactive and disabled groups together. The
    // disabled text colours therefore have to come after them, or they would be overwritten with
    // white.
    for (const auto role : {QPalette::ButtonText, QPalette::PlaceholderText, QPalette::Text, QPalette::WindowText})
        palette.setColor(QPalette::Disabled, role, Qt::darkGray);
    return palette;
}

void Graftwell::setFusionPalette() { m_app.setPalette(darkPalette()); }

QString Graftwell::browseFolder(const QLineEdit* field) const {
    // The picker starts beside the file the field names: "/mods/donor/mech" opens "/mods/donor".
    // An empty field, or a folder that is gone, falls back to the folder last picked from.
    if (field->text().isEmpty()) return m_lastDir;
    const QDir folder = QFileInfo(field->text()).absoluteDir();
    return folder.exists() ? folder.path() : m_lastDir;
}

void Graftwell::pickFileInto(QLineEdit* field, const QString& caption, const QString& filter) {
    const QString path = m_dialogs.open(this, caption, browseFolder(field), filter);
    // A cancelled picker gives an empty path; the field and the remembered folder then stay as
    // they were.
    if (path.isEmpty()) return;
    m_lastDir = QFileInfo(path).path();
    // Setting the text sends textChanged, which is what brings the export buttons, labels and
    // modified mark up to date; there is no separate refresh here.
    field->setText(path);
}

void Graftwell::selectParts() {
    pickFileInto(m_ui->lineEdit_parts, QStringLiteral("Select Parts AssetBundle or Model"), PartsFilter);
}
void Graftwell::selectDonor() { pickFileInto(m_ui->lineEdit_donorBundle, QStringLiteral("Select Donor AssetBundle")); }
void Graftwell::selectblank() { pickFileInto(m_ui->lineEdit_blankData, QStringLiteral("Select Blank Mesh")); }

void Graftwell::acceptDroppedFiles() {
    // One filter serves the five fields and is owned by the window. The job callback goes to the
    // window because opening a job fills the whole form, not just the field it was dropped on.
    auto* filter = new PathDropFilter([this](const QString& job) { openJob(job); }, this);
    for (QLineEdit* field : {m_ui->lineEdit_parts, m_ui->lineEdit_donorBundle, m_ui->lineEdit_blankData,
                             m_ui->lineEdit_textures, m_ui->lineEdit_gameFolder})
        field->installEventFilter(filter);
    // A model file can only be the parts: dropped anywhere else on the
    // window, it goes to the Parts field. A job file dropped anywhere opens.
    setAcceptDrops(true);
}

std::optional<QString> Graftwell::droppedModelOrJob(const QMimeData* data) {
    const std::optional<QString> file = droppedFile(data);
    // Other files are refused here, since a bundle could be meant as the parts or as the donor; it
    // has to be dropped on the field it is for.
    if (!file || !(isJobFile(*file) || model::is_model_file(localPath(*file)))) return std::nullopt;
    return file;
}

void Graftwell::dragEnterEvent(QDragEnterEvent* event) {
    // A drag that is not accepted on entering is never followed by a drop event, so this decides
    // which files the window takes at all.
    if (droppedModelOrJob(event->mimeData())) event->acceptProposedAction();
}

void Graftwell::dropEvent(QDropEvent* event) {
    const std::optional<QString> file = droppedModelOrJob(event->mimeData());
    if (!file) return;
    event->acceptProposedAction();
    if (isJobFile(*file))
        openJob(*file);
    else
        m_ui->lineEdit_parts->setText(*file);
}

std::array<Graftwell::RememberedWidget, 18> Graftwell::rememberedWidgets() const {
    // The keys are the names in the settings file: a renamed key loses what users have saved under
    // it, even where it differs from the option's name, as "options/baseForDmgParts" does. A new
    // entry needs the array size raised with it, and a widget kind that watchInputs() knows how to
    // connect.
    return {{
        {"paths/parts", m_ui->lineEdit_parts},
        {"paths/donor", m_ui->lineEdit_donorBundle},
        {"paths/blank", m_ui->lineEdit_blankData},
        {"paths/textures", m_ui->lineEdit_textures},
        {"paths/bakeModelTransforms", m_ui->checkBox_bakeTransforms},
        {"options/blankExplodes", m_ui->checkBox_blankExplodes},
        {"options/importBody", m_ui->checkBox_body},
        {"options/importWeapons", m_ui->checkBox_weapons},
        {"options/altWeaponMatches", m_ui->checkBox_altWeaponMatches},
        {"options/baseForDmgParts", m_ui->checkBox_dmgParts},
        {"options/blackJackMode", m_ui->checkBox_hbsWhy},
        {"options/blankUnmatchedWeapons", m_ui->checkBox_blankWeapons},
        {"package/modName", m_ui->lineEdit_modName},
        {"package/author", m_ui->lineEdit_modAuthor},
        {"package/description", m_ui->lineEdit_modDescription},
        {"package/gameFolder", m_ui->lineEdit_gameFolder},
        {"package/newMechName", m_ui->lineEdit_newMechName},
        {"outputs/compression", m_ui->comboBox_compression},
    }};
}

// Each remembered widget's value is its user property: a field's text, a
// check box's state.
void Graftwell::rememberFormIn(QSettings& settings) {
    // Only the pointer is kept, for saveForm() to write through when the window closes, so the
    // settings object has to outlive that.
    m_settings = &settings;
    for (const RememberedWidget& remembered : rememberedWidgets()) {
        // Settings kept as text give back "true" where a check box needs a bool, so the value is
        // converted to the type of the widget's user property before it is written there.
        QVariant value = settings.value(QLatin1String(remembered.key));
        const QMetaProperty property = remembered.widget->metaObject()->userProperty();
        // A value missing or not of the widget's kind leaves the default.
        if (value.isValid() && value.convert(property.userType())) property.write(remembered.widget, value);
    }
    // A settings file keeps a list of one as a plain text: read as texts,
    // either is a list.
    restoreColumnWidths(settings.value(QLatin1String(ColumnWidthsKey)).toStringList());
    showRecentJobs();
    // The form as the last run left it is where this run starts, not a
    // change of it.
    takeAsSaved();
}

void Graftwell::saveForm() const {
    // Without settings from rememberFormIn() there is nowhere to save to, and the form simply is
    // not kept.
    if (!m_settings) return;
    for (const RememberedWidget& remembered : rememberedWidgets())
        m_settings->setValue(QLatin1String(remembered.key),
                             remembered.widget->metaObject()->userProperty().read(remembered.widget));
    m_settings->setValue(QLatin1String(ColumnWidthsKey), columnWidths());
    // Writes the file now instead of leaving it to a later turn of the event loop, which may not
    // come while the program is closing.
    m_settings->sync();
}

QVariantList Graftwell::columnWidths() const {
    // With three columns, this gives the widths of columns 0 and 1.
    const QHeaderView* header = m_ui->tableView->horizontalHeader();
    QVariantList widths;
    // The last column stretches over the width left: only the others are
    // the user's.
    for (int column = 0; column + 1 < header->count(); ++column) widths.append(header->sectionSize(column));
    return widths;
}

void Graftwell::restoreColumnWidths(const QStringList& widths) {
    // The loop ends at the shorter of the two, so a list saved with more or fewer columns than the
    // table has now is applied as far as it goes, and the last column is left to stretch.
    QHeaderView* header = m_ui->tableView->horizontalHeader();
    // A width that is not a number, or one no screen shows, keeps the
    // column's default.
    for (int column = 0; column + 1 < header->count() && column < widths.size(); ++column) {
        // toInt() gives 0 for a text that is no number, so this flag tells a bad entry from a real
        // 0.
        bool isNumber = false;
        const int width = widths[column].toInt(&isNumber);
        if (isNumber && width >= header->minimumSectionSize() && width <= MaxColumnWidth)
            header->resizeSection(column, width);
    }
}

void Graftwell::setUpLogAccess() {
    // An empty path means that the logger has no file: the label then stays blank and the menu
    // entry below is disabled.
    const QString logPath = QDir::toNativeSeparators(m_logger.filePath());
    auto* logLabel = new QLabel(logPath.isEmpty() ? QString() : QStringLiteral("Log: %1").arg(logPath), this);
    logLabel->setObjectName(QStringLiteral("label_logPath"));
    // A permanent widget is not covered by showMessage(), so the path stays in sight beside the
    // word on the last export.
    statusBar()->addPermanentWidget(logLabel);
    // Told once, from whichever thread logged; shown by the window's own.
    m_logger.onWriteFailure([this, logLabel, logPath](const QString& reason) {
        // The strings are captured by value, as the call runs later in the window's thread, where
        // widgets may be touched. With the window as its context, a call still queued when the
        // window goes is dropped.
        QMetaObject::invokeMethod(
            this,
            [logLabel, logPath, reason] {
                logLabel->setText(
                    QStringLiteral("Log: %1 cannot be written (%2); later records are missing").arg(logPath, reason));
            },
            Qt::QueuedConnection);
    });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("menu_help"));
    QAction* openLogAction = help->addAction(QStringLiteral("Open &Log"), this, &Graftwell::openLog);
    openLogAction->setObjectName(QStringLiteral("action_openLog"));
    openLogAction->setToolTip(logPath);
    openLogAction->setStatusTip(QStringLiteral("Open the log %1").arg(logPath));
    openLogAction->setEnabled(!logPath.isEmpty());
}

void Graftwell::openLog() {
    // True means that some program took the file. Otherwise the warning gives the path, so that
    // the user can find the log without this menu.
    if (m_dialogs.openUrl(QUrl::fromLocalFile(m_logger.filePath()))) return;
    m_dialogs.warning(this, QStringLiteral("Cannot Open the Log"),
                      QStringLiteral("No program opened the log; open it by hand."),
                      QDir::toNativeSeparators(m_logger.filePath()));
}

void Graftwell::selectGameFolder() {
    // The picker opens in the chosen game folder itself, when there is one.
    const QString current = m_ui->lineEdit_gameFolder->text();
    // browseFolder() would open the parent of the folder in the field, so it is not used here. A
    // folder that no longer exists falls back to the last one picked from.
    const QString start = !current.isEmpty() && QDir(current).exists() ? current : m_lastDir;
    const QString folder = m_dialogs.folder(this, QStringLiteral("Select Game Folder"), start);
    if (!folder.isEmpty()) m_ui->lineEdit_gameFolder->setText(folder);
}

void Graftwell::selectTexturesFolder() {
    // Starts in the chosen folder itself, as selectGameFolder() does. The folder picked here goes
    // into the field but does not become m_lastDir, which follows picked files.
    const QString current = m_ui->lineEdit_textures->text();
    const QString start = !current.isEmpty() && QDir(current).exists() ? current : m_lastDir;
    const QString folder = m_dialogs.folder(this, QStringLiteral("Select Textures Folder"), start);
    if (!folder.isEmpty()) m_ui->lineEdit_textures->setText(folder);
}

void Graftwell::setUpPackageFields() {
    connect(m_ui->pushButton_gameFolderSelect, &QPushButton::pressed, this, &Graftwell::selectGameFolder);
    connect(m_ui->lineEdit_gameFolder, &QLineEdit::textChanged, this, &Graftwell::showRecordedDonorPath);
    connect(m_ui->lineEdit_donorBundle, &QLineEdit::textChanged, this, &Graftwell::showRecordedDonorPath);
    // The signals above come on a change alone, so the label needs this first call to say
    // something before the user types.
    showRecordedDonorPath();
    connect(m_ui->lineEdit_newMechName, &QLineEdit::textChanged, this, &Graftwell::showRenamedName);
    showRenamedName();
}

emipformat::PackageInfo Graftwell::packageInfo() const {
    // With no game folder the recorded path is left empty. With one, donorPathInGameFolder() can
    // throw for a donor that lies elsewhere; writeEmip() therefore calls this inside its try
    // block, and the user gets the failure box instead of a package.
    const QString gameFolder = m_ui->lineEdit_gameFolder->text();
    return {
        .modName = m_ui->lineEdit_modName->text(),
        .author = m_ui->lineEdit_modAuthor->text(),
        .description = m_ui->lineEdit_modDescription->text(),
        .recordedDonorPath = gameFolder.isEmpty() ? QString() : donorPathInGameFolder(loadedDonorPath(), gameFolder)};
}

void Graftwell::showRecordedDonorPath() {
    // The export writes the loaded donor; before a load, the field's.
    const QString loaded = loadedDonorPath();
    // The two can differ once the user edits the field after a load, and the label has to match
    // what an export would record.
    const QString donor = loaded.isEmpty() ? m_ui->lineEdit_donorBundle->text() : loaded;
    const QString gameFolder = m_ui->lineEdit_gameFolder->text();
    QString text;
    if (donor.isEmpty()) {
        text = QStringLiteral("The package records the donor bundle's path.");
    } else {
        // A donor outside the game folder is an ordinary state while the user is still typing, so
        // the refusal becomes the label's text and not a message box.
        try {
            text = QStringLiteral("The package records the donor as %1")
                       .arg(gameFolder.isEmpty() ? absoluteDonorPath(donor) : donorPathInGameFolder(donor, gameFolder));
        } catch (const cairn::FormatError&) {
            text = QStringLiteral("The donor bundle does not lie inside the game folder.");
        }
    }
    m_ui->label_recordedDonorPath->setText(text);
}

std::optional<cairn::BundleRename> Graftwell::mechRename() const {
    // Spaces around the name do not count, so a field with nothing but spaces means no rename.
    const QString newName = m_ui->lineEdit_newMechName->text().trimmed();
    if (newName.isEmpty() || !m_session) return std::nullopt;
    cairn::BundleRename rename{m_session->donorBundleName().toStdString(), newName.toStdString()};
    // Throws a FormatError for a name that cannot be used. A caller without a catch of its own
    // must have had mechRenameAccepted() say yes first.
    cairn::check_rename(rename);
    return rename;
}

bool Graftwell::mechRenameAccepted() {
    try {
        // Called for its check alone; the rename itself is made again where it is needed. The
        // exports ask this before their save dialog, so that nobody picks a file for a write that
        // is then refused.
        mechRename();
        return true;
    } catch (const cairn::FormatError& refused) {
        m_dialogs.warning(this, QStringLiteral("Choose Another Mech Name"),
                          QStringLiteral("%1 cannot name the new mech.").arg(m_ui->lineEdit_newMechName->text()),
                          QString::fromUtf8(refused.what()));
        return false;
    }
}

void Graftwell::showRenamedName() {
    // The text is settled in steps, a later one replacing the one before: a general hint before a
    // load, the donor's name after it, then old and new name once a usable one is typed, or the
    // reason why it is refused.
    const QString replaced = m_session ? m_session->donorBundleName() : QString();
    QString text = replaced.isEmpty() ? QStringLiteral("Replaces the donor's bundle name after a load")
                                      : QStringLiteral("Replaces %1").arg(replaced);
    try {
        // The bundle name as the rename writes it, in the case of the old.
        if (const std::optional<cairn::BundleRename> rename = mechRename())
            text = QStringLiteral("%1 \u2192 %2").arg(replaced, renamedBundleName(replaced, *rename));
    } catch (const cairn::FormatError& refused) {
        text = QString::fromUtf8(refused.what());
    }
    m_ui->label_renamedFrom->setText(text);
    // The same text as tool tip keeps a long refusal readable where the label is too narrow for
    // it.
    m_ui->label_renamedFrom->setToolTip(text);
}

void Graftwell::setUpTable() {
    QTableView* view = m_ui->tableView;
    // The view shows the proxy, which sorts and filters, and the proxy reads the data model. A row
    // number from the view is therefore a proxy row and must go through mapToSource() before it
    // indexes the edit list.
    m_dataModel = new RemapTableModel(this);
    m_proxyModel = new RemapProxyModel(this);
    m_proxyModel->setSourceModel(m_dataModel);
    view->setModel(m_proxyModel);
    view->verticalHeader()->setVisible(true);
    // Mesh names differ at their ends (newmech_..._left_arm_explode): a cut
    // text keeps both, on one line, and the cell's tool tip gives it whole.
    view->setTextElideMode(Qt::ElideMiddle);
    view->setWordWrap(false);
    // The user sizes the name columns; the reason takes the width left.
    QHeaderView* header = view->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    for (const int column : {RemapTableModel::DonorAssetColumn, RemapTableModel::NewAssetColumn})
        header->resizeSection(column, DefaultNameColumnWidth);
    connect(m_ui->lineEdit_filter, &QLineEdit::textChanged, m_proxyModel, &RemapProxyModel::setNameFilter);
    // The New Asset cell opens its list of choices on a double click or F2,
    // never on typing.
    view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // The names are asked for through a lambda at the time a cell is opened, because a load can
    // replace the hand pairing, and before a load there is none and the list is empty.
    view->setItemDelegateForColumn(
        RemapTableModel::NewAssetColumn,
        new NewAssetDelegate([this] { return handPairing() ? handPairing()->partsNames() : QStringList(); },
                             [this](const QModelIndex& cell, const QString& choice) {
                                 pairByHand(m_proxyModel->mapToSource(cell).row(), choice);
                             },
                             view));
    // Sorting on sorts at once by the header's indicator: "Donor Asset",
    // descending.
    view->setSortingEnabled(true);
    // The view offers its own actions as its context menu, so an action added to it shows up there
    // without more code; setUpEditMenu() puts the same ones in the Edit menu.
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* removeAction = new QAction(QStringLiteral("Remove Selected Item"), view);
    removeAction->setObjectName(QStringLiteral("action_removeSelected"));
    // Delete removes the selected rows while the table has the focus; in a
    // path field it still deletes text.
    removeAction->setShortcut(QKeySequence::Delete);
    // Reaches to the view's children too, so the key also works while the focus is on a widget
    // inside the table.
    removeAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view->addAction(removeAction);
    connect(removeAction, &QAction::triggered, this, &Graftwell::_removeItem);
}

void Graftwell::setUpPairPreview() {
    QTableView* table = m_ui->tableView;
    // The splitter takes the table's place in the layout and the table then moves into it, with
    // the preview below.
    auto* splitter = new QSplitter(Qt::Vertical, table->parentWidget());
    splitter->setObjectName(QStringLiteral("splitter_tableAndPreview"));
    // replaceWidget() hands back the layout item that held the table, and the caller must delete
    // it; the table itself is not deleted and is put into the splitter next.
    delete table->parentWidget()->layout()->replaceWidget(table, splitter);
    splitter->addWidget(table);
    m_pairPreview = new PairPreview(splitter);
    m_pairPreview->setObjectName(QStringLiteral("pairPreview"));
    splitter->addWidget(m_pairPreview);
    // Neither pane can be dragged shut, so the table and the preview cannot vanish by a slip of
    // the handle.
    splitter->setChildrenCollapsible(false);
    // The selection model belongs to the model set in setUpTable(). Setting another model on the
    // view would bring a new selection model, and this connection would have to be made again.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &Graftwell::showCurrentPair);
    // A reset (a new load, a removal) leaves no row current.
    connect(m_proxyModel, &QAbstractItemModel::modelReset, m_pairPreview, &PairPreview::clear);
    // So can a new name filter, which hides the current row without a change
    // of the current row being announced.
    connect(m_proxyModel, &QAbstractItemModel::layoutChanged, this,
            [this] { showCurrentPair(m_ui->tableView->currentIndex()); });
    // A hand change of the current row shows its new pair.
    connect(m_dataModel, &RemapTableModel::editsChanged, this,
            [this] { showCurrentPair(m_ui->tableView->currentIndex()); });
}

void Graftwell::setUpLeftOutPanel() {
    auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter_tableAndPreview"));
    m_leftOutPanel = new LeftOutPanel(splitter);
    m_leftOutPanel->setObjectName(QStringLiteral("leftOutPanel"));
    // Position 1 puts the panel between the table at 0 and the preview, which moves on to 2.
    splitter->insertWidget(1, m_leftOutPanel);
    // Counts from the whole edit list after a change instead of keeping a running tally, so undo
    // and redo need no care of their own. Without a session the panel is given an empty result.
    const auto recount = [this] {
        const QList<MeshEdit>& edits = m_dataModel->editList().edits;
        m_leftOutPanel->showEdits(edits, m_session ? m_session->leftOutOf(edits) : LeftOutMeshes());
    };
    connect(m_dataModel, &RemapTableModel::editsChanged, m_leftOutPanel, recount);
}

void Graftwell::setUpTexturesTab() {
    // The mesh tab holds the filter, the table and what is under it.
    auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter_tableAndPreview"));
    auto* tabs = new QTabWidget(splitter->parentWidget());
    tabs->setObjectName(QStringLiteral("tabWidget_tables"));
    // As with the table before, the returned layout item is deleted while the splitter lives on,
    // to be moved into the first tab below.
    delete splitter->parentWidget()->layout()->replaceWidget(splitter, tabs);
    auto* meshes = new QWidget(tabs);
    auto* meshesLayout = new QVBoxLayout(meshes);
    meshesLayout->setContentsMargins(0, 0, 0, 0);
    // The filter leaves its old layout before the new one takes it, so that it is managed by one
    // layout at a time.
    m_ui->verticalLayout_table->removeWidget(m_ui->lineEdit_filter);
    meshesLayout->addWidget(m_ui->lineEdit_filter);
    // The stretch of 1 gives the spare height to the splitter; the filter line keeps its own
    // height.
    meshesLayout->addWidget(splitter, 1);
    tabs->addTab(meshes, QStringLiteral("Meshes"));
    m_textureModel = new TextureTableModel(this);
    m_texturePanel = new TexturePanel(*m_textureModel, tabs);
    m_texturePanel->setObjectName(QStringLiteral("texturePanel"));
    tabs->addTab(m_texturePanel, QStringLiteral("Textures"));
    QTableView& view = m_texturePanel->view();
    // The delegate is the one of the mesh table, with the image file names as its choices. The
    // cell's row is passed on unmapped, so the rows of this view have to be the rows of
    // m_textureModel.
    view.setItemDelegateForColumn(TextureTableModel::NewImageColumn,
                                  new NewAssetDelegate([this] { return m_textureModel->imageFileNames(); },
                                                       [this](const QModelIndex& cell, const QString& choice) {
                                                           chooseTextureImage(cell.row(), choice);
                                                       },
                                                       &view, TextureTableModel::NoImage));
    // Stays off until setExportsEnabled() finds a session with a donor inventory.
    m_texturePanel->exportButton().setEnabled(false);
    connect(&m_texturePanel->exportButton(), &QPushButton::pressed, this, &Graftwell::exportTextures);
    // The File menu exports them too, beside the meshes.
    m_exportTextures = m_ui->menubar->findChild<QMenu*>(QStringLiteral("menu_file"))
                           ->addAction(QStringLiteral("Export &Textures…"), this, &Graftwell::exportTextures);
    m_exportTextures->setObjectName(QStringLiteral("action_exportTextures"));
    m_exportTextures->setEnabled(false);
}

void Graftwell::chooseTextureImage(int row, const QString& choice) {
    const TexturePairing& pairing = m_textureModel->pairing();
    // The row comes from an editor in the table, so it is checked against the pairing as it is
    // now.
    if (row < 0 || row >= pairing.textures.size()) return;
    TexturePair pair = pairing.textures.at(row);
    // The pair is a copy, so the model stays untouched until the command runs. "No image" gives an
    // empty path on purpose; the next line tells that apart from a name for which no image was
    // found, which changes nothing.
    pair.image = choice == TextureTableModel::NoImage ? QString() : m_textureModel->imageNamed(choice);
    if (pair.image.isEmpty() && choice != TextureTableModel::NoImage) return;
    pair.handMade = true;
    // push() runs the command's redo at once, so this line is what changes the table as well as
    // what makes the change undoable.
    m_undoStack->push(new ChooseTextureImageCommand(*m_textureModel, m_logger, row, std::move(pair)));
}

void Graftwell::exportTextures() {
    // Null before a load, and also when the session has no inventory of the donor.
    const Inventory* donor = m_session ? m_session->donorInventory() : nullptr;
    if (!donor || m_loads->running()) return;
    const QString folder = m_dialogs.folder(this, QStringLiteral("Export Textures"), m_lastDir);
    if (folder.isEmpty()) return;
    // Runs in the window's own thread, without a job or a busy dialog, so the window does not
    // respond until the textures are written.
    const TextureExport exported = exportTexturesAsPng(*donor, folder, m_logger);
    statusBar()->showMessage(exported.summary);
    // An export can stop part of the way; the summary goes to the status bar in either case, and
    // the box adds what stopped it.
    if (!exported.stoppedBy.isEmpty())
        m_dialogs.critical(this, QStringLiteral("Failed to Export Textures"), exported.summary, exported.stoppedBy);
}

void Graftwell::showCurrentPair(const QModelIndex& current) {
    // Without a current row the index is invalid and maps to row -1, which the check below turns
    // into an empty preview.
    const int row = m_proxyModel->mapToSource(current).row();
    // Only a load's session gives the table rows.
    if (!m_session || row < 0 || row >= m_dataModel->editList().edits.size()) {
        m_pairPreview->clear();
        return;
    }
    m_pairPreview->showEdit(m_dataModel->editList().edits.at(row), m_session->previews());
}

void Graftwell::setUpEditMenu() {
    m_undoStack = new QUndoStack(this);
    QMenu* menu = m_ui->menubar->addMenu(QStringLiteral("&Edit"));
    menu->setObjectName(QStringLiteral("menu_edit"));
    // The stack enables and disables these two actions itself and adds the name of the next step
    // to their text, so nothing else here has to follow it.
    QAction* undo = m_undoStack->createUndoAction(menu, QStringLiteral("&Undo"));
    undo->setObjectName(QStringLiteral("action_undo"));
    undo->setShortcut(QKeySequence::Undo);
    QAction* redo = m_undoStack->createRedoAction(menu, QStringLiteral("&Redo"));
    redo->setObjectName(QStringLiteral("action_redo"));
    redo->setShortcuts({QKeySequence(QStringLiteral("Ctrl+Shift+Z")), QKeySequence(QStringLiteral("Ctrl+Y"))});
    menu->addAction(undo);
    menu->addAction(redo);
    menu->addSeparator();
    // These are the table's own QAction objects and not copies: their shortcut, state and handler
    // are shared with the context menu. They have to exist by now, which is why setUpTable() runs
    // first.
    menu->addActions(m_ui->tableView->actions());
    QAction* restore = menu->addAction(QStringLiteral("Restore Removed Rows"));
    restore->setObjectName(QStringLiteral("action_restoreRemoved"));
    connect(restore, &QAction::triggered, this, &Graftwell::restoreRemovedRows);
    // Undoing back to the saved table ends its part of the modified mark.
    connect(m_undoStack, &QUndoStack::cleanChanged, this, &Graftwell::showWhetherJobModified);
    // A row comes back as it was removed, a hand pairing included.
    connect(m_dataModel, &RemapTableModel::editsChanged, this, [this] {
        // Before the first load there is no session to tell.
        if (m_session) m_session->followTable(m_dataModel->editList().edits);
    });
}

void Graftwell::setUpMeshExport() {
    // The File menu leads the menu bar; it is made here unless it is there.
    QMenu* file = m_ui->menubar->findChild<QMenu*>(QStringLiteral("menu_file"));
    if (!file) {
        file = new QMenu(QStringLiteral("&File"), m_ui->menubar);
        file->setObjectName(QStringLiteral("menu_file"));
        // On an empty menu bar value(0) gives null, and inserting before null appends, so the menu
        // ends up first either way.
        m_ui->menubar->insertMenu(m_ui->menubar->actions().value(0), file);
    }
    QMenu* menu = file->addMenu(QStringLiteral("Export &Meshes"));
    menu->setObjectName(QStringLiteral("menu_exportMeshes"));
    // Makes one entry and files it in the list by which showWhetherMeshesExport() enables it. The
    // helper itself may capture by reference, as it is used up within this method; the action's
    // lambda takes copies, because it runs long after.
    const auto add = [&](const char* objectName, const QString& text, LoadSide side, bool selectedRowsOnly) {
        QAction* action =
            menu->addAction(text, this, [this, side, selectedRowsOnly] { exportMeshes(side, selectedRowsOnly); });
        action->setObjectName(QString::fromLatin1(objectName));
        (selectedRowsOnly ? m_exportSelectedMeshes : m_exportAllMeshes).append(action);
    };
    add("action_exportDonorMeshes", QStringLiteral("All &Donor Meshes…"), LoadSide::Donor, false);
    add("action_exportPartsMeshes", QStringLiteral("All &Parts Meshes…"), LoadSide::Parts, false);
    menu->addSeparator();
    add("action_exportSelectedDonorMeshes", QStringLiteral("Selected Rows' D&onor Meshes…"), LoadSide::Donor, true);
    add("action_exportSelectedPartsMeshes", QStringLiteral("Selected Rows' P&arts Meshes…"), LoadSide::Parts, true);
    connect(m_ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Graftwell::showWhetherMeshesExport);
    showWhetherMeshesExport();
}

void Graftwell::showWhetherMeshesExport() {
    // A session can be there after a failed load, left from an earlier one, so the last load's
    // success is asked as well. The entries for the selected rows need a selection on top of that.
    const bool loaded = m_session && m_lastLoadSucceeded;
    const bool selected = m_ui->tableView->selectionModel()->hasSelection();
    for (QAction* action : m_exportAllMeshes) action->setEnabled(loaded);
    for (QAction* action : m_exportSelectedMeshes) action->setEnabled(loaded && selected);
}

void Graftwell::_removeItem() {
    // The selection is in proxy rows, while the command works on the edit list, so the rows are
    // turned into source rows first.
    const QList<int> rows = selectedSourceRows(*m_proxyModel, m_ui->tableView->selectionModel()->selectedIndexes());
    if (rows.isEmpty()) return;
    // The selected rows go as one command, so a single undo brings them back together.
    m_undoStack->push(MoveEditsCommand::removing(*m_dataModel, m_logger, rows));
}

void Graftwell::restoreRemovedRows() {
    if (!m_session) return;
    // The session works out which of its edits the table now lacks, and where they belong. This
    // also finds rows whose removal is no longer next on the undo stack.
    QList<PlacedEdit> missing = m_session->removedFrom(m_dataModel->editList().edits);
    if (missing.isEmpty()) return;
    // Restoring is a command like removing, so it can be undone in its turn.
    m_undoStack->push(MoveEditsCommand::restoring(*m_dataModel, m_logger, std::move(missing)));
}

std::optional<MeshEdit> Graftwell::handMadeEdit(const MeshEdit& current, const QString& choice) {
    try {
        // Needs a hand pairing, which pairByHand() checks before it calls this. The blank choice
        // is an entry in the same list as the mesh names, so it is told apart by its text.
        return choice == NewAssetDelegate::BlankChoice ? handPairing()->blanked(current)
                                                       : handPairing()->paired(current, choice, m_logger);
    } catch (const std::exception& failure) {
        m_logger.failure(QStringLiteral("Cannot pair donor mesh %1 by hand:").arg(current.donorName), failure);
        m_dialogs.warning(this, QStringLiteral("Cannot Change the Pair"),
                          QStringLiteral("%1 cannot be replaced by %2.").arg(current.donorName, choice),
                          plainCause(failure));
        // No edit means that no command is pushed: the table and the undo stack stay as they were.
        return std::nullopt;
    }
}

void Graftwell::pairByHand(int position, const QString& choice) {
    // The position is a source row, already mapped from the view. It is checked because the choice
    // arrives from a cell editor and the list may have changed under it.
    if (!handPairing() || position < 0 || position >= m_dataModel->editList().edits.size()) return;
    if (std::optional<MeshEdit> edit = handMadeEdit(m_dataModel->editList().edits.at(position), choice))
        m_undoStack->push(new ReplaceEditCommand(*m_dataModel, m_logger, position, std::move(*edit)));
}

const EditList& Graftwell::editList() const { return m_dataModel->editList(); }

const TexturePairing& Graftwell::texturePairing() const { return m_textureModel->pairing(); }

bool Graftwell::loadRunning() const { return m_loads->running(); }

// Empty before the first load. It names the bundle the edits were made for, which the donor field
// need not do any more.
QString Graftwell::loadedDonorPath() const { return m_session ? m_session->donorPath() : QString(); }

BkProcessor& Graftwell::worker() const { return m_loads->worker(); }

// Null without a session, or when the session offers no hand pairing. The pointer is asked for
// afresh at each use and should not be kept, since the session can be replaced by a load.
const HandPairing* Graftwell::handPairing() const { return m_session ? m_session->handPairing() : nullptr; }

void Graftwell::setDebugFlag() {
    // This switches debugging on and does not toggle it: pressing the shortcut again leaves it on.
    m_debugMode = true;
    showJobTitle();
    m_logger.enableDebug();
}

Graftwell::~Graftwell() {
    // Hidden here, while the table's load still lives: hiding a shown table
    // with an open cell editor makes the view read its rows and the load's
    // session, which after this destructor's members would be gone.
    hide();
    // The undo stack, a child, tells of its clean state as it goes, after
    // the members that state is shown from.
    m_undoStack->disconnect(this);
    // The threads are ended while the members still exist. After a normal close both calls find
    // little to do, as closeEvent() has made them already.
    endBundleWrite();
    m_loads->stop();
    // The logger is held by reference and belongs to someone else, while its callback holds this
    // window. It goes last, because ending the write above can still log.
    m_logger.onWriteFailure({});
}

void Graftwell::connectWorkflow() {
    connect(m_ui->pushButton_load, &QPushButton::pressed, this, &Graftwell::startBundleLoad);
    connect(m_ui->pushButton_export, &QPushButton::pressed, this, &Graftwell::writeEmip);
    connect(m_ui->pushButton_writeBundle, &QPushButton::pressed, this, &Graftwell::writeBundle);
    connect(m_loads, &LoadController::progressed, this, &Graftwell::bkUpdate);
    connect(m_loads, &LoadController::finished, this, &Graftwell::bundleLoadFinished);
    // The status bar's word on the last export holds only for the table it
    // wrote: any change, and every load's result (a failed one too), ends it.
    connect(m_dataModel, &RemapTableModel::editsChanged, statusBar(), &QStatusBar::clearMessage);
}

void Graftwell::watchInputs() {
    // Two questions are followed here: whether the form still matches the loaded inputs, which
    // rules the exports, and whether it still matches the saved job, which rules the modified
    // mark. A path field or load option takes part in both.
    for (QLineEdit* field :
         {m_ui->lineEdit_parts, m_ui->lineEdit_donorBundle, m_ui->lineEdit_blankData, m_ui->lineEdit_textures})
        connect(field, &QLineEdit::textChanged, this, &Graftwell::showWhetherInputsChanged);
    for (const OptionBox& option : optionBoxes())
        connect(option.box, &QCheckBox::toggled, this, &Graftwell::showWhetherInputsChanged);
    connect(m_ui->checkBox_bakeTransforms, &QCheckBox::toggled, this, &Graftwell::showWhetherInputsChanged);
    // Every remembered field is also part of the job.
    for (const RememberedWidget& remembered : rememberedWidgets()) {
        // The three kinds name their change signal differently. A remembered widget of a fourth
        // kind would pass through without a connection, so it needs a branch here.
        if (auto* field = qobject_cast<QLineEdit*>(remembered.widget))
            connect(field, &QLineEdit::textChanged, this, &Graftwell::showWhetherJobModified);
        else if (auto* box = qobject_cast<QCheckBox*>(remembered.widget))
            connect(box, &QCheckBox::toggled, this, &Graftwell::showWhetherJobModified);
        else if (auto* choice = qobject_cast<QComboBox*>(remembered.widget))
            connect(choice, &QComboBox::currentTextChanged, this, &Graftwell::showWhetherJobModified);
    }
}

void Graftwell::showWhetherInputsChanged() {
    // Before the first load there is nothing to compare with, and the exports are off anyway.
    if (!m_session) return;
    // The inputs are compared and no flag is kept, so a path that is changed and then typed back
    // as it was turns the exports on again without a new load.
    const bool changed = inputsFromForm() != m_session->inputs();
    m_ui->label_inputsChanged->setVisible(changed);
    setExportsEnabled(m_lastLoadSucceeded && !changed);
}

void Graftwell::showWarningCount(qsizetype count) {
    // 1 gives "1 warning" and 3 gives "3 warnings". For 0 the text is set as well, but the label
    // is hidden below.
    const QString counted = count == 1 ? QStringLiteral("1 warning") : QStringLiteral("%1 warnings").arg(count);
    m_ui->label_warnings->setText(QStringLiteral("%1: see %2").arg(counted, m_logger.filePath()));
    m_ui->label_warnings->setVisible(count > 0);
}

void Graftwell::showBusyDialog(const QString& title, const QString& label, int maximum) {
    // A maximum of 0 makes the bar run without an end, as for a load or a mesh export; a bundle
    // write passes 1000, to match its thousandths.
    auto* dialog = new QProgressDialog(label, QString(), 0, maximum, this);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // No cancel button: neither a load nor a write can be cancelled.
    dialog->setCancelButton(nullptr);
    dialog->setWindowTitle(title);
    // The window resets the dialog when the work is done, not the bar
    // reaching its end (a write's bar fills once per stage).
    dialog->setAutoReset(false);
    dialog->setWindowModality(Qt::WindowModal);
    // The last job's dialog is deleted later and not at once, since an event of its own may still
    // be under way.
    if (m_progressDialog) m_progressDialog->deleteLater();
    m_progressDialog = dialog;
    // Shown at once; left to itself, QProgressDialog waits to see whether the work takes long
    // enough to be worth showing.
    dialog->showNormal();
}

void Graftwell::startBundleLoad() {
    // The blank mesh is optional: without one, each blank is generated from
    // its donor mesh.
    if (m_ui->lineEdit_donorBundle->text().isEmpty() || m_ui->lineEdit_parts->text().isEmpty()) return;
    // The busy dialog can be dismissed with Escape; a second load must still
    // wait for the first one's result, so the dialog comes back instead.
    if (m_loads->running()) {
        if (m_progressDialog) m_progressDialog->showNormal();
        return;
    }
    // A load's result could replace the session and table that the write's closing message belongs
    // to, so it has to wait for the write.
    if (bundleWriteRunning()) return;

    // The inputs are taken once, here. What the user changes in the form while the load runs does
    // not reach it, but is noticed when it ends.
    const LoadRequest request = inputsFromForm();
    showBusyDialog(QStringLiteral("Loading Data"), QStringLiteral("Loading Bundle..."), 0);
    m_loads->start(request);
}

void Graftwell::bkUpdate(const QString& text) {
    // Progress may come when there is no dialog, and is then simply not shown.
    if (m_progressDialog) m_progressDialog->setLabelText(text);
}

void Graftwell::bundleLoadFinished(const LoadResult& result) {
    // The busy dialog goes first, so that it does not lie over the message boxes below.
    if (m_progressDialog) m_progressDialog->reset();
    // Inputs that look wrong are told before the table shows what they gave.
    if (!result.inputsDoubt.isEmpty())
        m_dialogs.warning(this, QStringLiteral("Check the Inputs"), result.inputsDoubt, QString());
    // Off until the result is settled: the message boxes and the table change in between must not
    // leave an export open on a half-changed state.
    setExportsEnabled(false);
    // A load that did not reach the remap stage leaves the table's load, and
    // its edits, as they were.
    std::optional<JobReplay> replay;
    if (result.editList) {
        replay = showLoadedTable(result);
    } else {
        // The table keeps its edits, shown afresh as at the end of every
        // load: no row stays selected, and the word on the last export ends.
        m_dataModel->setEditList(m_dataModel->editList());
    }
    // Has to be set before the calls below, as showWhetherMeshesExport() and
    // showWhetherInputsChanged() read it. After a failed load an older table may still be on show,
    // but its exports stay off, even if the form is set back to the inputs it came from.
    m_lastLoadSucceeded = result.code == LoadResult::Success;
    showWhetherMeshesExport();
    // Both labels depend on the session, which the load may have replaced without a change in the
    // fields that would have refreshed them.
    showRecordedDonorPath();
    showRenamedName();
    // The load's warnings and those from replaying a job's changes are told as one number: 2 and 1
    // show as "3 warnings".
    showWarningCount(result.warnings.size() + (replay ? replay->warnings.size() : 0));
    // Enables the export after a success unless the form changed meanwhile.
    showWhetherInputsChanged();

    // The failure boxes give the cause, naming the file, under their text;
    // the text says where the log with the details is.
    const QString whereTheLogIs =
        QStringLiteral("The log %1 holds the details.").arg(QDir::toNativeSeparators(m_logger.filePath()));
    // The boxes come after the window has reached its final state, since they run an event loop of
    // their own and the user sees the window behind them.
    switch (result.code) {
    case LoadResult::Success: break;
    case LoadResult::Failed:
        m_dialogs.critical(this, QStringLiteral("Failed to Load Bundles"),
                           QStringLiteral("Bundles could not be loaded. %1").arg(whereTheLogIs), result.failureCause);
        break;
    case LoadResult::PartsFailed:
        m_dialogs.warning(
            this, QStringLiteral("Failed to load parts bundle"),
            QStringLiteral("Parts bundle failed to load, please ensure, the selected bundle exists and is "
                           "an assetbundle"),
            result.failureCause);
        break;
    case LoadResult::DonorFailed:
        m_dialogs.warning(this, QStringLiteral("Could not load donor bundle"),
                          QStringLiteral("Donor bundle could not be loaded\n%1").arg(whereTheLogIs),
                          result.failureCause);
        break;
    }
    // What the opened job's changes no longer do, before anything is written.
    if (const QString report = replay ? replay->report() : QString(); !report.isEmpty())
        m_dialogs.warning(this, QStringLiteral("Check the Job's Changes"), report, QString());
}

void Graftwell::writeEmip() {
    if (m_loads->running()) return;  // its result would replace the edit list
    // Asked before the save dialog. From here on mechRename() can be called without a catch, since
    // the name has been accepted.
    if (!mechRenameAccepted()) return;
    const QString path =
        m_dialogs.save(this, QStringLiteral("Save EMIP File"), m_packageFile.isEmpty() ? m_lastDir : m_packageFile,
                       QStringLiteral("UABE Mod Package (*.emip)"));
    // A cancelled dialog ends here without a trace: nothing is written and the proposed file stays
    // as it was.
    if (path.isEmpty()) return;
    const std::optional<cairn::BundleRename> rename = mechRename();
    // Kept apart from the list that is written, which a rename may lengthen, so that the message
    // can count the user's edits and the renamed objects separately.
    const EditList toWrite = editsToWrite();
    qsizetype renamedObjects = 0;
    try {
        // The edits are for the bundle that was loaded, whatever the field
        // says now; a rename's objects are edits of their own.
        const EditList edits =
            rename ? withRenamedObjects(toWrite, *openDonorBundle(loadedDonorPath()), *rename) : toWrite;
        writeEmipFile(edits, loadedDonorPath(), packagePath(path), packageInfo());
        // What the rename added is the difference in length: 12 edits that became 15 mean 3
        // renamed objects.
        renamedObjects = edits.edits.size() - toWrite.edits.size();
    } catch (const std::exception& failure) {
        // Nothing was written; say so instead of leaving the user to believe
        // the package exists.
        m_logger.failure(QStringLiteral("Failed to write EMIP:"), failure);
        m_dialogs.critical(this, QStringLiteral("Failed to write EMIP"), QString::fromUtf8(failure.what()),
                           plainCause(failure));
        return;
    }
    // Singular and plural are told apart for edits and textures alike; without textures the
    // message does not mention them.
    const qsizetype edits = toWrite.edits.size(), textures = toWrite.textureEdits.size();
    QString written = QStringLiteral("Wrote the package %1 with %2")
                          .arg(QDir::toNativeSeparators(packagePath(path)),
                               edits == 1 ? QStringLiteral("1 edit") : QStringLiteral("%1 edits").arg(edits));
    if (textures > 0)
        written += textures == 1 ? QStringLiteral(" and 1 texture") : QStringLiteral(" and %1 textures").arg(textures);
    if (rename) written += QStringLiteral(" and %1 renamed").arg(objectCount(std::size_t(renamedObjects)));
    m_logger.info(written);
    // Remembered after a successful write only, so a failed one does not change what the next
    // dialog proposes. The modified mark is worked out again because this value has just changed.
    m_packageFile = packagePath(path);
    showWhetherJobModified();
    // The box keeps its well-known text; where the package went and what it
    // holds stays in the status bar. Renamed, it says what only a bundle can
    // rename.
    statusBar()->showMessage(written);
    QString said = QStringLiteral("EMIP File written, Apply in UABE");
    if (rename) said += QStringLiteral("\n\n") + packageRenameNotice();
    m_dialogs.about(this, QStringLiteral("Success"), said);
}

EditList Graftwell::editsToWrite() {
    // A copy, because the texture edits are added for the write alone; the table's own list stays
    // without them, and a second export starts from the same state.
    EditList toWrite = m_dataModel->editList();
    const Inventory* donor = m_session ? m_session->donorInventory() : nullptr;
    // Texture edits are made from the donor's inventory and addressed by the asset name. Without
    // either, the mesh edits go out alone.
    if (!donor || !toWrite.assetName) return toWrite;
    // The chosen images are read from disk at this point and not when they were paired, so a
    // picture edited since then goes in as it is now.
    TextureEdits made = textureEdits(
        m_textureModel->pairing(), *donor, *toWrite.assetName,
        [](const QString& path) { return preview::readImageFile(path); }, m_logger);
    toWrite.textureEdits = std::move(made.edits);
    // The warnings do not stop the write: it goes on with the texture edits that could be made,
    // after the user has closed the box.
    if (!made.warnings.isEmpty())
        m_dialogs.warning(this, QStringLiteral("Check the Textures"), made.warnings.join(QStringLiteral("\n")),
                          QString());
    return toWrite;
}

void Graftwell::setExportsEnabled(bool enabled) {
    // The package and the patched bundle share one condition, which the callers work out; the
    // texture export below does not depend on it.
    m_ui->pushButton_export->setEnabled(enabled);
    m_ui->pushButton_writeBundle->setEnabled(enabled);
    // The donor's textures can be exported whenever a load has read them.
    const bool texturesRead = m_session && m_session->donorInventory();
    m_texturePanel->exportButton().setEnabled(texturesRead);
    m_exportTextures->setEnabled(texturesRead);
}

QString Graftwell::inputBundleAt(const QString& path) const {
    // The paths are those of the loaded session and not those in the fields, because the session's
    // files are the ones the edits came from. When one file served as both, it is reported as the
    // donor.
    const std::pair<QString, QString> inputs[] = {
        {loadedDonorPath(), QStringLiteral("donor bundle")},
        {m_session ? m_session->inputs().partsBundle : QString(), QStringLiteral("parts bundle")}};
    // The comparison is left to is_same_file() and is not made on the texts, since one file can be
    // written as more than one path.
    for (const auto& [input, role] : inputs)
        if (!input.isEmpty() && cairn::is_same_file(localPath(path), localPath(input))) return role;
    return {};
}

QString Graftwell::proposedBundlePath() const {
    // Needs an accepted name, as a refused one would throw from here. A rename also means that
    // there is a session, so the next statement may use it.
    const std::optional<cairn::BundleRename> rename = mechRename();
    const QString name =
        rename ? renamedBundleName(m_session->donorBundleName(), *rename) : QFileInfo(loadedDonorPath()).fileName();
    // With a donor "/game/mech01" and "/out" as the last bundle folder, this proposes
    // "/out/mech01".
    const QString inFolder = QDir(m_bundleDir.isEmpty() ? m_lastDir : m_bundleDir).filePath(name);
    // If that folder were "/game", the proposal would be the donor itself, so just the bare name
    // "mech01" is offered and the folder is left to the dialog.
    return inputBundleAt(inFolder).isEmpty() ? inFolder : name;
}

void Graftwell::writeBundle() {
    if (m_loads->running() || bundleWriteRunning()) return;
    if (!mechRenameAccepted()) return;
    const QString path = m_dialogs.save(this, QStringLiteral("Save Patched Bundle"), proposedBundlePath(),
                                        QStringLiteral("Asset Bundle (*)"));
    if (path.isEmpty()) return;
    // The dialog's own question about overwriting would let the user go on, so a path that is one
    // of the inputs is refused here whatever was answered there.
    if (const QString input = inputBundleAt(path); !input.isEmpty()) {
        m_dialogs.warning(this, QStringLiteral("Choose Another File"),
                          QStringLiteral("%1 is the %2 itself. The patched bundle is written to a new "
                                         "file; choose another folder or name.")
                              .arg(QDir::toNativeSeparators(path), input),
                          QString());
        return;
    }
    // Folder and file are remembered before the write has succeeded, unlike the package's, so a
    // new try after a failure starts in the same place.
    m_bundleDir = QFileInfo(path).path();
    m_bundleFile = path;
    showWhetherJobModified();
    startBundleWrite(path);
}

void Graftwell::startBundleWrite(const QString& outPath) {
    EditList toWrite = editsToWrite();
    // Counted before the list is moved into the job on the next line, which leaves this one
    // without its contents.
    m_bundleTextures = toWrite.textureEdits.size();
    // The job gets the loaded donor's path and its own edits, so changes made in the form while it
    // runs do not reach it. The window is its parent and would delete it if nothing else did.
    m_bundleWrite =
        new BundleWriteJob(std::move(toWrite), loadedDonorPath(), outPath, bundleCompression(), mechRename(), this);
    // Connected before the start, so that the end of a very short write is not missed.
    connect(m_bundleWrite, &BundleWriteJob::progressed, this, &Graftwell::showBundleProgress);
    connect(m_bundleWrite, &BundleWriteJob::finished, this, &Graftwell::bundleWriteFinished);
    showBusyDialog(QStringLiteral("Writing Bundle"), QStringLiteral("Writing Bundle..."), 1000);
    m_bundleWrite->start();
}

void Graftwell::showBundleProgress(const QString& stage, int permille) {
    // A progress report can be late and find the write ended or its dialog gone; it must not bring
    // back a value on a dialog that now belongs to other work.
    if (!m_progressDialog || !bundleWriteRunning()) return;
    m_progressDialog->setLabelText(stage);
    m_progressDialog->setValue(permille);
}

void Graftwell::bundleWriteFinished() {
    // The job is told of its own end: it goes once that has been told.
    BundleWriteJob* const write = std::exchange(m_bundleWrite, nullptr);
    // The job's own signal is being handled, so deleting it here directly would pull the object
    // away under the code that is sending it.
    write->deleteLater();
    if (m_progressDialog) m_progressDialog->reset();
    // logEnd() writes to the log as well as giving the failure, so it is called once. A stopped
    // write is neither a failure nor a success: it is logged, but shows no box.
    if (const std::optional<BundleWriteJob::Failure> failure = write->logEnd(m_logger)) {
        m_dialogs.critical(this, QStringLiteral("Failed to Write Bundle"),
                           QStringLiteral("The bundle could not be written: %1").arg(failure->message), failure->cause);
    } else if (!write->stopped()) {
        const qsizetype meshes = qsizetype(write->replaced()) - m_bundleTextures;
        const QString textures = m_bundleTextures == 1  ? QStringLiteral(" and 1 texture")
                                 : m_bundleTextures > 1 ? QStringLiteral(" and %1 textures").arg(m_bundleTextures)
                                                        : QString();
        const QStringList said =
            QStringList{QStringLiteral("Bundle written to %1").arg(QDir::toNativeSeparators(write->outPath())),
                        QStringLiteral("%1 meshes%2 replaced, verified").arg(meshes).arg(textures)} +
            write->renameNotes();
        m_dialogs.about(this, QStringLiteral("Bundle Written"), said.join(QLatin1Char('\n')));
    }
}

void Graftwell::exportMeshes(LoadSide side, bool selectedRowsOnly) {
    // The meshes are read through the loaded session, so this waits for a load, which could
    // replace it. A bundle write or another mesh export is kept apart too, as they share the one
    // busy dialog.
    if (!m_session || !m_lastLoadSucceeded || m_loads->running() || bundleWriteRunning() || meshExportRunning()) return;
    const bool donor = side == LoadSide::Donor;
    // Left empty, this asks for all meshes of the side; a list, even an empty one, asks for those
    // rows.
    std::optional<QList<MeshEdit>> rows;
    if (selectedRowsOnly) {
        rows.emplace();
        for (const int row : selectedSourceRows(*m_proxyModel, m_ui->tableView->selectionModel()->selectedIndexes()))
            rows->append(m_dataModel->editList().edits.at(row));
        // A blanked row has a donor mesh but no parts mesh. Blanked rows among others are let
        // through; the export is refused when no selected row has a parts mesh.
        if (!donor && std::none_of(rows->begin(), rows->end(), [](const MeshEdit& edit) { return edit.partsName; })) {
            m_dialogs.warning(this, QStringLiteral("No Parts Meshes"),
                              QStringLiteral("The selected rows are blanked: they have no parts mesh to export."),
                              QString());
            return;
        }
    }
    const QString input = donor ? loadedDonorPath() : m_session->inputs().partsBundle;
    // Just the last suffix is replaced: "mech.v2.bundle" proposes "mech.v2.glb".
    const QString name = QFileInfo(input).completeBaseName() + QStringLiteral(".glb");
    const QString proposed = m_lastDir.isEmpty() ? name : QDir(m_lastDir).filePath(name);
    QString path =
        m_dialogs.save(this, donor ? QStringLiteral("Export Donor Meshes") : QStringLiteral("Export Parts Meshes"),
                       proposed, QStringLiteral("glTF Binary (*.glb);;glTF (*.gltf)"));
    if (path.isEmpty()) return;
    // The file dialog may return a name without the filter's suffix. "arm.GLTF" is taken as it
    // stands, while "arm" becomes "arm.glb" and "arm.txt" becomes "arm.txt.glb".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QStringLiteral("glb") && suffix != QStringLiteral("gltf")) path += QStringLiteral(".glb");
    // Checked after the suffix was added, because that is the path that will be written; a model
    // loaded as parts could have exactly this name.
    if (const QString bundle = inputBundleAt(path); !bundle.isEmpty()) {
        m_dialogs.warning(this, QStringLiteral("Choose Another File"),
                          QStringLiteral("%1 is the %2 itself; choose another folder or name.")
                              .arg(QDir::toNativeSeparators(path), bundle),
                          QString());
        return;
    }
    // The rows were copied out of the table above and are handed over, so edits made while the job
    // runs do not change what is exported.
    m_meshExport = new MeshExportJob(m_session->previews(), side, std::move(rows), path, this);
    connect(m_meshExport, &MeshExportJob::finished, this, &Graftwell::meshExportFinished);
    showBusyDialog(QStringLiteral("Exporting Meshes"),
                   QStringLiteral("Writing %1...").arg(QDir::toNativeSeparators(path)), 0);
    m_meshExport->start();
}

void Graftwell::meshExportFinished() {
    // The same pattern as at the end of a bundle write: the member is cleared first, so the window
    // counts as free again, and the job is deleted once its signal has been handled.
    MeshExportJob* const job = std::exchange(m_meshExport, nullptr);
    job->deleteLater();
    if (m_progressDialog) m_progressDialog->reset();
    // The pair holds the message first and the plain cause second.
    if (const auto failure = job->logEnd(m_logger)) {
        m_dialogs.critical(this, QStringLiteral("Failed to Export Meshes"),
                           QStringLiteral("The meshes could not be exported: %1").arg(failure->first), failure->second);
        return;
    }
    // Meshes that could not be decoded do not make the export fail: the others are written, and
    // the number left out is added to the message.
    const qsizetype written = job->written(), undecoded = job->undecoded().size();
    QString text = QStringLiteral("Exported %1 to %2")
                       .arg(written == 1 ? QStringLiteral("1 mesh") : QStringLiteral("%1 meshes").arg(written),
                            QDir::toNativeSeparators(job->outPath()));
    if (undecoded > 0) text += QStringLiteral("; %1 left out that do not decode (the log names them)").arg(undecoded);
    statusBar()->showMessage(text);
}

void Graftwell::endBundleWrite() {
    // Makes a second call harmless, which happens when the destructor follows closeEvent().
    if (!m_bundleWrite) return;
    // The order matters: cut the connections first, so that bundleWriteFinished() does not run for
    // a job that is about to be deleted; then wait for the thread, as the outcome may be read only
    // after it has ended; then log, and delete.
    m_bundleWrite->disconnect(this);
    m_bundleWrite->stop();
    m_bundleWrite->logEnd(m_logger);
    delete std::exchange(m_bundleWrite, nullptr);
}

void Graftwell::closeEvent(QCloseEvent* event) {
    // Asked before anything is stopped or saved, so that a user who cancels finds the window and
    // its running jobs as they were.
    if (!unsavedChangesSettled()) {
        event->ignore();
        return;
    }
    // Saved on the way out and not after each change, so it comes once the close is certain.
    saveForm();
    endBundleWrite();
    // Its thread ends with it.
    delete std::exchange(m_meshExport, nullptr);
    // The load is stopped as well before the close is accepted, so that its thread does not go on
    // working for a window that is no longer there.
    m_loads->stop();
    event->accept();
}
