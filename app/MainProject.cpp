// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's side of the current project.
#include "FileInfo.h"
#include "Main.h"
#include "MessageDialog.h"
#include "OpenProjectThread.h"
#include "ProjectClasses.h"

namespace quenda::app {

bool TMainForm::HasProject() const
{
    return m_projectWrapper && m_projectWrapper->Project();
}

bool TMainForm::ProjectHasFile() const
{
    return HasProject() && m_projectWrapper->HasFile();
}

bool TMainForm::ProjectSaved() const
{
    return !HasProject() || m_projectWrapper->Saved();
}

int TMainForm::ProjectMedium() const
{
    return HasProject() ? m_projectWrapper->Project()->MediumType() : engine::mtCD;
}

bool TMainForm::SaveProjectTo(const QString &fileName)
{
    if (!HasProject())
        return false;
    QString error;
    const bool saved = fileName.isEmpty() ? m_projectWrapper->Save(&error) : m_projectWrapper->SaveAs(fileName, &error);
    if (!saved)
        platform::MessageDlg(error, platform::TMsgDlgType::mtError, platform::mbOK, this);
    return saved;
}

void TMainForm::CloseProject()
{
    if (m_projectWrapper)
        m_projectWrapper->Close();
}

bool TMainForm::RunOpenProjectThread(const QString &fileName)
{
    model::TProjectWrapper *wrapper = m_projectWrapper.get();
    TOpenProjectThread thread(fileName, [wrapper](const QString &name, const std::atomic_bool &stop) {
        QString error;
        if (!wrapper->Open(name, &error))
            return error;
        model::TFileDetails::RefreshTree(wrapper->Project()->ProjectTree(), &stop);
        return QString();
    });
    if (!RunWithWaitDialog(thread, this)) {
        // An open the user gave up leaves no half-read project behind.
        CloseProject();
        return false;
    }
    if (!thread.Error().isEmpty()) {
        platform::MessageDlg(thread.Error(), platform::TMsgDlgType::mtError, platform::mbOK, this);
        return false;
    }
    return true;
}

} // namespace quenda::app
