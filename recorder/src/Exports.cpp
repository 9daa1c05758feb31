// SPDX-License-Identifier: GPL-2.0-or-later
// The C interface: argument and handle checks in front of the library's parts. No export
// trusts a pointer it did not hand out; unknown handles are refused with a log line.
#include "BurnJob.h"
#include "Drives.h"
#include "Engine.h"
#include "ImageFile.h"
#include "Items.h"
#include "Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

using namespace quenda::rec;

namespace {

std::mutex g_mutex; // guards everything below
std::set<NeroDevice *> g_devices;
std::set<NeroIsoTrack *> g_tracks;
std::set<CdStamp *> g_stamps;
const NERO_SETTINGS *g_settings = nullptr;
bool g_initialised = false;
std::vector<std::pair<NERO_DRIVECHANGE_CALLBACK, void *>> g_driveCallbacks;
std::string g_driveSignature;
bool g_haveSignature = false;
std::atomic<int> g_burning{0};

template <class T> bool Known(const std::set<T *> &set, const void *handle)
{
    std::lock_guard lock(g_mutex);
    return handle && set.count(static_cast<T *>(const_cast<void *>(handle))) != 0;
}

NeroDevice *Device(NERO_DEVICEHANDLE handle, const char *function)
{
    if (Known(g_devices, handle))
        return handle;
    Log::Error(std::string(function) + ": ungültiges Gerätehandle.");
    return nullptr;
}

// Calls the drive-change callbacks when the set of recorders differs from the last one seen,
// on the calling thread and with no lock held (the callbacks call back into the library).
void NoticeDriveChanges(const std::vector<Recorder> &recorders, bool notify)
{
    std::string signature = RecorderSignature(recorders);
    std::vector<std::pair<NERO_DRIVECHANGE_CALLBACK, void *>> callbacks;
    {
        std::lock_guard lock(g_mutex);
        bool changed = g_haveSignature && signature != g_driveSignature;
        g_driveSignature = signature;
        g_haveSignature = true;
        if (!changed || !notify)
            return;
        callbacks = g_driveCallbacks;
    }
    Log::Info("Die Liste der Rekorder hat sich geändert.");
    for (auto &[callback, data] : callbacks)
        callback(data);
}

NERO_CD_INFO *MakeCdInfo(const engine::MediumInfo &medium)
{
    size_t tracks = medium.sessions.size();
    size_t size = sizeof(NERO_CD_INFO) + (tracks > 1 ? tracks - 1 : 0) * sizeof(NERO_TRACK_INFO);
    auto *info = static_cast<NERO_CD_INFO *>(std::calloc(1, size));
    if (!info)
        return nullptr;
    info->ncdiFreeCapacityInBlocks = medium.closed ? 0 : medium.freeBlocks;
    info->ncdiIsWriteable = (medium.blank || medium.appendable) && medium.freeBlocks > 0 ? TRUE : FALSE;
    info->ncdiMediaType = medium.mediaType;
    info->ncdiMediumFlags =
        (medium.randomAccess ? NCDIMF_VIRTUALMULTISESSION : 0) | (medium.closed ? NCDIMF_FINALIZED : 0);
    info->ncdiTotalCapacity = medium.totalBlocks;
    std::strncpy(info->ncdiMediumName, medium.profileName.c_str(), sizeof info->ncdiMediumName - 1);
    info->ncdiNumTracks = static_cast<DWORD>(tracks);
    for (size_t i = 0; i < tracks; ++i) {
        const engine::SessionEntry &session = medium.sessions[i];
        NERO_TRACK_INFO &track = info->ncdiTrackInfos[i];
        track.ntiSessionNumber = static_cast<DWORD>(session.number);
        track.ntiTrackNumber = static_cast<DWORD>(i + 1);
        track.ntiTrackType = NTT_DATA;
        track.ntiTrackStartBlk = session.start;
        track.ntiTrackLengthInBlks = session.blocks;
        std::strncpy(track.ntiVolumeName, session.volumeName.c_str(), sizeof track.ntiVolumeName - 1);
    }
    return info;
}

bool ReadMediumOf(NeroDevice *device, engine::MediumInfo *medium)
{
    if (device->recorder.kind == RecorderKind::Image)
        return false;
    NERO_DRIVESTATUS_RESULT status = DriveStatus(device->recorder);
    if (status != NDR_READY)
        return false;
    std::string error;
    if (!engine::ReadMedium(device->recorder, medium, &error)) {
        Log::Error(error);
        return false;
    }
    return medium->present;
}

NERO_ISO_ITEM *Import(NERO_DEVICEHANDLE handle, DWORD trackNumber, NERO_CD_STAMP *stampOut, DWORD flags,
                      NERO_IMPORT_DATA_TRACK_INFO *info, NERO_IMPORT_DATA_TRACK_RESULT *result, const char *function)
{
    auto setResult = [&](NERO_IMPORT_DATA_TRACK_RESULT value) {
        if (result)
            *result = value;
    };
    NeroDevice *device = Device(handle, function);
    if (!device) {
        setResult(NIDTR_DRIVE_ERROR);
        return nullptr;
    }
    engine::MediumInfo medium;
    if (!ReadMediumOf(device, &medium)) {
        Log::Error("Im Rekorder \"" + device->recorder.name + "\" liegt kein lesbarer Datenträger.");
        setResult(NIDTR_DRIVE_ERROR);
        return nullptr;
    }
    // Tracks and sessions are counted from 0 here, one track per session.
    if (trackNumber >= medium.sessions.size()) {
        Log::Error("Der Datenträger hat keinen Track " + std::to_string(trackNumber + 1) + ".");
        setResult(NIDTR_INVALID_TRACKNUMBER);
        return nullptr;
    }
    // ISO only when that alone is asked for; a UDF disc otherwise shows its UDF tree.
    const bool preferUdf = (flags & NIITEF_IMPORT_UDF) != 0 || (flags & NIITEF_IMPORT_ISO_ONLY) == 0;
    auto stamp = std::make_unique<CdStamp>();
    std::string error;
    NERO_ISO_ITEM *items =
        engine::ImportSession(device->recorder, static_cast<int>(trackNumber) + 1, preferUdf, stamp.get(), &error);
    if (!items) {
        Log::Error(error);
        setResult(NIDTR_INVALID_FS);
        return nullptr;
    }
    Log::Info("Session " + std::to_string(trackNumber + 1) + " (\"" + stamp->volumeName + "\") wurde importiert.");
    if (info) {
        std::memset(info->nidtiVolumeName, 0, sizeof info->nidtiVolumeName);
        std::strncpy(info->nidtiVolumeName, stamp->volumeName.c_str(), sizeof info->nidtiVolumeName - 1);
    }
    if (stampOut) {
        std::lock_guard lock(g_mutex);
        g_stamps.insert(stamp.get());
        *stampOut = stamp.release();
    }
    setResult(NIDTR_NO_ERROR);
    return items;
}

std::string MediaName(NERO_MEDIA_TYPE media, BOOL recordable)
{
    bool rw = (media & MEDIA_REWRITABLE) != 0;
    if (media & MEDIA_CD)
        return rw ? "CD-RW" : (recordable ? "CD-R" : "CD-ROM");
    if (media & MEDIA_DVD_P)
        return rw ? "DVD+RW" : (recordable ? "DVD+R" : "DVD-ROM");
    if (media & MEDIA_DVD_M)
        return rw ? "DVD-RW" : (recordable ? "DVD-R" : "DVD-ROM");
    if (media & MEDIA_DVD_RAM)
        return "DVD-RAM";
    if (media & MEDIA_DDCD)
        return "DDCD";
    return "Unbekanntes Medium";
}

} // namespace

