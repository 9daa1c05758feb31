// SPDX-License-Identifier: GPL-2.0-or-later
// Project files that must read back whatever the names, the depth or the time zone.
#include "FakeNeroItems.h"
#include "FileBytes.h"
#include "ProjectClasses.h"
#include "ProjectFile.h"
#include "UserAction.h"
#include "XmlDocument.h"

#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <thread>

namespace quenda::model::test {

namespace {

QString Fixture(const char *name)
{
    // The fixture directory comes from a compile-time macro; the name is read as Latin-1.
    return QStringLiteral(QUENDA_MODEL_FIXTURES_DIR "/") + QString::fromLatin1(name);
}

// The empty-tree fixture with the given tree elements in its ProjectTree.
QByteArray ProjectWithTree(const QByteArray &treeXml)
{
    QByteArray bytes = ReadAll(Fixture("empty-tree.qpr"));
    // The fixture must contain an empty "<ProjectTree/>". If it did not, nothing would be replaced
    // and the tree would silently be missing from the result.
    bytes.replace("<ProjectTree/>", "<ProjectTree>" + treeXml + "</ProjectTree>");
    return bytes;
}

// A chain of depth folders with inner in the deepest.
QByteArray FolderChain(int depth, const QByteArray &inner = {})
{
    QByteArray chain;
    // Each level costs 14 bytes for the opening tag and 6 for "</dir>", 20 in all, so 24 per level
    // leaves room and the appends never reallocate.
    chain.reserve(depth * 24 + inner.size());
    for (int d = 0; d < depth; ++d)
        chain += "<dir name=\"e\">";
    chain += inner;
    for (int d = 0; d < depth; ++d)
        chain += "</dir>";
    return chain;
}

// Every entry in document order: kind, name, source path, imported path, date text; no recursion.
QStringList Describe(const TFileInfo &root)
{
    QStringList lines;
    // An explicit stack takes the place of recursion, so trees tens of thousands of levels deep
    // cannot overflow the call stack. Children are pushed in reverse so the first child is popped
    // first, giving document order. Example: root children A and B, A with child C: the stack
    // [B,A] pops A and becomes [B,C], then C and B pop, giving A, C, B.
    std::vector<const TFileInfo *> pending(root.Children().rbegin(), root.Children().rend());
    while (!pending.empty()) {
        const TFileInfo *entry = pending.back();
        pending.pop_back();
        // The date text is recorded only for imported entries; every other entry gets an empty
        // last field.
        lines << QStringList{entry->IsFolder ? "d" : "f", entry->Name, entry->SourcePath, entry->ImportedPath,
                             entry->IsImported ? entry->DateText : QString()}
                     .join(QLatin1Char('|'));
        // Pushing after the pop keeps an entry's whole subtree ahead of its later siblings.
        pending.insert(pending.end(), entry->Children().rbegin(), entry->Children().rend());
    }
    return lines;
}

int Depth(const TFileInfo &root)
{
    int depth = 0;
    // Follows only the first child at each level, so it measures the leftmost chain. That equals
    // the true depth only for the single chains the tests build.
    for (const TFileInfo *entry = &root; entry->ChildCount() > 0; entry = entry->ChildAt(0))
        ++depth;
    return depth;
}

// Names as the file system delivers them: every control character, bytes that are not UTF-8, and
// the characters an escape scheme could trip over.
QStringList HardNames()
{
    QStringList names;
    // Every C0 control character from 0x01 to 0x1F; NUL is left out here and is covered by its own
    // test below.
    for (int c = 0x01; c <= 0x1F; ++c)
        names << QStringLiteral("a") + QChar(c) + QStringLiteral("b.txt");
    names << QStringLiteral("a") + QChar(0x7F) + QStringLiteral("b");
    // Tab, LF, CRLF and trailing spaces together in one name, which line-end handling or trimming
    // would alter.
    names << QStringLiteral("x\ty\nz\r\n ende  ");
    for (const char *raw : {"a\xff"
                            "b",
                            "\xc3(", "\xed\xa0\x80", "\xef\xbf\xbd", "caf\xc3\xa9"})
        names << QFile::decodeName(QByteArray(raw));
    // Percent sequences that look like escapes, and the five characters XML escapes.
    names << QStringLiteral("100%25 %01 %u0001 %") << QStringLiteral("<&\"'>");
    // Two Unicode noncharacters and two unpaired surrogates, kept apart by the x so they cannot
    // form a pair.
    names << QString(QChar(0xFFFE)) + QChar(0xFFFF) + QChar(0xD800) + QStringLiteral("x") + QChar(0xDC00);
    names << QString::fromUtf8("\xf0\x9f\x93\x80 Emoji"); // a valid surrogate pair stays as it is
    return names;
}

// Derives from FakeNeroItemsTest and adds a temporary directory for the saved files.
class ModelProjectFileSafety : public FakeNeroItemsTest
{
protected:
    QTemporaryDir m_dir;
};

// Sets TZ for one test and puts the old value back.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
    {
        // Remembers whether TZ was set at all, because restoring an unset variable takes unsetenv
        // rather than setting it to an empty value.
        if (const char *old = std::getenv("TZ")) {
            m_had = true;
            m_old = old;
        }
        setenv("TZ", zone, 1);
        // tzset makes the C library reread TZ; without it, local-time conversions could go on
        // using the previous zone.
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        // Rereads TZ after restoring it, so the next test sees the original zone.
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace

TEST_F(ModelProjectFileSafety, EveryNameAndPathRoundTripsExactly)
{
    TProjectWrapper wrapper;
    wrapper.New(ProjectTypeIso, MediumTypeCd);
    TFileInfo &root = wrapper.Project()->ProjectTree();
    const QDateTime date(QDate(2021, 3, 4), QTime(5, 6, 7));
    const QStringList names = HardNames();
    for (const QString &name : names) {
        // Each hard name appears three times: as a folder, as a local file inside it with source
        // path "/q/" plus the name, and as an imported file with imported path "Disk:\" plus the
        // name.
        TFileInfo *folder = root.AddChild(TFileInfo::CreateFolderEntry(name, date));
        folder->AddChild(TFileInfo::CreateFileEntry(name, 1, date, QString(), 1, QStringLiteral("/q/") + name));
        auto imported = TFileInfo::CreateImportedFileEntry(name, nullptr, date, 3);
        imported->ImportedPath = QStringLiteral("Disk:\\") + name;
        folder->AddChild(std::move(imported));
    }
    // The disc name concatenates every hard name, so the settings side meets them too.
    wrapper.Project()->SetDiskName(names.join(QString()));
    // Snapshot before saving; after the reads it must match line for line.
    const QStringList tree = Describe(root);

    const QString path = m_dir.filePath(QStringLiteral("namen.qpr"));
    QString error;
    ASSERT_TRUE(wrapper.SaveAs(path, &error)) << qPrintable(error);
    // Any XML reader takes the file, not only ours.
    const QByteArray bytes = ReadAll(path);
    QDomDocument plain;
    ASSERT_TRUE(plain.setContent(bytes));
    // Apart from LF, no byte below 0x20, not even NUL, may appear in the saved file. Tab, CR and
    // every other control character in names must therefore be written escaped.
    for (int c = 0; c < 0x20; ++c) {
        if (c != '\n') {
            EXPECT_FALSE(bytes.contains(static_cast<char>(c))) << "raw byte " << c;
        }
    }

    ASSERT_TRUE(wrapper.Open(path, &error)) << qPrintable(error);
    EXPECT_EQ(Describe(CurrentProject()->ProjectTree()), tree);
    EXPECT_EQ(CurrentProject()->DiskName(), names.join(QString()));
    // The DOM reader of the same file agrees.
    int32_t type = -1;
    // A second read through the DOM path must give the same tree as the stream reader.
    EXPECT_EQ(Describe(ReadProjectDocument(platform::LoadXmlFile(path), &type)->ProjectTree()), tree);
}

TEST_F(ModelProjectFileSafety, OnlyUtf8NamesCanNameTheirFileAgain)
{
    // Qt decodes file names as UTF-8 and turns every byte that is not into U+FFFD: the decoded name
    // is saved and read back exactly, but it no longer names the file on disk.
    EXPECT_TRUE(NameSurvivesDecoding("plain.txt"));
    // Valid UTF-8 survives even when it holds control characters; only the byte sequences below
    // that are not valid UTF-8 fail.
    EXPECT_TRUE(NameSurvivesDecoding("caf\xc3\xa9\x01\x7f"));
    EXPECT_TRUE(NameSurvivesDecoding("\xef\xbf\xbd"));
    EXPECT_FALSE(NameSurvivesDecoding("a\xff"
                                      "b"));
    EXPECT_FALSE(NameSurvivesDecoding("latin1 caf\xe9"));
    EXPECT_FALSE(NameSurvivesDecoding("\xed\xa0\x80"));
    EXPECT_FALSE(NameSurvivesDecoding("\xc3"));
    // Shows the replacement concretely: the invalid byte turns into U+FFFD between a and b.
    EXPECT_EQ(QFile::decodeName("a\xff"
                                "b"),
              QString::fromUtf8("a\xef\xbf\xbd"
                                "b"));
}

TEST_F(ModelProjectFileSafety, CompanionsOnlyWhereNeededAndOldFilesReadLiterally)
{
    TProjectWrapper wrapper;
    // A UDF project, unlike the ISO one above, to show companion writing does not depend on the
    // type.
    wrapper.New(ProjectTypeUdf, MediumTypeCd);
    TFileInfo &root = wrapper.Project()->ProjectTree();
    root.AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("100% normal\tmit Tab"), {}));
    root.AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("a") + QChar(1) + QStringLiteral("%b"), {}));
    const QString path = m_dir.filePath(QStringLiteral("c.qpr"));
    ASSERT_TRUE(wrapper.SaveAs(path));
    const QByteArray bytes = ReadAll(path);
    // Needing only ordinary XML escaping, a tab as &#9; and a plain percent sign, earns no
    // companion attribute.
    EXPECT_TRUE(bytes.contains("<dir name=\"100% normal&#9;mit Tab\"/>")) << bytes.constData();
    // 0x01 cannot be carried by XML 1.0, so name holds U+FFFD in its place and name-exact holds
    // the exact value percent-escaped: 0x01 as %01 and the percent sign itself as %25, turning
    // "a", 0x01, "%b" into "a%01%25b".
    EXPECT_TRUE(bytes.contains("<dir name=\"a\xef\xbf\xbd%b\" name-exact=\"a%01%25b\"/>")) << bytes.constData();

    // A file without companions means what it says, percent signs included.
    WriteAll(path, ProjectWithTree("<dir name=\"a%01b\"/><file path=\"/x/%u0001\" name=\"%41\"/>"));
    QString error;
    ASSERT_TRUE(wrapper.Open(path, &error)) << qPrintable(error);
    // Lines are kind|name|source path|imported path|date, so the folder has three empty fields and
    // the file has its path.
    EXPECT_EQ(Describe(CurrentProject()->ProjectTree()), QStringList({"d|a%01b|||", "f|%41|/x/%u0001||"}));

    // A companion cut short ("%0" lacks its second hex digit) refuses the whole file, and the
    // message names the attribute.
    WriteAll(path, ProjectWithTree("<dir name=\"x\" name-exact=\"a%0\"/>"));
    EXPECT_FALSE(wrapper.Open(path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("name-exact"))) << qPrintable(error);
}

