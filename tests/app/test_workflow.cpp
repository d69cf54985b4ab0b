// The load and export workflow of the main window, driven through its
// buttons with the worker thread running for real. Dialogs are answered
// through the window's Dialogs seam; results of the worker are awaited by
// running the event loop until they arrive.
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QUndoStack>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QTableView>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>
#include <QThread>
#include <QtEndian>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "app/graftwell.h"
#include "cairn/bundle_rename.hpp"
#include "cairn/environment.hpp"
#include "fixtures/mech_demo.hpp"
#include "fixtures/texture_fixture.hpp"
#include "gltf_file.hpp"
#include "remap/byte_arrays.h"
#include "remap/qt_printers.hpp"
#include "remap/emip_reader.h"
#include "remap/inventory.h"
#include "remap/bk_processor.h"
#include "remap/grfw_logger.h"
#include "remap/mech_rename.h"
#include "window_widgets.hpp"

namespace {

// A message box the window showed.
struct Shown {
    // Which of the three box callbacks was called: "critical", "warning" or "about". The strings
    // are set by the recorder in SetUp.
    QString kind;
    QString title;
    QString text;
    // The cause a failure box gives under its text.
    QString detail = {};
    // Compares all four fields, so an expected box written without a detail also asserts that the
    // window gave none.
    bool operator==(const Shown&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Shown.
// A failed comparison then prints the box's words instead of its raw bytes.
void PrintTo(const Shown& box, std::ostream* out) {
    *out << box.kind.toStdString() << " '" << box.title.toStdString() << "': '" << box.text.toStdString()
         << "' detail '" << box.detail.toStdString() << "'";
}

// Runs the event loop until `done` holds; false when it never did within
// the timeout.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    // The condition is tested before the deadline on each turn, so one that already holds returns
    // true even when no time is left.
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Results of the worker reach the window as queued events, so nothing changes unless
        // events are processed here. The call handles what is pending for up to 20 ms and does not
        // sleep when there is nothing, so the loop polls the condition.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The parts of a written package that the window decides: the donor path,
// the edits' path IDs, and the edit count in the header.
struct Package {
    QString donorPath;
    // Taken from the header alone. The path IDs are collected by walking the entries, so a test
    // can check the two independently.
    quint64 editCount = 0;
    std::vector<qint64> pathIds;
};

// Walks the raw bytes by fixed offsets and length fields, without the package reader the program
// itself has. A file that cannot be opened gives a default Package: empty donor path, count 0, no
// path IDs.
Package readPackage(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // The first 16 bytes are skipped; the donor path starts there as a 16-bit little-endian length
    // followed by that many bytes of UTF-8.
    const char* at = bytes.constData() + 16;
    Package package;
    const int pathLength = qFromLittleEndian<quint16>(at);
    package.donorPath = QString::fromUtf8(at + 2, pathLength);
    // Steps over the length field, the path and 7 more bytes. With a path of 20 bytes the pointer
    // moves 29, from offset 16 to 45.
    at += 2 + pathLength + 7;
    const int nameLength = qFromLittleEndian<quint16>(at);
    // Steps over two length-prefixed strings and one more byte in one go, using the first string's
    // length for both. It therefore lands on the edit count only when the two are equally long:
    // with 5 bytes each the step is 2 * 7 + 1 = 15.
    at += 2 * (2 + nameLength) + 1;
    package.editCount = qFromLittleEndian<quint64>(at);
    at += 8;
    // The entries run to the end of the file, and the loop goes by the bytes rather than by
    // editCount.
    while (at < bytes.constData() + bytes.size()) {
        package.pathIds.push_back(qFromLittleEndian<qint64>(at + 8));
        // An entry takes 38 bytes plus the 32-bit length stored at its offset 30, so one with 100
        // bytes of data puts the next entry 138 bytes on. The path ID sits at offset 8 of the
        // entry.
        at += 38 + qFromLittleEndian<quint32>(at + 30);
    }
    return package;
}

class Workflow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    GrfwLogger logger{dir.filePath("GRFWLog.txt")};
    Graftwell window{*qApp, logger};
    std::vector<Shown> shown;
    QString openAnswer;
    QString saveAnswer;
    QString folderAnswer;
    QStringList saveQuestions;
    // What the question before unsaved changes are lost answers, and the
    // jobs it named.
    Dialogs::SaveChoice saveChoice = Dialogs::SaveChoice::Discard;
    QStringList saveAsked;
    std::vector<LoadResult::Code> results;

    void SetUp() override {
        fixtures::demo_parts_bundle().write(file(fixtures::demo_parts_file).toStdString());
        fixtures::demo_donor_bundle().write(file(fixtures::demo_donor_file).toStdString());
        fixtures::write_file(file(fixtures::demo_blank_file).toStdString(), fixtures::demo_blank_mesh());

        Dialogs answers;
        answers.open = [this](QWidget*, const QString&, const QString&, const QString&) { return openAnswer; };
        answers.save = [this](QWidget* parent, const QString& caption, const QString& start, const QString& filter) {
            EXPECT_EQ(parent, &window);
            saveQuestions << caption + "|" + start + "|" + filter;
            return saveAnswer;
        };
        const auto recorder = [this](const char* kind) {
            return [this, kind](QWidget* parent, const QString& title, const QString& text, const QString& detail) {
                EXPECT_EQ(parent, &window);
                shown.push_back({kind, title, text, detail});
            };
        };
        answers.folder = [this](QWidget*, const QString&, const QString&) { return folderAnswer; };
        answers.askToSave = [this](QWidget* parent, const QString& jobName) {
            EXPECT_EQ(parent, &window);
            saveAsked << jobName;
            return saveChoice;
        };
        answers.critical = recorder("critical");
        answers.warning = recorder("warning");
        answers.about = [record = recorder("about")](QWidget* parent, const QString& title, const QString& text) {
            record(parent, title, text, QString());
        };
        window.setDialogs(answers);
        QObject::connect(&window.worker(), &BkProcessor::BundleLoadDone, &window,
                         [this](const LoadResult& result) { results.push_back(result.code); });
        fillFields(fixtures::demo_parts_file, fixtures::demo_donor_file, fixtures::demo_blank_file);
    }

    // An empty name stays empty instead of becoming a path inside the folder, which lets
    // fillFields clear a field by passing "".
    QString file(const QString& name) const { return name.isEmpty() ? QString() : dir.filePath(name); }

    // Takes names inside the test folder, not full paths. After a load, setting a different path
    // here also marks the table as out of date.
    void fillFields(const QString& parts, const QString& donor, const QString& blank) {
        child<QLineEdit>(window, "lineEdit_parts")->setText(file(parts));
        child<QLineEdit>(window, "lineEdit_donorBundle")->setText(file(donor));
        child<QLineEdit>(window, "lineEdit_blankData")->setText(file(blank));
    }

    // Presses Load Assets and waits until the window has handled the result.
    void load() {
        // Counting from the present size keeps results of earlier loads from ending the wait at
        // once.
        const size_t before = results.size();
        // Emits the signal directly instead of clicking, so the window's handler runs even if the
        // button is disabled or the window was never shown.
        emit child<QPushButton>(window, "pushButton_load")->pressed();
        ASSERT_TRUE(waitUntil([&] { return results.size() > before; }));
    }

    // The answer has to be set before the press, because the save dialog is asked for while the
    // signal is being handled. The export is finished when the press returns, so tests look at the
    // boxes and files straight afterwards, without waiting.
    void exportTo(const QString& path) {
        saveAnswer = path;
        emit child<QPushButton>(window, "pushButton_export")->pressed();
    }

    QTableView* view() const { return child<QTableView>(window, "tableView"); }

    // The position of the donor mesh's edit in the table's edit list.
    int positionOf(const QString& donor) const {
        for (int at = 0; at < window.editList().edits.size(); ++at)
            if (window.editList().edits[at].donorName == donor) return at;
        ADD_FAILURE() << "no edit of " << donor.toStdString();
        return -1;
    }

    // Opens a job through the File menu and waits for its load's result.
    void openJobFromMenu(const QString& path) {
        const size_t before = results.size();
        openAnswer = path;
        child<QAction>(window, "action_openJob")->trigger();
        ASSERT_TRUE(waitUntil([&] { return results.size() > before && !window.loadRunning(); }));
        QCoreApplication::processEvents();
    }

    QByteArray bytesOf(const QString& path) const {
        QFile read(path);
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }

    // Donor names as displayed, top to bottom, each with its row label.
    QStringList displayedRows() const {
        // Reads through the view's model, so the order is the sorted one. The label is the edit's
        // position in the edit list and not the row number: the first row of a fresh load reads
        // "11:oldmech_searchlight".
        QStringList rows;
        for (int row = 0; row < view()->model()->rowCount(); ++row)
            rows << view()->model()->headerData(row, Qt::Vertical).toString() + ":" +
                        view()->model()->index(row, 0).data().toString();
        return rows;
    }

    QStringList logText() const {
        // Opened anew for each call, so it holds what has been written up to now. An entry of
        // several lines becomes several list elements, which the failure tests use to look at the
        // line after a heading.
        QFile log(dir.filePath("GRFWLog.txt"));
        log.open(QIODevice::ReadOnly);
        return QString::fromUtf8(log.readAll()).split('\n');
    }
};

// The demo's edits as the table first shows them: descending by donor name,
// each labelled with its edit-list position.
const QStringList demoRowsDescending{"11:oldmech_searchlight",
                                     "14:oldmech_right_torso_missile_bh2",
                                     "8:oldmech_right_leg_dmg",
                                     "13:oldmech_right_arm_gun_bh1",
                                     "6:oldmech_right_arm_dmg",
                                     "7:oldmech_left_leg",
                                     "12:oldmech_left_arm_laser_eh1",
                                     "5:oldmech_left_arm_explode",
                                     "4:oldmech_left_arm",
                                     "1:oldmech_head_dmg",
                                     "0:oldmech_head",
                                     "9:oldmech_centre_torso_explode",
                                     "3:oldmech_centre_torso_dmg",
                                     "2:oldmech_centre_torso",
                                     "10:oldmech_antenna"};

}  // namespace

TEST_F(Workflow, LoadWithAnEmptyBundleFieldDoesNothing) {
    // Round 0 clears the parts field and round 1 the donor field. The blank mesh field stays
    // filled, since it is the optional one.
    for (int empty = 0; empty < 2; ++empty) {
        SCOPED_TRACE(empty);
        fillFields(empty == 0 ? "" : fixtures::demo_parts_file, empty == 1 ? "" : fixtures::demo_donor_file,
                   fixtures::demo_blank_file);
        emit child<QPushButton>(window, "pushButton_load")->pressed();
        EXPECT_FALSE(window.loadRunning());
        EXPECT_EQ(window.progressDialog(), nullptr);
    }
    // Gives a result or a box that was queued after all the chance to arrive before the lists are
    // checked for emptiness.
    QCoreApplication::processEvents();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(shown.empty());
}

// With a blank mesh file and, the field being optional, without one: then
// the same donor meshes are blanked with blanks generated from themselves.
TEST_F(Workflow, SuccessfulLoadFillsTheSortedTableAndEnablesExport) {
    struct Case {
        QString blankFile;
        QString blankedAs;
    };
    for (const Case& c : {Case{fixtures::demo_blank_file, "Blanked"}, Case{"", "Blanked (generated)"}}) {
        SCOPED_TRACE(c.blankedAs.toStdString());
        fillFields(fixtures::demo_parts_file, fixtures::demo_donor_file, c.blankFile);
        // Disabled by hand so that the check after the load proves that this load enabled it; in
        // the second round it would otherwise still be enabled from the first.
        child<QPushButton>(window, "pushButton_export")->setEnabled(false);
        load();
        EXPECT_EQ(results.back(), LoadResult::Success);
        EXPECT_TRUE(shown.empty());
        EXPECT_TRUE(child<QPushButton>(window, "pushButton_export")->isEnabled());
        EXPECT_EQ(window.editList().edits.size(), 15);
        EXPECT_EQ(displayedRows(), demoRowsDescending);

        // Collects the donor names whose second column shows the expected kind of blank. They come
        // in display order, hence descending by name.
        QStringList blanked;
        for (int row = 0; row < view()->model()->rowCount(); ++row)
            if (view()->model()->index(row, 1).data().toString() == c.blankedAs)
                blanked << view()->model()->index(row, 0).data().toString();
        EXPECT_EQ(blanked, (QStringList{"oldmech_searchlight", "oldmech_centre_torso_explode", "oldmech_antenna"}));
    }
}

TEST_F(Workflow, BusyDialogShowsEachProgressTextInOrderAndIsNewForEveryLoad) {
    QStringList labels;
    // Queued after the window's own handler, so it sees the label it set.
    QObject::connect(&window.worker(), &BkProcessor::BkUpdate, &window,
                     [&] { labels << window.progressDialog()->labelText(); });
    QProgressDialog* first = nullptr;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        labels.clear();
        const size_t before = results.size();
        emit child<QPushButton>(window, "pushButton_load")->pressed();
        QProgressDialog* dialog = window.progressDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_NE(dialog, first);
        first = dialog;
        EXPECT_EQ(dialog->parent(), &window);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->windowTitle(), "Loading Data");
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        // A busy indicator: a range of 0 to 0 shows no value.
        EXPECT_EQ(dialog->maximum(), 0);
        EXPECT_TRUE(dialog->findChildren<QPushButton*>().isEmpty());
        labels << dialog->labelText();
        ASSERT_TRUE(waitUntil([&] { return results.size() > before; }));
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(labels, (QStringList{"Loading Bundle...", "Loading Parts Bundle...", "Loading Donor Bundle...",
                                       "Calculating Remap"}));
    }
    EXPECT_EQ(results, (std::vector<LoadResult::Code>{LoadResult::Success, LoadResult::Success}));
    EXPECT_EQ(displayedRows(), demoRowsDescending);
}

