// SPDX-License-Identifier: GPL-2.0-or-later
// The burn progress frame during real burns: Stop, the log lines, the image recorder's file name.
#include "Burn.h"
#include "BurnFixture.h"
#include "EngineDialogs.h"
#include "FileDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace quenda::test {
namespace {

// Each test has a virtual DVD recorder named Virtuell (16x), a data project without multisession,
// that recorder selected, and a shown burn frame over the engine.
class BurnFrame : public BurnTest
{
protected:
    void SetUp() override
    {
        BurnTest::SetUp();
        // disc is what DiscFiles later reads back to check what a burn wrote.
        disc = AddVirtualRecorder(QStringLiteral("Virtuell"), QStringLiteral("dvd,16x"));
        StartEngine();
        NewProject();
        model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);
        burn->SelectRecorder(Recorder(QStringLiteral("Virtuell")));
        frame = std::make_unique<engine::TBurn_fr>(burn.get());
        frame->show();
    }
    void TearDown() override
    {
        // The frame goes first, before the base class tears down the engine it uses.
        frame.reset();
        BurnTest::TearDown();
    }

    // The first column of each top-level row in the event list, top to bottom.
    QStringList Rows() const
    {
        QStringList rows;
        for (int i = 0; i < frame->Events_lv->topLevelItemCount(); ++i)
            rows << frame->Events_lv->topLevelItem(i)->text(0);
        return rows;
    }

    // Burns a 500 MiB file at the slowest speed, presses Stop from a timer once progress shows,
    // then checks the result, the log, the buttons and the flags. The large file stays in the
    // project as bigEntry.
    void StopABurn()
    {

        // Stop is disabled before any burn starts.
        EXPECT_FALSE(frame->AbortBurnProcess_bu->isEnabled());
        const QString big = WriteSource(QStringLiteral("gross.bin"), QByteArray());
        // Resizing the empty file gives 500 MiB without writing its bytes here.
        ASSERT_TRUE(QFile::resize(big, 500 * 1024 * 1024));
        bigEntry = AddFile(Root(), big);
        // The speeds run fastest first, so the last index is the slowest.
        burn->SetSpeed(burn->SelectedRecorder()->Speeds.size() - 1); // the slowest, 1x: minutes for this file

        // While the library writes, the window's events run: the fields are read and Stop is pressed.
        QString progressSeen;
        bool runningSeen = false;
        QTimer watcher;
        watcher.setInterval(20);
        // The watcher acts only once progress text is shown and Stop is enabled, so the press
        // lands while the library writes. It stops itself after one press.
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (frame->Progress_ed->text().isEmpty() || !frame->AbortBurnProcess_bu->isEnabled())
                return;
            progressSeen = frame->Progress_ed->text();
            // A second BurnData called during the burn must be refused.
            runningSeen = frame->BurnRunning() && burn->Busy() && !burn->BurnData(); // no second burn meanwhile
            frame->AbortBurnProcess_bu->click();
            watcher.stop();
        });
        watcher.start();
        QElapsedTimer clock;
        clock.start();
        // RunDataBurn returns only when the burn ends; the watcher fires meanwhile because the
        // window's events keep being processed.
        EXPECT_FALSE(frame->RunDataBurn());
        // Ending within a minute shows that Stop ended the burn long before a slow write of 500
        // MiB would finish.
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_FALSE(progressSeen.isEmpty());
        EXPECT_TRUE(runningSeen);
        EXPECT_EQ(burn->LastBurnResult(), NEROAPI_BURN_USER_ABORT);
        const QString failure =
            QStringLiteral("Der Brennvorgang konnte nicht erfolgreich beendet werden. Ursache:  Benutzerabbruch.");
        EXPECT_EQ(Rows().last(), failure);
        EXPECT_EQ(frame->ActualEvent_ed->text(), failure);
        // A single event: code 6 with the abort reason.
        EXPECT_EQ(host.events, QStringList{QStringLiteral("6: Benutzerabbruch.")});
        EXPECT_FALSE(frame->AbortBurnProcess_bu->isEnabled());
        EXPECT_TRUE(frame->Next_bu->isEnabled());
        EXPECT_TRUE(frame->SaveLog_bu->isEnabled());
        EXPECT_FALSE(frame->BurnRunning());
        // The abort flag is cleared after the burn, so it cannot end the next burn at once.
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
    // 5 with no text marks success, where 6 with a reason marks failure.
    EXPECT_EQ(host.events, QStringList{QStringLiteral("5:")});
    EXPECT_EQ(frame->Progress_ed->text(), QStringLiteral("100"));
    EXPECT_EQ(frame->ProgressBar->value(), 100);
    // DiscFiles lists each file with its size in bytes.
    EXPECT_EQ(DiscFiles(disc), QStringList{QStringLiteral("/klein.txt 5")});
}

