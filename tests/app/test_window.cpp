/*
 * Builds the real main window against a temporary folder and drives it through its widgets,
 * checking the form, palette, tooltips, browse dialogs, drag and drop, remembered settings, log
 * access, debug mode and the edit table. Each window test gets its own folder, logger and window,
 * and replaces the window's dialogs with functions that answer at once and note what they were
 * asked. Most checks follow directly on an emitted signal or sent event; a bundle load is the
 * exception, as its result arrives only while the event loop runs. The recent-jobs list is tested
 * on its own, over a settings file without a window.
 */
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "app/graftwell.h"
#include "app/recent_jobs.h"
#include "fixtures/mech_bundle.hpp"
#include "remap/qt_printers.hpp"
#include "remap/load_options.h"
#include "remap/grfw_logger.h"
#include "window_widgets.hpp"

namespace {

// The members depend on each other in the order they are declared: the logger's path comes from
// the folder, and the window is given the logger. Destruction runs the other way, so the window
// goes before the logger it was handed and the folder is deleted after both.
class WindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    GrfwLogger logger{dir.filePath("GRFWLog.txt")};
    Graftwell window{*qApp, logger};

    // Unsaved changes are given up when the window closes.
    WindowTest() { window.setDialogs(discarding()); }
    // Sets only the answer to the question about unsaved changes. It is the base for
    // answerOpenDialogs too, so a test that swaps in its own open dialog still closes its window
    // without being asked anything.
    static Dialogs discarding() {
        Dialogs dialogs;
        dialogs.askToSave = [](QWidget*, const QString&) { return Dialogs::SaveChoice::Discard; };
        return dialogs;
    }

    // Answers every open dialog with `answer` and records what was asked.
    void answerOpenDialogs(const QString& answer) {
        // Each call starts the records afresh, so a test that calls this again sees only the
        // dialogs opened since its latest call.
        askedCaptions.clear();
        askedDirs.clear();
        askedFilters.clear();
        Dialogs dialogs = discarding();
        // The answer is captured by value because the function stays with the window after this
        // call has returned.
        dialogs.open = [this, answer](QWidget*, const QString& caption, const QString& start, const QString& filter) {
            askedCaptions << caption;
            askedDirs << start;
            askedFilters << filter;
            return answer;
        };
        window.setDialogs(dialogs);
    }
    // The three lists grow together, one entry for each open dialog, so the same index in each of
    // them describes the same dialog.
    QStringList askedCaptions, askedDirs, askedFilters;
};

