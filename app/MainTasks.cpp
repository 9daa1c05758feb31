// SPDX-License-Identifier: GPL-2.0-or-later
// The tasks of the start frame, the continuation after an express burn, the close question and
// files dropped on the window.
#include "BurnSettings.h"
#include "FrameNames.h"
#include "Main.h"
#include "MessageDialog.h"
#include "ProjectClasses.h"
#include "Start.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace quenda::app {

using platform::MessageDlg;
using platform::TMsgDlgType;

// The index is the start frame's checked button id.
void TMainForm::StartTask(int index)
{
    if (RefuseWhileBusy())
        return;
    // The mode is stored before the switch because PrepareTask reads m_taskMode to decide which
    // dialog to run and which medium to check.
    m_taskMode = index;
    switch (index) {
    case tmExpress:
        if (!PrepareTask())
            return;
        // The old disc state is dropped before an ISO project is created for the chosen medium.
        // Watching starts only once the project exists.
        m_burnFunctionality->ForgetDisc();
        m_projectWrapper->New(model::ProjectTypeIso, m_chosen.medium);
        m_burnFunctionality->StartExpressWatching();
        ShowNextFrame(kStartFrame);
        break;
    case tmProfessional: {
        if (!PrepareTask())
            return;
        m_burnFunctionality->ReadDriveList(m_chosen.medium);
        m_projectWrapper->New(m_chosen.projectType, m_chosen.medium);
        // Cancelling the settings leaves no half-made project: the project is closed, the dialog
        // is freed and the start frame stays.
        if (!RunBurnSettingsDialog()) {
            CloseProject();
            FreeBurnSettingsDialog();
            return;
        }
        // The function passed is empty unless the current data project continues a multisession.
        // On failure, the same two steps are undone.
        if (!m_burnFunctionality->StartProfessionalWatching(ContinueSessionIfNeeded())) {
            FreeBurnSettingsDialog();
            CloseProject();
            return;
        }
        ShowNextFrame(kStartFrame);
        break;
    }
    case tmOpenProject:
        // ContinueOpenedProject runs only after the file was read and adopted.
        if (OpenProject())
            ContinueOpenedProject();
        break;
    case tmBurnImage:
        // Image burning creates no project and prepares nothing; only the frame advances.
        ShowNextFrame(kStartFrame);
        break;
    case tmEraseMedium:
        EraseMedium();
        break;
    default:
        break;
    }
}

// An empty std::function means there is no session to continue. Otherwise the callable asks the
// engine to continue when it is called. It captures the raw engine pointer, so it must not outlive
// m_burnFunctionality.
std::function<bool()> TMainForm::ContinueSessionIfNeeded() const
{
    const auto *project = model::CurrentDataProject();
    if (!project || project->MultiSessionType() != model::MultiSessionContinue)
        return {};
    engine::TBurnFunctionality *engine = m_burnFunctionality.get();
    return [engine] { return engine->ContinueSession(); };
}

bool TMainForm::ContinueOpenedProject()
{
    if (!PrepareTask()) {
        // Nothing was done with it yet; the start frame holds no project.
        CloseProject();
        return false;
    }
    PrepareBurnSettingsDialog();
    if (m_burnSettings)
        m_burnSettings->SetMultiSessionType(model::CurrentDataProject()->MultiSessionType());
    // An opened project continues as a professional task, and the editor is flagged to initialise
    // when it is shown.
    m_editorNeedsInit = true;
    m_taskMode = tmProfessional;
    if (!m_burnFunctionality->OpenProjectDisc()) {
        m_burnFunctionality->ForgetDisc();
        FreeBurnSettingsDialog();
        CloseProject();
        // Each step above is undone on failure: the disc is forgotten, the dialog freed, the
        // project closed and the flag cleared.
        m_editorNeedsInit = false;
        return false;
    }
    ShowNextFrame(kStartFrame);
    return true;
}

bool TMainForm::PrepareTask()
{
    // The medium stays mtCD for any mode other than the three handled below.
    int medium = engine::mtCD;
    if (m_taskMode == tmExpress || m_taskMode == tmProfessional) {
        std::optional<TTaskChoice> chosen = RunTaskSettingsDialog(m_taskMode);
        if (!chosen)
            return false;
        // The type is forced to ISO here as well, so that for express m_chosen never holds another
        // project type.
        if (m_taskMode == tmExpress)
            chosen->projectType = model::ProjectTypeIso;
        m_chosen = *chosen;
        medium = m_chosen.medium;
    } else if (m_taskMode == tmOpenProject) {
        medium = ProjectMedium();
    }

    // On the start frame, the recorder comes from its list, which can hold the "Kein Rekorder"
    // placeholder and give null. Elsewhere it is the engine's current selection.
    engine::TDevice *recorder =
        m_currentFrame == m_startFrame ? m_startFrame->ChosenRecorder() : m_burnFunctionality->SelectedRecorder();
    // A null recorder, or one not listed for the medium, falls through to the question below.
    if (recorder && m_burnFunctionality->IndexOfMediumRecorder(medium, recorder) >= 0) {
        // Off the start frame the recorder is already the engine's selection, so nothing needs to
        // be opened. On the start frame, selecting it must succeed.
        if (m_currentFrame != m_startFrame || m_burnFunctionality->SelectRecorder(recorder, true))
            return true;
        // A recorder the library cannot open can neither be watched nor written.
        MessageDlg(QStringLiteral("Der gewählte Rekorder konnte nicht geöffnet werden. Bitte wählen Sie einen "
                                  "anderen Rekorder."),
                   TMsgDlgType::mtWarning, platform::mbOK, this);
        return false;
    }

    const QString text =
        m_taskMode == tmOpenProject
            ? QStringLiteral("Der von Ihnen gewählte Rekorder kann das mit dem Projekt assoziierte Medium nicht "
                             "brennen. Um fortfahren zu können müssen Sie zuerst einen passenden Rekorder auswählen.")
            : QStringLiteral("Der von Ihnen gewählte Rekorder kann das gewählte Medium nicht brennen. Um fortfahren "
                             "zu können müssen Sie zuerst einen passenden Rekorder auswählen.");
    // Cancel ends the task. OK opens the device dialog for the same medium, and that dialog's
    // result decides.
    if (MessageDlg(text, TMsgDlgType::mtInformation, platform::mbOK | platform::mbCancel, this) != platform::mrOk)
        return false;
    return RunChangeRecorderDialog(medium);
}

