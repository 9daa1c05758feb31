// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's side of the current project.
#include "BurnStructure.h"
#include "FileInfo.h"
#include "Main.h"
#include "MessageDialog.h"
#include "OpenProjectThread.h"
#include "ProjectClasses.h"

#include <QMessageBox>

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
    // An editor still shown would paint the freed entries when it is hidden or freed later.
    if (editor::TBurnStructure_fr *editor = Editor())
        editor->ReleaseCompilation();
    if (m_projectWrapper)
        m_projectWrapper->Close();
}

bool TMainForm::RunOpenProjectThread(const QString &fileName)
{
    // Any value no button of the box returns.
    constexpr int kThreadEnded = 1000;
    if (!m_openWaitDialog) {
        platform::MessageRequest request;
        request.text = QStringLiteral("Bitte warten Sie, bis die von Ihnen ausgewählten Dateien hinzugefügt wurden. "
                                      "Dieser Vorgang kann einige Augenblicke benötigen.");
        request.type = platform::TMsgDlgType::mtInformation;
        request.buttons = platform::mbCancel;
        request.parent = this;
        m_openWaitDialog = platform::CreateMessageDialog(request);
        m_openWaitDialog->setObjectName(QStringLiteral("OpenProjectWaitDialog"));
    }
    QMessageBox *waitDialog = m_openWaitDialog.get();

    auto thread = std::make_unique<TOpenProjectThread>(fileName);
    // Only the end of the thread being waited for may close the box: one given up earlier may
    // end during a later open.
    const quint64 generation = ++m_openGeneration;
    connect(
        thread.get(), &QThread::finished, waitDialog,
        [this, waitDialog, generation] {
            if (generation == m_openGeneration && waitDialog->isVisible())
                waitDialog->done(kThreadEnded);
        },
        Qt::QueuedConnection);
    thread->start();
    const int result = waitDialog->exec();
    ++m_openGeneration;
    thread->disconnect(waitDialog);

    if (result != kThreadEnded) {
        // Never wait here: a worker deep in a huge file would freeze the window.
        TOpenProjectThread::Abandon(std::move(thread));
        return false;
    }
    thread->wait(); // it has ended; this only joins it
    TOpenProjectResult read = thread->TakeResult();
    thread.reset();
    if (!read.error.isEmpty()) {
        platform::MessageDlg(read.error, platform::TMsgDlgType::mtError, platform::mbOK, this);
        return false;
    }

    // The one place an opened project becomes current.
    m_projectWrapper->Adopt(model::TLoadedProject{std::move(read.project), read.projectType, fileName});
    return true;
}

} // namespace quenda::app