// Each box keeps its title, names the cause in plain words and says where
// the log is.
TEST_F(Workflow, EachFailureShowsItsMessageAndKeepsTheEditListFromBefore) {
    const auto writeText = [this](const char* name, std::string_view text) {
        fixtures::write_file(file(name).toStdString(), cairn::Bytes(text.begin(), text.end()));
    };
    writeText("notes.txt", "README: not a bundle");
    writeText("picture.png", std::string_view("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    writeText("empty.dat", "");
    QFile donor(file(fixtures::demo_donor_file));
    ASSERT_TRUE(donor.open(QIODevice::ReadOnly));
    const QByteArray half = donor.read(donor.size() / 2);
    writeText("cut short.bundle", std::string_view(half.constData(), size_t(half.size())));
    ASSERT_TRUE(QDir(dir.path()).mkdir("a folder"));
    const QString whereTheLogIs = "The log " + QDir::toNativeSeparators(logger.filePath()) + " holds the details.";
    const QString loadFailed = "Bundles could not be loaded. " + whereTheLogIs;
    const QString partsFailed =
        "Parts bundle failed to load, please ensure, the selected bundle exists and is an assetbundle";
    const QString donorFailed = "Donor bundle could not be loaded\n" + whereTheLogIs;
    struct Case {
        const char* what;
        QString parts, donor, blank;
        LoadResult::Code code;
        Shown message;
    };
    const Case cases[] = {
        {"blank mesh missing",
         fixtures::demo_parts_file,
         fixtures::demo_donor_file,
         "missing.dat",
         LoadResult::Failed,
         {"critical", "Failed to Load Bundles", loadFailed,
          "Cannot read the blank mesh file '" + file("missing.dat") + "': file not found"}},
        {"blank mesh empty",
         fixtures::demo_parts_file,
         fixtures::demo_donor_file,
         "empty.dat",
         LoadResult::Failed,
         {"critical", "Failed to Load Bundles", loadFailed,
          "The blank mesh file '" + file("empty.dat") +
              "' is empty; choose a file that holds one serialized Mesh (graftwell-cli blank writes one from the "
              "donor bundle)"}},
        {"parts bundle missing",
         "missing.bundle",
         fixtures::demo_donor_file,
         fixtures::demo_blank_file,
         LoadResult::PartsFailed,
         {"warning", "Failed to load parts bundle", partsFailed, file("missing.bundle") + ": file not found"}},
        {"parts bundle a folder",
         "a folder",
         fixtures::demo_donor_file,
         fixtures::demo_blank_file,
         LoadResult::PartsFailed,
         {"warning", "Failed to load parts bundle", partsFailed, file("a folder") + ": not a regular file"}},
        {"donor a text file",
         fixtures::demo_parts_file,
         "notes.txt",
         fixtures::demo_blank_file,
         LoadResult::DonorFailed,
         {"warning", "Could not load donor bundle", donorFailed,
          file("notes.txt") + ": not an asset bundle: it starts with 'README: '"}},
        {"donor a picture",
         fixtures::demo_parts_file,
         "picture.png",
         fixtures::demo_blank_file,
         LoadResult::DonorFailed,
         {"warning", "Could not load donor bundle", donorFailed,
          file("picture.png") + ": not an asset bundle: it starts with '\\x89PNG\\x0d\\x0a\\x1a\\x0a'"}},
        {"donor empty",
         fixtures::demo_parts_file,
         "empty.dat",
         fixtures::demo_blank_file,
         LoadResult::DonorFailed,
         {"warning", "Could not load donor bundle", donorFailed, file("empty.dat") + ": the file is empty"}},
        {"donor cut short",
         fixtures::demo_parts_file,
         "cut short.bundle",
         fixtures::demo_blank_file,
         LoadResult::DonorFailed,
         {"warning", "Could not load donor bundle", donorFailed,
          "Bundle '" + file("cut short.bundle") + "' is cut short: " + QLocale(QLocale::English).toString(half.size()) +
              " of " + QLocale(QLocale::English).toString(donor.size()) + " bytes"}},
    };
    // Before any load the table shows the empty start-up edit list.
    const EditList startUp = window.editList();
    EXPECT_EQ(startUp, EditList{});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        fillFields(c.parts, c.donor, c.blank);
        load();
        EXPECT_EQ(results.back(), c.code);
        EXPECT_EQ(shown, std::vector<Shown>{c.message});
        EXPECT_EQ(window.editList(), startUp);
        EXPECT_EQ(view()->model()->rowCount(), 0);
        EXPECT_FALSE(child<QPushButton>(window, "pushButton_export")->isEnabled());
    }

    // After a successful load, a failure leaves that load's edits (with the
    // user's removals) in the table.
    fillFields(fixtures::demo_parts_file, fixtures::demo_donor_file, fixtures::demo_blank_file);
    load();
    view()->selectRow(0);
    view()->actions()[0]->trigger();
    const EditList loaded = window.editList();
    ASSERT_EQ(loaded.edits.size(), 14);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillFields(c.parts, c.donor, c.blank);
        load();
        EXPECT_EQ(results.back(), c.code);
        EXPECT_EQ(window.editList(), loaded);
        EXPECT_EQ(view()->model()->rowCount(), 14);
        EXPECT_FALSE(child<QPushButton>(window, "pushButton_export")->isEnabled());
    }
}