// A NUL would end the name or path at the first C string it reaches: "/etc/passwd%00.txt" would
// burn /etc/passwd. Every way of writing one is refused when the file is read, naming the file,
// the element's line and the reason, by the stream reader and by the DOM reader alike.
TEST_F(ModelProjectFileSafety, NulInAnyValueIsRefusedWithFileLineAndReason)
{
    struct Case
    {
        const char *what;
        QByteArray tree;     // put into ProjectTree, on the file's third line
        QByteArray settings; // or in place of the disc name's element, on the third line
        const char *reason;  // part of the message
    };
    // Covers %00 and %u0000 in name-exact and path-exact companions, a NUL in an imported path and
    // in the disc name, and a malformed escape. It also covers &#0;, &#1; and a raw NUL byte,
    // which are not legal XML and must fail as such.
    const Case cases[] = {
        {"name %00", "<dir name=\"a\" name-exact=\"a%00b\"/>", {}, "\"%00\" an Stelle 2 steht für ein NUL-Zeichen"},
        {"path %00", "<file path=\"/etc/passwd\" path-exact=\"/etc/passwd%00.txt\" name=\"p\"/>", {}, "NUL"},
        {"name %u0000", "<file path=\"/x\" name=\"n\" name-exact=\"n%u0000\"/>", {}, "NUL"},
        {"imported path",
         "<imported_file path=\"Disk:\\a\" path-exact=\"Disk:\\a%00\" changing_date=\"\" "
         "size=\"1\" name=\"a\"/>",
         {},
         "NUL"},
        {"disc name", {}, "<DiskName value=\"A\" value-exact=\"A%00B\"/>", "NUL"},
        {"character reference &#0;", "<dir name=\"a&#0;b\"/>", {}, "Zeile 3"},
        {"character reference &#1;", "<dir name=\"a&#1;b\"/>", {}, "Zeile 3"},
        {"raw NUL byte", QByteArray("<dir name=\"a\0b\"/>", 16), {}, "Zeile 3"},
        {"malformed escape", "<dir name=\"a\" name-exact=\"a%0\"/>", {}, "hexadezimale"},
    };
    const QString path = m_dir.filePath(QStringLiteral("nul.qpr"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The leading newline puts the injected element on the file's third line, which every
        // case's "Zeile 3" check relies on.
        QByteArray bytes = c.settings.isEmpty() ? ProjectWithTree("\n" + c.tree) : ReadAll(Fixture("empty-tree.qpr"));
        if (!c.settings.isEmpty())
            bytes.replace("<DiskName value=\"Disk\"/>", "\n" + c.settings);
        WriteAll(path, bytes);
        TProjectWrapper wrapper;
        QString error;
        EXPECT_FALSE(wrapper.Open(path, &error));
        EXPECT_TRUE(error.contains(path)) << qPrintable(error);
        EXPECT_TRUE(error.contains(QStringLiteral("Zeile 3"))) << qPrintable(error);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << qPrintable(error);
        int32_t type = -1;
        // The DOM path must refuse the same file by throwing XmlError.
        EXPECT_THROW(ReadProjectDocument(platform::LoadXmlFile(path), &type), platform::XmlError);
    }
    // A percent sign that stands for itself, and any other control character, still read.
    WriteAll(path, ProjectWithTree("<dir name=\"x\" name-exact=\"%2500 %01\"/>"));
    TProjectWrapper wrapper;
    QString error;
    ASSERT_TRUE(wrapper.Open(path, &error)) << qPrintable(error);
    EXPECT_EQ(CurrentProject()->ProjectTree().ChildAt(0)->Name, QStringLiteral("%00 ") + QChar(1));
}

TEST_F(ModelProjectFileSafety, SavingTwiceGivesTheSameBytesInTheDocumentedOrder)
{
    TProjectWrapper wrapper;
    // Opening the fixture rather than calling New gives fixed settings, such as the creation date
    // in the expected text below.
    ASSERT_TRUE(wrapper.Open(Fixture("empty-tree.qpr")));
    TFileInfo &root = wrapper.Project()->ProjectTree();
    TFileInfo *dir = root.AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("D"), {}));
    dir->AddChild(TFileInfo::CreateFileEntry(QStringLiteral("f"), 1, {}, QString(), 1, QStringLiteral("/p/f")));
    auto imported = TFileInfo::CreateImportedFileEntry(QStringLiteral("i"), nullptr, {}, 5);
    imported->ImportedPath = QStringLiteral("Disk:\\i");
    imported->DateText = QStringLiteral("01.02.2003 04:05:06");
    root.AddChild(std::move(imported));
    const QString first = m_dir.filePath(QStringLiteral("eins.qpr"));
    ASSERT_TRUE(wrapper.SaveAs(first));
    const QByteArray bytes = ReadAll(first);
    // Saving over the same path again must reproduce the first bytes exactly.
    ASSERT_TRUE(wrapper.SaveAs(first));
    EXPECT_EQ(ReadAll(first), bytes);
    // A fixed text, so that another process (another hash seed) is held to the same order.
    EXPECT_EQ(bytes,
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><QuendaProject name=\"eins.qpr\" type=\"1\">"
                         "<GeneralProjectSettings><MediumType value=\"0\"/><NumberOfCopies value=\"1\"/>"
                         "<Device name=\"\" speed=\"maximum\"/><ImportedSessionStamp value=\"\"/>"
                         "<CreationDate year=\"2024\" month=\"1\" day=\"2\"/><ProjectBurnCounter value=\"0\"/>"
                         "<MultiSessionType value=\"2\"/></GeneralProjectSettings><NeroBurningFlags>"
                         "<BNBF_SIMULATE value=\"false\"/><BNBF_WRITE value=\"true\"/>"
                         "<BNBF_DISABLE_EJECT value=\"false\"/><BNBF_CLOSE_SESSION value=\"true\"/>"
                         "<BNBF_VERIFY value=\"false\"/><BNBF_DAO value=\"false\"/>"
                         "<BNBF_BUF_UNDERRUN_PROT value=\"true\"/></NeroBurningFlags><ProjectTree>"
                         "<dir name=\"D\"><file path=\"/p/f\" name=\"f\"/></dir>"
                         "<imported_file path=\"Disk:\\i\" changing_date=\"01.02.2003 04:05:06\" size=\"5\" "
                         "name=\"i\"/></ProjectTree><TitleSettings><DiskName value=\"Disk\"/>"
                         "<IsTitleCounterAdded value=\"false\"/><TitleCounterStart value=\"1\"/>"
                         "<TitleCounterValue value=\"0\"/><TitleCounterIncrement value=\"1\"/>"
                         "<TitleCounterMinLength value=\"3\"/><IsTitleDateAdded value=\"false\"/>"
                         "<TitleDateFormat value=\"0\"/><TitleDateType value=\"0\"/><TitleDateYear value=\"2024\"/>"
                         "<TitleDateMonth value=\"1\"/><TitleDateDay value=\"2\"/></TitleSettings></QuendaProject>\n"));
}

