// SPDX-License-Identifier: GPL-2.0-or-later
// The tasks of the start frame, the continuation choices, opening on the worker, drops and keys.
#include "FileDialog.h"
#include "MainFormTestSupport.h"
#include "OpenProjectThread.h"
#include "ProfileSettings.h"
#include "ProjectClasses.h"
#include "Start.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <future>

namespace quenda::test {
namespace {

// Frame names compared with CurrentFrameName(): a task that creates a project ends on the editor
// frame, and a cancelled, refused or abandoned task stays on or returns to the start frame.
const QString kEditor = QStringLiteral("BurnStructure_fr");
const QString kStart = QStringLiteral("Start_fr");
// Upper bound in milliseconds for the waits below on the released worker and on window geometry;
// QTest::qWaitFor returns false once it passes.
constexpr int kDeadlineMs = 30000;

// Throw-away settings, in place before the window reads them.
struct ConfigHome
{
    // qputenv changes the environment of the whole test process, so each fixture points
    // XDG_CONFIG_HOME at its own fresh temporary directory.
    explicit ConfigHome(const QTemporaryDir &dir)
    {
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    }
};

// Each test gets a new temporary directory, a config home inside it and a TestMainForm, in that
// order.
class Tasks : public MainForm
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        form.StartFrame()->Device_cb->setCurrentIndex(1); // writes CD and DVD
    }
    // The start hook is set through the thread class rather than on an instance, so it is cleared
    // after each test to keep a blocking hook from reaching the next test's opens.
    void TearDown() override { app::TOpenProjectThread::SetStartHook({}); }

    // Puts a choice of type 2 and the given medium where the start frame's dialog would leave it,
    // then starts the express task; the tests expect an ISO project and the editor frame
    // afterwards.
    void StartExpress(int medium)
    {
        form.choice = app::TTaskChoice{2, medium};
        form.StartTask(app::tmExpress);
    }
    // Writes a new project of the given type and medium to p.qpr and returns the path; EXPECT_TRUE
    // records a failed save without ending the test.
    QString SavedProject(int type, int medium)
    {
        const QString fileName = dir.filePath(QStringLiteral("p.qpr"));
        model::TProjectWrapper writer;
        writer.New(type, medium);
        EXPECT_TRUE(writer.SaveAs(fileName));
        return fileName;
    }
    // Found by object name among the form's children; a dialog that exists but is hidden counts as
    // absent, so after an open the test can tell that the dialog was closed and not merely
    // created.
    QMessageBox *WaitDialog() const
    {
        auto *box = form.findChild<QMessageBox *>(QStringLiteral("OpenProjectWaitDialog"));
        return box && box->isVisible() ? box : nullptr;
    }
    // Runs action once the wait dialog is up, from the dialog's own event loop.
    void WhenWaitDialogShows(std::function<void(QMessageBox *)> action)
    {
        // Parented to the form, so the timer is destroyed with the form even if the dialog never
        // shows.
        auto *poll = new QTimer(&form);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll, action] {
            if (QMessageBox *box = WaitDialog()) {
                // Stopped before action runs, so an event loop nested in action cannot fire this
                // poll a second time; deleteLater defers the deletion until control is back in an
                // event loop, so the lambda and its captures stay valid while action runs.
                poll->deleteLater();
                poll->stop();
                action(box);
            }
        });
        // Polls every 5 ms. The timeouts are delivered by the event loop that the wait dialog runs
        // while StartTask is blocked in it.
        poll->start(5);
    }

    QTemporaryDir dir;
    ConfigHome config{dir};
    TestMainForm form;
};

TEST_F(Tasks, EachTaskCreatesItsProjectOrNone)
{
    StartExpress(engine::mtDVD);
    ASSERT_NE(form.ProjectWrapper()->Project(), nullptr);
    EXPECT_EQ(form.ProjectWrapper()->ProjectType(), model::ProjectTypeIso); // express is always ISO
    EXPECT_EQ(form.ProjectWrapper()->Project()->MediumType(), engine::mtDVD);
    EXPECT_EQ(form.CurrentFrameName(), kEditor);
    EXPECT_TRUE(form.SaveProject_mi->isEnabled());

    messages.Answer(platform::mrYes); // event 3, then No to saving

    messages.Answer(platform::mrNo);
    // Choice 1 goes back to the start frame; with the two queued answers the project is given up
    // unsaved, so the wrapper holds none.
    form.ContinueAfterExpress(1);
    EXPECT_EQ(form.ProjectWrapper()->Project(), nullptr);

    // Unlike express, the professional task keeps the type from the choice, and it shows the burn
    // settings dialog once.
    form.choice = app::TTaskChoice{model::ProjectTypeUdf, engine::mtDVD};
    form.StartTask(app::tmProfessional);
    EXPECT_EQ(form.burnSettingsShown, 1);
    ASSERT_NE(form.ProjectWrapper()->Project(), nullptr);
    EXPECT_EQ(form.ProjectWrapper()->ProjectType(), model::ProjectTypeUdf);
    EXPECT_EQ(form.ProjectWrapper()->Project()->MediumType(), engine::mtDVD);
    EXPECT_EQ(form.TaskMode(), app::tmProfessional);
    EXPECT_EQ(form.CurrentFrameName(), kEditor);
}

