/*
 * Undoable changes to the remap table and the texture table, each written to the log as it is made
 * or undone. A replacing command holds the entry that is not in the model and trades it for the
 * one that is, so redo and undo are the same swap. A moving command takes edits out or puts them
 * back, and its undo does the opposite. Positions are kept as numbers, so a command fits only the
 * list state it was made for or left behind. The two functions at the end match edits by path ID
 * to find what the table lacks and to carry its changes into another list.
 */
#include "app/table_commands.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "remap/remap_log.h"

namespace {

QString editText(const MeshEdit& edit) {
    // One call fills all three places, so a "%1" inside a mesh name stays as it is.
    return QStringLiteral("'%1' (path ID %2) -> %3").arg(edit.donorName, QString::number(edit.pathId), edit.newName());
}

QString editsText(const QList<PlacedEdit>& edits) {
    QStringList texts;
    for (const PlacedEdit& placed : edits) texts << editText(placed.edit);
    return texts.join(QStringLiteral(", "));
}

}  // namespace

ReplaceEditCommand::ReplaceEditCommand(RemapTableModel& model, RemapLog& log, int position, MeshEdit replacement)
    : m_model(model), m_log(log), m_position(position), m_other(std::move(replacement)) {
    setText(m_other.partsName ? QStringLiteral("pair %1 with %2").arg(m_other.donorName, *m_other.partsName)
                              : QStringLiteral("blank %1").arg(m_other.donorName));
}

void ReplaceEditCommand::swapIn() {
    // A reference, not a copy: the log line must be written before m_other receives the edit that
    // leaves the table.
    const MeshEdit& now = m_other;
    m_log.info(QStringLiteral("Table: donor mesh %1 now replaced by %2 (%3)")
                   .arg(QStringLiteral("'%1' (path ID %2)").arg(now.donorName, QString::number(now.pathId)),
                        now.newName(), now.reason.isEmpty() ? QStringLiteral("as loaded") : now.reason));
    m_other = m_model.replaceEdit(m_position, m_other);
}

void ReplaceEditCommand::redo() { swapIn(); }
void ReplaceEditCommand::undo() { swapIn(); }

ChooseTextureImageCommand::ChooseTextureImageCommand(TextureTableModel& model, RemapLog& log, int row,
                                                     TexturePair replacement)
    : m_model(model), m_log(log), m_row(row), m_other(std::move(replacement)) {
    setText(m_other.image.isEmpty() ? QStringLiteral("keep texture %1").arg(m_other.texture.name)
                                    : QStringLiteral("replace texture %1 with %2")
                                          .arg(m_other.texture.name, QFileInfo(m_other.image).fileName()));
}

void ChooseTextureImageCommand::swapIn() {
    const TexturePair& now = m_other;
    const QString texture =
        QStringLiteral("'%1' (path ID %2)").arg(now.texture.name, QString::number(now.texture.pathId));
    m_log.info(now.image.isEmpty()
                   ? QStringLiteral("Textures: donor texture %1 now kept").arg(texture)
                   : QStringLiteral("Textures: donor texture %1 now replaced by %2").arg(texture, now.image));
    m_other = m_model.replacePair(m_row, m_other);
}

void ChooseTextureImageCommand::redo() { swapIn(); }
void ChooseTextureImageCommand::undo() { swapIn(); }

MoveEditsCommand::MoveEditsCommand(RemapTableModel& model, RemapLog& log, bool removes)
    : m_model(model), m_log(log), m_removes(removes) {}

MoveEditsCommand* MoveEditsCommand::removing(RemapTableModel& model, RemapLog& log, const QList<int>& positions) {
    auto* command = new MoveEditsCommand(model, log, true);
    command->m_positions = positions;
    // Repeated positions count once, as in takeEdits: 3, 3, 5 gives "remove 2 row(s)".
    command->setText(QStringLiteral("remove %1 row(s)").arg(QSet<int>(positions.begin(), positions.end()).size()));
    return command;
}

MoveEditsCommand* MoveEditsCommand::restoring(RemapTableModel& model, RemapLog& log, QList<PlacedEdit> edits) {
    auto* command = new MoveEditsCommand(model, log, false);
    command->setText(QStringLiteral("bring back %1 row(s)").arg(edits.size()));
    command->m_edits = std::move(edits);
    // Undo takes the edits out again by these positions, which are where they stand once all are
    // in; putEdits needs them ascending.
    for (const PlacedEdit& placed : command->m_edits) command->m_positions << placed.position;
    return command;
}

void MoveEditsCommand::take() {
    // Taken afresh each time, so a later put returns the edits as they were when last removed.
    m_edits = m_model.takeEdits(m_positions);
    m_log.info(
        QStringLiteral("Table: removed %1 edit(s): %2").arg(QString::number(m_edits.size()), editsText(m_edits)));
}

void MoveEditsCommand::put() {
    m_model.putEdits(m_edits);
    m_log.info(
        QStringLiteral("Table: brought back %1 edit(s): %2").arg(QString::number(m_edits.size()), editsText(m_edits)));
}

void MoveEditsCommand::redo() { m_removes ? take() : put(); }
void MoveEditsCommand::undo() { m_removes ? put() : take(); }

// With A B C D loaded and B D in the table, A gets position 0 and C gets 1 + 1 = 2, ascending
// final positions as putEdits expects.
QList<PlacedEdit> removedEdits(const QList<MeshEdit>& original, const QList<MeshEdit>& current) {
    QHash<qint64, int> originalAt;
    for (int at = 0; at < original.size(); ++at) originalAt.insert(original[at].pathId, at);
    QSet<qint64> present;
    for (const MeshEdit& edit : current) present.insert(edit.pathId);
    // Walks both lists in step: a missing edit goes in before the first
    // present one that came after it in the load's list.
    QList<PlacedEdit> missing;
    int inCurrent = 0;
    // An edit unknown to the original list counts as -1 and is passed over, so a missing edit
    // lands after it.
    for (int at = 0; at < original.size(); ++at) {
        if (present.contains(original[at].pathId)) continue;
        while (inCurrent < current.size() && originalAt.value(current[inCurrent].pathId, -1) < at) ++inCurrent;
        // Adds the missing edits already placed, since each moves the later rows down by one.
        missing.append({inCurrent + int(missing.size()), original[at]});
    }
    return missing;
}

// Edits that the table no longer holds stay unchanged in loadEdits.
void followTableEdits(QList<MeshEdit>& loadEdits, const QList<MeshEdit>& current) {
    QHash<qint64, const MeshEdit*> held;
    for (const MeshEdit& edit : current) held.insert(edit.pathId, &edit);
    for (MeshEdit& edit : loadEdits)
        if (const MeshEdit* now = held.value(edit.pathId)) edit = *now;
}