void TMainForm::ContinueAfterExpress(int choice)
{
    if (RefuseWhileBusy())
        return;
    switch (choice) {
    // Case 0 rebuilds the task frames and restarts watching for the next disc while keeping the
    // current project.
    case 0:
        FreeTaskFrames();
        ShowNextFrame(kStartFrame);
        m_burnFunctionality->RestartWatching();
        break;
    case 1:
        ReturnToStartFrame();
        break;
    case 2:
        SaveProject();
        break;
    case 3:
        close();
        break;
    // Case 4 starts a new express project on the same medium after the old project may be closed.
    case 4: {
        // The medium is read before QueryCloseProject, because that call closes the project and
        // ProjectMedium would then fall back to mtCD.
        const int medium = HasProject() ? ProjectMedium() : m_chosen.medium;
        if (!QueryCloseProject(false))
            break;
        m_taskMode = tmExpress;
        m_burnFunctionality->ForgetDisc();
        m_projectWrapper->New(model::ProjectTypeIso, medium);
        FreeTaskFrames();
        ShowNextFrame(kStartFrame);
        m_burnFunctionality->StartExpressWatching();
        break;
    }
    default:
        break;
    }
}

void TMainForm::ReturnToStartFrame()
{
    // Without a project there is nothing to give up, so nothing to ask.
    if (HasProject() && !QueryCloseProject(false))
        return;
    // Polling stops and the dialog and task frames are freed before the start frame is shown.
    m_burnFunctionality->StopStatusTimer();
    FreeBurnSettingsDialog();
    FreeTaskFrames();
    ShowFrame(m_startFrame);
}

bool TMainForm::QueryCloseProject(bool closingApplication)
{
    // Closing the application skips the announcement. Otherwise announcement 3 answered with No
    // keeps the project.
    if (!closingApplication && AnnounceEvent(3) == platform::mrNo)
        return false;

    // The timer's state is remembered so that a refusal can restart polling exactly as it was.
    const bool timerWasRunning = m_burnFunctionality->StatusTimerActive();
    m_burnFunctionality->StopStatusTimer();
    // Without a project, polling stays stopped and true is returned with nothing closed.
    if (!HasProject())
        return true;

    bool result = false;
    const auto buttons = platform::mbYes | platform::mbNo | platform::mbCancel;
    if (!ProjectHasFile()) {
        const QString text = closingApplication
                                 ? QStringLiteral("Möchten Sie das Projekt speichern, bevor Quenda geschlossen wird?")
                                 : QStringLiteral("Möchten Sie das Projekt speichern, bevor es geschlossen wird?");
        // Yes saves under a name that is asked for, No discards, and Cancel gives neither mrYes
        // nor mrNo, so the result stays false.
        const int answer = MessageDlg(text, TMsgDlgType::mtConfirmation, buttons, this);
        if (answer == platform::mrYes) {
            bool saved = false;
            bool cancelled = false;
            AskProjectSaveName(&saved, &cancelled);
            // A save that failed keeps the project: its work would be lost otherwise.
            result = saved;
        } else {
            result = answer == platform::mrNo;
        }
    } else if (!ProjectSaved()) {
        const QString text =
            closingApplication
                ? QStringLiteral("Möchten Sie die Änderungen speichern, bevor Quenda geschlossen wird?")
                : QStringLiteral("Möchten Sie die Änderungen speichern, bevor das Projekt geschlossen wird?");
        const int answer = MessageDlg(text, TMsgDlgType::mtConfirmation, buttons, this);
        // With a file already present, Yes saves in place, because an empty name makes
        // SaveProjectTo call Save rather than SaveAs.
        if (answer == platform::mrYes)
            result = SaveProjectTo(QString());
        else
            result = answer == platform::mrNo;
    } else {
        result = true;
    }

    if (!result && timerWasRunning)
        m_burnFunctionality->StartStatusTimer();
    // The project is closed only on a true result. ContinueAfterExpress then builds the next
    // project on that basis.
    if (result)
        CloseProject();
    return result;
}

QStringList TMainForm::DroppablePaths(const QMimeData *data) const
{
    // Paths are offered only while the editor frame is shown and accepts file drops.
    if (m_currentFrameName != kEditorFrame || !dynamic_cast<IFileDropTarget *>(m_currentFrame) || !data ||
        !data->hasUrls())
        return {};
    QStringList paths;
    // For example, a drag of two local files and one web address yields an empty list, not two
    // paths.
    for (const QUrl &url : data->urls()) {
        // Only files of this machine can be burnt; a drag that holds anything else is refused whole.
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

void TMainForm::dragEnterEvent(QDragEnterEvent *event)
{
    // Drag enter and drag move apply the same test as the drop, so the cursor never promises what
    // the drop would refuse.
    if (DroppablePaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent *event)
{
    if (DroppablePaths(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent *event)
{
    const QStringList paths = DroppablePaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // This cast does not return null here, because DroppablePaths gave paths only after checking
    // the same cast.
    dynamic_cast<IFileDropTarget *>(m_currentFrame)->AddFiles(paths);
}

} // namespace quenda::app
