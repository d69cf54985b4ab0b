#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/graftwell.h"
#include "remap/log.h"
#include "qt_printers.hpp"
#include "app/remap_table_model.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    GrfwLogger logger{dir.filePath("GRFWLog.txt")};
    Graftwell window{*qApp, logger};

    // Answers every open dialog with `answer` and records what was asked.
    void answerOpenDialogs(const QString& answer) {
        askedCaptions.clear();
        askedDirs.clear();
        Dialogs dialogs;
        dialogs.open = [this, answer](QWidget*, const QString& caption, const QString& start) {
            askedCaptions << caption;
            askedDirs << start;
            return answer;
        };
        window.setDialogs(dialogs);
    }
    QStringList askedCaptions, askedDirs;
};

}  // namespace

TEST_F(WindowTest, FormHasEveryWidgetWithItsTextAndState) {
    EXPECT_EQ(window.objectName(), "EmipGeneUi");
    EXPECT_EQ(window.windowTitle(), "Graftwell v1.1.4-20200807");
    EXPECT_EQ(window.size(), QSize(1280, 720));
    EXPECT_FALSE(window.windowIcon().isNull());

    struct Field {
        QLineEdit* edit;
        const char* name;
        const char* placeholder;
    };
    for (const Field& f : {Field{window.lineEdit_parts, "lineEdit_parts", "Parts Bundle"},
                           Field{window.lineEdit_donorBundle, "lineEdit_donorBundle", "Donor Bundle"},
                           Field{window.lineEdit_blankData, "lineEdit_blankData", "Blank Mesh"}}) {
        EXPECT_EQ(f.edit->objectName(), f.name);
        EXPECT_EQ(f.edit->placeholderText(), f.placeholder);
        EXPECT_TRUE(f.edit->text().isEmpty());
        EXPECT_FALSE(f.edit->isReadOnly());
    }

    struct Box {
        QCheckBox* box;
        const char* name;
        const char* text;
        bool checked;
        int y;
    };
    for (const Box& b :
         {Box{window.checkBox_blankExplodes, "checkBox_blankExplodes", "Blank Explodes", false, 30},
          Box{window.checkBox_body, "checkBox_body", "Import Mech Body", true, 70},
          Box{window.checkBox_weapons, "checkBox_weapons", "Import Weapons", true, 110},
          Box{window.checkBox_dmgParts, "checkBox_dmgParts", "Use Base for Dmg Parts", true, 150},
          Box{window.checkBox_altWeaponMatches, "checkBox_altWeaponMatches", "Alternative Weapon Matches", false, 190},
          Box{window.checkBox_hbsWhy, "checkBox_hbsWhy", "Damm BlackJack Mode", false, 230},
          Box{window.checkBox_blankWeapons, "checkBox_blankWeapons", "Blank Unmatched Weapons", false, 270}}) {
        EXPECT_EQ(b.box->objectName(), b.name);
        EXPECT_EQ(b.box->text(), b.text);
        EXPECT_EQ(b.box->isChecked(), b.checked) << b.name;
        EXPECT_EQ(b.box->geometry(), QRect(20, b.y, 411, 34)) << b.name;
        EXPECT_EQ(b.box->parentWidget(), window.groupBox_options);
    }

    EXPECT_EQ(window.pushButton_partsSelect->geometry(), QRect(305, 40, 112, 34));
    EXPECT_EQ(window.lineEdit_blankData->geometry(), QRect(20, 140, 281, 34));
    EXPECT_EQ(window.pushButton_load->text(), "Load Assets");
    EXPECT_EQ(window.pushButton_load->geometry(), QRect(20, 190, 231, 34));
    EXPECT_EQ(window.pushButton_export->text(), "Generate EMIP");
    EXPECT_EQ(window.pushButton_export->parentWidget()->objectName(), "groupBox_ouput");
    EXPECT_TRUE(window.pushButton_export->isEnabled());
    EXPECT_EQ(window.groupBox_inputs->title(), "Inputs");
    EXPECT_EQ(window.groupBox_inputs->minimumSize(), QSize(450, 250));
    EXPECT_EQ(window.groupBox_options->title(), "Options");
    EXPECT_EQ(window.groupBox_ouput->title(), "Outputs");
    EXPECT_EQ(window.tableView->minimumSize(), QSize(780, 630));
    EXPECT_EQ(window.menubar->actions().size(), 0);
}

TEST_F(WindowTest, FocusFollowsCreationOrder) {
    QStringList order;
    QWidget* w = window.lineEdit_parts;
    for (int i = 0; i < 6; ++i, w = w->nextInFocusChain()) order << w->objectName();
    EXPECT_EQ(order, (QStringList{"lineEdit_parts", "pushButton_partsSelect", "lineEdit_donorBundle",
                                  "lineEdit_blankData", "pushButton_donorSelect", "pushButton_blankSelect"}));
}

