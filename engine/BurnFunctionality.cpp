// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnFunctionality.h"

#include "MessageDialog.h"

#include <QCoreApplication>
#include <QFile>

namespace quenda::engine {

namespace {

// The drive-change callback is registered without user data: it finds the engine here.
TBurnFunctionality *s_instance = nullptr;

// The settings record points into these for the whole run of the process.
struct SettingsTexts
{
    QByteArray filesPath;
    QByteArray vendor;
    QByteArray software = "ahead";
    QByteArray languageFile = "NeroDeu.txt";
};

SettingsTexts &Texts()
{
    static SettingsTexts texts;
    return texts;
}

} // namespace

NERO_MEDIA_TYPE DriveListMask(int medium)
{
    return medium == mtDVD ? kDriveMaskDVD : kDriveMaskCD;
}

QString SpeedText(unsigned kbPerSecond, unsigned baseSpeed)
{
    QString kb = QString::number(kbPerSecond);
    if (kb.size() > 3)
        kb.insert(kb.size() - 3, QLatin1Char('.'));
    const unsigned factor = baseSpeed ? kbPerSecond / baseSpeed : 0;
    return QStringLiteral("%1x (%2 KB/s)").arg(factor).arg(kb);
}

TBurnFunctionality::TBurnFunctionality(IEngineHost *host) : m_host(host)
{
    s_instance = this;
}

TBurnFunctionality::~TBurnFunctionality()
{
    Finalize();
    if (s_instance == this)
        s_instance = nullptr;
}

bool TBurnFunctionality::Initialize()
{
    if (!ConnectLibrary()) {
        platform::MessageDlg(QStringLiteral("Es konnte keine Verbindung zur NeroAPI hergestellt werden!"),
                             platform::TMsgDlgType::mtError, platform::mbOK);
        if (m_host)
            m_host->RequestTermination();
        return false;
    }

    m_abortFlag = false;
    m_deviceHandle = nullptr;
    m_driveList = nullptr;
    m_discInfo = nullptr;
    m_isoTrack = nullptr;

    // The folder is read again for the settings record, through the same key and value.
    SettingsTexts &texts = Texts();
    QString folder = ReadLibraryFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    texts.filesPath = QFile::encodeName(folder);
    m_settings = std::make_unique<NERO_SETTINGS>();
    m_settings->nstNeroFilesPath = texts.filesPath.constData();
    m_settings->nstVendor = texts.vendor.constData();
    m_settings->nstSoftware = texts.software.constData();
    m_settings->nstLanguageFile = texts.languageFile.constData();
    m_settings->nstIdle.ncCallbackFunction = reinterpret_cast<void *>(&IdleCallback);
    m_settings->nstUserDialog.ncCallbackFunction = reinterpret_cast<void *>(&UserDialogCallback);
    m_settings->nstEnableOverburn = FALSE;
    m_settings->nstOverburnSize = 0;

    m_driveCallbackRegistered = g_NeroApi.NeroRegisterDriveChangeCallback(&DriveChangeCallback, nullptr) != 0;

    const NEROAPI_INIT_ERROR result = g_NeroApi.NeroInit(m_settings.get(), nullptr);
    if (result != NEROAPI_INIT_OK) {
        if (result == NEROAPI_INIT_UNSPECIFIED_ERROR || result == NEROAPI_INIT_CANNOT_LOCK)
            platform::MessageDlg(QStringLiteral("Bei der Initialisierung von Nero ist ein Fehler aufgetreten."),
                                 platform::TMsgDlgType::mtError, platform::mbOK);
        if (m_host)
            m_host->RequestTermination();
        return false;
    }

    m_settings->nstIdle.ncUserData = this;
    m_settings->nstUserDialog.ncUserData = this;

    m_progress = NERO_PROGRESS{};
    m_progress.npProgressCallback = &ProgressCallback;
    m_progress.npAbortedCallback = &AbortedCallback;
    m_progress.npAddLogLineCallback = &AddLogLineCallback;
    m_progress.npSetPhaseCallback = &SetPhaseCallback;
    m_progress.npUserData = this;
    m_progress.npDisableAbortCallback = &DisableAbortCallback;
    m_progress.npSetMajorPhaseCallback = &SetMajorPhaseCallback;
    m_progress.npSubTaskProgressCallback = nullptr;

    m_importedStamp = nullptr;
    m_continueSession = false;
    m_lastDriveStatus = -1;
    m_writeDescription = std::make_unique<NERO_WRITE_CD>();
    m_initialized = true;
    return true;
}

void TBurnFunctionality::Finalize()
{
    // Everything below touches the library only while it is loaded, so a failed start
    // releases just what exists.
    const bool loaded = IsLibraryLoaded();
    if (loaded && m_deviceHandle)
        g_NeroApi.NeroCloseDevice(m_deviceHandle);
    m_deviceHandle = nullptr;
    FreeDriveList();
    m_writeDescription.reset();
    if (loaded && m_driveCallbackRegistered)
        g_NeroApi.NeroUnregisterDriveChangeCallback(&DriveChangeCallback, nullptr);
    m_driveCallbackRegistered = false;
    if (loaded && m_discInfo)
        g_NeroApi.NeroFreeMem(m_discInfo);
    m_discInfo = nullptr;
    m_settings.reset();
    if (loaded && m_isoTrack)
        g_NeroApi.NeroFreeIsoTrack(m_isoTrack);
    m_isoTrack = nullptr;
    if (loaded && m_importedStamp)
        g_NeroApi.NeroFreeCDStamp(m_importedStamp);
    m_importedStamp = nullptr;
    m_selectedRecorder = nullptr;
    m_cdRecorders.clear();
    m_dvdRecorders.clear();
    m_allRecorders.clear();
    if (loaded) {
        g_NeroApi.NeroClearErrors();
        CallNeroDoneOnce();
        UnloadLibrary();
    }
    m_initialized = false;
}

void TBurnFunctionality::FreeDriveList()
{
    if (m_driveList && IsLibraryLoaded())
        g_NeroApi.NeroFreeMem(m_driveList);
    m_driveList = nullptr;
}

const NERO_SCSI_DEVICE_INFO *TBurnFunctionality::DriveEntry(int driveIndex) const
{
    if (!m_driveList || driveIndex < 0 || static_cast<DWORD>(driveIndex) >= m_driveList->nsdisNumDevInfos)
        return nullptr;
    return &m_driveList->nsdisDevInfos[driveIndex];
}

void TBurnFunctionality::ListRecorders()
{
    if (!IsLibraryLoaded())
        return;
    const QString selectedName = m_selectedRecorder ? m_selectedRecorder->Name : QString();
    const bool hadSelection = m_selectedRecorder != nullptr;
    m_selectedRecorder = nullptr;
    m_cdRecorders.clear();
    m_dvdRecorders.clear();
    m_allRecorders.clear();
    FreeDriveList();

    const int medium = m_host ? m_host->CurrentProjectMedium() : -1;
    m_driveList = g_NeroApi.NeroGetAvailableDrivesEx(medium >= 0 ? DriveListMask(medium) : kDriveMaskCD, nullptr);
    if (m_driveList) {
        for (DWORD k = 0; k < m_driveList->nsdisNumDevInfos; ++k) {
            const NERO_SCSI_DEVICE_INFO &entry = m_driveList->nsdisDevInfos[k];
            if (entry.nsdiDevType != NEA_SCSI_DEVTYPE_WORM)
                continue;
            auto device = std::make_unique<TDevice>();
            device->Name =
                QString::fromUtf8(entry.nsdiDeviceName, qstrnlen(entry.nsdiDeviceName, sizeof entry.nsdiDeviceName));
            const QString path =
                QString::fromUtf8(entry.nsdiDevicePath, qstrnlen(entry.nsdiDevicePath, sizeof entry.nsdiDevicePath));
            device->Caption = path.isEmpty() ? device->Name : QStringLiteral("%1 (%2)").arg(device->Name, path);
            device->DriveIndex = static_cast<int>(k);
            if (entry.nsdiCapabilities & NSDI_IMAGE_RECORDER) {
                device->IsImageRecorder = true;
                m_cdRecorders.push_back(device.get());
                m_dvdRecorders.push_back(device.get());
            } else {
                if (entry.nsdiMediaSupport & MEDIA_CD) {
                    device->IsCdRecorder = true;
                    m_cdRecorders.push_back(device.get());
                }
                if (entry.nsdiMediaSupport & MEDIA_DVD_ANY) {
                    device->IsDvdRecorder = true;
                    m_dvdRecorders.push_back(device.get());
                }
            }
            m_allRecorders.push_back(std::move(device));
        }
    }

    // The selection survives a refresh when its recorder is still listed.
    if (hadSelection) {
        for (const auto &device : m_allRecorders) {
            if (device->Name == selectedName) {
                m_selectedRecorder = device.get();
                break;
            }
        }
    }

    if (medium >= 0) {
        for (int i = 0; i < RecorderCount(); ++i)
            FillSpeeds(i);
        if (m_host)
            m_host->RefreshRecorderViews();
    }
}

void TBurnFunctionality::FillSpeeds(int index)
{
    TDevice *device = Recorder(index);
    if (!device)
        return;
    device->Speeds.clear();
    const NERO_SCSI_DEVICE_INFO *entry = DriveEntry(device->DriveIndex);
    if (!entry)
        return;
    const NERO_SPEED_INFOS &speeds = entry->nsdiWriteSpeeds;
    const DWORD count = std::min<DWORD>(speeds.nsiNumSupportedSpeeds, NERO_MAX_SPEEDS);
    for (DWORD i = count; i-- > 0;)
        device->Speeds << SpeedText(speeds.nsiSupportedSpeedsKBs[i], speeds.nsiBaseSpeedKBs);
}

void TBurnFunctionality::ReadDriveList(int medium)
{
    if (!IsLibraryLoaded())
        return;
    NERO_SCSI_DEVICE_INFOS *list = g_NeroApi.NeroGetAvailableDrivesEx(DriveListMask(medium), nullptr);
    if (list) {
        FreeDriveList();
        m_driveList = list;
    }
    for (int i = 0; i < RecorderCount(); ++i)
        FillSpeeds(i);
    if (m_host)
        m_host->RefreshRecorderViews();
}

TDevice *TBurnFunctionality::Recorder(int index) const
{
    if (index < 0 || index >= RecorderCount())
        return nullptr;
    return m_allRecorders[static_cast<size_t>(index)].get();
}

int TBurnFunctionality::MediumRecorderCount(int medium) const
{
    return static_cast<int>((medium == mtDVD ? m_dvdRecorders : m_cdRecorders).size());
}

TDevice *TBurnFunctionality::MediumRecorder(int medium, int index) const
{
    const auto &list = medium == mtDVD ? m_dvdRecorders : m_cdRecorders;
    if (index < 0 || index >= static_cast<int>(list.size()))
        return nullptr;
    return list[static_cast<size_t>(index)];
}

int TBurnFunctionality::IndexOfMediumRecorder(int medium, const TDevice *device) const
{
    const auto &list = medium == mtDVD ? m_dvdRecorders : m_cdRecorders;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == device)
            return static_cast<int>(i);
    }
    return -1;
}