// The contrast ratio of two colours by their relative luminance, as the
// accessibility guidelines for the web define it: 1 for equal colours, 21 for
// black on white; 4.5 is the least they ask of normal text.
double contrastRatio(const QColor& a, const QColor& b) {
    // The three weights add up to 1, so white has luminance 1 and black 0, which gives (1 + 0.05)
    // / (0 + 0.05) = 21 below.
    const auto luminance = [](const QColor& colour) {
        // Undoes the sRGB curve for a channel in the range 0 to 1. A mid grey of 128 / 255 = 0.502
        // takes the power branch and becomes about 0.216; only very dark channels take the
        // straight line.
        const auto linear = [](double channel) {
            return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
    };
    const double first = luminance(a), second = luminance(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant and the
    // result at least 1. The 0.05 also keeps the divisor above zero when the darker colour is
    // black.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

}  // namespace

TEST_F(WindowTest, FormHasEveryWidgetWithItsTextAndState) {
    EXPECT_EQ(window.objectName(), "EmipGeneUi");
    // The [*] is Qt's placeholder for the modified mark. windowTitle() returns it as it was set,
    // whether or not the mark is shown.
    EXPECT_EQ(window.windowTitle(), "Graftwell v1.1.4-20200807[*]");
    EXPECT_EQ(window.size(), QSize(1280, 720));
    EXPECT_FALSE(window.windowIcon().isNull());

    struct Field {
        QLineEdit* edit;
        const char* name;
        const char* placeholder;
    };
    for (const Field& f :
         {Field{child<QLineEdit>(window, "lineEdit_parts"), "lineEdit_parts", "Parts Bundle or Model"},
          Field{child<QLineEdit>(window, "lineEdit_donorBundle"), "lineEdit_donorBundle", "Donor Bundle"},
          Field{child<QLineEdit>(window, "lineEdit_blankData"), "lineEdit_blankData", "Blank Mesh (optional)"},
          Field{child<QLineEdit>(window, "lineEdit_textures"), "lineEdit_textures", "Textures Folder (optional)"}}) {
        EXPECT_EQ(f.edit->objectName(), f.name);
        EXPECT_EQ(f.edit->placeholderText(), f.placeholder);
        EXPECT_TRUE(f.edit->text().isEmpty());
        EXPECT_FALSE(f.edit->isReadOnly());
    }

    // Only the top edge differs between the boxes: they stand 40 pixels apart, from 30 to 30 + 6 *
    // 40 = 270, so a box added between two others moves the ones below it.
    struct Box {
        QCheckBox* box;
        const char* name;
        const char* text;
        bool checked;
        int y;
    };
    for (const Box& b :
         {Box{child<QCheckBox>(window, "checkBox_blankExplodes"), "checkBox_blankExplodes", "Blank Explodes", false,
              30},
          Box{child<QCheckBox>(window, "checkBox_body"), "checkBox_body", "Import Mech Body", true, 70},
          Box{child<QCheckBox>(window, "checkBox_weapons"), "checkBox_weapons", "Import Weapons", true, 110},
          Box{child<QCheckBox>(window, "checkBox_dmgParts"), "checkBox_dmgParts", "Use Base for Dmg Parts", true, 150},
          Box{child<QCheckBox>(window, "checkBox_altWeaponMatches"), "checkBox_altWeaponMatches",
              "Alternative Weapon Matches", false, 190},
          Box{child<QCheckBox>(window, "checkBox_hbsWhy"), "checkBox_hbsWhy", "Damm BlackJack Mode", false, 230},
          Box{child<QCheckBox>(window, "checkBox_blankWeapons"), "checkBox_blankWeapons", "Blank Unmatched Weapons",
              false, 270}}) {
        EXPECT_EQ(b.box->objectName(), b.name);
        EXPECT_EQ(b.box->text(), b.text);
        EXPECT_EQ(b.box->isChecked(), b.checked) << b.name;
        // A child's geometry is relative to its parent, so these positions hold only inside the
        // options group, which the next check confirms.
        EXPECT_EQ(b.box->geometry(), QRect(20, b.y, 411, 34)) << b.name;
        EXPECT_EQ(b.box->parentWidget(), child<QGroupBox>(window, "groupBox_options"));
    }

    EXPECT_EQ(child<QPushButton>(window, "pushButton_partsSelect")->geometry(), QRect(305, 40, 112, 34));
    EXPECT_EQ(child<QLineEdit>(window, "lineEdit_blankData")->geometry(), QRect(20, 140, 281, 34));
    EXPECT_EQ(child<QPushButton>(window, "pushButton_load")->text(), "Load Assets");
    EXPECT_EQ(child<QLineEdit>(window, "lineEdit_textures")->geometry(), QRect(20, 190, 281, 34));
    EXPECT_EQ(child<QPushButton>(window, "pushButton_load")->geometry(), QRect(20, 240, 231, 34));
    // This box belongs to the inputs group, so it is not among the seven boxes that other tests
    // find by searching the options group.
    const QCheckBox* bake = child<QCheckBox>(window, "checkBox_bakeTransforms");
    EXPECT_EQ(bake->text(), "Bake Transforms");
    EXPECT_FALSE(bake->isChecked());
    EXPECT_EQ(bake->parentWidget(), child<QGroupBox>(window, "groupBox_inputs"));
    EXPECT_EQ(child<QPushButton>(window, "pushButton_export")->text(), "Generate EMIP");
    EXPECT_EQ(child<QPushButton>(window, "pushButton_export")->parentWidget()->objectName(), "groupBox_ouput");
    // Nothing to export before a load has succeeded.
    EXPECT_FALSE(child<QPushButton>(window, "pushButton_export")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(window, "pushButton_writeBundle")->isEnabled());
    EXPECT_EQ(child<QGroupBox>(window, "groupBox_inputs")->title(), "Inputs");
    EXPECT_EQ(child<QGroupBox>(window, "groupBox_inputs")->minimumSize(), QSize(450, 300));
    EXPECT_EQ(child<QGroupBox>(window, "groupBox_options")->title(), "Options");
    EXPECT_EQ(child<QGroupBox>(window, "groupBox_ouput")->title(), "Outputs");
    EXPECT_EQ(child<QTableView>(window, "tableView")->minimumSize(), QSize(780, 300));
    const QList<QAction*> menus = child<QMenuBar>(window, "menubar")->actions();
    // Stops the test here if a menu is missing, because the lines below index the list.
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), "&File");
    EXPECT_EQ(menus[1]->text(), "&Edit");
    EXPECT_EQ(menus[2]->text(), "&Help");
}

