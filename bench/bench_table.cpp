// The remap table with 20,000 rows, as the window shows it: a QTableView over
// the proxy over the table model, on the offscreen platform. Sorting either
// column, typing a name into the filter, and removing 1,000 scattered
// selected rows through the window's removal path.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QUndoStack>

#include "app/remap_proxy_model.h"
#include "app/remap_table_model.h"
#include "app/table_commands.h"

namespace {

// Twice the step that selectScattered uses would still fit; what matters is that RowCount is a
// multiple of RemovedRows, here 20000 / 1000 = 20, so the selected rows spread evenly from 0 to
// 19980.
constexpr int RowCount = 20000;
constexpr int RemovedRows = 1000;

// Names in an order unrelated to the edit list's, half of the rows blanks.
EditList editList() {
    EditList list;
    for (int i = 0; i < RowCount; ++i) {
        // 7919 shares no factor with 20000, so the product modulo RowCount takes each value from 0
        // to 19999 once and no donor name repeats: rows 0, 1, 2, 3 get 0, 7919, 15838, 3757.
        const int scrambled = int((i * 7919L) % RowCount);
        MeshEdit edit{
            .donorName = QStringLiteral("old_part_%1_lod0").arg(scrambled),
            .partsName = i % 2 ? std::optional(QStringLiteral("new_part_%1").arg(RowCount - scrambled)) : std::nullopt,
            .pathId = 1000 + i};
        edit.reason = QStringLiteral("name match");
        list.edits.append(edit);
    }
    return list;
}

class NullLog final : public RemapLog {
protected:
    void record(QtMsgType, const QString&, const std::source_location&) override {}
    void recordFailure(const QString&, const std::exception&, const std::source_location&) override {}
};

struct Table {
    // Members are destroyed in reverse order, so the view goes before the proxy it shows, and the
    // proxy before its source model.
    RemapTableModel dataModel;
    RemapProxyModel proxyModel;
    QTableView view;
    QUndoStack undoStack;
    NullLog log;

    Table() {
        // The rows go in before the proxy and the view are attached, so filling the model sends no
        // changes through them.
        dataModel.setEditList(editList());
        proxyModel.setSourceModel(&dataModel);
        view.setModel(&proxyModel);
        view.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        view.horizontalHeader()->setStretchLastSection(true);
        view.setTextElideMode(Qt::ElideMiddle);
        view.setWordWrap(false);
        view.setSortingEnabled(true);
        view.resize(1000, 700);
        view.show();
        // Handles the events that showing the window queued, so the first paint belongs to the
        // setup and not to the first measured step.
        QApplication::processEvents();
    }

    // As the window's Delete does it: one undoable step.
    void removeSelected() {
        // Pushing a command also runs its redo, so the rows are gone when push returns. The
        // selection is in proxy rows and has to be mapped to source rows, since sorting and
        // filtering make the two differ.
        undoStack.push(MoveEditsCommand::removing(
            dataModel, log, selectedSourceRows(proxyModel, view.selectionModel()->selectedIndexes())));
    }

    // Every twentieth displayed row, whole.
    void selectScattered() {
        // The 1,000 separate ranges are gathered first and handed over in one select call, so the
        // selection changes once and not once per row.
        QItemSelection selection;
        for (int row = 0; row < RemovedRows; ++row)
            selection.select(proxyModel.index(row * (RowCount / RemovedRows), 0),
                             proxyModel.index(row * (RowCount / RemovedRows), proxyModel.columnCount() - 1));
        view.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
};

void BM_SortColumn(benchmark::State& state) {
    Table table;
    const int column = int(state.range(0));
    Qt::SortOrder order = Qt::AscendingOrder;
    for (auto _ : state) {
        table.view.sortByColumn(column, order);
        QApplication::processEvents();
        // Flipping the order gives each pass real sorting to do; asking again for the order
        // already in place could cost next to nothing.
        order = order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    state.counters["rows"] = RowCount;
}

// A name typed into the filter a letter at a time, then cleared: every
// letter filters the 20,000 rows again, and the view shows the rows left.
void BM_FilterByTyping(benchmark::State& state) {
    Table table;
    // Odd rows alone carry a parts name, and their numbers come out odd, so new_part_1234 itself
    // is not in the table. Five names start with it: 12341, 12343, 12345, 12347 and 12349.
    const QString typed = QStringLiteral("new_part_1234");
    for (auto _ : state) {
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            table.proxyModel.setNameFilter(typed.left(length));
            QApplication::processEvents();
        }
        // Clearing the filter brings all rows back, so the next iteration starts from the full
        // table again.
        table.proxyModel.setNameFilter(QString());
        QApplication::processEvents();
    }
    state.counters["rows"] = RowCount;
    // Thirteen prefixes and one clearing make 14 filter changes per iteration; divide the reported
    // time by this to get the cost of one.
    state.counters["changes"] = double(typed.size() + 1);
}

void BM_RemoveSelectedRows(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // A removal uses up its rows, so each iteration builds and selects in a new table while
        // the timer is stopped.
        Table table;
        table.selectScattered();
        state.ResumeTiming();
        table.removeSelected();
        QApplication::processEvents();
        state.PauseTiming();
        if (table.dataModel.editList().edits.size() != RowCount - RemovedRows)
            state.SkipWithError("wrong number of rows removed");
        // The timer has to be running again when the iteration ends, because the next one begins
        // by pausing it.
        state.ResumeTiming();
    }
    state.counters["rows"] = RowCount;
    state.counters["removed"] = RemovedRows;
}

void BM_UndoRemoval(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Table table;
        table.selectScattered();
        table.removeSelected();
        // The removal's own repaint is finished here, before the timer starts, so that only the
        // undo and its repaint are counted.
        QApplication::processEvents();
        state.ResumeTiming();
        table.undoStack.undo();
        QApplication::processEvents();
        state.PauseTiming();
        if (table.dataModel.editList().edits.size() != RowCount)
            state.SkipWithError("wrong number of rows brought back");
        state.ResumeTiming();
    }
    state.counters["rows"] = RowCount;
    state.counters["removed"] = RemovedRows;
}

}  // namespace

BENCHMARK(BM_SortColumn)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterByTyping)->Unit(benchmark::kMillisecond);
// Paused time does not count towards the library's minimum running time, so a fixed count keeps
// the number of 20,000-row tables built in check.
BENCHMARK(BM_RemoveSelectedRows)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UndoRemoval)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
