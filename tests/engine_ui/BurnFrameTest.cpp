// SPDX-License-Identifier: GPL-2.0-or-later
// The burn progress frame during real burns: Stop, the log lines, the image recorder's file name.
#include "Burn.h"
#include "BurnFixture.h"
#include "EngineDialogs.h"
#include "FileDialog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace quenda::test {
namespace {

class BurnFrame : public BurnTest
{
protected:
    void SetUp() override
    {
        BurnTest::SetUp();
        disc = AddVirtualRecorder(QStringLiteral("Virtuell"));
        StartEngine();
        NewProject();
        model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);
        burn->SelectRecorder(Recorder(QStringLiteral("Virtuell")));
        frame = std::make_unique<engine::TBurn_fr>(burn.get());
        frame->show();
    }
    void TearDown() override
    {
        frame.reset();
        BurnTest::TearDown();
    }

    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < frame->Events_lv->topLevelItemCount(); ++i)
            rows << frame->Events_lv->topLevelItem(i)->text(0);
        return rows;
    }

    void StopABurn()
    {

        EXPECT_FALSE(frame->AbortBurnProcess_bu->isEnabled());
        const QString big = WriteSource(QStringLiteral("gross.bin"), QByteArray());
        ASSERT_TRUE(QFile::resize(big, 500 * 1024 * 1024));
        bigEntry = AddFile(Root(), big);
        burn->SetSpeed(burn->SelectedRecorder()->Speeds.size() - 1); // the slowest: minutes for this file

        // While the library writes, the window's events run: the fields are read and Stop is pressed.
        QString progressSeen;
        bool runningSeen = false;
        QTimer watcher;
        watcher.setInterval(20);
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (frame->Progress_ed->text().isEmpty() || !frame->AbortBurnProcess_bu->isEnabled())
                return;
            progressSeen = frame->Progress_ed->text();
            runningSeen = frame->BurnRunning() && burn->Busy() && !burn->BurnData(); // no second burn meanwhile
            frame->AbortBurnProcess_bu->click();
            watcher.stop();
        });
        watcher.start();
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(frame->RunDataBurn());
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_FALSE(progressSeen.isEmpty());
        EXPECT_TRUE(runningSeen);
        EXPECT_EQ(burn->LastBurnResult(), NEROAPI_BURN_USER_ABORT);
        const QString failure =
            QStringLiteral("Der Brennvorgang konnte nicht erfolgreich beendet werden. Ursache:  Benutzerabbruch.");
        EXPECT_EQ(Rows().last(), failure);
        EXPECT_EQ(frame->ActualEvent_ed->text(), failure);
        EXPECT_EQ(host.events, QStringList{QStringLiteral("6: Benutzerabbruch.")});
        EXPECT_FALSE(frame->AbortBurnProcess_bu->isEnabled());
        EXPECT_TRUE(frame->Next_bu->isEnabled());
        EXPECT_TRUE(frame->SaveLog_bu->isEnabled());
        EXPECT_FALSE(frame->BurnRunning());
        EXPECT_FALSE(burn->AbortFlag());
    }

    model::TFileInfo *bigEntry = nullptr;
    QString disc;
    std::unique_ptr<engine::TBurn_fr> frame;
};

TEST_F(BurnFrame, StopEndsTheBurnAsAUserAbort)
{
    StopABurn();
}

TEST_F(BurnFrame, StopEndsTheBurnAsAUserAbortAndTheNextBurnWorks)
{
    StopABurn();
    // The program goes on: the next burn writes the disc.
    delete bigEntry;
    AddFile(Root(), WriteSource(QStringLiteral("klein.txt"), "klein"));
    host.events.clear();
    burn->SetSpeed(-1);
    EXPECT_TRUE(frame->RunDataBurn()) << Rows().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(host.events, QStringList{QStringLiteral("5:")});
    EXPECT_EQ(frame->Progress_ed->text(), QStringLiteral("100"));
    EXPECT_EQ(frame->ProgressBar->value(), 100);
    EXPECT_EQ(DiscFiles(disc), QStringList{QStringLiteral("/klein.txt 5")});
}