TEST_F(Tasks, CancellingAProfessionalTaskLeavesNothingBehind)
{
    // With this false, the test form answers the burn settings dialog as cancelled. The project
    // made for it must then be freed, which burnSettingsFreed counts, and the start frame must
    // stay.
    form.burnSettingsConfirmed = false;
    form.choice = app::TTaskChoice{model::ProjectTypeUdfIso, engine::mtCD};
    form.StartTask(app::tmProfessional);
    EXPECT_EQ(form.burnSettingsShown, 1);
    EXPECT_EQ(form.burnSettingsFreed, 1);
    EXPECT_EQ(form.ProjectWrapper()->Project(), nullptr);
    EXPECT_EQ(form.CurrentFrameName(), kStart);

    form.choice.reset(); // the settings dialog cancelled
    // With no choice at all, the task ends before the burn settings stage, so the count stays at 1
    // from the first call.
    form.StartTask(app::tmProfessional);
    EXPECT_EQ(form.burnSettingsShown, 1);
    EXPECT_EQ(form.ProjectWrapper()->Project(), nullptr);
}

TEST_F(Tasks, OpeningAProjectBecomesAProfessionalTask)
{
    const QString fileName = SavedProject(model::ProjectTypeUdf, engine::mtDVD);
    // Answers every file dialog request with the saved path, so the open needs no user input.
    platform::ScopedFileDialogResponder files([&](const platform::FileDialogRequest &) { return fileName; });
    // The worker waits until the dialog is up, so the dialog must wait for the worker's end.
    std::promise<void> go;
    // The future is shared so that the copy captured by the hook can wait on the worker thread
    // while the promise stays with the test.
    std::shared_future<void> started = go.get_future().share();
    // The hook runs at the start of the worker and blocks it until the wait dialog has been seen.
    app::TOpenProjectThread::SetStartHook([started](const std::atomic_bool &) { started.wait(); });
    bool dialogShown = false;
    WhenWaitDialogShows([&](QMessageBox *) {
        dialogShown = true;
        go.set_value();
    });
    // Returns only after the worker has finished and the wait dialog has closed; the hook was
    // released from inside the dialog's loop.
    form.StartTask(app::tmOpenProject);
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(WaitDialog(), nullptr);
    EXPECT_EQ(form.TaskMode(), app::tmProfessional);
    ASSERT_NE(form.ProjectWrapper()->Project(), nullptr);
    EXPECT_EQ(form.ProjectWrapper()->ProjectType(), model::ProjectTypeUdf);
    EXPECT_EQ(form.ProjectWrapper()->FileName(), fileName);
    // An opened project counts one burn settings preparation.
    EXPECT_EQ(form.burnSettingsPrepared, 1);
    EXPECT_EQ(form.CurrentFrameName(), kEditor);
}

