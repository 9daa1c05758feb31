// SPDX-License-Identifier: GPL-2.0-or-later
// Watching the selected recorder and its disc, and waiting for a disc.
#include "BurnFunctionality.h"
#include "Message.h"

#include <QEventLoop>

namespace quenda::engine {

namespace {

// The disc status a drive status stands for (-1: none).
int StatusOfDrive(int driveStatus)
{
    switch (driveStatus) {
    case NDR_READING:
        return dsReading;
    case NDR_GONE:
        return dsNoRecorder;
    case NDR_NO_DISC:
    case NDR_NO_DISC_NOT_READY:
        return dsNoDisc;
    case NDR_TRAY_OPEN:
        return dsTrayOpen;
    default:
        return -1;
    }
}

} // namespace

void TBurnFunctionality::ResetWatching()
{
    m_refreshNeeded = true;
    m_speed = -1;
    RefreshSpeeds();
    m_lastDriveStatus = -1;
    m_lastMedium = -1;
    m_lastRecorderName.clear();
    m_abortFlag = false;
}

void TBurnFunctionality::StartExpressWatching()
{
    // ForgetDisc released the stamp; only the reference goes here.
    m_importedStamp = nullptr;
    m_express = true;
    ResetWatching();
    m_statusTimer.start();
}

void TBurnFunctionality::RestartWatching()
{
    ResetWatching();
    m_statusTimer.start();
}

bool TBurnFunctionality::StartProfessionalWatching(const std::function<bool()> &continueSession)
{
    m_importedStamp = nullptr;
    m_express = false;
    ResetWatching();
    if (continueSession) {
        m_continueSession = true;
        if (!continueSession())
            return false;
    }
    m_statusTimer.start();
    return true;
}

void TBurnFunctionality::PollDriveStatus()
{
    m_statusTimer.stop();
    if (m_selectedRecorder && m_selectedRecorder->IsImageRecorder) {
        ShowStatus(dsImageRecorder);
        return;
    }
    const int medium = m_host ? m_host->CurrentProjectMedium() : -1;
    if (medium != m_lastMedium)
        m_refreshNeeded = true;
    if (!m_deviceHandle || !m_selectedRecorder)
        return;

    int status = NDR_ERROR;
    if (!Guarded([&] { status = g_NeroApi.NeroIsDeviceReady(m_deviceHandle); }))
        return; // reported; watching ends
    // The library tells of drive changes from inside its calls: the recorder may be gone now
    // (the drive-change handling has said so), and with it the handle.
    if (!m_deviceHandle || !m_selectedRecorder)
        return;
    m_driveStatus = status;
    const QString name = m_selectedRecorder->Name;
    if (status != m_lastDriveStatus || medium != m_lastMedium || name != m_lastRecorderName) {
        if (status != NDR_READY) {
            m_refreshNeeded = true;
            if (const int code = StatusOfDrive(status); code >= 0)
                ShowStatus(code);
        } else {
            // Any change that leaves a disc ready (another recorder, another medium, a disc
            // just read) asks for the disc anew: what was shown belongs to the old state.
            if (ReadDiscInfo()) {
                const bool suitable = DiscSuitsProject(m_discInfo.get());
                if (suitable) {
                    ReadVmsInfo();
                    if (!m_importedStamp && m_express && m_offerSessionImport)
                        m_offerSessionImport();
                }
                ShowStatus(suitable ? dsSuitable : dsUnsuitable);
            }
            m_refreshNeeded = false;
        }
        RefreshSpeeds();
    }
    m_lastDriveStatus = status;
    m_lastRecorderName = name;
    m_lastMedium = medium;
    m_statusTimer.start();
}

bool TBurnFunctionality::WaitForDisc()
{
    // Nothing would end the wait without an open recorder.
    if (!m_deviceHandle || !m_selectedRecorder || m_waitLoop)
        return false;
    m_previousWaitStatus = -1;
    m_waitSucceeded = false;
    m_waitCancelled = false;
    QEventLoop loop;
    m_waitLoop = &loop;
    m_waitTimer.start();
    // The first look needs no half-second delay.
    QTimer::singleShot(0, &loop, [this] {
        if (m_waitTimer.isActive()) {
            m_waitTimer.stop();
            PollWaitForDisc();
        }
    });
    loop.exec();
    m_waitLoop = nullptr;
    m_waitTimer.stop();
    if (m_host)
        m_host->CloseWaitingWindow();
    return m_waitSucceeded && !m_waitCancelled;
}

void TBurnFunctionality::PollWaitForDisc()
{
    m_waitTimer.stop();
    if (!m_waitLoop)
        return;
    if (!m_deviceHandle) {
        m_waitCancelled = true;
        EndWait();
        return;
    }
    int status = NDR_ERROR;
    if (!Guarded([&] { status = g_NeroApi.NeroIsDeviceReady(m_deviceHandle); })) {
        m_waitCancelled = true;
        EndWait();
        return;
    }
    if (!m_deviceHandle)
        status = NDR_GONE; // dropped by the drive-change handling meanwhile
    if (status == NDR_TRAY_OPEN || status == NDR_NO_DISC_NOT_READY)
        status = NDR_NO_DISC;
    m_waitStatus = status;
    if (status != m_previousWaitStatus) {
        const auto show = [this](const QString &text) {
            if (m_host) {
                m_host->CloseWaitingWindow();
                m_host->ShowWaitingWindow(text);
            }
        };
        switch (status) {
        case NDR_NO_DISC:
            show(QStringLiteral("Bitte legen Sie eine Disk ein."));
            break;
        case NDR_READING:
            show(QStringLiteral("Bitte warten, die Disk wird gelesen."));
            break;
        case NDR_READY:
            if (ReadDiscInfo() && DiscSuitsProject(m_discInfo.get())) {
                m_waitSucceeded = true;
                EndWait();
                return;
            }
            show(QStringLiteral("Die Disk ist zum Projekt nicht kompatibel, bitte legen Sie eine andere ein."));
            break;
        case NDR_GONE:
            // No disc can come to a recorder that is gone, and no window would let the user out.
            if (m_host)
                m_host->CloseWaitingWindow();
            m_waitCancelled = true;
            EndWait();
            RecorderPresent();
            return;
        default:
            // A passing drive error keeps what is shown, so the user can still cancel; an error
            // from the first look on must show a window too, or nothing would let the user out.
            if (m_previousWaitStatus == -1)
                show(QStringLiteral("Der Rekorder ist nicht bereit. Bitte warten Sie oder brechen Sie ab."));
            break;
        }
    }
    m_previousWaitStatus = status;
    m_waitTimer.start();
}

void TBurnFunctionality::CancelWaitForDisc()
{
    m_waitCancelled = true;
    m_waitTimer.stop();
    if (m_host)
        m_host->CloseWaitingWindow();
    EndWait();
}

void TBurnFunctionality::EndWait()
{
    if (m_waitLoop)
        m_waitLoop->quit();
}

} // namespace quenda::engine
