// SPDX-License-Identifier: GPL-2.0-or-later
// Burning projects onto virtual recorders with the real recording library, read back by xorriso.
#include "BurnFixture.h"
#include "DiskTitle.h"

#include <QFile>
#include <functional>
#include <sys/stat.h>
#include <vector>

namespace quenda::test {
namespace {

// Each test starts with one virtual recorder named Virtuell, the engine running, a new project,
// that recorder selected and multisession turned off.
class BurnData : public BurnTest
{
protected:
    void SetUp() override
    {
        BurnTest::SetUp();
        disc = AddVirtualRecorder(QStringLiteral("Virtuell"));
        StartEngine();
        NewProject();
        burn->SelectRecorder(Recorder(QStringLiteral("Virtuell")));
        ASSERT_NE(burn->SelectedRecorder(), nullptr);
        // With multisession off for the new project, the read-back is compared against only the
        // files this project burns.
        model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);
    }

    // Path of the virtual recorder's disc; a size of 0 means nothing was written to it.
    QString disc;
};

TEST_F(BurnData, ThreeCopiesAnnounceEachCopyCountOnceAndCarryTheComposedTitle)
{
    model::TProject &project = *model::CurrentProject();
    project.SetNumberOfCopies(3);
    project.SetDiskName(QStringLiteral("SICHERUNG"));
    project.SetIsTitleDateAdded(true);
    project.SetTitleDateType(model::TitleDateManual);
    project.SetTitleDateFormat(model::TitleDateYear4MonthDay);
    project.SetTitleDateYear(2024);
    project.SetTitleDateMonth(3);
    project.SetTitleDateDay(9);
    project.SetIsTitleCounterAdded(true);
    project.SetTitleCounterStart(1);
    project.SetTitleCounterIncrement(1);
    project.SetTitleCounterMinLength(3);
    // With the burn counter at 4, start 1, increment 1 and a minimum length of 3, the counter part
    // comes out as 005, after the manual date 2024, 03, 09 in year-month-day order.
    project.SetProjectBurnCounter(4);
    // Composed before the burn, while the counter is still 4; the disc's volume id must equal it.
    const QString title = model::ComposeDiskTitle(project);

    AddFile(Root(), WriteSource(QStringLiteral("brief.txt"), "Hallo Welt"));
    model::TFileInfo *folder = AddFolder(Root(), QStringLiteral("Fotos Ä"));
    AddFile(*folder, WriteSource(QStringLiteral("bilder/bild.bin"), QByteArray(100000, 'x')));

    // Copies two and three find the written disc: the library asks to erase it and the user agrees.
    EXPECT_TRUE(burn->BurnData()) << host.lines.join(QLatin1Char('\n')).toStdString();
    // One event 7 per copy announcing its number, then a single event 5 at the end.
    EXPECT_EQ(host.events, (QStringList{QStringLiteral("7:1 von 3"), QStringLiteral("7:2 von 3"),
                                        QStringLiteral("7:3 von 3"), QStringLiteral("5:")}));
    // The burn counter rises by one for the whole three-copy job, not by one per copy.
    EXPECT_EQ(project.ProjectBurnCounter(), 5);
    EXPECT_EQ(host.begins, 1);
    EXPECT_EQ(host.ends, 1);
    EXPECT_EQ(host.maxPercent, 100);
    EXPECT_EQ(burn->LastBurnResult(), 0);

    // Listed sorted; the folder name with Ä reaches the disc unchanged.
    EXPECT_EQ(DiscFiles(disc),
              (QStringList{QStringLiteral("/Fotos Ä/bild.bin 100000"), QStringLiteral("/brief.txt 10")}));
    EXPECT_EQ(DiscFileContent(disc, QStringLiteral("/brief.txt")), QByteArray("Hallo Welt"));
    EXPECT_EQ(DiscFileContent(disc, QStringLiteral("/Fotos Ä/bild.bin")), QByteArray(100000, 'x'));
    EXPECT_EQ(title, QStringLiteral("SICHERUNG_2024_03_09_005"));
    EXPECT_EQ(VolumeId(disc), title);
}

TEST_F(BurnData, AFailingSecondCopyEndsTheJobWithEventSix)
{
    model::CurrentProject()->SetNumberOfCopies(3);
    AddFile(Root(), WriteSource(QStringLiteral("a.txt"), "a"));
    messages.Answer(platform::mrNo); // do not erase the disc of copy one: copy two fails
    EXPECT_FALSE(burn->BurnData());
    EXPECT_EQ(host.events, (QStringList{QStringLiteral("7:1 von 3"), QStringLiteral("6: Benutzerabbruch.")}));
    // The counter stays at 0 because the job failed.
    EXPECT_EQ(model::CurrentProject()->ProjectBurnCounter(), 0);
    EXPECT_TRUE(host.lines.contains(
        QStringLiteral("Der Brennvorgang konnte nicht erfolgreich beendet werden. Ursache:  Benutzerabbruch.")));
    // Even on failure, the run is ended exactly once.
    EXPECT_EQ(host.ends, 1);
}

TEST_F(BurnData, DeletedFiles)
{
    const QString kept = WriteSource(QStringLiteral("bleibt.txt"), "bleibt");
    const QString gone = WriteSource(QStringLiteral("weg.txt"), "weg");
    AddFile(Root(), kept);
    model::TFileInfo *goneEntry = AddFile(*AddFolder(Root(), QStringLiteral("tief")), gone);
    // Removed after being added, so the entry stays in the project but its source is gone.
    QFile::remove(gone);

    // Answered No: nothing is burnt.
    messages.Answer(platform::mrNo);
    EXPECT_FALSE(burn->BurnData());
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_TRUE(messages.requests[0].text.startsWith(
        QStringLiteral("In ihrer Zusammenstellung befindet sich eine Datei, die gelöscht wurde.")));
    // Even when the burn is refused, the entry is marked removed and shown with the [Entf.]
    // prefix.
    EXPECT_TRUE(goneEntry->IsRemoved);
    EXPECT_EQ(goneEntry->DisplayName, QStringLiteral("[Entf.] weg.txt"));
    // An empty disc image: nothing was written.
    EXPECT_EQ(QFileInfo(disc).size(), 0);
    EXPECT_TRUE(host.events.isEmpty());

    // Yes: the disc holds everything else.
    EXPECT_TRUE(burn->BurnData());
    EXPECT_EQ(DiscFiles(disc), QStringList{QStringLiteral("/bleibt.txt 6")});

    // The file comes back: it is burnt again and no longer marked.
    WriteSource(QStringLiteral("weg.txt"), "wieder");
    messages.requests.clear();
    EXPECT_TRUE(burn->BurnData());
    // Once the source exists again, the burn clears the mark and restores the plain name.
    EXPECT_FALSE(goneEntry->IsRemoved);
    EXPECT_EQ(goneEntry->DisplayName, QStringLiteral("weg.txt"));
    EXPECT_EQ(DiscFiles(disc), (QStringList{QStringLiteral("/bleibt.txt 6"), QStringLiteral("/tief/weg.txt 6")}));
}

// The unmounted backup drive: whatever folders remain, a compilation without one file there is
// refused before the library is called, so the disc holding the last backup stays as it was.
TEST_F(BurnData, ACompilationWithoutASingleFileIsRefusedAndTheWrittenDiscKept)
{
    AddFile(Root(), WriteSource(QStringLiteral("alt.txt"), "alte Sicherung"));
    ASSERT_TRUE(burn->BurnData());
    // Reads the whole disc image; an unreadable image gives an empty array, which the assertion
    // below rejects for the first read.
    const auto discBytes = [&] {
        QFile file(disc);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray written = discBytes();
    ASSERT_FALSE(written.isEmpty());

    const QString gone = QStringLiteral("Alle Dateien in Ihrer Zusammenstellung wurden gelöscht.");
    const QString foldersOnly = QStringLiteral("Ihre Zusammenstellung enthält keine Dateien, nur leere Ordner.");
    struct Case
    {
        const char *name;
        std::function<void()> compile;
        QString message;
    };
    // Adds a source to the folder and deletes it, leaving an entry whose file is gone.
    const auto removedFile = [&](model::TFileInfo &folder, const QString &name) {
        const QString path = WriteSource(name, "weg");
        AddFile(folder, path);
        QFile::remove(path);
    };
    // Four compilations in which no file could be burnt: removed files only, removed files in
    // nested folders beside an empty folder, nothing at all, and empty folders only; the first two
    // share one message.
    const std::vector<Case> cases{
        {"every file gone", [&] { removedFile(Root(), QStringLiteral("a.txt")); }, gone},
        {"every file gone, its folders remain",
         [&] {
             model::TFileInfo &outer = *AddFolder(Root(), QStringLiteral("Fotos"));
             removedFile(outer, QStringLiteral("b.txt"));
             removedFile(*AddFolder(outer, QStringLiteral("2024")), QStringLiteral("c.txt"));
             AddFolder(Root(), QStringLiteral("leer"));
         },
         gone},
        {"nothing at all", [] {}, QStringLiteral("Ihre Zusammenstellung enthält keine Dateien oder Ordner.")},
        {"folders without files",
         [&] { AddFolder(*AddFolder(Root(), QStringLiteral("Fotos")), QStringLiteral("2024")); }, foldersOnly},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project per case keeps one case's entries out of the next, so the recorder and
        // the multisession setting are set again.
        NewProject();
        burn->SelectRecorder(Recorder(QStringLiteral("Virtuell")));
        model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);
        c.compile();
        messages.requests.clear();
        host.events.clear();
        // Taken before the burn, so the +1 below shows the refusal ended the run exactly once.
        const int ends = host.ends;
        EXPECT_FALSE(burn->BurnData());
        ASSERT_EQ(messages.requests.size(), 1u) << messages.Texts().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(messages.requests[0].text.startsWith(c.message)) << messages.requests[0].text.toStdString();
        EXPECT_EQ(messages.requests[0].type, platform::TMsgDlgType::mtError);
        EXPECT_EQ(burn->LastBurnResult(), -1); // the library was never called
        // The disc image must be byte-for-byte what the first burn wrote.
        EXPECT_EQ(discBytes(), written);
        EXPECT_EQ(host.ends, ends + 1); // the frame's run ends: "&Weiter" is offered
        EXPECT_TRUE(host.events.isEmpty());
    }
}

// A source that is there but is no file to burn is named for what it is, never called deleted;
// nothing blocks on a pipe or reads a device without end.
TEST_F(BurnData, SourcesThatAreNoFilesAreNamedForWhatTheyAre)
{
    const QString kept = WriteSource(QStringLiteral("bleibt.txt"), "bleibt");
    const QString folder = dir.filePath(QStringLiteral("quelle"));
    const QString pipe = dir.filePath(QStringLiteral("rohr"));
    // Creates a named pipe with mode 0600; mkfifo returns 0 on success.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString loop = dir.filePath(QStringLiteral("kreis"));
    // A symbolic link that points at itself, so resolving it never reaches a target.
    ASSERT_TRUE(QFile::link(loop, loop));
    const QString dangling = dir.filePath(QStringLiteral("ins-leere"));
    // A link to a path that does not exist, which must be told apart from a deleted file.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gibt-es-nicht")), dangling));
    struct Case
    {
        QString source;
        QString text;
    };
    // Each source with the reason that must follow the common opening of the message.
    const Case cases[] = {
        {QStringLiteral("/dev/zero"), QStringLiteral("„/dev/zero“ ist keine normale Datei, sondern ein Gerät.")},
        {pipe, QStringLiteral("„%1“ ist keine normale Datei, sondern eine Pipe (FIFO).").arg(pipe)},
        {loop, QStringLiteral("„%1“ ist ein Verweis, der auf sich selbst zeigt").arg(loop)},
        {folder, QStringLiteral("„%1“ ist ein Ordner, keine Datei.").arg(folder)},
        {dangling, QStringLiteral("„%1“ ist ein Verweis auf „%2“, das es nicht gibt.")
                       .arg(dangling, dir.filePath(QStringLiteral("gibt-es-nicht")))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        NewProject();
        AddFile(Root(), kept);
        // Kept so the test can check that the entry is not marked as removed.
        model::TFileInfo *odd = AddFile(Root(), c.source);
        messages.requests.clear();
        // No to the question, so nothing is burnt and the disc stays empty.
        messages.Answer(platform::mrNo);
        EXPECT_FALSE(burn->BurnData());
        ASSERT_EQ(messages.requests.size(), 1u);
        const QString text = messages.requests[0].text;
        EXPECT_TRUE(text.startsWith(
            QStringLiteral("Eine Datei Ihrer Zusammenstellung ist vorhanden, kann aber nicht gebrannt werden:\n") +
            c.text))
            << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("gelöscht"))) << text.toStdString();
        EXPECT_FALSE(odd->IsRemoved);
        EXPECT_EQ(QFileInfo(disc).size(), 0);
    }

