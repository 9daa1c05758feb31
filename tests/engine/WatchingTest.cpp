// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder's disc: suitability, free space, the status poll and waiting for a disc.
#include "FakeLibrary.h"
#include "MessageRecorder.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace quenda::test {
namespace {

// Positions in the recorder list built from the default script, where position 0 is the image
// recorder; the CD writer's drive is script entry 3 (see CdDrive).
constexpr int kCdWriter = 2; // position of "ACME CD-RW" among the recorders
constexpr int kDvdWriter = 1;

// Checks condition every 20 ms while QTest::qWait runs the event loop, so timers and queued calls
// fire. It gives up after milliseconds (20 s by default) and returns a final check, so a condition
// met at the last moment still counts.
bool WaitUntil(const std::function<bool()> &condition, int milliseconds = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < milliseconds)
        QTest::qWait(20);
    return condition();
}

class Watching : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.medium = engine::mtCD;
        ASSERT_TRUE(burn.Initialize());
        burn.ListRecorders();
    }

    // The script entry behind kCdWriter; the tests below change its fields to alter what later
    // library calls report.
    FakeNeroDrive &CdDrive() { return fake.CurrentScript().drives[3]; }

    FakeLibrary fake;
    FakeHost host;
    engine::TBurnFunctionality burn{&host};
};

TEST(DiscStatus, TextsAndMegabytes)
{
    // Status codes 0 to 6 each have one text, and only code 0 uses the megabyte count.
    EXPECT_EQ(engine::DiscStatusText(0, 700), QStringLiteral("Disk geeignet: 700 MB verfügbar"));
    EXPECT_EQ(engine::DiscStatusText(1, 0), QStringLiteral("Disk entspricht nicht dem Projekttyp."));
    EXPECT_EQ(engine::DiscStatusText(2, 0), QStringLiteral("Keine Disk eingelegt"));
    EXPECT_EQ(engine::DiscStatusText(3, 0), QStringLiteral("Laufwerk ist geöffnet"));
    EXPECT_EQ(engine::DiscStatusText(4, 0), QStringLiteral("Kein Recorder gewählt"));
    EXPECT_EQ(engine::DiscStatusText(5, 0), QStringLiteral("Laufwerk wird gelesen"));
    EXPECT_EQ(engine::DiscStatusText(6, 0), QStringLiteral("Image Recorder gewählt"));
    // Half a megabyte goes to the even neighbour; 64 bits hold a full 32-bit block count.
    EXPECT_EQ(engine::BlocksToMegabytes(256), 0);
    // At 512 blocks per megabyte, 257 blocks is just over half a megabyte and rounds up to 1,
    // while 768 (1.5) and 1280 (2.5) both end at 2.
    EXPECT_EQ(engine::BlocksToMegabytes(257), 1);
    EXPECT_EQ(engine::BlocksToMegabytes(768), 2);
    EXPECT_EQ(engine::BlocksToMegabytes(1280), 2);
    EXPECT_EQ(engine::BlocksToMegabytes(358400), 700);
    // 0xFFFFFFFF blocks is just under 8388608 MB and rounds up to it.
    EXPECT_EQ(engine::BlocksToMegabytes(0xFFFFFFFFull), 8388608);
}

TEST_F(Watching, DiscSuitsTheProjectByTypeWriteabilityAndRoom)
{
    struct Case
    {
        int medium;
        NERO_MEDIA_TYPE type;
        BOOL writeable;
        DWORD freeBlocks;
        bool suits;
    };
    // A CD project takes a CD disc but not DVD+. A DVD project takes DVD+ and DVD- but not
    // DVD-RAM. A disc that is not writeable, or that has zero free blocks, never suits.
    for (const Case &c :
         {Case{engine::mtCD, MEDIA_CD, TRUE, 10, true}, Case{engine::mtCD, MEDIA_DVD_P, TRUE, 10, false},
          Case{engine::mtDVD, MEDIA_DVD_P, TRUE, 10, true}, Case{engine::mtDVD, MEDIA_DVD_M, TRUE, 10, true},
          Case{engine::mtDVD, MEDIA_DVD_RAM, TRUE, 10, false}, Case{engine::mtCD, MEDIA_CD, FALSE, 10, false},
          Case{engine::mtCD, MEDIA_CD, TRUE, 0, false}}) {
        host.medium = c.medium;
        NERO_CD_INFO info{};
        info.ncdiMediaType = c.type;
        info.ncdiIsWriteable = c.writeable;
        info.ncdiFreeCapacityInBlocks = c.freeBlocks;
        EXPECT_EQ(burn.DiscSuitsProject(&info), c.suits) << c.medium << " " << c.type << " " << c.freeBlocks;
    }
    // Without disc information, no disc suits.
    EXPECT_FALSE(burn.DiscSuitsProject(nullptr));
}

