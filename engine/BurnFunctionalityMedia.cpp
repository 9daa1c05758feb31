// SPDX-License-Identifier: GPL-2.0-or-later
// The chosen recorder, its speeds and the disc in it.
#include "BurnFunctionality.h"
#include "Message.h"

namespace quenda::engine {

// DVD projects are tested against the DVD mask; every other medium, including the -1 used when
// there is no host, falls back to the CD mask.
NERO_MEDIA_TYPE SuitabilityMask(int medium)
{
    return medium == mtDVD ? kSuitMaskDVD : kSuitMaskCD;
}

int BlocksToMegabytes(quint64 blocks)
{
    // 2048-byte blocks: 512 of them make a megabyte.
    quint64 megabytes = blocks / 512;
    const quint64 rest = blocks % 512;
    // A leftover of exactly half a megabyte rounds to the even count: 768 blocks (1 MB, 256 left)
    // give 2, 1280 blocks (2 MB, 256 left) stay 2, and 1300 blocks (276 left) give 3.
    if (rest > 256 || (rest == 256 && (megabytes & 1)))
        ++megabytes;
    return static_cast<int>(megabytes);
}

// Only the suitable-disc text uses freeMegabytes; an unknown code yields an empty string.
QString DiscStatusText(int code, int freeMegabytes)
{
    switch (code) {
    case dsSuitable:
        return QStringLiteral("Disk geeignet: %1 MB verfügbar").arg(freeMegabytes);
    case dsUnsuitable:
        return QStringLiteral("Disk entspricht nicht dem Projekttyp.");
    case dsNoDisc:
        return QStringLiteral("Keine Disk eingelegt");
    case dsTrayOpen:
        return QStringLiteral("Laufwerk ist geöffnet");
    case dsNoRecorder:
        return QStringLiteral("Kein Recorder gewählt");
    case dsReading:
        return QStringLiteral("Laufwerk wird gelesen");
    case dsImageRecorder:
        return QStringLiteral("Image Recorder gewählt");
    default:
        return QString();
    }
}

// Free space comes from the last disc info read, or 0 when there is none.
QString TBurnFunctionality::DiscStatusText(int code) const
{
    return engine::DiscStatusText(code, FreeMegabytes());
}

void TBurnFunctionality::ShowStatus(int code)
{
    if (m_host)
        m_host->ShowDiscStatus(code);
}

// Reselecting the current recorder while its handle is open succeeds without reopening;
// keepWatchingOff leaves the status timer stopped after a successful switch.
bool TBurnFunctionality::SelectRecorder(TDevice *device, bool keepWatchingOff)
{
    if (!device || !IsLibraryLoaded())
        return false;
    if (device == m_selectedRecorder && m_deviceHandle)
        return true;
    // A running burn or erase keeps its recorder: its handle stays open until it has ended.
    if (m_busy)
        return false;
    const NERO_SCSI_DEVICE_INFO *entry = DriveEntry(device->DriveIndex);
    if (!entry)
        return false;
    // Polling stops first and everything tied to the old recorder is released, so a failed open
    // below leaves no recorder selected and no stale disc info.
    m_statusTimer.stop();
    // Only the handle in use stays open: the library keeps a handle per open call.
    CloseDevice();
    FreeDiscInfo();
    m_selectedRecorder = nullptr;
    m_lastDriveStatus = -1;
    NERO_DEVICEHANDLE handle = nullptr;
    Guarded([&] { handle = g_NeroApi.NeroOpenDevice(entry); });
    if (!handle) {
        // A recorder without a handle cannot be watched or written: it is not selected.
        ShowStatus(dsNoRecorder);
        return false;
    }
    m_selectedRecorder = device;
    m_deviceHandle = handle;
    // An image recorder has no disc to watch: its status is shown once and the timer stays off.
    if (device->IsImageRecorder)
        ShowStatus(dsImageRecorder);
    else if (!keepWatchingOff)
        m_statusTimer.start();
    return true;
}

bool TBurnFunctionality::RecorderPresent()
{
    // Starting from NDR_GONE, a missing selection, a missing handle or a failed call all count as
    // a removed recorder; any other status, errors included, counts as present.
    NERO_DRIVESTATUS_RESULT status = NDR_GONE;
    if (m_selectedRecorder && m_deviceHandle)
        Guarded([&] { status = g_NeroApi.NeroIsDeviceReady(m_deviceHandle); });
    if (status != NDR_GONE)
        return true;
    platform::MessageDlg(
        QStringLiteral("Der von Ihnen gewählte Rekorder wurde entfernt. Bitte wählen Sie einen anderen Rekorder."),
        platform::TMsgDlgType::mtWarning, platform::mbOK);
    return false;
}

void TBurnFunctionality::ReadDriveList(int medium)
{
    if (!IsLibraryLoaded())
        return;
    // The medium decides which speeds the library reports; the drives and their positions stay
    // as listed.
    NERO_SCSI_DEVICE_INFOS *list = nullptr;
    Guarded([&] { list = g_NeroApi.NeroGetAvailableDrivesEx(DriveListMask(medium), nullptr); });
    // The old list is freed only once a new one has arrived; on failure the old list stays and its
    // speeds are filled again.
    if (list) {
        FreeDriveList();
        m_driveList = list;
    }
    for (int i = 0; i < RecorderCount(); ++i)
        FillSpeeds(i);
    if (m_host)
        m_host->RefreshRecorderViews();
}

void TBurnFunctionality::RefreshSpeeds()
{
    // Without a host, or with no project medium, CD speeds are read.
    const int medium = m_host ? m_host->CurrentProjectMedium() : -1;
    ReadDriveList(medium >= 0 ? medium : mtCD);
}

void TBurnFunctionality::FillSpeeds(int index)
{
    TDevice *device = Recorder(index);
    if (!device)
        return;
    // Speeds are cleared first, so a device whose drive entry has vanished ends with none.
    device->Speeds.clear();
    const NERO_SCSI_DEVICE_INFO *entry = DriveEntry(device->DriveIndex);
    if (!entry)
        return;
    const NERO_SPEED_INFOS &speeds = entry->nsdiWriteSpeeds;
    const DWORD count = std::min<DWORD>(speeds.nsiNumSupportedSpeeds, NERO_MAX_SPEEDS);
    // Walking the table backwards reverses it, e.g. a table 4, 8, 16 becomes texts 16, 8, 4; the
    // post-decrement test stops cleanly at 0 on the unsigned counter.
    for (DWORD i = count; i-- > 0;)
        device->Speeds << SpeedText(speeds.nsiSupportedSpeedsKBs[i], speeds.nsiBaseSpeedKBs);
}

bool TBurnFunctionality::CanWriteDao(int driveIndex) const
{
    const NERO_SCSI_DEVICE_INFO *entry = DriveEntry(driveIndex);
    // An unknown drive index counts as no DAO support.
    return entry && (entry->nsdiCapabilities & NSDI_DAO);
}

bool TBurnFunctionality::DiscSuitsProject(const NERO_CD_INFO *info) const
{
    if (!info)
        return false;
    const int medium = m_host ? m_host->CurrentProjectMedium() : -1;
    // A full disc (0 free blocks) is unsuitable even when its type and writability match.
    return (info->ncdiMediaType & SuitabilityMask(medium)) != 0 && info->ncdiIsWriteable &&
           info->ncdiFreeCapacityInBlocks != 0;
}

int TBurnFunctionality::FreeMegabytes() const
{
    return m_discInfo ? BlocksToMegabytes(m_discInfo->ncdiFreeCapacityInBlocks) : 0;
}

void TBurnFunctionality::ForgetDisc()
{
    m_statusTimer.stop();
    FreeImportedStamp();
    FreeDiscInfo();
}

bool TBurnFunctionality::ReadDiscInfo()
{
    // The old info goes first, so a failed read leaves m_discInfo empty rather than describing the
    // previous disc.
    FreeDiscInfo();
    if (!m_deviceHandle || !IsLibraryLoaded())
        return false;
    NERO_CD_INFO *info = nullptr;
    Guarded([&] { info = g_NeroApi.NeroGetCDInfo(m_deviceHandle, 0); });
    // m_discInfo takes ownership of whatever the library returned, null included.
    m_discInfo.reset(info);
    return info != nullptr;
}

bool TBurnFunctionality::ReadVmsInfo()
{
    // As in ReadDiscInfo, the old info is dropped before the read and the result is owned by
    // m_vmsInfo.
    m_vmsInfo.reset();
    if (!m_deviceHandle || !IsLibraryLoaded())
        return false;
    NERO_VMS_INFO *info = nullptr;
    Guarded([&] { info = g_NeroApi.NeroGetVMSInfo(m_deviceHandle, 0); });
    m_vmsInfo.reset(info);
    return info != nullptr;
}

} // namespace quenda::engine
