// The main window of Graftwell: three path fields with Browse buttons, seven
// options, Load Assets, Generate EMIP and Write Bundle, and the remap table.
// Loads run in the load controller's worker thread; what the latest one that
// reached its remap stage left is the window's load session, replaced whole
// by the next. The table model owns the current edit list: the table shows
// and changes it, the exports write it. A bundle is written by a job in a
// thread of its own, started per write.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/load_session.h"
#include "cairn/bundle_rename.hpp"
#include "remap/edit_list.h"
#include "remap/emip_format.h"
#include "remap/job.h"
#include "remap/load.h"
#include "remap/mesh_previews.h"

class QApplication;
class QCheckBox;
class QComboBox;
class QMenu;
class QLineEdit;
class QMimeData;
class QSettings;
class QUrl;
class QUndoStack;
class BkProcessor;
class BundleWriteJob;
class GrfwLogger;
class HandPairing;
struct JobReplay;
class LeftOutPanel;
class LoadController;
class MeshExportJob;
class PairPreview;
class RemapTableModel;
class RemapProxyModel;
class TextureTableModel;
class TexturePanel;
class Ui_EmipGeneUi;

inline constexpr char STR_VERSION[] = GRAFTWELL_VERSION_TEXT;

// Opens the log at `path` (truncating it) and writes the banner record. The
// last run's log is kept beside it first, as "<name>.previous.<suffix>"
// (one generation); a WARNING record says so when it cannot be. Fails with
// cairn::FileError when the file cannot be opened.
std::unique_ptr<GrfwLogger> startLog(const QString& path);
// Opens the log `fileName` in the first of `folders` where it can be written
// (making the folder when it is missing). Fails with the last folder's
// cairn::FileError when none can hold it.
std::unique_ptr<GrfwLogger> startLog(const QString& fileName, const QStringList& folders);

// How the window talks to the user through dialogs. Tests replace these so
// that no real dialog opens.
struct Dialogs {
    // `filter` as QFileDialog takes it; empty for every file.
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)> open;
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)> save;
    // A failure box: `detail` gives the cause in plain words under the
    // text, when it is not empty.
    std::function<void(QWidget* parent, const QString& title, const QString& text, const QString& detail)> critical;
    std::function<void(QWidget* parent, const QString& title, const QString& text, const QString& detail)> warning;
    std::function<void(QWidget* parent, const QString& title, const QString& text)> about;
    // Opens a file in the desktop's program for it; false when that failed.
    std::function<bool(const QUrl& file)> openUrl;
    std::function<QString(QWidget* parent, const QString& caption, const QString& dir)> folder;
    // Asks whether the unsaved changes of the job named `jobName` are saved
    // before they would be lost.
    enum class SaveChoice { Save, Discard, Cancel };
    std::function<SaveChoice(QWidget* parent, const QString& jobName)> askToSave;

    static Dialogs native();
};

class Graftwell : public QMainWindow {
    Q_OBJECT

public:
    Graftwell(QApplication& app, GrfwLogger& logger);
    ~Graftwell() override;

    void setDialogs(Dialogs replacement) { m_dialogs = std::move(replacement); }

    // Fills the form's paths and options from `settings`, and writes them
    // back there when the window closes. `settings` must outlive the window.
    void rememberFormIn(QSettings& settings);
    // Writes the form's paths and options to the settings given to
    // rememberFormIn, if any.
    void saveForm() const;

