// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileInfo.h"

#include "FakeNeroItems.h"

#include <gtest/gtest.h>

namespace quenda::model::test {

namespace {

// A fixed date, so the date texts below can be compared as 09.03.2024 14:05:07.
const QDateTime SomeDate(QDate(2024, 3, 9), QTime(14, 5, 7));

// Inherits the check that every library item created in a test is freed exactly once by its end.
class ModelFileInfo : public FakeNeroItemsTest
{};

// Keeps the arguments of the last LinkNode and SetNodeText calls. The linked icon starts at -2 so
// that a missing call is not mistaken for index -1.
class RecordingSink : public ITreeNodeSink
{
public:
    void LinkNode(void *node, TFileInfo *entry, int iconIndex) override
    {
        linkedNode = node;
        linkedEntry = entry;
        linkedIcon = iconIndex;
    }
    void SetNodeText(void *node, const QString &text) override
    {
        textNode = node;
        nodeText = text;
    }
    void *linkedNode = nullptr;
    TFileInfo *linkedEntry = nullptr;
    int linkedIcon = -2;
    void *textNode = nullptr;
    QString nodeText;
};

// Collects Name, not DisplayName, in child order.
QStringList ChildNames(const TFileInfo &folder)
{
    QStringList names;
    for (const TFileInfo *child : folder.Children())
        names << child->Name;
    return names;
}

} // namespace

TEST_F(ModelFileInfo, ConstructorsMarkEachKind)
{
    const auto folder = TFileInfo::CreateFolderEntry(QStringLiteral("Fotos"), SomeDate);
    EXPECT_EQ(folder->DisplayName, QStringLiteral("Fotos"));
    EXPECT_EQ(folder->TypeName, QStringLiteral("Dateiordner"));
    EXPECT_EQ(folder->DateText, QStringLiteral("09.03.2024 14:05:07"));
    EXPECT_EQ(folder->IconIndex, TFileDetails::FolderIconIndex);
    EXPECT_TRUE(folder->IsFolder);
    EXPECT_FALSE(folder->IsImported);

    const auto file = TFileInfo::CreateFileEntry(QStringLiteral("a.txt"), 7, SomeDate, QStringLiteral("Text"), 12,
                                                 QStringLiteral("/tmp/a.txt"));
    EXPECT_EQ(file->DisplayName, QStringLiteral("a.txt"));
    EXPECT_EQ(file->IconIndex, 7);
    EXPECT_EQ(file->Size, 12);
    EXPECT_EQ(file->SourcePath, QStringLiteral("/tmp/a.txt"));
    EXPECT_FALSE(file->IsFolder);

    // Imported entries prefix their DisplayName with "[Imp. Ordner] " or "[Imp. Datei] " and take
    // over the item they are given. A size above 32 bits is kept whole.
    const auto importedDir =
        TFileInfo::CreateImportedFolderEntry(QStringLiteral("Alt"), FakeNeroAPI::NewItem("Alt"), SomeDate);
    EXPECT_EQ(importedDir->DisplayName, QStringLiteral("[Imp. Ordner] Alt"));
    EXPECT_EQ(importedDir->TypeName, QStringLiteral("Importierter Dateiordner"));
    EXPECT_EQ(importedDir->IconIndex, TFileDetails::ImportedIconIndex);
    EXPECT_TRUE(importedDir->IsFolder && importedDir->IsImported);

    const auto importedFile =
        TFileInfo::CreateImportedFileEntry(QStringLiteral("b.bin"), FakeNeroAPI::NewItem("b"), SomeDate, 5368709120LL);
    EXPECT_EQ(importedFile->DisplayName, QStringLiteral("[Imp. Datei] b.bin"));
    EXPECT_EQ(importedFile->TypeName, QStringLiteral("Importierte Datei"));
    EXPECT_EQ(importedFile->Size, 5368709120LL);
    EXPECT_TRUE(importedFile->IsImported && !importedFile->IsFolder);
    // The entries free their items when they go (checked in TearDown).
}

TEST_F(ModelFileInfo, DetachKeepsParentAndReattachAppends)
{
    auto root = TFileInfo::Create();
    TFileInfo *folder = root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("F"), SomeDate));
    int node = 0;
    folder->TreeNode = &node;
    for (const char *name : {"a", "b", "c"})
        folder->AddChild(TFileInfo::CreateFolderEntry(QString::fromLatin1(name), SomeDate));
    TFileInfo *a = folder->ChildAt(0);
    a->TreeNode = &node;

    // Detach takes a out of the folder's children. Parent() still returns the folder, and TreeNode
    // is cleared.
    a->Detach();
    EXPECT_EQ(ChildNames(*folder), QStringList({"b", "c"}));
    EXPECT_EQ(a->Parent(), folder);
    EXPECT_EQ(a->TreeNode, nullptr);
    // Adding the entry back appends it at the end, not at its old position.
    a->Parent()->AddChild(a);
    EXPECT_EQ(ChildNames(*folder), QStringList({"b", "c", "a"}));

    // MoveTo takes the entry out of its old parent, appends it to the new one and updates
    // Parent().
    a->MoveTo(root.get());
    EXPECT_EQ(ChildNames(*folder), QStringList({"b", "c"}));
    EXPECT_EQ(ChildNames(*root), QStringList({"F", "a"}));
    EXPECT_EQ(a->Parent(), root.get());

    // Unlinking clears the folders' nodes below, files keep theirs.
    auto file = TFileInfo::CreateFileEntry(QStringLiteral("f"), 1, SomeDate, QString(), 0, QString());
    file->TreeNode = &node;
    TFileInfo *filePtr = folder->AddChild(std::move(file));
    // The detached folder's own node is cleared, while its file child keeps its node.
    folder->Detach();
    EXPECT_EQ(folder->TreeNode, nullptr);
    EXPECT_EQ(filePtr->TreeNode, &node);
    delete folder; // detached: the caller owns it
}

