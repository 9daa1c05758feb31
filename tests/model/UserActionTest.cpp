// SPDX-License-Identifier: GPL-2.0-or-later
#include "UserAction.h"

#include "FakeNeroItems.h"
#include "ProjectClasses.h"

#include <gtest/gtest.h>

namespace quenda::model::test {

namespace {

// One fixed timestamp for every entry keeps dates out of the comparisons.
const QDateTime SomeDate(QDate(2024, 1, 1), QTime(10, 0));

// Records the last caption and enabled state sent for each menu item. The starting caption differs
// from any real caption, so a test can tell whether UpdateMenu ran.
class RecordingMenu : public IUndoMenu
{
public:
    void SetUndoItem(const QString &caption, bool enabled) override
    {
        undoCaption = caption;
        undoEnabled = enabled;
    }
    void SetRedoItem(const QString &caption, bool enabled) override
    {
        redoCaption = caption;
        redoEnabled = enabled;
    }
    QString undoCaption = QStringLiteral("unberührt");
    QString redoCaption = QStringLiteral("unberührt");
    bool undoEnabled = false;
    bool redoEnabled = false;
};

// Imported entries carry library items, so the fake table counts every free of an entry.
TFileInfoPtr Tracked(const char *name, bool folder = false)
{
    // The flag chooses between the imported folder factory and the imported file factory, and the
    // fake item gets the same name as the entry.
    return folder
               ? TFileInfo::CreateImportedFolderEntry(QString::fromLatin1(name), FakeNeroAPI::NewItem(name), SomeDate)
               : TFileInfo::CreateImportedFileEntry(QString::fromLatin1(name), FakeNeroAPI::NewItem(name), SomeDate, 1);
}

// Lists child names in tree order, so a test can check where an undone entry was put back.
QStringList ChildNames(const TFileInfo &folder)
{
    QStringList names;
    for (const TFileInfo *child : folder.Children())
        names << child->Name;
    return names;
}

// Each test starts with a fresh ISO project on CD, and m_root points into that project's tree.
class ModelUserAction : public FakeNeroItemsTest
{
protected:
    void SetUp() override
    {
        FakeNeroItemsTest::SetUp();
        m_wrapper.New(ProjectTypeIso, MediumTypeCd);
        m_root = &m_wrapper.Project()->ProjectTree();
    }
    void TearDown() override
    {
        // The project is closed before the base TearDown runs, the reverse of the order in SetUp.
        m_wrapper.Close();
        FakeNeroItemsTest::TearDown();
    }

    // A folder with a tracked file inside: 2 items.
    TFileInfo *AddFolder(const char *name)
    {
        TFileInfo *folder = m_root->AddChild(Tracked(name, true));
        folder->AddChild(Tracked("inner"));
        return folder;
    }