TEST_F(ModelProjectFileSafety, DeepTreesOpenSaveCopyWalkAndFreeWithoutRecursion)
{
    // Deep enough to overflow the stack of any walk that recurses per level.
    constexpr int ChainDepth = 120000;
    const QString path = m_dir.filePath(QStringLiteral("tief.qpr"));
    // The file at the bottom has a source path that does not exist, which the refresh below relies
    // on.
    WriteAll(path, ProjectWithTree(FolderChain(ChainDepth, "<file path=\"/gibt/es/nicht\" name=\"f\"/>")));
    TProjectWrapper wrapper;
    QString error;
    ASSERT_TRUE(wrapper.Open(path, &error)) << qPrintable(error);
    TFileInfo &root = CurrentProject()->ProjectTree();
    // ChainDepth folders plus the file beneath them give a depth of ChainDepth + 1.
    ASSERT_EQ(Depth(root), ChainDepth + 1);
    TFileInfo *deepest = &root;
    while (deepest->ChildCount() > 0)
        deepest = deepest->ChildAt(0);
    EXPECT_EQ(deepest->Name, QStringLiteral("f"));
    // Two characters per level: 120000 folders and the file give 240002.
    EXPECT_EQ(deepest->GetPath().size(), 2 * ChainDepth + 2);

    // After the refresh, the file whose source is missing must be marked removed and the tree's
    // folder size must come to 0.
    EXPECT_TRUE(TFileDetails::RefreshTree(root));
    EXPECT_TRUE(deepest->IsRemoved);
    EXPECT_EQ(root.FolderSize(), 0);
    // Linking and unlinking the whole chain, then copying it, must each walk all 120000 levels
    // without recursing.
    root.ChildAt(0)->LinkTreeNode(&root);
    root.ChildAt(0)->UnlinkTreeNodes();
    const TFileInfoPtr copy = root.DeepCopy();
    EXPECT_EQ(Depth(*copy), ChainDepth + 1);

    // Saving the deep tree and opening it again must keep every level.
    ASSERT_TRUE(wrapper.SaveAs(path, &error)) << qPrintable(error);
    ASSERT_TRUE(wrapper.Open(path, &error)) << qPrintable(error);
    EXPECT_EQ(Depth(CurrentProject()->ProjectTree()), ChainDepth + 1);

    // The undo history frees a deleted deep folder when it goes.
    {
        // The history lives only inside this block. Its destruction at the brace frees the
        // detached folder and its 120000 levels.
        TUserActionList history;
        TFileInfo *top = CurrentProject()->ProjectTree().ChildAt(0);
        // Detaching first takes the folder out of the tree, so the tree is left with no children
        // while the history owns the deleted entries.
        top->Detach();
        history.AddAction(std::make_unique<TDeleteFileInfosAction>(TFileInfoList{top}));
    }
    EXPECT_EQ(CurrentProject()->ProjectTree().ChildCount(), 0);
    wrapper.Close();
}