    // With a deleted file besides: the deleted one is asked about in its own words, the others
    // in theirs, and the disc holds what can be burnt.
    NewProject();
    model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);
    AddFile(Root(), kept);
    const QString gone = WriteSource(QStringLiteral("weg.txt"), "weg");
    AddFile(Root(), gone);
    QFile::remove(gone);
    // All five odd sources are added beside the deleted file and the kept one.
    for (const Case &c : cases)
        AddFile(Root(), c.source);
    messages.requests.clear();
    EXPECT_TRUE(burn->BurnData()) << host.lines.join(QLatin1Char('\n')).toStdString();
    // Two questions: one for the deleted file, and one naming the five odd sources together, whose
    // count appears in its text.
    ASSERT_EQ(messages.requests.size(), 2u);
    EXPECT_TRUE(messages.requests[0].text.startsWith(
        QStringLiteral("In ihrer Zusammenstellung befindet sich eine Datei, die gelöscht wurde.")));
    EXPECT_TRUE(messages.requests[1].text.startsWith(
        QStringLiteral("5 Dateien Ihrer Zusammenstellung sind vorhanden, können aber nicht gebrannt werden:\n")));
    EXPECT_EQ(DiscFiles(disc), QStringList{QStringLiteral("/bleibt.txt 6")});

    // Nothing else: refused before the burn.
    NewProject();
    // Only an unburnable source: the burn is refused with an error and no question, and the text
    // is exactly the two lines below.
    AddFile(Root(), QStringLiteral("/dev/zero"));
    messages.requests.clear();
    host.events.clear();
    EXPECT_FALSE(burn->BurnData());
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].type, platform::TMsgDlgType::mtError);
    EXPECT_EQ(messages.requests[0].text,
              QStringLiteral("Keine Datei Ihrer Zusammenstellung kann gebrannt werden; die Disk bleibt unverändert.\n"
                             "„/dev/zero“ ist keine normale Datei, sondern ein Gerät."));
    EXPECT_TRUE(host.events.isEmpty());
}

TEST_F(BurnData, ASourceRemovedDuringTheBurnFailsNamingIt)
{
    const QString big = dir.filePath(QStringLiteral("quelle/gross.bin"));
    WriteSource(QStringLiteral("gross.bin"), QByteArray());
    // The slowest speed and a 300 MiB file keep the burn running long enough for the first
    // progress report to remove the source mid-burn.
    ASSERT_TRUE(QFile::resize(big, 300 * 1024 * 1024));
    AddFile(Root(), big);
    burn->SetSpeed(burn->SelectedRecorder()->Speeds.size() - 1); // the slowest
    // Every progress report tries the removal; on a path already removed, QFile::remove just
    // returns false.
    host.onProgress = [&](int) { QFile::remove(big); };
    EXPECT_FALSE(burn->BurnData());
    // The library's own failure code rather than -1, which shows that the burn did start.
    EXPECT_EQ(burn->LastBurnResult(), NEROAPI_BURN_FAILED);
    EXPECT_TRUE(host.lines.join(QLatin1Char('\n')).contains(big)) << host.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(host.events, QStringList{QStringLiteral("6: Brennprozess schlug fehl.")});
}

} // namespace
} // namespace quenda::test