TEST_F(Workflow, LoadPressedDuringALoadBringsBackItsDismissedBusyDialogAndExportWaits) {
    // The result of this load can only be handled while events are processed. None are until the
    // wait further down, so everything checked before it happens during the load, however fast the
    // worker is.
    emit child<QPushButton>(window, "pushButton_load")->pressed();
    QProgressDialog* dialog = window.progressDialog();
    ASSERT_NE(dialog, nullptr);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape hides the dialog without ending the load. sendEvent delivers the key at once, without
    // running the event loop.
    QApplication::sendEvent(dialog, &escape);
    EXPECT_FALSE(dialog->isVisible());

    // The export must give way to the running load before it asks for a path, which the empty
    // saveQuestions shows below.
    exportTo(dir.filePath("during.emip"));
    emit child<QPushButton>(window, "pushButton_load")->pressed();
    // The same dialog is shown again, not a second one on top of it.
    EXPECT_EQ(window.progressDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(saveQuestions.isEmpty());

    ASSERT_TRUE(waitUntil([&] { return !results.empty(); }));
    EXPECT_FALSE(dialog->isVisible());
    // The second press made no request: once the worker has worked through
    // its queue, still only one result has come.
    QMetaObject::invokeMethod(
        &window.worker(), [] {}, Qt::BlockingQueuedConnection);
    // A second result, had there been one, would be queued for the window by now; this delivers it
    // before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(results, std::vector<LoadResult::Code>{LoadResult::Success});
    EXPECT_FALSE(QFile::exists(dir.filePath("during.emip")));
}

// The Outputs fields fill the package's mod texts; a game folder makes the
// recorded donor path relative to it, and one that does not hold the donor
// fails the export with nothing written.
TEST_F(Workflow, ExportRecordsTheModTextsAndTheDonorPathInTheGameFolder) {
    auto* recorded = child<QLabel>(window, "label_recordedDonorPath");
    EXPECT_TRUE(recorded->text().endsWith(file(fixtures::demo_donor_file))) << recorded->text().toStdString();
    load();
    child<QLineEdit>(window, "lineEdit_modName")->setText("Atlas");
    child<QLineEdit>(window, "lineEdit_modAuthor")->setText("Kay");
    child<QLineEdit>(window, "lineEdit_modDescription")->setText("New torso.");
    // The folder that holds the donor is named as the game folder, so the recorded path shrinks to
    // the bare file name.
    child<QLineEdit>(window, "lineEdit_gameFolder")->setText(dir.path());
    // The leading space matters: in a full path the file name would follow a slash, so this fails
    // if the label still shows the absolute path.
    EXPECT_TRUE(recorded->text().endsWith(" " + QString(fixtures::demo_donor_file))) << recorded->text().toStdString();
    exportTo(dir.filePath("mod.emip"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "about");
    // Uses the program's own reader, because the mod texts are compared here and readPackage skips
    // over them.
    EXPECT_EQ(readEmipPackage(dir.filePath("mod.emip")).info,
              (emipformat::PackageInfo{.modName = "Atlas",
                                       .author = "Kay",
                                       .description = "New torso.",
                                       .recordedDonorPath = fixtures::demo_donor_file}));

    shown.clear();
    // This folder is not created. What counts is that the donor's path does not lie under it, and
    // the label says so before any export is tried.
    child<QLineEdit>(window, "lineEdit_gameFolder")->setText(dir.filePath("sub"));
    EXPECT_EQ(recorded->text(), "The donor bundle does not lie inside the game folder.");
    exportTo(dir.filePath("outside.emip"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "critical");
    EXPECT_TRUE(shown[0].text.contains("does not lie inside the game folder")) << shown[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("outside.emip")));
}

// The line under the Outputs names the donor the export writes for: that of
// the latest successful load.
TEST_F(Workflow, RecordedDonorPathFollowsEachLoad) {
    auto* recorded = child<QLabel>(window, "label_recordedDonorPath");
    load();
    ASSERT_TRUE(QFile::copy(file(fixtures::demo_donor_file), file("second donor.bundle")));
    fillFields(fixtures::demo_parts_file, "second donor.bundle", fixtures::demo_blank_file);
    load();
    EXPECT_EQ(results.back(), LoadResult::Success);
    EXPECT_EQ(recorded->text(), "The package records the donor as " + file("second donor.bundle"));
}

TEST_F(Workflow, ExportWritesTheTableAsShownForTheLoadedDonor) {
    // `chosen` is the name given in the save dialog and `written` the name expected on disk.
    struct Case {
        const char* chosen;
        const char* written;
    };
    load();
    // Browse remembers the chosen file's folder for the save dialog.
    openAnswer = "/start/here/blank.dat";
    // The answer is a path that does not exist; the button only has to put it into the field and
    // remember its folder. The field now differs from the loaded input, which would hold back the
    // export.
    emit child<QPushButton>(window, "pushButton_blankSelect")->pressed();
    // Drop the rows labelled 0 (path ID 2) and 9 (path ID 6), picked in
    // display order, one with both cells selected.
    QItemSelectionModel* selection = view()->selectionModel();
    // Rows are found by their label, because sorting separates the row number from the position in
    // the edit list.
    for (int row = 0; row < view()->model()->rowCount(); ++row) {
        const QString label = view()->model()->headerData(row, Qt::Vertical).toString();
        // Only the second cell of this row is selected: a single selected cell is enough for its
        // row to be removed.
        if (label == "9") selection->select(view()->model()->index(row, 1), QItemSelectionModel::Select);
        if (label == "0")
            selection->select(view()->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    view()->actions()[0]->trigger();
    ASSERT_EQ(view()->model()->rowCount(), 13);
    // Browsing changed the blank path; putting it back allows the export.
    child<QLineEdit>(window, "lineEdit_blankData")->setText(file(fixtures::demo_blank_file));

    // The ending is added unless the name already has it in lower case. So "plain" becomes
    // "plain.emip", "ready.emip" stays as it is, and "SHOUT.EMIP" gets a second ending.
    for (const Case& c :
         {Case{"plain", "plain.emip"}, Case{"ready.emip", "ready.emip"}, Case{"SHOUT.EMIP", "SHOUT.EMIP.emip"}}) {
        SCOPED_TRACE(c.chosen);
        shown.clear();
        exportTo(dir.filePath(c.chosen));
        EXPECT_EQ(shown, (std::vector<Shown>{{"about", "Success", "EMIP File written, Apply in UABE"}}));
        EXPECT_EQ(window.statusBar()->currentMessage(),
                  "Wrote the package " + QDir::toNativeSeparators(file(c.written)) + " with 13 edits");
        ASSERT_TRUE(QFile::exists(dir.filePath(c.written)));
        const Package package = readPackage(dir.filePath(c.written));
        EXPECT_EQ(package.donorPath, file(fixtures::demo_donor_file));
        EXPECT_EQ(package.editCount, 13u);
        // The 15 edits without the removed IDs 2 and 6. IDs 14 and 15 never were among the edits,
        // so their absence has nothing to do with the removal.
        EXPECT_EQ(package.pathIds, (std::vector<qint64>{3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18}));
    }
    EXPECT_EQ(saveQuestions.size(), 3);
    EXPECT_EQ(saveQuestions[0], "Save EMIP File|/start/here|UABE Mod Package (*.emip)");
    // Three exports into the test folder have not changed the remembered folder; it is still the
    // one from browsing.
    EXPECT_EQ(window.lastDir(), "/start/here");

    // Removing every row leaves a package without edits.
    view()->selectAll();
    view()->actions()[0]->trigger();
    // An empty table after removals is a valid state: the export stays enabled and writes a
    // package with a count of 0.
    EXPECT_EQ(view()->model()->rowCount(), 0);
    EXPECT_TRUE(child<QPushButton>(window, "pushButton_export")->isEnabled());
    exportTo(dir.filePath("empty.emip"));
    EXPECT_EQ(readPackage(dir.filePath("empty.emip")).editCount, 0u);
    EXPECT_TRUE(readPackage(dir.filePath("empty.emip")).pathIds.empty());
}

// Each change follows an export of the table as it then stood.
TEST_F(Workflow, StatusBarForgetsTheExportOnceTheTableChanges) {
    fixtures::write_file(file("notes.txt").toStdString(), cairn::Bytes{'n', 'o', 't', 'e'});
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"a row removed",
         [&] {
             view()->selectRow(0);
             view()->actions()[0]->trigger();
         }},
        {"the removal undone", [&] { window.undoStack().undo(); }},
        {"a reload", [&] { load(); }},
        {"a failed load",
         [&] {
             fillFields(fixtures::demo_parts_file, "notes.txt", fixtures::demo_blank_file);
             load();
             fillFields(fixtures::demo_parts_file, fixtures::demo_donor_file, fixtures::demo_blank_file);
         }},
    };
    load();
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        exportTo(dir.filePath("mod.emip"));
        ASSERT_TRUE(window.statusBar()->currentMessage().startsWith("Wrote the package "));
        change();
        EXPECT_EQ(window.statusBar()->currentMessage(), "");
    }
}

// A package names one bundle and holds edits for the asset and path IDs of
// the bundle that was loaded: after a load, any change to the form stops the
// export until the form is back to the loaded inputs or the user loads again.
TEST_F(Workflow, InputsChangedAfterALoadMarkTheTableOutOfDateAndHoldTheExport) {
    QLineEdit* donor = child<QLineEdit>(window, "lineEdit_donorBundle");
    QLabel* notice = child<QLabel>(window, "label_inputsChanged");
    QPushButton* exportButton = child<QPushButton>(window, "pushButton_export");
    load();
    // The window is never shown in this test, so isVisible() would be false in any case.
    // isVisibleTo() tells whether the label would appear if the window did.
    EXPECT_FALSE(notice->isVisibleTo(&window));

    struct Case {
        const char* what;
        // Called with true to move the form away from the loaded inputs and with false to bring it
        // back.
        std::function<void(bool changed)> change;
    };
    // The returned function outlives this call, so the field name and the loaded text are captured
    // by value.
    const auto field = [&](const char* name, const QString& loaded) {
        return [=, this](bool changed) { child<QLineEdit>(window, name)->setText(changed ? "/mods/other" : loaded); };
    };
    // Ignores the flag and toggles both times. Two toggles restore the box whatever its first
    // state was, so the same helper serves for ticking and for clearing an option.
    const auto option = [&](const char* name) { return [=, this](bool) { child<QCheckBox>(window, name)->toggle(); }; };
    const Case cases[] = {
        {"retyped donor path", field("lineEdit_donorBundle", file(fixtures::demo_donor_file))},
        {"retyped parts path", field("lineEdit_parts", file(fixtures::demo_parts_file))},
        {"retyped blank path", field("lineEdit_blankData", file(fixtures::demo_blank_file))},
        {"option ticked", option("checkBox_hbsWhy")},
        {"option cleared", option("checkBox_weapons")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change(true);
        EXPECT_TRUE(notice->isVisibleTo(&window));
        EXPECT_EQ(notice->text(), "Inputs changed since the load: press Load Assets");
        EXPECT_FALSE(exportButton->isEnabled());
        // Restoring the old value is enough to lift the hold; no new load is needed.
        c.change(false);
        EXPECT_FALSE(notice->isVisibleTo(&window));
        EXPECT_TRUE(exportButton->isEnabled());
    }

    // Loading the changed inputs makes the table theirs, and the export
    // names the donor of that load.
    const QString otherDonor = dir.filePath("other donor.bundle");
    // The copy has the same contents under another path, so the donor path read from the package
    // can only come from the second load.
    QFile::copy(file(fixtures::demo_donor_file), otherDonor);
    donor->setText(otherDonor);
    load();
    EXPECT_FALSE(notice->isVisibleTo(&window));
    EXPECT_TRUE(exportButton->isEnabled());
    exportTo(dir.filePath("other.emip"));
    EXPECT_EQ(readPackage(dir.filePath("other.emip")).donorPath, otherDonor);
    EXPECT_EQ(window.loadedDonorPath(), otherDonor);
}

TEST_F(Workflow, WarningsOfTheLoadShowInOneLineUnderTheTable) {
    QLabel* line = child<QLabel>(window, "label_warnings");
    EXPECT_FALSE(line->isVisibleTo(&window));
    const QString logPath = QFileInfo(dir.filePath("GRFWLog.txt")).absoluteFilePath();
    struct Case {
        QStringList warnings;
        QString shown;
    };
    // Goes from three warnings to one to none: the singular has its own wording, and the last case
    // shows that the line is hidden again after having been shown.
    const Case cases[] = {
        {{"a", "b", "c"}, "3 warnings: see " + logPath},
        {{"a"}, "1 warning: see " + logPath},
        {{}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warnings.size());
        LoadResult result;
        result.code = LoadResult::Success;
        // A successful result carries an edit list, so an empty one is put in place.
        result.editList.emplace();
        result.warnings = c.warnings;
        // Hands the window a made-up result directly, without the worker, since the number of
        // warnings is all that matters here.
        window.bundleLoadFinished(result);
        EXPECT_EQ(line->isVisibleTo(&window), !c.shown.isEmpty());
        if (!c.shown.isEmpty()) EXPECT_EQ(line->text(), c.shown);
    }
}

// Between the table and the pair preview: the counts line, which follows
// the table, and the meshes in no edit grouped with why.
TEST_F(Workflow, CountsAndMeshesInNoEditShowUnderTheTable) {
    load();
    QLabel* counts = child<QLabel>(window, "label_counts");
    // Replaced and blanked edits add up to the first number, 12 + 3 = 15. Edits and untouched
    // donor meshes together make 15 + 3 = 18, a sum that stays the same through the changes below.
    EXPECT_EQ(counts->text(), "15 edits: 12 replaced, 3 blanked; 0 parts meshes unused; 3 donor meshes untouched");
    const QTreeWidget* tree = child<QTreeWidget>(window, "tree_leftOut");
    // Both groups are present even when one of them is empty.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Parts meshes unused (0)");
    const QTreeWidgetItem* untouched = tree->topLevelItem(1);
    EXPECT_EQ(untouched->text(0), "Donor meshes untouched (3)");
    ASSERT_EQ(untouched->childCount(), 3);
    // The columns are the mesh name, its path ID and the reason it is in no edit.
    EXPECT_EQ((QStringList{untouched->child(2)->text(0), untouched->child(2)->text(1), untouched->child(2)->text(2)}),
              (QStringList{"oldmech_centre_torso_flamer_bh2", "19",
                           "weapon mesh without a replacement: Blank Unmatched Weapons is off"}));
    EXPECT_TRUE(untouched->isExpanded());

    // The lists follow the table: a removed row's donor mesh keeps its data.
    view()->selectRow(0);  // oldmech_searchlight, blanked
    view()->actions()[0]->trigger();
    // The removed blank moves from one side to the other: 14 edits and 4 untouched, still 18.
    EXPECT_EQ(counts->text(), "14 edits: 12 replaced, 2 blanked; 0 parts meshes unused; 4 donor meshes untouched");
    // The group item fetched before the removal is still in use, so the window has to update it in
    // place. The removed row's mesh is added as its fourth child.
    ASSERT_EQ(untouched->childCount(), 4);
    EXPECT_EQ((QStringList{untouched->child(3)->text(0), untouched->child(3)->text(2)}),
              (QStringList{"oldmech_searchlight", "its row was removed from the table: keeps its data"}));

    // A new load shows its own lists.
    child<QCheckBox>(window, "checkBox_weapons")->setChecked(false);
    load();
    // Without weapons 9 + 3 = 12 edits are left, and the 6 untouched donor meshes again bring the
    // sum to 18.
    EXPECT_EQ(counts->text(), "12 edits: 9 replaced, 3 blanked; 3 parts meshes unused; 6 donor meshes untouched");
    EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(2), "weapon part: Import Weapons is off");
}

// What the screen shows of the meshes in no edit is what the panel holds,
// after each change of the table, without a scroll or a click to repaint it.
TEST_F(Workflow, MeshesInNoEditOnScreenFollowEveryTableChange) {
    // Shown before the load, as a user sees it, so that the panel is
    // painted empty first.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Room for every mesh, so that no scroll bar comes or goes to repaint
    // the panel as a side effect.
    child<QSplitter>(window, "splitter_tableAndPreview")->setSizes({100, 400, 100});
    QTreeWidget* tree = child<QTreeWidget>(window, "tree_leftOut");
    EXPECT_GE(tree->columnWidth(0),
              tree->indentation() + tree->fontMetrics().horizontalAdvance(tree->topLevelItem(1)->text(0)))
        << "the empty groups' titles are cut";
    load();
    const auto onScreenIsAsPainted = [&] {
        QTest::qWait(50);
        const QRect area(tree->viewport()->mapTo(&window, QPoint(0, 0)), tree->viewport()->size());
        const QImage onScreen = window.windowHandle()
                                    ->screen()
                                    ->grabWindow(window.winId(), area.x(), area.y(), area.width(), area.height())
                                    .toImage();
        return onScreen == tree->viewport()->grab().toImage().convertToFormat(onScreen.format());
    };
    ASSERT_TRUE(onScreenIsAsPainted());
    // The searchlight (blanked) and the missile (with a replacement) leave a
    // parts mesh unused and two more donor meshes untouched.
    for (const int row : {0, 1})
        view()->selectionModel()->select(view()->model()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view()->actions()[0]->trigger();
    ASSERT_EQ(tree->topLevelItem(1)->text(0), "Donor meshes untouched (5)");
    EXPECT_TRUE(onScreenIsAsPainted());
    window.undoStack().undo();
    ASSERT_EQ(tree->topLevelItem(1)->text(0), "Donor meshes untouched (3)");
    EXPECT_TRUE(onScreenIsAsPainted());
    window.hide();
}

// Opening a named pipe waits for a writer; the load must not wait with it.
TEST_F(Workflow, NamedPipeAsAnyPathFailsTheLoadAtOnce) {
    const QString pipe = dir.filePath("pipe");
    // Nothing in the test opens the pipe for writing, so a plain open for reading would block for
    // good.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    struct Case {
        QString parts, donor, blank;
        LoadResult::Code code;
        // Stands for part of a log line; %1 is replaced by the path of the pipe.
        const char* logged;
    };
    const Case cases[] = {
        {fixtures::demo_parts_file, fixtures::demo_donor_file, "pipe", LoadResult::Failed,
         "FileError: Cannot read the blank mesh file '%1': not a regular file"},
        {"pipe", fixtures::demo_donor_file, fixtures::demo_blank_file, LoadResult::PartsFailed,
         "FileError: Cannot open '%1': not a regular file"},
        {fixtures::demo_parts_file, "pipe", fixtures::demo_blank_file, LoadResult::DonorFailed,
         "FileError: Cannot open '%1': not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        fillFields(c.parts, c.donor, c.blank);
        // load() gives up after its timeout of 20 seconds, so a worker stuck on the pipe shows up
        // as a failure instead of hanging the test.
        load();
        EXPECT_EQ(results.back(), c.code);
        EXPECT_FALSE(logText().filter(QString::fromLatin1(c.logged).arg(pipe)).isEmpty());
    }
}

// The window and graftwell-cli remap run the same load and writer: with the
// default options both give the same package, byte for byte, with the blank
// mesh file and with generated blanks.
TEST_F(Workflow, ExportedPackageIsTheCommandLineToolsPackage) {
    // The second round writes to the same two file names, replacing the packages of the first.
    for (const QString& blank : {QString(fixtures::demo_blank_file), QString()}) {
        SCOPED_TRACE(blank.toStdString());
        fillFields(fixtures::demo_parts_file, fixtures::demo_donor_file, blank);
        load();
        exportTo(dir.filePath("window.emip"));
        QStringList arguments{"remap",
                              "--parts",
                              file(fixtures::demo_parts_file),
                              "--donor",
                              file(fixtures::demo_donor_file),
                              "--out",
                              dir.filePath("cli.emip")};
        if (!blank.isEmpty()) arguments << "--blank" << file(blank);
        // Blocks until the tool has ended and returns its exit code, or a negative value if it
        // could not be started.
        ASSERT_EQ(QProcess::execute(GRAFTWELL_CLI, arguments), 0);
        QFile fromWindow(dir.filePath("window.emip")), fromCli(dir.filePath("cli.emip"));
        ASSERT_TRUE(fromWindow.open(QIODevice::ReadOnly));
        ASSERT_TRUE(fromCli.open(QIODevice::ReadOnly));
        const QByteArray package = fromWindow.readAll();
        // Makes sure that two equally empty packages cannot pass for a match.
        EXPECT_EQ(readPackage(dir.filePath("window.emip")).editCount, 15u);
        // Compares inside EXPECT_TRUE, so a mismatch does not print two whole packages.
        EXPECT_TRUE(package == fromCli.readAll());
    }
}

// Pairing by hand, blanking by hand and Delete in the window give the same
// package, byte for byte, as graftwell-cli remap's --pair and --remove.
TEST_F(Workflow, HandChangesWriteTheSamePackageAsTheCommandLinesPairAndRemove) {
    load();
    window.pairByHand(positionOf("oldmech_antenna"), "newmech_head");
    window.pairByHand(positionOf("oldmech_head"), "Blank");
    const int leftLeg = positionOf("oldmech_left_leg");
    for (int row = 0; row < view()->model()->rowCount(); ++row)
        if (view()->model()->headerData(row, Qt::Vertical).toInt() == leftLeg)
            view()->selectionModel()->select(view()->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    child<QAction>(window, "action_removeSelected")->trigger();
    ASSERT_EQ(window.editList().edits.size(), 14);
    exportTo(dir.filePath("window.emip"));

    ASSERT_EQ(
        QProcess::execute(GRAFTWELL_CLI, {"remap", "--parts", file(fixtures::demo_parts_file), "--donor",
                                          file(fixtures::demo_donor_file), "--blank", file(fixtures::demo_blank_file),
                                          "--pair", "oldmech_antenna=newmech_head", "--pair", "oldmech_head=blank",
                                          "--remove", "oldmech_left_leg", "--out", dir.filePath("cli.emip")}),
        0);
    QFile fromWindow(dir.filePath("window.emip")), fromCli(dir.filePath("cli.emip"));
    ASSERT_TRUE(fromWindow.open(QIODevice::ReadOnly));
    ASSERT_TRUE(fromCli.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fromWindow.readAll() == fromCli.readAll());
}

TEST_F(Workflow, CancelledSaveDialogWritesNothing) {
    load();
    // The empty answer is what the save dialog gives when it is cancelled. It must lead neither to
    // a box nor to a file.
    exportTo(QString());
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(QDir(dir.path()).entryList({"*.emip"}, QDir::Files), QStringList());
}

TEST_F(Workflow, FailingExportSaysSoInABoxAndTheLogAndShowsNoSuccess) {
    struct Case {
        const char* what;
        bool loadFirst;
        QString path;
        QString cause;
    };
    const Case cases[] = {
        {"before the first load", false, dir.filePath("early.emip"),
         "the EMIP package needs the donor asset name, and none is set"},
        {"into a missing folder", true, dir.filePath("no such folder/out.emip"),
         "Cannot write '" + dir.filePath("no such folder/out.emip") + "': cannot create a file in '" +
             dir.filePath("no such folder") + "': No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.loadFirst) load();
        shown.clear();
        exportTo(c.path);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, "critical");
        EXPECT_EQ(shown[0].title, "Failed to write EMIP");
        EXPECT_FALSE(shown[0].text.isEmpty());
        EXPECT_TRUE(shown[0].detail.startsWith(c.cause)) << shown[0].detail.toStdString();
        EXPECT_FALSE(QFile::exists(c.path));
        EXPECT_FALSE(QFile::exists(c.path + ".emip"));

        const QStringList log = logText();
        const int heading = log.lastIndexOf(QRegularExpression("^CRITICAL .*\\) Failed to write EMIP:$"));
        ASSERT_GE(heading, 0);
        EXPECT_TRUE(log[heading + 1].startsWith("CRITICAL"));
        EXPECT_TRUE(log[heading + 1].contains(shown[0].text)) << log[heading + 1].toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList({"*.emip"}, QDir::Files), QStringList());
}

TEST_F(Workflow, ClosingDuringALongLoadStopsItPromptlyAndNoResultArrives) {
    // Many meshes, stored uncompressed: reading them all takes far longer
    // than a stop between two of them.
    fixtures::MechBundle big;
    // Leaving out compression keeps the cost in the number of meshes, and so in the many points
    // between them where the load can stop.
    big.compression = fixtures::CompressionType::NONE;
    for (int i = 0; i < 5000; ++i) big.meshes.push_back({"big_mesh_" + std::to_string(i), {8, 12, 1, 1}});
    big.write(file("big.bundle").toStdString());
    fillFields("big.bundle", "big.bundle", fixtures::demo_blank_file);

    emit child<QPushButton>(window, "pushButton_load")->pressed();
    // Waits for the log to show that the worker has begun. Closing earlier could catch a load that
    // had not started, and the test would prove nothing about stopping one.
    ASSERT_TRUE(waitUntil([&] { return !logText().filter("---- Bundle Loading ----").isEmpty(); }));
    QElapsedTimer closing;
    closing.start();
    // Returns only after the worker's thread has ended, so the time measured covers the stop and
    // the thread can be checked right away.
    window.close();
    EXPECT_LT(closing.elapsed(), 5000);
    EXPECT_TRUE(window.findChild<QThread*>()->isFinished());
    // The load gave up by itself (a terminated thread logs nothing more).
    EXPECT_EQ(logText().filter("Bundle load stopped").size(), 1);
    // Delivers anything still queued for the window, so that a late result or box would be seen.
    QCoreApplication::processEvents();
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(shown.empty());
}

TEST_F(Workflow, HeaderClicksSortAndADonorCellStartsNoEditing) {
    load();
    window.show();
    // Real mouse events need the geometry of a window that is on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QHeaderView* header = view()->horizontalHeader();
    const auto clickTitle = [&](int section) {
        // Clicks 10 pixels inside the section, at half its height, to hit the title and not the
        // edge used for resizing. The event goes to the viewport, which is the part of a header
        // that receives the mouse.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
    };
    const auto firstCell = [&](int column) { return view()->model()->index(0, column).data().toString(); };

    clickTitle(1);  // the other column: ascending
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(firstCell(1), "Blanked");
    clickTitle(1);  // the same column: reversed
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(firstCell(1), "newmech_right_torso_srm_bh2");
    clickTitle(0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(firstCell(0), "oldmech_antenna");
    // The label travels with its edit: the antenna is now in the first row but still carries its
    // edit-list position, 10.
    EXPECT_EQ(view()->model()->headerData(0, Qt::Vertical).toInt(), 10);

    // A donor cell opens no editor; the New Asset cell's opens on a double
    // click (the choices themselves are tried through the window's editor).
    const QRect cell = view()->visualRect(view()->model()->index(2, 0));
    QTest::mouseDClick(view()->viewport(), Qt::LeftButton, {}, cell.center());
    // A cell editor is created as a child of the viewport, so an empty list of children means that
    // none was opened.
    EXPECT_TRUE(view()->viewport()->findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(view()->editTriggers().testFlag(QAbstractItemView::DoubleClicked));
    window.hide();
}

// Generate EMIP and Write Bundle are enabled and disabled together.
TEST_F(Workflow, WriteBundleIsEnabledExactlyWhenGenerateEmipIs) {
    const auto states = [&] {
        return std::pair(child<QPushButton>(window, "pushButton_export")->isEnabled(),
                         child<QPushButton>(window, "pushButton_writeBundle")->isEnabled());
    };
    // Before a load only the agreement of the two buttons is checked, not which state they are in.
    EXPECT_EQ(states().first, states().second);
    fillFields(fixtures::demo_parts_file, "missing.bundle", fixtures::demo_blank_file);
    load();
    EXPECT_EQ(states(), std::pair(false, false));
    fillFields(fixtures::demo_parts_file, fixtures::demo_donor_file, fixtures::demo_blank_file);
    load();
    EXPECT_EQ(states(), std::pair(true, true));
}

// Write Bundle off the GUI thread: the busy dialog shows while the window
// goes on handling events, the bundle holds every edit of the table, and the
// box and the log say where it went.
TEST_F(Workflow, WriteBundleWritesTheEditsAsShownAndSaysWhereItWent) {
    load();
    view()->selectRow(0);  // oldmech_searchlight, blanked
    view()->actions()[0]->trigger();
    ASSERT_EQ(window.editList().edits.size(), 14);
    ASSERT_TRUE(QDir(dir.path()).mkdir("game"));
    const QString target = dir.filePath("game/oldmech_donor.bundle");
    saveAnswer = target;
    emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
    ASSERT_TRUE(window.bundleWriteRunning());
    QProgressDialog* dialog = window.progressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Writing Bundle");
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Each stage fills the bar in thousandths.
    EXPECT_EQ(dialog->maximum(), 1000);
    EXPECT_TRUE(dialog->findChildren<QPushButton*>().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !window.bundleWriteRunning(); }));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(shown, (std::vector<Shown>{{"about", "Bundle Written",
                                          "Bundle written to " + target + "\n14 meshes replaced, verified"}}));
    EXPECT_EQ(logText()
                  .filter(QRegularExpression("^INFO .*Bundle written to " + QRegularExpression::escape(target) +
                                             ": 54 objects, 14 replaced, verified$"))
                  .size(),
              1);

    const auto written = Inventory::load(std::make_shared<cairn::FileStream>(target.toStdString()), {});
    QHash<qint64, MeshRecord> byId;
    QStringList names;
    for (const MeshRecord& record : written->records()) {
        byId.insert(record.pathId, record);
        names << record.name;
    }
    for (const MeshEdit& edit : window.editList().edits) {
        SCOPED_TRACE(edit.donorName.toStdString());
        EXPECT_EQ(byId[edit.pathId].bytes, edit.bytes);
        if (edit.partsName) EXPECT_EQ(byId[edit.pathId].name, *edit.partsName);
    }
    EXPECT_TRUE(names.contains("oldmech_searchlight"));  // the removed row stays the donor's
}

// A path may hold what looks like a placeholder; messages show it as it is.
TEST_F(Workflow, PathsHoldingPlaceholdersShowAsTheyAreInTheMessages) {
    load();
    exportTo(dir.filePath("pct%1x%2.emip"));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              "Wrote the package " + QDir::toNativeSeparators(dir.filePath("pct%1x%2.emip")) + " with 15 edits");
    shown.clear();
    saveAnswer = dir.filePath("b%1x%2.bundle");
    emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
    ASSERT_TRUE(waitUntil([&] { return !window.bundleWriteRunning(); }));
    EXPECT_EQ(shown, (std::vector<Shown>{{"about", "Bundle Written",
                                          "Bundle written to " + QDir::toNativeSeparators(saveAnswer) +
                                              "\n15 meshes replaced, verified"}}));
}

// The save dialog proposes the donor's file name in the folder last used,
// never the donor itself; choosing the donor or the parts bundle is refused
// and writes nothing.
TEST_F(Workflow, WriteBundleProposesTheDonorsNameElsewhereAndRefusesTheInputsThemselves) {
    load();
    const auto pressWriteBundle = [&](const QString& answer) {
        saveAnswer = answer;
        emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
        return waitUntil([&] { return !window.bundleWriteRunning(); });
    };
    const QString donor = file(fixtures::demo_donor_file);
    openAnswer = donor;
    emit child<QPushButton>(window, "pushButton_donorSelect")->pressed();
    const std::pair<QString, QString> refused[] = {
        {donor, "is the donor bundle itself"},
        {dir.path() + "/./" + fixtures::demo_donor_file, "is the donor bundle itself"},
        {file(fixtures::demo_parts_file), "is the parts bundle itself"},
    };
    for (const auto& [answer, warning] : refused) {
        SCOPED_TRACE(answer.toStdString());
        shown.clear();
        ASSERT_TRUE(pressWriteBundle(answer));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, "warning");
        EXPECT_TRUE(shown[0].text.contains(warning)) << shown[0].text.toStdString();
    }
    for (const auto& [path, bundle] : {std::pair(donor, fixtures::demo_donor_bundle()),
                                       std::pair(file(fixtures::demo_parts_file), fixtures::demo_parts_bundle())}) {
        QFile input(path);
        ASSERT_TRUE(input.open(QIODevice::ReadOnly));
        const cairn::Bytes original = bundle.bytes();
        EXPECT_TRUE(input.readAll() == byteArrayOf(original));
    }
    EXPECT_EQ(saveQuestions.first(), "Save Patched Bundle|" + QString(fixtures::demo_donor_file) + "|Asset Bundle (*)");

    ASSERT_TRUE(QDir(dir.path()).mkdir("mods"));
    ASSERT_TRUE(pressWriteBundle(dir.filePath("mods/first.bundle")));
    ASSERT_TRUE(pressWriteBundle(QString()));  // cancelled: nothing more
    EXPECT_EQ(saveQuestions.last(),
              "Save Patched Bundle|" + dir.filePath("mods/") + fixtures::demo_donor_file + "|Asset Bundle (*)");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"), QStringList());
}

// A New mech name renames the donor's bundle name: Write Bundle proposes
// it as the file name and writes a bundle that loads beside the donor; the
// package carries the renamed objects and says what only a bundle can
// rename. A name that cannot name a bundle is refused before any dialog.
TEST_F(Workflow, NewMechNameWritesANewMechAndThePackageSaysWhatItCannotRename) {
    QLineEdit* newName = child<QLineEdit>(window, "lineEdit_newMechName");
    QLabel* renamedFrom = child<QLabel>(window, "label_renamedFrom");
    EXPECT_EQ(renamedFrom->text(), "Replaces the donor's bundle name after a load");
    load();
    EXPECT_EQ(renamedFrom->text(), "Replaces chrprfmech_oldmechbase-001");

    newName->setText("mechs/wolf");
    EXPECT_EQ(renamedFrom->text(), "The new name 'mechs/wolf' holds a path separator; a bundle name cannot");
    emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
    exportTo(dir.filePath("refused.emip"));
    ASSERT_EQ(shown.size(), 2u);
    for (const Shown& box : shown) {
        EXPECT_EQ(box.title, "Choose Another Mech Name");
        EXPECT_EQ(box.detail, "The new name 'mechs/wolf' holds a path separator; a bundle name cannot");
    }
    EXPECT_TRUE(saveQuestions.isEmpty());

    shown.clear();
    // The bundle name takes the old one's case.
    newName->setText("chrprfmech_WOLFbase-001");
    EXPECT_EQ(renamedFrom->text(), "chrprfmech_oldmechbase-001 \u2192 chrprfmech_wolfbase-001");
    ASSERT_TRUE(QDir(dir.path()).mkdir("mods"));
    const QString target = dir.filePath("mods/chrprfmech_wolfbase-001");
    saveAnswer = target;
    emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
    ASSERT_TRUE(waitUntil([&] { return !window.bundleWriteRunning(); }));
    EXPECT_TRUE(saveQuestions.last().endsWith("/chrprfmech_wolfbase-001|Asset Bundle (*)"))
        << saveQuestions.last().toStdString();
    const std::string donorFile = fixtures::demo_donor_bundle().asset_name;
    const QString newFile = QString::fromStdString(cairn::renamed_file_name(donorFile, "chrprfmech_wolfbase-001"));
    // The AssetBundle object, and the two streamed textures' stream paths.
    const QString renamed = "Renamed chrprfmech_oldmechbase-001 to chrprfmech_WOLFbase-001: 3 objects, " +
                            QString::fromStdString(donorFile) + " to " + newFile + ", " +
                            QString::fromStdString(donorFile) + ".resS to " + newFile + ".resS";
    EXPECT_EQ(shown,
              (std::vector<Shown>{{"about", "Bundle Written",
                                   "Bundle written to " + target + "\n15 meshes replaced, verified\n" + renamed}}));
    EXPECT_EQ(logText().filter(QRegularExpression("^INFO .*" + QRegularExpression::escape(renamed) + "$")).size(), 1);
    cairn::UnityEnvironment game;
    game.load_beside(std::make_shared<cairn::FileStream>(file(fixtures::demo_donor_file).toStdString()));
    EXPECT_NO_THROW(game.load_beside(std::make_shared<cairn::FileStream>(target.toStdString())));

    shown.clear();
    const QString package = dir.filePath("wolf.emip");
    exportTo(package);
    EXPECT_EQ(
        shown,
        (std::vector<Shown>{{"about", "Success", "EMIP File written, Apply in UABE\n\n" + packageRenameNotice()}}));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              "Wrote the package " + QDir::toNativeSeparators(package) + " with 15 edits and 1 object renamed");
    const EmipPackage written = readEmipPackage(package);
    ASSERT_EQ(written.edits.size(), 16);
    EXPECT_EQ(written.edits.first().typeId, 142);  // the AssetBundle object, path ID 1
}