TEST_F(Watching, TheTimerPollsUntilTheDiscIsShown)
{
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(kCdWriter), true));
    burn.StartExpressWatching();
    // The status comes from the status timer, so the test runs the event loop until suitable is
    // shown.
    ASSERT_TRUE(WaitUntil([&] { return host.LastStatus() == engine::dsSuitable; }));
    // The default CD drive's disc has 700 MB free.
    EXPECT_EQ(burn.DiscStatusText(host.LastStatus()), QStringLiteral("Disk geeignet: 700 MB verfügbar"));
    EXPECT_TRUE(burn.StatusTimerActive());
    EXPECT_TRUE(burn.IsExpress());
    // ForgetDisc stops the timer and drops the disc information. After Finalize, every drive list
    // handed out must have been freed.
    burn.ForgetDisc();
    EXPECT_FALSE(burn.StatusTimerActive());
    EXPECT_EQ(burn.DiscInfo(), nullptr);
    burn.Finalize();
    EXPECT_EQ(fake.Counters().outstandingAllocations, 0);
}

TEST_F(Watching, TrayAndDiscChangesGiveTheirStatus)
{
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(kCdWriter), true));
    burn.ResetWatching();
    struct Step
    {
        NERO_DRIVESTATUS_RESULT drive;
        int medium;
        int status; // -1: nothing new is shown
    };
    // Each step sets the drive status and the project medium before one poll. A second ready poll
    // with the same medium shows nothing new, both no-disc results map to dsNoDisc, and the timer
    // keeps running even once the recorder is gone.
    const Step steps[] = {
        {NDR_READY, engine::mtCD, engine::dsSuitable},     {NDR_READY, engine::mtCD, -1},
        {NDR_TRAY_OPEN, engine::mtCD, engine::dsTrayOpen}, {NDR_READING, engine::mtCD, engine::dsReading},
        {NDR_READY, engine::mtCD, engine::dsSuitable},     {NDR_READY, engine::mtDVD, engine::dsUnsuitable},
        {NDR_NO_DISC, engine::mtDVD, engine::dsNoDisc},    {NDR_NO_DISC_NOT_READY, engine::mtDVD, engine::dsNoDisc},
        {NDR_GONE, engine::mtDVD, engine::dsNoRecorder},
    };
    for (const Step &step : steps) {
        CdDrive().status = step.drive;
        host.medium = step.medium;
        const size_t shown = host.statuses.size();
        burn.PollDriveStatus();
        if (step.status < 0)
            EXPECT_EQ(host.statuses.size(), shown) << "drive status " << step.drive;
        else
            EXPECT_EQ(host.LastStatus(), step.status) << "drive status " << step.drive;
        EXPECT_TRUE(burn.StatusTimerActive());
    }
    // A tick without change costs one status call.
    const int calls = fake.Counters().drivesExCalls;
    burn.PollDriveStatus();
    EXPECT_EQ(fake.Counters().drivesExCalls, calls);
    // Only the latest disc information is held.
    EXPECT_LE(fake.Counters().outstandingAllocations, 2);
}

TEST_F(Watching, AnotherRecorderWithADiscIsReadAnew)
{
    // The DVD writer holds a DVD; after the CD writer's disc was read, switching must not keep
    // the CD writer's status.
    FakeNeroDrive &dvd = fake.CurrentScript().drives[1];
    // Gives the DVD writer a writeable DVD+ disc with 100 free blocks, which cannot suit the CD
    // project.
    dvd.hasDiscInfo = TRUE;
    dvd.discType = MEDIA_DVD_P;
    dvd.discWriteable = TRUE;
    dvd.discFreeBlocks = 100;
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(kCdWriter), true));
    burn.ResetWatching();
    burn.PollDriveStatus();
    ASSERT_EQ(host.LastStatus(), engine::dsSuitable);
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(kDvdWriter), true));
    burn.PollDriveStatus();
    // A status carried over from the CD writer would read suitable, so unsuitable shows the DVD
    // writer's disc was read.
    EXPECT_EQ(host.LastStatus(), engine::dsUnsuitable);
}

TEST_F(Watching, TheImageRecorderEndsThePoll)
{
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(0), false));
    EXPECT_EQ(host.LastStatus(), engine::dsImageRecorder);
    EXPECT_FALSE(burn.StatusTimerActive());
    // Even after RestartWatching and a poll, the image recorder's status stays and the timer stays
    // off.
    burn.RestartWatching();
    burn.PollDriveStatus();
    EXPECT_EQ(host.LastStatus(), engine::dsImageRecorder);
    EXPECT_FALSE(burn.StatusTimerActive());
}