TEST_F(ModelProjectFileSafety, TooDeepFileIsRefusedWithAGermanMessage)
{
    const QString path = m_dir.filePath(QStringLiteral("zu-tief.qpr"));
    // One level more than the limit allows.
    WriteAll(path, ProjectWithTree(FolderChain(MaxProjectTreeDepth + 1)));
    TProjectWrapper wrapper;
    QString error;
    EXPECT_FALSE(wrapper.Open(path, &error));
    EXPECT_TRUE(error.contains(path)) << qPrintable(error);
    EXPECT_TRUE(error.contains(QStringLiteral("zu tief verschachtelt"))) << qPrintable(error);
    EXPECT_TRUE(error.contains(QStringLiteral("Zeile 2"))) << qPrintable(error);
    // A refused open leaves no current project.
    EXPECT_EQ(CurrentProject(), nullptr);

    // Nor is such a tree saved as if it could be read back; the old file stays.
    const QByteArray before = ReadAll(path);
    wrapper.New(ProjectTypeIso, MediumTypeCd);
    TFileInfo *folder = &wrapper.Project()->ProjectTree();
    // MaxProjectTreeDepth folders and a file beneath them make the tree one level too deep to read
    // back, so saving must refuse it.
    for (int d = 0; d < MaxProjectTreeDepth; ++d)
        folder = folder->AddChild(TFileInfo::CreateFolderEntry(QStringLiteral("e"), {}));
    folder->AddChild(TFileInfo::CreateFileEntry(QStringLiteral("f"), 1, {}, QString(), 1, QStringLiteral("/f")));
    EXPECT_FALSE(wrapper.SaveAs(path, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("zu tief verschachtelt"))) << qPrintable(error);
    // New left the wrapper without a file, and the failed SaveAs does not give it one.
    EXPECT_FALSE(wrapper.HasFile());
    EXPECT_EQ(ReadAll(path), before);
}

