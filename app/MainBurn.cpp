// SPDX-License-Identifier: GPL-2.0-or-later
// Burning and erasing from the main window: starting the burn once its frame shows, keeping
// everything else still while the library works, and closing the window during a burn.
#include "Burn.h"
#include "EraseMedium.h"
#include "FrameNames.h"
#include "Main.h"
#include "MessageDialog.h"

#include <QAction>
#include <QPointer>
#include <QTimer>

namespace quenda::app {

using platform::MessageDlg;
using platform::TMsgDlgType;

void TMainForm::ConnectBurnFrame(engine::TBurn_fr *frame)
{
    connect(frame, &engine::TBurn_fr::NextFrameRequested, this, [this] { ShowNextFrame(kBurnFrame); });
    connect(frame, &engine::TBurn_fr::BurnFinished, this, &TMainForm::BurnFinished);
}

void TMainForm::StartBurnLater()
{
    // Not from inside the showing: the frame is on screen and its fields can be read first.
    QPointer<engine::TBurn_fr> frame = BurnFrame();
    if (!frame)
        return;
    QTimer::singleShot(0, frame, [this, frame] {
        if (!frame || m_currentFrame != frame || BurnOrEraseRunning())
            return;
        m_burnStarted = true;
        UpdateCommands();
        if (m_taskMode == tmBurnImage)
            frame->RunImageBurn();
        else
            frame->RunDataBurn();
        m_burnStarted = false;
        UpdateCommands();
    });
}

void TMainForm::BurnFinished(bool)
{
    // The window was asked to close while the burn ran: now it may.
    if (m_closeAfterBurn)
        QTimer::singleShot(0, this, [this] {
            m_closeAfterBurn = false;
            close();
        });
}

bool TMainForm::BurnOrEraseRunning() const
{
    if (m_burnStarted || (m_burnFunctionality && m_burnFunctionality->Busy()))
        return true;
    const engine::TBurn_fr *frame = BurnFrame();
    return frame && frame->BurnRunning();
}

bool TMainForm::RefuseWhileBusy()
{
    if (!BurnOrEraseRunning())
        return false;
    MessageDlg(QStringLiteral("Bitte warten Sie, bis der laufende Brenn- oder Löschvorgang beendet ist."),
               TMsgDlgType::mtInformation, platform::mbOK, this);
    return true;
}

void TMainForm::UpdateCommands()
{
    const bool busy = BurnOrEraseRunning();
    const bool noProject = m_currentFrameName == kStartFrame || m_taskMode == tmBurnImage;
    SaveProject_mi->setEnabled(!busy && !noProject);
    SaveProjectAs_mi->setEnabled(!busy && !noProject);
    ShowStartFrame_mi->setEnabled(!busy);
    ProfileManager_mi->setEnabled(!busy);
    EventSettings_mi->setEnabled(!busy);
}

bool TMainForm::CloseDuringBurn()
{
    if (m_closeAfterBurn)
        return false; // asked already; the window closes once the burn has stopped
    engine::TBurn_fr *frame = BurnFrame();
    if (!frame || !frame->BurnRunning()) {
        // An erase cannot be stopped halfway.
        MessageDlg(QStringLiteral("Es wird gerade ein Medium gelöscht. Quenda kann erst danach beendet werden."),
                   TMsgDlgType::mtInformation, platform::mbOK, this);
        return false;
    }
    if (MessageDlg(QStringLiteral("Der Brennvorgang läuft noch. Möchten Sie ihn abbrechen und Quenda beenden?"),
                   TMsgDlgType::mtConfirmation, platform::mbYes | platform::mbNo, this) != platform::mrYes)
        return false;
    m_closeAfterBurn = true;
    frame->RequestAbort();
    return true;
}

void TMainForm::EraseMedium()
{
    if (!m_eraseMedium)
        m_eraseMedium = new engine::TEraseMediumForm(m_burnFunctionality.get(), this);
    m_eraseMedium->exec();
}

} // namespace quenda::app