    // The edits the table shows and the export writes.
    const EditList& editList() const;
    // The donor textures with the images that replace them, as the Textures
    // tab shows them.
    const TexturePairing& texturePairing() const;
    // The busy dialog of the latest load or bundle write, or null.
    QProgressDialog* progressDialog() const { return m_progressDialog; }
    // The directory the file dialogs start in: that of the last file chosen
    // with a Browse button.
    const QString& lastDir() const { return m_lastDir; }
    // Whether a load has been requested and its result has not arrived yet.
    bool loadRunning() const;
    // The donor bundle the export names: that of the load that made the
    // table; empty before the first one.
    QString loadedDonorPath() const;
    // Whether a bundle write has started and its result has not been shown yet.
    bool bundleWriteRunning() const { return m_bundleWrite != nullptr; }
    // Whether a mesh export has started and its result has not been shown yet.
    bool meshExportRunning() const { return m_meshExport != nullptr; }
    // The worker, which lives in the worker thread.
    BkProcessor& worker() const;
    // Every table change of the current load, for undo and redo; a new load
    // clears it.
    QUndoStack& undoStack() const { return *m_undoStack; }

    // The job file the window's work was last saved to or opened from;
    // empty for a job never saved.
    const QString& jobPath() const { return m_jobPath; }
    // The compression Write Bundle writes with, as the Outputs group holds it.
    cairn::WriteCompression bundleCompression() const;

    // The dark palette installed on the application.
    static QPalette darkPalette();

public slots:
    void selectParts();
    void selectDonor();
    void selectblank();
    void selectGameFolder();
    void selectTexturesFolder();
    void setDebugFlag();
    void _removeItem();
    // Brings back every row of the current load that is not in the table.
    void restoreRemovedRows();
    // Pairs the edit at a 0-based position of the edit list with the parts
    // mesh named `choice`, or blanks it for NewAssetDelegate::BlankChoice.
    void pairByHand(int position, const QString& choice);
    // Gives the texture at `row` of the Textures tab the folder's image of
    // that file name, or no image for TextureTableModel::NoImage.
    void chooseTextureImage(int row, const QString& choice);
    // Asks for a folder and writes every texture of the loaded donor there
    // as a PNG file; the status bar tells how it went.
    void exportTextures();
    void startBundleLoad();
    void bkUpdate(const QString& text);
    void bundleLoadFinished(const LoadResult& result);
    void writeEmip();
    // Marks the table out of date, and keeps the export for the loaded
    // inputs only, while the form differs from the load that made the table.
    void showWhetherInputsChanged();
    void writeBundle();
    // Asks for a glTF file and writes the loaded `side`'s meshes to it: all
    // of them, or those of the selected rows.
    void exportMeshes(LoadSide side, bool selectedRowsOnly);
    // Shows the log file in the desktop's program for it.
    void openLog();
    // Empties the form and the table for a new job, once any unsaved changes
    // are saved or given up.
    void newJob();
    // Asks for a job file and opens it.
    void openJobFromDialog();
    // Opens the job at `path`, once any unsaved changes are saved or given
    // up: fills the form from it and loads, then re-applies its hand changes
    // and says what no longer applies or what a changed donor moved.
    void openJob(const QString& path);
    // Saves the job to its file (asking for one when it has none); false
    // when it was not saved.
    bool saveJob();
    // Asks for a file and saves the job there; false when it was not saved.
    bool saveJobAs();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct OptionBox {
        QCheckBox* box;
        bool RemapOptions::*option;
    };
    // The seven option check boxes and the options they set.
    std::array<OptionBox, 7> optionBoxes() const;
    // The load's inputs as the form holds them now.
    LoadRequest inputsFromForm() const;