TEST_F(BurnFrame, TheImageRecorderAsksForTheFileAndTheImageIsBurntWithVerify)
{
    // With the engine dialogs set, the image recorder asks for its file name through the file
    // dialog, which the responder below answers.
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
    // Records each request and answers with the ISO path.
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
    // The project's disk name becomes the image's volume id.
    EXPECT_EQ(VolumeId(iso), QStringLiteral("ABBILD"));

    // The image onto a disc, verified by the library, read back by xorriso.
    burn->SelectRecorder(Recorder(QStringLiteral("Virtuell")));
    // The image path, verify and DVD medium are all set before RunImageBurn.
    burn->SetImagePath(iso);
    burn->SetImageVerify(true);
    burn->SetImageMedium(model::MediumTypeDvd);
    host.events.clear();
    EXPECT_TRUE(frame->RunImageBurn()) << Rows().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(host.events, QStringList{QStringLiteral("5:")});
    EXPECT_EQ(DiscFiles(disc), QStringList{QStringLiteral("/inhalt.txt 17")});
    EXPECT_EQ(DiscFileContent(disc, QStringLiteral("/inhalt.txt")), QByteArray("Inhalt des Images"));
    // A case-blind substring match finds a verify line in the log whatever form of the word it
    // uses.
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
    // Answering with no file name is a cancelled dialog.
    platform::ScopedFileDialogResponder responder([](const platform::FileDialogRequest &) { return std::nullopt; });
    EXPECT_FALSE(frame->RunDataBurn());
    // Exactly one event, and it is a failure (code 6).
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
    // Fails when the file has line feeds but not a single CR LF pair.
    EXPECT_FALSE(text.contains("\n") && !text.contains("\r\n"));
    // A successful save asks for no message.
    EXPECT_TRUE(messages.requests.empty());

    platform::ScopedFileDialogResponder responder([&](const platform::FileDialogRequest &) {
        // The folder does not exist, so saving fails and one error message is expected.
        return std::optional<QString>(dir.filePath(QStringLiteral("fehlt/ordner/brennen.txt")));
    });
    frame->SaveLog_bu->click();
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("Beim Speichern der LogDatei trat ein unerwarteter Fehler auf.")});
}

// A burn on a recorder paced to a 4x CD (600 KiB/s) lasts seconds; meanwhile the main thread runs
// a timer again and again, the progress bar's value changes reach accessibility, and Stop
// pressed with Alt+S ends the burn as a user abort.
class PacedBurnFrame : public BurnTest
{
protected:
    void SetUp() override
    {
        BurnTest::SetUp();
        disc = AddVirtualRecorder(QStringLiteral("Gemessen"), QStringLiteral("cd,4x"));
        StartEngine();
        NewProject(model::ProjectTypeIso, model::MediumTypeCd);
        model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);
        ASSERT_TRUE(burn->SelectRecorder(Recorder(QStringLiteral("Gemessen"))));
        frame = std::make_unique<engine::TBurn_fr>(burn.get());
        frame->show();
        // The frame is made the active window so that Alt+S reaches its shortcut.
        QApplication::setActiveWindow(frame.get());
    }
    void TearDown() override
    {
        frame.reset();
        BurnTest::TearDown();
    }
    // Writes megabytes blocks of 1 MiB, changing every 4096th byte per block so the blocks differ.
    // For example, 4 gives the 4194304 bytes the disc listing expects.
    void AddData(int megabytes)
    {
        const QString path = WriteSource(QStringLiteral("daten.bin"), QByteArray());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block(1 << 20, '\0');
        for (int i = 0; i < megabytes; ++i) {
            for (int k = 0; k < block.size(); k += 4096)
                block[k] = char(i + k);
            file.write(block);
        }
        file.close();
        AddFile(Root(), path);
    }

    QString disc;
    std::unique_ptr<engine::TBurn_fr> frame;
};

