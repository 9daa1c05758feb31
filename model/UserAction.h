// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "FileInfo.h"

#include <QString>
#include <memory>
#include <vector>

namespace quenda::model {

// The editor's undo and redo menu items; the editor frame implements it.
class IUndoMenu
{
public:
    virtual ~IUndoMenu() = default;
    virtual void SetUndoItem(const QString &caption, bool enabled) = 0;
    virtual void SetRedoItem(const QString &caption, bool enabled) = 0;
};

enum class TUserActionKind
{
    Delete,
    Paste,
    PasteAndOverWrite,
    Add,
    AddAndOverWrite,
    CreateNew,
    Rename,
    Move,
};

// One recorded change of the compilation. The entry lists are plain lists: an action never owns
// the entries in them. Which entries lie outside the tree, and so belong to the history, depends
// on whether the action is done or undone (EntriesOutsideTree).
class TUserAction
{
public:
    virtual ~TUserAction() = default;
    TUserAction(const TUserAction &) = delete;
    TUserAction &operator=(const TUserAction &) = delete;

    const QString &ActionName() const { return m_actionName; }
    TUserActionKind Kind() const { return m_kind; }
    // The entries this action keeps out of the tree while done, or while undone.
    const TFileInfoList &EntriesOutsideTree(bool done) const;

protected:
    TUserAction(TUserActionKind kind, const QString &name);

    // Set by each kind: which of its lists lies outside the tree in each state (null: none).
    const TFileInfoList *m_outsideWhenDone = nullptr;
    const TFileInfoList *m_outsideWhenUndone = nullptr;

private:
    TUserActionKind m_kind;
    QString m_actionName;
};

// "Entfernen": Items were detached from the tree.
class TDeleteFileInfosAction : public TUserAction
{
public:
    explicit TDeleteFileInfosAction(TFileInfoList items);
    TFileInfoList Items;
};

// "Einfügen"
class TPasteFileInfosAction : public TUserAction
{
public:
    explicit TPasteFileInfosAction(TFileInfoList items);
    TFileInfoList Items;
};

// "Einfügen und Ersetzen": Items pasted, Replaced detached for them.
class TPasteAndOverWriteFileInfosAction : public TUserAction
{
public:
    TPasteAndOverWriteFileInfosAction(TFileInfoList items, TFileInfoList replaced);
    TFileInfoList Items;
    TFileInfoList Replaced;
};

// "Hinzufügen"
class TAddFileInfosAction : public TUserAction
{
public:
    explicit TAddFileInfosAction(TFileInfoList items);
    TFileInfoList Items;
};

// "Hinzufügen und Ersetzen"
class TAddAndOverWriteFileInfosAction : public TUserAction
{
public:
    TAddAndOverWriteFileInfosAction(TFileInfoList items, TFileInfoList replaced);
    TFileInfoList Items;
    TFileInfoList Replaced;
};

// "Ordner erstellen"
class TCreateNewFileInfoAction : public TUserAction
{
public:
    explicit TCreateNewFileInfoAction(TFileInfo *folder);
    TFileInfoList Items;
};

// "Umbennen": constructed after the entry got its new name.
class TRenameFileInfoAction : public TUserAction
{
public:
    TRenameFileInfoAction(TFileInfo *entry, const QString &oldName);
    TFileInfo *Entry;
    QString OldName;
    QString NewName;
};

// "Verschieben": constructed after the move; Target is the new parent of the first entry.
class TMoveFileInfosAction : public TUserAction
{
public:
    TMoveFileInfosAction(TFileInfoList items, TFileInfo *source);
    TFileInfoList Items;
    TFileInfo *Target;
    TFileInfo *Source;
};

// Carries an action's undo or redo out on the tree (the view is the editor's business).
void ApplyUndo(TUserAction &action);
void ApplyRedo(TUserAction &action);

// The undo history of one editor frame. Actions 0..Position are done, the rest undone.
//
// Ownership: the history owns its actions, and every entry an action holds outside the tree:
// a done "Entfernen" its Items, an undone "Einfügen", "Hinzufügen" or "Ordner erstellen" its
// Items, a done replacing action its Replaced, an undone one its Items.
class TUserActionList
{
public:
    explicit TUserActionList(IUndoMenu *menu = nullptr);
    ~TUserActionList();
    TUserActionList(const TUserActionList &) = delete;
    TUserActionList &operator=(const TUserActionList &) = delete;

    // Records an action the editor has just carried out; undone actions are dropped first.
    void AddAction(std::unique_ptr<TUserAction> action);
    // The action to undo (Position moves back), or null.
    TUserAction *UndoStep();
    // The action to redo (Position moves forward), or null.
    TUserAction *RedoStep();
    TUserAction *CurrentAction() const;
    TUserAction *NextAction() const;
    void DeleteAction(int index);
    // Shows the captions of CurrentAction and NextAction in the menu, as after an undo or redo.
    void UpdateMenu() const;

    int Position() const { return m_position; }
    int Count() const { return static_cast<int>(m_actions.size()); }
    TUserAction *ActionAt(int index) const { return m_actions.at(static_cast<size_t>(index)).get(); }

private:
    static void FreeEntries(const TFileInfoList &entries);

    IUndoMenu *m_menu;
    std::vector<std::unique_ptr<TUserAction>> m_actions;
    int m_position = -1;
};

} // namespace quenda::model