TEST_F(WindowTest, EveryOptionFieldAndButtonOfTheFormExplainsItself) {
    // Collects buttons, check boxes among them, and line edits from the three groups. findChildren
    // searches nested widgets as well, so a field inside an inner container must explain itself
    // too.
    QList<QWidget*> explained;
    for (const char* group : {"groupBox_inputs", "groupBox_options", "groupBox_ouput"})
        for (QWidget* widget : child<QGroupBox>(window, group)->findChildren<QWidget*>())
            if (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget)) explained << widget;
    EXPECT_EQ(child<QGroupBox>(window, "groupBox_options")->findChildren<QCheckBox*>().size(), 7);
    // A floor of 16 rather than an exact count: new fields may be added freely, but a search that
    // finds too little cannot let the loop below pass with next to nothing to check.
    EXPECT_GE(explained.size(), 7 + 3 + 4 + 2);
    // A minimum of 20 characters rules out an empty tooltip and one that merely repeats a short
    // label. The object name in the message tells which widget failed.
    for (const QWidget* widget : explained)
        EXPECT_GE(widget->toolTip().size(), 20) << widget->objectName().toStdString();
}

// Each option's check box carries the label and the explanation that
// graftwell-cli remap's switch for it shows.
TEST_F(WindowTest, EachOptionBoxShowsTheSharedLabelAndExplanation) {
    const QList<QCheckBox*> boxes = child<QGroupBox>(window, "groupBox_options")->findChildren<QCheckBox*>();
    // Going from the shared texts to the boxes means that a text added to the table without a box
    // in the form fails here.
    for (const LoadOptionText& text : LoadOptionTexts) {
        SCOPED_TRACE(text.label);
        // The box is found by its visible label, using QCheckBox::text as the projection, so a
        // label that differs from the shared one in a single character counts as missing. The
        // assertion then stops before the end iterator is dereferenced.
        const auto box = std::ranges::find(boxes, QString::fromUtf8(text.label), &QCheckBox::text);
        ASSERT_NE(box, boxes.end());
        EXPECT_EQ((*box)->toolTip(), loadOptionToolTip(text));
    }
    // Looks the text up by the option member it describes and pins its ending, since the loop
    // above only shows that box and table agree, not what they say.
    EXPECT_TRUE(loadOptionToolTip(loadOptionText(&RemapOptions::importBody))
                    .endsWith("Body meshes with no partner are blanked. Off: the body is left as it is."));
}

TEST_F(WindowTest, FocusFollowsCreationOrder) {
    QStringList order;
    QWidget* w = child<QLineEdit>(window, "lineEdit_parts");
    // The name is recorded before w moves on, so the first entry is the starting field itself and
    // six names need five steps along the chain.
    for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) order << w->objectName();
    // The donor and blank fields both come before their two buttons, so Tab does not go from the
    // donor field to its own button. Creating these widgets in another order changes this list.
    EXPECT_EQ(order, (QStringList{"lineEdit_parts", "pushButton_partsSelect", "lineEdit_donorBundle",
                                  "lineEdit_blankData", "pushButton_donorSelect", "pushButton_blankSelect"}));
}