TEST_F(ModelProjectFileSafety, ErrorsInTheTreeNameLineAndReason)
{
    const QString path = m_dir.filePath(QStringLiteral("fehler.qpr"));
    WriteAll(path, ProjectWithTree("\n<dir name=\"a\">\n<imported_file path=\"p\" changing_date=\"01.01.2000\" "
                                   "size=\"viel\" name=\"n\"/></dir>"));
    QString error;
    EXPECT_FALSE(TProjectWrapper::Read(path, &error).has_value());
    EXPECT_TRUE(error.contains(path) && error.contains(QStringLiteral("Zeile 4")) &&
                error.contains(QStringLiteral("viel")))
        << qPrintable(error);
}

TEST_F(ModelProjectFileSafety, ReadLeavesTheCurrentProjectAloneUntilAdopted)
{
    TProjectWrapper wrapper;
    wrapper.New(ProjectTypeIso, MediumTypeCd);
    TProject *before = CurrentProject();
    QString error = QStringLiteral("alt");
    // Read loads into a TLoadedProject without touching the current project. The preset "alt"
    // proves a successful read clears the error text.
    std::optional<TLoadedProject> loaded = TProjectWrapper::Read(Fixture("valid-full.qpr"), &error);
    ASSERT_TRUE(loaded.has_value()) << qPrintable(error);
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(CurrentProject(), before);
    EXPECT_FALSE(wrapper.HasFile());

    // Adopt makes the loaded project current and takes over its type, file name and saved state.
    wrapper.Adopt(std::move(*loaded));
    EXPECT_NE(CurrentUdfIsoDataProject(), nullptr);
    EXPECT_EQ(wrapper.ProjectType(), ProjectTypeUdfIso);
    EXPECT_EQ(wrapper.FileName(), Fixture("valid-full.qpr"));
    EXPECT_TRUE(wrapper.HasFile());
    EXPECT_TRUE(wrapper.Saved());
}