TEST_F(ModelFileInfo, FreeingAttachedLeavesParentAndDetachedNeverTouchesIt)
{
    auto root = TFileInfo::Create();
    TFileInfo *a = root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("a"), SomeDate));
    root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("b"), SomeDate));
    a->AddChild(TFileInfo::CreateImportedFileEntry(QStringLiteral("x"), FakeNeroAPI::NewItem("x"), SomeDate, 1));
    // Deleting an attached entry removes it from its parent's children. It also frees the library
    // item of its imported child, which brings frees to 1.
    delete a;
    EXPECT_EQ(ChildNames(*root), QStringList({"b"}));
    EXPECT_EQ(FakeNeroAPI::Items().frees, 1);

    // A detached entry outlives the folder it remembers; ASan reports any touch of that folder.
    TFileInfo *b = root->ChildAt(0);
    TFileInfo *c = b->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("c"), SomeDate));
    c->AddChild(TFileInfo::CreateImportedFileEntry(QStringLiteral("y"), FakeNeroAPI::NewItem("y"), SomeDate, 1));
    c->Detach();
    // Resetting root destroys b, but c survives because it was detached.
    root.reset();
    EXPECT_EQ(c->Parent(), b); // dangling now, and never read again
    // Deleting c frees y's item, so two items have been freed in total.
    delete c;
    EXPECT_EQ(FakeNeroAPI::Items().frees, 2);
}

TEST_F(ModelFileInfo, RenameKeepsMarkedDisplayNames)
{
    RecordingSink sink;
    SetTreeNodeSink(&sink);
    auto folder = TFileInfo::CreateFolderEntry(QStringLiteral("alt"), SomeDate);
    int node = 0;
    // LinkTreeNode passes the node, the entry and the folder icon index to the sink.
    folder->LinkTreeNode(&node);
    EXPECT_EQ(sink.linkedNode, &node);
    EXPECT_EQ(sink.linkedEntry, folder.get());
    EXPECT_EQ(sink.linkedIcon, TFileDetails::FolderIconIndex);
    // Rename updates DisplayName and sends the new text to the sink for the linked node.
    folder->Rename(QStringLiteral("neu"));
    EXPECT_EQ(folder->DisplayName, QStringLiteral("neu"));
    EXPECT_EQ(sink.textNode, &node);
    EXPECT_EQ(sink.nodeText, QStringLiteral("neu"));
    // The sink is unset so that the entries below report to no sink.
    SetTreeNodeSink(nullptr);

    auto imported = TFileInfo::CreateImportedFileEntry(QStringLiteral("x.txt"), nullptr, SomeDate, 3);
    // Renaming an imported entry changes Name, but DisplayName keeps the original name with its
    // prefix.
    imported->Rename(QStringLiteral("y.txt"));
    EXPECT_EQ(imported->Name, QStringLiteral("y.txt"));
    EXPECT_EQ(imported->DisplayName, QStringLiteral("[Imp. Datei] x.txt"));

    auto removed = TFileInfo::CreateFileEntry(QStringLiteral("r"), 1, SomeDate, QStringLiteral("T"), 9, QString());
    // MarkRemoved adds the [Entf.] prefix, sets the date and type to unbekannt, the size to 0 and
    // the icon to the removed icon.
    removed->MarkRemoved();
    EXPECT_EQ(removed->DisplayName, QStringLiteral("[Entf.] r"));
    EXPECT_EQ(removed->DateText, QStringLiteral("unbekannt"));
    EXPECT_EQ(removed->TypeName, QStringLiteral("unbekannt"));
    EXPECT_EQ(removed->Size, 0);
    EXPECT_EQ(removed->IconIndex, TFileDetails::RemovedIconIndex);
    // A removed entry's DisplayName stays at its marked form when the entry is renamed.
    removed->Rename(QStringLiteral("s"));
    EXPECT_EQ(removed->DisplayName, QStringLiteral("[Entf.] r"));
}

