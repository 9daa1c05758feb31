// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's side of the current project.
#include "Main.h"
#include "OpenProjectThread.h"

namespace quenda::app {

bool TMainForm::HasProject() const
{
    return false;
}

bool TMainForm::ProjectHasFile() const
{
    return false;
}

bool TMainForm::ProjectSaved() const
{
    return true;
}

int TMainForm::ProjectMedium() const
{
    return engine::mtCD;
}

bool TMainForm::SaveProjectTo(const QString &)
{
    return false;
}

void TMainForm::CloseProject() {}

bool TMainForm::RunOpenProjectThread(const QString &fileName)
{
    TOpenProjectThread thread(fileName, [](const QString &, const std::atomic_bool &) { return QString(); });
    return RunWithWaitDialog(thread, this) && thread.Error().isEmpty();
}

} // namespace quenda::app
