// SPDX-License-Identifier: GPL-2.0-or-later
// Each task walked with the keyboard only, from the start frame to a written (or erased) disc, on
// the real recording library with virtual recorders; the discs are read back with xorriso.
#include "Burn.h"
#include "BurnFixture.h"
#include "BurnSettings.h"
#include "BurnStructure.h"
#include "EraseMedium.h"
#include "EventOutput.h"
#include "ExpContinue.h"
#include "ExpSettings.h"
#include "FileDialog.h"
#include "Image.h"
#include "Main.h"
#include "NewProjectSettings.h"
#include "ProjectClasses.h"
#include "Requester.h"
#include "Start.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace quenda::test {
namespace {

constexpr int kBurnDeadlineMs = 240000;

// Lets the events run until the condition holds or the deadline passes.
bool WaitUntil(const std::function<bool()> &condition, int deadlineMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > deadlineMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Presses keys in the modal dialog of type T once it is up and active, as a user's keys reach it
// (run from the dialog's own loop). Timers run before the window's activation is delivered, so a
// dialog only shown would take the keys without a focus and be activated after it closed.
template <typename T> void WhenModal(std::function<void(T *)> keys)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, keys] {
        if (auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
            dialog && dialog->isVisible() && dialog->isActiveWindow()) {
            poll->stop();
            poll->deleteLater();
            keys(dialog);
        }
    });
    poll->start(10);
}

// Keys go where the focus is; without a focus widget, to the active window.
void Key(QWidget *target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (!target)
        target = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    if (!target) {
        ADD_FAILURE() << "no window takes the key " << key;
        return;
    }
    QTest::keyClick(target, key, modifiers);
}

// Alt+letter as the focused widget of a window receives it.
void Alt(QWidget *window, Qt::Key key)
{
    QWidget *focus = QApplication::focusWidget();
    Key(focus && window->isAncestorOf(focus) ? focus : window, key, Qt::AltModifier);
}

// A button's Alt key clicks it a moment later (Qt animates the press): wait for what it does.
#define WAIT_FOR(condition, deadlineMs)                                                                                \
    ASSERT_TRUE(WaitUntil([&] { return bool(condition); }, deadlineMs)) << #condition
#define WAIT_FOR_FRAME(name) WAIT_FOR(form->CurrentFrameName() == QStringLiteral(name), 10000)

