// SPDX-License-Identifier: GPL-2.0-or-later
// The disc status with the real recording library and its virtual recorders.
#include "FakeLibrary.h"
#include "MessageRecorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quenda::test {
namespace {

// Runs the engine against the library from QUENDA_REAL_LIBRARY_DIR, with two virtual recorders
// whose discs are image files in a temporary directory.
class RealRecorder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The registry file lives in the temporary directory, so it goes away with the test.
        FakeLibrary::UseRegistry(m_dir.filePath(QStringLiteral("registry.ini")),
                                 QStringLiteral(QUENDA_REAL_LIBRARY_DIR));
        // Empty files are blank discs.
        m_cd = m_dir.filePath(QStringLiteral("cd.img"));
        m_dvd = m_dir.filePath(QStringLiteral("dvd.img"));
        QFile(m_cd).open(QIODevice::WriteOnly);
        QFile(m_dvd).open(QIODevice::WriteOnly);
        // Each entry is name=image file,medium kind, separated by semicolons. It is set before
        // Initialize and ListRecorders, which list the recorders.
        qputenv("QUENDA_VIRTUAL_RECORDERS",
                QFile::encodeName(QStringLiteral("Virtuelle CD=%1,cd;Virtuelle DVD=%2,dvd").arg(m_cd, m_dvd)));
        // A CD project: the CD recorder's blank disc suits it, and the DVD recorder's does not
        // until the project turns into a DVD project.
        host.medium = engine::mtCD;
        // If initialisation fails, the engine's messages are printed to show why.
        ASSERT_TRUE(burn.Initialize()) << messages.Texts().join(QLatin1Char('\n')).toStdString();
        burn.ListRecorders();
    }

    void TearDown() override
    {
        burn.Finalize();
        // Both variables are removed so that later tests do not see these recorders.
        qunsetenv("QUENDA_VIRTUAL_RECORDERS");
        qunsetenv("QUENDA_REGISTRY");
    }

    // Linear search by name; returns nullptr when no listed recorder has that name.
    engine::TDevice *Named(const QString &name) const
    {
        for (int i = 0; i < burn.RecorderCount(); ++i) {
            if (burn.Recorder(i)->Name == name)
                return burn.Recorder(i);
        }
        return nullptr;
    }

    // Runs one status poll and returns the last status the host was shown.
    int Poll()
    {
        burn.PollDriveStatus();
        return host.LastStatus();
    }

    QTemporaryDir m_dir;
    QString m_cd;
    QString m_dvd;
    MessageRecorder messages;
    FakeHost host;
    engine::TBurnFunctionality burn{&host};
};

TEST_F(RealRecorder, StatusOfBlankUnsuitableAndVanishedDiscs)
{
    engine::TDevice *cd = Named(QStringLiteral("Virtuelle CD"));
    engine::TDevice *dvd = Named(QStringLiteral("Virtuelle DVD"));
    ASSERT_NE(cd, nullptr);
    ASSERT_NE(dvd, nullptr);

    ASSERT_TRUE(burn.SelectRecorder(cd, true));
    burn.ResetWatching();
    EXPECT_EQ(Poll(), engine::dsSuitable);
    // A blank CD image gives between 600 and 900 free megabytes.
    EXPECT_GT(burn.FreeMegabytes(), 600);
    EXPECT_LT(burn.FreeMegabytes(), 900);
    EXPECT_TRUE(burn.DiscStatusText(engine::dsSuitable).startsWith(QStringLiteral("Disk geeignet: ")));
    EXPECT_TRUE(burn.WaitForDisc()); // a suitable disc is there already

    // A CD project on a DVD recorder's disc, then the project becomes a DVD project.
    ASSERT_TRUE(burn.SelectRecorder(dvd, true));
    EXPECT_EQ(Poll(), engine::dsUnsuitable);
    host.medium = engine::mtDVD;
    EXPECT_EQ(Poll(), engine::dsSuitable);
    EXPECT_GT(burn.FreeMegabytes(), 4000);

    // The recorder's file goes: the recorder is gone.
    ASSERT_TRUE(QFile::remove(m_dvd));
    // With its image file removed, the virtual recorder is gone: the poll reports no recorder, and
    // exactly one warning names the removal.
    EXPECT_EQ(Poll(), engine::dsNoRecorder);
    EXPECT_FALSE(burn.RecorderPresent());
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral(
                  "Der von Ihnen gewählte Rekorder wurde entfernt. Bitte wählen Sie einen anderen Rekorder.")});
}

TEST_F(RealRecorder, TheImageRecorderIsShownAsSuch)
{
    engine::TDevice *image = nullptr;
    // If several image recorders were listed, the last one is used.
    for (int i = 0; i < burn.RecorderCount(); ++i) {
        if (burn.Recorder(i)->IsImageRecorder)
            image = burn.Recorder(i);
    }
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(burn.SelectRecorder(image, false));
    EXPECT_EQ(host.LastStatus(), engine::dsImageRecorder);
    EXPECT_EQ(burn.DiscStatusText(host.LastStatus()), QStringLiteral("Image Recorder gewählt"));
    // Selecting the image recorder leaves the status timer off, since there is no disc to watch.
    EXPECT_FALSE(burn.StatusTimerActive());
}

TEST_F(RealRecorder, WithoutARecorderNothingIsWatched)
{
    // The fixture lists recorders but selects none.
    EXPECT_FALSE(burn.RecorderPresent());
    EXPECT_FALSE(burn.WaitForDisc());
    burn.RestartWatching();
    burn.PollDriveStatus();
    EXPECT_TRUE(host.statuses.empty());
    // Across all these calls, exactly one message is asked for.
    EXPECT_EQ(messages.requests.size(), 1u);
}

} // namespace
} // namespace quenda::test