TEST_F(Tasks, CancelAbandonsTheOpenWithoutWaitingAndItNeverTouchesTheProject)
{
    const QString fileName = SavedProject(model::ProjectTypeUdf, engine::mtDVD);
    platform::ScopedFileDialogResponder files([&](const platform::FileDialogRequest &) { return fileName; });
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::atomic_bool stopSeen{false};
    // stopSeen is read only after AbandonedCount has dropped to 0, that is, after the hook has
    // returned.
    app::TOpenProjectThread::SetStartHook([released, &stopSeen](const std::atomic_bool &stop) {
        released.wait(); // held until the test lets it go, long after Cancel
        stopSeen = stop.load();
    });
    // The wait dialog's first button is clicked as soon as the dialog shows.
    WhenWaitDialogShows([](QMessageBox *box) { box->buttons().constFirst()->click(); });
    form.StartTask(app::tmOpenProject); // returns while the worker is still held
    // The worker is counted as abandoned rather than joined: the form does not wait for it.
    EXPECT_EQ(app::TOpenProjectThread::AbandonedCount(), 1);
    EXPECT_EQ(form.CurrentFrameName(), kStart);
    EXPECT_EQ(form.ProjectWrapper()->Project(), nullptr);

    // A new express project is made while the abandoned worker is still held, so its later release
    // shows whether the worker touches the current project.
    StartExpress(engine::mtCD);
    model::TProject *express = form.ProjectWrapper()->Project();
    ASSERT_NE(express, nullptr);
    // Released now, the worker finds its stop flag set, and the express project must remain both
    // in the wrapper and as the current project.
    go.set_value();
    // qWaitFor keeps the event loop running until the count reaches 0, that is, until the worker
    // has ended.
    EXPECT_TRUE(QTest::qWaitFor([] { return app::TOpenProjectThread::AbandonedCount() == 0; }, kDeadlineMs));
    EXPECT_TRUE(stopSeen);
    EXPECT_EQ(form.ProjectWrapper()->Project(), express);
    EXPECT_EQ(model::CurrentProject(), express);
    EXPECT_EQ(form.ProjectWrapper()->ProjectType(), model::ProjectTypeIso);
}

TEST_F(Tasks, ABrokenProjectFileIsReportedAndLeavesNoProject)
{
    const QString fileName = dir.filePath(QStringLiteral("broken.qpr"));
    QFile broken(fileName);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Only an opening tag with no close, so parsing fails; the error shown must name the file.
    broken.write("<QuendaProject>");
    broken.close();
    platform::ScopedFileDialogResponder files([&](const platform::FileDialogRequest &) { return fileName; });
    form.StartTask(app::tmOpenProject);
    EXPECT_EQ(form.ProjectWrapper()->Project(), nullptr);
    EXPECT_EQ(form.CurrentFrameName(), kStart);
    ASSERT_FALSE(messages.requests.empty());
    EXPECT_EQ(messages.requests.back().type, platform::TMsgDlgType::mtError);
    EXPECT_TRUE(messages.requests.back().text.contains(fileName));
}

TEST_F(Tasks, ContinuationChoices)
{
    StartExpress(engine::mtDVD);
    model::TProject *first = form.ProjectWrapper()->Project();

    // 0: edit on, in a new editor on the same project; nothing asked.
    form.ContinueAfterExpress(0);
    // Counts the editors built: one for the express start and one for choice 0.
    EXPECT_EQ(form.editorsMade, 2);
    EXPECT_EQ(form.ProjectWrapper()->Project(), first);
    EXPECT_TRUE(messages.requests.empty());

    // 2: save, under a name asked for.
    const QString fileName = dir.filePath(QStringLiteral("saved.qpr"));
    platform::ScopedFileDialogResponder files([&](const platform::FileDialogRequest &) { return fileName; });
    form.ContinueAfterExpress(2);
    EXPECT_TRUE(QFile::exists(fileName));

    // 4: a new express disc on the same medium, after the question.
    messages.Answer(platform::mrYes);
    form.ContinueAfterExpress(4);
    model::TProject *second = form.ProjectWrapper()->Project();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->MediumType(), engine::mtDVD);
    // No file name yet, unlike the project saved under choice 2.
    EXPECT_FALSE(form.ProjectWrapper()->HasFile());
    EXPECT_EQ(form.CurrentFrameName(), kEditor);
    EXPECT_EQ(form.editorsMade, 3);

    // 4 answered No keeps everything.
    messages.Answer(platform::mrNo);
    form.ContinueAfterExpress(4);
    EXPECT_EQ(form.ProjectWrapper()->Project(), second);

    // 1: back to the start frame, giving the project up (never saved: No to saving it).
    messages.Answer(platform::mrYes);
    messages.Answer(platform::mrNo);
    form.ContinueAfterExpress(1);
    EXPECT_EQ(form.CurrentFrameName(), kStart);
    EXPECT_EQ(form.ProjectWrapper()->Project(), nullptr);
    // The editor frame is removed, not only hidden.
    EXPECT_EQ(form.Frame(kEditor), nullptr);

    // 3: quit.
    StartExpress(engine::mtCD);
    // Shown first so that isVisible after choice 3 tells whether the window closed.
    form.show();
    messages.Answer(platform::mrNo);
    form.ContinueAfterExpress(3);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(Tasks, ReturningToTheStartFrame)
{
    // With no project there is nothing to ask.
    form.ShowStartFrame_mi->trigger();
    EXPECT_TRUE(messages.requests.empty());
    EXPECT_EQ(form.CurrentFrameName(), kStart);

    StartExpress(engine::mtCD);
    messages.Answer(platform::mrNo); // event 3: stay
    form.ShowStartFrame_mi->trigger();
    // Exactly one question is asked; after No, the editor frame and its project remain.
    ASSERT_EQ(messages.requests.size(), 1u);
    EXPECT_EQ(form.CurrentFrameName(), kEditor);
    EXPECT_NE(form.ProjectWrapper()->Project(), nullptr);
}

