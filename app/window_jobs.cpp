// The window's job handling: the File menu's job entries, the job file and
// the form, the modified mark in the title and the question before unsaved
// changes are lost.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QUndoStack>

#include "app/graftwell.h"
#include "app/load_controller.h"
#include "app/recent_jobs.h"
#include "app/remap_table_model.h"
#include "app/texture_images.h"
#include "app/texture_table_model.h"
#include "remap/grfw_logger.h"
#include "remap/open_job.h"
#include "ui_emipgen.h"

namespace {

const QString JobFilter = QStringLiteral("Graftwell Job (*.graftwell)");

// A null `before` puts the action at the end of the menu, which is how Quit gets there.
QAction* insertJobAction(QMenu& menu, QAction* before, const char* objectName, const QString& text,
                         const QKeySequence& shortcut) {
    auto* action = new QAction(text, &menu);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setShortcut(shortcut);
    menu.insertAction(before, action);
    return action;
}

}  // namespace

void Graftwell::setUpJobMenu(QMenu& file) {
    // The job's entries lead the menu, before what is in it already.
    QAction* const first = file.actions().value(0);
    // Each entry goes in before the same `first`, so the entries stand in the order of these
    // calls: New, Open, Open Recent, Save, Save As, then what the menu had. In an empty menu
    // `first` is null and each is appended, with the same result.
    connect(insertJobAction(file, first, "action_newJob", QStringLiteral("&New Job"), QKeySequence::New),
            &QAction::triggered, this, &Graftwell::newJob);
    connect(insertJobAction(file, first, "action_openJob", QStringLiteral("&Open Job…"), QKeySequence::Open),
            &QAction::triggered, this, &Graftwell::openJobFromDialog);
    m_recentJobs = new QMenu(QStringLiteral("Open &Recent"), &file);
    m_recentJobs->setObjectName(QStringLiteral("menu_recentJobs"));
    file.insertMenu(first, m_recentJobs);
    file.insertSeparator(first);
    connect(insertJobAction(file, first, "action_saveJob", QStringLiteral("&Save Job"), QKeySequence::Save),
            &QAction::triggered, this, &Graftwell::saveJob);
    connect(insertJobAction(file, first, "action_saveJobAs", QStringLiteral("Save Job &As…"),
                            QKeySequence(QStringLiteral("Ctrl+Shift+S"))),
            &QAction::triggered, this, &Graftwell::saveJobAs);
    file.insertSeparator(first);
    file.addSeparator();
    connect(
        insertJobAction(file, nullptr, "action_quit", QStringLiteral("&Quit"), QKeySequence(QStringLiteral("Ctrl+Q"))),
        &QAction::triggered, this, &QWidget::close);
    showRecentJobs();
}

// Builds the submenu anew from the settings. Without settings the list is empty and the submenu is
// disabled.
void Graftwell::showRecentJobs() {
    m_recentJobs->clear();
    const QStringList jobs = m_settings ? recentJobs(*m_settings) : QStringList();
    for (qsizetype i = 0; i < jobs.size(); ++i) {
        // The action's handler outlives this loop, so it captures a copy of the path. The native
        // separators are for the label only; openJob gets the path as it was stored.
        const QString path = jobs[i];
        QAction* action =
            m_recentJobs->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(path)), this,
                                    [this, path] { openJob(path); });
        action->setObjectName(QStringLiteral("action_recentJob%1").arg(i + 1));
    }
    m_recentJobs->setEnabled(!jobs.isEmpty());
}

void Graftwell::rememberJobInRecent(const QString& path) {
    if (!m_settings) return;
    rememberRecentJob(*m_settings, path);
    showRecentJobs();
}

void Graftwell::setUpCompressionChoice() {
    // The names come from the library's own list, split at ", ", so the box offers just what
    // write_compression_named is asked about later.
    for (const QString& name : QString::fromStdString(cairn::write_compression_names()).split(QStringLiteral(", ")))
        m_ui->comboBox_compression->addItem(name);
    m_ui->comboBox_compression->setCurrentText(
        QString::fromUtf8(cairn::write_compression_name(cairn::WriteCompression::lz4hc).data()));
}

cairn::WriteCompression Graftwell::bundleCompression() const {
    // A text that names no compression falls back to lz4hc, the choice set at the start.
    return cairn::write_compression_named(m_ui->comboBox_compression->currentText().toStdString())
        .value_or(cairn::WriteCompression::lz4hc);
}