TEST_F(Workflow, FailingBundleWriteNamesTheCauseInABoxAndTheLog) {
    struct Case {
        const char* what;
        bool loadFirst;
        QString path;
        const char* cause;
    };
    // The case without a load comes first, as the window is shared between the two.
    const Case cases[] = {
        {"before the first load", false, dir.filePath("early.bundle"), "no donor asset file"},
        {"into a missing folder", true, dir.filePath("no such folder/out.bundle"), "no such folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.loadFirst) load();
        shown.clear();
        saveAnswer = c.path;
        emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
        // A write that fails before it starts is not running either, so this covers both early and
        // late failures.
        ASSERT_TRUE(waitUntil([&] { return !window.bundleWriteRunning(); }));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].kind, "critical");
        EXPECT_EQ(shown[0].title, "Failed to Write Bundle");
        EXPECT_TRUE(shown[0].text.contains(c.cause)) << shown[0].text.toStdString();
        EXPECT_TRUE(shown[0].detail.contains(c.cause)) << shown[0].detail.toStdString();
        EXPECT_FALSE(QFile::exists(c.path));

        const QStringList log = logText();
        const int heading = log.lastIndexOf(QRegularExpression("^CRITICAL .*\\) Failed to write bundle .*:$"));
        ASSERT_GE(heading, 0);
        EXPECT_TRUE(log[heading + 1].startsWith("CRITICAL"));
    }
}