    TProjectWrapper m_wrapper;
    TFileInfo *m_root = nullptr;
    // Passed to the histories whose menu updates are checked; other tests build a history without
    // a menu.
    RecordingMenu m_menu;
};

} // namespace

TEST_F(ModelUserAction, EmptyHistoryDoesNothing)
{
    TUserActionList history(&m_menu);
    EXPECT_EQ(history.UndoStep(), nullptr);
    EXPECT_EQ(history.RedoStep(), nullptr);
    EXPECT_EQ(history.CurrentAction(), nullptr);
    EXPECT_EQ(history.NextAction(), nullptr);
    // With nothing recorded, the position is -1, one place before the first action.
    EXPECT_EQ(history.Position(), -1);
    history.UpdateMenu();
    // With no action, each caption is only its prefix, and both items are disabled.
    EXPECT_EQ(m_menu.undoCaption, QStringLiteral("&Rückgängig: "));
    EXPECT_FALSE(m_menu.undoEnabled);
    EXPECT_EQ(m_menu.redoCaption, QStringLiteral("&Wiederherstellen: "));
    EXPECT_FALSE(m_menu.redoEnabled);
}

TEST_F(ModelUserAction, DeletedFolderUndoneThenNewActionKeepsItInTheTree)
{
    AddFolder("F");
    m_root->AddChild(Tracked("g"));
    TFileInfo *folder = m_root->ChildAt(0);
    {
        // Scoped, so the history is destroyed before the final checks below.
        TUserActionList history(&m_menu);
        // The test performs the deletion itself; the action only records a folder that is already
        // detached.
        folder->Detach();
        m_wrapper.Project()->SetSaved(true);
        history.AddAction(std::make_unique<TDeleteFileInfosAction>(TFileInfoList{folder}));
        // Recording an action marks a saved project as unsaved and puts the action's name into the
        // undo item.
        EXPECT_FALSE(m_wrapper.Project()->Saved());
        EXPECT_EQ(m_menu.undoCaption, QStringLiteral("&Rückgängig: Entfernen"));
        EXPECT_TRUE(m_menu.undoEnabled);
        EXPECT_FALSE(m_menu.redoEnabled);

        ApplyUndo(*history.UndoStep());
        // Undo puts the folder back as the last child, not in its former first place.
        EXPECT_EQ(ChildNames(*m_root), QStringList({"g", "F"})); // back at the end
        history.UpdateMenu();
        EXPECT_EQ(m_menu.redoCaption, QStringLiteral("&Wiederherstellen: Entfernen"));
        EXPECT_TRUE(m_menu.redoEnabled);
        // Redo detaches the folder again, and the next undo reattaches it, so the history ends
        // with the deletion undone.
        ApplyRedo(*history.RedoStep());
        EXPECT_EQ(ChildNames(*m_root), QStringList({"g"}));
        ApplyUndo(*history.UndoStep());

        // The undone deletion goes; its folder is in the tree and stays alive.
        TFileInfo *created = m_root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("neu"), SomeDate));
        // Recording while the deletion is undone discards it, so the count is 1. Its folder is
        // back in the tree, so discarding it frees nothing.
        history.AddAction(std::make_unique<TCreateNewFileInfoAction>(created));
        EXPECT_EQ(history.Count(), 1);
        EXPECT_EQ(FakeNeroAPI::Items().frees, 0);
    }
    // Destroying the history frees nothing either, and the tree keeps all three entries.
    EXPECT_EQ(FakeNeroAPI::Items().frees, 0);
    EXPECT_EQ(ChildNames(*m_root), QStringList({"g", "F", "neu"}));
}

TEST_F(ModelUserAction, DeletedFolderIsFreedOnceWhetherProjectClosesBeforeOrAfter)
{
    // Runs both orders of closing the project and destroying the history, and each order must free
    // the same three items exactly once.
    for (const bool projectFirst : {true, false}) {
        SCOPED_TRACE(projectFirst);
        FakeNeroAPI::Items().frees = 0;
        // Each round gets a fresh project holding F with its inner file and one tracked file that
        // stays in the tree.
        m_wrapper.New(ProjectTypeIso, MediumTypeCd);
        m_root = &m_wrapper.Project()->ProjectTree();
        TFileInfo *folder = AddFolder("F");
        m_root->AddChild(Tracked("bleibt"));
        // Held in a unique_ptr so the test decides when the history is destroyed; no menu is
        // given.
        auto history = std::make_unique<TUserActionList>();
        folder->Detach();
        history->AddAction(std::make_unique<TDeleteFileInfosAction>(TFileInfoList{folder}));
        if (projectFirst) {
            m_wrapper.Close();
            // Closing frees only the entry still in the tree, because the detached folder belongs
            // to the history.
            EXPECT_EQ(FakeNeroAPI::Items().frees, 1);
            history.reset();
        } else {
            history.reset();
            // Destroying the history first frees the deleted folder and its inner file.
            EXPECT_EQ(FakeNeroAPI::Items().frees, 2);
            m_wrapper.Close();
        }
        // Either way the total is 1 + 2 = 3 frees.
        EXPECT_EQ(FakeNeroAPI::Items().frees, 3);
    }
}

