// SPDX-License-Identifier: GPL-2.0-or-later
// The recorder lists built from the library's drive list.
#include "FakeLibrary.h"
#include "MessageRecorder.h"

#include <gtest/gtest.h>

namespace quenda::test {
namespace {

class Recorders : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(burn.Initialize()); }

    FakeLibrary fake;
    FakeHost host;
    engine::TBurnFunctionality burn{&host};
};

TEST_F(Recorders, WritersBecomeDevicesWithCaptionsAndMediumLists)
{
    burn.ListRecorders();
    ASSERT_EQ(burn.RecorderCount(), 3); // the CD-ROM drive is no writer
    engine::TDevice *image = burn.Recorder(0);
    engine::TDevice *dvd = burn.Recorder(1);
    engine::TDevice *cd = burn.Recorder(2);
    EXPECT_EQ(image->Caption, QStringLiteral("Image Recorder"));
    EXPECT_EQ(dvd->Caption, QStringLiteral("ACME DVD-RW 2000 (/dev/sr0)"));
    EXPECT_EQ(cd->DriveIndex, 3);
    EXPECT_TRUE(image->IsImageRecorder);
    EXPECT_FALSE(image->IsCdRecorder || image->IsDvdRecorder);
    EXPECT_TRUE(dvd->IsCdRecorder && dvd->IsDvdRecorder);
    EXPECT_TRUE(cd->IsCdRecorder && !cd->IsDvdRecorder);

    // The image recorder is in both lists whatever media bits it reports.
    EXPECT_EQ(burn.MediumRecorderCount(engine::mtCD), 3);
    EXPECT_EQ(burn.MediumRecorderCount(engine::mtDVD), 2);
    EXPECT_EQ(burn.IndexOfMediumRecorder(engine::mtDVD, image), 0);
    EXPECT_EQ(burn.IndexOfMediumRecorder(engine::mtDVD, cd), -1);
    EXPECT_EQ(burn.MediumRecorder(engine::mtDVD, 1), dvd);
    EXPECT_EQ(burn.Recorder(3), nullptr);
    EXPECT_EQ(burn.Recorder(-1), nullptr);
    EXPECT_EQ(fake.Counters().lastDrivesMask, static_cast<NERO_MEDIA_TYPE>(MEDIA_CD)); // no project yet
}

TEST_F(Recorders, WithAProjectTheMediumDecidesTheMaskAndSpeedsAreFilled)
{
    host.medium = engine::mtDVD;
    burn.ListRecorders();
    EXPECT_EQ(fake.Counters().lastDrivesMask, 28u);
    EXPECT_EQ(burn.Recorder(1)->Speeds,
              (QStringList{QStringLiteral("48x (7.200 KB/s)"), QStringLiteral("32x (4.800 KB/s)"),
                           QStringLiteral("8x (1.200 KB/s)")}));
    EXPECT_EQ(burn.Recorder(2)->Speeds, QStringList{QStringLiteral("6x (900 KB/s)")});
    EXPECT_TRUE(burn.Recorder(0)->Speeds.isEmpty());
    EXPECT_GE(host.refreshes, 1);
}

TEST_F(Recorders, SpeedTexts)
{
    EXPECT_EQ(engine::SpeedText(7200, 150), QStringLiteral("48x (7.200 KB/s)"));
    EXPECT_EQ(engine::SpeedText(900, 150), QStringLiteral("6x (900 KB/s)"));
    EXPECT_EQ(engine::SpeedText(10560, 1385), QStringLiteral("7x (10.560 KB/s)"));
}

TEST_F(Recorders, SelectingTheSelectedRecorderDoesNotReopenIt)
{
    burn.ListRecorders();
    EXPECT_TRUE(burn.SelectRecorder(burn.Recorder(1), true));
    EXPECT_TRUE(burn.SelectRecorder(burn.Recorder(1), true));
    EXPECT_EQ(fake.Counters().openDeviceCalls, 1);
    EXPECT_EQ(burn.SelectedRecorderIndex(), 1);
    EXPECT_TRUE(burn.CanWriteDao(burn.Recorder(1)->DriveIndex));
    EXPECT_FALSE(burn.CanWriteDao(burn.Recorder(2)->DriveIndex));
}

TEST_F(Recorders, DriveChangeRebuildsTheListsAndKeepsTheSelection)
{
    // Two drives of one model: only the device path tells them apart.
    FakeNeroScript script = DefaultScript();
    script.drives[2] = script.drives[1];
    script.drives[2].path = "/dev/sr1";
    fake.Script(script);
    burn.ListRecorders();
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(2), true));
    ASSERT_EQ(fake.HandlePath(burn.DeviceHandle()), QStringLiteral("/dev/sr1"));

    // Another drive comes first now; both twins stay, the other one before the selected one.
    FakeNeroScript changed = script;
    changed.drives[1] = script.drives[3];
    changed.drives[2] = script.drives[1];
    changed.drives[3] = script.drives[2];
    fake.Script(changed);
    const int refreshesBefore = host.refreshes;
    fake.FireDriveChange();
    ASSERT_EQ(burn.RecorderCount(), 4);
    ASSERT_NE(burn.SelectedRecorder(), nullptr);
    EXPECT_EQ(burn.SelectedRecorder()->Caption, QStringLiteral("ACME DVD-RW 2000 (/dev/sr1)"));
    EXPECT_EQ(fake.HandlePath(burn.DeviceHandle()), burn.SelectedRecorder()->DevicePath);
    EXPECT_EQ(burn.SelectedRecorder(), burn.Recorder(3));
    EXPECT_GT(host.refreshes, refreshesBefore);

    // The selected twin goes away: the other one must not take its place under the old handle.
    FakeNeroScript gone = changed;
    gone.driveCount = 3;
    fake.Script(gone);
    fake.FireDriveChange();
    EXPECT_EQ(burn.SelectedRecorder(), nullptr);
    EXPECT_EQ(burn.DeviceHandle(), nullptr);
    EXPECT_EQ(host.LastStatus(), engine::dsNoRecorder);
}

TEST_F(Recorders, ARecorderThatCannotBeOpenedIsNotSelected)
{
    FakeNeroScript script = DefaultScript();
    script.drives[3].openFails = TRUE;
    fake.Script(script);
    burn.ListRecorders();
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(1), true));
    EXPECT_FALSE(burn.SelectRecorder(burn.Recorder(2), false));
    EXPECT_EQ(burn.SelectedRecorder(), nullptr);
    EXPECT_EQ(burn.DeviceHandle(), nullptr);
    EXPECT_FALSE(burn.StatusTimerActive());
    EXPECT_EQ(host.LastStatus(), engine::dsNoRecorder);
    EXPECT_EQ(fake.Counters().outstandingHandles, 0); // the previous handle was closed
    // Choosing it again tries again rather than taking the failed choice for made.
    EXPECT_FALSE(burn.SelectRecorder(burn.Recorder(2), false));
    EXPECT_EQ(fake.Counters().openDeviceCalls, 3);
}

} // namespace
} // namespace quenda::test