TEST_F(BurnFrame, TheImageRecorderAsksForTheFileAndTheImageIsBurntWithVerify)
{
    engine::TEngineDialogs dialogs(burn.get(), frame.get());
    burn->SetDialogs(&dialogs);
    engine::TDevice *imageRecorder = nullptr;
    for (int i = 0; i < burn->RecorderCount(); ++i) {
        if (burn->Recorder(i)->IsImageRecorder)
            imageRecorder = burn->Recorder(i);
    }
    ASSERT_NE(imageRecorder, nullptr);
    burn->SelectRecorder(imageRecorder);
    AddFile(Root(), WriteSource(QStringLiteral("inhalt.txt"), "Inhalt des Images"));
    model::CurrentProject()->SetDiskName(QStringLiteral("ABBILD"));
    const QString iso = dir.filePath(QStringLiteral("abbild.iso"));
    std::vector<platform::FileDialogRequest> asked;
    platform::ScopedFileDialogResponder responder([&](const platform::FileDialogRequest &request) {
        asked.push_back(request);
        return std::optional<QString>(iso);
    });
    ASSERT_TRUE(frame->RunDataBurn()) << Rows().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Imagedatei speichern unter"));
    EXPECT_EQ(platform::ConvertFileFilter(asked[0].filter),
              QStringLiteral("ISO Imagedateien (*.iso);;Nero Imagedateien (*.nrg)"));
    EXPECT_EQ(DiscFiles(iso), QStringList{QStringLiteral("/inhalt.txt 17")});
    EXPECT_EQ(VolumeId(iso), QStringLiteral("ABBILD"));

    // The image onto a disc, verified by the library, read back by xorriso.
    burn->SelectRecorder(Recorder(QStringLiteral("Virtuell")));
    burn->SetImagePath(iso);
    burn->SetImageVerify(true);
    burn->SetImageMedium(model::MediumTypeDvd);
    host.events.clear();
    EXPECT_TRUE(frame->RunImageBurn()) << Rows().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(host.events, QStringList{QStringLiteral("5:")});
    EXPECT_EQ(DiscFiles(disc), QStringList{QStringLiteral("/inhalt.txt 17")});
    EXPECT_EQ(DiscFileContent(disc, QStringLiteral("/inhalt.txt")), QByteArray("Inhalt des Images"));
    EXPECT_TRUE(Rows().join(QLatin1Char('\n')).contains(QStringLiteral("rüf"), Qt::CaseInsensitive))
        << "the verify step is logged: " << Rows().join(QLatin1Char('\n')).toStdString();
}

TEST_F(BurnFrame, ACancelledImageFileNameEndsTheBurnAsAFailure)
{
    engine::TEngineDialogs dialogs(burn.get(), frame.get());
    burn->SetDialogs(&dialogs);
    for (int i = 0; i < burn->RecorderCount(); ++i) {
        if (burn->Recorder(i)->IsImageRecorder)
            burn->SelectRecorder(burn->Recorder(i));
    }
    AddFile(Root(), WriteSource(QStringLiteral("a.txt"), "a"));
    platform::ScopedFileDialogResponder responder([](const platform::FileDialogRequest &) { return std::nullopt; });
    EXPECT_FALSE(frame->RunDataBurn());
    ASSERT_EQ(host.events.size(), 1);
    EXPECT_TRUE(host.events[0].startsWith(QStringLiteral("6:")));
}

TEST_F(BurnFrame, SaveLogWritesTheLibrarysLogOrReportsTheFailure)
{
    AddFile(Root(), WriteSource(QStringLiteral("a.txt"), "a"));
    ASSERT_TRUE(frame->RunDataBurn());
    const QString log = dir.filePath(QStringLiteral("brennen.txt"));
    {
        platform::ScopedFileDialogResponder responder(
            [&](const platform::FileDialogRequest &) { return std::optional<QString>(log); });
        frame->SaveLog_bu->click();
    }
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains("\n") && !text.contains("\r\n"));
    EXPECT_TRUE(messages.requests.empty());

    platform::ScopedFileDialogResponder responder([&](const platform::FileDialogRequest &) {
        return std::optional<QString>(dir.filePath(QStringLiteral("fehlt/ordner/brennen.txt")));
    });
    frame->SaveLog_bu->click();
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("Beim Speichern der LogDatei trat ein unerwarteter Fehler auf.")});
}

} // namespace
} // namespace quenda::test