class TaskWalk : public BurnTest
{
protected:
    void SetUp() override
    {
        BurnTest::SetUp();
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        profiles::SetEventMessagesFile(QStringLiteral(QUENDA_TEST_SOURCE_DIR "/data/XML/EventMessages.xml"));
        disc = AddVirtualRecorder(QStringLiteral("Virtuell"));
        WriteSource(QStringLiteral("brief.txt"), QByteArray("Hallo Welt\n"));
        WriteSource(QStringLiteral("bilder/bild.bin"), QByteArray(70000, 'x'));
        form = std::make_unique<app::TMainForm>();
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override
    {
        if (form && form->isVisible()) {
            messages.Answer(platform::mrNo); // do not save the project
            form->close();
        }
        form.reset();
        BurnTest::TearDown();
    }

    // The offscreen platform does not give the window back its activation after a modal dialog
    // closed, as a window manager does. Activations still queued are delivered first.
    void Reactivate()
    {
        QCoreApplication::processEvents();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // An adding that takes a moment shows the modal wait window, after which the window is
    // inactive here too (see Reactivate) and its Alt keys would reach nothing.
    void WaitForAdding(int rootEntries)
    {
        WAIT_FOR(!Editor()->IsAdding() && Editor()->RootFolder()->ChildCount() == rootEntries, 30000);
        Reactivate();
    }
    app::TStart_fr *Start() const { return form->StartFrame(); }
    // The recorder list of the start frame on the virtual recorder, by typing its name.
    void ChooseTaskAndRecorder(Qt::Key taskKey)
    {
        Alt(form.get(), taskKey);
        WAIT_FOR(Start()->ProjectModus_group->checkedButton() == QApplication::focusWidget(), 5000);
        if (Start()->Device_cb->isEnabled()) {
            Alt(form.get(), Qt::Key_K);
            ASSERT_TRUE(Start()->Device_cb->hasFocus());
            QTest::keyClicks(Start()->Device_cb, QStringLiteral("Virt"));
            ASSERT_TRUE(Start()->Device_cb->currentText().startsWith(QStringLiteral("Virtuell")));
        }
    }
    editor::TBurnStructure_fr *Editor() const { return form->Editor(); }
    QString Source() const { return dir.filePath(QStringLiteral("quelle")); }
    QStringList ExpectedFiles(const QString &prefix = QString()) const
    {
        return {prefix + QStringLiteral("/bilder/bild.bin 70000"), prefix + QStringLiteral("/brief.txt 11")};
    }
    // Waits for the burn frame's "&Weiter"; returns whether the burn succeeded. (A small burn may
    // have ended before the frame's name was seen, so the outcome is read off the frame and engine.)
    bool WaitForBurn()
    {
        QPointer<engine::TBurn_fr> frame = form->BurnFrame();
        if (!frame || !WaitUntil([&] { return !frame || frame->Next_bu->isEnabled(); }, kBurnDeadlineMs) || !frame)
            return false;
        const int rows = frame->Events_lv->topLevelItemCount();
        const QString last = rows > 0 ? frame->Events_lv->topLevelItem(rows - 1)->text(0) : QString();
        EXPECT_FALSE(last.contains(QStringLiteral("nicht erfolgreich"))) << last.toStdString();
        return !frame->BurnRunning() && form->BurnFunctionality()->LastBurnResult() == 0 &&
               !last.contains(QStringLiteral("nicht erfolgreich"));
    }

    // The editor's "Hinzu&fügen", then the requester's address box, file name and "Hinzu&fügen".
    void AddSourceThroughRequester()
    {
        Alt(form.get(), Qt::Key_F);
        WAIT_FOR_FRAME("Requester_fr");
        editor::TRequester_fr *requester = form->Requester();
        Alt(form.get(), Qt::Key_R);
        QWidget *address = QApplication::focusWidget();
        ASSERT_TRUE(address == requester->Requester_cbex || requester->Requester_cbex->isAncestorOf(address));
        QTest::keyClick(address, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(address, Source());
        Key(address, Qt::Key_Return);
        WAIT_FOR(QDir(requester->CurrentFolder()).absolutePath() == Source(), 10000);
        // Everything of the folder: the list's Ctrl+A, then "Hinzu&fügen".
        Alt(form.get(), Qt::Key_L);
        QWidget *list = QApplication::focusWidget();
        ASSERT_NE(list, nullptr);
        WAIT_FOR(requester->ListView()->model()->rowCount(requester->ListView()->rootIndex()) == 2, 10000);
        Key(list, Qt::Key_A, Qt::ControlModifier);
        WAIT_FOR(requester->SelectedPaths().size() == 2, 10000);
        Alt(form.get(), Qt::Key_F);
        WAIT_FOR_FRAME("BurnStructure_fr");
        WAIT_FOR(model::CurrentProject()->ProjectTree().ChildCount() == 2, 30000);
        WaitForAdding(2);
    }

    QString disc;
    std::unique_ptr<app::TMainForm> form;
};

TEST_F(TaskWalk, ExpressBurnsTheRequestersFilesAndGoesOn)
{
    ChooseTaskAndRecorder(Qt::Key_X);
    WhenModal<settings::TExpressSettingsForm>([](settings::TExpressSettingsForm *dialog) {
        Alt(dialog, Qt::Key_M);
        QTest::keyClicks(dialog->MediumType_cb, QStringLiteral("D"));
        Key(dialog->MediumType_cb, Qt::Key_Return);
    });
    Key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(form->CurrentFrameName(), QStringLiteral("BurnStructure_fr"));
    Reactivate();
    ASSERT_EQ(model::CurrentProject()->MediumType(), model::MediumTypeDvd);
    ASSERT_EQ(form->BurnFunctionality()->SelectedRecorder()->Name, QStringLiteral("Virtuell"));
    // The status poll reaches the editor's "Disks&tatus:" field.
    WAIT_FOR(Editor()->DiskStatus_ed->text().startsWith(QStringLiteral("Disk geeignet")), 30000);

    AddSourceThroughRequester();

    Alt(form.get(), Qt::Key_W);
    WAIT_FOR_FRAME("ExpSettings_fr");
    Alt(form.get(), Qt::Key_B);
    WAIT_FOR_FRAME("Burn_fr");
    ASSERT_TRUE(WaitForBurn());
    EXPECT_EQ(DiscFiles(disc), ExpectedFiles());
    EXPECT_FALSE(form->SaveProject_mi->isEnabled() && form->BurnOrEraseRunning());

    Alt(form.get(), Qt::Key_W);
    WAIT_FOR_FRAME("ExpContinue_fr");
    auto *next = qobject_cast<settings::TExpContinue_fr *>(form->CurrentFrame());

    // "Projekt &speichern" keeps the frame and writes the file the save dialog names.
    const QString saved = dir.filePath(QStringLiteral("express.qpr"));
    {
        platform::ScopedFileDialogResponder answer([&](const platform::FileDialogRequest &) { return saved; });
        Alt(form.get(), Qt::Key_S);
        WAIT_FOR(next->Continue_group->checkedButton()->text().contains(QStringLiteral("speichern")), 5000);
        Key(QApplication::focusWidget(), Qt::Key_Return);
    }
    EXPECT_TRUE(QFile::exists(saved));
    ASSERT_EQ(form->CurrentFrameName(), QStringLiteral("ExpContinue_fr"));

    // "Das &Projekt weiter bearbeiten": a new editor on the same compilation.
    Alt(next, Qt::Key_P);
    WAIT_FOR(next->Continue_group->checkedButton()->text().contains(QStringLiteral("weiter")), 5000);
    Key(QApplication::focusWidget(), Qt::Key_Return);
    WAIT_FOR_FRAME("BurnStructure_fr");
    EXPECT_EQ(Editor()->RootFolder()->ChildCount(), 2);
    EXPECT_TRUE(form->BurnFunctionality()->StatusTimerActive());

    // "&Zurück" asks (event 3 answered Yes) and returns to the start frame; the project was saved.
    Alt(form.get(), Qt::Key_Z);
    WAIT_FOR_FRAME("Start_fr");
    EXPECT_EQ(model::CurrentProject(), nullptr);
    EXPECT_FALSE(form->BurnFunctionality()->StatusTimerActive());
}

TEST_F(TaskWalk, ProfessionalBurnsAndOffersAFreshEditor)
{
    ChooseTaskAndRecorder(Qt::Key_P);
    WhenModal<settings::TProSettingsForm>([](settings::TProSettingsForm *dialog) {
        Alt(dialog, Qt::Key_M);
        QTest::keyClicks(dialog->MediumType_cb, QStringLiteral("D"));
        // Then the burn settings dialog of the ISO project: confirmed as it comes.
        WhenModal<settings::TBurnSettingsForm>(
            [](settings::TBurnSettingsForm *) { Key(QApplication::focusWidget(), Qt::Key_Return); });
        Key(dialog->MediumType_cb, Qt::Key_Return);
    });
    Key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(form->CurrentFrameName(), QStringLiteral("BurnStructure_fr"));
    ASSERT_NE(form->BurnSettingsDialog(), nullptr);
    Reactivate();
    EXPECT_EQ(form->TaskMode(), app::tmProfessional);
    model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);

    Editor()->AddFiles({Source() + QStringLiteral("/brief.txt"), Source() + QStringLiteral("/bilder")});
    WaitForAdding(2);
    QPointer<editor::TBurnStructure_fr> first = Editor();

    Alt(form.get(), Qt::Key_B);
    WAIT_FOR_FRAME("Burn_fr");
    ASSERT_TRUE(WaitForBurn());
    EXPECT_EQ(DiscFiles(disc), ExpectedFiles());

    Alt(form.get(), Qt::Key_W);
    WAIT_FOR_FRAME("BurnStructure_fr");
    WAIT_FOR(first.isNull(), 10000); // the editor of the burnt disc is gone
    EXPECT_EQ(Editor()->RootFolder()->ChildCount(), 2);
}

// Also the freeing of an editor whose project goes first: its views painted freed entries once.
TEST_F(TaskWalk, AnOpenedProjectReachesTheEditor)
{
    const QString fileName = dir.filePath(QStringLiteral("gespeichert.qpr"));
    {
        model::TProjectWrapper writer;
        writer.New(model::ProjectTypeIso, model::MediumTypeDvd);
        model::TFileInfo &root = writer.Project()->ProjectTree();
        AddFile(root, Source() + QStringLiteral("/brief.txt"));
        ASSERT_TRUE(writer.SaveAs(fileName));
    }
    ChooseTaskAndRecorder(Qt::Key_O);
    platform::ScopedFileDialogResponder answer([&](const platform::FileDialogRequest &) { return fileName; });
    Key(QApplication::focusWidget(), Qt::Key_Return);
    WAIT_FOR(form->CurrentFrameName() == QStringLiteral("BurnStructure_fr"), 30000);
    EXPECT_EQ(form->TaskMode(), app::tmProfessional);
    Reactivate();
    ASSERT_EQ(Editor()->RootFolder()->ChildCount(), 1);
    EXPECT_EQ(Editor()->RootFolder()->ChildAt(0)->Name, QStringLiteral("brief.txt"));
    EXPECT_TRUE(Editor()->Burn_bu->isVisible());
}

TEST_F(TaskWalk, AnImageIsBurntThenTheDiscIsErased)
{
    const QString image = dir.filePath(QStringLiteral("abbild.iso"));
    int status = -1;
    RunCommand(QStringLiteral("xorriso -as mkisofs -quiet -V ABBILD -o '%1' '%2'").arg(image, Source()), &status);
    ASSERT_EQ(status, 0);

    ChooseTaskAndRecorder(Qt::Key_I);
    EXPECT_FALSE(Start()->Device_cb->isEnabled());
    Key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(form->CurrentFrameName(), QStringLiteral("Image_fr"));
    auto *frame = qobject_cast<settings::TImage_fr *>(form->CurrentFrame());
    Alt(form.get(), Qt::Key_I);
    ASSERT_TRUE(frame->ImagePath_ed->hasFocus());
    QTest::keyClicks(frame->ImagePath_ed, image);
    Alt(form.get(), Qt::Key_M);
    QTest::keyClicks(frame->MediumType_cb, QStringLiteral("D"));
    Alt(form.get(), Qt::Key_K);
    QTest::keyClicks(frame->Device_cb, QStringLiteral("Virt"));
    ASSERT_TRUE(frame->Device_cb->currentText().startsWith(QStringLiteral("Virtuell")));
    Alt(form.get(), Qt::Key_B);
    WAIT_FOR_FRAME("Burn_fr");
    ASSERT_TRUE(WaitForBurn());
    EXPECT_EQ(DiscFiles(disc), ExpectedFiles());

    Alt(form.get(), Qt::Key_W);
    WAIT_FOR_FRAME("Image_fr");
    Alt(form.get(), Qt::Key_Z);
    WAIT_FOR_FRAME("Start_fr");

    // "Medium &löschen ": the erase dialog, quick erase of the written disc, then Escape.
    ChooseTaskAndRecorder(Qt::Key_L);
    bool erased = false;
    WhenModal<engine::TEraseMediumForm>([&erased](engine::TEraseMediumForm *dialog) {
        Alt(dialog, Qt::Key_K);
        QTest::keyClicks(dialog->Device_cb, QStringLiteral("Virt"));
        Key(dialog->Device_cb, Qt::Key_Return); // OK, asks, erases and stays
        erased = dialog->isVisible();
        Key(QApplication::focusWidget(), Qt::Key_Escape);
    });
    Key(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(erased);
    EXPECT_EQ(form->CurrentFrameName(), QStringLiteral("Start_fr"));
    Reactivate();
    EXPECT_TRUE(messages.Texts().join(QLatin1Char('\n')).contains(QStringLiteral("Möchten Sie wirklich das Medium")));
    EXPECT_TRUE(
        RunCommand(QStringLiteral("xorriso -indev '%1' -toc 2>&1").arg(disc)).contains(QStringLiteral("is blank")));
}

TEST_F(TaskWalk, ClosingDuringABurnAsksStopsItAndThenCloses)
{
    ChooseTaskAndRecorder(Qt::Key_P);
    WhenModal<settings::TProSettingsForm>([](settings::TProSettingsForm *dialog) {
        Alt(dialog, Qt::Key_M);
        QTest::keyClicks(dialog->MediumType_cb, QStringLiteral("D"));
        WhenModal<settings::TBurnSettingsForm>(
            [](settings::TBurnSettingsForm *) { Key(QApplication::focusWidget(), Qt::Key_Return); });
        Key(dialog->MediumType_cb, Qt::Key_Return);
    });
    Key(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(form->CurrentFrameName(), QStringLiteral("BurnStructure_fr"));
    Reactivate();
    model::CurrentDataProject()->SetMultiSessionType(model::MultiSessionNone);
    const QString big = WriteSource(QStringLiteral("gross/gross.bin"), QByteArray());
    ASSERT_TRUE(QFile::resize(big, 500 * 1024 * 1024));
    Editor()->AddFiles({big});
    WaitForAdding(1);
    engine::TBurnFunctionality *engine = form->BurnFunctionality();
    engine->SetSpeed(engine->SelectedRecorder()->Speeds.size() - 1); // the slowest: minutes for this file

    // Every answer by its question: stop the burn, do not save the project.
    QStringList asked;
    platform::ScopedMessageResponder answers([&asked](const platform::MessageRequest &request) {
        asked << request.text;
        platform::MessageAnswer answer;
        answer.result = request.text.contains(QStringLiteral("speichern")) ? platform::mrNo
                        : (request.buttons & platform::mbOK)               ? platform::mrOk
                                                                           : platform::mrYes;
        return answer;
    });
    // The burn runs on this thread inside the event loop: what happens during it is driven from
    // a timer that the library's idle calls let run.
    std::optional<bool> result;
    bool startFrameOffered = true, saveOffered = true;
    QString frameDuringBurn;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        engine::TBurn_fr *frame = form->BurnFrame();
        if (!frame || !frame->BurnRunning() || frame->Progress_ed->text().isEmpty())
            return;
        watcher.stop();
        QObject::connect(frame, &engine::TBurn_fr::BurnFinished, [&result](bool ok) { result = ok; });
        // While it burns nothing else starts.
        startFrameOffered = form->ShowStartFrame_mi->isEnabled();
        saveOffered = form->SaveProject_mi->isEnabled();
        form->StartTask(app::tmEraseMedium);
        frameDuringBurn = form->CurrentFrameName();
        // Alt+F4, as the user closes the window.
        Key(form.get(), Qt::Key_F4, Qt::AltModifier);
    });
    watcher.start();
    Alt(form.get(), Qt::Key_B);
    ASSERT_TRUE(WaitUntil([&] { return !form->isVisible(); }, kBurnDeadlineMs));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_FALSE(startFrameOffered);
    EXPECT_FALSE(saveOffered);
    EXPECT_EQ(frameDuringBurn, QStringLiteral("Burn_fr"));
    const QString all = asked.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Der Brennvorgang läuft noch"))) << all.toStdString();
    EXPECT_FALSE(DiscFiles(disc).contains(QStringLiteral("/gross.bin 524288000")));
}

} // namespace
} // namespace quenda::test
