// SPDX-License-Identifier: GPL-2.0-or-later
// The engine's windows: choosing the recorder and the medium, and waiting for a disc.
#include "ChangeDevice.h"
#include "ChangeMedium.h"
#include "FakeLibrary.h"
#include "MessageRecorder.h"
#include "ProjectClasses.h"
#include "WaitForDisk.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace quenda::test {
namespace {

// Runs action on the next modal window of type T once it is shown (a modal loop runs meanwhile).
template <typename T> void WhenShown(std::function<void(T *)> action)
{
    // The timer is owned by the application, so it survives until it fires. It polls every 20 ms
    // from inside the modal loop the caller then runs. It stops and is deleted before calling
    // action, so action may close the window or register another WhenShown for the next window.
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        // Needs both a modal widget of type T and that it is visible, so a window that is not yet
        // shown is not touched.
        if (auto *window = qobject_cast<T *>(QApplication::activeModalWidget()); window && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(window);
        }
    });
    timer->start();
}

int IndexOf(QComboBox *box, const QString &text)
{
    // Gives -1 when the text is absent, and setCurrentIndex(-1) then leaves the box without a
    // choice.
    return box->findText(text);
}

// A host whose medium is the project's and whose waiting window is the real one.
class WindowHost : public FakeHost
{
public:
    // Gives -1 while no project is attached.
    int CurrentProjectMedium() const override { return project ? project->MediumType() : -1; }
    void ShowWaitingWindow(const QString &text) override
    {
        FakeHost::ShowWaitingWindow(text);
        // Keeps FakeHost's record and also shows the real window, which needs engine to be set
        // first.
        window.Show(*engine, text, nullptr);
    }
    void CloseWaitingWindow() override
    {
        FakeHost::CloseWaitingWindow();
        window.Close();
    }

    model::TProject *project = nullptr;
    engine::TBurnFunctionality *engine = nullptr;
    engine::TWaitForDiskWindow window;
};

// Members are built in order: the fake library and its registry first, so the engine constructed
// after them finds it; the host is linked to the project and engine before Initialize.
class EngineWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.project = &project;
        host.engine = &burn;
        ASSERT_TRUE(burn.Initialize());
        burn.ListRecorders();
    }

    FakeLibrary fake;
    WindowHost host;
    engine::TBurnFunctionality burn{&host};
    model::TIsoDataProject project{engine::mtCD};
};

TEST_F(EngineWindows, ChangeRecorderSelectsTheChosenOneAndDropsThePlaceholder)
{
    engine::TChangeDeviceForm form(burn, &host);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Rekorder ändern"));
    EXPECT_EQ(form.Device_st->text(), QStringLiteral("Verwendeter Re&korder:"));
    EXPECT_EQ(form.Device_st->buddy(), form.Device_cb);
    EXPECT_EQ(form.Device_st->parentWidget(), form.Device_cb->parentWidget());
    // After a real recorder is chosen, the placeholder is dropped, so the list shrinks from 4 to
    // 3.
    ASSERT_EQ(form.Device_cb->count(), 4); // placeholder and the three that write CDs
    EXPECT_EQ(form.Device_cb->currentText(), QStringLiteral("Kein Rekorder"));

    WhenShown<engine::TChangeDeviceForm>([](engine::TChangeDeviceForm *shown) {
        EXPECT_EQ(shown->focusWidget(), shown->Device_cb);
        shown->Device_cb->setCurrentIndex(IndexOf(shown->Device_cb, QStringLiteral("ACME CD-RW (/dev/sr2)")));
        shown->Ok_bu->click();
    });
    // ChangeRecorder runs the form modally, and the WhenShown action above does the choosing
    // inside that loop.
    EXPECT_TRUE(engine::ChangeRecorder(burn, project, form));
    ASSERT_NE(burn.SelectedRecorder(), nullptr);
    EXPECT_EQ(burn.SelectedRecorder()->Name, QStringLiteral("ACME CD-RW"));
    // Choosing the recorder opens its device and starts the status timer.
    EXPECT_EQ(fake.HandlePath(burn.DeviceHandle()), QStringLiteral("/dev/sr2"));
    EXPECT_TRUE(burn.StatusTimerActive());
    EXPECT_EQ(form.Device_cb->count(), 3);

    // Cancelling changes nothing.
    WhenShown<engine::TChangeDeviceForm>([](engine::TChangeDeviceForm *shown) {
        shown->Device_cb->setCurrentIndex(0);
        shown->Cancel_bu->click();
    });
    // Cancel returns false and keeps the earlier choice, even with the placeholder picked.
    EXPECT_FALSE(engine::ChangeRecorder(burn, project, form));
    EXPECT_EQ(burn.SelectedRecorder()->Name, QStringLiteral("ACME CD-RW"));
}