// A blank mesh file that does not decode as the donor's meshes (here the
// parts bundle itself) marks each blanked row with its warning, and Write
// Bundle refuses the blanks, naming the first one, and writes nothing.
TEST_F(Workflow, AWrongBlankFileMarksTheBlankedRowsAndItsBundleWriteIsRefused) {
    fillFields(fixtures::demo_parts_file, fixtures::demo_donor_file, fixtures::demo_parts_file);
    load();
    QStringList marked;
    const QAbstractItemModel* model = view()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex newAsset = model->index(row, 1);
        if (newAsset.data(Qt::DecorationRole).value<QIcon>().isNull()) continue;
        marked << model->index(row, 0).data().toString() + ":" + newAsset.data().toString();
        EXPECT_TRUE(newAsset.data(Qt::ToolTipRole).toString().contains("does not decode whole as a Mesh"))
            << newAsset.data(Qt::ToolTipRole).toString().toStdString();
    }
    EXPECT_EQ(marked, (QStringList{"oldmech_searchlight:Blanked", "oldmech_centre_torso_explode:Blanked",
                                   "oldmech_antenna:Blanked"}));

    const QString target = dir.filePath("patched.bundle");
    saveAnswer = target;
    emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
    ASSERT_TRUE(waitUntil([&] { return !window.bundleWriteRunning(); }));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "critical");
    EXPECT_EQ(shown[0].title, "Failed to Write Bundle");
    EXPECT_TRUE(shown[0].text.contains("The new data of mesh 'oldmech_centre_torso_explode' (path ID 6) in '" +
                                       QString::fromStdString(fixtures::demo_donor_bundle().asset_name) +
                                       "' does not decode by the donor's type tree: "))
        << shown[0].text.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"), QStringList());
}