TEST_F(ModelProjectFileSafety, StopEndsTheReadWithoutAnError)
{
    const QString path = m_dir.filePath(QStringLiteral("stopp.qpr"));
    WriteAll(path, ProjectWithTree(FolderChain(200000)));

    // With stop already set, both Read and Open end at once.
    std::atomic_bool stop = true;
    QString error = QStringLiteral("alt");
    EXPECT_FALSE(TProjectWrapper::Read(path, &error, &stop).has_value());
    // An empty message tells a stop apart from a failure, since both return no project.
    EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    TProjectWrapper wrapper;
    EXPECT_FALSE(wrapper.Open(path, &error, &stop));
    EXPECT_TRUE(error.isEmpty());
    EXPECT_EQ(CurrentProject(), nullptr);

    // Raised from another thread while the worker reads: it ends with no project and no message.
    stop = false;
    // The handshake raises stop only once the worker has begun, though the read may still finish
    // first.
    std::atomic_bool started = false;
    std::optional<TLoadedProject> result;
    QString workerError;
    std::thread worker([&] {
        started = true;
        result = TProjectWrapper::Read(path, &workerError, &stop);
    });
    while (!started)
        std::this_thread::yield();
    stop = true;
    worker.join();
    EXPECT_TRUE(workerError.isEmpty()) << qPrintable(workerError);
    // Both outcomes are allowed, but a completed read must hold the whole tree.
    if (result) {
        EXPECT_EQ(Depth(result->project->ProjectTree()), 200000); // the read won the race
    }
}

