// SPDX-License-Identifier: GPL-2.0-or-later
#include "EditorTestSupport.h"
#include "ImportFilesThread.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenda::test {
namespace {

using model::TFileInfo;
using platform::mrCancel;
using platform::mrNo;
using platform::mrYes;
using platform::mrYesToAll;

// Start of the waiting dialog's text, which sets that dialog apart from the overwrite questions.
const QString WaitPrefix = QStringLiteral("Bitte warten Sie");

class AddFilesTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        ASSERT_TRUE(temp.isValid());
    }

    // Creates missing parent folders first and returns the full path inside the temporary folder.
    QString MakeFile(const QString &relative, const QByteArray &content = "data")
    {
        const QString path = temp.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    QString MakeDir(const QString &relative)
    {
        QDir().mkpath(temp.filePath(relative));
        return temp.filePath(relative);
    }

    QStringList QuestionNames() const
    {
        QStringList names;
        for (const QString &text : messages.Texts()) {
            const qsizetype at = text.indexOf(QStringLiteral("Name: "));
            if (at >= 0)
                names << text.mid(at + 6).section(QLatin1Char('.'), 0, 0);
        }
        return names;
    }

    QTemporaryDir temp;
};

TEST_F(AddFilesTest, OverwriteQuestionAnswers)
{
    // Each case scripts the answers to the overwrite questions; "asked" holds the names
    // questioned, in the order asked.
    const struct
    {
        const char *name;
        std::vector<int> answers;
        QStringList asked;
        QStringList names;  // the folder afterwards
        const char *action; // null: nothing recorded
    } cases[] = {
        {"no then yes",
         {mrNo, mrYes, mrNo},
         {"a", "b", "c"},
         {"a", "c", "new1", "b", "new2"},
         "Hinzufügen und Ersetzen"},
        {"cancel on the first", {mrCancel}, {"a"}, {"a", "b", "c"}, nullptr},
        {"yes then cancel", {mrYes, mrCancel}, {"a", "b"}, {"b", "c", "a", "new1"}, "Hinzufügen und Ersetzen"},
        {"yes to all", {mrYesToAll}, {"a"}, {"a", "new1", "b", "c", "new2"}, "Hinzufügen und Ersetzen"},
    };
    // Path order matters: new1 and new2 have no namesake and are added as they come, while a, b
    // and c each draw a question. In "yes then cancel", a is replaced and new1 added before the
    // cancel at b, and both stay.
    const QStringList paths{MakeFile("a"), MakeFile("new1"), MakeFile("b"), MakeFile("c"), MakeFile("new2")};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project and frame for each case keep one case's undo steps and folder out of the
        // next.
        wrapper.New(model::ProjectTypeIso, model::MediumTypeCd);
        frame = std::make_unique<editor::TBurnStructure_fr>(host);
        frame->InitFromProject();
        for (const char *name : {"a", "b", "c"})
            AddFile(Root(), QString::fromLatin1(name));
        // NEW1 differs from new1 only in letter case and, as the expected questions show, draws no
        // question; it is dropped from every comparison below.
        AddFile(Root(), QStringLiteral("NEW1")); // another letter case: no question
        messages.requests.clear();
        for (int answer : c.answers)
            messages.Answer(answer);
        frame->AddFiles(paths);
        EXPECT_EQ(QuestionNames(), c.asked);
        QStringList names = ChildNames(Root());
        names.removeAll(QStringLiteral("NEW1"));
        EXPECT_EQ(names, c.names);
        if (c.action) {
            EXPECT_EQ(frame->Undo_mi->text(), QStringLiteral("&Rückgängig: ") + QString::fromUtf8(c.action));
            frame->Undo();
            QStringList undone = ChildNames(Root());
            undone.removeAll(QStringLiteral("NEW1"));
            // The undone folder is compared sorted, so only the return of the three original names
            // is checked, not their order.
            undone.sort();
            EXPECT_EQ(undone, (QStringList{"a", "b", "c"}));
        } else {
            // With nothing done, one event of kind 4 is recorded and no undo step exists.
            EXPECT_EQ(EventCount(4), 1);
            EXPECT_FALSE(frame->Undo_mi->isEnabled());
        }
    }
}

TEST_F(AddFilesTest, CancelInTheWaitDialogRestoresTheFolderExactly)
{
    const QString dir = MakeDir("tree");
    for (int i = 0; i < 5; ++i)
        MakeFile(QStringLiteral("tree/f%1").arg(i));
    const QString replacing = MakeFile("keep");
    TFileInfo *keep = AddFile(Root(), QStringLiteral("keep"));
    TFileInfo *other = AddFile(Root(), QStringLiteral("other"));
    const model::TFileInfoList before = Root().Children();

    // The worker waits after its first path until the dialog's Cancel stops it.
    editor::TImportFilesThread::SetPathHook([](const std::atomic<bool> &stop) {
        // The deadline bounds the wait at 60 seconds, so a Cancel that never arrives cannot hang
        // the test.
        QDeadlineTimer deadline(60000);
        while (!stop.load() && !deadline.hasExpired())
            QThread::msleep(5);
    });
    messages.Answer(mrYes);    // replace "keep"
    messages.Answer(mrCancel); // the waiting dialog
    frame->AddFiles({dir, replacing});
    // Cleared so that later imports run without the wait.
    editor::TImportFilesThread::SetPathHook({});

    // The first message is the overwrite question for "keep"; the second must be the waiting
    // dialog.
    EXPECT_TRUE(messages.Texts().value(1).startsWith(WaitPrefix));
    // Comparing the child lists compares the same objects in the same order, so the cancel also
    // takes back the replacement of "keep" that was already agreed to.
    EXPECT_EQ(Root().Children(), before);
    EXPECT_TRUE(keep->IsAttached());
    EXPECT_EQ(other->Parent(), &Root());
    EXPECT_EQ(EventCount(4), 1);
    EXPECT_FALSE(frame->Undo_mi->isEnabled());
    EXPECT_FALSE(frame->IsAdding());
}