    void setSkin(const QString& styleName);
    void setFusionPalette();
    // `filter` as QFileDialog takes it; empty for every file.
    void pickFileInto(QLineEdit* field, const QString& caption, const QString& filter = {});
    // The first local file among dropped data when it is a model file or a
    // job file.
    static std::optional<QString> droppedModelOrJob(const QMimeData* data);
    // Where Browse starts for `field`: the folder of the path it holds when
    // that folder exists, else the folder last browsed.
    QString browseFolder(const QLineEdit* field) const;
    // Lets a file dropped on a path field fill it.
    void acceptDroppedFiles();
    // The form's widgets whose value is remembered between runs, each with
    // its settings key.
    struct RememberedWidget {
        const char* key;
        QWidget* widget;
    };
    std::array<RememberedWidget, 18> rememberedWidgets() const;
    // The table's column widths are remembered under this key, but for the
    // last column's, which stretches.
    static constexpr char ColumnWidthsKey[] = "table/columnWidths";
    static constexpr int DefaultNameColumnWidth = 260;
    static constexpr int MaxColumnWidth = 10000;
    QVariantList columnWidths() const;
    void restoreColumnWidths(const QStringList& widths);
    // A Help menu that opens the log, and the log's path in the status bar.
    void setUpLogAccess();
    void setUpTable();
    // The Edit menu: undo, redo, removing and bringing back rows.
    void setUpEditMenu();
    // The File menu's Export Meshes entries, enabled once a load succeeded
    // (those of the selected rows while rows are selected).
    void setUpMeshExport();
    void showWhetherMeshesExport();
    // The File menu's job entries: New, Open, Open Recent, Save, Save As and
    // Quit.
    void setUpJobMenu(QMenu& file);
    void showRecentJobs();
    // Write Bundle's compression choice in the Outputs group.
    void setUpCompressionChoice();
    // The job the form holds: inputs, options, texts, outputs, compression
    // and the new mech's name, without the table's changes.
    Job jobFromForm() const;
    void fillFormFrom(const Job& job);
    // Whether the New mech name can be kept in the job: a name that can name
    // a bundle, with the name it replaces known; a warning box says why not.
    bool jobRenameSavable();
    // Writes the job of the form and the table to `path`; false, after a
    // failure box, when it could not be written.
    bool writeJobTo(const QString& path);
    // Whether the work may be replaced: true when nothing is unsaved, or the
    // user saved it or gave it up; false when they cancelled.
    bool unsavedChangesSettled();
    // Takes the form as it is now as the saved state, with a table that
    // holds changes by hand or none (`handChanges`).
    void takeAsSaved(bool handChanges = false);
    // The form's job as the modified mark compares it: the New mech name
    // counts as its text.
    Job formState() const;
    // Puts the job's name and the debug mark in the title, and the modified
    // mark when the form or the table differ from the saved state.
    void showJobTitle();
    void showWhetherJobModified();
    // Replaces the table with the load's result, with the hand changes of
    // the job being opened re-applied when there is one; gives that replay.
    std::optional<JobReplay> showLoadedTable(const LoadResult& result);
    void rememberJobInRecent(const QString& path);
    void meshExportFinished();
    // Asks the pairing for the edit that replaces `current`; none (after a
    // warning box) when it cannot be made.
    std::optional<MeshEdit> handMadeEdit(const MeshEdit& current, const QString& choice);
    // Puts the remap table (with what is under it) and the Textures tab
    // into tabs side by side.
    void setUpTexturesTab();
    // Puts the pair preview under the table; it follows the table's current
    // row.
    void setUpPairPreview();
    void setUpPackageFields();
    // The package's optional fields from the Outputs group; FormatError when
    // a game folder is given that does not hold the loaded donor bundle.
    emipformat::PackageInfo packageInfo() const;
    // Shows the donor path the package will record, or why it cannot.
    void showRecordedDonorPath();
    // The rename the New mech name field asks for, of the loaded donor's
    // bundle name; none when the field is empty. FormatError for a name
    // that cannot name a bundle.
    std::optional<cairn::BundleRename> mechRename() const;
    // Whether the New mech name can name a bundle; a warning box says why
    // not when it cannot.
    bool mechRenameAccepted();
    // Shows which name the New mech name replaces, and what it becomes (or
    // why it cannot).
    void showRenamedName();
    void showCurrentPair(const QModelIndex& current);
    // Puts the counts line and the meshes in no edit between the table and
    // the pair preview; the counts follow every change of the table.
    void setUpLeftOutPanel();
    void connectWorkflow();
    void watchInputs();
    void showWarningCount(qsizetype count);
    // A new busy dialog with `label`, a busy indicator when `maximum` is 0,
    // else a bar from 0 to `maximum`.
    void showBusyDialog(const QString& title, const QString& label, int maximum);
    // What pairing by hand draws on: that of the table's load; null when
    // that load did not succeed.
    const HandPairing* handPairing() const;