TEST_F(WindowTest, FusionStyleAndDarkPalette) {
    EXPECT_EQ(qApp->style()->objectName().toLower(), "fusion");
    const QPalette p = qApp->palette();
    const QColor dark(53, 53, 53);
    // The disabled group is left out because its text roles have a grey of their own, checked
    // further down.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(p.color(group, QPalette::Window), dark);
        EXPECT_EQ(p.color(group, QPalette::WindowText), QColor(Qt::white));
        EXPECT_EQ(p.color(group, QPalette::Base), QColor(15, 15, 15));
        EXPECT_EQ(p.color(group, QPalette::AlternateBase), dark);
        EXPECT_EQ(p.color(group, QPalette::Text), QColor(Qt::white));
        EXPECT_EQ(p.color(group, QPalette::Button), dark);
        EXPECT_EQ(p.color(group, QPalette::ButtonText), QColor(Qt::white));
        EXPECT_EQ(p.color(group, QPalette::BrightText), QColor(255, 0, 0));
        EXPECT_EQ(p.color(group, QPalette::PlaceholderText), QColor(160, 160, 164));
        EXPECT_EQ(p.color(group, QPalette::HighlightedText), QColor(0, 0, 0));
    }
    // lighter(150) multiplies the HSV value by 1.5. Blue is the largest channel, and 197 * 1.5 =
    // 295.5 exceeds the maximum, so it ends at 255.
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), QColor(142, 45, 197).lighter(150));
    // The check above computes its expectation with lighter() as well; this one pins the outcome
    // to a plain number.
    EXPECT_GT(p.color(QPalette::Active, QPalette::Highlight).blue(), 240);
    for (const auto role : {QPalette::ButtonText, QPalette::PlaceholderText, QPalette::Text, QPalette::WindowText})
        EXPECT_EQ(p.color(QPalette::Disabled, role), QColor(128, 128, 128)) << role;
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Window), dark);
}

// Every option and every warning mark explains itself in a tooltip, which
// must be readable in every colour group, as the application and the
// tooltips themselves paint it.
TEST_F(WindowTest, TooltipTextContrastsWithItsBackground) {
    // QToolTip keeps a palette separate from the application's, so both are tried, each in three
    // colour groups: six pairs of colours in all.
    for (const QPalette& p : {qApp->palette(), QToolTip::palette()})
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_GE(contrastRatio(p.color(group, QPalette::ToolTipText), p.color(group, QPalette::ToolTipBase)), 4.5)
                << group;
}

TEST_F(WindowTest, BrowseFillsTheFieldAndRemembersTheDirectory) {
    answerOpenDialogs("/data/mods/parts.bundle");
    // Emitting the signal runs the window's handler before the emit returns, so the field and the
    // folder can be checked on the next lines without running the event loop.
    emit child<QPushButton>(window, "pushButton_partsSelect")->pressed();
    EXPECT_EQ(child<QLineEdit>(window, "lineEdit_parts")->text(), "/data/mods/parts.bundle");
    EXPECT_EQ(window.lastDir(), "/data/mods");

    // Clears the records of the first browse, so the lists below hold just the two dialogs that
    // follow.
    answerOpenDialogs("/elsewhere/blank.dat");
    emit child<QPushButton>(window, "pushButton_blankSelect")->pressed();
    emit child<QPushButton>(window, "pushButton_donorSelect")->pressed();
    EXPECT_EQ(askedCaptions, (QStringList{"Select Blank Mesh", "Select Donor AssetBundle"}));
    // Both fields are empty, so each dialog starts in the folder last used. The first still gets
    // /data/mods; its answer moves that folder to /elsewhere, where the second one starts.
    EXPECT_EQ(askedDirs, (QStringList{"/data/mods", "/elsewhere"}));
    EXPECT_EQ(child<QLineEdit>(window, "lineEdit_donorBundle")->text(), "/elsewhere/blank.dat");
}

TEST_F(WindowTest, CancelledBrowseChangesNothing) {
    // A successful browse first sets the last folder to /kept, which makes it visible if the
    // cancelled one below changes it.
    answerOpenDialogs("/kept/blank.dat");
    emit child<QPushButton>(window, "pushButton_blankSelect")->pressed();
    child<QLineEdit>(window, "lineEdit_donorBundle")->setText("typed by hand");
    // An empty path is what a cancelled file dialog returns. The call also drops the record of the
    // first browse.
    answerOpenDialogs(QString());
    emit child<QPushButton>(window, "pushButton_donorSelect")->pressed();
    EXPECT_EQ(child<QLineEdit>(window, "lineEdit_donorBundle")->text(), "typed by hand");
    EXPECT_EQ(window.lastDir(), "/kept");
    // A path typed without a folder is taken in the working folder.
    EXPECT_EQ(askedDirs, QStringList{QDir::currentPath()});
}