TEST_F(EngineWindows, ARecorderThatWillNotOpenKeepsTheDialogOpen)
{
    // The scripted drive that this test then picks will fail to open.
    fake.CurrentScript().drives[3].openFails = TRUE;
    MessageRecorder messages;
    engine::TChangeDeviceForm form(burn, &host);
    WhenShown<engine::TChangeDeviceForm>([](engine::TChangeDeviceForm *shown) {
        shown->Device_cb->setCurrentIndex(IndexOf(shown->Device_cb, QStringLiteral("ACME CD-RW (/dev/sr2)")));
        shown->Ok_bu->click();
        // A recorder that fails to open leaves the dialog open after one error message, so the
        // user can choose again.
        EXPECT_TRUE(shown->isVisible());
        shown->Cancel_bu->click();
    });
    EXPECT_FALSE(engine::ChangeRecorder(burn, project, form));
    EXPECT_EQ(burn.SelectedRecorder(), nullptr);
    EXPECT_EQ(messages.requests.size(), 1u);

    // "Kein Rekorder" confirmed chooses nothing.
    WhenShown<engine::TChangeDeviceForm>([](engine::TChangeDeviceForm *shown) {
        shown->Device_cb->setCurrentIndex(0);
        shown->Ok_bu->click();
    });
    // Confirming the placeholder returns false and chooses nothing.
    EXPECT_FALSE(engine::ChangeRecorder(burn, project, form));
    EXPECT_EQ(burn.SelectedRecorder(), nullptr);
}

TEST_F(EngineWindows, ChangeMediumMovesToARecorderThatCanWriteIt)
{
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(2), true)); // the CD writer
    engine::TChangeMediumForm mediumForm;
    engine::TChangeDeviceForm deviceForm(burn, &host);
    EXPECT_EQ(mediumForm.windowTitle(), QStringLiteral("Medium ändern"));
    EXPECT_EQ(mediumForm.MediumType_st->text(), QStringLiteral("Verwendetes &Medium:"));
    EXPECT_EQ(mediumForm.MediumType_st->buddy(), mediumForm.MediumType_cb);
    MessageRecorder messages; // OK: look at the recorders now

    WhenShown<engine::TChangeMediumForm>([](engine::TChangeMediumForm *shown) {
        EXPECT_EQ(shown->MediumType_cb->currentText(), QStringLiteral("CD"));
        shown->MediumType_cb->setCurrentIndex(1);
        shown->Ok_bu->click();
        // The device form only appears after the medium form's OK, so its handler is registered
        // from inside the first one.
        WhenShown<engine::TChangeDeviceForm>([](engine::TChangeDeviceForm *devices) {
            // Only recorders that write DVDs are offered; the first of them was taken meanwhile.
            EXPECT_EQ(devices->Device_cb->count(), 2);
            EXPECT_EQ(devices->Device_cb->currentText(), QStringLiteral("Image Recorder"));
            devices->Device_cb->setCurrentIndex(1);
            devices->Ok_bu->click();
        });
    });
    // The CD-only writer cannot write DVD, so one message is shown and the device form offers the
    // recorders that can.
    EXPECT_TRUE(engine::ChangeMedium(burn, &host, project, mediumForm, deviceForm));
    EXPECT_EQ(project.MediumType(), engine::mtDVD);
    EXPECT_EQ(fake.Counters().lastDrivesMask, 28u);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_TRUE(messages.requests[0].text.startsWith(
        QStringLiteral("Der von Ihnen gewählte Rekorder kann das gewählte Medium nicht beschreiben.")));
    EXPECT_EQ(burn.SelectedRecorder()->Name, QStringLiteral("ACME DVD-RW 2000"));

    // Back to CD: the DVD writer writes CDs too, so nothing is asked.
    WhenShown<engine::TChangeMediumForm>([](engine::TChangeMediumForm *shown) {
        shown->MediumType_cb->setCurrentIndex(0);
        shown->Ok_bu->click();
    });
    EXPECT_TRUE(engine::ChangeMedium(burn, &host, project, mediumForm, deviceForm));
    EXPECT_EQ(project.MediumType(), engine::mtCD);
    // The count is unchanged, so no new message was shown.
    EXPECT_EQ(messages.requests.size(), 1u);
}

TEST_F(EngineWindows, CancellingTheWaitingWindowEndsTheWait)
{
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(2), true));
    // With no disc, WaitForDisc shows the waiting form and keeps polling the drive.
    fake.CurrentScript().drives[3].status = NDR_NO_DISC;
    QPointer<engine::TWaitForDiskForm> seen;
    WhenShown<engine::TWaitForDiskForm>([&](engine::TWaitForDiskForm *shown) {
        seen = shown;
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Warte auf Disk"));
        EXPECT_EQ(shown->WaitingText_re->toPlainText(), QStringLiteral("Bitte legen Sie eine Disk ein."));
        EXPECT_TRUE(shown->WaitingText_re->tabChangesFocus());
        // The test expects the Alt+A shortcut to cancel the wait.
        QTest::keyClick(shown, Qt::Key_A, Qt::AltModifier);
    });
    EXPECT_FALSE(burn.WaitForDisc());
    EXPECT_FALSE(burn.IsWaitingForDisc());
    // The QPointer becomes null only once the form is deleted, which may be deferred, hence the
    // wait of up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(seen.isNull(), 10000);
}

TEST_F(EngineWindows, TheWaitingWindowFollowsTheDriveUntilTheDiscSuits)
{
    ASSERT_TRUE(burn.SelectRecorder(burn.Recorder(2), true));
    FakeNeroDrive &drive = fake.CurrentScript().drives[3];
    drive.status = NDR_READING;
    WhenShown<engine::TWaitForDiskForm>([&](engine::TWaitForDiskForm *shown) {
        EXPECT_EQ(shown->WaitingText_re->toPlainText(), QStringLiteral("Bitte warten, die Disk wird gelesen."));
        // Changing the drive to ready lets the next status poll end the wait with true and close
        // the window.
        drive.status = NDR_READY;
    });
    EXPECT_TRUE(burn.WaitForDisc());
    EXPECT_EQ(host.window.Form(), nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
} // namespace quenda::test
