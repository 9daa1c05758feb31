// SPDX-License-Identifier: GPL-2.0-or-later
// What the engine, the editor and the settings frames ask of the main window, and the dialogs it
// keeps for them.
#include "BurnSettingsISO.h"
#include "BurnStructure.h"
#include "ChangeDevice.h"
#include "ChangeMedium.h"
#include "EngineRecorderChoice.h"
#include "EventOutput.h"
#include "ExpSettings.h"
#include "FileInfo.h"
#include "FrameNames.h"
#include "Image.h"
#include "Main.h"
#include "NewProjectSettings.h"
#include "ProjectClasses.h"
#include "RenameFileName.h"
#include "Start.h"
#include "WaitForDisk.h"

namespace quenda::app {

// ---- IEngineHost

void TMainForm::RefreshRecorderViews()
{
    // Each view is refreshed only if it exists. The start frame and the dialogs are held as
    // pointers that may still be null, and the settings frames are looked up and cast, so a null
    // frame or one of another type is skipped.
    if (m_startFrame)
        m_startFrame->UpdateRecorderChoice(true);
    if (auto *express = dynamic_cast<settings::TExpSettings_fr *>(Frame(kExpSettingsFrame)))
        express->FillRecorderList();
    if (auto *image = dynamic_cast<settings::TImage_fr *>(Frame(kImageFrame)))
        image->RefreshRecorderList();
    // The dialog is refilled for RecorderMedium(): the open project's medium, or the medium of the
    // last task choice when there is no project.
    if (m_changeDevice)
        m_changeDevice->Fill(RecorderMedium());
    if (m_burnSettings)
        m_burnSettings->UpdateRecorderSettings();
}

// Unlike RefreshRecorderViews, this leaves the image frame alone and uses origin to spare the
// frame that made the change. ChangeRecorder below passes 0.
void TMainForm::RecorderChanged(int origin)
{
    // The frame that chose keeps its own list as the user left it.
    if (m_startFrame)
        m_startFrame->UpdateRecorderChoice(true);
    // The express settings frame is the only frame that origin can spare. A change from any other
    // origin refills it.
    if (auto *express = dynamic_cast<settings::TExpSettings_fr *>(Frame(kExpSettingsFrame));
        express && origin != settings::kRecorderChangeFromExpressSettings)
        express->FillRecorderList();
    if (m_changeDevice)
        m_changeDevice->Fill(RecorderMedium());
    if (m_burnSettings)
        m_burnSettings->UpdateRecorderSettings();
}

// An open project decides the medium the recorders must write. Without one, m_chosen holds the
// medium from the last task settings dialog, as stored by PrepareTask.
int TMainForm::RecorderMedium() const
{
    return HasProject() ? ProjectMedium() : m_chosen.medium;
}

// A negative code means "show what was parked". For example, ShowDiscStatus(5) without an editor
// parks 5. A later ShowDiscStatus(-1) with an editor shows status 5 and clears the parked value,
// so a second ShowDiscStatus(-1) shows nothing.
void TMainForm::ShowDiscStatus(int code)
{
    editor::TBurnStructure_fr *editor = Editor();
    // Without an editor, a real status is kept for later and a negative code is dropped.
    if (!editor) {
        if (code >= 0)
            m_pendingDiscStatus = code;
        return;
    }
    if (code < 0)
        code = m_pendingDiscStatus;
    // The parked value is cleared before anything is shown, so it appears at most once. An
    // explicit code also discards whatever was parked.
    m_pendingDiscStatus = -1;
    if (code < 0)
        return;
    editor->SetDiskStatus(m_burnFunctionality->DiscStatusText(code));
    // The compilation size is added only in express mode and only for the dsSuitable status.
    if (code == engine::dsSuitable && IsExpressMode())
        editor->ShowCompilationSize();
}

bool TMainForm::StartFrameShown() const
{
    // Both pointers are checked because, if no frame were shown and m_startFrame were null, the
    // comparison alone would report true.
    return m_currentFrame && m_currentFrame == m_startFrame;
}

void TMainForm::ShowWaitingWindow(const QString &text)
{
    // A single wait-for-disk object serves both calls, so CloseWaitingWindow closes the window
    // shown here.
    m_waitForDisk->Show(*m_burnFunctionality, text, this);
}

void TMainForm::CloseWaitingWindow()
{
    m_waitForDisk->Close();
}

// ---- IBurnHost

int TMainForm::AnnounceEvent(int id, const QString &extra)
{
    // An empty extra selects the plain announcement; otherwise the text goes along with it. The
    // profile module's answer is returned unchanged for the caller to compare.
    return extra.isEmpty() ? profiles::ShowEvent(id) : profiles::ShowEventWithText(id, extra);
}

void TMainForm::SetStatusPolling(bool on)
{
    // The poll is a timer in the engine object. QueryCloseProject also stops it and restarts it
    // only when it had been running.
    if (on)
        m_burnFunctionality->StartStatusTimer();
    else
        m_burnFunctionality->StopStatusTimer();
}

void TMainForm::ForgetCompilationView()
{
    // The entries below the root are about to go: nothing of the editor may point at them.
    if (editor::TBurnStructure_fr *editor = Editor()) {
        // Showing the root first moves the editor off any subfolder that is about to be freed.
        editor->ShowFolder(editor->RootFolder(), 0);
        model::TUserActionList &actions = editor->Actions();
        // Actions are deleted from last to first, one per pass, until the list is empty, so no
        // recorded action still refers to a removed entry.
        while (actions.Count() > 0)
            actions.DeleteAction(actions.Count() - 1);
        // The menu is rebuilt once, after the list is empty, so its items match the cleared list.
        actions.UpdateMenu();
    }
}

void TMainForm::CompilationChanged()
{
    // Without an editor nothing is refreshed. RenameForImport calls this after each rename it
    // applies.
    if (editor::TBurnStructure_fr *editor = Editor())
        editor->RefreshFromProject();
}

void TMainForm::SetMultiSessionChoice(int multiSessionType)
{
    // This is forwarded only while the burn settings dialog exists. ContinueOpenedProject sets the
    // same value directly after preparing the dialog.
    if (m_burnSettings)
        m_burnSettings->SetMultiSessionType(multiSessionType);
}

bool TMainForm::RenameForImport(model::TFileInfo &entry)
{
    // The rename form is created on first use and kept for later imports.
    if (!m_renameForm)
        m_renameForm = new editor::TRenameFileNameForm(this);
    model::TFileInfo *folder = entry.Parent();
    // A name is taken when the parent holds a different child of that name. With no parent,
    // nothing is taken. For example, for "a.txt" beside "b.txt", asking for "b.txt" is taken,
    // while "a.txt" finds the entry itself and is not.
    const auto taken = [folder, &entry](const QString &name) {
        const int index = folder ? folder->IndexOfChild(name) : -1;
        return index >= 0 && folder->ChildAt(index) != &entry;
    };
    // The engine has asked whether to rename; only the new name is asked here.
    QString newName;
    // A cancelled question or an unchanged name leaves the entry and the editor untouched and
    // reports false.
    if (!editor::AskImportName(*m_renameForm, entry.Name, taken, &newName) || newName == entry.Name)
        return false;
    entry.Rename(newName);
    CompilationChanged();
    return true;
}

// ---- IEditorHost

void TMainForm::ChangeRecorder()
{
    // The dialog and the engine call both work on the current project, so a busy state or a
    // missing project stops here.
    if (RefuseWhileBusy() || !HasProject())
        return;
    // The device form is created on first use and shared with ChangeMedium and
    // RunChangeRecorderDialog.
    if (!m_changeDevice)
        m_changeDevice = new engine::TChangeDeviceForm(*m_burnFunctionality, this, this);
    m_changeDevice->Fill(ProjectMedium());
    // Views are refreshed only when the engine reports that the recorder really changed.
    if (engine::ChangeRecorder(*m_burnFunctionality, *m_projectWrapper->Project(), *m_changeDevice))
        RecorderChanged(0);
}

void TMainForm::ChangeMedium()
{
    if (RefuseWhileBusy() || !HasProject())
        return;
    // engine::ChangeMedium receives both forms, so the device form must exist here too.
    if (!m_changeDevice)
        m_changeDevice = new engine::TChangeDeviceForm(*m_burnFunctionality, this, this);
    if (!m_changeMedium)
        m_changeMedium = new engine::TChangeMediumForm(this);
    m_changeMedium->SetMedium(ProjectMedium());
    // After a medium change, every recorder view, including the image and express frames, is
    // refilled through RefreshRecorderViews.
    if (engine::ChangeMedium(*m_burnFunctionality, this, *m_projectWrapper->Project(), *m_changeMedium,
                             *m_changeDevice))
        RefreshRecorderViews();
}

void TMainForm::ShowProjectSettings()
{
    // Express mode opens no project settings from here; a busy state or a missing project is
    // refused as well.
    if (RefuseWhileBusy() || !HasProject() || IsExpressMode())
        return;
    RunBurnSettingsDialog();
}

// ---- The dialogs of the tasks

std::optional<TTaskChoice> TMainForm::RunTaskSettingsDialog(int taskMode)
{
    // Express always yields an ISO project with the medium picked in its dialog. Every other mode
    // uses the professional dialog. Both forms are kept after first use, and a rejected dialog
    // gives nullopt.
    if (taskMode == tmExpress) {
        if (!m_expressSettings)
            m_expressSettings = new settings::TExpressSettingsForm(this);
        if (m_expressSettings->exec() != QDialog::Accepted)
            return std::nullopt;
        return TTaskChoice{model::ProjectTypeIso, m_expressSettings->MediumType()};
    }
    if (!m_proSettings)
        m_proSettings = new settings::TProSettingsForm(this);
    if (m_proSettings->exec() != QDialog::Accepted)
        return std::nullopt;
    return TTaskChoice{m_proSettings->ProjectType(), m_proSettings->MediumType()};
}

// True needs three things: an accepted dialog, a real recorder chosen, and the engine now
// selecting that same recorder. A choice the engine did not take counts as failure.
bool TMainForm::RunChangeRecorderDialog(int medium)
{
    if (!m_changeDevice)
        m_changeDevice = new engine::TChangeDeviceForm(*m_burnFunctionality, this, this);
    // The list is filled for the medium the caller passes, not the project's medium. PrepareTask
    // passes the medium of the task it is setting up.
    m_changeDevice->Fill(medium);
    // The dialog selects the recorder itself; the placeholder chosen means none can be used.
    return m_changeDevice->exec() == QDialog::Accepted && m_changeDevice->ChosenRecorder() &&
           m_burnFunctionality->SelectedRecorder() == m_changeDevice->ChosenRecorder();
}

// The form's kind is fixed when it is created from the current project type. It is built again
// only after FreeBurnSettingsDialog has dropped it.
void TMainForm::PrepareBurnSettingsDialog()
{
    if (!HasProject())
        return;
    if (!m_burnSettings)
        m_burnSettings =
            settings::CreateBurnSettingsForm(m_projectWrapper->ProjectType(), m_recorderChoice.get(), this);
    // Both refreshes run on every preparation, so a kept form shows the current recorder and the
    // current project values.
    m_burnSettings->UpdateRecorderSettings();
    m_burnSettings->LoadFromProject();
}

bool TMainForm::RunBurnSettingsDialog()
{
    // This check is needed because PrepareBurnSettingsDialog returns silently without a project,
    // which would leave m_burnSettings possibly null.
    if (!HasProject())
        return false;
    PrepareBurnSettingsDialog();
    // The dialog is modal. StartTask closes the new project when this returns false.
    return m_burnSettings->exec() == QDialog::Accepted;
}

void TMainForm::FreeBurnSettingsDialog()
{
    // Dropping the pointer destroys the dialog. Each use of m_burnSettings above either checks it
    // for null or creates it again.
    m_burnSettings.reset();
}

} // namespace quenda::app
