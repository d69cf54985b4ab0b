// The remap table's changes as undoable commands, one per user action: a
// hand pair or blank, removing the selected rows, bringing removed rows
// back, and the Textures tab's choice of another image for a texture. Each works on the table model, so the views
// follow every step, and writes a log record when it is done (undone and redone steps too).
#pragma once

#include <QList>
#include <QUndoCommand>

#include "app/remap_table_model.h"
#include "app/texture_table_model.h"

class RemapLog;

// Puts a new edit in the place of one row's edit.
class ReplaceEditCommand : public QUndoCommand {
public:
    ReplaceEditCommand(RemapTableModel& model, RemapLog& log, int position, MeshEdit replacement);
    void redo() override;
    void undo() override;

private:
    void swapIn();

    RemapTableModel& m_model;
    RemapLog& m_log;
    int m_position;
    // The edit that is out of the list: the new one before redo, the old
    // one after it.
    MeshEdit m_other;
};

// Takes edits out of the list, or puts edits back, as one step.
class MoveEditsCommand : public QUndoCommand {
public:
    // Takes the edits at `positions` out of the list.
    static MoveEditsCommand* removing(RemapTableModel& model, RemapLog& log, const QList<int>& positions);
    // Puts `edits` (ascending positions, as takeEdits gives them) back.
    static MoveEditsCommand* restoring(RemapTableModel& model, RemapLog& log, QList<PlacedEdit> edits);

    void redo() override;
    void undo() override;

private:
    MoveEditsCommand(RemapTableModel& model, RemapLog& log, bool removes);
    void take();
    void put();

    RemapTableModel& m_model;
    RemapLog& m_log;
    bool m_removes;
    QList<int> m_positions;
    QList<PlacedEdit> m_edits;
};

// Puts another image, or none, in place of one texture row's.
class ChooseTextureImageCommand : public QUndoCommand {
public:
    ChooseTextureImageCommand(TextureTableModel& model, RemapLog& log, int row, TexturePair replacement);
    void redo() override;
    void undo() override;

private:
    void swapIn();

    TextureTableModel& m_model;
    RemapLog& m_log;
    int m_row;
    // The pair that is out of the model: the new one before redo, the old
    // one after it.
    TexturePair m_other;
};

// The edits of `original` (a load's full edit list) that `current` lacks,
// placed where they go back: each before the first edit of `current` that
// followed it in `original`. Edits are told apart by path ID.
QList<PlacedEdit> removedEdits(const QList<MeshEdit>& original, const QList<MeshEdit>& current);
// Puts in `loadEdits` (a load's full edit list) the version of each edit that
// `current` holds, told apart by path ID; the edits `current` lacks stay as
// they were.
void followTableEdits(QList<MeshEdit>& loadEdits, const QList<MeshEdit>& current);