TEST_F(ModelProjectFileSafety, TimesThatThisTimeZoneSkipsOrRepeatsStillRead)
{
    // In this zone, 31.03.2024 02:30 does not exist because clocks jump from 02:00 to 03:00, and
    // 27.10.2024 02:30 occurs twice.
    const ScopedTimeZone berlin("Europe/Berlin");
    const QString path = m_dir.filePath(QStringLiteral("sommerzeit.qpr"));
    WriteAll(path, ProjectWithTree("<imported_dir path=\"Disk:\\A\" changing_date=\"31.03.2024 02:30:00\" name=\"A\">"
                                   "<imported_file path=\"Disk:\\A\\f\" changing_date=\"2024-03-31T02:45:00\" "
                                   "size=\"1\" name=\"f\"/></imported_dir>"
                                   "<imported_file path=\"Disk:\\g\" changing_date=\"27.10.2024 02:30:00\" size=\"2\" "
                                   "name=\"g\"/>"));
    TProjectWrapper wrapper;
    QString error;
    ASSERT_TRUE(wrapper.Open(path, &error)) << qPrintable(error);
    // The imported folder's dotted date text is kept as written. The file's ISO-form time falls in
    // the gap, so it is shown dotted and moved to 03:00:00. The repeated time reads as written.
    EXPECT_EQ(Describe(CurrentProject()->ProjectTree()),
              QStringList({"d|A||Disk:\\A|31.03.2024 02:30:00", "f|f||Disk:\\A\\f|31.03.2024 03:00:00",
                           "f|g||Disk:\\g|27.10.2024 02:30:00"}));

    // A skipped time moves to 03:00, a repeated time stays valid, and an impossible calendar date
    // such as 31 February is invalid.
    EXPECT_EQ(ParseDateText(QStringLiteral("31.03.2024 02:30:00")), QDateTime(QDate(2024, 3, 31), QTime(3, 0)));
    EXPECT_TRUE(ParseDateText(QStringLiteral("27.10.2024 02:30:00")).isValid());
    EXPECT_FALSE(ParseDateText(QStringLiteral("31.02.2024 02:30:00")).isValid());
}

} // namespace quenda::model::test
