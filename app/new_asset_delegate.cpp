#include "app/new_asset_delegate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

#include <algorithm>

namespace {

// Names by their letters ignoring case; names that differ only in case in
// plain code order, so the order never depends on the parts bundle's.
QStringList sortedIgnoringCase(QStringList names) {
    std::sort(names.begin(), names.end(), [](const QString& left, const QString& right) {
        const int order = QString::compare(left, right, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : left < right;
    });
    return names;
}

// A completer that lists the entries holding the typed text anywhere in
// them, ignoring letter case, each cut in the middle when it is too long.
QCompleter* filteringCompleter(QComboBox& box) {
    auto* completer = new QCompleter(box.model(), &box);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setMaxVisibleItems(box.maxVisibleItems());
    completer->popup()->setTextElideMode(Qt::ElideMiddle);
    return completer;
}

// The entry that the editor's typed text names: the entry of that text
// (exactly, else ignoring letter case), else the one entry holding it
// ignoring letter case; none (empty) when it names no entry or several.
QString entryNamedBy(const QComboBox& editor) {
    const QString typed = editor.currentText();
    if (typed.isEmpty()) return {};
    for (const Qt::MatchFlags match : {Qt::MatchExactly | Qt::MatchCaseSensitive, Qt::MatchFlags(Qt::MatchFixedString)})
        if (const int at = editor.findText(typed, match); at >= 0) return editor.itemText(at);
    int holding = -1;
    for (int at = 0; at < editor.count(); ++at) {
        if (!editor.itemText(at).contains(typed, Qt::CaseInsensitive)) continue;
        if (holding >= 0) return {};
        holding = at;
    }
    return holding >= 0 ? editor.itemText(holding) : QString();
}

}  // namespace

NewAssetDelegate::NewAssetDelegate(std::function<QStringList()> choices,
                                   std::function<void(const QModelIndex&, const QString&)> choose, QObject* parent,
                                   QString firstChoice)
    : QStyledItemDelegate(parent),
      m_choices(std::move(choices)),
      m_choose(std::move(choose)),
      m_firstChoice(std::move(firstChoice)) {}

QWidget* NewAssetDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("comboBox_newAsset"));
    // Editable, so that typing filters the list; what is typed never
    // becomes an entry.
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItem(m_firstChoice);
    box->addItems(sortedIgnoringCase(m_choices()));
    // Both ends of a long mesh name stay in sight; the whole name is the
    // entry's tool tip.
    for (int at = 0; at < box->count(); ++at) box->setItemData(at, box->itemText(at), Qt::ToolTipRole);
    box->view()->setTextElideMode(Qt::ElideMiddle);
    box->setCompleter(filteringCompleter(*box));
    // Picking an entry, in the list or among those typing left, ends the
    // edit at once.
    auto* self = const_cast<NewAssetDelegate*>(this);
    connect(box, qOverload<int>(&QComboBox::activated), self, [self, box] {
        emit self->commitData(box);
        emit self->closeEditor(box);
    });
    return box;
}

void NewAssetDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // A blank shows "Blanked" or "Blanked (generated)": the editor then
    // starts on "Blank".
    const int at = box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(at >= 0 ? at : 0);
    // Typing replaces the current name instead of adding to it.
    box->lineEdit()->selectAll();
}

void NewAssetDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    const QString chosen = entryNamedBy(*static_cast<QComboBox*>(editor));
    if (chosen.isEmpty()) return;
    const QString shown = index.data(Qt::EditRole).toString();
    // A blank shows as "Blanked…"; any other entry as itself.
    const bool blanks = chosen == m_firstChoice && m_firstChoice == BlankChoice;
    const bool unchanged = blanks ? shown.startsWith(QStringLiteral("Blanked")) : chosen == shown;
    if (!unchanged) m_choose(index, chosen);
}