TEST_F(ModelFileInfo, LookupPathAndSize)
{
    auto root = TFileInfo::Create();
    root->Name = QStringLiteral("Disk:");
    TFileInfo *fotos = root->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("Fotos"), SomeDate));
    fotos->AddChild(TFileInfo::CreateFileEntry(QStringLiteral("Datei.txt"), 1, SomeDate, QString(), 5368709120LL,
                                               QStringLiteral("/d/Datei.txt")));
    fotos->AddChild(TFileInfo::CreateImportedFileEntry(QStringLiteral("alt.bin"), nullptr, SomeDate, 700));
    auto gone = TFileInfo::CreateFileEntry(QStringLiteral("weg"), 1, SomeDate, QString(), 400, QString());
    gone->MarkRemoved();
    fotos->AddChild(std::move(gone));

    // GetPath joins the names from the root down with backslashes. The root alone gives just its
    // own name.
    EXPECT_EQ(root->GetPath(), QStringLiteral("Disk:"));
    EXPECT_EQ(fotos->GetPath(), QStringLiteral("Disk:\\Fotos"));
    EXPECT_EQ(fotos->ChildAt(0)->GetPath(), QStringLiteral("Disk:\\Fotos\\Datei.txt"));
    EXPECT_EQ(fotos->IndexOfChild(QStringLiteral("Datei.txt")), 0);
    // IndexOfChild compares case-sensitively, and it also finds entries that are marked removed.
    EXPECT_EQ(fotos->IndexOfChild(QStringLiteral("datei.txt")), -1);
    EXPECT_EQ(fotos->IndexOfChild(QStringLiteral("weg")), 2);
    // Only the local 5 GiB file counts. The imported entry's 700 is not included, and the removed
    // entry has size 0 after MarkRemoved.
    EXPECT_EQ(root->FolderSize(), 5368709120LL);
}

TEST_F(ModelFileInfo, DeepCopyOwnsItsLibraryItems)
{
    auto source = TFileInfo::CreateImportedFolderEntry(QStringLiteral("Alt"), FakeNeroAPI::NewItem("Alt"), SomeDate);
    source->ImportedPath = QStringLiteral("Disk:\\Alt");
    auto file = TFileInfo::CreateImportedFileEntry(QStringLiteral("f"), FakeNeroAPI::NewItem("f"), SomeDate, 10);
    file->ImportedPath = QStringLiteral("Disk:\\Alt\\f");
    source->AddChild(std::move(file));
    source->AddChild(TFileInfo::CreateFileEntry(QStringLiteral("lokal"), 9, SomeDate, QStringLiteral("T"), 3,
                                                QStringLiteral("/x/lokal")));
    int node = 0;
    source->TreeNode = &node;

    // DeepCopy calls the library copy once for each imported entry, which is two here. The local
    // file needs no copy.
    auto copy = source->DeepCopy();
    EXPECT_EQ(FakeNeroAPI::Items().copies, 2);
    // The copy is detached, with no parent and no tree node. It keeps the names and imported
    // paths, and its children point to the copy as their parent.
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_EQ(copy->TreeNode, nullptr);
    EXPECT_EQ(copy->DisplayName, source->DisplayName);
    EXPECT_EQ(copy->ImportedPath, QStringLiteral("Disk:\\Alt"));
    ASSERT_EQ(copy->ChildCount(), 2);
    EXPECT_EQ(copy->ChildAt(0)->ImportedPath, QStringLiteral("Disk:\\Alt\\f"));
    EXPECT_EQ(copy->ChildAt(0)->Parent(), copy.get());
    EXPECT_EQ(copy->ChildAt(1)->SourcePath, QStringLiteral("/x/lokal"));
    EXPECT_EQ(copy->ChildAt(1)->ImportedItem(), nullptr);
    EXPECT_NE(copy->ImportedItem(), source->ImportedItem());

    // Freeing the copy frees only its two copied items. The source's items stay live until source
    // goes at the end of the test.
    copy.reset();
    EXPECT_EQ(FakeNeroAPI::Items().frees, 2);
    EXPECT_TRUE(FakeNeroAPI::IsLive(source->ImportedItem()));
    EXPECT_TRUE(FakeNeroAPI::IsLive(source->ChildAt(0)->ImportedItem()));
}

} // namespace quenda::model::test