TEST_F(PacedBurnFrame, TheWindowAnswersAndTheProgressIsHeardWhileItBurns)
{
    AddData(4); // about 7 s at 4x: the percentage is shown every 2 s
    QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(frame->ProgressBar);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ProgressBar);
    ASSERT_NE(bar->valueInterface(), nullptr);

    // The timer counts its ticks while the burn runs; the longest stretch without one is kept.
    // Each tick also asks the progress bar's accessible value, as a screen reader does.
    QSet<int> valuesHeard;
    int ticks = 0;
    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // Ticks count only while the burn runs; the first one only starts the clock for measuring
        // gaps.
        if (!frame->BurnRunning())
            return;
        if (sinceTick.isValid())
            longestGap = std::max(longestGap, sinceTick.elapsed());
        sinceTick.start();
        ++ticks;
        valuesHeard.insert(bar->valueInterface()->currentValue().toInt());
    });
    timer.start();
    const bool burnt = frame->RunDataBurn();
    timer.stop();
    ASSERT_TRUE(burnt) << host.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(DiscFiles(disc), QStringList{QStringLiteral("/daten.bin 4194304")});
    // A 20 ms timer over a burn of several seconds could tick hundreds of times, so 20 is a loose
    // lower bound.
    EXPECT_GE(ticks, 20) << "the main thread ran the timer only " << ticks << " times";
    // A gap of a second or more means the burn held up the main thread.
    EXPECT_LT(longestGap, 1000) << "the main thread did not answer for " << longestGap << " ms";
    // Values in between, not only the start and the end.
    EXPECT_GE(std::count_if(valuesHeard.begin(), valuesHeard.end(), [](int v) { return v > 0 && v < 100; }), 2)
        << valuesHeard.size() << " values";
    EXPECT_EQ(frame->ProgressBar->value(), 100);
}

TEST_F(PacedBurnFrame, AltSStopsTheBurnAsAUserAbort)
{
    AddData(8); // 14 s at 4x: stopped long before
    bool pressed = false;
    QTimer presser;
    presser.setInterval(20);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        // Waits for at least 5 % progress so the press falls in the middle of the write, and
        // presses only once.
        if (pressed || !frame->BurnRunning() || frame->ProgressBar->value() < 5)
            return;
        pressed = true;
        QTest::keyClick(frame.get(), Qt::Key_S, Qt::AltModifier);
    });
    presser.start();
    EXPECT_FALSE(frame->RunDataBurn());
    presser.stop();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(burn->LastBurnResult(), NEROAPI_BURN_USER_ABORT) << host.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(host.events, QStringList{QStringLiteral("6: Benutzerabbruch.")});
    // A value below 100 shows the burn ended before it was complete.
    EXPECT_LT(frame->ProgressBar->value(), 100);
    EXPECT_TRUE(frame->Next_bu->isEnabled());
}

TEST_F(PacedBurnFrame, NothingElseStartsWhileItBurns)
{
    AddData(2);
    bool tried = false;
    QTimer intruder;
    intruder.setInterval(20);
    // Tries once, after 5 % progress. Every other burn, erase, disc open or session continuation
    // started while the burn runs must be refused.
    QObject::connect(&intruder, &QTimer::timeout, [&] {
        if (tried || !frame->BurnRunning() || frame->ProgressBar->value() < 5)
            return;
        tried = true;
        EXPECT_FALSE(burn->BurnData());
        EXPECT_FALSE(burn->BurnImage());
        EXPECT_FALSE(burn->EraseMedium(Recorder(QStringLiteral("Gemessen")), 0, false));
        EXPECT_FALSE(burn->OpenProjectDisc());
        EXPECT_FALSE(burn->ContinueSession());
        engine::TDevice *other = nullptr;
        for (int i = 0; i < burn->RecorderCount(); ++i) {
            if (burn->Recorder(i)->IsImageRecorder)
                other = burn->Recorder(i);
        }
        // Switching to the image recorder while burning must fail too.
        EXPECT_FALSE(burn->SelectRecorder(other)) << "the burning recorder stays selected";
    });
    intruder.start();
    EXPECT_TRUE(frame->RunDataBurn()) << host.lines.join(QLatin1Char('\n')).toStdString();
    intruder.stop();
    EXPECT_TRUE(tried);
    // After the burn, the same recorder is still selected.
    EXPECT_EQ(burn->SelectedRecorder(), Recorder(QStringLiteral("Gemessen")));
    // 2 MiB is 2097152 bytes.
    EXPECT_EQ(DiscFiles(disc), QStringList{QStringLiteral("/daten.bin 2097152")});
}

} // namespace
} // namespace quenda::test
