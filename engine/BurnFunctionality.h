// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "NeroAPI.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace quenda::engine {

// One recorder as the library lists it.
class TDevice
{
public:
    QString Name;
    QString Caption;
    bool IsDvdRecorder = false;
    bool IsCdRecorder = false;
    bool IsImageRecorder = false;
    QStringList Speeds;  // "48x (7.200 KB/s)", fastest first
    int DriveIndex = -1; // entry in the library's current drive list
};

// Media kinds of a project and the library masks that belong to them.
enum TMediumType : int
{
    mtCD = 0,
    mtDVD = 1
};
inline constexpr NERO_MEDIA_TYPE kDriveMaskCD = MEDIA_CD;
inline constexpr NERO_MEDIA_TYPE kDriveMaskDVD = MEDIA_DVD_ANY; // 28
NERO_MEDIA_TYPE DriveListMask(int medium);

// What the engine needs of the windows; the main window implements it, tests fake it.
class IEngineHost
{
public:
    virtual ~IEngineHost() = default;
    // Ends the message loop (also when asked before it runs).
    virtual void RequestTermination() = 0;
    // The recorder lists changed: refresh every recorder choice on screen.
    virtual void RefreshRecorderViews() = 0;
    // Medium of the current project (mtCD/mtDVD), or -1 when there is no project.
    virtual int CurrentProjectMedium() const = 0;
};

// "48x (7.200 KB/s)" for 7200 KB/s at a base speed of 150 KB/s.
QString SpeedText(unsigned kbPerSecond, unsigned baseSpeed);

// The disc engine: the one owner of the recording library's state.
class TBurnFunctionality
{
public:
    explicit TBurnFunctionality(IEngineHost *host);
    ~TBurnFunctionality();
    TBurnFunctionality(const TBurnFunctionality &) = delete;
    TBurnFunctionality &operator=(const TBurnFunctionality &) = delete;

    // Connects and initialises the library; on failure tells the user and asks the host to end
    // the program. Returns whether the library is usable.
    bool Initialize();
    // Releases everything that exists, in order, and unloads the library.
    void Finalize();
    bool IsInitialized() const { return m_initialized; }

    void ListRecorders();
    void FillSpeeds(int index);
    void ReadDriveList(int medium);

    int RecorderCount() const { return static_cast<int>(m_allRecorders.size()); }
    TDevice *Recorder(int index) const;
    int MediumRecorderCount(int medium) const;
    TDevice *MediumRecorder(int medium, int index) const;
    int IndexOfMediumRecorder(int medium, const TDevice *device) const;
    int SelectedRecorderIndex() const;
    TDevice *SelectedRecorder() const { return m_selectedRecorder; }
    // Makes a recorder current and opens it (nothing happens when it is current already).
    void SelectRecorder(TDevice *device);
    NERO_DEVICEHANDLE DeviceHandle() const { return m_deviceHandle; }
    bool CanWriteDao(int driveIndex) const;

    bool AbortFlag() const { return m_abortFlag; }
    void SetAbortFlag(bool value) { m_abortFlag = value; }

    const NERO_SETTINGS *Settings() const { return m_settings.get(); }
    const NERO_PROGRESS &Progress() const { return m_progress; }

private:
    static BOOL IdleCallback(void *userData);
    static NeroUserDlgInOut UserDialogCallback(void *userData, NeroUserDlgInOut type, void *data);
    static void DriveChangeCallback(void *userData);
    void FreeDriveList();
    const NERO_SCSI_DEVICE_INFO *DriveEntry(int driveIndex) const;

    IEngineHost *m_host;
    bool m_initialized = false;
    bool m_driveCallbackRegistered = false;
    bool m_abortFlag = false;
    std::unique_ptr<NERO_SETTINGS> m_settings;
    NERO_PROGRESS m_progress{};
    NERO_DEVICEHANDLE m_deviceHandle = nullptr;
    NERO_SCSI_DEVICE_INFOS *m_driveList = nullptr; // library memory (NeroFreeMem)
    NERO_CD_INFO *m_discInfo = nullptr;            // library memory (NeroFreeMem)
    CNeroIsoTrack *m_isoTrack = nullptr;
    NERO_CD_STAMP m_importedStamp = nullptr;
    bool m_continueSession = false;
    int m_lastDriveStatus = -1;
    std::unique_ptr<NERO_WRITE_CD> m_writeDescription;
    std::vector<std::unique_ptr<TDevice>> m_allRecorders; // owns the devices
    std::vector<TDevice *> m_cdRecorders;
    std::vector<TDevice *> m_dvdRecorders;
    TDevice *m_selectedRecorder = nullptr;
};

} // namespace quenda::engine
