// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnFunctionality.h"

#include "Message.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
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

void NeroMemDeleter::operator()(void *memory) const noexcept
{
    if (!memory || !IsLibraryLoaded() || !g_NeroApi.NeroFreeMem)
        return;
    try {
        g_NeroApi.NeroFreeMem(memory);
    } catch (const std::exception &error) {
        qWarning() << error.what();
    }
}

TBurnFunctionality::TBurnFunctionality(IEngineHost *host) : m_host(host)
{
    s_instance = this;
    m_statusTimer.setInterval(500);
    m_statusTimer.setSingleShot(true);
    QObject::connect(&m_statusTimer, &QTimer::timeout, &m_statusTimer, [this] { PollDriveStatus(); });
    m_waitTimer.setInterval(500);
    m_waitTimer.setSingleShot(true);
    QObject::connect(&m_waitTimer, &QTimer::timeout, &m_waitTimer, [this] { PollWaitForDisc(); });
}

void TBurnFunctionality::ReportLibraryFault(const std::exception &error)
{
    platform::MessageDlg(QString::fromLocal8Bit(error.what()), platform::TMsgDlgType::mtError, platform::mbOK);
}

TBurnFunctionality::~TBurnFunctionality()
{
    Finalize();
    if (s_instance == this)
        s_instance = nullptr;
}