TEST_F(AddFilesTest, LinksFifosUnreadableAndUndecodableNames)
{
    const QString dir = MakeDir("top");
    MakeFile("top/sub/file.txt", "12345");
    // This link from sub back to top forms a cycle; filelink below points at a regular file.
    ASSERT_EQ(symlink(QFile::encodeName(dir).constData(), QFile::encodeName(dir + "/sub/loop").constData()), 0);
    ASSERT_EQ(
        symlink(QFile::encodeName(dir + "/sub/file.txt").constData(), QFile::encodeName(dir + "/filelink").constData()),
        0);
    ASSERT_EQ(mkfifo(QFile::encodeName(dir + "/fifo").constData(), 0600), 0);
    const QByteArray badName = QFile::encodeName(dir) + "/bad\xff.txt";
    const int fd = ::open(badName.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QString locked = MakeDir("top/locked");
    MakeFile("top/locked/secret");
    // chmod 0 does not stop a user who bypasses permissions, such as root; lockWorks records
    // whether the folder really became unreadable, and the expectations follow it.
    chmod(QFile::encodeName(locked).constData(), 0);
    const bool lockWorks = !QDir(locked).isReadable();

    frame->AddFiles({dir});
    // Permissions are restored so the temporary folder can be removed.
    chmod(QFile::encodeName(locked).constData(), 0700);
    // QTemporaryDir could not remove a name it cannot decode.
    unlink(badName.constData());

    ASSERT_EQ(Root().ChildCount(), 1);
    TFileInfo *top = Root().ChildAt(0);
    QStringList names = ChildNames(*top);
    names.sort();
    // The cycle link, the fifo and the undecodable name are left out; the locked folder is listed
    // only when it could still be read.
    EXPECT_EQ(names, lockWorks ? QStringList({"filelink", "sub"}) : QStringList({"filelink", "locked", "sub"}));
    TFileInfo *link = top->ChildAt(top->IndexOfChild(QStringLiteral("filelink")));
    // The link is added as the file it points at, with its canonical path and its five bytes.
    EXPECT_EQ(link->SourcePath, QFileInfo(dir + "/sub/file.txt").canonicalFilePath());
    EXPECT_EQ(link->Size, 5);
    TFileInfo *sub = top->ChildAt(top->IndexOfChild(QStringLiteral("sub")));
    EXPECT_EQ(ChildNames(*sub), QStringList{"file.txt"});
    // One more entry counts as unreadable when the locked folder really is locked.
    const QString expected = QStringLiteral("%1 Einträge konnten nicht gelesen werden").arg(lockWorks ? 2 : 1);
    EXPECT_TRUE(messages.Texts().last().startsWith(expected)) << messages.Texts().last().toStdString();
    EXPECT_EQ(frame->Undo_mi->text(), QStringLiteral("&Rückgängig: Hinzufügen"));
    EXPECT_EQ(frame->CompilationSize_ed->text(), QStringLiteral("0"));
}

TEST_F(AddFilesTest, ClipboardFileListsAndNothingToAdd)
{
    const QString file = MakeFile("clip.txt");
    auto *data = new QMimeData;
    // This clipboard format holds a verb line, then one URL per line; the clipboard takes
    // ownership of the mime data.
    data->setData(QStringLiteral("x-special/gnome-copied-files"),
                  "copy\n" + QUrl::fromLocalFile(file).toEncoded() + "\n");
    QApplication::clipboard()->setMimeData(data);
    frame->PasteFromClipboard_mi->trigger();
    EXPECT_EQ(ChildNames(Root()), QStringList{"clip.txt"});

    auto *uris = new QMimeData;
    // A plain URL list is accepted as well.
    uris->setUrls({QUrl::fromLocalFile(MakeFile("second.txt"))});
    QApplication::clipboard()->setMimeData(uris);
    frame->PasteFromClipboard_mi->trigger();
    EXPECT_EQ(ChildNames(Root()), (QStringList{"clip.txt", "second.txt"}));

    messages.requests.clear();
    // A path that does not exist adds nothing and records one event of kind 4.
    frame->AddFiles({temp.filePath("missing")});
    EXPECT_EQ(EventCount(4), 1);
    EXPECT_EQ(Root().ChildCount(), 2);
}

TEST_F(AddFilesTest, DeepChainThroughTheWorker)
{
    QString relative = QStringLiteral("deep");
    // "deep" plus 100 nested "d" folders give 101 folder levels, with the leaf file in the
    // deepest.
    for (int i = 0; i < 100; ++i)
        relative += QStringLiteral("/d");
    MakeFile(relative + "/leaf");
    frame->AddFiles({temp.filePath("deep")});
    const TFileInfo *at = &Root();
    int depth = 0;
    // Walks down while each level holds exactly one child that is a folder, counting the levels.
    while (at->ChildCount() == 1 && at->ChildAt(0)->IsFolder) {
        at = at->ChildAt(0);
        ++depth;
    }
    EXPECT_EQ(depth, 101);
    EXPECT_EQ(ChildNames(*at), QStringList{"leaf"});
}

} // namespace
} // namespace quenda::test