// Reads the form and the remembered file paths into a job. The changes made by hand are not in the
// form, so they are left empty here and writeJobTo adds them.
Job Graftwell::jobFromForm() const {
    Job job;
    job.request = inputsFromForm();
    job.modName = m_ui->lineEdit_modName->text();
    job.author = m_ui->lineEdit_modAuthor->text();
    job.description = m_ui->lineEdit_modDescription->text();
    job.gameFolder = m_ui->lineEdit_gameFolder->text();
    job.packageFile = m_packageFile;
    job.bundleFile = m_bundleFile;
    job.compression = bundleCompression();
    // The name a rename replaces is the loaded donor's, or before a load the
    // one the opened job gave.
    const QString newName = m_ui->lineEdit_newMechName->text().trimmed();
    const QString renamedFrom = m_session ? m_session->donorBundleName() : m_jobRenamedFrom;
    // A rename needs both names: with either one empty the job has none. jobRenameSavable uses
    // this to tell when a typed name would be lost.
    if (!newName.isEmpty() && !renamedFrom.isEmpty())
        job.rename = cairn::BundleRename{renamedFrom.toStdString(), newName.toStdString()};
    return job;
}

// The reverse of jobFromForm. An empty Job clears the form, which is how newJob uses it. Changes
// by hand are not taken over here; openJob keeps them in m_openingJob.
void Graftwell::fillFormFrom(const Job& job) {
    m_ui->lineEdit_parts->setText(job.request.partsBundle);
    m_ui->lineEdit_donorBundle->setText(job.request.donorBundle);
    m_ui->lineEdit_blankData->setText(job.request.blankFile);
    m_ui->lineEdit_textures->setText(job.request.texturesFolder);
    m_ui->checkBox_bakeTransforms->setChecked(job.request.bakeModelTransforms);
    for (const OptionBox& option : optionBoxes()) option.box->setChecked(job.request.options.*option.option);
    m_ui->lineEdit_modName->setText(job.modName);
    m_ui->lineEdit_modAuthor->setText(job.author);
    m_ui->lineEdit_modDescription->setText(job.description);
    m_ui->lineEdit_gameFolder->setText(job.gameFolder);
    // The form shows only the new name, so the old one is kept aside. Until a load gives a
    // session, jobFromForm joins the two again, and an opened job can be saved with its rename
    // intact.
    m_jobRenamedFrom = job.rename ? QString::fromStdString(job.rename->old_name) : QString();
    m_ui->lineEdit_newMechName->setText(job.rename ? QString::fromStdString(job.rename->new_name) : QString());
    m_ui->comboBox_compression->setCurrentText(
        QString::fromUtf8(cairn::write_compression_name(job.compression).data()));
    m_packageFile = job.packageFile;
    m_bundleFile = job.bundleFile;
    // Write Bundle proposes the job's folder for the bundle.
    m_bundleDir = job.bundleFile.isEmpty() ? QString() : QFileInfo(job.bundleFile).path();
}

// The form as compared for unsaved changes. The rename is left out because its old name can change
// when a load reads the donor's, which would mark an untouched job as modified. The typed name is
// compared separately.
Job Graftwell::formState() const {
    Job state = jobFromForm();
    state.rename.reset();
    return state;
}

// Makes the present state the one that later changes are measured against, so call it after the
// form is filled. `handChanges` tells whether the saved job holds changes by hand; showLoadedTable
// needs it to judge a later load.
void Graftwell::takeAsSaved(bool handChanges) {
    m_savedForm = formState();
    m_savedMechName = m_ui->lineEdit_newMechName->text();
    m_savedHandChanges = handChanges;
    m_tableReplaced = false;
    m_undoStack->setClean();
    // The title goes first: Qt shows the modified mark at the "[*]" in it.
    showJobTitle();
    showWhetherJobModified();
}

void Graftwell::showJobTitle() {
    const QString program =
        (m_debugMode ? QStringLiteral("Graftwell - DEBUG v") : QStringLiteral("Graftwell v")) + STR_VERSION;
    setWindowTitle(m_jobPath.isEmpty() ? program + QStringLiteral("[*]")
                                       : QStringLiteral("%1[*] - %2").arg(jobName(m_jobPath), program));
}

// Compares states instead of noting that something was touched: a letter typed and deleted again,
// or a change by hand undone back to the saved step, leaves the job unmodified.
void Graftwell::showWhetherJobModified() {
    setWindowModified(formState() != m_savedForm || m_ui->lineEdit_newMechName->text() != m_savedMechName ||
                      m_tableReplaced || !m_undoStack->isClean());
}