int TBurnFunctionality::SelectedRecorderIndex() const
{
    for (int i = 0; i < RecorderCount(); ++i) {
        if (m_allRecorders[static_cast<size_t>(i)].get() == m_selectedRecorder)
            return i;
    }
    return -1;
}

void TBurnFunctionality::SelectRecorder(TDevice *device)
{
    if (!device || device == m_selectedRecorder || !IsLibraryLoaded())
        return;
    const NERO_SCSI_DEVICE_INFO *entry = DriveEntry(device->DriveIndex);
    if (!entry)
        return;
    // Only the handle in use stays open: the library keeps a handle per open call.
    if (m_deviceHandle)
        g_NeroApi.NeroCloseDevice(m_deviceHandle);
    m_selectedRecorder = device;
    m_deviceHandle = g_NeroApi.NeroOpenDevice(entry);
    m_lastDriveStatus = -1;
}

bool TBurnFunctionality::CanWriteDao(int driveIndex) const
{
    const NERO_SCSI_DEVICE_INFO *entry = DriveEntry(driveIndex);
    return entry && (entry->nsdiCapabilities & NSDI_DAO);
}

BOOL TBurnFunctionality::IdleCallback(void *userData)
{
    QCoreApplication::processEvents();
    auto *self = static_cast<TBurnFunctionality *>(userData);
    return self && self->m_abortFlag ? TRUE : FALSE;
}

void TBurnFunctionality::DriveChangeCallback(void *)
{
    if (!s_instance)
        return;
    s_instance->ListRecorders();
    // With a project, ListRecorders has refreshed the views already.
    if (s_instance->m_host && s_instance->m_host->CurrentProjectMedium() < 0)
        s_instance->m_host->RefreshRecorderViews();
}

} // namespace quenda::engine
