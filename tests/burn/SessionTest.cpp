// SPDX-License-Identifier: GPL-2.0-or-later
// Starting a multisession disc, continuing it, and importing sessions into a compilation.
#include "BurnFixture.h"

namespace quenda::test {
namespace {

class Sessions : public BurnTest
{
protected:
    void SetUp() override
    {
        BurnTest::SetUp();
        disc = AddVirtualRecorder(QStringLiteral("Multi"));
        StartEngine();
        NewProject();
        burn->SelectRecorder(Recorder(QStringLiteral("Multi")));
        // A failing ASSERT in SetUp stops the test before its body runs.
        ASSERT_NE(burn->SelectedRecorder(), nullptr);
    }

    QString disc;
};

TEST_F(Sessions, AStartedDiscIsShownAsImportedEntriesAndContinuedWithASecondSession)
{
    model::TDataProject &project = *model::CurrentDataProject();
    // A new data project starts as a multisession start.
    ASSERT_EQ(project.MultiSessionType(), model::MultiSessionStart);
    AddFile(Root(), WriteSource(QStringLiteral("eins.txt"), "erste Session"));
    model::TFileInfo *folder = AddFolder(Root(), QStringLiteral("Ordner"));
    AddFile(*folder, WriteSource(QStringLiteral("o/innen.txt"), "innen"));
    ASSERT_TRUE(burn->BurnData()) << host.lines.join(QLatin1Char('\n')).toStdString();

    // The compilation now is the written session.
    ASSERT_EQ(Root().ChildCount(), 2);
    const int file = Root().IndexOfChild(QStringLiteral("eins.txt"));
    const int folderIndex = Root().IndexOfChild(QStringLiteral("Ordner"));
    // IndexOfChild gives -1 for a missing name, so both indexes are checked before ChildAt is
    // called.
    ASSERT_TRUE(file >= 0 && folderIndex >= 0);
    EXPECT_TRUE(Root().ChildAt(file)->IsImported);
    // 13 is the byte length of "erste Session".
    EXPECT_EQ(Root().ChildAt(file)->Size, 13);
    model::TFileInfo *importedFolder = Root().ChildAt(folderIndex);
    EXPECT_TRUE(importedFolder->IsImported && importedFolder->IsFolder);
    ASSERT_EQ(importedFolder->ChildCount(), 1);
    // For the imported inner file, the path it had on the disc equals its path in the tree.
    EXPECT_EQ(importedFolder->ChildAt(0)->ImportedPath, importedFolder->ChildAt(0)->GetPath());
    EXPECT_FALSE(project.ImportedSessionStamp().isEmpty());
    EXPECT_EQ(project.MultiSessionType(), model::MultiSessionContinue);
    EXPECT_EQ(host.multiSessionChoice, model::MultiSessionContinue);
    // Reading the session back changes the project, so it counts as unsaved, and the compilation
    // view had to be forgotten at least once.
    EXPECT_FALSE(project.Saved());
    EXPECT_GE(host.forgotten, 1);

    // Session two adds files and keeps the old ones without a question about a non-empty disc.
    AddFile(Root(), WriteSource(QStringLiteral("zwei.txt"), "zweite Session"));
    // A new local file inside an imported folder is added to a folder taken from the disc.
    AddFile(*importedFolder, WriteSource(QStringLiteral("o/neu.txt"), "neu"));
    // Cleared so the check below covers only the second burn.
    messages.requests.clear();
    ASSERT_TRUE(burn->BurnData()) << host.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.requests.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    // Sizes are byte lengths ("zweite Session" is 14), and "/Ordner" sorts before "/eins.txt"
    // because the sort is case-sensitive and 'O' comes before 'e'.
    EXPECT_EQ(DiscFiles(disc), (QStringList{QStringLiteral("/Ordner/innen.txt 5"), QStringLiteral("/Ordner/neu.txt 3"),
                                            QStringLiteral("/eins.txt 13"), QStringLiteral("/zwei.txt 14")}));
    EXPECT_EQ(DiscFileContent(disc, QStringLiteral("/eins.txt")), QByteArray("erste Session"));
    EXPECT_EQ(DiscFileContent(disc, QStringLiteral("/Ordner/innen.txt")), QByteArray("innen"));
    EXPECT_EQ(DiscFileContent(disc, QStringLiteral("/zwei.txt")), QByteArray("zweite Session"));
    const QString toc = RunCommand(QStringLiteral("xorriso -indev '%1' -toc 2>&1").arg(disc));
    // Two "ISO session" lines mean the second burn added a session instead of rewriting the disc.
    EXPECT_EQ(toc.count(QStringLiteral("ISO session")), 2) << toc.toStdString();
}

TEST_F(Sessions, ReopeningAProjectFindsItsSessionByTheSignature)
{
    AddFile(Root(), WriteSource(QStringLiteral("a.txt"), "a"));
    ASSERT_TRUE(burn->BurnData());
    const QString signature = model::CurrentDataProject()->ImportedSessionStamp();
    ASSERT_FALSE(signature.isEmpty());

    // Forget the library's items, as a project read from a file has none.
    model::TFileInfo *entry = Root().ChildAt(0);
    entry->SetImportedItem(nullptr);
    burn->ForgetDisc();
    messages.requests.clear();
    EXPECT_TRUE(burn->OpenProjectDisc());
    // The same entry pointer gets a library item again, so the session was matched to the existing
    // tree.
    ASSERT_NE(entry->ImportedItem(), nullptr);
    EXPECT_TRUE(host.polling);

    // Another signature: the disc is not the project's; answering No gives up.
    model::CurrentDataProject()->SetImportedSessionStamp(signature + QStringLiteral("x"));
    // Answers are used in the order the dialogs ask; the last one, No, declines inserting another
    // disc.
    messages.Answer(platform::mrOk);
    messages.Answer(platform::mrNo);
    EXPECT_FALSE(burn->OpenProjectDisc());
    EXPECT_EQ(messages.Texts().last(), QStringLiteral("Die eingelegte Disk ist nicht dieselbe, die mit dem Projekt "
                                                      "assoziiert wurde. Möchten Sie eine andere Disk einlegen?"));
}

TEST_F(Sessions, ExpressImportOfferAndANameClashThatIsSkipped)
{
    AddFile(Root(), WriteSource(QStringLiteral("gleich.txt"), "alt"));
    AddFile(Root(), WriteSource(QStringLiteral("anders.txt"), "anders"));
    model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);
    // This first disc is written without a multisession start; its session is what the express
    // import offers below.
    ASSERT_TRUE(burn->BurnData());

