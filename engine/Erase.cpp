// SPDX-License-Identifier: GPL-2.0-or-later
// Erasing a rewritable disc, from the erase dialog or when the library asks during a burn.
#include "BurnFunctionality.h"
#include "EraseMediumThread.h"
#include "MessageDialog.h"

#include <QEventLoop>

namespace quenda::engine {

// Runs on the worker thread; the library's return value goes into the atomic result, which is read
// only after the thread has been waited for.
void TEraseMediumThread::run()
{
    m_result = g_NeroApi.NeroEraseDisc(m_handle, m_mode, m_flags, nullptr);
}

namespace {

// A device handle of its own for the erase, closed when the erase has ended.
class OwnedDeviceHandle
{
public:
    explicit OwnedDeviceHandle(NERO_DEVICEHANDLE handle) : m_handle(handle) {}
    // Closes only a non-null handle, so a failed open leaves nothing to close; copying is deleted
    // so the close happens once.
    ~OwnedDeviceHandle()
    {
        if (m_handle)
            g_NeroApi.NeroCloseDevice(m_handle);
    }
    OwnedDeviceHandle(const OwnedDeviceHandle &) = delete;
    OwnedDeviceHandle &operator=(const OwnedDeviceHandle &) = delete;
    NERO_DEVICEHANDLE get() const { return m_handle; }

private:
    NERO_DEVICEHANDLE m_handle;
};

void ShowError(const QString &text)
{
    platform::MessageDlg(text, platform::TMsgDlgType::mtError, platform::mbOK);
}

// Copies the library's error text before handing it back with NeroFreeMem; a null pointer yields
// an empty string.
QString LastLibraryError()
{
    char *text = g_NeroApi.NeroGetLastError();
    const QString error = QString::fromUtf8(text ? text : "").trimmed();
    if (text)
        g_NeroApi.NeroFreeMem(text);
    return error;
}

} // namespace

bool TBurnFunctionality::EraseMedium(TDevice *device, int modeIndex, bool noEject)
{
    // m_busy stops a second erase or import from starting while the progress dialog or nested
    // event loop is running.
    if (m_busy || !m_initialized)
        return false;
    m_busy = true;
    const bool erased = RunErase(device, modeIndex, noEject);
    m_busy = false;
    return erased;
}

bool TBurnFunctionality::RunErase(TDevice *device, int modeIndex, bool noEject)
{
    // Once begun an erase cannot be stopped soundly; after a stop it does not begin.
    if (StopRequested())
        return false;
    if (m_burnHost)
        m_burnHost->SetStatusPolling(false);
    // A null device or an unknown drive index gives a null handle, which is reported with the same
    // "no disc" message as a failed open.
    const NERO_SCSI_DEVICE_INFO *entry = device ? DriveEntry(device->DriveIndex) : nullptr;
    OwnedDeviceHandle handle(entry ? g_NeroApi.NeroOpenDevice(entry) : nullptr);
    if (!handle.get()) {
        ShowError(QStringLiteral("Es ist kein Medium im gewählten Rekorder eingelegt."));
        return false;
    }
    // The dialog's index is mirrored onto the enum: index 0 becomes mode value 1, index 1 becomes
    // 0.
    const auto mode = static_cast<NEROAPI_CDRW_ERASE_MODE>(1 - modeIndex);
    const int estimate = g_NeroApi.NeroGetCDRWErasingTime(handle.get(), mode);
    // Only -1, -2 and -3 stop the erase; any other value is passed on as the estimate for the
    // progress dialog.
    switch (estimate) {
    case -1:
        ShowError(QStringLiteral("Es ist kein Medium im gewählten Rekorder eingelegt."));
        return false;
    case -2:
        ShowError(QStringLiteral("Der gewählte Rekorder unterstützt das Medium nicht."));
        return false;
    case -3:
        ShowError(QStringLiteral("Das eingelegte Medium kann nicht wiederbeschrieben oder gelöscht werden."));
        return false;
    default:
        break;
    }

    TEraseMediumThread thread(handle.get(), mode, noEject ? NEDF_DISABLE_EJECT : 0);
    thread.start();
    // Without a dialog host, a local event loop keeps events flowing until the thread ends.
    if (m_dialogs) {
        m_dialogs->RunEraseProgress(estimate, thread);
    } else {
        QEventLoop loop;
        QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
        // If the thread ended before the connect, finished was already emitted and exec would
        // never return.
        if (!thread.isFinished())
            loop.exec();
    }
    // The thread must have returned before its result is read, and before it and then the handle
    // are destroyed at scope end.
    thread.wait();
    // Called whether the erase succeeded or failed.
    if (m_finished)
        m_finished();
    if (thread.Result() != 0) {
        QString reason = LastLibraryError();
        if (reason.isEmpty())
            reason = QStringLiteral("unbekannt");
        ShowError(QStringLiteral("Das Medium konnte nicht gelöscht werden. Ursache: %1").arg(reason));
        return false;
    }
    return true;
}

} // namespace quenda::engine
