// SPDX-License-Identifier: GPL-2.0-or-later
// Recorders as the C interface shows them: the list, the disc in one, its tray, and the
// callbacks told when recorders come and go.
#include "Devices.h"

#include "Drives.h"
#include "ImageFile.h"
#include "Log.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace quenda::rec {
namespace {

std::mutex g_changeMutex; // guards everything below
std::vector<std::pair<NERO_DRIVECHANGE_CALLBACK, void *>> g_driveCallbacks;
// The recorder signature from the last NoticeDriveChanges call. g_haveSignature stays false until
// the first call, so that first call only records a signature and never counts as a change.
std::string g_driveSignature;
bool g_haveSignature = false;

} // namespace

// The new signature is stored even when notify is false. A change first seen by a non-notifying
// caller is therefore absorbed and not reported by a later notifying call.
void NoticeDriveChanges(const std::vector<Recorder> &recorders, bool notify)
{
    std::string signature = RecorderSignature(recorders);
    std::vector<std::pair<NERO_DRIVECHANGE_CALLBACK, void *>> callbacks;
    {
        std::lock_guard lock(g_changeMutex);
        bool changed = g_haveSignature && signature != g_driveSignature;
        g_driveSignature = signature;
        g_haveSignature = true;
        if (!changed || !notify)
            return;
        // The callbacks are copied under the lock and called after it is released. A callback can
        // then add or remove callbacks, or call back into the library, without deadlocking or
        // invalidating this loop.
        callbacks = g_driveCallbacks;
    }
    Log::Info("Die Liste der Rekorder hat sich geändert.");
    for (auto &[callback, data] : callbacks)
        callback(data);
}

// Duplicates are kept: a pair registered twice is called twice. Each RemoveDriveChangeCallback
// call removes only the first matching pair.
bool AddDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK callback, void *pUserData)
{
    std::lock_guard lock(g_changeMutex);
    g_driveCallbacks.emplace_back(callback, pUserData);
    return true;
}

bool RemoveDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK callback, void *pUserData)
{
    std::lock_guard lock(g_changeMutex);
    auto found = std::find(g_driveCallbacks.begin(), g_driveCallbacks.end(), std::make_pair(callback, pUserData));
    if (found == g_driveCallbacks.end())
        return false;
    g_driveCallbacks.erase(found);
    return true;
}

NERO_CD_INFO *MakeCdInfo(const burnlib::MediumInfo &medium)
{
    size_t tracks = medium.sessions.size();
    // NERO_CD_INFO ends in a one-element track array, so each session after the first adds one
    // NERO_TRACK_INFO. For example, 3 sessions allocate the struct plus 2 track entries, and 0
    // sessions still get one zeroed slot.
    size_t size = sizeof(NERO_CD_INFO) + (tracks > 1 ? tracks - 1 : 0) * sizeof(NERO_TRACK_INFO);
    // calloc zeroes the block, so each strncpy below, copying at most size-1 bytes, always leaves
    // a terminating NUL.
    auto *info = static_cast<NERO_CD_INFO *>(std::calloc(1, size));
    if (!info)
        return nullptr;
    // A closed disc reports no free space whatever freeBlocks holds. It counts as writeable only
    // when it is blank or appendable and has at least one free block.
    info->ncdiFreeCapacityInBlocks = medium.closed ? 0 : medium.freeBlocks;
    info->ncdiIsWriteable = (medium.blank || medium.appendable) && medium.freeBlocks > 0 ? TRUE : FALSE;
    info->ncdiMediaType = medium.mediaType;
    info->ncdiMediumFlags =
        (medium.randomAccess ? NCDIMF_VIRTUALMULTISESSION : 0) | (medium.closed ? NCDIMF_FINALIZED : 0);
    info->ncdiTotalCapacity = medium.totalBlocks;
    std::strncpy(info->ncdiMediumName, medium.profileName.c_str(), sizeof info->ncdiMediumName - 1);
    info->ncdiNumTracks = static_cast<DWORD>(tracks);
    for (size_t i = 0; i < tracks; ++i) {
        const burnlib::SessionEntry &session = medium.sessions[i];
        NERO_TRACK_INFO &track = info->ncdiTrackInfos[i];
        // Each session becomes one data track, numbered from 1 in list order, carrying its session
        // number, start and length.
        track.ntiSessionNumber = static_cast<DWORD>(session.number);
        track.ntiTrackNumber = static_cast<DWORD>(i + 1);
        track.ntiTrackType = NTT_DATA;
        track.ntiTrackStartBlk = session.start;
        track.ntiTrackLengthInBlks = session.blocks;
        std::strncpy(track.ntiVolumeName, session.volumeName.c_str(), sizeof track.ntiVolumeName - 1);
    }
    return info;
}

bool ReadMediumOf(const NeroDevice *device, burnlib::MediumInfo *medium)
{
    // The image recorder has no disc to read. Other drives must report NDR_READY first, and a
    // successful read of an empty drive still returns false through medium->present.
    if (device->recorder.kind == RecorderKind::Image)
        return false;
    NERO_DRIVESTATUS_RESULT status = DriveStatus(device->recorder);
    if (status != NDR_READY)
        return false;
    std::string error;
    if (!burnlib::ReadMedium(device->recorder, medium, &error)) {
        Log::Error(error);
        return false;
    }
    return medium->present;
}

