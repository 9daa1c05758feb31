// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnHost.h"
#include "NeroAPI.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace quenda::model {
class TDataProject;
class TFileInfo;
} // namespace quenda::model
class QEventLoop;

namespace quenda::engine {

// One recorder as the library lists it.
class TDevice
{
public:
    QString Name;
    QString Caption;
    QString DevicePath; // with Name, tells two drives of one model apart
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
// The disc types that suit a project of the medium (DVD-RAM does not).
inline constexpr NERO_MEDIA_TYPE kSuitMaskCD = MEDIA_CD;
inline constexpr NERO_MEDIA_TYPE kSuitMaskDVD = MEDIA_DVD_M | MEDIA_DVD_P; // 12
NERO_MEDIA_TYPE SuitabilityMask(int medium);

// Disc status codes shown in the editor's disc status field.
enum TDiscStatus : int
{
    dsSuitable = 0,
    dsUnsuitable = 1,
    dsNoDisc = 2,
    dsTrayOpen = 3,
    dsNoRecorder = 4,
    dsReading = 5,
    dsImageRecorder = 6
};
// The text of a status code; code 0 names the free megabytes.
QString DiscStatusText(int code, int freeMegabytes);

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

    // --- Disc status and waiting for a disc
    // Shows a disc status code in the editor (remembered while no editor exists; -1 shows the
    // remembered one). The text comes from TBurnFunctionality::DiscStatusText.
    virtual void ShowDiscStatus(int code) { (void)code; }
    // The start frame is shown (a recorder chosen there does not start the status poll).
    virtual bool StartFrameShown() const { return false; }
    // The waiting window: shown (replacing one that is shown) with a text, and closed. Its
    // "&Abbrechen" calls TBurnFunctionality::CancelWaitForDisc.
    virtual void ShowWaitingWindow(const QString &text) { (void)text; }
    virtual void CloseWaitingWindow() {}
};

// "48x (7.200 KB/s)" for 7200 KB/s at a base speed of 150 KB/s.
QString SpeedText(unsigned kbPerSecond, unsigned baseSpeed);
// Free blocks as megabytes, rounded to the nearest, a tie going to the even number.
int BlocksToMegabytes(quint64 blocks);

// Memory the library hands out and takes back with NeroFreeMem.
struct NeroMemDeleter
{
    void operator()(void *memory) const noexcept;
};
template <typename T> using NeroMemPtr = std::unique_ptr<T, NeroMemDeleter>;

// The disc engine: the one owner of the recording library's state.
class TBurnFunctionality
{
public:
    explicit TBurnFunctionality(IEngineHost *host);
    ~TBurnFunctionality();
    TBurnFunctionality(const TBurnFunctionality &) = delete;
    TBurnFunctionality &operator=(const TBurnFunctionality &) = delete;

    // Connects and initialises the library; on failure (also a function the library lacks)
    // tells the user and asks the host to end the program. Returns whether the library is usable.
    bool Initialize();
    // Releases everything that exists, in order, and unloads the library. Never throws.
    void Finalize() noexcept;
    bool IsInitialized() const { return m_initialized; }

    void ListRecorders();
    void FillSpeeds(int index);

    int RecorderCount() const { return static_cast<int>(m_allRecorders.size()); }
    TDevice *Recorder(int index) const;
    int MediumRecorderCount(int medium) const;
    TDevice *MediumRecorder(int medium, int index) const;
    int IndexOfMediumRecorder(int medium, const TDevice *device) const;
    int SelectedRecorderIndex() const;
    TDevice *SelectedRecorder() const { return m_selectedRecorder; }
    NERO_DEVICEHANDLE DeviceHandle() const { return m_deviceHandle; }

    bool AbortFlag() const { return m_abortFlag; }
    void SetAbortFlag(bool value) { m_abortFlag = value; }
    // Stops the running burn for a reason of the host's (a wait that ran out): the failure then
    // names it instead of a user abort.
    void AbortWithReason(const QString &reason)
    {
        m_abortFlag = true;
        m_abortReason = reason;
    }
    // A stop from outside the event loop, as "&Stop" does it: the library sees it through the
    // abort callback, questions get their safe answer and no erase starts. Async-signal-safe (a
    // signal handler calls it); it holds for the rest of the process.
    static void RequestStop() noexcept;
    static bool StopRequested() noexcept;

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

    // --- Recorders and media
    // Makes a recorder current and opens it; nothing happens when it is current already. False
    // when it could not be opened (then no recorder is selected), and while Busy().
    bool SelectRecorder(TDevice *device, bool keepWatchingOff = false);
    // Whether the selected recorder is still attached (tells the user when not).
    bool RecorderPresent();
    // Re-reads the drive list for a medium (or the project's) and rebuilds the speed texts.
    void ReadDriveList(int medium);
    void RefreshSpeeds();
    bool CanWriteDao(int driveIndex) const;
    bool DiscSuitsProject(const NERO_CD_INFO *info) const;
    int FreeMegabytes() const;
    // Stops the status poll and forgets the imported-session stamp and the disc information.
    void ForgetDisc();
    // Reads the disc (and session) information of the selected recorder anew; false when the
    // library gives none.
    bool ReadDiscInfo();
    bool ReadVmsInfo();
    const NERO_CD_INFO *DiscInfo() const { return m_discInfo.get(); }
    const NERO_VMS_INFO *VmsInfo() const { return m_vmsInfo.get(); }
    QString DiscStatusText(int code) const;