TEST_F(ModelUserAction, UndonePasteIsFreedWhenANewActionIsRecorded)
{
    TUserActionList history(&m_menu);
    TFileInfo *target = AddFolder("Ziel");
    TFileInfo *pasted = target->AddChild(Tracked("kopie", true));
    pasted->AddChild(Tracked("darin"));
    // The paste is recorded after the pasted folder and its file are already in the target.
    history.AddAction(std::make_unique<TPasteFileInfosAction>(TFileInfoList{pasted}));
    ApplyUndo(*history.UndoStep());
    // Undo removes the pasted folder but keeps it alive in the history, so nothing is freed yet.
    EXPECT_EQ(ChildNames(*target), QStringList({"inner"}));
    EXPECT_EQ(FakeNeroAPI::Items().frees, 0);

    TFileInfo *entry = target->ChildAt(0);
    // The old name is read before Rename. The action takes the old name and reads the new name
    // from the entry.
    const QString oldName = entry->Name;
    entry->Rename(QStringLiteral("umbenannt"));
    history.AddAction(std::make_unique<TRenameFileInfoAction>(entry, oldName));
    // Recording the rename discards the undone paste, which frees its folder and its file.
    EXPECT_EQ(FakeNeroAPI::Items().frees, 2);
    EXPECT_EQ(history.Count(), 1);
    EXPECT_EQ(m_menu.undoCaption, QStringLiteral("&Rückgängig: Umbennen"));
}

TEST_F(ModelUserAction, ReplacingActionsSwapEntriesAndOwnTheRightOnes)
{
    TFileInfo *folder = m_root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("F"), SomeDate));
    TFileInfo *old = folder->AddChild(Tracked("a"));
    folder->AddChild(Tracked("b"));
    old->Detach();
    // The new "a" is appended after "b" while the old one is detached, which is the state an
    // overwrite leaves.
    TFileInfo *added = folder->AddChild(Tracked("a"));
    {
        TUserActionList history;
        // The first list holds the added entries, and the second holds the entries they replaced.
        history.AddAction(std::make_unique<TAddAndOverWriteFileInfosAction>(TFileInfoList{added}, TFileInfoList{old}));
        ApplyUndo(*history.UndoStep());
        // Undo swaps them back, so the old entry returns as the last child, where the added one
        // was.
        EXPECT_EQ(ChildNames(*folder), QStringList({"b", "a"}));
        EXPECT_EQ(folder->ChildAt(1), old);
        ApplyRedo(*history.RedoStep());
        EXPECT_EQ(folder->ChildAt(1), added);
        // Redo swaps them again and detaches the old entry.
        EXPECT_FALSE(old->IsAttached());
    }
    // Done: the replaced entry belonged to the history.
    EXPECT_EQ(FakeNeroAPI::Items().frees, 1);
    // The fake table never reports a null item as live.
    EXPECT_FALSE(FakeNeroAPI::IsLive(nullptr));

    TFileInfo *pasted = folder->AddChild(Tracked("p"));
    TFileInfo *replaced = folder->ChildAt(0);
    // b is detached as the entry overwritten by the paste of p, which leaves a and p in the
    // folder.
    replaced->Detach();
    {
        TUserActionList history;
        history.AddAction(
            std::make_unique<TPasteAndOverWriteFileInfosAction>(TFileInfoList{pasted}, TFileInfoList{replaced}));
        // Undo removes p and appends b, and the history is then destroyed in that undone state.
        ApplyUndo(*history.UndoStep());
    }
    // Undone: the pasted entry belonged to the history, the replaced one is back in the tree.
    EXPECT_EQ(FakeNeroAPI::Items().frees, 2);
    EXPECT_EQ(ChildNames(*folder), QStringList({"a", "b"}));
}