TEST_F(WindowTest, FusionStyleAndDarkPalette) {
    EXPECT_EQ(qApp->style()->objectName().toLower(), "fusion");
    const QPalette p = qApp->palette();
    const QColor dark(53, 53, 53);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        EXPECT_EQ(p.color(group, QPalette::Window), dark);
        EXPECT_EQ(p.color(group, QPalette::WindowText), QColor(Qt::white));
        EXPECT_EQ(p.color(group, QPalette::Base), QColor(15, 15, 15));
        EXPECT_EQ(p.color(group, QPalette::AlternateBase), dark);
        EXPECT_EQ(p.color(group, QPalette::ToolTipBase), QColor(Qt::white));
        EXPECT_EQ(p.color(group, QPalette::ToolTipText), QColor(Qt::white));
        EXPECT_EQ(p.color(group, QPalette::Text), QColor(Qt::white));
        EXPECT_EQ(p.color(group, QPalette::Button), dark);
        EXPECT_EQ(p.color(group, QPalette::ButtonText), QColor(Qt::white));
        EXPECT_EQ(p.color(group, QPalette::BrightText), QColor(255, 0, 0));
        EXPECT_EQ(p.color(group, QPalette::PlaceholderText), QColor(160, 160, 164));
        EXPECT_EQ(p.color(group, QPalette::HighlightedText), QColor(0, 0, 0));
    }
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), QColor(142, 45, 197).lighter(150));
    EXPECT_GT(p.color(QPalette::Active, QPalette::Highlight).blue(), 240);
    for (const auto role : {QPalette::ButtonText, QPalette::PlaceholderText, QPalette::Text, QPalette::WindowText})
        EXPECT_EQ(p.color(QPalette::Disabled, role), QColor(128, 128, 128)) << role;
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Window), dark);
}

TEST_F(WindowTest, BrowseFillsTheFieldAndRemembersTheDirectory) {
    answerOpenDialogs("/data/mods/parts.bundle");
    emit window.pushButton_partsSelect->pressed();
    EXPECT_EQ(window.lineEdit_parts->text(), "/data/mods/parts.bundle");
    EXPECT_EQ(window.lastDir, "/data/mods");

    answerOpenDialogs("/elsewhere/blank.dat");
    emit window.pushButton_blankSelect->pressed();
    emit window.pushButton_donorSelect->pressed();
    EXPECT_EQ(askedCaptions, (QStringList{"Select Blank Mesh", "Select Donor AssetBundle"}));
    EXPECT_EQ(askedDirs, (QStringList{"/data/mods", "/elsewhere"}));
    EXPECT_EQ(window.lineEdit_donorBundle->text(), "/elsewhere/blank.dat");
}

TEST_F(WindowTest, CancelledBrowseChangesNothing) {
    window.lastDir = "/kept";
    window.lineEdit_donorBundle->setText("typed by hand");
    answerOpenDialogs(QString());
    emit window.pushButton_donorSelect->pressed();
    EXPECT_EQ(window.lineEdit_donorBundle->text(), "typed by hand");
    EXPECT_EQ(window.lastDir, "/kept");
}

TEST_F(WindowTest, DebugModeChangesTitleAndLetsDebugRecordsThrough) {
    EXPECT_FALSE(logger.category().isDebugEnabled());
    window.setDebugFlag();
    EXPECT_EQ(window.windowTitle(), "Graftwell - DEBUG v1.1.4-20200807");
    EXPECT_TRUE(logger.category().isDebugEnabled());
}

TEST_F(WindowTest, TableSortsByDonorDescendingAndRemovesSelectedRows) {
    auto generator = std::make_shared<EmipGenerator>();
    for (const char* donor : {"b_head", "d_arm", "a_leg", "c_torso"}) {
        ObjectData edit;
        edit.origName = donor;
        edit.name = "Blanked";
        generator->editToWrite.append(edit);
    }
    window.dataModel->update_table(generator);

    QTableView* view = window.tableView;
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), 0);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(view->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    EXPECT_EQ(view->model()->headerData(1, Qt::Horizontal).toString(), "New Asset");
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
    view->selectionModel()->select(view->model()->index(0, 0), QItemSelectionModel::Select);  // d_arm
    view->selectionModel()->select(view->model()->index(0, 1), QItemSelectionModel::Select);
    view->selectionModel()->select(view->model()->index(3, 1), QItemSelectionModel::Select);  // a_leg
    view->actions()[0]->trigger();
    ASSERT_EQ(generator->editToWrite.size(), 2);
    EXPECT_EQ(generator->editToWrite[0].origName, "b_head");
    EXPECT_EQ(generator->editToWrite[1].origName, "c_torso");
    EXPECT_FALSE(view->selectionModel()->hasSelection());
}