// True when the caller may go on and drop the present job. Choosing Save counts only if the save
// succeeds: a file dialog closed without a name, or a failed write, gives false and calls the
// action off.
bool Graftwell::unsavedChangesSettled() {
    if (!isWindowModified()) return true;
    switch (m_dialogs.askToSave(this, m_jobPath.isEmpty() ? QStringLiteral("Untitled") : jobName(m_jobPath))) {
    case Dialogs::SaveChoice::Save: return saveJob();
    case Dialogs::SaveChoice::Discard: return true;
    case Dialogs::SaveChoice::Cancel: break;
    }
    return false;
}

void Graftwell::newJob() {
    // The question comes last in the condition, so nobody is asked to save for an action that a
    // running load or bundle write forbids anyway.
    if (m_loads->running() || bundleWriteRunning() || !unsavedChangesSettled()) return;
    m_jobPath.clear();
    // Changes of an opened job still waiting for a load must go, or the next load would replay
    // them on the new job.
    m_openingJob.reset();
    fillFormFrom(Job());
    m_session.reset();
    m_lastLoadSucceeded = false;
    // The commands hold row positions in the present tables, so they go before the tables are
    // emptied.
    m_undoStack->clear();
    m_dataModel->setEditList(EditList());
    m_textureModel->setPairing(TexturePairing(), donorThumbnails(nullptr));
    m_ui->label_inputsChanged->setVisible(false);
    setExportsEnabled(false);
    showWhetherMeshesExport();
    showRecordedDonorPath();
    showRenamedName();
    showWarningCount(0);
    // Comes last, since it records the cleared form and the empty undo stack as the saved state.
    takeAsSaved();
}

void Graftwell::openJobFromDialog() {
    const QString start = m_jobPath.isEmpty() ? m_lastDir : QFileInfo(m_jobPath).path();
    const QString path = m_dialogs.open(this, QStringLiteral("Open Job"), start, JobFilter);
    if (!path.isEmpty()) openJob(path);
}

// Reads the file into a local job before anything in the window changes, so when the read fails
// the present job stays as it was. On success the form is filled and a load starts; the job's
// changes by hand reach the tables only in showLoadedTable.
void Graftwell::openJob(const QString& path) {
    if (m_loads->running() || bundleWriteRunning() || !unsavedChangesSettled()) return;
    Job job;
    try {
        job = readJob(path);
    } catch (const std::exception& failure) {
        m_logger.failure(QStringLiteral("Cannot open the job %1:").arg(path), failure);
        m_dialogs.critical(this, QStringLiteral("Failed to Open Job"),
                           QStringLiteral("The job %1 could not be opened.").arg(QDir::toNativeSeparators(path)),
                           plainCause(failure));
        // A job that cannot be read leaves the recent list, whatever the cause.
        if (m_settings) forgetRecentJob(*m_settings, path);
        showRecentJobs();
        return;
    }
    m_logger.info(QStringLiteral("Opened the job %1").arg(path));
    m_lastDir = QFileInfo(path).path();
    m_jobPath = path;
    fillFormFrom(job);
    rememberJobInRecent(path);
    // Its hand changes are made on the result of the load below (or of the
    // next one, when this one cannot start or fails).
    m_openingJob = job;
    // At this point the tables do not show the job's changes yet, so the flag is taken from the
    // job itself. It must be set before the load, whose result is judged by it.
    takeAsSaved(!job.handChanges.isEmpty() || !job.textureChanges.isEmpty());
    startBundleLoad();
}

// Puts a load's result in the tables and gives the replay of the opened job's changes, or nothing
// when there was none to replay.
std::optional<JobReplay> Graftwell::showLoadedTable(const LoadResult& result) {
    m_session.emplace(m_loads->request(), result);
    // The steps taken on the former table cannot be undone on this one.
    m_undoStack->clear();
    std::optional<JobReplay> replay;
    if (m_openingJob && result.code == LoadResult::Success) {
        // The exchange empties m_openingJob, so a job's changes are replayed once. Open a job with
        // changes by hand and its first successful load shows them, unmodified. Load again and the
        // table holds the load's own edits, so the job is marked modified, since saving now would
        // drop those changes. A load without success leaves m_openingJob for the next one.
        replay = replayJob(*std::exchange(m_openingJob, std::nullopt), result, m_logger);
        m_dataModel->setEditList(replay->editList);
        m_textureModel->setPairing(replay->texturePairing, donorThumbnails(result.donorInventory));
        m_tableReplaced = false;
    } else {
        m_dataModel->setEditList(*result.editList);
        m_textureModel->setPairing(result.texturePairing, donorThumbnails(result.donorInventory));
        // A table of the load's own edits differs from a saved one that
        // held changes by hand.
        m_tableReplaced = m_savedHandChanges;
    }
    showWhetherJobModified();
    return replay;
}