    // A new express project with an entry of the same name.
    NewProject();
    host.express = true;
    model::TFileInfo *local = AddFile(Root(), WriteSource(QStringLiteral("neu/gleich.txt"), "neu"));
    messages.requests.clear();
    messages.Answer(platform::mrYes); // import the session
    messages.Answer(platform::mrNo);  // do not rename: skip the clashing item
    burn->OfferSessionImport();
    // Exactly two questions are expected: the import offer and the name clash.
    ASSERT_EQ(messages.requests.size(), 2u);
    EXPECT_TRUE(messages.requests[1].text.startsWith(QStringLiteral("Die Session, die gerade importiert wird")));
    ASSERT_EQ(Root().ChildCount(), 2);
    // The local entry keeps first place and its source; of the disc, only "anders.txt" arrives, at
    // index 1.
    EXPECT_EQ(Root().ChildAt(0), local);
    EXPECT_FALSE(local->IsImported);
    EXPECT_EQ(local->SourcePath, dir.filePath(QStringLiteral("quelle/neu/gleich.txt")));
    EXPECT_EQ(Root().ChildAt(1)->Name, QStringLiteral("anders.txt"));
    EXPECT_TRUE(Root().ChildAt(1)->IsImported);
    EXPECT_EQ(model::CurrentDataProject()->MultiSessionType(), model::MultiSessionContinue);

    // Renamed instead: both are kept.
    NewProject();
    local = AddFile(Root(), WriteSource(QStringLiteral("neu/gleich.txt"), "neu"));
    host.rename = [](model::TFileInfo &entry) {
        entry.Rename(QStringLiteral("gleich neu.txt"));
        return true;
    };
    messages.Answer(platform::mrYes);
    messages.Answer(platform::mrYes);
    burn->OfferSessionImport();
    ASSERT_EQ(Root().ChildCount(), 3);
    EXPECT_EQ(local->Name, QStringLiteral("gleich neu.txt"));
    const int imported = Root().IndexOfChild(QStringLiteral("gleich.txt"));
    // Index 0 still belongs to the local, renamed entry, so the imported "gleich.txt" must come
    // after it.
    ASSERT_GE(imported, 1);
    EXPECT_TRUE(Root().ChildAt(imported)->IsImported);
}

} // namespace
} // namespace quenda::test
