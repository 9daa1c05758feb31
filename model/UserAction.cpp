// SPDX-License-Identifier: GPL-2.0-or-later
#include "UserAction.h"

#include "ProjectClasses.h"

namespace quenda::model {

namespace {

// The %1 in each caption takes an action's name; AddAction and UpdateMenu fill it with an empty
// string when there is nothing to undo or redo.
const QString UndoCaption = QStringLiteral("&Rückgängig: %1");
const QString RedoCaption = QStringLiteral("&Wiederherstellen: %1");

// Puts each entry back under the parent it still remembers. It skips entries that are already
// attached and entries with no parent, so calling it twice adds nothing twice.
void AttachAll(const TFileInfoList &entries)
{
    for (TFileInfo *entry : entries) {
        if (!entry->IsAttached() && entry->Parent())
            entry->Parent()->AddChild(entry);
    }
}

// Detached entries are not deleted: from here on the history owns them, and FreeEntries deletes
// them later.
void DetachAll(const TFileInfoList &entries)
{
    for (TFileInfo *entry : entries)
        entry->Detach();
}

// A null folder does nothing. A move action built from an empty list has a null Target, so its
// redo is a no-op.
void MoveAll(const TFileInfoList &entries, TFileInfo *folder)
{
    if (!folder)
        return;
    for (TFileInfo *entry : entries)
        entry->MoveTo(folder);
}

// Any recorded action marks the current project unsaved; with no current project this does
// nothing.
void MarkProjectChanged()
{
    if (TProject *project = CurrentProject())
        project->SetSaved(false);
}

} // namespace

TUserAction::TUserAction(TUserActionKind kind, const QString &name) : m_kind(kind), m_actionName(name) {}

// A null pointer means the action holds nothing outside the tree in that state, as for Rename and
// Move. The static empty list still lets callers loop over the result.
const TFileInfoList &TUserAction::EntriesOutsideTree(bool done) const
{
    static const TFileInfoList none;
    const TFileInfoList *entries = done ? m_outsideWhenDone : m_outsideWhenUndone;
    return entries ? *entries : none;
}

TDeleteFileInfosAction::TDeleteFileInfosAction(TFileInfoList items)
    : TUserAction(TUserActionKind::Delete, QStringLiteral("Entfernen")), Items(std::move(items))
{
    // This points at the action's own Items, so it stays valid for as long as the action lives.
    m_outsideWhenDone = &Items;
}

TPasteFileInfosAction::TPasteFileInfosAction(TFileInfoList items)
    : TUserAction(TUserActionKind::Paste, QStringLiteral("Einfügen")), Items(std::move(items))
{
    m_outsideWhenUndone = &Items;
}

TPasteAndOverWriteFileInfosAction::TPasteAndOverWriteFileInfosAction(TFileInfoList items, TFileInfoList replaced)
    : TUserAction(TUserActionKind::PasteAndOverWrite, QStringLiteral("Einfügen und Ersetzen"))
    , Items(std::move(items))
    , Replaced(std::move(replaced))
{
    // While the action is done, the replaced entries are out of the tree; while it is undone, the
    // new ones are.
    m_outsideWhenDone = &Replaced;
    m_outsideWhenUndone = &Items;
}

TAddFileInfosAction::TAddFileInfosAction(TFileInfoList items)
    : TUserAction(TUserActionKind::Add, QStringLiteral("Hinzufügen")), Items(std::move(items))
{
    m_outsideWhenUndone = &Items;
}

TAddAndOverWriteFileInfosAction::TAddAndOverWriteFileInfosAction(TFileInfoList items, TFileInfoList replaced)
    : TUserAction(TUserActionKind::AddAndOverWrite, QStringLiteral("Hinzufügen und Ersetzen"))
    , Items(std::move(items))
    , Replaced(std::move(replaced))
{
    m_outsideWhenDone = &Replaced;
    m_outsideWhenUndone = &Items;
}

TCreateNewFileInfoAction::TCreateNewFileInfoAction(TFileInfo *folder)
    : TUserAction(TUserActionKind::CreateNew, QStringLiteral("Ordner erstellen")), Items{folder}
{
    m_outsideWhenUndone = &Items;
}

TRenameFileInfoAction::TRenameFileInfoAction(TFileInfo *entry, const QString &oldName)
    : TUserAction(TUserActionKind::Rename, QStringLiteral("Umbennen"))
    , Entry(entry)
    , OldName(oldName)
    , NewName(entry->Name)
{}

// Target is read from the first item's current parent, so this must be built after the move has
// happened.
TMoveFileInfosAction::TMoveFileInfosAction(TFileInfoList items, TFileInfo *source)
    : TUserAction(TUserActionKind::Move, QStringLiteral("Verschieben"))
    , Items(std::move(items))
    , Target(Items.empty() ? nullptr : Items.front()->Parent())
    , Source(source)
{}

// Each case reverses the change: what redo attaches, undo detaches, and the other way round. For
// the replacing kinds, the new entries leave before the replaced ones return.
void ApplyUndo(TUserAction &action)
{
    switch (action.Kind()) {
    case TUserActionKind::Delete:
        AttachAll(static_cast<TDeleteFileInfosAction &>(action).Items);
        break;
    case TUserActionKind::Paste:
    case TUserActionKind::Add:
    case TUserActionKind::CreateNew:
        DetachAll(action.EntriesOutsideTree(false));
        break;
    case TUserActionKind::PasteAndOverWrite:
    case TUserActionKind::AddAndOverWrite:
        DetachAll(action.EntriesOutsideTree(false));
        AttachAll(action.EntriesOutsideTree(true));
        break;
    case TUserActionKind::Rename: {
        auto &rename = static_cast<TRenameFileInfoAction &>(action);
        rename.Entry->Rename(rename.OldName);
        break;
    }
    case TUserActionKind::Move: {
        auto &move = static_cast<TMoveFileInfosAction &>(action);
        MoveAll(move.Items, move.Source);
        break;
    }
    }
}

void ApplyRedo(TUserAction &action)
{
    switch (action.Kind()) {
    case TUserActionKind::Delete:
        DetachAll(static_cast<TDeleteFileInfosAction &>(action).Items);
        break;
    case TUserActionKind::Paste:
    case TUserActionKind::Add:
    case TUserActionKind::CreateNew:
        AttachAll(action.EntriesOutsideTree(false));
        break;
    case TUserActionKind::PasteAndOverWrite:
    case TUserActionKind::AddAndOverWrite:
        AttachAll(action.EntriesOutsideTree(false));
        DetachAll(action.EntriesOutsideTree(true));
        break;
    case TUserActionKind::Rename: {
        auto &rename = static_cast<TRenameFileInfoAction &>(action);
        rename.Entry->Rename(rename.NewName);
        break;
    }
    case TUserActionKind::Move: {
        auto &move = static_cast<TMoveFileInfosAction &>(action);
        MoveAll(move.Items, move.Target);
        break;
    }
    }
}

TUserActionList::TUserActionList(IUndoMenu *menu) : m_menu(menu) {}

TUserActionList::~TUserActionList()
{
    // An index up to m_position is a done action. For example, with Count 3 and position 0, action
    // 0 frees its done list and actions 1 and 2 free their undone lists.
    for (int index = Count() - 1; index >= 0; --index) {
        FreeEntries(m_actions[static_cast<size_t>(index)]->EntriesOutsideTree(index <= m_position));
        m_actions[static_cast<size_t>(index)].reset();
    }
}

void TUserActionList::FreeEntries(const TFileInfoList &entries)
{
    // These entries are detached, so deleting them never touches the folders they remember.
    for (TFileInfo *entry : entries) {
        Q_ASSERT(!entry->IsAttached());
        delete entry;
    }
}

void TUserActionList::AddAction(std::unique_ptr<TUserAction> action)
{
    MarkProjectChanged();
    // Deleting from the end never touches m_position, because each deleted index is above it. For
    // example, with Count 5 and position 2, actions 4 and 3 are freed as undone, and the new
    // action then lands at index 3.
    while (Count() > m_position + 1)
        DeleteAction(Count() - 1);
    ++m_position;
    if (m_menu) {
        m_menu->SetUndoItem(UndoCaption.arg(action->ActionName()), true);
        m_menu->SetRedoItem(RedoCaption.arg(QString()), false);
    }
    m_actions.push_back(std::move(action));
}

// This returns the action at the position, then moves the position back; the caller then carries
// it out with ApplyUndo. At -1 there is nothing left to undo.
TUserAction *TUserActionList::UndoStep()
{
    if (m_position < 0)
        return nullptr;
    return m_actions[static_cast<size_t>(m_position--)].get();
}

// The position moves forward first, so the returned action is the first undone one.
TUserAction *TUserActionList::RedoStep()
{
    if (m_position >= Count() - 1)
        return nullptr;
    return m_actions[static_cast<size_t>(++m_position)].get();
}

TUserAction *TUserActionList::CurrentAction() const
{
    return m_position >= 0 ? m_actions[static_cast<size_t>(m_position)].get() : nullptr;
}

TUserAction *TUserActionList::NextAction() const
{
    return m_position + 1 < Count() ? m_actions[static_cast<size_t>(m_position + 1)].get() : nullptr;
}

// An index out of range is ignored. The action frees what it holds in its own state. Removing a
// done action shifts m_position back so that it still names the last done action: with position 2,
// deleting index 1 leaves position 1.
void TUserActionList::DeleteAction(int index)
{
    if (index < 0 || index >= Count())
        return;
    const auto at = m_actions.begin() + index;
    FreeEntries((*at)->EntriesOutsideTree(index <= m_position));
    m_actions.erase(at);
    if (index <= m_position)
        --m_position;
}

void TUserActionList::UpdateMenu() const
{
    if (!m_menu)
        return;
    const TUserAction *current = CurrentAction();
    const TUserAction *next = NextAction();
    // With no action on that side, the caption keeps an empty name and the item is disabled.
    m_menu->SetUndoItem(UndoCaption.arg(current ? current->ActionName() : QString()), current != nullptr);
    m_menu->SetRedoItem(RedoCaption.arg(next ? next->ActionName() : QString()), next != nullptr);
}

} // namespace quenda::model