// Closing the window while a bundle is written stops the write: nothing is
// left where the bundle would have gone, and the log says it stopped.
TEST_F(Workflow, ClosingDuringABundleWriteStopsItAndLeavesNothingBehind) {
    // A large stored resource of noise: compressing it takes far longer
    // than a stop between two pieces of it.
    fixtures::MechBundle big;
    big.compression = fixtures::CompressionType::NONE;
    big.meshes.push_back({"big_mesh", {8, 12, 1, 1}});
    cairn::Bytes noise(32 << 20);
    std::mt19937 random(1);
    for (std::uint8_t& byte : noise) byte = std::uint8_t(random());
    big.resources.push_back({"CAB-mech.resS", std::move(noise)});
    big.write(file("big.bundle").toStdString());
    fillFields("big.bundle", "big.bundle", fixtures::demo_blank_file);
    load();
    ASSERT_EQ(results.back(), LoadResult::Success);
    // The one bundle on both sides is told at the load, not at the write.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Check the Inputs");
    shown.clear();

    saveAnswer = dir.filePath("out.bundle");
    emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
    ASSERT_TRUE(window.bundleWriteRunning());
    window.close();
    EXPECT_FALSE(window.bundleWriteRunning());
    EXPECT_FALSE(QFile::exists(saveAnswer));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp"), QStringList());
    EXPECT_EQ(logText().filter("stopped, nothing written").size(), 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.empty());
}

// Hand pairs, blanks, removals and bringing rows back, each undone and
// redone, end in a package that holds exactly the table's edits.
// The window goes while it is shown with a New Asset list open (at the
// fixture's end): the table must not read the edits after they are gone.
TEST_F(Workflow, WindowDestroyedWithACellEditorOpenLeavesCleanly) {
    load();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Opens the New Asset cell of the last row and leaves it open; the test ends without closing
    // it.
    view()->edit(view()->model()->index(view()->model()->rowCount() - 1, 1));
    // Without an open list the window's destruction would not exercise the case at all.
    ASSERT_NE(view()->viewport()->findChild<QComboBox*>("comboBox_newAsset"), nullptr);
}

