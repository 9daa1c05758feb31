// SPDX-License-Identifier: GPL-2.0-or-later
// The C interface: argument and handle checks in front of the library's parts. No export
// trusts a pointer it did not hand out; unknown handles are refused with a log line.
#include "BurnJob.h"
#include "BurnLib.h"
#include "DeepStack.h"
#include "Devices.h"
#include "Drives.h"
#include "Import.h"
#include "Items.h"
#include "Log.h"
#include "Tracks.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

using namespace quenda::rec;

namespace {

// Every object handed out, by its handle. A call holds its own reference while it works, so a
// handle closed meanwhile by another thread stays valid until that call ends.
template <class T> using Handles = std::map<const void *, std::shared_ptr<T>>;

// Besides the three maps, this mutex also guards each NeroDevice's imagePath, which
// NeroInitImageRecorder writes and ImagePathOf reads.
std::mutex g_mutex; // guards everything below
Handles<NeroDevice> g_devices;
Handles<NeroIsoTrack> g_tracks;
Handles<CdStamp> g_stamps;
// Counts the burns running in NeroBurn across every device. Only the caller that raised it from 0
// may burn.
std::atomic<int> g_burning{0};

// A null handle goes straight to end() without a lookup. The shared_ptr is returned by value, so
// the caller keeps the object alive after the lock is released.
template <class T> std::shared_ptr<T> Find(const Handles<T> &handles, const void *handle)
{
    std::lock_guard lock(g_mutex);
    auto found = handle ? handles.find(handle) : handles.end();
    return found == handles.end() ? nullptr : found->second;
}

// The object's own address is the handle, taken before the move. It cannot collide with a
// registered key, because every object in a map is still alive and so owns its address.
template <class T> T *Insert(Handles<T> &handles, std::unique_ptr<T> object)
{
    T *handle = object.get();
    std::lock_guard lock(g_mutex);
    handles.emplace(handle, std::shared_ptr<T>(std::move(object)));
    return handle;
}

// Forgets the handle; the object goes with the last call still using it, outside the lock.
template <class T> void Remove(Handles<T> &handles, const void *handle)
{
    // `last` is declared before the lock_guard, so it is destroyed after the lock. If this was the
    // final reference, the object's destructor runs without g_mutex held.
    std::shared_ptr<T> last;
    std::lock_guard lock(g_mutex);
    auto found = handle ? handles.find(handle) : handles.end();
    if (found == handles.end())
        return;
    last = std::move(found->second);
    handles.erase(found);
}

// Any export that takes a device handle uses this lookup. It names the calling function in the log
// line, and callers turn a null result into their own error value.
std::shared_ptr<NeroDevice> Device(NERO_DEVICEHANDLE handle, const char *function)
{
    std::shared_ptr<NeroDevice> device = Find(g_devices, handle);
    if (!device)
        Log::Error(std::string(function) + ": ungültiges Gerätehandle.");
    return device;
}

// The image path may be set by another thread while a call works with the device.
std::string ImagePathOf(const NeroDevice &device)
{
    std::lock_guard lock(g_mutex);
    return device.imagePath;
}

// A stamp is only requested from Import when the caller gave somewhere to put it. It is registered
// only when items came back; otherwise the unique_ptr frees it here.
NERO_ISO_ITEM *ImportAndRegister(NERO_DEVICEHANDLE handle, DWORD trackNumber, NERO_CD_STAMP *stampOut, DWORD flags,
                                 NERO_IMPORT_DATA_TRACK_INFO *info, NERO_IMPORT_DATA_TRACK_RESULT *result,
                                 const char *function)
{
    std::shared_ptr<NeroDevice> device = Device(handle, function);
    if (!device) {
        // An unknown device reports NIDTR_DRIVE_ERROR, but only when the caller passed a result
        // pointer.
        if (result)
            *result = NIDTR_DRIVE_ERROR;
        return nullptr;
    }
    std::unique_ptr<CdStamp> stamp;
    NERO_ISO_ITEM *items = Import(device.get(), trackNumber, stampOut ? &stamp : nullptr, flags, info, result);
    if (items && stampOut)
        *stampOut = Insert(g_stamps, std::move(stamp));
    return items;
}

} // namespace