bool TBurnFunctionality::Initialize()
{
    bool connected = false;
    if (!Guarded([&] { connected = ConnectLibrary(); })) {
        if (m_host)
            m_host->RequestTermination();
        return false;
    }
    if (!connected) {
        platform::MessageDlg(QStringLiteral("Es konnte keine Verbindung zur NeroAPI hergestellt werden!"),
                             platform::TMsgDlgType::mtError, platform::mbOK);
        if (m_host)
            m_host->RequestTermination();
        return false;
    }

    m_abortFlag = false;
    m_deviceHandle = nullptr;
    m_driveList = nullptr;
    m_discInfo.reset();
    m_vmsInfo.reset();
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

    // A function the library lacks raises here; it ends the start like any other failure.
    NEROAPI_INIT_ERROR result = NEROAPI_INIT_OK;
    const bool called = Guarded([&] {
        m_driveCallbackRegistered = g_NeroApi.NeroRegisterDriveChangeCallback(&DriveChangeCallback, nullptr) != 0;
        result = g_NeroApi.NeroInit(m_settings.get(), nullptr);
    });
    if (!called || result != NEROAPI_INIT_OK) {
        if (called && (result == NEROAPI_INIT_UNSPECIFIED_ERROR || result == NEROAPI_INIT_CANNOT_LOCK))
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

void TBurnFunctionality::Finalize() noexcept
{
    // Each step on its own: a function the library lacks must not keep the rest from being
    // released, and nothing may leave this function (it runs from the destructor).
    const auto step = [](const auto &call) {
        try {
            call();
        } catch (const std::exception &error) {
            qWarning() << error.what();
        }
    };
    m_statusTimer.stop();
    m_waitTimer.stop();
    EndWait();
    // Everything below touches the library only while it is loaded, so a failed start
    // releases just what exists.
    const bool loaded = IsLibraryLoaded();
    CloseDevice();
    FreeDriveList();
    m_writeDescription.reset();
    if (loaded && m_driveCallbackRegistered)
        step([] { g_NeroApi.NeroUnregisterDriveChangeCallback(&DriveChangeCallback, nullptr); });
    m_driveCallbackRegistered = false;
    FreeDiscInfo();
    m_settings.reset();
    if (loaded && m_isoTrack)
        step([this] { g_NeroApi.NeroFreeIsoTrack(m_isoTrack); });
    m_isoTrack = nullptr;
    FreeImportedStamp();
    m_selectedRecorder = nullptr;
    m_cdRecorders.clear();
    m_dvdRecorders.clear();
    m_allRecorders.clear();
    if (loaded) {
        step([] { g_NeroApi.NeroClearErrors(); });
        step([] { CallNeroDoneOnce(); });
        UnloadLibrary();
    }
    m_initialized = false;
}

void TBurnFunctionality::CloseDevice() noexcept
{
    NERO_DEVICEHANDLE handle = std::exchange(m_deviceHandle, nullptr);
    if (!handle || !IsLibraryLoaded())
        return;
    try {
        g_NeroApi.NeroCloseDevice(handle);
    } catch (const std::exception &error) {
        qWarning() << error.what();
    }
}

void TBurnFunctionality::FreeImportedStamp() noexcept
{
    NERO_CD_STAMP stamp = std::exchange(m_importedStamp, nullptr);
    if (!stamp || !IsLibraryLoaded())
        return;
    try {
        g_NeroApi.NeroFreeCDStamp(stamp);
    } catch (const std::exception &error) {
        qWarning() << error.what();
    }
}

void TBurnFunctionality::FreeDiscInfo() noexcept
{
    m_discInfo.reset();
    m_vmsInfo.reset();
}

void TBurnFunctionality::FreeDriveList()
{
    NeroMemDeleter{}(std::exchange(m_driveList, nullptr));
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
    // A recorder is the same one only with the same name and device path: two drives of one
    // model differ by their path alone.
    const bool hadSelection = m_selectedRecorder != nullptr;
    const QString selectedName = hadSelection ? m_selectedRecorder->Name : QString();
    const QString selectedPath = hadSelection ? m_selectedRecorder->DevicePath : QString();
    m_selectedRecorder = nullptr;
    m_cdRecorders.clear();
    m_dvdRecorders.clear();
    m_allRecorders.clear();
    FreeDriveList();

    const int medium = m_host ? m_host->CurrentProjectMedium() : -1;
    Guarded([&] {
        m_driveList = g_NeroApi.NeroGetAvailableDrivesEx(medium >= 0 ? DriveListMask(medium) : kDriveMaskCD, nullptr);
    });
    for (DWORD k = 0; m_driveList && k < m_driveList->nsdisNumDevInfos; ++k) {
        const NERO_SCSI_DEVICE_INFO &entry = m_driveList->nsdisDevInfos[k];
        if (entry.nsdiDevType != NEA_SCSI_DEVTYPE_WORM)
            continue;
        auto device = std::make_unique<TDevice>();
        device->Name =
            QString::fromUtf8(entry.nsdiDeviceName, qstrnlen(entry.nsdiDeviceName, sizeof entry.nsdiDeviceName));
        device->DevicePath =
            QString::fromUtf8(entry.nsdiDevicePath, qstrnlen(entry.nsdiDevicePath, sizeof entry.nsdiDevicePath));
        device->Caption = device->DevicePath.isEmpty()
                              ? device->Name
                              : QStringLiteral("%1 (%2)").arg(device->Name, device->DevicePath);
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
        if (hadSelection && !m_selectedRecorder && device->Name == selectedName && device->DevicePath == selectedPath)
            m_selectedRecorder = device.get();
        m_allRecorders.push_back(std::move(device));
    }

    // The handle addresses the recorder it was opened for: when that one went away, so do the
    // handle and the selection, and the user hears that no recorder is chosen.
    if (hadSelection && !m_selectedRecorder) {
        CloseDevice();
        FreeDiscInfo();
        m_lastDriveStatus = -1;
        ShowStatus(dsNoRecorder);
    }

    if (medium >= 0) {
        for (int i = 0; i < RecorderCount(); ++i)
            FillSpeeds(i);
        if (m_host)
            m_host->RefreshRecorderViews();
    }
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

void TBurnFunctionality::PumpEvents()
{
    // The library calls back every few milliseconds while it works; the window's events (keys,
    // a screen reader's queries, Stop) run at most every 10 ms, which leaves the work its pace.
    // A screen reader asks several questions for every event it hears, one after the other,
    // each answered in a pass of the loop: the pass goes on while questions are waiting (up to
    // a few ms), else each would wait for the next callback. Entries into the engine meanwhile
    // are refused (Busy).
    static QElapsedTimer last;
    if (last.isValid() && last.elapsed() < 10)
        return;
    last.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

BOOL TBurnFunctionality::IdleCallback(void *userData)
{
    PumpEvents();
    auto *self = static_cast<TBurnFunctionality *>(userData);
    return (self && self->m_abortFlag) || StopRequested() ? TRUE : FALSE;
}

void TBurnFunctionality::DriveChangeCallback(void *)
{
    // Called from inside the library: nothing may unwind through it.
    if (!s_instance)
        return;
    try {
        s_instance->ListRecorders();
        // With a project, ListRecorders has refreshed the views already.
        if (s_instance->m_host && s_instance->m_host->CurrentProjectMedium() < 0)
            s_instance->m_host->RefreshRecorderViews();
    } catch (const std::exception &error) {
        qWarning() << error.what();
    }
}

} // namespace quenda::engine
