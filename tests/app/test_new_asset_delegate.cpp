// The New Asset cell's editor: the list it offers, how typing filters it,
// and which entry a typed text chooses.
#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/new_asset_delegate.h"
#include "remap/qt_printers.hpp"

namespace {

// A delegate over one New Asset cell showing `shown`, offering `choices`;
// an editor open on that cell; the choices it hands on.
class NewAssetEditor : public ::testing::Test {
protected:
    void open(const QStringList& offered, const QString& shown) {
        choices = offered;
        model.setItem(0, 0, new QStandardItem(shown));
        box.reset(static_cast<QComboBox*>(delegate.createEditor(&parent, {}, model.index(0, 0))));
        delegate.setEditorData(box.get(), model.index(0, 0));
    }

    QStringList entries() const {
        QStringList texts;
        for (int at = 0; at < box->count(); ++at) texts << box->itemText(at);
        return texts;
    }

    // Types `text` over the editor's selected name and commits it.
    void typeAndCommit(const QString& text) {
        QTest::keyClicks(box->lineEdit(), text);
        delegate.setModelData(box.get(), &model, model.index(0, 0));
    }

    QStringList choices;
    std::optional<QString> chosen;
    NewAssetDelegate delegate{[this] { return choices; },
                              [this](const QModelIndex&, const QString& choice) { chosen = choice; }};
    QStandardItemModel model{1, 1};
    QWidget parent;
    std::unique_ptr<QComboBox> box;
};

}  // namespace

TEST_F(NewAssetEditor, OffersBlankThenThePartsMeshesSortedIgnoringCaseAndStartsOnTheCellsName) {
    open({"newmech_head", "newmech_Arm_dmg", "alpha_2", "newmech_arm", "Newmech_arm", "Alpha_10"}, "newmech_arm");
    EXPECT_EQ(entries(), (QStringList{"Blank", "Alpha_10", "alpha_2", "Newmech_arm", "newmech_arm", "newmech_Arm_dmg",
                                      "newmech_head"}));
    EXPECT_EQ(box->currentText(), "newmech_arm");
    // Typing replaces the name instead of adding to it.
    EXPECT_EQ(box->lineEdit()->selectedText(), "newmech_arm");
    // Long names keep both ends; the whole name is the entry's tip.
    EXPECT_EQ(box->view()->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(box->itemData(5, Qt::ToolTipRole).toString(), "newmech_Arm_dmg");

    // A blank of either kind starts on "Blank".
    for (const QString& blank : {"Blanked", "Blanked (generated)"}) {
        open({"newmech_head"}, blank);
        EXPECT_EQ(box->currentIndex(), 0) << blank.toStdString();
    }
}

TEST_F(NewAssetEditor, TypingListsTheEntriesHoldingTheTextAnywhereInAnyCase) {
    open({"newmech_left_arm", "newmech_left_arm_explode", "newmech_head", "newmech_ml_eh1"}, "newmech_head");
    QTest::keyClicks(box->lineEdit(), "ARM_");
    const QCompleter* completer = box->completer();
    ASSERT_NE(completer, nullptr);
    QStringList listed;
    for (int row = 0; row < completer->completionModel()->rowCount(); ++row)
        listed << completer->completionModel()->index(row, 0).data().toString();
    EXPECT_EQ(listed, (QStringList{"newmech_left_arm_explode"}));
    EXPECT_EQ(completer->popup()->textElideMode(), Qt::ElideMiddle);
}

TEST_F(NewAssetEditor, TypedTextChoosesTheEntryItNamesOrNothing) {
    struct Case {
        QString typed;
        std::optional<QString> chosen;
    };
    for (const Case& c : {
             Case{"newmech_head_dmg", "newmech_head_dmg"},        // an entry
             Case{"NEWMECH_HEAD", "newmech_head"},                // an entry in another case, over longer ones
             Case{"_ml_", "newmech_ml_eh1"},                      // the one entry that holds it
             Case{"blank", "Blank"}, Case{"head", std::nullopt},  // held by two entries
             Case{"zzz", std::nullopt}, Case{"newmech_arm", std::nullopt},  // the cell's own name: no change
         }) {
        SCOPED_TRACE(c.typed.toStdString());
        open({"newmech_head", "newmech_head_dmg", "newmech_ml_eh1", "newmech_arm"}, "newmech_arm");
        chosen.reset();
        typeAndCommit(c.typed);
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_EQ(entries().size(), 5);  // nothing typed becomes an entry
    }
}

TEST_F(NewAssetEditor, PickingAnEntryEndsTheEditWithThatChoice) {
    open({"newmech_head", "newmech_arm"}, "newmech_arm");
    QStringList ended;
    QObject::connect(&delegate, &QAbstractItemDelegate::commitData, [&](QWidget* editor) {
        delegate.setModelData(editor, &model, model.index(0, 0));
        ended << "commit";
    });
    QObject::connect(&delegate, &QAbstractItemDelegate::closeEditor, [&] { ended << "close"; });
    box->setCurrentIndex(2);  // "Blank", "newmech_arm", "newmech_head"
    emit box->activated(2);
    EXPECT_EQ(chosen, "newmech_head");
    EXPECT_EQ(ended, (QStringList{"commit", "close"}));
}