TEST_F(Workflow, HandChangesUndoRedoAndRestoreEndInThePackageAsTheTableShowsIt) {
    load();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const EditList loaded = window.editList();
    const auto rowOf = [&](int position) {
        for (int row = 0; row < view()->model()->rowCount(); ++row)
            if (view()->model()->headerData(row, Qt::Vertical).toInt() == position) return row;
        ADD_FAILURE() << "no row labelled " << position;
        return -1;
    };
    // Opens the New Asset editor of an edit-list position and commits `choice`.
    const auto choose = [&](int position, const QString& choice) {
        const QModelIndex cell = view()->model()->index(rowOf(position), 1);
        view()->edit(cell);
        auto* box = view()->viewport()->findChild<QComboBox*>("comboBox_newAsset");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->itemText(0), "Blank");
        EXPECT_EQ(box->count(), 1 + 9);  // "Blank" and the demo's nine parts meshes
        box->setCurrentText(choice);
        emit view()->itemDelegateForColumn(1)->commitData(box);
        emit view()->itemDelegateForColumn(1)->closeEditor(box);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const auto positionOf = [&](const QString& donor) {
        for (int at = 0; at < window.editList().edits.size(); ++at)
            if (window.editList().edits[at].donorName == donor) return at;
        return -1;
    };
    const int antenna = positionOf("oldmech_antenna"), head = positionOf("oldmech_head");
    const MeshEdit& headEdit = loaded.edits[head];
    ASSERT_TRUE(headEdit.partsName.has_value());

    // The antenna gets the head's parts mesh, the head the blank.
    choose(antenna, *headEdit.partsName);
    choose(head, "Blank");
    const MeshEdit& paired = window.editList().edits[antenna];
    EXPECT_EQ(paired.partsName, headEdit.partsName);
    EXPECT_EQ(paired.bytes, headEdit.bytes);
    EXPECT_EQ(paired.pathId, loaded.edits[antenna].pathId);
    EXPECT_EQ(paired.reason, "paired by hand");
    EXPECT_TRUE(paired.handMade);
    const MeshEdit& blanked = window.editList().edits[head];
    EXPECT_FALSE(blanked.partsName.has_value());
    EXPECT_EQ(blanked.reason, "blanked by hand");
    const cairn::Bytes blankBytes = fixtures::demo_blank_mesh();
    EXPECT_EQ(blanked.bytes, byteArrayOf(blankBytes));
    EXPECT_TRUE(view()->model()->index(rowOf(head), 0).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(logText().filter("'oldmech_antenna'").filter(*headEdit.partsName).size(), 1);

    // Delete removes the two selected rows as one step.
    QApplication::setActiveWindow(&window);
    view()->setFocus();
    view()->selectionModel()->select(view()->model()->index(rowOf(2), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view()->selectionModel()->select(view()->model()->index(rowOf(3), 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(view(), Qt::Key_Delete);
    ASSERT_EQ(window.editList().edits.size(), loaded.edits.size() - 2);
    const EditList changed = window.editList();

    // Ctrl+Z three times undoes all three steps; Ctrl+Shift+Z and Ctrl+Y redo.
    for (int i = 0; i < 3; ++i) QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(window.editList(), loaded);
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(window.editList(), changed);

    // Restore Removed Rows brings the two back in their places, the hand
    // changes staying; undo takes them out again.
    child<QAction>(window, "action_restoreRemoved")->trigger();
    EditList expected = loaded;
    expected.edits[antenna] = window.editList().edits[antenna];
    expected.edits[head] = window.editList().edits[head];
    EXPECT_EQ(window.editList(), expected);
    window.undoStack().undo();
    EXPECT_EQ(window.editList(), changed);
    window.undoStack().redo();

    exportTo(dir.filePath("hand.emip"));
    const EmipPackage package = readEmipPackage(dir.filePath("hand.emip"));
    QHash<qint64, QByteArray> written, shownBytes;
    for (const EmipEdit& edit : package.edits) written.insert(edit.pathId, edit.data);
    for (const MeshEdit& edit : expected.edits) shownBytes.insert(edit.pathId, edit.bytes);
    EXPECT_EQ(package.edits.size(), expected.edits.size());
    EXPECT_EQ(written, shownBytes);

    // A new load clears the steps.
    load();
    EXPECT_EQ(window.undoStack().count(), 0);
    EXPECT_EQ(window.editList(), loaded);
    window.hide();
}

// Restore Removed Rows brings each row back as it was when it was removed:
// paired by hand if it was, as loaded if its hand change had been undone.
TEST_F(Workflow, RestoredRowsComeBackAsTheyWereRemoved) {
    load();
    const EditList loaded = window.editList();
    int antenna = -1, head = -1;
    for (int at = 0; at < loaded.edits.size(); ++at) {
        if (loaded.edits[at].donorName == "oldmech_antenna") antenna = at;
        if (loaded.edits[at].donorName == "oldmech_head") head = at;
    }
    ASSERT_GE(antenna, 0);
    ASSERT_GE(head, 0);
    const auto removeEdits = [&](QList<int> positions) {
        view()->clearSelection();
        for (int row = 0; row < view()->model()->rowCount(); ++row)
            if (positions.contains(view()->model()->headerData(row, Qt::Vertical).toInt()))
                view()->selectionModel()->select(view()->model()->index(row, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        view()->actions()[0]->trigger();
    };
    window.pairByHand(antenna, *loaded.edits[head].partsName);
    window.pairByHand(head, "Blank");
    window.undoStack().undo();  // the head is as loaded again
    const MeshEdit paired = window.editList().edits[antenna];
    ASSERT_TRUE(paired.handMade);
    removeEdits({antenna, head});
    ASSERT_EQ(window.editList().edits.size(), loaded.edits.size() - 2);

    child<QAction>(window, "action_restoreRemoved")->trigger();
    EditList expected = loaded;
    expected.edits[antenna] = paired;
    EXPECT_EQ(window.editList(), expected);
    exportTo(dir.filePath("restored.emip"));
    for (const EmipEdit& edit : readEmipPackage(dir.filePath("restored.emip")).edits)
        if (edit.pathId == paired.pathId) EXPECT_EQ(edit.data, paired.bytes);
}

// Without a blank mesh file, a blank chosen by hand is generated from the
// donor mesh, as the rules' blanks are.
TEST_F(Workflow, BlankByHandWithoutABlankFileIsGeneratedFromTheDonorMesh) {
    fillFields(fixtures::demo_parts_file, fixtures::demo_donor_file, "");
    load();
    // Finds the first edit with a generated blank and the first one with a parts mesh; -1 means
    // none was found.
    int generated = -1, paired = -1;
    for (int at = 0; at < window.editList().edits.size(); ++at) {
        const MeshEdit& edit = window.editList().edits[at];
        if (edit.generatedBlank && generated < 0) generated = at;
        if (edit.partsName && paired < 0) paired = at;
    }
    ASSERT_GE(generated, 0);
    ASSERT_GE(paired, 0);
    // Calls the window directly instead of going through the cell editor, with the same text that
    // the editor's first entry has.
    window.pairByHand(paired, "Blank");
    const MeshEdit& blanked = window.editList().edits[paired];
    EXPECT_EQ(blanked.newName(), "Blanked (generated)");
    EXPECT_FALSE(blanked.bytes.isEmpty());
    EXPECT_NE(blanked.bytes, window.editList().edits[generated].bytes);  // each donor mesh its own blank
    EXPECT_TRUE(shown.empty());
}

// While the filter narrows the table, what acts on the selection acts on the
// rows shown, and the counts still count the whole edit list.
TEST_F(Workflow, FilterNarrowsTheRowsAndWhatActsOnTheSelectionActsOnTheShownRows) {
    load();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* filter = child<QLineEdit>(window, "lineEdit_filter");
    EXPECT_EQ(filter->placeholderText(), "Filter by donor or new mesh name");
    EXPECT_TRUE(filter->isClearButtonEnabled());
    QLabel* counts = child<QLabel>(window, "label_counts");
    const QString allCounted = counts->text();

    // The current, selected row leaves with the filter: the preview shows
    // no pair, and Delete removes nothing.
    view()->selectRow(0);  // oldmech_searchlight
    ASSERT_TRUE(child<QLabel>(window, "label_donorMesh")->text().contains("searchlight"));
    QTest::keyClicks(filter, "LEFT_ARM");
    EXPECT_EQ(displayedRows(),
              (QStringList{"12:oldmech_left_arm_laser_eh1", "5:oldmech_left_arm_explode", "4:oldmech_left_arm"}));
    EXPECT_EQ(counts->text(), allCounted);
    EXPECT_FALSE(child<QLabel>(window, "label_donorMesh")->text().contains("searchlight"));
    QApplication::setActiveWindow(&window);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Delete);
    EXPECT_EQ(window.editList().edits.size(), 15);

    // A row chosen in the filtered table is the edit paired by hand.
    view()->setCurrentIndex(view()->model()->index(1, 1));
    view()->edit(view()->currentIndex());
    auto* box = view()->viewport()->findChild<QComboBox*>("comboBox_newAsset");
    ASSERT_NE(box, nullptr);
    box->setCurrentText("newmech_head");
    emit view()->itemDelegateForColumn(1)->commitData(box);
    emit view()->itemDelegateForColumn(1)->closeEditor(box);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.editList().edits[5].partsName, "newmech_head");
    EXPECT_EQ(child<QLabel>(window, "label_donorMesh")->text(), "Donor: oldmech_left_arm_explode");

    // Select All and Delete remove the shown rows only.
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view(), Qt::Key_Delete);
    ASSERT_EQ(window.editList().edits.size(), 12);
    for (const MeshEdit& edit : window.editList().edits) EXPECT_FALSE(edit.donorName.contains("left_arm"));
    EXPECT_TRUE(counts->text().startsWith("12 edits:")) << counts->text().toStdString();

    // Cleared, the filter shows every row again; undo brings the removed
    // ones back.
    filter->clear();
    EXPECT_EQ(view()->model()->rowCount(), 12);
    window.undoStack().undo();
    EXPECT_EQ(view()->model()->rowCount(), 15);
}

// A copy of a fixture texture's pixels as a QImage.
QImage imageOf(const fixtures::MechTexture& texture) {
    return QImage(texture.rgba.data(), int(texture.width), int(texture.height), int(texture.width * 4),
                  QImage::Format_RGBA8888)
        .copy();
}

// The Textures tab over the demo donor's two streamed textures and a folder
// of three images: the body colour pairs by name, the others are listed
// with why; a hand change shares the table's undo stack, and Export
// Textures writes the donor's images as PNG files.
TEST_F(Workflow, TexturesTabPairsByNameChangesByHandUndoablyAndExportsTheDonorsTextures) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("textures"));
    for (const fixtures::MechTexture& image : fixtures::demo_texture_images())
        ASSERT_TRUE(imageOf(image).save(dir.filePath("textures/" + QString::fromStdString(image.name) + ".png")));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGBA8888).save(dir.filePath("textures/skin.png")));
    child<QLineEdit>(window, "lineEdit_textures")->setText(dir.filePath("textures"));
    load();

    QTableView* textures = child<QTableView>(window, "tableView_textures");
    QAbstractItemModel* model = textures->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), "oldmech_body_albedo");
    EXPECT_EQ(model->index(0, 1).data().toString(), "RGBA32");
    EXPECT_EQ(model->index(0, 2).data().toString(), "32 × 32, 1 mip, streamed");
    EXPECT_EQ(model->index(0, 3).data().toString(), "newmech_body_albedo.png");
    EXPECT_EQ(model->index(1, 0).data().toString(), "oldmech_body_normal");
    EXPECT_EQ(model->index(1, 3).data().toString(), "None");
    for (const int row : {0, 1})
        EXPECT_FALSE(model->index(row, 0).data(Qt::DecorationRole).value<QPixmap>().isNull()) << row;
    EXPECT_FALSE(model->index(0, 3).data(Qt::DecorationRole).value<QPixmap>().isNull());
    EXPECT_EQ(child<QLabel>(window, "label_textureCounts")->text(), "1 of 2 donor textures replaced; 2 images unused");
    EXPECT_EQ(child<QLabel>(window, "label_unpairedImages")->text(),
              "Images not used: newmech_glow.png: no donor texture named …_glow; skin.png: no underscore in its name");

    // A mesh change, then the texture's image changed through its editor:
    // one Undo takes back the texture's change, the next the mesh's.
    window.pairByHand(0, "Blank");
    textures->edit(model->index(0, 3));
    auto* box = textures->viewport()->findChild<QComboBox*>("comboBox_newAsset");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->itemText(0), "None");
    EXPECT_EQ(box->count(), 1 + 3);
    box->setCurrentText("skin.png");
    emit textures->itemDelegateForColumn(3)->commitData(box);
    emit textures->itemDelegateForColumn(3)->closeEditor(box);
    EXPECT_EQ(window.texturePairing().textures[0].image, dir.filePath("textures/skin.png"));
    EXPECT_TRUE(model->index(0, 3).data(Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(child<QLabel>(window, "label_unpairedImages")->text(),
              "Images not used: newmech_body_albedo.png: oldmech_body_albedo takes skin.png; newmech_glow.png: no "
              "donor texture named …_glow");
    window.undoStack().undo();
    EXPECT_EQ(window.texturePairing().textures[0].image, dir.filePath("textures/newmech_body_albedo.png"));
    EXPECT_TRUE(window.editList().edits[0].partsName == std::nullopt);
    window.undoStack().undo();
    EXPECT_TRUE(window.editList().edits[0].partsName.has_value());
    window.undoStack().redo();
    window.undoStack().redo();
    EXPECT_EQ(window.texturePairing().textures[0].image, dir.filePath("textures/skin.png"));
    window.chooseTextureImage(0, "None");
    EXPECT_TRUE(window.texturePairing().textures[0].image.isEmpty());

    // Generate EMIP writes the texture's edit beside the meshes'; an image
    // that cannot be read is told first and left out.
    window.chooseTextureImage(0, "newmech_body_albedo.png");
    window.chooseTextureImage(1, "skin.png");
    ASSERT_TRUE(QFile::resize(dir.filePath("textures/skin.png"), 10));
    exportTo(dir.filePath("textured.emip"));
    const Package package = readPackage(dir.filePath("textured.emip"));
    EXPECT_EQ(package.editCount, 16u);
    EXPECT_EQ(package.pathIds.back(), 53);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              "Wrote the package " + dir.filePath("textured.emip") + " with 15 edits and 1 texture");
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2].title, "Check the Textures");
    EXPECT_TRUE(shown[shown.size() - 2].text.contains("'oldmech_body_normal' (path ID 54) is left out"))
        << shown[shown.size() - 2].text.toStdString();

    // Export Textures writes the donor's own images, each named after its
    // texture.
    folderAnswer = dir.filePath("exported");
    ASSERT_TRUE(QDir(dir.path()).mkdir("exported"));
    QPushButton* exportButton = child<QPushButton>(window, "pushButton_exportTextures");
    ASSERT_TRUE(exportButton->isEnabled());
    emit exportButton->pressed();
    for (const fixtures::MechTexture& texture : fixtures::demo_donor_textures()) {
        const QImage exported(dir.filePath("exported/" + QString::fromStdString(texture.name) + ".png"));
        EXPECT_EQ(exported.convertToFormat(QImage::Format_RGBA8888), imageOf(texture)) << texture.name;
    }
    EXPECT_EQ(window.statusBar()->currentMessage(), "Wrote 2 textures as PNG files to " + dir.filePath("exported"));

    // Into a folder that cannot take the file, the box says why; the File
    // menu's entry exports as the button does.
    folderAnswer = dir.filePath("missing");
    QAction* exportAction = child<QAction>(window, "action_exportTextures");
    ASSERT_TRUE(exportAction->isEnabled());
    exportAction->trigger();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().title, "Failed to Export Textures");
    EXPECT_TRUE(shown.back().detail.contains("missing")) << shown.back().detail.toStdString();
}