// Returned in a unique_ptr because a QMimeData is a QObject and cannot be copied; the drag and
// drop events only borrow it.
std::unique_ptr<QMimeData> UrlData(const QList<QUrl> &urls)
{
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Sends a drag over the window and drops it; true when the window took it.
bool Drop(QWidget &window, const QMimeData &data)
{
    // As in a real drag, the drop is sent only if the drag enter was accepted; a refused enter
    // means the window did not take the data.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return drop.isAccepted();
}

TEST_F(Tasks, DroppedFilesReachTheEditorInDropOrder)
{
    // b comes before a, so the editor must receive the paths in drop order, not sorted.
    const QStringList paths{dir.filePath(QStringLiteral("b.txt")), dir.filePath(QStringLiteral("a.txt"))};
    const auto local = UrlData({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])});
    EXPECT_FALSE(form.acceptDrops());
    // On the start frame, acceptDrops is off and the drag enter is refused.
    EXPECT_FALSE(Drop(form, *local)); // the start frame takes nothing

    StartExpress(engine::mtCD);
    EXPECT_TRUE(form.acceptDrops());
    EXPECT_TRUE(Drop(form, *local));
    EXPECT_EQ(form.Editor()->added, paths);

    // A single non-local URL makes the whole drop refused; even its local file does not reach the
    // editor.
    const auto remote = UrlData({QUrl::fromLocalFile(paths[0]), QUrl(QStringLiteral("https://example.org/x"))});
    EXPECT_FALSE(Drop(form, *remote));
    EXPECT_EQ(form.Editor()->added, paths);
}

TEST_F(Tasks, EnterOnTheStartFramePressesWeiter)
{
    int imageFrames = 0;
    // A stub factory for Image_fr counts how many frames are built instead of making the real one.
    form.RegisterFrame(QStringLiteral("Image_fr"), [&](app::TMainForm &) {
        ++imageFrames;
        return std::make_unique<QWidget>();
    });
    app::TStart_fr *start = form.StartFrame();
    form.show();
    // The task button and the recorder list must each pass Return and Enter on as a press of the
    // start frame's continue button.
    for (QWidget *control :
         {static_cast<QWidget *>(start->ProjectModus_group->button(3)), static_cast<QWidget *>(start->Device_cb)}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            // Button 3 is checked again before each key because ShowPreviousFrame returns to the
            // start frame, and the control is enabled again so the key reaches it even if the
            // chosen task disabled it.
            start->ProjectModus_group->button(3)->setChecked(true);
            control->setEnabled(true);
            QTest::keyClick(control, key);
            EXPECT_EQ(form.CurrentFrameName(), QStringLiteral("Image_fr")) << control->objectName().toStdString();
            form.ShowPreviousFrame(QStringLiteral("Image_fr"));
        }
    }
    // Two controls times two keys: a new Image_fr frame is built for each press.
    EXPECT_EQ(imageFrames, 4);
}

TEST_F(Tasks, MaximisingStoresTheNormalGeometry)
{
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // The window system applies geometry asynchronously, so the normal geometry is set and then
    // awaited before maximising.
    form.setGeometry(QRect(120, 80, 520, 410));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.geometry() == QRect(120, 80, 520, 410); }, kDeadlineMs));
    // pos() includes the window frame, unlike geometry(), and the stored left and top must equal
    // it.
    const QPoint framePosition = form.pos(); // what the window is moved to on the next start
    const profiles::TWindowGeometry &stored = profiles::WindowGeometry();
    form.showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }, kDeadlineMs));
    // After maximising, the stored geometry must still be the normal 520 by 410 at the frame
    // position, not the maximised size.
    EXPECT_EQ(QRect(stored.WindowLeft, stored.WindowTop, stored.WindowWidth, stored.WindowHeight),
              QRect(framePosition, QSize(520, 410)));
}

} // namespace
} // namespace quenda::test
