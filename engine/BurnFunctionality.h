// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnHost.h"
#include "NeroAPI.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace quenda::model {
class TDataProject;
class TFileInfo;
} // namespace quenda::model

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

    // ---- Burning, sessions and erasing (BurnJob.cpp, BurnCallbacks.cpp, SessionImport.cpp,
    // Erase.cpp) ----
    void SetBurnView(IBurnView *view) { m_burnView = view; }
    void SetBurnHost(IBurnHost *host) { m_burnHost = host; }
    IBurnHost *BurnHost() const { return m_burnHost; }
    void SetDialogs(IEngineDialogs *dialogs) { m_dialogs = dialogs; }
    IEngineDialogs *Dialogs() const { return m_dialogs; }
    // True while a burn, an erase or a session operation runs; every entry point below refuses to
    // start another one meanwhile (the idle callback lets the window's events run).
    bool Busy() const { return m_busy; }
    // A running burn or erase has ended (successfully or not).
    void SetFinishedHandler(std::function<void()> handler) { m_finished = std::move(handler); }

    // Burns the current data project; false when it failed, was refused or was cancelled.
    bool BurnData();
    // Burns the image file set by SetImagePath.
    bool BurnImage();
    bool OpenProjectDisc();
    bool ContinueSession();
    void OfferSessionImport();
    void ReimportWrittenSession();
    // " Benutzerabbruch." and the other reasons of a burn result; empty for others.
    static QString ResultText(int result);
    // The last NeroBurn result of the last burn (0 after success).
    int LastBurnResult() const { return m_lastBurnResult; }
    // The signature of an imported tree: names, sizes and times, depth first.
    static QString SessionSignature(const NERO_ISO_ITEM *first);

    // Erases the disc in device (mode index 0 quick, 1 entire); true when the library erased it.
    bool EraseMedium(TDevice *device, int modeIndex, bool noEject);

    // ---- From the recorder and media work; PendingFromMediaWork.cpp stands in until it is
    // merged ----
    bool RecorderPresent();
    bool WaitForDisc();
    bool DiscSuitsProject(const NERO_CD_INFO *info) const;
    void ForgetDisc();
    void SetSpeed(int value) { m_speed = value; }
    int Speed() const { return m_speed; }
    void SetImageCopies(int value) { m_imageCopies = value; }
    void SetImageVerify(bool value) { m_imageVerify = value; }
    void SetImagePath(const QString &value) { m_imagePath = value; }
    void SetImageMedium(int medium) { m_imageMediaMask = medium == mtDVD ? kDriveMaskDVD : kDriveMaskCD; }
    // ---- end of the media work's part ----

private:
    // Burn callbacks (BurnCallbacks.cpp).
    static BOOL ProgressCallback(void *userData, DWORD percent);
    static BOOL AbortedCallback(void *userData);
    static void AddLogLineCallback(void *userData, NERO_TEXT_TYPE type, const char *text);
    static void SetPhaseCallback(void *userData, const char *text);
    static void DisableAbortCallback(void *userData, BOOL enabled);
    static void SetMajorPhaseCallback(void *userData, NERO_MAJOR_PHASE phase, void *reserved);
    NeroUserDlgInOut HandleUserDialog(NeroUserDlgInOut type, void *data);
    void WritingDone();
    // Burn job helpers (BurnJob.cpp).
    bool BuildItemTree(model::TFileInfo &root, int *added);
    DWORD SpeedArgument() const;
    bool RunCopies(NERO_CD_FORMAT format, const void *description, DWORD flags, int copies, bool countBurn);
    void ReportBurnFailure(int result);
    void EndRun();
    // Session helpers (SessionImport.cpp).
    bool ReadSessions(NERO_CD_INFO **info, int *sessions, DWORD *flags);
    void AttachImportedItems(model::TFileInfo &node, NERO_ISO_ITEM *tree);
    void AddImportedItems(model::TFileInfo &folder, const NERO_ISO_ITEM *first);
    void FreeStamp();
    // Erasing (Erase.cpp); also runs inside a burn when the library asks for it.
    bool RunErase(TDevice *device, int modeIndex, bool noEject);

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

    // Burning, sessions and erasing.
    IBurnView *m_burnView = nullptr;
    IBurnHost *m_burnHost = nullptr;
    IEngineDialogs *m_dialogs = nullptr;
    std::function<void()> m_finished;
    bool m_busy = false;
    bool m_burning = false;
    bool m_writeDone = false;                  // the library reported the data written during the current copy
    NERO_ISO_ITEM *m_itemListHead = nullptr;   // the tree being built; its items belong to the nodes
    std::vector<NERO_ISO_ITEM *> m_builtItems; // items made for local entries, freed after the burn
    int m_lastBurnResult = 0;
    int m_missingFiles = 0;
    // From the media work.
    int m_speed = -1;
    int m_imageCopies = 1;
    bool m_imageVerify = false;
    QString m_imagePath;
    NERO_MEDIA_TYPE m_imageMediaMask = kDriveMaskCD;
};

} // namespace quenda::engine
