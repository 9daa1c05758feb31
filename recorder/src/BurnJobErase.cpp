// SPDX-License-Identifier: GPL-2.0-or-later
// NeroEraseDisc and NeroGetCDRWErasingTime behind the handle checks.
#include "BurnJob.h"
#include "BurnLib.h"
#include "Drives.h"
#include "Log.h"
#include "RecorderLock.h"

namespace quenda::rec {

// Returns an estimate in seconds, or a negative code: -2 for the image recorder, -1 when the drive
// is not ready or no disc can be read, and -3 for a disc that cannot be erased. A virtual recorder
// reports 1 second for a quick erase and 2 for a full one, so callers still get a positive time.
int ErasingTime(NeroDevice *device, NEROAPI_CDRW_ERASE_MODE mode)
{
    const Recorder &recorder = device->recorder;
    if (recorder.kind == RecorderKind::Image)
        return -2;
    if (DriveStatus(recorder) != NDR_READY)
        return -1;
    burnlib::MediumInfo info;
    std::string error;
    if (!burnlib::ReadMedium(recorder, &info, &error) || !info.present)
        return -1;
    if (!info.erasable)
        return -3;
    if (recorder.kind == RecorderKind::Virtual)
        return mode == NEROAPI_ERASE_QUICK ? 1 : 2;
    // Quick blanking touches the lead-in only; a full one writes the whole disc at about 4x.
    bool dvd = (info.mediaType & MEDIA_DVD_ANY) != 0;
    if (mode == NEROAPI_ERASE_QUICK)
        return dvd ? 60 : 40;
    // A full erase is timed as writing every block once at four times the base speed, plus 30
    // seconds. For example, 360000 blocks give 737,280,000 bytes, which are divided by four times
    // the base speed in bytes per second; the quotient is truncated before the 30 seconds are
    // added.
    double bytes = double(info.totalBlocks) * 2048;
    double rate = dvd ? 4.0 * kDvdBaseSpeed * 1024 : 4.0 * kCdBaseSpeed * 1024;
    return static_cast<int>(bytes / rate) + 30;
}

// Returns 0 on success and 1 when the lock or the erase fails. It returns -1, -2 and -3 in the
// same cases as ErasingTime, and each failure is logged before returning.
int RunErase(NeroDevice *device, NEROAPI_CDRW_ERASE_MODE mode, DWORD flags)
{
    const Recorder &recorder = device->recorder;
    bool quick = mode == NEROAPI_ERASE_QUICK;
    std::string error;
    if (recorder.kind == RecorderKind::Image) {
        Log::Error("Der Image Recorder hat keinen Datenträger, der gelöscht werden könnte.");
        return -2;
    }
    // The lock is taken before the drive status and medium are read, so the checks and the erase
    // happen under it; the image recorder is refused before any locking.
    RecorderLock lock;
    if (!lock.Acquire(recorder, &error)) {
        Log::Error(error);
        return 1;
    }
    // As on a real drive: no disc to erase without a closed tray and a disc read, and a
    // write-once disc cannot be erased at all.
    NERO_DRIVESTATUS_RESULT status = DriveStatus(recorder);
    if (status != NDR_READY) {
        Log::Error("Im Rekorder \"" + recorder.name +
                   "\" liegt kein lesbarer Datenträger; es kann nichts gelöscht werden.");
        return -1;
    }
    burnlib::MediumInfo info;
    if (!burnlib::ReadMedium(recorder, &info, &error)) {
        Log::Error(error);
        return -1;
    }
    if (!info.present) {
        Log::Error("Im Rekorder \"" + recorder.name + "\" liegt kein Datenträger; es kann nichts gelöscht werden.");
        return -1;
    }
    if (!info.erasable) {
        Log::Error("Der Datenträger (" + info.profileName +
                   ") ist nicht wiederbeschreibbar und kann nicht gelöscht werden.");
        return -3;
    }
    Log::Info(std::string(quick ? "Schnelles" : "Vollständiges") + " Löschen in \"" + recorder.name + "\" beginnt.");
    // A virtual recorder is erased through EraseVirtual. Any other recorder goes through burnlib,
    // which ejects the disc afterwards unless NEDF_DISABLE_EJECT is set.
    bool ok = recorder.kind == RecorderKind::Virtual
                  ? EraseVirtual(recorder, quick, &error)
                  : burnlib::EraseReal(recorder, quick, !(flags & NEDF_DISABLE_EJECT), &error);
    if (!ok) {
        Log::Error(error);
        return 1;
    }
    Log::Info("Der Datenträger wurde gelöscht.");
    return 0;
}

} // namespace quenda::rec