// Tells whether the typed mech name can go into the job file, and tells the user when it cannot.
// Both ways of saving ask this before they write.
bool Graftwell::jobRenameSavable() {
    if (!mechRenameAccepted()) return false;
    const bool nameTyped = !m_ui->lineEdit_newMechName->text().trimmed().isEmpty();
    // An empty name needs no rename. With a name typed, a missing rename in jobFromForm means that
    // the old name is unknown: neither a session nor the opened job gave one.
    if (!nameTyped || jobFromForm().rename) return true;
    // The name a rename replaces is the donor's bundle name, which only a
    // load reads: saved without it, the job would lose the new name.
    m_dialogs.warning(this, QStringLiteral("Load the Bundles First"),
                      QStringLiteral("The job cannot keep the New mech name %1 before a load has read the donor's "
                                     "bundle name, which it replaces. Press Load Assets, then save the job.")
                          .arg(m_ui->lineEdit_newMechName->text().trimmed()),
                      QString());
    return false;
}

// saveJobAs checks the rename by itself, so the check here is only for a job that has a path
// already.
bool Graftwell::saveJob() { return m_jobPath.isEmpty() ? saveJobAs() : jobRenameSavable() && writeJobTo(m_jobPath); }

bool Graftwell::saveJobAs() {
    // Checked before the dialog, so no file name is asked for in vain.
    if (!jobRenameSavable()) return false;
    const QString donor = m_ui->lineEdit_donorBundle->text();
    // Only the last suffix is dropped: a donor file mech.v2.bundle proposes mech.v2 with the job
    // suffix. Without a donor the name is "job".
    const QString name = (donor.isEmpty() ? QStringLiteral("job") : QFileInfo(donor).completeBaseName()) + JobSuffix;
    const QString proposed = m_jobPath.isEmpty() ? QDir(m_lastDir).filePath(name) : m_jobPath;
    QString path = m_dialogs.save(this, QStringLiteral("Save Job"), proposed, JobFilter);
    if (path.isEmpty()) return false;
    // A name that ends in the suffix in other letter case is kept as typed.
    if (!path.endsWith(JobSuffix, Qt::CaseInsensitive)) path += JobSuffix;
    return writeJobTo(path);
}

// Adds the changes by hand to the form's job and writes it. The job's path, the recent list and
// the saved state change only after the write has succeeded; a failure gives false, leaves the
// modified mark alone and so stops whatever was waiting on the save.
bool Graftwell::writeJobTo(const QString& path) {
    Job job = jobFromForm();
    try {
        if (const HandPairing* pairing = handPairing()) {
            // The load's own edits go in beside the table's present ones, so that the record can
            // be made from both.
            recordTable(job, m_session->loadedEdits(), m_dataModel->editList().edits, *pairing);
            recordTextureChanges(job, m_textureModel->pairing());
        } else if (m_openingJob) {
            // No load has taken the opened job's changes yet: they stay as
            // the job had them.
            job.handChanges = m_openingJob->handChanges;
            job.textureChanges = m_openingJob->textureChanges;
            job.donor = m_openingJob->donor;
            job.edits = m_openingJob->edits;
        }
        writeJob(job, path);
    } catch (const std::exception& failure) {
        m_logger.failure(QStringLiteral("Cannot save the job %1:").arg(path), failure);
        m_dialogs.critical(this, QStringLiteral("Failed to Save Job"),
                           QStringLiteral("The job could not be saved to %1.").arg(QDir::toNativeSeparators(path)),
                           plainCause(failure));
        return false;
    }
    const QString saved = QStringLiteral("Saved the job %1").arg(QDir::toNativeSeparators(path));
    m_logger.info(saved);
    m_jobPath = path;
    m_lastDir = QFileInfo(path).path();
    rememberJobInRecent(path);
    // The flag comes from the job just written, so it matches the file even when the changes were
    // carried over from an opened job that no load has taken.
    takeAsSaved(!job.handChanges.isEmpty() || !job.textureChanges.isEmpty());
    statusBar()->showMessage(saved);
    return true;
}