TEST_F(WindowTest, BrowseOpensInTheFolderOfTheFieldsPathWhenThatFolderExists) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("mods"));
    answerOpenDialogs(QString());
    struct Case {
        const char* what;
        QString fieldText;
        QString startFolder;
    };
    // An existing folder in the field's path wins over the last one browsed, and a trailing slash
    // is not part of the expected start folder. A missing folder and an empty field both fall back
    // to the last one.
    const Case cases[] = {
        {"file in an existing folder", dir.filePath("mods/parts.bundle"), dir.filePath("mods")},
        {"the folder itself, with a slash", dir.filePath("mods/"), dir.filePath("mods")},
        {"missing folder: the folder last browsed", "/no/such/folder/parts.bundle", "/last"},
        {"empty field: the folder last browsed", "", "/last"},
    };
    // Sets the last folder to /last by browsing for the blank mesh, which leaves the parts field
    // alone for the cases below.
    answerOpenDialogs("/last/chosen.bundle");
    emit child<QPushButton>(window, "pushButton_blankSelect")->pressed();
    // From here on each dialog is cancelled, so no case changes the last folder or the field for
    // the one after it.
    answerOpenDialogs(QString());
    QLineEdit* parts = child<QLineEdit>(window, "lineEdit_parts");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        parts->setText(c.fieldText);
        emit child<QPushButton>(window, "pushButton_partsSelect")->pressed();
        // The records are not cleared between cases, so the newest entry is the one that belongs
        // to this case.
        EXPECT_EQ(askedDirs.last(), c.startFolder);
    }
}

TEST_F(WindowTest, AFileDroppedOnAPathFieldFillsIt) {
    // The space in the name shows that the path survives being turned into a URL and back.
    const QString dropped = dir.filePath("dropped bundle");
    for (const char* name : {"lineEdit_parts", "lineEdit_donorBundle", "lineEdit_blankData", "lineEdit_textures"}) {
        SCOPED_TRACE(name);
        QLineEdit* field = child<QLineEdit>(window, name);
        // Text already in the field must be replaced whole by the drop, not have the path inserted
        // into it.
        field->setText("typed before");
        QMimeData data;
        // The web address comes first on purpose: the field has to pass over it and take the local
        // file behind it.
        data.setUrls({QUrl("https://example.com/not-a-file"), QUrl::fromLocalFile(dropped)});
        // sendEvent delivers the event before it returns and does not take ownership, so the
        // events and their data can live on the stack. The enter event is sent first, as in a real
        // drag, where a drop follows only an accepted enter.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(field->text(), QDir::toNativeSeparators(dropped));
    }
}

