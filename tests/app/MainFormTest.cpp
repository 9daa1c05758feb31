// SPDX-License-Identifier: GPL-2.0-or-later
// The main window and the start frame over the scripted recording library.
#include "FileDialog.h"
#include "FileInfo.h"
#include "Main.h"
#include "MainFormTestSupport.h"
#include "MessageRecorder.h"
#include "ProjectClasses.h"
#include "Start.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace quenda::test {
namespace {

QStringList ComboTexts(const QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// The default script gives three entries: the image recorder first, then the two drives, each with
// its device path. The first entry starts out selected, and task 0 starts out chosen.
TEST_F(MainForm, StartFrameListsTheRecordersAndSelectsTheFirst)
{
    TestMainForm form;
    app::TStart_fr *start = form.StartFrame();
    EXPECT_EQ(form.CurrentFrameName(), QStringLiteral("Start_fr"));
    EXPECT_EQ(ComboTexts(start->Device_cb),
              (QStringList{QStringLiteral("Image Recorder"), QStringLiteral("ACME DVD-RW 2000 (/dev/sr0)"),
                           QStringLiteral("ACME CD-RW (/dev/sr2)")}));
    EXPECT_EQ(start->Device_cb->currentIndex(), 0);
    EXPECT_EQ(start->ChosenTask(), 0);
    // The label's buddy is the combo box, so the label's mnemonic moves the focus to the recorder
    // list.
    EXPECT_EQ(start->Device_st->buddy(), start->Device_cb);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quenda"));
    EXPECT_EQ(form.minimumSize(), QSize(450, 370));
}

// With no drives scripted, the list holds only the placeholder entry and no recorder can be
// chosen. The express task on a CD then reports that the recorder cannot burn the medium.
// Answering Ok opens the change-recorder dialog once. The test form always declines that dialog,
// so the start frame stays.
TEST_F(MainForm, NoRecorderShowsKeinRekorderAndTasksNeedingOneStop)
{
    FakeNeroScript script = DefaultScript();
    script.driveCount = 0;
    fake.Script(script);
    TestMainForm form;
    EXPECT_EQ(ComboTexts(form.StartFrame()->Device_cb), QStringList{QStringLiteral("Kein Rekorder")});
    EXPECT_EQ(form.StartFrame()->ChosenRecorder(), nullptr);

    // RunTaskSettingsDialog returns this choice unchanged, so the task settings step yields task 0
    // on a CD without any dialog.
    form.choice = app::TTaskChoice{0, engine::mtCD};
    messages.Answer(platform::mrOk);
    form.StartTask(app::tmExpress);
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_TRUE(messages.requests[0].text.startsWith(
        QStringLiteral("Der von Ihnen gewählte Rekorder kann das gewählte Medium nicht brennen.")));
    EXPECT_EQ(messages.requests[0].buttons, platform::mbOK | platform::mbCancel);
    // The overridden change-recorder dialog returns false, so the task is not started.
    EXPECT_EQ(form.changeRecorderCalls, 1);
    EXPECT_EQ(form.CurrentFrameName(), QStringLiteral("Start_fr"));
}

// Index 2 is the CD-only drive, so asking for a DVD gives exactly one refusal. Cancel then skips
// the change-recorder dialog and leaves the engine with no recorder. Switching to index 1 lets
// PrepareTask pass, and the engine's selected index follows the combo index.
TEST_F(MainForm, ARecorderThatCannotWriteTheMediumIsRefused)
{
    TestMainForm form;
    form.StartFrame()->Device_cb->setCurrentIndex(2); // CD only
    form.choice = app::TTaskChoice{0, engine::mtDVD};
    messages.Answer(platform::mrCancel);
    form.StartTask(app::tmExpress);
    EXPECT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(form.changeRecorderCalls, 0);
    EXPECT_EQ(form.BurnFunctionality()->SelectedRecorder(), nullptr);

    form.StartFrame()->Device_cb->setCurrentIndex(1);
    EXPECT_TRUE(form.PrepareTask());
    EXPECT_EQ(form.BurnFunctionality()->SelectedRecorderIndex(), 1);
}

TEST_F(MainForm, ImageAndEraseTasksGreyOutTheRecorderChoice)
{
    TestMainForm form;
    app::TStart_fr *start = form.StartFrame();
    // The order goes from the disabled tasks to the enabled ones, so the loop also checks that
    // leaving tasks 3 and 4 turns the recorder choice back on.
    for (int task : {3, 4, 0, 2, 1}) {
        start->ProjectModus_group->button(task)->click();
        // Only the buttons below index 3 leave the recorder choice enabled.
        const bool enabled = task < 3;
        EXPECT_EQ(start->Device_cb->isEnabled(), enabled) << task;
        EXPECT_EQ(start->Device_st->isEnabled(), enabled) << task;
    }
}

// Each caption marks its mnemonic with an ampersand. The save items start out disabled because
// there is no project yet. The engine starts neither its status timer nor a wait for a disc.
TEST_F(MainForm, MenuCaptionsAndShortcuts)
{
    TestMainForm form;
    struct Item
    {
        QAction *action;
        const char *caption;
        QKeySequence shortcut;
    };
    const Item items[] = {
        {form.ShowStartFrame_mi, "Zurück zum S&tartfenster", QKeySequence(QStringLiteral("Ctrl+H"))},
        {form.SaveProject_mi, "Projekt &speichern", QKeySequence(QStringLiteral("Ctrl+S"))},
        {form.SaveProjectAs_mi, "Projekt speichern &unter", QKeySequence(QStringLiteral("Shift+Ctrl+S"))},
        {form.ProfileManager_mi, "Profil&manager", QKeySequence(QStringLiteral("Ctrl+P"))},
        {form.EventSettings_mi, "&Ereigniseigenschaften", QKeySequence(QStringLiteral("Ctrl+E"))},
        {form.Exit_mi, "B&eenden", QKeySequence(QStringLiteral("Alt+F4"))},
    };
    for (const Item &item : items) {
        // The captions are compared through fromUtf8 because some, such as the start frame's, hold
        // non-ASCII letters.
        EXPECT_EQ(item.action->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(item.action->shortcut(), item.shortcut) << item.caption;
    }
    EXPECT_FALSE(form.SaveProject_mi->isEnabled());
    EXPECT_FALSE(form.SaveProjectAs_mi->isEnabled());
    EXPECT_FALSE(form.BurnFunctionality()->StatusTimerActive());
    EXPECT_FALSE(form.BurnFunctionality()->IsWaitingForDisc());
}

// The counting factory stands in for the image frame. Showing that frame hides the start frame and
// takes it out of the window. Going back frees the image frame, so Frame finds nothing, and the
// next start calls the factory again, which brings created to 2.
TEST_F(MainForm, FramesArriveByNameAndGoBackToTheStart)
{
    TestMainForm form;
    int created = 0;
    form.RegisterFrame(QStringLiteral("Image_fr"), [&created](app::TMainForm &) {
        ++created;
        return std::make_unique<QWidget>();
    });
    form.StartTask(app::tmBurnImage);
    EXPECT_EQ(form.CurrentFrameName(), QStringLiteral("Image_fr"));
    EXPECT_EQ(form.TaskMode(), app::tmBurnImage);
    EXPECT_FALSE(form.SaveProject_mi->isEnabled()); // nothing to save while burning an image
    EXPECT_TRUE(form.StartFrame()->isHidden());
    EXPECT_EQ(form.StartFrame()->parentWidget(), nullptr);

    form.ShowPreviousFrame(QStringLiteral("Image_fr"));
    EXPECT_EQ(form.CurrentFrameName(), QStringLiteral("Start_fr"));
    EXPECT_EQ(form.Frame(QStringLiteral("Image_fr")), nullptr);
    form.StartTask(app::tmBurnImage);
    EXPECT_EQ(created, 2); // freed on the way back, made anew
}

// A fresh registry file in an empty temporary folder, with an empty second value, leaves the
// library unreachable. The form therefore asks to end the program and shows only the connect
// message.
TEST_F(MainForm, NoLibraryEndsTheProgramWithTheConnectMessage)
{
    QTemporaryDir dir;
    FakeLibrary::UseRegistry(dir.filePath(QStringLiteral("registry.ini")), QString());
    TestMainForm form;
    EXPECT_TRUE(form.TerminationRequested());
    EXPECT_EQ(messages.Texts(),
              QStringList{QStringLiteral("Es konnte keine Verbindung zur NeroAPI hergestellt werden!")});
    // The request ends the application's loop before it runs, which would end every later modal
    // loop at once: run it once so that it ends here.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    // The queued exit runs as soon as the loop starts, so exec returns at once and the earlier
    // request is used up here.
    QCoreApplication::exec();
}

// In this fixture, each test closes a shown main window that holds a new, never saved project.
// CloseWindow returns what close returns, which is false when the window refuses to close.
class CloseQuestion : public MainForm
{
protected:
    // SetUp runs after every member is built, so the project exists before each test body runs.
    void SetUp() override { form.ProjectWrapper()->New(0, 0); }

    bool CloseWindow()
    {
        form.show();
        return form.close();
    }

    TestMainForm form;
    QTemporaryDir dir;
};

// No gives a single confirmation question, and the window closes without writing anything.
TEST_F(CloseQuestion, NoClosesWithoutSaving)
{
    messages.Answer(platform::mrNo);
    EXPECT_TRUE(CloseWindow());
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(messages.requests[0].text,
              QStringLiteral("Möchten Sie das Projekt speichern, bevor Quenda geschlossen wird?"));
    EXPECT_EQ(messages.requests[0].type, platform::TMsgDlgType::mtConfirmation);
}

TEST_F(CloseQuestion, CancelKeepsTheWindowOpen)
{
    messages.Answer(platform::mrCancel);
    // Cancel refuses the close, and the project is still loaded.
    EXPECT_FALSE(CloseWindow());
    EXPECT_NE(form.ProjectWrapper()->Project(), nullptr);
}

// Yes leads to the save-as file dialog. The responder returns an empty optional, as a cancelled
// dialog would, so the close is refused and the project is kept.
TEST_F(CloseQuestion, YesThenCancellingTheSaveDialogKeepsTheWindowOpen)
{
    messages.Answer(platform::mrYes);
    platform::ScopedFileDialogResponder files([](const platform::FileDialogRequest &request) {
        EXPECT_EQ(request.title, QStringLiteral("Projekt speichern unter"));
        return std::optional<QString>();
    });
    EXPECT_FALSE(CloseWindow());
    EXPECT_NE(form.ProjectWrapper()->Project(), nullptr);
}

TEST_F(CloseQuestion, YesSavesUnderTheChosenNameThenCloses)
{
    const QString fileName = dir.filePath(QStringLiteral("projekt.qpr"));
    messages.Answer(platform::mrYes);
    // The responder hands back a path inside the temporary folder. The project is written there
    // and the window closes.
    platform::ScopedFileDialogResponder files([&](const platform::FileDialogRequest &) { return fileName; });
    EXPECT_TRUE(CloseWindow());
    EXPECT_TRUE(QFile::exists(fileName));
}

// A project that was just saved closes without any question. After the project is reopened and
// marked changed, the event question comes first and the save question second. Cancel on the save
// question refuses to close. No on the event question refuses at once, with no second question,
// and keeps the project.
TEST_F(CloseQuestion, ChangesToASavedProjectAreOfferedForSaving)
{
    const QString fileName = dir.filePath(QStringLiteral("projekt.qpr"));
    ASSERT_TRUE(form.ProjectWrapper()->SaveAs(fileName));
    // Without changes nothing is asked.
    EXPECT_TRUE(form.QueryCloseProject(true));
    EXPECT_TRUE(messages.requests.empty());

    form.ProjectWrapper()->Open(fileName);
    // This marks the reopened project as changed without touching its tree.
    form.ProjectWrapper()->Project()->SetSaved(false);
    messages.Answer(platform::mrYes); // the event asking whether to leave the project
    // Answers are used in the order in which the requests arrive, so this Cancel goes to the save
    // question.
    messages.Answer(platform::mrCancel);
    EXPECT_FALSE(form.QueryCloseProject(false));
    ASSERT_EQ(messages.requests.size(), 2u);
    EXPECT_EQ(messages.requests[1].text,
              QStringLiteral("Möchten Sie die Änderungen speichern, bevor das Projekt geschlossen wird?"));

    // No to that event keeps the project without asking anything else.
    messages.requests.clear();
    messages.Answer(platform::mrNo);
    EXPECT_FALSE(form.QueryCloseProject(false));
    EXPECT_EQ(messages.requests.size(), 1u);
    EXPECT_NE(form.ProjectWrapper()->Project(), nullptr);
}

// "quenda FILE.qpr": the open task's path without its file dialog, thread and wait dialog included.
class OpenProjectFile : public MainForm
{
protected:
    // Here the editor frame is a plain widget, so no FakeEditor is made for these tests.
    OpenProjectFile()
    {
        form.RegisterFrame(QStringLiteral("BurnStructure_fr"),
                           [](app::TMainForm &) { return std::make_unique<QWidget>(); });
    }

    // Members are destroyed in reverse order, so the form goes before the temporary folder and its
    // files are removed.
    QTemporaryDir dir;
    TestMainForm form;
};

// The saved project holds two entries with size 0. One points at a five-byte file; the other
// points at a file that never exists. Opening by a relative name refreshes the first entry to size
// 5 and marks the second as removed. It then shows the editor in professional mode with saving
// enabled.
TEST_F(OpenProjectFile, OpensTheProjectWithItsEntriesRefreshedAndShowsTheEditor)
{
    const QString source = dir.filePath(QStringLiteral("brief.txt"));
    QFile sourceFile(source);
    ASSERT_TRUE(sourceFile.open(QIODevice::WriteOnly));
    // The five bytes of "hallo" are the size the first entry is expected to have after opening.
    sourceFile.write("hallo");
    sourceFile.close();
    const QString fileName = dir.filePath(QStringLiteral("p.qpr"));
    {
        model::TProjectWrapper writer;
        writer.New(0, engine::mtDVD);
        model::TFileInfo &root = writer.Project()->ProjectTree();
        const QDateTime date(QDate(2020, 1, 2), QTime(3, 4));
        // Stale size on purpose: the opening thread brings it up to date.
        root.AddChild(model::TFileInfo::CreateFileEntry(QStringLiteral("brief.txt"), 0, date, QString(), 1, source));
        // No weg.txt is ever written, so opening the project marks this entry as removed.
        root.AddChild(model::TFileInfo::CreateFileEntry(QStringLiteral("weg.txt"), 0, date, QString(), 1,
                                                        dir.filePath(QStringLiteral("weg.txt"))));
        ASSERT_TRUE(writer.SaveAs(fileName));
    }

    // A name relative to the working folder, as a file manager or shell may pass it.
    const QString previousDir = QDir::currentPath();
    // The working folder is put back before the result is asserted, so a failed open cannot leave
    // later tests in the temporary folder.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const bool opened = form.OpenProjectFile(QStringLiteral("p.qpr"));
    QDir::setCurrent(previousDir);
    ASSERT_TRUE(opened);

    // No message: the wait dialog closed at the thread's end.
    EXPECT_TRUE(messages.requests.empty());
    ASSERT_NE(form.ProjectWrapper()->Project(), nullptr);
    // The stored name is the full path inside the folder, which shows the relative name was
    // resolved against the working folder.
    EXPECT_EQ(form.ProjectWrapper()->FileName(), fileName);
    EXPECT_EQ(form.ProjectWrapper()->Project()->MediumType(), engine::mtDVD);
    const auto children = form.ProjectWrapper()->Project()->ProjectTree().Children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->Name, QStringLiteral("brief.txt"));
    EXPECT_EQ(children[0]->Size, 5);
    EXPECT_FALSE(children[0]->IsRemoved);
    EXPECT_TRUE(children[1]->IsRemoved);
    EXPECT_EQ(form.TaskMode(), app::tmProfessional);
    EXPECT_EQ(form.CurrentFrameName(), QStringLiteral("BurnStructure_fr"));
    EXPECT_TRUE(form.SaveProject_mi->isEnabled());
}

// Both a missing file and a broken file fail the same way. There is no project, the start frame
// stays, saving is disabled, and one error message begins with the quoted file name.
TEST_F(OpenProjectFile, AMissingOrBrokenFileIsReportedAndTheStartFrameStays)
{
    const QString broken = dir.filePath(QStringLiteral("kaputt.qpr"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The root element is opened but never closed, so reading the file fails.
    file.write("<QuendaProject>");
    file.close();

    for (const QString &fileName : {dir.filePath(QStringLiteral("fehlt.qpr")), broken}) {
        // The requests are cleared on each round, so the count covers only the current file.
        messages.requests.clear();
        EXPECT_FALSE(form.OpenProjectFile(fileName)) << fileName.toStdString();
        EXPECT_EQ(form.ProjectWrapper()->Project(), nullptr);
        EXPECT_EQ(form.CurrentFrameName(), QStringLiteral("Start_fr"));
        EXPECT_FALSE(form.SaveProject_mi->isEnabled());
        ASSERT_EQ(messages.requests.size(), 1u); // the reason, after the wait dialog closed
        EXPECT_EQ(messages.requests[0].type, platform::TMsgDlgType::mtError);
        EXPECT_TRUE(messages.requests[0].text.startsWith(QStringLiteral("Die Projektdatei \"%1\"").arg(fileName)))
            << messages.requests[0].text.toStdString();
    }
}

// The file holds a CD project, while the form already has an unsaved DVD project. Agreeing to
// leave it but cancelling the save question stops the opening. The DVD project is kept, still
// without a file.
TEST_F(OpenProjectFile, AnUnsavedProjectIsOfferedForSavingFirst)
{
    const QString fileName = dir.filePath(QStringLiteral("p.qpr"));
    {
        model::TProjectWrapper writer;
        writer.New(0, engine::mtCD);
        ASSERT_TRUE(writer.SaveAs(fileName));
    }
    form.ProjectWrapper()->New(0, engine::mtDVD);
    messages.Answer(platform::mrYes);    // leave the current project
    messages.Answer(platform::mrCancel); // but do not decide about saving it
    EXPECT_FALSE(form.OpenProjectFile(fileName));
    ASSERT_NE(form.ProjectWrapper()->Project(), nullptr);
    EXPECT_EQ(form.ProjectWrapper()->Project()->MediumType(), engine::mtDVD);
    EXPECT_FALSE(form.ProjectWrapper()->HasFile());
}

} // namespace
} // namespace quenda::test