namespace quenda::rec {

char *DupForCaller(const std::string &text)
{
    auto *copy = static_cast<char *>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

Settings CurrentSettings()
{
    std::lock_guard lock(g_mutex);
    Settings settings;
    if (const NERO_SETTINGS *record = g_settings) {
        settings.record = record;
        settings.idle = reinterpret_cast<NERO_IDLE_CALLBACK>(record->nstIdle.ncCallbackFunction);
        settings.idleData = record->nstIdle.ncUserData;
        settings.userDialog = reinterpret_cast<NERO_USER_DIALOG>(record->nstUserDialog.ncCallbackFunction);
        settings.userDialogData = record->nstUserDialog.ncUserData;
        settings.overburn = record->nstEnableOverburn != FALSE;
        settings.overburnBlocks = record->nstOverburnSize;
    }
    return settings;
}

bool Initialised()
{
    std::lock_guard lock(g_mutex);
    return g_initialised;
}

NeroUserDlgInOut AskUser(NeroUserDlgInOut type, void *data)
{
    Settings settings = CurrentSettings();
    if (!settings.userDialog)
        return DLG_RETURN_NOT_HANDLED;
    return settings.userDialog(settings.userDialogData, type, data);
}

bool IdleWantsStop()
{
    Settings settings = CurrentSettings();
    return settings.idle && settings.idle(settings.idleData) != FALSE;
}

} // namespace quenda::rec

extern "C" {

void NeroFreeMem(void *pMem)
{
    std::free(pMem);
}

char *NeroGetLastError(void)
{
    return DupForCaller(Log::LastError());
}

char *NeroGetErrorLog(void)
{
    return DupForCaller(Log::Text());
}

char *NeroGetLastErrors(int, DWORD, void *)
{
    return DupForCaller(Log::Text());
}

void NeroClearErrors(void)
{
    Log::Clear();
}

BOOL NeroGetAPIVersionEx(WORD *majHi, WORD *majLo, WORD *minHi, WORD *minLo, void *)
{
    if (majHi)
        *majHi = NEROAPI_VERSION_MAJOR;
    if (majLo)
        *majLo = NEROAPI_VERSION_MINOR;
    if (minHi)
        *minHi = NEROAPI_VERSION_RELEASE;
    if (minLo)
        *minLo = NEROAPI_VERSION_BUILD;
    return TRUE;
}

BOOL NeroSetExpectedAPIVersionEx(WORD majHi, WORD majLo, WORD minHi, WORD minLo, char *)
{
    // Callers written against this version or an older 6.x one are served.
    auto key = [](int a, int b, int c, int d) { return ((a * 100 + b) * 100 + c) * 1000 + d; };
    bool ok = majHi == NEROAPI_VERSION_MAJOR &&
              key(majHi, majLo, minHi, minLo) <=
                  key(NEROAPI_VERSION_MAJOR, NEROAPI_VERSION_MINOR, NEROAPI_VERSION_RELEASE, NEROAPI_VERSION_BUILD);
    if (!ok)
        Log::Error("Die erwartete Version " + std::to_string(majHi) + "." + std::to_string(majLo) + "." +
                   std::to_string(minHi) + "." + std::to_string(minLo) +
                   " wird von dieser Brennbibliothek (6.3.1.4) "
                   "nicht unterstützt.");
    return ok ? TRUE : FALSE;
}

DWORD NeroGetAPIVersion(void)
{
    return NEROAPI_VERSION_MAJOR * 1000 + NEROAPI_VERSION_MINOR * 100 + NEROAPI_VERSION_RELEASE * 10 +
           NEROAPI_VERSION_BUILD;
}

BOOL NeroSetExpectedAPIVersion(DWORD version)
{
    return version >= 6000 && version <= NeroGetAPIVersion() ? TRUE : FALSE;
}

NEROAPI_INIT_ERROR NeroInit(const NERO_SETTINGS *pSettings, const char *)
{
    if (!pSettings) {
        Log::Error("NeroInit: es wurden keine Einstellungen übergeben.");
        return NEROAPI_INIT_INVALID_ARGS;
    }
    {
        std::lock_guard lock(g_mutex);
        if (g_initialised)
            return NEROAPI_INIT_ALREADY_INITIALISED;
    }
    engine::Initialise();
    std::lock_guard lock(g_mutex);
    g_settings = pSettings;
    g_initialised = true;
    Log::Info("Die Brennbibliothek wurde gestartet (Version 6.3.1.4).");
    return NEROAPI_INIT_OK;
}

void NeroDone(void)
{
    {
        std::lock_guard lock(g_mutex);
        if (!g_initialised)
            return;
        g_initialised = false;
        g_settings = nullptr;
    }
    engine::Shutdown();
    Log::Info("Die Brennbibliothek wurde beendet.");
}

int NeroSetOption(int option, void *)
{
    Log::Warning("NeroSetOption: die Option " + std::to_string(option) + " wird nicht unterstützt.");
    return -1;
}

NERO_SCSI_DEVICE_INFOS *NeroGetAvailableDrivesEx(NERO_MEDIA_TYPE mediaType, void *)
{
    std::vector<Recorder> recorders = CurrentRecorders();
    NoticeDriveChanges(recorders, false);
    size_t count = recorders.size();
    size_t size = sizeof(NERO_SCSI_DEVICE_INFOS) + (count > 1 ? count - 1 : 0) * sizeof(NERO_SCSI_DEVICE_INFO);
    auto *infos = static_cast<NERO_SCSI_DEVICE_INFOS *>(std::calloc(1, size));
    if (!infos)
        return nullptr;
    infos->nsdisNumDevInfos = static_cast<DWORD>(count);
    for (size_t i = 0; i < count; ++i)
        FillDeviceInfo(recorders[i], mediaType, &infos->nsdisDevInfos[i]);
    return infos;
}

char *NeroGetTypeNameOfMedia(NERO_MEDIA_TYPE media, BOOL recordable)
{
    return DupForCaller(MediaName(media, recordable));
}

NERO_DEVICEHANDLE NeroOpenDevice(const NERO_SCSI_DEVICE_INFO *pDevInfo)
{
    if (!pDevInfo) {
        Log::Error("NeroOpenDevice: es wurde kein Rekorder angegeben.");
        return nullptr;
    }
    std::string name(pDevInfo->nsdiDeviceName, strnlen(pDevInfo->nsdiDeviceName, sizeof pDevInfo->nsdiDeviceName));
    std::string path(pDevInfo->nsdiDevicePath, strnlen(pDevInfo->nsdiDevicePath, sizeof pDevInfo->nsdiDevicePath));
    bool image = (pDevInfo->nsdiCapabilities & NSDI_IMAGE_RECORDER) != 0;
    std::vector<Recorder> candidates = CurrentRecorders();
    // A virtual recorder whose file is missing right now can still be opened: it waits for it.
    for (Recorder &recorder : ConfiguredVirtualRecorders())
        candidates.push_back(std::move(recorder));
    for (const Recorder &recorder : candidates) {
        bool match = image ? recorder.kind == RecorderKind::Image
                           : recorder.kind != RecorderKind::Image && recorder.path == path && recorder.name == name;
        if (!match)
            continue;
        auto device = std::make_unique<NeroDevice>();
        device->recorder = recorder;
        std::lock_guard lock(g_mutex);
        g_devices.insert(device.get());
        return device.release();
    }
    Log::Error("Der Rekorder \"" + name + "\" (" + path + ") ist nicht vorhanden.");
    return nullptr;
}

void NeroCloseDevice(NERO_DEVICEHANDLE hDevice)
{
    std::lock_guard lock(g_mutex);
    if (hDevice && g_devices.erase(hDevice))
        delete hDevice;
}

NERO_SPEED_INFOS *NeroGetAvailableSpeeds(NERO_DEVICEHANDLE hDevice, int, NERO_MEDIA_TYPE media, void *)
{
    NeroDevice *device = Device(hDevice, "NeroGetAvailableSpeeds");
    if (!device)
        return nullptr;
    NERO_SCSI_DEVICE_INFO info;
    FillDeviceInfo(device->recorder, media, &info);
    auto *speeds = static_cast<NERO_SPEED_INFOS *>(std::malloc(sizeof(NERO_SPEED_INFOS)));
    if (speeds)
        *speeds = info.nsdiWriteSpeeds;
    return speeds;
}

int NeroSetDeviceOption(NERO_DEVICEHANDLE, int, void *)
{
    return -1;
}

void *NeroGetDeviceOption(NERO_DEVICEHANDLE, int, void *)
{
    return nullptr;
}

NERO_CD_INFO *NeroGetCDInfo(NERO_DEVICEHANDLE hDevice, DWORD)
{
    NeroDevice *device = Device(hDevice, "NeroGetCDInfo");
    if (!device)
        return nullptr;
    engine::MediumInfo medium;
    if (device->recorder.kind == RecorderKind::Image) {
        // The image recorder takes whatever the target file system holds.
        medium.present = medium.blank = true;
        medium.mediaType = MEDIA_CD | MEDIA_DVD_ANY;
        medium.profileName = "Image-Datei";
        int64_t free = FreeBytesFor(device->imagePath.empty() ? std::string("/tmp/x") : device->imagePath);
        medium.freeBlocks = medium.totalBlocks =
            static_cast<uint32_t>(std::clamp<int64_t>(free / 2048, 0, int64_t(UINT32_MAX)));
        return MakeCdInfo(medium);
    }
    if (!ReadMediumOf(device, &medium))
        return nullptr;
    return MakeCdInfo(medium);
}

NERO_CD_INFO *NeroGetDiscImageInfo(const char *imagePath, void *)
{
    if (!imagePath)
        return nullptr;
    std::string error;
    std::unique_ptr<ImageStream> stream = OpenImageFile(imagePath, &error);
    if (!stream) {
        Log::Error(error);
        return nullptr;
    }
    engine::MediumInfo medium;
    medium.present = medium.closed = true;
    medium.profileName = "Image-Datei";
    medium.totalBlocks = static_cast<uint32_t>(stream->size() / 2048);
    engine::SessionEntry session;
    session.number = 1;
    session.blocks = medium.totalBlocks;
    medium.sessions.push_back(session);
    return MakeCdInfo(medium);
}

NERO_ISO_ITEM *NeroCreateIsoItemOfSize(size_t itemSize)
{
    return NewItem(itemSize);
}

void NeroFreeIsoItem(NERO_ISO_ITEM *item)
{
    FreeItem(item);
}

void NeroFreeIsoItemTree(NERO_ISO_ITEM *item)
{
    FreeItemTree(item);
}

NERO_ISO_ITEM *NeroCopyIsoItem(const NERO_ISO_ITEM *item)
{
    return CopyItem(item);
}

CNeroIsoTrack *NeroCreateIsoTrackEx(NERO_ISO_ITEM *root, const char *name, DWORD flags)
{
    auto track = std::make_unique<NeroIsoTrack>();
    TrackOptions &options = track->options;
    options.volumeName = name ? name : "";
    options.udf = (flags & NCITEF_CREATE_UDF_FS) != 0;
    options.iso = (flags & NCITEF_CREATE_ISO_FS) != 0 || !options.udf;
    options.joliet = (flags & NCITEF_USE_JOLIET) != 0;
    options.relaxJoliet = (flags & NCITEF_RELAX_JOLIET) != 0;
    options.mode2 = (flags & NCITEF_USE_MODE2) != 0;
    std::string error;
    if (!SnapshotTree(root, track.get(), &error)) {
        Log::Error("Die Datenspur kann nicht angelegt werden: " + error);
        return nullptr;
    }
    std::lock_guard lock(g_mutex);
    g_tracks.insert(track.get());
    return track.release();
}

void NeroFreeIsoTrack(CNeroIsoTrack *track)
{
    std::lock_guard lock(g_mutex);
    if (track && g_tracks.erase(track))
        delete track;
}

int64_t NeroEstimateTrackSize(CNeroIsoTrack *track, DWORD, void *)
{
    if (!Known(g_tracks, track))
        return -1;
    if (track->options.udf)
        return -1;
    std::string error;
    std::unique_ptr<ImageStream> stream = engine::CreateIsoImage(*track, &error);
    if (!stream) {
        Log::Error(error);
        return -1;
    }
    return static_cast<int64_t>(stream->size() / 2048);
}

NERO_ISO_ITEM *NeroImportIsoTrackEx(NERO_DEVICEHANDLE hDevice, DWORD trackNumber, NERO_CD_STAMP *ppCDStamp, DWORD flags)
{
    return Import(hDevice, trackNumber, ppCDStamp, flags, nullptr, nullptr, "NeroImportIsoTrackEx");
}

NERO_ISO_ITEM *NeroImportDataTrack(NERO_DEVICEHANDLE hDevice, DWORD trackNumber, NERO_CD_STAMP *ppCDStamp,
                                   NERO_IMPORT_DATA_TRACK_INFO *pInfo, DWORD flags,
                                   NERO_IMPORT_DATA_TRACK_RESULT *pResult, void *)
{
    return Import(hDevice, trackNumber, ppCDStamp, flags, pInfo, pResult, "NeroImportDataTrack");
}

void NeroFreeCDStamp(NERO_CD_STAMP pCDStamp)
{
    std::lock_guard lock(g_mutex);
    auto *stamp = static_cast<CdStamp *>(pCDStamp);
    if (stamp && g_stamps.erase(stamp))
        delete stamp;
}

void *NeroCreateFileSystemContainer(void *)
{
    return nullptr;
}

NEROAPI_BURN_ERROR NeroBurn(NERO_DEVICEHANDLE hDevice, NERO_CD_FORMAT format, const void *pWriteCD, DWORD flags,
                            DWORD speedKBs, NERO_PROGRESS *pProgress)
{
    NeroDevice *device = Device(hDevice, "NeroBurn");
    if (!device)
        return NEROAPI_BURN_INVALID_DRIVE;
    if (!pWriteCD) {
        Log::Error("NeroBurn: es wurde nichts zum Brennen übergeben.");
        return NEROAPI_BURN_UNKNOWN_CD_FORMAT;
    }
    if (format == NERO_ISO_AUDIO_MEDIA) {
        const auto *write = static_cast<const NERO_WRITE_CD *>(pWriteCD);
        if (write->nwcdIsoTrack && !Known(g_tracks, write->nwcdIsoTrack)) {
            Log::Error("NeroBurn: ungültige Datenspur.");
            return NEROAPI_BURN_FAILED;
        }
        if (write->nwcdpCDStamp && !Known(g_stamps, write->nwcdpCDStamp)) {
            Log::Error("NeroBurn: ungültige Angaben zur fortzusetzenden Session.");
            return NEROAPI_BURN_FAILED;
        }
    }
    if (g_burning.fetch_add(1) != 0) {
        g_burning.fetch_sub(1);
        Log::Error("Es läuft bereits ein Brennvorgang.");
        return NEROAPI_BURN_DRIVE_NOT_ALLOWED;
    }
    NEROAPI_BURN_ERROR result = RunBurn(device, format, pWriteCD, flags, speedKBs, pProgress);
    g_burning.fetch_sub(1);
    if (result != NEROAPI_BURN_OK && result != NEROAPI_BURN_USER_ABORT)
        Log::Error("Der Brennvorgang ist fehlgeschlagen (Ergebnis " + std::to_string(static_cast<int>(result)) + ").");
    return result;
}

int NeroDAE(NERO_DEVICEHANDLE, DWORD, DWORD, const char *, DWORD, NERO_CALLBACK *)
{
    Log::Error("Das Auslesen von Audiospuren wird nicht unterstützt.");
    return -1;
}

NERO_DRIVESTATUS_RESULT NeroIsDeviceReady(NERO_DEVICEHANDLE hDevice)
{
    NeroDevice *device = Device(hDevice, "NeroIsDeviceReady");
    NERO_DRIVESTATUS_RESULT status = device ? DriveStatus(device->recorder) : NDR_ERROR;
    NoticeDriveChanges(CurrentRecorders(), true);
    return status;
}

int NeroEjectLoadCD(NERO_DEVICEHANDLE hDevice, BOOL eject)
{
    NeroDevice *device = Device(hDevice, "NeroEjectLoadCD");
    if (!device)
        return -1;
    std::string error;
    if (device->recorder.kind == RecorderKind::Virtual) {
        // The drive around a virtual disc: its tray opens and closes, the disc stays as it is.
        VirtualState state = ReadVirtualState(device->recorder);
        state.trayOpen = eject != FALSE;
        if (!WriteVirtualState(device->recorder, state, &error)) {
            Log::Error(error);
            return 1;
        }
        return 0;
    }
    if (!engine::Eject(device->recorder, eject != FALSE, &error)) {
        Log::Error(error);
        return 1;
    }
    return 0;
}

int NeroWaitForMedia(NERO_DEVICEHANDLE hDevice, NERO_MEDIA_TYPE media, DWORD flags, void *)
{
    return NeroWaitForDisc(hDevice, media, flags, nullptr, 0, nullptr);
}

char *NeroGetLocalizedWaitCDTexts(NERO_WAITCD_TYPE type)
{
    switch (type) {
    case NERO_WAITCD_WRITE:
        return DupForCaller("Bitte legen Sie einen beschreibbaren Datenträger ein.");
    case NERO_WAITCD_SIMULATION:
        return DupForCaller("Bitte legen Sie einen Datenträger für die Simulation ein.");
    case NERO_WAITCD_AUTOEJECTLOAD:
        return DupForCaller("Bitte schließen Sie die Schublade des Rekorders.");
    case NERO_WAITCD_REINSERT:
        return DupForCaller("Bitte legen Sie den Datenträger erneut ein.");
    case NERO_WAITCD_NEXTCD:
        return DupForCaller("Bitte legen Sie den nächsten Datenträger ein.");
    case NERO_WAITCD_WAITING:
        return DupForCaller("Es wird auf den Datenträger gewartet.");
    case NERO_WAITCD_MEDIA_ERROR:
        return DupForCaller(
            "Der eingelegte Datenträger kann nicht verwendet werden. Bitte legen Sie einen anderen ein.");
    }
    return DupForCaller("Bitte legen Sie einen Datenträger ein.");
}

int NeroGetCDRWErasingTime(NERO_DEVICEHANDLE hDevice, NEROAPI_CDRW_ERASE_MODE mode)
{
    NeroDevice *device = Device(hDevice, "NeroGetCDRWErasingTime");
    return device ? ErasingTime(device, mode) : -1;
}

int NeroEraseCDRW(NERO_DEVICEHANDLE hDevice, NEROAPI_CDRW_ERASE_MODE mode)
{
    return NeroEraseDisc(hDevice, mode, 0, nullptr);
}

int NeroEraseDisc(NERO_DEVICEHANDLE hDevice, NEROAPI_CDRW_ERASE_MODE mode, DWORD flags, void *)
{
    NeroDevice *device = Device(hDevice, "NeroEraseDisc");
    return device ? RunErase(device, mode, flags) : -1;
}

void *NeroAudioCreateTargetItem(int)
{
    return nullptr;
}

BOOL NeroAudioCloseItem(void *)
{
    return FALSE;
}

BOOL NeroAudioGUIConfigureItem(void **, void *)
{
    return FALSE;
}

BOOL NeroAudioGetFormatInfo(int, void *)
{
    return FALSE;
}

void *NeroCreateBlockWriterInterface(NERO_DEVICEHANDLE, DWORD)
{
    return nullptr;
}

void *NeroCreateBlockReaderInterface(NERO_DEVICEHANDLE, DWORD)
{
    return nullptr;
}

void *NeroCreateBlockAccessFromImage(const char *, void *)
{
    return nullptr;
}

int NeroGetSupportedAccessModesForDevice(NERO_DEVICEHANDLE)
{
    return 0;
}

int NeroGetLastDriveError(NERO_DEVICEHANDLE, void *)
{
    return 0;
}

BOOL NeroUpdateDeviceInfo(NERO_DEVICEHANDLE hDevice, DWORD, void *)
{
    return Known(g_devices, hDevice) ? TRUE : FALSE;
}

NERO_VMS_INFO *NeroGetVMSInfo(NERO_DEVICEHANDLE hDevice, DWORD)
{
    NeroDevice *device = Device(hDevice, "NeroGetVMSInfo");
    engine::MediumInfo medium;
    if (!device || !ReadMediumOf(device, &medium))
        return nullptr;
    size_t count = medium.sessions.size();
    size_t size = sizeof(NERO_VMS_INFO) + (count > 1 ? count - 1 : 0) * sizeof(NERO_VMS_SESSION);
    auto *info = static_cast<NERO_VMS_INFO *>(std::calloc(1, size));
    if (!info)
        return nullptr;
    info->nvmsiNextWritableAddress = medium.nextWritable;
    info->nvmsiNumSessions = static_cast<DWORD>(count);
    for (size_t i = 0; i < count; ++i) {
        info->nvmsiSessionInfo[i].nvmssStartBlk = medium.sessions[i].start;
        info->nvmsiSessionInfo[i].nvmssLengthInBlks = medium.sessions[i].blocks;
        std::strncpy(info->nvmsiSessionInfo[i].nvmssVolumeName, medium.sessions[i].volumeName.c_str(),
                     sizeof info->nvmsiSessionInfo[i].nvmssVolumeName - 1);
    }
    return info;
}

void *NeroCreateProgress(void)
{
    return std::calloc(1, sizeof(NERO_PROGRESS));
}

int NeroInitImageRecorder(NERO_DEVICEHANDLE hDevice, const char *imagePath, DWORD, NERO_MEDIA_TYPE, void *)
{
    NeroDevice *device = Device(hDevice, "NeroInitImageRecorder");
    if (!device || device->recorder.kind != RecorderKind::Image)
        return -1;
    device->imagePath = imagePath ? imagePath : "";
    return 0;
}

int NeroWaitForDisc(NERO_DEVICEHANDLE hDevice, NERO_MEDIA_TYPE, DWORD, NERO_PROGRESS *pProgress, DWORD timeout, void *)
{
    NeroDevice *device = Device(hDevice, "NeroWaitForDisc");
    if (!device)
        return -1;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    while (DriveStatus(device->recorder) != NDR_READY) {
        bool aborted = pProgress && pProgress->npAbortedCallback && pProgress->npAbortedCallback(pProgress->npUserData);
        if (aborted || IdleWantsStop() || std::chrono::steady_clock::now() >= until)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

BOOL NeroRegisterDriveStatusCallback(int, const NERO_SCSI_DEVICE_INFO *, void *, void *)
{
    return FALSE;
}

BOOL NeroUnregisterDriveStatusCallback(int, const NERO_SCSI_DEVICE_INFO *, void *, void *)
{
    return FALSE;
}

BOOL NeroRegisterDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK callback, void *pUserData)
{
    if (!callback)
        return FALSE;
    std::lock_guard lock(g_mutex);
    g_driveCallbacks.emplace_back(callback, pUserData);
    return TRUE;
}

BOOL NeroUnregisterDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK callback, void *pUserData)
{
    std::lock_guard lock(g_mutex);
    auto found = std::find(g_driveCallbacks.begin(), g_driveCallbacks.end(), std::make_pair(callback, pUserData));
    if (found == g_driveCallbacks.end())
        return FALSE;
    g_driveCallbacks.erase(found);
    return TRUE;
}

} // extern "C"
