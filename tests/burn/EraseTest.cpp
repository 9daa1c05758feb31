// SPDX-License-Identifier: GPL-2.0-or-later
// Erasing virtual rewritable discs through the engine, waited for on the erase thread.
#include "BurnFixture.h"

#include <csignal>
#include <sys/resource.h>

namespace quenda::test {
namespace {

// Each test gets one virtual recorder, "Loeschbar", of the default kind "dvd", selected in the
// engine, and a new project.
class Erase : public BurnTest
{
protected:
    void SetUp() override
    {
        BurnTest::SetUp();
        disc = AddVirtualRecorder(QStringLiteral("Loeschbar"));
        StartEngine();
        NewProject();
        burn->SelectRecorder(Recorder(QStringLiteral("Loeschbar")));
        model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);
    }

    void WriteSomething()
    {
        // The file is added only while the root is empty, so a second call burns the same entry
        // again.
        if (Root().ChildCount() == 0)
            AddFile(Root(), WriteSource(QStringLiteral("daten.txt"), "daten"));
        ASSERT_TRUE(burn->BurnData());
        // The disc must hold exactly that one 5-byte file before it is erased.
        ASSERT_EQ(DiscFiles(disc), QStringList{QStringLiteral("/daten.txt 5")});
    }

    bool Blank() const
    {
        // Blankness is read from xorriso's table of contents, not from the engine.
        const QString out = RunCommand(QStringLiteral("xorriso -indev '%1' -toc 2>&1").arg(disc));
        return out.contains(QStringLiteral("is blank"));
    }

    QString disc;
};

TEST_F(Erase, QuickAndEntireLeaveABlankDisc)
{
    // Both modes run on the same disc, and it is written again before each erase, so each erase
    // starts from a written disc.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        WriteSomething();
        EXPECT_FALSE(Blank());
        EXPECT_TRUE(burn->EraseMedium(Recorder(QStringLiteral("Loeschbar")), mode, false));
        // On failure the full table of contents is printed.
        EXPECT_TRUE(Blank()) << RunCommand(QStringLiteral("xorriso -indev '%1' -toc 2>&1").arg(disc)).toStdString();
        EXPECT_TRUE(messages.requests.empty()) << messages.Texts().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(host.polling);
        EXPECT_FALSE(burn->Busy());
    }
}

TEST_F(Erase, TheImageRecorderHasNoDiscToErase)
{
    engine::TDevice *image = nullptr;
    for (int i = 0; i < burn->RecorderCount(); ++i) {
        // The last recorder flagged as an image recorder is used.
        if (burn->Recorder(i)->IsImageRecorder)
            image = burn->Recorder(i);
    }
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(burn->EraseMedium(image, 0, false));
    EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Der gewählte Rekorder unterstützt das Medium nicht.")});
    EXPECT_EQ(messages.requests[0].type, platform::TMsgDlgType::mtError);
}

TEST_F(Erase, AFailedEraseIsReportedWithTheLibrarysReason)
{
    // The erase has to write the disc file; a file size limit of the process makes that fail
    // after the estimate has read the disc.
    struct rlimit saved
    {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limit = saved;
    limit.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Past the limit a write raises SIGXFSZ, which by default ends the process; ignoring it makes
    // the write fail with an error instead.
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    engine::TDevice *full = Recorder(QStringLiteral("Loeschbar"));
    const bool erased = burn->EraseMedium(full, 0, false);
    // The limit and the signal handler are restored before any ASSERT can return early, so later
    // tests are not left under the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(erased);

    ASSERT_FALSE(messages.requests.empty());
    EXPECT_TRUE(
        messages.Texts().last().startsWith(QStringLiteral("Das Medium konnte nicht gelöscht werden. Ursache: ")))
        << messages.Texts().join(QLatin1Char('|')).toStdString();
    // The disc file's path in the message shows that the library's reason was passed on.
    EXPECT_TRUE(messages.Texts().last().contains(disc)) << "the library's reason names the disc";
    EXPECT_FALSE(burn->Busy());
}

} // namespace
} // namespace quenda::test