std::string MediaName(NERO_MEDIA_TYPE media, BOOL recordable)
{
    // The media bits are tested in a fixed order and the first match wins. Within a family, the
    // rewritable bit takes precedence over recordable; for example, MEDIA_DVD_M with
    // MEDIA_REWRITABLE gives "DVD-RW".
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

NERO_SCSI_DEVICE_INFOS *DeviceInfos(NERO_MEDIA_TYPE mediaType)
{
    std::vector<Recorder> recorders = CurrentRecorders();
    // notify is false here: listing drives refreshes the stored signature but calls no callbacks.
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

bool FindRecorder(const std::string &name, const std::string &path, bool image, Recorder *found)
{
    std::vector<Recorder> candidates = CurrentRecorders();
    // A virtual recorder whose file is missing right now can still be opened: it waits for it.
    for (Recorder &recorder : ConfiguredVirtualRecorders())
        candidates.push_back(std::move(recorder));
    for (const Recorder &recorder : candidates) {
        // When image is true, the first image-kind recorder matches whatever name and path were
        // given. Otherwise both name and path must match a non-image recorder. Present recorders
        // are searched before the configured virtual ones.
        bool match = image ? recorder.kind == RecorderKind::Image
                           : recorder.kind != RecorderKind::Image && recorder.path == path && recorder.name == name;
        if (!match)
            continue;
        *found = recorder;
        return true;
    }
    return false;
}

NERO_CD_INFO *ImageRecorderCdInfo(const std::string &imagePath)
{
    // The image recorder takes whatever the target file system holds.
    burnlib::MediumInfo medium;
    medium.present = medium.blank = true;
    medium.mediaType = MEDIA_CD | MEDIA_DVD_ANY;
    medium.profileName = "Image-Datei";
    // Without a path, free space is measured for a location under /tmp.
    int64_t free = FreeBytesFor(imagePath.empty() ? std::string("/tmp/x") : imagePath);
    // Bytes become 2048-byte blocks, clamped into the DWORD range. For example, 1 GiB free gives
    // 524288 blocks, and a negative result gives 0.
    medium.freeBlocks = medium.totalBlocks =
        static_cast<uint32_t>(std::clamp<int64_t>(free / 2048, 0, int64_t(UINT32_MAX)));
    return MakeCdInfo(medium);
}

NERO_CD_INFO *DiscImageInfo(const std::string &imagePath)
{
    std::string error;
    std::unique_ptr<ImageStream> stream = OpenImageFile(imagePath, &error);
    if (!stream) {
        Log::Error(error);
        return nullptr;
    }
    burnlib::MediumInfo medium;
    medium.present = medium.closed = true;
    medium.profileName = "Image-Datei";
    // The image size in 2048-byte blocks, with any remainder dropped. The disc is shown closed,
    // with a single session covering all those blocks.
    medium.totalBlocks = static_cast<uint32_t>(stream->Size() / 2048);
    burnlib::SessionEntry session;
    session.number = 1;
    session.blocks = medium.totalBlocks;
    medium.sessions.push_back(session);
    return MakeCdInfo(medium);
}

NERO_VMS_INFO *VmsInfo(const NeroDevice *device)
{
    burnlib::MediumInfo medium;
    if (!ReadMediumOf(device, &medium))
        return nullptr;
    size_t count = medium.sessions.size();
    // Sized like MakeCdInfo: one session slot is built in, and each further session adds one
    // NERO_VMS_SESSION.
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

int EjectOrLoad(const Recorder &recorder, bool eject)
{
    std::string error;
    if (recorder.kind == RecorderKind::Virtual) {
        // The drive around a virtual disc: its tray opens and closes, the disc stays as it is.
        VirtualState state = ReadVirtualState(recorder);
        state.trayOpen = eject;
        if (!WriteVirtualState(recorder, state, &error)) {
            Log::Error(error);
            return 1;
        }
        return 0;
    }
    if (!burnlib::Eject(recorder, eject, &error)) {
        Log::Error(error);
        return 1;
    }
    return 0;
}

int WaitForReady(const Recorder &recorder, NERO_PROGRESS *pProgress, DWORD timeout)
{
    // With timeout 0, `until` has already passed. A drive that is not ready at the first check
    // then fails at once.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    while (DriveStatus(recorder) != NDR_READY) {
        // Checked once per 100 ms poll: the caller's abort callback when it is set, then
        // IdleWantsStop, then the deadline. Any one of them ends the wait with 1.
        bool aborted = pProgress && pProgress->npAbortedCallback && pProgress->npAbortedCallback(pProgress->npUserData);
        if (aborted || IdleWantsStop() || std::chrono::steady_clock::now() >= until)
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

std::string WaitCdText(NERO_WAITCD_TYPE type)
{
    switch (type) {
    case NERO_WAITCD_WRITE:
        return "Bitte legen Sie einen beschreibbaren Datenträger ein.";
    case NERO_WAITCD_SIMULATION:
        return "Bitte legen Sie einen Datenträger für die Simulation ein.";
    case NERO_WAITCD_AUTOEJECTLOAD:
        return "Bitte schließen Sie die Schublade des Rekorders.";
    case NERO_WAITCD_REINSERT:
        return "Bitte legen Sie den Datenträger erneut ein.";
    case NERO_WAITCD_NEXTCD:
        return "Bitte legen Sie den nächsten Datenträger ein.";
    case NERO_WAITCD_WAITING:
        return "Es wird auf den Datenträger gewartet.";
    case NERO_WAITCD_MEDIA_ERROR:
        return "Der eingelegte Datenträger kann nicht verwendet werden. Bitte legen Sie einen anderen ein.";
    }
    // Types not listed in the switch get this generic prompt.
    return "Bitte legen Sie einen Datenträger ein.";
}

} // namespace quenda::rec
