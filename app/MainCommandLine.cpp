// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a project named on the command line (the file manager's "open with").
#include "Main.h"

#include <QFileInfo>

namespace quenda::app {

bool TMainForm::OpenProjectFile(const QString &fileName)
{
    // Never drop a project with unsaved work to make room for another.
    if (HasProject() && !QueryCloseProject(false))
        return false;

    // The open-project task from here on, as if its file dialog had chosen the file. The
    // absolute name keeps "save" writing to the same file whatever the working folder.
    m_taskMode = tmOpenProject;
    return RunOpenProjectThread(QFileInfo(fileName).absoluteFilePath()) && ContinueOpenedProject();
}

} // namespace quenda::app