TEST_F(WindowTest, PartsTakeAModelFromTheBrowseFilterOrDroppedAnywhereOnTheWindow) {
    answerOpenDialogs(QString());
    emit child<QPushButton>(window, "pushButton_partsSelect")->pressed();
    emit child<QPushButton>(window, "pushButton_donorSelect")->pressed();
    ASSERT_EQ(askedFilters.size(), 2);
    // Only the start is compared, so more model formats can be added to the end of the list. The
    // entry that shows all files comes first, which keeps bundles visible whatever their ending.
    EXPECT_TRUE(askedFilters[0].startsWith("Bundles and models (*);;Models (*.gltf *.glb *.fbx *.obj *.dae"))
        << askedFilters[0].toStdString();
    EXPECT_EQ(askedFilters[1], QString());

    QLineEdit* parts = child<QLineEdit>(window, "lineEdit_parts");
    parts->setText("typed before");
    struct Case {
        const char* file;
        bool taken;
    };
    // The order matters. The model comes first, its capital ending showing that case is ignored;
    // the bundle after it must be turned away and leave the model's path in the field.
    for (const Case& c : {Case{"newmech.GLB", true}, Case{"newmech_parts.bundle", false}}) {
        SCOPED_TRACE(c.file);
        const QString dropped = dir.filePath(c.file);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(dropped)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // The event starts out ignored, so it can be accepted afterwards only if a handler took
        // it.
        enter.ignore();
        QApplication::sendEvent(&window, &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.ignore();
        QApplication::sendEvent(&window, &drop);
        // After the first case the field holds newmech.GLB; after the second it must still hold
        // newmech.GLB and not the bundle's path.
        EXPECT_EQ(parts->text(),
                  c.taken ? QDir::toNativeSeparators(dropped) : QDir::toNativeSeparators(dir.filePath("newmech.GLB")));
    }
}

TEST_F(WindowTest, PathsAndOptionsAreRememberedBetweenRuns) {
    // A settings file of its own in the temporary folder keeps the user's real settings out of the
    // test, and its changes out of them.
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    // Nothing remembered yet: the form keeps its defaults.
    window.rememberFormIn(settings);
    EXPECT_TRUE(child<QLineEdit>(window, "lineEdit_parts")->text().isEmpty());
    EXPECT_TRUE(child<QCheckBox>(window, "checkBox_body")->isChecked());

    child<QLineEdit>(window, "lineEdit_parts")->setText("/mods/parts.bundle");
    child<QLineEdit>(window, "lineEdit_donorBundle")->setText("/game/donor bundle");
    child<QLineEdit>(window, "lineEdit_blankData")->setText("");
    child<QLineEdit>(window, "lineEdit_textures")->setText("/mods/textures");
    child<QCheckBox>(window, "checkBox_body")->setChecked(false);
    child<QCheckBox>(window, "checkBox_hbsWhy")->setChecked(true);
    child<QLineEdit>(window, "lineEdit_newMechName")->setText("chrprfmech_wolfbase-001");
    child<QComboBox>(window, "comboBox_compression")->setCurrentText("lzma");
    // Closing is the step after which the edited form must be in the settings, so every field has
    // to be set before this line.
    window.close();

    // QSettings objects in one process that use the same file see each other's changes at once, so
    // this one reads what the window stored although the first object still exists.
    QSettings reread(dir.filePath("settings.ini"), QSettings::IniFormat);
    EXPECT_EQ(reread.value("paths/donor").toString(), "/game/donor bundle");
    // A second window stands in for the next start of the program. The first stays alive so that
    // the check boxes of the two can be compared.
    Graftwell nextRun(*qApp, logger);
    nextRun.rememberFormIn(reread);
    EXPECT_EQ(child<QLineEdit>(nextRun, "lineEdit_parts")->text(), "/mods/parts.bundle");
    EXPECT_EQ(child<QLineEdit>(nextRun, "lineEdit_donorBundle")->text(), "/game/donor bundle");
    EXPECT_TRUE(child<QLineEdit>(nextRun, "lineEdit_blankData")->text().isEmpty());
    EXPECT_EQ(child<QLineEdit>(nextRun, "lineEdit_textures")->text(), "/mods/textures");
    for (QCheckBox* box : child<QGroupBox>(window, "groupBox_options")->findChildren<QCheckBox*>())
        EXPECT_EQ(child<QCheckBox>(nextRun, box->objectName())->isChecked(), box->isChecked())
            << box->objectName().toStdString();
    // These two differ from the form's defaults, where the body box is ticked and the other is
    // not, so their state here can only come from the settings.
    EXPECT_FALSE(child<QCheckBox>(nextRun, "checkBox_body")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(nextRun, "checkBox_hbsWhy")->isChecked());
    EXPECT_EQ(child<QLineEdit>(nextRun, "lineEdit_newMechName")->text(), "chrprfmech_wolfbase-001");
    EXPECT_EQ(child<QComboBox>(nextRun, "comboBox_compression")->currentText(), "lzma");
}

TEST_F(WindowTest, ColumnWidthsAreRememberedBetweenRunsAndUnfitOnesIgnored) {
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    window.rememberFormIn(settings);
    QHeaderView* header = child<QTableView>(window, "tableView")->horizontalHeader();
    // Both columns start at the same width, so this one value serves as the expected fallback for
    // either of them.
    const int defaultWidth = header->sectionSize(0);
    EXPECT_EQ(header->sectionSize(1), defaultWidth);
    header->resizeSection(0, 345);
    header->resizeSection(1, 123);
    window.close();

    // An invalid QVariant means that the stored widths are left alone; otherwise the value
    // replaces them before the window reads them.
    struct Case {
        QVariant remembered;
        int donorWidth, newWidth;
    };
    // The first case must stay first, since the later ones overwrite what the first run stored.
    // Each width is judged by itself: 0, 2000000 and text that is no number give the default,
    // while 150 beside a refused 0 is kept. A short list leaves the second column at its default,
    // and a lone "400" counts as a list of one.
    for (const Case& c : {
             Case{QVariant(), 345, 123},  // as the first run left them
             Case{QVariantList{"not a width", 2000000}, defaultWidth, defaultWidth},
             Case{QVariantList{0, 150}, defaultWidth, 150},
             Case{QVariantList{200}, 200, defaultWidth},
             Case{"400", 400, defaultWidth},
         }) {
        SCOPED_TRACE(c.remembered.toString().toStdString());
        QSettings reread(dir.filePath("settings.ini"), QSettings::IniFormat);
        if (c.remembered.isValid()) reread.setValue("table/columnWidths", c.remembered);
        Graftwell nextRun(*qApp, logger);
        nextRun.rememberFormIn(reread);
        const QHeaderView* restored = child<QTableView>(nextRun, "tableView")->horizontalHeader();
        EXPECT_EQ(restored->sectionSize(0), c.donorWidth);
        EXPECT_EQ(restored->sectionSize(1), c.newWidth);
    }
}

TEST_F(WindowTest, TheWindowSaysWhereTheLogIsAndOpensIt) {
    const QString logPath = QDir::toNativeSeparators(logger.filePath());
    EXPECT_EQ(child<QLabel>(window, "label_logPath")->text(), "Log: " + logPath);
    QAction* openLog = window.findChild<QAction*>("action_openLog");
    ASSERT_NE(openLog, nullptr);
    EXPECT_EQ(openLog->toolTip(), logPath);

    QList<QUrl> opened;
    QStringList warnings;
    // Captured by reference, so changing it later changes the answer of the dialog already
    // installed.
    bool opens = true;
    Dialogs dialogs;
    dialogs.openUrl = [&](const QUrl& url) {
        opened << url;
        return opens;
    };
    // The message text is left out of the record, so only the title and the path given as detail
    // are pinned.
    dialogs.warning = [&](QWidget*, const QString& title, const QString&, const QString& detail) {
        warnings << title + "|" + detail;
    };
    window.setDialogs(dialogs);
    openLog->trigger();
    // The URL is built from the path with forward slashes; the native form is only for what the
    // user reads.
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(logger.filePath())});
    EXPECT_TRUE(warnings.isEmpty());

    // When no program opens it, the user is told where to find it.
    opens = false;
    openLog->trigger();
    EXPECT_EQ(warnings, QStringList{"Cannot Open the Log|" + logPath});
}