TEST_F(Watching, RecorderPresentTellsWhenTheRecorderIsGone)
{
    MessageRecorder messages;
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(kCdWriter), true));
    EXPECT_TRUE(burn.RecorderPresent());
    // The next library call reports the drive gone, so RecorderPresent returns false and shows
    // exactly one warning.
    CdDrive().status = NDR_GONE;
    EXPECT_FALSE(burn.RecorderPresent());
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral(
                  "Der von Ihnen gewählte Rekorder wurde entfernt. Bitte wählen Sie einen anderen Rekorder.")});
    EXPECT_EQ(messages.requests[0].type, platform::TMsgDlgType::mtWarning);
}

// Moves the fake drive on each time a waiting window appears, as a user putting in a disc.
class DiscInsertingHost : public FakeHost
{
public:
    // Called after the base class has recorded the text, so each window is logged before the drive
    // moves on.
    std::function<void(const QString &)> onWindow;
    void ShowWaitingWindow(const QString &text) override
    {
        FakeHost::ShowWaitingWindow(text);
        if (onWindow)
            onWindow(text);
    }
};

TEST(WaitForDisc, PassesThroughTheWindowsToASuitableDisc)
{
    FakeLibrary fake;
    // The windows come in this order: tray open, reading, wrong disc, tray open again. The handler
    // for the fourth window makes the drive ready with a CD, which ends the wait with a suitable
    // disc.
    DiscInsertingHost host;
    host.medium = engine::mtCD;
    engine::TBurnFunctionality burn(&host);
    ASSERT_TRUE(burn.Initialize());
    burn.ListRecorders();
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(kCdWriter), true));
    FakeNeroDrive &drive = fake.CurrentScript().drives[3];
    drive.status = NDR_TRAY_OPEN;
    int windows = 0;
    // Each window raises the count and moves the drive one step on, so the wait's next look at the
    // drive sees the change.
    host.onWindow = [&](const QString &) {
        switch (++windows) {
        case 1:
            drive.status = NDR_READING;
            break;
        case 2:
            drive.status = NDR_READY;
            drive.discType = MEDIA_DVD_P; // the wrong kind first
            break;
        case 3:
            drive.status = NDR_TRAY_OPEN; // taken out, the right one put in
            drive.discType = MEDIA_CD;
            break;
        default:
            drive.status = NDR_READY;
        }
    };
    EXPECT_TRUE(burn.WaitForDisc());
    EXPECT_EQ(
        host.waitingTexts,
        (QStringList{QStringLiteral("Bitte legen Sie eine Disk ein."),
                     QStringLiteral("Bitte warten, die Disk wird gelesen."),
                     QStringLiteral("Die Disk ist zum Projekt nicht kompatibel, bitte legen Sie eine andere ein."),
                     QStringLiteral("Bitte legen Sie eine Disk ein.")}));
    ASSERT_NE(burn.DiscInfo(), nullptr);
    // 700 MB comes from the drive's default disc information.
    EXPECT_EQ(burn.FreeMegabytes(), 700);
    EXPECT_FALSE(burn.IsWaitingForDisc());
}

TEST(WaitForDisc, EndsOnCancelOnAVanishedRecorderAndWithoutOne)
{
    FakeLibrary fake;
    DiscInsertingHost host;
    host.medium = engine::mtCD;
    engine::TBurnFunctionality burn(&host);
    ASSERT_TRUE(burn.Initialize());
    burn.ListRecorders();
    EXPECT_FALSE(burn.WaitForDisc()); // no recorder: nothing would end the wait

    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(kCdWriter), true));
    FakeNeroDrive &drive = fake.CurrentScript().drives[3];
    drive.status = NDR_NO_DISC;
    // The cancel is queued with a zero-delay timer, so it runs inside the wait's event loop after
    // the window is shown.
    host.onWindow = [&](const QString &) { QTimer::singleShot(0, [&] { burn.CancelWaitForDisc(); }); };
    EXPECT_FALSE(burn.WaitForDisc());
    EXPECT_GE(host.waitingCloses, 1);

    // A drive in error from the first look on still shows a window, the only way out of the wait.
    drive.status = NDR_ERROR;
    host.waitingTexts.clear();
    QTimer guard; // ends a wait that never shows its window, so the test fails instead of blocking
    QObject::connect(&guard, &QTimer::timeout, [&] { burn.CancelWaitForDisc(); });
    guard.start(std::chrono::seconds(20));
    EXPECT_FALSE(burn.WaitForDisc());
    guard.stop();
    EXPECT_EQ(host.waitingTexts,
              QStringList{QStringLiteral("Der Rekorder ist nicht bereit. Bitte warten Sie oder brechen Sie ab.")});

    MessageRecorder messages;
    // The recorder vanishes once a window appears: the wait ends false, with exactly one message.
    host.onWindow = [&](const QString &) { drive.status = NDR_GONE; };
    EXPECT_FALSE(burn.WaitForDisc());
    EXPECT_EQ(messages.requests.size(), 1u);
}

} // namespace
} // namespace quenda::test
