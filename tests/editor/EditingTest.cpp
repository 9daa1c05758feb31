// SPDX-License-Identifier: GPL-2.0-or-later
#include "EditorTestSupport.h"
#include "FileNameRules.h"

#include <QAction>
#include <QLineEdit>
#include <QMimeData>

namespace quenda::test {
namespace {

using model::TFileInfo;
using model::TFileInfoList;
using platform::mrCancel;
using platform::mrNo;
using platform::mrYes;
using platform::mrYesToAll;

class EditingTest : public EditorFixture
{};

TEST_F(EditingTest, CreateFolderCountsUpNamesAndStartsRenaming)
{
    TFileInfo *empty = AddFolder(Root(), QStringLiteral("Leer"));
    frame->ShowFolder(empty, 0);
    for (int i = 0; i < 3; ++i) {
        frame->CreateFolder_mi->trigger();
        // Leave the rename that creating starts.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    // Names count up from "Neu": the second is "Neu1", the third "Neu2".
    EXPECT_EQ(ChildNames(*empty), (QStringList{"Neu", "Neu1", "Neu2"}));
    EXPECT_EQ(frame->Undo_mi->text(), QStringLiteral("&Rückgängig: Ordner erstellen"));
    // Undo removes only the last folder and makes redo available.
    frame->Undo_mi->trigger();
    EXPECT_EQ(ChildNames(*empty), (QStringList{"Neu", "Neu1"}));
    EXPECT_EQ(frame->Redo_mi->text(), QStringLiteral("&Wiederherstellen: Ordner erstellen"));
    EXPECT_TRUE(frame->Redo_mi->isEnabled());
}

TEST_F(EditingTest, RenameRefusesDuplicatesAndForbiddenCharactersAndStartsAgain)
{
    TFileInfo *a = AddFile(Root(), QStringLiteral("a"));
    AddFile(Root(), QStringLiteral("b"));
    TFileInfo *removed = AddFile(Root(), QStringLiteral("gone"));
    removed->MarkRemoved();

    // A null message means the name is refused with the invalid-name message, an empty one that it
    // is taken or is the current name, and any other text is the exact refusal shown.
    const struct
    {
        const char *text;
        const char *message; // null: accepted
    } cases[] = {
        {"b", "Der Dateiname besteht bereits. Bitte verwenden Sie einen anderen Dateinamen."},
        {"x;y", nullptr},
        {"a", ""},
        {"neu", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        messages.requests.clear();
        const QString before = a->Name;
        // The action count from before lets a rename to the current name be checked as adding no
        // undo step.
        const int actions = frame->Actions().Count();
        const bool taken = frame->EntryEdited(a, QString::fromUtf8(c.text), false);
        if (!c.message) {
            EXPECT_FALSE(taken);
            EXPECT_EQ(messages.Texts(), QStringList{editor::InvalidFileNameMessage()});
            EXPECT_EQ(a->Name, before);
        } else if (*c.message) {
            EXPECT_EQ(messages.Texts(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(a->Name, before);
        } else if (QString::fromUtf8(c.text) == before) {
            EXPECT_EQ(frame->Actions().Count(), actions);
        } else {
            // "neu" is the only accepted rename, so a ends up with that name.
            EXPECT_TRUE(taken);
            EXPECT_EQ(a->Name, QStringLiteral("neu"));
        }
    }
    // A refusal starts the edit again through a posted F2.
    SelectInList({a});
    // A refusal posts F2; QTRY polls for up to ten seconds until a line edit inside the list has
    // focus.
    frame->EntryEdited(a, QStringLiteral("b"), false);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLineEdit *>(QApplication::focusWidget()) &&
                                 frame->ListView()->isAncestorOf(QApplication::focusWidget()),
                             10000);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);

    SelectInList({removed});
    messages.requests.clear();
    // Renaming an entry marked removed is refused with its own message.
    frame->Rename_mi->trigger();
    EXPECT_TRUE(messages.Texts().value(0).startsWith(QStringLiteral("Diese Datei wurde entfernt.")));
}

TEST_F(EditingTest, EveryActionUndoesAndRedoes)
{
    TFileInfo *folder = AddFolder(Root(), QStringLiteral("Ordner"));
    TFileInfo *target = AddFolder(Root(), QStringLiteral("Ziel"));
    TFileInfo *file = AddFile(Root(), QStringLiteral("datei"), 10);
    frame->ShowFolder(&Root(), 0);
    const QStringList start = ChildNames(Root());

    // After an action: checks the undo label and the names, undoes, checks the redo label, redoes
    // and checks that the same names return; gives back the names seen after the undo.
    auto roundTrip = [&](const QString &name, const QStringList &after) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(frame->Undo_mi->text(), QStringLiteral("&Rückgängig: ") + name);
        const QStringList done = ChildNames(Root());
        EXPECT_EQ(done, after);
        frame->Undo();
        const QStringList undone = ChildNames(Root());
        EXPECT_EQ(frame->Redo_mi->text(), QStringLiteral("&Wiederherstellen: ") + name);
        frame->Redo();
        EXPECT_EQ(ChildNames(Root()), done);
        return undone;
    };

    SelectInList({file});
    // The recorder answers the confirmation with its default, so the file is removed.
    frame->Delete_mi->trigger();
    EXPECT_TRUE(messages.Texts().last().contains(QStringLiteral("ausgewählte Datei wirklich")));
    // The file was already last, so the undone order equals the start.
    QStringList undone = roundTrip(QStringLiteral("Entfernen"), {"Ordner", "Ziel"});
    EXPECT_EQ(undone, start) << "undo puts the entry back at the end";
    // Undone again so the next steps start with the file back in the root.
    frame->Undo();

    SelectInList({folder});
    frame->Copy_mi->trigger();
    frame->ShowFolder(target, 0);
    frame->Paste_mi->trigger();
    EXPECT_EQ(ChildNames(*target), QStringList{"Ordner"});
    frame->ShowFolder(&Root(), 0);
    roundTrip(QStringLiteral("Einfügen"), start);
    EXPECT_EQ(ChildNames(*target), QStringList{"Ordner"});

    // Pasting the same copy again asks; Yes replaces.
    frame->ShowFolder(target, 0);
    // The second paste asks about the name clash; Yes replaces the first copy.
    messages.Answer(mrYes);
    frame->Paste_mi->trigger();
    EXPECT_TRUE(messages.Texts().last().contains(QStringLiteral("bereits eine Datei mit dem Name: Ordner")));
    TFileInfo *replacement = target->ChildAt(0);
    frame->Undo();
    // Undo brings back the earlier copy's object, and redo reinstates the replacement object
    // itself rather than a new one.
    EXPECT_NE(target->ChildAt(0), replacement);
    frame->Redo();
    EXPECT_EQ(target->ChildAt(0), replacement);
    EXPECT_EQ(frame->Undo_mi->text(), QStringLiteral("&Rückgängig: Einfügen und Ersetzen"));

    frame->ShowFolder(&Root(), 0);
    frame->EntryEdited(file, QStringLiteral("umbenannt"), false);
    // The label is compared as the code spells it.
    roundTrip(QStringLiteral("Umbennen"), {"Ordner", "Ziel", "umbenannt"});

    SelectInList({file});
    // Dropping the file on the folder moves it.
    frame->DropEntries(editor::TDragSource::List, false, {file}, folder);
    roundTrip(QStringLiteral("Verschieben"), {"Ordner", "Ziel"});
    EXPECT_EQ(file->Parent(), folder);
    frame->Undo();
    EXPECT_EQ(file->Parent(), &Root());
    EXPECT_EQ(frame->Redo_mi->text(), QStringLiteral("&Wiederherstellen: Verschieben"));
}

TEST_F(EditingTest, DropsIntoOwnSubfolderOrSameParentAreRefused)
{
    TFileInfo *a = AddFolder(Root(), QStringLiteral("A"));
    TFileInfo *inner = AddFolder(*a, QStringLiteral("Inner"));
    TFileInfo *b = AddFolder(Root(), QStringLiteral("B"));
    frame->RefreshTree();
    frame->ShowFolder(&Root(), 0);
    auto *tree = frame->TreeModel();

    // Tree onto its own subfolder, and the second of two selected rows onto a folder below it.
    std::unique_ptr<QMimeData> fromTree(tree->mimeData({tree->IndexOf(a)}));
    // canDropMimeData accepts a drop onto the folder's own subfolder; the refusal happens in
    // dropMimeData and is counted as an event of kind 0.
    ASSERT_TRUE(tree->canDropMimeData(fromTree.get(), Qt::MoveAction, -1, 0, tree->IndexOf(inner)));
    tree->dropMimeData(fromTree.get(), Qt::MoveAction, -1, 0, tree->IndexOf(inner));
    EXPECT_EQ(EventCount(0), 1);
    // b and a are dragged together, and a, the second, lands on its own subfolder.
    SelectInList({b, a});
    std::unique_ptr<QMimeData> fromList(
        frame->ListModel()->mimeData(frame->ListView()->selectionModel()->selectedIndexes()));
    tree->dropMimeData(fromList.get(), Qt::MoveAction, -1, 0, tree->IndexOf(inner));
    EXPECT_EQ(EventCount(0), 2);
    // Onto the folder that already holds it.
    tree->dropMimeData(fromTree.get(), Qt::MoveAction, -1, 0, tree->IndexOf(&Root()));
    EXPECT_EQ(EventCount(0), 3);
    EXPECT_EQ(inner->Parent(), a);
    EXPECT_EQ(a->Parent(), &Root());
    // No refused drop leaves an undo step.
    EXPECT_EQ(frame->Actions().Count(), 0);

    // The list refuses what comes from the tree, a file row, and a row that is itself dragged.
    auto *list = frame->ListModel();
    const QModelIndex rowB = list->index(list->RowOf(b), 0);
    EXPECT_FALSE(list->canDropMimeData(fromTree.get(), Qt::MoveAction, -1, 0, rowB));
    // rowB is among the dragged rows itself.
    EXPECT_FALSE(list->canDropMimeData(fromList.get(), Qt::MoveAction, -1, 0, rowB));
    QMimeData foreign;
    // 40 bytes of 'x' under the entries format are refused as well.
    foreign.setData(QStringLiteral("application/x-quenda-entries"), QByteArray(40, 'x'));
    EXPECT_FALSE(list->canDropMimeData(&foreign, Qt::MoveAction, -1, 0, rowB));

    // A good move: the tree node onto another folder.
    std::unique_ptr<QMimeData> innerData(tree->mimeData({tree->IndexOf(inner)}));
    tree->dropMimeData(innerData.get(), Qt::MoveAction, -1, 0, tree->IndexOf(b));
    EXPECT_EQ(inner->Parent(), b);
    EXPECT_EQ(frame->Undo_mi->text(), QStringLiteral("&Rückgängig: Verschieben"));
}

TEST_F(EditingTest, DeleteRefusesTheRootAndCutKeepsACopy)
{
    TFileInfo *file = AddFile(Root(), QStringLiteral("f"));
    frame->SetTreeShown(true);
    frame->RefreshTree();
    frame->BurnStructure_tv->setFocus();
    frame->BurnStructure_tv->setCurrentIndex(frame->TreeModel()->IndexOf(&Root()));
    // With the root current in the focused tree, deleting is refused.
    frame->Delete_mi->trigger();
    EXPECT_EQ(messages.Texts().last(), QStringLiteral("Der Rootordner darf nicht entfernt werden."));

    SelectInList({file});
    // No to the cut's question keeps the file; the second cut gets the default Yes and removes it,
    // and pasting brings it back from the copy the cut kept.
    messages.Answer(mrNo);
    frame->Cut_mi->trigger();
    EXPECT_EQ(Root().ChildCount(), 1);
    SelectInList({file});
    frame->Cut_mi->trigger();
    EXPECT_EQ(Root().ChildCount(), 0);
    frame->Paste_mi->trigger();
    EXPECT_EQ(ChildNames(Root()), QStringList{"f"});
}

} // namespace
} // namespace quenda::test
