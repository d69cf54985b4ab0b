/*
 * Checks the remap table as a view would see it: an edit list held by the table model, shown
 * through a proxy that sorts and filters. The fixture joins the two models; a test hands in an
 * edit list, then reads the rows back through the proxy. Each row's label is its edit's position
 * in the list, which ties a displayed row to its record whatever the sort or filter. Changes such
 * as taking, putting back and replacing edits go to the table model, and the tests check that the
 * proxy follows and that a refused change leaves the list as it was.
 */
#include <gtest/gtest.h>

#include <QFont>
#include <QIcon>
#include <QItemSelectionModel>

#include <memory>
#include <vector>

#include "cairn/errors.hpp"
#include "remap/edit_list.h"
#include "app/remap_proxy_model.h"
#include "app/remap_table_model.h"

namespace {

// One displayed row as a plain value, so that a whole table can be compared in a single
// expectation.
struct Row {
    int label;
    QString donorAsset;
    QString newAsset;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Row's namespace. A
// failed comparison then prints rows such as 1:c_arm->p_arm.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.label << ":" << row.donorAsset.toStdString() << "->" << row.newAsset.toStdString();
}

// Edits whose donor and parts names are given in edit-list order; "Blanked"
// stands for a blank.
EditList editsWith(const std::vector<std::pair<QString, QString>>& donorAndNewNames) {
    EditList editList;
    // Path ids count up from 1, so the edit at position 0 gets 1 and no two edits share an id.
    qint64 pathId = 1;
    for (const auto& [donor, replacement] : donorAndNewNames) {
        editList.edits.append({.donorName = donor,
                               .partsName = replacement == "Blanked" ? std::nullopt : std::optional(replacement),
                               .pathId = pathId++});
    }
    return editList;
}

// The two models wired as the main window wires them: the proxy over the
// table model, sorted by "Donor Asset" in descending order, which is where a
// table view's sort indicator starts.
class RemapTable : public ::testing::Test {
protected:
    // The sort is set once, while the list is still empty; the tests expect later lists to come
    // out sorted without another call.
    RemapTable() {
        proxyModel.setSourceModel(&dataModel);
        proxyModel.sort(0, Qt::DescendingOrder);
    }

    // Replaces the edit list, as the window does after a load.
    void show(const EditList& replacement) { dataModel.setEditList(replacement); }

    // The rows as displayed, top to bottom, each with its row label.
    std::vector<Row> displayed() const {
        std::vector<Row> rows;
        for (int r = 0; r < proxyModel.rowCount(); ++r)
            rows.push_back({proxyModel.headerData(r, Qt::Vertical).toInt(), proxyModel.index(r, 0).data().toString(),
                            proxyModel.index(r, 1).data().toString()});
        return rows;
    }

    // The proxy index of the cell in the displayed row labelled `label`.
    QModelIndex cell(int label, int column) const {
        // Looks the row up by its label, because under the sort the displayed row number differs
        // from the edit's position.
        for (int r = 0; r < proxyModel.rowCount(); ++r)
            if (proxyModel.headerData(r, Qt::Vertical).toInt() == label) return proxyModel.index(r, column);
        ADD_FAILURE() << "no row labelled " << label;
        return {};
    }

    // Names in edit-list order, read past the proxy, so neither sort nor filter affects them.
    QStringList donorNames() const {
        QStringList names;
        for (const MeshEdit& edit : editList().edits) names << edit.donorName;
        return names;
    }

    const EditList& editList() const { return dataModel.editList(); }

    // The proxy refers to this model as its source, so the model is declared first and destroyed
    // last.
    RemapTableModel dataModel;
    RemapProxyModel proxyModel;
};

}  // namespace