TEST_F(ModelUserAction, RenameAndMoveUndoAndRedo)
{
    TUserActionList history;
    TFileInfo *source = m_root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("Quelle"), SomeDate));
    TFileInfo *target = m_root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("Ziel"), SomeDate));
    TFileInfo *a = source->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("a"), SomeDate));
    TFileInfo *b = source->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("b"), SomeDate));

    a->Rename(QStringLiteral("A"));
    // Takes the entry and its previous name.
    history.AddAction(std::make_unique<TRenameFileInfoAction>(a, QStringLiteral("a")));
    a->MoveTo(target);
    b->MoveTo(target);
    // The second argument is the folder the entries came from; Target is read from their current
    // parent.
    auto move = std::make_unique<TMoveFileInfosAction>(TFileInfoList{a, b}, source);
    EXPECT_EQ(move->Target, target);
    history.AddAction(std::move(move));

    ApplyUndo(*history.UndoStep());
    // Undoing the move returns both entries to the source in their order and empties the target.
    EXPECT_EQ(ChildNames(*source), QStringList({"A", "b"}));
    EXPECT_EQ(target->ChildCount(), 0);
    ApplyUndo(*history.UndoStep());
    // Undoing the rename restores both Name and DisplayName.
    EXPECT_EQ(a->Name, QStringLiteral("a"));
    EXPECT_EQ(a->DisplayName, QStringLiteral("a"));
    ApplyRedo(*history.RedoStep());
    ApplyRedo(*history.RedoStep());
    EXPECT_EQ(ChildNames(*target), QStringList({"A", "b"}));
    // After both redos, nothing is left to redo.
    EXPECT_EQ(history.RedoStep(), nullptr);
}

TEST_F(ModelUserAction, TwentyRecordedTenUndoneOneNew)
{
    TUserActionList history(&m_menu);
    // Twenty add actions are recorded, each with one tracked file.
    for (int i = 0; i < 20; ++i) {
        TFileInfo *entry = m_root->AddChild(Tracked("e"));
        history.AddAction(std::make_unique<TAddFileInfosAction>(TFileInfoList{entry}));
    }
    for (int i = 0; i < 10; ++i)
        ApplyUndo(*history.UndoStep());
    EXPECT_EQ(m_root->ChildCount(), 10);
    TFileInfo *folder = m_root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("neu"), SomeDate));
    // The new action drops the ten undone adds and frees their ten files.
    history.AddAction(std::make_unique<TCreateNewFileInfoAction>(folder));
    // The count is the ten adds that were kept plus the new one; Position 10 is the zero-based
    // index of the newest action.
    EXPECT_EQ(history.Count(), 11);
    EXPECT_EQ(history.Position(), 10);
    EXPECT_EQ(FakeNeroAPI::Items().frees, 10);
    EXPECT_EQ(history.CurrentAction()->ActionName(), QStringLiteral("Ordner erstellen"));
    EXPECT_EQ(history.NextAction(), nullptr);
    // With nothing after the current action, the redo caption is only the prefix and the item is
    // disabled.
    EXPECT_EQ(m_menu.redoCaption, QStringLiteral("&Wiederherstellen: "));
    EXPECT_FALSE(m_menu.redoEnabled);
}

TEST_F(ModelUserAction, ActionNames)
{
    TFileInfo *entry = m_root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("x"), SomeDate));
    // Actions can be built from empty lists, and only their names are checked here.
    const TDeleteFileInfosAction del({});
    const TPasteFileInfosAction paste({});
    const TPasteAndOverWriteFileInfosAction pasteOver({}, {});
    const TAddFileInfosAction add({});
    const TAddAndOverWriteFileInfosAction addOver({}, {});
    const TCreateNewFileInfoAction create(entry);
    const TRenameFileInfoAction rename(entry, QStringLiteral("y"));
    const TMoveFileInfosAction move({}, m_root);
    EXPECT_EQ(del.ActionName(), QStringLiteral("Entfernen"));
    EXPECT_EQ(paste.ActionName(), QStringLiteral("Einfügen"));
    EXPECT_EQ(pasteOver.ActionName(), QStringLiteral("Einfügen und Ersetzen"));
    EXPECT_EQ(add.ActionName(), QStringLiteral("Hinzufügen"));
    EXPECT_EQ(addOver.ActionName(), QStringLiteral("Hinzufügen und Ersetzen"));
    EXPECT_EQ(create.ActionName(), QStringLiteral("Ordner erstellen"));
    EXPECT_EQ(rename.ActionName(), QStringLiteral("Umbennen"));
    // The rename's NewName is the entry's current name, "x", not the given "y".
    EXPECT_EQ(rename.NewName, QStringLiteral("x"));
    EXPECT_EQ(move.ActionName(), QStringLiteral("Verschieben"));
    // With no entries, the move has no parent to read, so Target is null.
    EXPECT_EQ(move.Target, nullptr);
}

} // namespace quenda::model::test