TEST_F(WindowTest, DebugModeChangesTitleAndLetsDebugRecordsThrough) {
    EXPECT_FALSE(logger.debugEnabled());
    // The window was handed the fixture's own logger, so switching debug mode on in the window
    // shows in that same object.
    window.setDebugFlag();
    EXPECT_EQ(window.windowTitle(), "Graftwell - DEBUG v1.1.4-20200807[*]");
    EXPECT_TRUE(logger.debugEnabled());
}

TEST_F(WindowTest, TableSortsByDonorDescendingAndRemovesSelectedRows) {
    // A parts mesh that matches none of the donor's: every donor mesh is
    // blanked, in donor order.
    fixtures::MechBundle parts, donor;
    parts.meshes = {{"x_none", {8, 12, 1, 0}}};
    // The names are in neither ascending nor descending order, so edit-list order cannot be
    // mistaken for the sorted order of the table.
    for (const char* name : {"b_head", "d_arm", "a_leg", "c_torso"}) donor.meshes.push_back({name, {8, 12, 1, 0}});
    parts.write(dir.filePath("parts.bundle").toStdString());
    donor.write(dir.filePath("donor.bundle").toStdString());
    fixtures::write_file(dir.filePath("blank.dat").toStdString(), fixtures::empty_mesh_data());
    child<QLineEdit>(window, "lineEdit_parts")->setText(dir.filePath("parts.bundle"));
    child<QLineEdit>(window, "lineEdit_donorBundle")->setText(dir.filePath("donor.bundle"));
    child<QLineEdit>(window, "lineEdit_blankData")->setText(dir.filePath("blank.dat"));
    // Such a load says so before the table shows its blanks.
    QStringList warnings;
    Dialogs dialogs;
    dialogs.warning = [&](QWidget*, const QString& title, const QString& text, const QString&) {
        // Counts the edits at the moment of the warning, which proves that the table is still
        // empty then. Only the text before the first colon is kept.
        warnings << QStringLiteral("%1|%2|%3 edits shown")
                        .arg(title, text.section(':', 0, 0))
                        .arg(window.editList().edits.size());
    };
    window.setDialogs(dialogs);
    emit child<QPushButton>(window, "pushButton_load")->pressed();
    // The load's result reaches the window through the event loop, so the loop has to run while
    // waiting. If the 20 seconds pass without a result, the count check below fails instead of the
    // test hanging.
    QDeadlineTimer deadline(20000);
    while (window.loadRunning() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(window.editList().edits.size(), 4);
    EXPECT_EQ(warnings, QStringList{"Check the Inputs|More than half of the donor bundle's meshes are blanked (4 of "
                                    "4)|0 edits shown"});

    QTableView* view = child<QTableView>(window, "tableView");
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), 0);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    // The user sizes the columns, the last one taking the width left; cut
    // names keep both ends.
    for (int column = 0; column < 3; ++column)
        EXPECT_EQ(view->horizontalHeader()->sectionResizeMode(column), QHeaderView::Interactive);
    EXPECT_TRUE(view->horizontalHeader()->stretchLastSection());
    EXPECT_EQ(view->textElideMode(), Qt::ElideMiddle);
    EXPECT_FALSE(view->wordWrap());
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "New Asset");
    // The row label is the edit's position in the edit list, not its place on screen. The donor
    // order b, d, a, c gives positions 0 to 3, so the descending rows d, c, b, a carry 1, 3, 0, 2.
    QStringList shown, labels;
    for (int row = 0; row < 4; ++row) {
        shown << view->model()->index(row, 0).data().toString();
        labels << view->model()->headerData(row, Qt::Vertical).toString();
    }
    EXPECT_EQ(shown, (QStringList{"d_arm", "c_torso", "b_head", "a_leg"}));
    EXPECT_EQ(labels, (QStringList{"1", "3", "0", "2"}));

    ASSERT_EQ(view->actions().size(), 1);
    EXPECT_EQ(view->actions()[0]->text(), "Remove Selected Item");
    EXPECT_EQ(view->contextMenuPolicy(), Qt::ActionsContextMenu);
    // One row has both cells selected and must be removed once; the other has only its second cell
    // selected and must still go. Shown rows 0 and 3 are edits 1 and 2, so using row numbers as
    // positions would remove b_head and c_torso instead.
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select);  // d_arm
    view->selectionModel()->select(view->model()->index(0, 1), QItemSelectionModel::Select);
    view->selectionModel()->select(view->model()->index(3, 1), QItemSelectionModel::Select);  // a_leg
    view->actions()[0]->trigger();
    ASSERT_EQ(window.editList().edits.size(), 2);
    EXPECT_EQ(window.editList().edits[0].donorName, "b_head");
    EXPECT_EQ(window.editList().edits[1].donorName, "c_torso");
    // With nothing left selected, triggering the action again cannot remove rows that moved up
    // into the freed places.
    EXPECT_FALSE(view->selectionModel()->hasSelection());
}