    // What the exports write: the table's edits and the Textures tab's pairs
    // as texture edits. A texture left out (its image cannot be read or its
    // format refuses it) is told in a warning box first; the export goes on
    // without it.
    EditList editsToWrite();

    // Generate EMIP and Write Bundle are enabled together: every change of
    // their state goes through here.
    void setExportsEnabled(bool enabled);

    // The donor's file name, or the new mech's bundle name when the bundle is
    // renamed, in the folder last used for a bundle or the opened job's
    // (else the Browse folder); only the file name when that would be an
    // input itself.
    QString proposedBundlePath() const;
    // "donor bundle" or "parts bundle" when `path` names that input of the
    // table's load, by whatever path; empty otherwise.
    QString inputBundleAt(const QString& path) const;
    void startBundleWrite(const QString& outPath);
    void showBundleProgress(const QString& stage, int permille);
    void bundleWriteFinished();
    // Stops a running bundle write, waits for its thread and logs its end.
    void endBundleWrite();

    std::unique_ptr<Ui_EmipGeneUi> m_ui;
    QApplication& m_app;
    QPointer<QProgressDialog> m_progressDialog;
    GrfwLogger& m_logger;
    QString m_lastDir;
    QString m_bundleDir;
    // The running bundle write, a child of the window; null when none runs.
    BundleWriteJob* m_bundleWrite = nullptr;
    // The running mesh export, a child of the window; null when none runs.
    MeshExportJob* m_meshExport = nullptr;
    // Export Meshes' entries: every mesh of a side, and the selected rows'.
    QList<QAction*> m_exportAllMeshes;
    QList<QAction*> m_exportSelectedMeshes;
    // The File menu's Export Textures, enabled with the Textures tab's button.
    QAction* m_exportTextures = nullptr;
    RemapTableModel* m_dataModel = nullptr;
    RemapProxyModel* m_proxyModel = nullptr;
    PairPreview* m_pairPreview = nullptr;
    // The Textures tab's pairing, which the exports write with the edits.
    TextureTableModel* m_textureModel = nullptr;
    TexturePanel* m_texturePanel = nullptr;
    LeftOutPanel* m_leftOutPanel = nullptr;
    // A child of the window.
    LoadController* m_loads = nullptr;
    Dialogs m_dialogs = Dialogs::native();
    // Where the form is remembered between runs; none in tests that do not
    // ask for it.
    QSettings* m_settings = nullptr;
    // The load that made the table; none before the first load that reached
    // its remap stage.
    std::optional<LoadSession> m_session;
    // Whether the latest load succeeded: only then can the table be exported.
    bool m_lastLoadSucceeded = false;
    // The texture edits of the running bundle write, for its success box.
    qsizetype m_bundleTextures = 0;
    QUndoStack* m_undoStack = nullptr;
    bool m_debugMode = false;
    // The job's file; empty for one never saved.
    QString m_jobPath;
    // The job being opened, until its load has given its result.
    std::optional<Job> m_openingJob;
    // The bundle name the job opened last renames, for a job saved before
    // any load has named the donor.
    QString m_jobRenamedFrom;
    // The outputs written last (or those of the job opened), which the save
    // dialogs propose and the job keeps.
    QString m_packageFile;
    QString m_bundleFile;
    // The saved state: the form's job and its New mech name text (a name
    // can be typed before a load gives the name it replaces), whether the
    // saved table had changes by hand, and whether a load has since replaced
    // that table with one of none.
    Job m_savedForm;
    QString m_savedMechName;
    bool m_savedHandChanges = false;
    bool m_tableReplaced = false;
    QMenu* m_recentJobs = nullptr;
};