// Export Meshes writes a side's meshes, all of them or the selected rows',
// off the GUI thread, to a glTF file that the status bar names; the
// entries wait for a load, the selected rows' for a selection, and the
// inputs themselves are never overwritten.
TEST_F(Workflow, ExportMeshesWritesASidesMeshesOrTheSelectedRowsToAGltfFile) {
    const auto action = [&](const char* name) { return child<QAction>(window, name); };
    const char* const entries[] = {"action_exportDonorMeshes", "action_exportPartsMeshes",
                                   "action_exportSelectedDonorMeshes", "action_exportSelectedPartsMeshes"};
    for (const char* entry : entries) EXPECT_FALSE(action(entry)->isEnabled()) << entry;
    load();
    const auto exportWith = [&](const char* entry, const QString& answer) {
        saveAnswer = answer;
        shown.clear();
        action(entry)->trigger();
        return waitUntil([&] { return !window.meshExportRunning(); });
    };
    const auto nodeNames = [](const QString& path) {
        QStringList names;
        const modeltest::GltfFile file = modeltest::read_gltf(path.toStdString());
        for (const auto& node : file.json["nodes"]) names << QString::fromStdString(node["name"].get<std::string>());
        return names;
    };

    EXPECT_TRUE(action("action_exportDonorMeshes")->isEnabled());
    EXPECT_FALSE(action("action_exportSelectedDonorMeshes")->isEnabled());
    ASSERT_TRUE(exportWith("action_exportDonorMeshes", dir.filePath("donor")));
    EXPECT_EQ(saveQuestions.last(), "Export Donor Meshes|oldmech_donor.glb|glTF Binary (*.glb);;glTF (*.gltf)");
    const QStringList donorNodes = nodeNames(dir.filePath("donor.glb"));
    EXPECT_EQ(donorNodes.size(), 18);
    EXPECT_TRUE(donorNodes.contains("oldmech_pCone1"));
    EXPECT_EQ(window.statusBar()->currentMessage(),
              "Exported 18 meshes to " + QDir::toNativeSeparators(dir.filePath("donor.glb")));
    EXPECT_EQ(shown, std::vector<Shown>{});

    view()->selectRow(0);  // oldmech_searchlight, blanked
    ASSERT_TRUE(exportWith("action_exportSelectedPartsMeshes", dir.filePath("none.glb")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "No Parts Meshes");
    ASSERT_TRUE(exportWith("action_exportSelectedDonorMeshes", dir.filePath("searchlight.gltf")));
    EXPECT_EQ(nodeNames(dir.filePath("searchlight.gltf")), QStringList{"oldmech_searchlight"});

    view()->selectRow(10);  // oldmech_head, replaced by newmech_head
    ASSERT_TRUE(exportWith("action_exportSelectedPartsMeshes", dir.filePath("head.glb")));
    QProgressDialog* dialog = window.progressDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Exporting Meshes");
    EXPECT_EQ(nodeNames(dir.filePath("head.glb")), QStringList{"newmech_head"});

    // A name without a glTF extension gets ".glb", so the bundle itself is
    // never the file written.
    const QString donor = file(fixtures::demo_donor_file);
    const qint64 size = QFileInfo(donor).size();
    ASSERT_TRUE(exportWith("action_exportDonorMeshes", donor));
    EXPECT_EQ(QFileInfo(donor).size(), size);
    EXPECT_EQ(nodeNames(donor + ".glb"), donorNodes);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.glb")));

    // The exported model as the parts: its meshes export as they came, and
    // never over the model itself.
    fillFields("donor.glb", fixtures::demo_donor_file, fixtures::demo_blank_file);
    load();
    const qint64 modelSize = QFileInfo(dir.filePath("donor.glb")).size();
    ASSERT_TRUE(exportWith("action_exportPartsMeshes", dir.filePath("donor.glb")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.contains("is the parts bundle itself")) << shown[0].text.toStdString();
    EXPECT_EQ(QFileInfo(dir.filePath("donor.glb")).size(), modelSize);
    ASSERT_TRUE(exportWith("action_exportPartsMeshes", dir.filePath("parts.glb")));
    EXPECT_EQ(nodeNames(dir.filePath("parts.glb")), donorNodes);
}

// A job saved with hand changes, texts and outputs opens again, from the
// menu or dropped on the window or a path field, to the same form and
// table, and writes the same package and bundle byte for byte. The title names the job
// and marks it modified exactly while it differs from the saved one.
TEST_F(Workflow, SavedJobOpensAgainToTheSameTableFormPackageAndBundle) {
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    window.rememberFormIn(settings);
    load();
    EXPECT_FALSE(window.isWindowModified());
    window.pairByHand(positionOf("oldmech_searchlight"), "newmech_head");
    window.pairByHand(positionOf("oldmech_head"), "Blank");
    view()->selectRow(0);
    child<QAction>(window, "action_removeSelected")->trigger();
    child<QLineEdit>(window, "lineEdit_modName")->setText("New Mech");
    child<QComboBox>(window, "comboBox_compression")->setCurrentText("lzma");
    EXPECT_TRUE(window.isWindowModified());
    const auto writeBundleTo = [&](const QString& path) {
        saveAnswer = path;
        emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
        ASSERT_TRUE(waitUntil([&] { return !window.bundleWriteRunning(); }));
    };
    exportTo(dir.filePath("before.emip"));
    writeBundleTo(dir.filePath("before.bundle"));
    const EditList saved = window.editList();

    const QString job = dir.filePath("mech.graftwell");
    saveAnswer = dir.filePath("mech");  // the job's ending is added
    child<QAction>(window, "action_saveJob")->trigger();
    ASSERT_TRUE(QFile::exists(job));
    EXPECT_EQ(window.jobPath(), job);
    EXPECT_EQ(window.windowTitle(), "mech[*] - Graftwell v1.1.4-20200807");
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_EQ(child<QAction>(window, "action_recentJob1")->text(), "&1 " + QDir::toNativeSeparators(job));

    shown.clear();
    const auto reopened = [&](const char* how, const std::function<void()>& open) {
        SCOPED_TRACE(how);
        child<QAction>(window, "action_newJob")->trigger();
        EXPECT_TRUE(window.editList().edits.isEmpty());
        EXPECT_TRUE(child<QLineEdit>(window, "lineEdit_donorBundle")->text().isEmpty());
        EXPECT_FALSE(window.isWindowModified());
        const size_t before = results.size();
        open();
        ASSERT_TRUE(waitUntil([&] { return results.size() > before; })) << window.jobPath().toStdString();
        EXPECT_EQ(window.editList(), saved);
        EXPECT_EQ(child<QLineEdit>(window, "lineEdit_modName")->text(), "New Mech");
        EXPECT_EQ(child<QComboBox>(window, "comboBox_compression")->currentText(), "lzma");
        EXPECT_FALSE(window.isWindowModified());
        EXPECT_EQ(window.windowTitle(), "mech[*] - Graftwell v1.1.4-20200807");
    };
    const auto drop = [&](QWidget* target) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(job)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
    };
    reopened("from the menu", [&] {
        openAnswer = job;
        child<QAction>(window, "action_openJob")->trigger();
    });
    reopened("dropped on the window", [&] { drop(&window); });
    reopened("dropped on a path field", [&] { drop(child<QLineEdit>(window, "lineEdit_parts")); });
    reopened("from Open Recent", [&] { child<QAction>(window, "action_recentJob1")->trigger(); });
    for (const Shown& box : shown) ADD_FAILURE() << testing::PrintToString(box);

    // Undoing a change back to the saved table ends the mark.
    window.pairByHand(positionOf("oldmech_antenna"), "newmech_head");
    EXPECT_TRUE(window.isWindowModified());
    window.undoStack().undo();
    EXPECT_FALSE(window.isWindowModified());

    exportTo(dir.filePath("after.emip"));
    writeBundleTo(dir.filePath("after.bundle"));
    for (const char* written : {"emip", "bundle"}) {
        SCOPED_TRACE(written);
        EXPECT_FALSE(bytesOf(dir.filePath(QStringLiteral("before.") + written)).isEmpty());
        EXPECT_EQ(bytesOf(dir.filePath(QStringLiteral("after.") + written)),
                  bytesOf(dir.filePath(QStringLiteral("before.") + written)));
    }
    EXPECT_TRUE(saveAsked.isEmpty());
}

// Closing, opening another job or starting a new one with unsaved changes
// asks first: Cancel keeps the work, Save writes the job, Discard gives it
// up; without changes nothing is asked. A job that would lose its New mech
// name is not saved.
TEST_F(Workflow, UnsavedChangesAskToSaveDiscardOrCancel) {
    // A New mech name needs the donor's bundle name, which only a load
    // reads: the job is not saved without it, so the name is not lost.
    child<QLineEdit>(window, "lineEdit_newMechName")->setText("chrprfmech_wolfbase-001");
    saveAnswer = dir.filePath("early.graftwell");
    child<QAction>(window, "action_saveJob")->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Load the Bundles First");
    EXPECT_FALSE(QFile::exists(saveAnswer));
    child<QLineEdit>(window, "lineEdit_newMechName")->clear();
    shown.clear();

    load();
    const QString job = dir.filePath("asked.graftwell");
    window.pairByHand(positionOf("oldmech_antenna"), "newmech_head");

    saveChoice = Dialogs::SaveChoice::Cancel;
    child<QAction>(window, "action_newJob")->trigger();
    openAnswer = job;
    child<QAction>(window, "action_openJob")->trigger();
    EXPECT_FALSE(window.loadRunning());
    EXPECT_FALSE(window.close());
    EXPECT_EQ(saveAsked, (QStringList{"Untitled", "Untitled", "Untitled"}));
    EXPECT_TRUE(window.editList().edits.at(positionOf("oldmech_antenna")).handMade);
    EXPECT_FALSE(QFile::exists(job));

    saveChoice = Dialogs::SaveChoice::Save;
    saveAnswer = job;
    EXPECT_TRUE(window.close());
    ASSERT_TRUE(QFile::exists(job));
    const QByteArray written = bytesOf(job);
    EXPECT_TRUE(written.contains("oldmech_antenna"));

    saveAsked.clear();
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(saveAsked.isEmpty());

    saveChoice = Dialogs::SaveChoice::Discard;
    child<QLineEdit>(window, "lineEdit_modAuthor")->setText("someone");
    EXPECT_TRUE(window.close());
    EXPECT_EQ(saveAsked, QStringList{"asked"});
    EXPECT_EQ(bytesOf(job), written);
}

// A job reopened on the donor as a game update rebuilt it (every path ID
// new, one mesh renamed, one changed) says in one box, before anything is
// written, which hand change no longer applies and what the update moved;
// the other hand changes are made on the new path IDs.
TEST_F(Workflow, JobOnARebuiltDonorShowsWhatNoLongerAppliesAndWhatChanged) {
    load();
    window.pairByHand(positionOf("oldmech_searchlight"), "newmech_head");
    window.pairByHand(positionOf("oldmech_antenna"), "newmech_head");
    const QString job = dir.filePath("update.graftwell");
    saveAnswer = job;
    child<QAction>(window, "action_saveJobAs")->trigger();
    ASSERT_TRUE(QFile::exists(job));

    fixtures::demo_updated_donor_bundle().write(file(fixtures::demo_donor_file).toStdString());
    openJobFromMenu(job);
    ASSERT_EQ(results.back(), LoadResult::Success);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, "warning");
    EXPECT_EQ(shown[0].title, "Check the Job's Changes");
    for (const char* said : {"1 of the job's hand changes no longer apply", "oldmech_searchlight",
                             "has changed since the job was saved", "oldmech_left_leg", "oldmech_spotlight"})
        EXPECT_TRUE(shown[0].text.contains(said)) << said << " in " << shown[0].text.toStdString();
    const MeshEdit& antenna = window.editList().edits.at(positionOf("oldmech_antenna"));
    EXPECT_TRUE(antenna.handMade);
    EXPECT_EQ(antenna.partsName, "newmech_head");
    EXPECT_GT(antenna.pathId, 1000);
    EXPECT_FALSE(logText().filter("WARNING").filter("oldmech_searchlight").isEmpty());
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_TRUE(child<QPushButton>(window, "pushButton_export")->isEnabled());
}

// Write Bundle compresses as the Outputs group says.
TEST_F(Workflow, WriteBundleCompressesAsChosen) {
    load();
    auto* compression = child<QComboBox>(window, "comboBox_compression");
    EXPECT_EQ(compression->currentText(), "lz4hc");
    for (const QString name : {"lz4hc", "none"}) {
        compression->setCurrentText(name);
        EXPECT_EQ(window.bundleCompression(), cairn::write_compression_named(name.toStdString()));
        saveAnswer = dir.filePath(name + ".bundle");
        emit child<QPushButton>(window, "pushButton_writeBundle")->pressed();
        ASSERT_TRUE(waitUntil([&] { return !window.bundleWriteRunning(); }));
    }
    // Uncompressed, the demo's meshes take more room.
    EXPECT_GT(QFileInfo(dir.filePath("none.bundle")).size(), QFileInfo(dir.filePath("lz4hc.bundle")).size());
}