    void SetSpeed(int value) { m_speed = value; }
    int Speed() const { return m_speed; } // -1: maximum
    void SetImageCopies(int copies) { m_imageCopies = copies; }
    void SetImageVerify(bool verify) { m_imageVerify = verify; }
    void SetImagePath(const QString &path) { m_imagePath = path; }
    void SetImageMedium(int medium) { m_imageMediaMask = DriveListMask(medium); }
    int ImageCopies() const { return m_imageCopies; }
    bool ImageVerify() const { return m_imageVerify; }
    QString ImagePath() const { return m_imagePath; }
    NERO_MEDIA_TYPE ImageMediaMask() const { return m_imageMediaMask; }

    // --- Watching the recorder and its disc
    void ResetWatching();
    void StartExpressWatching();
    void RestartWatching();
    // continueSession: the continuation of a multisession disc, run when the project
    // continues one (its failure is this call's).
    bool StartProfessionalWatching(const std::function<bool()> &continueSession = {});
    // One tick of the status poll (its timer runs every 500 ms while watching).
    void PollDriveStatus();
    void StartStatusTimer() { m_statusTimer.start(); }
    void StopStatusTimer() { m_statusTimer.stop(); }
    bool StatusTimerActive() const { return m_statusTimer.isActive(); }
    bool IsExpress() const { return m_express; }
    // Offered a session import when a suitable disc appears in express mode and none is imported.
    void SetSessionImportOffer(std::function<void()> offer) { m_offerSessionImport = std::move(offer); }
    // Waits, inside the event loop, until a disc that suits the project is ready or the user
    // cancels; true for a suitable disc.
    bool WaitForDisc();
    void PollWaitForDisc();
    void CancelWaitForDisc();
    bool IsWaitingForDisc() const { return m_waitLoop != nullptr; }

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
    struct TBuiltItems
    {
        int items = 0;
        int files = 0;         // files from the user's sources
        int importedFiles = 0; // files of an earlier session on the disc
    };
    bool BuildItemTree(model::TFileInfo &root, TBuiltItems *built);
    bool NothingToBurn(const TBuiltItems &built);
    DWORD SpeedArgument() const;
    bool RunCopies(NERO_CD_FORMAT format, const void *description, DWORD flags, int copies, bool countBurn);
    void ReportBurnFailure(int result);
    void EndRun();
    // Session helpers (SessionImport.cpp).
    // The disc's info, null when it cannot be read; virtual multisession media count their
    // sessions themselves and add their import flag.
    NeroMemPtr<NERO_CD_INFO> ReadSessions(int *sessions, DWORD *flags);
    void AttachImportedItems(model::TFileInfo &node, NERO_ISO_ITEM *tree);
    void AddImportedItems(model::TFileInfo &folder, const NERO_ISO_ITEM *first);
    void FreeStamp();
    // Erasing (Erase.cpp); also runs inside a burn when the library asks for it.
    bool RunErase(TDevice *device, int modeIndex, bool noEject);

    static BOOL IdleCallback(void *userData);
    // Lets the window's events run, throttled (the idle and progress callbacks).
    static void PumpEvents();
    static NeroUserDlgInOut UserDialogCallback(void *userData, NeroUserDlgInOut type, void *data);
    static void DriveChangeCallback(void *userData);
    void FreeDriveList();
    void CloseDevice() noexcept;
    void FreeDiscInfo() noexcept;
    void FreeImportedStamp() noexcept;
    const NERO_SCSI_DEVICE_INFO *DriveEntry(int driveIndex) const;
    void ShowStatus(int code);
    void EndWait();
    // Runs library calls; a function the library lacks is reported to the user and is false.
    template <typename Call> bool Guarded(Call &&call);
    void ReportLibraryFault(const std::exception &error);

    IEngineHost *m_host;
    bool m_initialized = false;
    bool m_driveCallbackRegistered = false;
    bool m_abortFlag = false;
    QString m_abortReason;
    std::unique_ptr<NERO_SETTINGS> m_settings;
    NERO_PROGRESS m_progress{};
    NERO_DEVICEHANDLE m_deviceHandle = nullptr;
    NERO_SCSI_DEVICE_INFOS *m_driveList = nullptr; // library memory (NeroFreeMem)
    CNeroIsoTrack *m_isoTrack = nullptr;
    NERO_CD_STAMP m_importedStamp = nullptr;
    bool m_continueSession = false;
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
    QStringList m_unusableFiles; // sources that are there but cannot be burnt, one sentence each
    // --- Recorders and media
    NeroMemPtr<NERO_CD_INFO> m_discInfo;
    NeroMemPtr<NERO_VMS_INFO> m_vmsInfo;
    int m_speed = -1;
    int m_imageCopies = 1;
    bool m_imageVerify = false;
    QString m_imagePath;
    NERO_MEDIA_TYPE m_imageMediaMask = kDriveMaskCD;

    // --- Watching the recorder and its disc
    QTimer m_statusTimer;
    QTimer m_waitTimer;
    bool m_express = false;
    bool m_refreshNeeded = true;
    int m_lastDriveStatus = -1;
    int m_lastMedium = -1;
    QString m_lastRecorderName;
    int m_driveStatus = -1;
    int m_waitStatus = -1;
    int m_previousWaitStatus = -1;
    bool m_waitSucceeded = false;
    bool m_waitCancelled = false;
    QEventLoop *m_waitLoop = nullptr;
    std::function<void()> m_offerSessionImport;
};

template <typename Call> bool TBurnFunctionality::Guarded(Call &&call)
{
    try {
        call();
        return true;
    } catch (const std::exception &error) {
        ReportLibraryFault(error);
        return false;
    }
}

} // namespace quenda::engine
