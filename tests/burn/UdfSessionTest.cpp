// SPDX-License-Identifier: GPL-2.0-or-later
// UDF and UDF/ISO compilations started and continued through the engine, on a rewritable and a
// write-once virtual disc.
#include "BurnFixture.h"

namespace quenda::test {
namespace {

// name becomes the instance's test name; type is the project type; kind is passed on to
// AddVirtualRecorder.
struct UdfDisc
{
    const char *name;
    int type;
    const char *kind;
};

class UdfSessions : public BurnTest, public ::testing::WithParamInterface<UdfDisc>
{
protected:
    // Each instance gets one recorder "Udf" of the given kind and a DVD project of the given type.
    void SetUp() override
    {
        BurnTest::SetUp();
        disc = AddVirtualRecorder(QStringLiteral("Udf"), QString::fromLatin1(GetParam().kind));
        StartEngine();
        NewProject(GetParam().type, model::MediumTypeDvd);
        burn->SelectRecorder(Recorder(QStringLiteral("Udf")));
        ASSERT_NE(burn->SelectedRecorder(), nullptr);
    }

    // "name size" below the root of the compilation, sorted.
    static QStringList Entries(const model::TFileInfo &folder, const QString &prefix = QString())
    {
        QStringList entries;
        for (int i = 0; i < folder.ChildCount(); ++i) {
            const model::TFileInfo *child = folder.ChildAt(i);
            const QString path = prefix + QLatin1Char('/') + child->Name;
            // Folders add only the files below them, with the path as prefix, so "Ordner" holding
            // "innen.txt" gives "/Ordner/innen.txt 5".
            if (child->IsFolder)
                entries += Entries(*child, path);
            else
                entries += path + QLatin1Char(' ') + QString::number(child->Size);
        }
        // Each level sorts its own list, and the caller sorts again after merging the lists of its
        // subfolders.
        entries.sort();
        return entries;
    }

    QString disc;
};

TEST_P(UdfSessions, AStartedDiscIsContinuedAndReadsBackWhole)
{
    AddFile(Root(), WriteSource(QStringLiteral("eins.txt"), "erste Session"));
    model::TFileInfo *folder = AddFolder(Root(), QStringLiteral("Ordner"));
    AddFile(*folder, WriteSource(QStringLiteral("o/innen.txt"), "innen"));
    ASSERT_TRUE(burn->BurnData()) << host.lines.join(QLatin1Char('\n')).toStdString();
    // After the first burn, UDF projects are set to continue, as ISO projects are.
    ASSERT_EQ(model::CurrentDataProject()->MultiSessionType(), model::MultiSessionContinue);
    ASSERT_EQ(Root().ChildCount(), 2);
    const int folderIndex = Root().IndexOfChild(QStringLiteral("Ordner"));
    ASSERT_GE(folderIndex, 0);
    model::TFileInfo *importedFolder = Root().ChildAt(folderIndex);
    EXPECT_TRUE(importedFolder->IsImported);

    // Session two: a new file, one in the old folder, and the old file dropped.
    AddFile(Root(), WriteSource(QStringLiteral("zwei.txt"), "zweite Session"));
    AddFile(*importedFolder, WriteSource(QStringLiteral("o/neu.txt"), "neu"));
    // "eins.txt" was read back from the disc after the first burn, so IndexOfChild is assumed to
    // find it.
    model::TFileInfo *first = Root().ChildAt(Root().IndexOfChild(QStringLiteral("eins.txt")));
    first->Detach();
    // Detach takes the entry out of the tree; this pointer holds it until the test ends, so the
    // second session is burnt without it.
    const model::TFileInfoPtr dropped(first);
    messages.requests.clear();
    ASSERT_TRUE(burn->BurnData()) << host.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(messages.requests.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
    // The event lines must report a second UDF session, not a fresh first one.
    EXPECT_TRUE(host.lines.join(QLatin1Char('\n')).contains(QStringLiteral("Neue UDF-Session 2")))
        << host.lines.join(QLatin1Char('\n')).toStdString();

    // What the engine reads back from the disc is the second session, whole.
    const QStringList expected{QStringLiteral("/Ordner/innen.txt 5"), QStringLiteral("/Ordner/neu.txt 3"),
                               QStringLiteral("/zwei.txt 14")};
    EXPECT_EQ(Entries(Root()), expected);
    for (int i = 0; i < Root().ChildCount(); ++i)
        EXPECT_TRUE(Root().ChildAt(i)->IsImported) << Root().ChildAt(i)->Name.toStdString();

    // On the rewritable disc every reader of the file sees it too (7-Zip's UDF reader here).
    if (QString::fromLatin1(GetParam().kind) == QStringLiteral("dvd")) {
        const QString listing = RunCommand(QStringLiteral("7z l -tudf '%1' 2>&1").arg(disc));
        for (const char *name : {"zwei.txt", "neu.txt", "innen.txt"})
            EXPECT_TRUE(listing.contains(QLatin1String(name))) << listing.toStdString();
        EXPECT_FALSE(listing.contains(QLatin1String("eins.txt"))) << listing.toStdString();
        // -so writes the file to stdout and stderr is dropped, so the output must be exactly the 5
        // bytes "innen".
        EXPECT_EQ(RunCommand(QStringLiteral("7z e -tudf -so '%1' Ordner/innen.txt 2>/dev/null").arg(disc)),
                  QStringLiteral("innen"));
    }
}

// Four instances cover two project types on two recorder kinds; the name generator turns the name
// field into each instance's test name, such as "UdfWriteOnce".
INSTANTIATE_TEST_SUITE_P(Discs, UdfSessions,
                         ::testing::Values(UdfDisc{"UdfRewritable", model::ProjectTypeUdf, "dvd"},
                                           UdfDisc{"BridgeRewritable", model::ProjectTypeUdfIso, "dvd"},
                                           UdfDisc{"UdfWriteOnce", model::ProjectTypeUdf, "dvd-r"},
                                           UdfDisc{"BridgeWriteOnce", model::ProjectTypeUdfIso, "dvd-r"}),
                         [](const ::testing::TestParamInfo<UdfDisc> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quenda::test