// Open Recent keeps the newest jobs first, each once however its path was
// written, and only as many as it lists; a job forgotten leaves the list.
TEST(RecentJobs, NewestFirstOnceEachAndAtMostTheCountListed) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    EXPECT_TRUE(recentJobs(settings).isEmpty());
    // Goes two past the limit so that the oldest jobs have to drop out. With a limit of 8, for
    // example, job0 to job9 are remembered and job9 down to job2 remain.
    for (int i = 0; i < RecentJobCount + 2; ++i)
        rememberRecentJob(settings, dir.filePath(QString("job%1.graftwell").arg(i)));
    // The same file written another way must move to the front, not become a second entry. In the
    // example the list then begins with job5 and job9.
    rememberRecentJob(settings, dir.path() + "/./job5.graftwell");
    const QStringList jobs = recentJobs(settings);
    ASSERT_EQ(jobs.size(), RecentJobCount);
    EXPECT_EQ(jobs.front(), dir.filePath("job5.graftwell"));
    EXPECT_EQ(jobs.count(dir.filePath("job5.graftwell")), 1);
    EXPECT_EQ(jobs[1], dir.filePath(QString("job%1.graftwell").arg(RecentJobCount + 1)));
    EXPECT_FALSE(jobs.contains(dir.filePath("job1.graftwell")));

    forgetRecentJob(settings, dir.filePath("job5.graftwell"));
    EXPECT_FALSE(recentJobs(settings).contains(dir.filePath("job5.graftwell")));
    // One fewer than the limit: jobs that dropped out earlier do not come back to fill the gap.
    EXPECT_EQ(recentJobs(settings).size(), RecentJobCount - 1);
}