TEST_F(RemapTable, EmptyEditListShowsBothTitlesAndNoRows) {
    EXPECT_EQ(proxyModel.rowCount(), 0);
    EXPECT_EQ(proxyModel.columnCount(), 3);
    EXPECT_EQ(proxyModel.headerData(0, Qt::Horizontal).toString(), "Donor Asset");
    EXPECT_EQ(proxyModel.headerData(1, Qt::Horizontal).toString(), "New Asset");
    EXPECT_EQ(proxyModel.headerData(2, Qt::Horizontal).toString(), "Reason");
    // Column 3 is one past the last, and the titles answer the display role but not the tool tip
    // role.
    EXPECT_FALSE(proxyModel.headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(proxyModel.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
}

TEST_F(RemapTable, RowLabelsAreEditListPositionsUnderTheDescendingSortAlsoAfterANewEditList) {
    show(editsWith({{"b_leg", "p_leg"}, {"c_arm", "p_arm"}, {"a_head", "Blanked"}}));
    // c_arm is shown first but keeps label 1, since it is the second edit of the list.
    EXPECT_EQ(displayed(), (std::vector<Row>{{1, "c_arm", "p_arm"}, {0, "b_leg", "p_leg"}, {2, "a_head", "Blanked"}}));

    // A later load brings a new edit list; the rows are sorted again.
    show(editsWith({{"x", "1"}, {"z", "2"}, {"y", "3"}}));
    EXPECT_EQ(displayed(), (std::vector<Row>{{1, "z", "2"}, {2, "y", "3"}, {0, "x", "1"}}));
}

TEST_F(RemapTable, SortsTextsByCodePointWithoutLocaleOrCaseFolding) {
    struct Case {
        QString first;
        QString second;
    };
    // The last pair tells code points from UTF-16 units: U+1F600 is stored as a surrogate pair
    // starting with D83D, which is below FF21, so comparing unit by unit would put it first.
    const Case cases[] = {
        {"Zebra", "apple"},                                              // capitals before small letters
        {"arm", "arm_l"},                                                // a prefix before the longer text
        {"", "a"},                                                       // the empty text first
        {"b", "\u00e0"},                                                 // no locale: a with grave after b
        {QString::fromUtf8("\uff21"), QString::fromUtf8("\U0001F600")},  // U+FF21 before U+1F600
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toStdString() + " < " + c.second.toStdString());
        // The larger text first in the edit list, so a missing sort shows.
        show(editsWith({{c.second, "n"}, {c.first, "n"}}));
        proxyModel.sort(0, Qt::AscendingOrder);
        EXPECT_EQ(proxyModel.index(0, 0).data().toString(), c.first);
        // Checking the other direction as well shows that the order comes from the comparison and
        // not from the order of insertion.
        proxyModel.sort(0, Qt::DescendingOrder);
        EXPECT_EQ(proxyModel.index(0, 0).data().toString(), c.second);
    }
}

TEST_F(RemapTable, EqualCellsKeepTheirEditListOrderInBothDirections) {
    show(editsWith({{"d0", "Blanked"}, {"d1", "p"}, {"d2", "Blanked"}, {"d3", "Blanked"}, {"d4", "p"}}));
    const auto labels = [&] {
        std::vector<int> order;
        for (const Row& row : displayed()) order.push_back(row.label);
        return order;
    };
    // Shown as 4, 3, 2, 1, 0 before: sorting by the other column must not
    // keep that order among equal cells.
    proxyModel.sort(1, Qt::AscendingOrder);
    // Ascending puts "Blanked" (0, 2, 3) before "p" (1, 4), as a capital B sorts before a small p.
    EXPECT_EQ(labels(), (std::vector<int>{0, 2, 3, 1, 4}));
    proxyModel.sort(1, Qt::DescendingOrder);
    // Descending swaps the two groups but not the edits inside them; simply reversing the
    // ascending order would give 4, 1, 3, 2, 0.
    EXPECT_EQ(labels(), (std::vector<int>{1, 4, 0, 2, 3}));
}

TEST_F(RemapTable, RemovingSelectedCellsDropsEachSelectedRecordOnceAndClearsTheSelection) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> selectedLabelAndColumn;
        QStringList remaining;
    };
    // Selections come as cells, not rows: two cells of row 1 must remove "b" once and leave "c"
    // alone, and the order of selecting must not matter.
    const Case cases[] = {
        {"both cells of one row", {{1, 0}, {1, 1}}, {"a", "c", "d"}},
        {"rows 0 and 2", {{0, 0}, {2, 1}}, {"b", "d"}},
        {"rows 2 and 0", {{2, 1}, {0, 0}}, {"b", "d"}},
        {"every cell", {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}, {}},
        {"nothing", {}, {"a", "b", "c", "d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show(editsWith({{"a", "p"}, {"b", "Blanked"}, {"c", "p"}, {"d", "q"}}));
        // The selection lives on the proxy, so its indexes count displayed rows and have to be
        // mapped to list positions before anything is taken.
        QItemSelectionModel selection(&proxyModel);
        for (const auto& [label, column] : c.selectedLabelAndColumn)
            selection.select(cell(label, column), QItemSelectionModel::Select);
        const QList<PlacedEdit> taken =
            dataModel.takeEdits(selectedSourceRows(proxyModel, selection.selectedIndexes()));

        EXPECT_EQ(donorNames(), c.remaining);
        // Removed rows must drop out of the selection by the models' own row signals; nothing here
        // clears it.
        EXPECT_FALSE(selection.hasSelection());
        // Renumbered from 0 and still sorted by "Donor Asset", descending.
        std::vector<Row> expected;
        // The remaining names are in alphabetical order, so descending display means counting
        // labels down. With rows 0 and 2 gone, "b" and "d" remain and the table reads 1:d->q,
        // 0:b->Blanked. The size is signed, so an empty list starts at -1 and adds no row.
        for (int label = c.remaining.size() - 1; label >= 0; --label)
            expected.push_back({label, c.remaining[label], editList().edits[label].newName()});
        EXPECT_EQ(displayed(), expected);

        // Putting them back restores the list and its display.
        dataModel.putEdits(taken);
        EXPECT_EQ(donorNames(), (QStringList{"a", "b", "c", "d"}));
        EXPECT_EQ(displayed().size(), 4u);
    }
}

TEST_F(RemapTable, ScatteredRemovalsAndInsertionsKeepTheSortedViewInStep) {
    // Runs few enough for row notifications and many enough for a reset.
    for (const int step : {5, 2}) {
        SCOPED_TRACE(step);
        std::vector<std::pair<QString, QString>> names;
        // 7 and 40 have no common factor, so the names are 00 to 39, each once but shuffled: i = 6
        // gives 42 % 40, hence "02". The padding to two digits makes text order equal number
        // order.
        for (int i = 0; i < 40; ++i) names.emplace_back(QString::number((i * 7) % 40).rightJustified(2, '0'), "p");
        show(editsWith(names));
        // No two positions are adjacent, so each is a run of its own: step 5 gives 8 runs, step 2
        // gives 20.
        QList<int> positions;
        for (int at = 0; at < 40; at += step) positions << at;
        const QStringList before = donorNames();

        const QList<PlacedEdit> taken = dataModel.takeEdits(positions);
        QStringList expected = before;
        // Removing from the back keeps the smaller positions valid; taking out 0 first would move
        // the edit at 5 to 4.
        for (auto at = positions.rbegin(); at != positions.rend(); ++at) expected.removeAt(*at);
        EXPECT_EQ(donorNames(), expected);
        EXPECT_EQ(proxyModel.rowCount(), expected.size());
        for (int r = 0; r < proxyModel.rowCount(); ++r) {
            const int label = proxyModel.headerData(r, Qt::Vertical).toInt();
            // Looking the name up by label checks the numbering and the row mapping together.
            EXPECT_EQ(proxyModel.index(r, 0).data().toString(), expected[label]);
            if (r > 0)
                EXPECT_GT(proxyModel.index(r - 1, 0).data().toString(), proxyModel.index(r, 0).data().toString());
        }

        // The display must stay in step through the insertions too, starting from a view that is
        // already sorted.
        dataModel.putEdits(taken);
        EXPECT_EQ(donorNames(), before);
        EXPECT_EQ(proxyModel.rowCount(), 40);
    }
}

TEST_F(RemapTable, ChangesOutsideTheListFailAndKeepTheList) {
    show(editsWith({{"a", "p"}, {"b", "q"}}));
    // In a list of two, -1 lies before the start and 2 just past the end. The valid 0 beside each
    // shows whether positions are checked before anything is taken.
    for (int position : {-1, 2}) {
        SCOPED_TRACE(position);
        EXPECT_THROW(dataModel.takeEdits({0, position}), cairn::NotFoundError);
        EXPECT_THROW(dataModel.replaceEdit(position, {}), cairn::NotFoundError);
    }
    // Two edits put back at positions 1 and 4 of a list of two cannot both
    // be placed.
    EXPECT_THROW(dataModel.putEdits({{1, {.donorName = "x"}}, {4, {.donorName = "y"}}}), cairn::NotFoundError);
    // A change carried out halfway would show here as a missing "a" or an added "x".
    EXPECT_EQ(donorNames(), (QStringList{"a", "b"}));
}

TEST_F(RemapTable, ReasonColumnAndTipsAndTheHandMadeMark) {
    EditList edits = editsWith({{"a_arm", "p_arm"}, {"b_leg", "Blanked"}});
    edits.edits[0].reason = "name match";
    edits.edits[1].reason = "blanked by hand";
    edits.edits[1].handMade = true;
    edits.edits[1].warnings = QStringList{"bones differ"};
    show(edits);
    // Counting starts after the list is shown, so only the replacement below is counted.
    int changes = 0;
    QObject::connect(&dataModel, &RemapTableModel::editsChanged, [&] { ++changes; });

    EXPECT_EQ(dataModel.index(0, 2).data().toString(), "name match");
    // Each tip starts with the cell's whole text, which the view may cut.
    EXPECT_EQ(dataModel.index(0, 0).data(Qt::ToolTipRole).toString(), "a_arm\nname match");
    // In the Reason column the cell's text is the reason itself, so the tip does not repeat it.
    EXPECT_EQ(dataModel.index(0, 2).data(Qt::ToolTipRole).toString(), "name match");
    // The lines come in a fixed order: cell text, reason, then the warnings.
    EXPECT_EQ(dataModel.index(1, 1).data(Qt::ToolTipRole).toString(), "Blanked\nblanked by hand\nbones differ");
    // An edit not made by hand gives no font at all, which leaves the view's own font in use.
    EXPECT_FALSE(dataModel.index(0, 1).data(Qt::FontRole).isValid());
    EXPECT_TRUE(dataModel.index(1, 0).data(Qt::FontRole).value<QFont>().bold());

    // The replaced edit is handed back whole, with its old reason, so a caller can keep it and
    // restore it later.
    const MeshEdit old = dataModel.replaceEdit(0, {.donorName = "a_arm", .partsName = "q_arm", .pathId = 1});
    EXPECT_EQ(old.reason, "name match");
    EXPECT_EQ(dataModel.index(0, 1).data().toString(), "q_arm");
    EXPECT_EQ(changes, 1);
}

TEST_F(RemapTable, CellsShowDonorAndNewNamesToDisplayAndEditRolesOnly) {
    const MeshRecord donor{.name = "d_torso", .pathId = 7};
    show({.assetName = "CAB-d", .edits = {*blankEdit(blankFromFile("blank"), donor)}});

    const QModelIndex donorCell = dataModel.index(0, 0);
    const QModelIndex newCell = dataModel.index(0, 1);
    for (int role : {Qt::DisplayRole, Qt::EditRole}) {
        EXPECT_EQ(donorCell.data(role).toString(), "d_torso");
        EXPECT_EQ(newCell.data(role).toString(), "Blanked");
    }
    // This edit has neither reason nor warnings, so the tip is the name alone, without a trailing
    // line break.
    EXPECT_EQ(newCell.data(Qt::ToolTipRole).toString(), "Blanked");
    // An invalid index must give an empty value and not reach into the list.
    EXPECT_FALSE(dataModel.data(QModelIndex()).isValid());
}

TEST_F(RemapTable, EditWithAWarningIsMarkedInItsNewAssetCell) {
    const MeshRecord donor{.name = "d_torso", .pathId = 7};
    const MeshEdit blanked = *blankEdit(blankFromFile("blank"), donor);
    // Both edits have the same donor name, so the sort leaves them in list order and proxy row 1
    // is the edit given the warnings below.
    EditList list{.assetName = "CAB-d", .edits = {blanked, blanked}};
    list.edits[1].pathId = 8;
    list.edits[1].warnings = QStringList{"Parts mesh 'p' keeps its vertex data in a resource file", "bones differ"};
    show(list);

    const QModelIndex markedCell = proxyModel.index(1, 1);
    EXPECT_EQ(markedCell.data(Qt::ToolTipRole).toString(), "Blanked\n" + list.edits[1].warnings.join('\n'));
    EXPECT_FALSE(markedCell.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(markedCell.data().toString(), "Blanked");
    // One cell is the New Asset cell of the other row, the other the donor cell of the marked row:
    // the mark belongs to a single cell, not to the row.
    for (const QModelIndex& plain : {proxyModel.index(0, 1), proxyModel.index(1, 0)}) {
        EXPECT_EQ(plain.data(Qt::ToolTipRole).toString(), plain.data().toString());
        EXPECT_FALSE(plain.data(Qt::DecorationRole).isValid());
    }
}

TEST_F(RemapTable, OnlyTheNewAssetCellOpensAnEditorAndSetDataChangesNothing) {
    show(editsWith({{"a", "p"}}));
    const QModelIndex proxyCell = proxyModel.index(0, 1);
    const Qt::ItemFlags plain = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Only column 1 is editable; the two columns beside it carry the same flags without that one.
    EXPECT_EQ(proxyCell.flags(), plain | Qt::ItemIsEditable);
    EXPECT_EQ(proxyModel.index(0, 0).flags(), plain);
    EXPECT_EQ(proxyModel.index(0, 2).flags(), plain);
    EXPECT_EQ(dataModel.flags(QModelIndex()), Qt::NoItemFlags);

    // Being editable only opens the editor. Both models refuse setData, so a choice has to reach
    // the list another way, such as replaceEdit.
    EXPECT_FALSE(proxyModel.setData(proxyCell, "changed"));
    EXPECT_FALSE(dataModel.setData(dataModel.index(0, 0), "changed"));
    EXPECT_EQ(proxyCell.data().toString(), "p");
    EXPECT_EQ(editList().edits[0].donorName, "a");
}

TEST_F(RemapTable, PairingNotesMarkTheNewCellWithAWarningAndTheNotesAsItsTip) {
    EditList edits = editsWith({{"a_arm", "p_arm"}, {"b_leg", "p_leg"}});
    edits.edits[0].warnings = QStringList{"bones differ", "more submeshes"};
    show(edits);

    // Read from the table model directly, where row numbers are list positions and no sort has to
    // be considered.
    const QModelIndex marked = dataModel.index(0, 1);
    // No reason is set, so the warnings follow the name at once.
    EXPECT_EQ(marked.data(Qt::ToolTipRole).toString(), "p_arm\nbones differ\nmore submeshes");
    EXPECT_FALSE(marked.data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(marked.data().toString(), "p_arm");
    for (const QModelIndex& plain : {dataModel.index(0, 0), dataModel.index(1, 1)}) {
        EXPECT_EQ(plain.data(Qt::ToolTipRole).toString(), plain.data().toString());
        EXPECT_FALSE(plain.data(Qt::DecorationRole).isValid());
    }
}

TEST_F(RemapTable, NameFilterKeepsRowsWhoseDonorOrNewNameHoldsItInAnyCase) {
    EditList edits = editsWith({{"old_left_arm", "new_left_arm"},
                                {"old_head", "new_head_ml_eh1"},
                                {"old_left_arm_explode", "Blanked"},
                                {"old_right_leg", "new_Leg"}});
    // This reason holds "arm" while neither name of that edit does, so a search that included
    // reasons would show up in the "arm match" case.
    edits.edits[1].reason = "arm match";
    show(edits);
    struct Case {
        QString filter;
        QStringList donors;  // as displayed, under the descending sort
    };
    // The empty filter keeps the whole list, and each filter replaces the one before it instead of
    // narrowing it further.
    for (const Case& c : {
             Case{"", {"old_right_leg", "old_left_arm_explode", "old_left_arm", "old_head"}},
             Case{"LEFT_ARM", {"old_left_arm_explode", "old_left_arm"}},  // donor names, any case
             Case{"_ml_e", {"old_head"}},                                 // a new name
             Case{"leg", {"old_right_leg"}},                              // both names of one row
             Case{"blanked", {"old_left_arm_explode"}},                   // the New Asset text of a blank
             Case{"arm match", {}},                                       // the reason is not searched
             Case{"zzz", {}},
         }) {
        SCOPED_TRACE(c.filter.toStdString());
        proxyModel.setNameFilter(c.filter);
        QStringList donors;
        for (const Row& row : displayed()) {
            donors << row.donorAsset;
            // Labels stay the edits' positions in the whole list.
            EXPECT_EQ(editList().edits[row.label].donorName, row.donorAsset);
        }
        EXPECT_EQ(donors, c.donors);
    }

    // A filtered table follows changes to the list: a row whose new name
    // stops holding the filter leaves, one put back that holds it comes in.
    proxyModel.setNameFilter("new_");
    // Three new names start with "new_"; the fourth edit is a blank, shown as "Blanked", and stays
    // out.
    EXPECT_EQ(proxyModel.rowCount(), 3);
    // Without a parts name the edit becomes a blank, so its row no longer matches and leaves the
    // table.
    dataModel.replaceEdit(1, {.donorName = "old_head", .pathId = 2});
    EXPECT_EQ(proxyModel.rowCount(), 2);
    // Position 0 is displayed and position 2 is hidden by the filter; both are taken, since
    // positions refer to the list. Of the two edits left, old_right_leg moves from 3 to 1.
    const QList<PlacedEdit> taken = dataModel.takeEdits({0, 2});
    EXPECT_EQ(displayed(), (std::vector<Row>{{1, "old_right_leg", "new_Leg"}}));
    dataModel.putEdits(taken);
    // Both edits return to the list, but only old_left_arm matches the filter and becomes a row
    // again.
    EXPECT_EQ(proxyModel.rowCount(), 2);
    EXPECT_EQ(editList().edits.size(), 4);
}