extern "C" {

NERO_SCSI_DEVICE_INFOS *NeroGetAvailableDrivesEx(NERO_MEDIA_TYPE mediaType, void *)
{
    return DeviceInfos(mediaType);
}

NERO_DEVICEHANDLE NeroOpenDevice(const NERO_SCSI_DEVICE_INFO *pDevInfo)
{
    if (!pDevInfo) {
        Log::Error("NeroOpenDevice: es wurde kein Rekorder angegeben.");
        return nullptr;
    }
    // strnlen is bounded by the array size, so a name that fills the whole field without a
    // terminator is still read only within the field.
    std::string name(pDevInfo->nsdiDeviceName, strnlen(pDevInfo->nsdiDeviceName, sizeof pDevInfo->nsdiDeviceName));
    std::string path(pDevInfo->nsdiDevicePath, strnlen(pDevInfo->nsdiDevicePath, sizeof pDevInfo->nsdiDevicePath));
    bool image = (pDevInfo->nsdiCapabilities & NSDI_IMAGE_RECORDER) != 0;
    auto device = std::make_unique<NeroDevice>();
    // FindRecorder fills device->recorder in place. On failure the unique_ptr frees the
    // unregistered device.
    if (!FindRecorder(name, path, image, &device->recorder)) {
        Log::Error("Der Rekorder \"" + name + "\" (" + path + ") ist nicht vorhanden.");
        return nullptr;
    }
    return Insert(g_devices, std::move(device));
}

void NeroCloseDevice(NERO_DEVICEHANDLE hDevice)
{
    Remove(g_devices, hDevice);
}

NERO_SPEED_INFOS *NeroGetAvailableSpeeds(NERO_DEVICEHANDLE hDevice, int, NERO_MEDIA_TYPE media, void *)
{
    std::shared_ptr<NeroDevice> device = Device(hDevice, "NeroGetAvailableSpeeds");
    if (!device)
        return nullptr;
    // Only the write speeds are kept from the filled info. They are copied into a malloc'd block
    // that the caller releases with NeroFreeMem; a failed malloc returns null.
    NERO_SCSI_DEVICE_INFO info;
    FillDeviceInfo(device->recorder, media, &info);
    auto *speeds = static_cast<NERO_SPEED_INFOS *>(std::malloc(sizeof(NERO_SPEED_INFOS)));
    if (speeds)
        *speeds = info.nsdiWriteSpeeds;
    return speeds;
}

NERO_CD_INFO *NeroGetCDInfo(NERO_DEVICEHANDLE hDevice, DWORD)
{
    std::shared_ptr<NeroDevice> device = Device(hDevice, "NeroGetCDInfo");
    if (!device)
        return nullptr;
    burnlib::MediumInfo medium;
    // Image recorders have no medium to read. Their CD info comes from the path set by
    // NeroInitImageRecorder.
    if (device->recorder.kind == RecorderKind::Image) {
        return ImageRecorderCdInfo(ImagePathOf(*device));
    }
    if (!ReadMediumOf(device.get(), &medium))
        return nullptr;
    return MakeCdInfo(medium);
}

CNeroIsoTrack *NeroCreateIsoTrackEx(NERO_ISO_ITEM *root, const char *name, DWORD flags)
{
    auto track = std::make_unique<NeroIsoTrack>();
    TrackOptions &options = track->options;
    options.volumeName = name ? name : "";
    options.udf = (flags & NCITEF_CREATE_UDF_FS) != 0;
    // ISO is created when asked for, or when UDF is not. Flags 0 give ISO only, the UDF flag alone
    // gives UDF only, and both flags give both.
    options.iso = (flags & NCITEF_CREATE_ISO_FS) != 0 || !options.udf;
    options.joliet = (flags & NCITEF_USE_JOLIET) != 0;
    options.relaxJoliet = (flags & NCITEF_RELAX_JOLIET) != 0;
    options.mode2 = (flags & NCITEF_USE_MODE2) != 0;
    std::string error;
    // If SnapshotTree fails, the track is freed here and never registered, so the caller gets null
    // and no handle.
    if (!SnapshotTree(root, track.get(), &error)) {
        Log::Error("Die Datenspur kann nicht angelegt werden: " + error);
        return nullptr;
    }
    return Insert(g_tracks, std::move(track));
}

void NeroFreeIsoTrack(CNeroIsoTrack *track)
{
    Remove(g_tracks, track);
}

int64_t NeroEstimateTrackSize(CNeroIsoTrack *track, DWORD, void *)
{
    std::shared_ptr<NeroIsoTrack> known = Find(g_tracks, track);
    if (!known) {
        Log::Error("NeroEstimateTrackSize: ungültige Datenspur.");
        return -1;
    }
    // A fresh image is made and taken apart: libisofs does both by recursion per folder level.
    int64_t blocks = -1;
    // The stack is sized from the depth of the track's tree, which feeds that recursion. `known`
    // keeps the track alive even if NeroFreeIsoTrack runs meanwhile.
    RunOnDeepStack([&] { blocks = EstimateTrackBlocks(*known); }, WriterStackFor(TreeDepth(known->root)));
    return blocks;
}

NERO_ISO_ITEM *NeroImportIsoTrackEx(NERO_DEVICEHANDLE hDevice, DWORD trackNumber, NERO_CD_STAMP *ppCDStamp, DWORD flags)
{
    return ImportAndRegister(hDevice, trackNumber, ppCDStamp, flags, nullptr, nullptr, "NeroImportIsoTrackEx");
}

NERO_ISO_ITEM *NeroImportDataTrack(NERO_DEVICEHANDLE hDevice, DWORD trackNumber, NERO_CD_STAMP *ppCDStamp,
                                   NERO_IMPORT_DATA_TRACK_INFO *pInfo, DWORD flags,
                                   NERO_IMPORT_DATA_TRACK_RESULT *pResult, void *)
{
    return ImportAndRegister(hDevice, trackNumber, ppCDStamp, flags, pInfo, pResult, "NeroImportDataTrack");
}

void NeroFreeCDStamp(NERO_CD_STAMP pCDStamp)
{
    // A null or unknown stamp is ignored without a log line, as in NeroCloseDevice and
    // NeroFreeIsoTrack.
    Remove(g_stamps, pCDStamp);
}

NEROAPI_BURN_ERROR NeroBurn(NERO_DEVICEHANDLE hDevice, NERO_CD_FORMAT format, const void *pWriteCD, DWORD flags,
                            DWORD speedKBs, NERO_PROGRESS *pProgress)
{
    std::shared_ptr<NeroDevice> device = Device(hDevice, "NeroBurn");
    if (!device)
        return NEROAPI_BURN_INVALID_DRIVE;
    if (!pWriteCD) {
        Log::Error("NeroBurn: es wurde nichts zum Brennen übergeben.");
        return NEROAPI_BURN_UNKNOWN_CD_FORMAT;
    }
    // The track and the stamp stay alive for the burn even when the caller frees them meanwhile.
    std::shared_ptr<NeroIsoTrack> track;
    std::shared_ptr<CdStamp> stamp;
    // pWriteCD is read as NERO_WRITE_CD only for this format. Other formats reach RunBurn as
    // given.
    if (format == NERO_ISO_AUDIO_MEDIA) {
        const auto *write = static_cast<const NERO_WRITE_CD *>(pWriteCD);
        // A null track or stamp field is allowed. A non-null one must be a registered handle, and
        // the reference taken here lasts until NeroBurn returns.
        if (write->nwcdIsoTrack && !(track = Find(g_tracks, write->nwcdIsoTrack))) {
            Log::Error("NeroBurn: ungültige Datenspur.");
            return NEROAPI_BURN_FAILED;
        }
        if (write->nwcdpCDStamp && !(stamp = Find(g_stamps, write->nwcdpCDStamp))) {
            Log::Error("NeroBurn: ungültige Angaben zur fortzusetzenden Session.");
            return NEROAPI_BURN_FAILED;
        }
    }
    // fetch_add returns the previous count. For example, a first burn takes 0 to 1 and proceeds,
    // while a second sees 1, briefly makes it 2, drops it back to 1 and is refused.
    if (g_burning.fetch_add(1) != 0) {
        g_burning.fetch_sub(1);
        Log::Error("Es läuft bereits ein Brennvorgang.");
        return NEROAPI_BURN_DRIVE_NOT_ALLOWED;
    }
    // The burn works on a copy: NeroInitImageRecorder may change the device meanwhile.
    NeroDevice burning{device->recorder, ImagePathOf(*device)};
    NEROAPI_BURN_ERROR result = RunBurn(&burning, format, pWriteCD, flags, speedKBs, pProgress);
    // The count drops once RunBurn returns, whatever the result, so the next burn can start.
    g_burning.fetch_sub(1);
    // A user abort is returned as is, without an error line.
    if (result != NEROAPI_BURN_OK && result != NEROAPI_BURN_USER_ABORT)
        Log::Error("Der Brennvorgang ist fehlgeschlagen (Ergebnis " + std::to_string(static_cast<int>(result)) + ").");
    return result;
}

NERO_DRIVESTATUS_RESULT NeroIsDeviceReady(NERO_DEVICEHANDLE hDevice)
{
    std::shared_ptr<NeroDevice> device = Device(hDevice, "NeroIsDeviceReady");
    NERO_DRIVESTATUS_RESULT status = device ? DriveStatus(device->recorder) : NDR_ERROR;
    // This drive-change check runs after the status is read, and it runs even when the handle was
    // unknown.
    NoticeDriveChanges(CurrentRecorders(), true);
    return status;
}

int NeroEjectLoadCD(NERO_DEVICEHANDLE hDevice, BOOL eject)
{
    std::shared_ptr<NeroDevice> device = Device(hDevice, "NeroEjectLoadCD");
    if (!device)
        return -1;
    // Any nonzero BOOL counts as eject.
    return EjectOrLoad(device->recorder, eject != FALSE);
}

int NeroWaitForMedia(NERO_DEVICEHANDLE hDevice, NERO_MEDIA_TYPE media, DWORD flags, void *)
{
    return NeroWaitForDisc(hDevice, media, flags, nullptr, 0, nullptr);
}

int NeroGetCDRWErasingTime(NERO_DEVICEHANDLE hDevice, NEROAPI_CDRW_ERASE_MODE mode)
{
    std::shared_ptr<NeroDevice> device = Device(hDevice, "NeroGetCDRWErasingTime");
    return device ? ErasingTime(device.get(), mode) : -1;
}

int NeroEraseCDRW(NERO_DEVICEHANDLE hDevice, NEROAPI_CDRW_ERASE_MODE mode)
{
    return NeroEraseDisc(hDevice, mode, 0, nullptr);
}

int NeroEraseDisc(NERO_DEVICEHANDLE hDevice, NEROAPI_CDRW_ERASE_MODE mode, DWORD flags, void *)
{
    std::shared_ptr<NeroDevice> device = Device(hDevice, "NeroEraseDisc");
    return device ? RunErase(device.get(), mode, flags) : -1;
}

BOOL NeroUpdateDeviceInfo(NERO_DEVICEHANDLE hDevice, DWORD, void *)
{
    // This only tests whether the handle is registered, and logs nothing when it is not.
    return Find(g_devices, hDevice) ? TRUE : FALSE;
}

NERO_VMS_INFO *NeroGetVMSInfo(NERO_DEVICEHANDLE hDevice, DWORD)
{
    std::shared_ptr<NeroDevice> device = Device(hDevice, "NeroGetVMSInfo");
    return device ? VmsInfo(device.get()) : nullptr;
}

int NeroInitImageRecorder(NERO_DEVICEHANDLE hDevice, const char *imagePath, DWORD, NERO_MEDIA_TYPE, void *)
{
    std::shared_ptr<NeroDevice> device = Device(hDevice, "NeroInitImageRecorder");
    // Only image-kind devices take a path; every other device gets -1.
    if (!device || device->recorder.kind != RecorderKind::Image)
        return -1;
    std::lock_guard lock(g_mutex);
    // A null path is stored as empty. The lock matters because a running burn or NeroGetCDInfo may
    // read the path at the same moment through ImagePathOf.
    device->imagePath = imagePath ? imagePath : "";
    return 0;
}

int NeroWaitForDisc(NERO_DEVICEHANDLE hDevice, NERO_MEDIA_TYPE, DWORD, NERO_PROGRESS *pProgress, DWORD timeout, void *)
{
    std::shared_ptr<NeroDevice> device = Device(hDevice, "NeroWaitForDisc");
    if (!device)
        return -1;
    return WaitForReady(device->recorder, pProgress, timeout);
}

} // extern "C"
