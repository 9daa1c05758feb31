// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// What the device exports do behind their argument and handle checks.

#include "BurnLib.h"
#include "Internal.h"

#include <string>
#include <vector>

namespace quenda::rec {

// Calls the drive-change callbacks when the set of recorders differs from the last one seen,
// on the calling thread and with no lock held (the callbacks call back into the library).
void NoticeDriveChanges(const std::vector<Recorder> &recorders, bool notify);
bool AddDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK callback, void *pUserData);
bool RemoveDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK callback, void *pUserData);

// The recorders there are now, as NeroGetAvailableDrivesEx hands them out.
NERO_SCSI_DEVICE_INFOS *DeviceInfos(NERO_MEDIA_TYPE mediaType);
// The recorder a drive-list entry names (the image recorder: any entry marked as one).
bool FindRecorder(const std::string &name, const std::string &path, bool image, Recorder *found);

// Reads the disc in the device; false without a readable one (errors logged).
bool ReadMediumOf(const NeroDevice *device, burnlib::MediumInfo *medium);
NERO_CD_INFO *MakeCdInfo(const burnlib::MediumInfo &medium);
NERO_CD_INFO *ImageRecorderCdInfo(const std::string &imagePath);
NERO_CD_INFO *DiscImageInfo(const std::string &imagePath);
NERO_VMS_INFO *VmsInfo(const NeroDevice *device);
std::string MediaName(NERO_MEDIA_TYPE media, BOOL recordable);
std::string WaitCdText(NERO_WAITCD_TYPE type);

// 0 done, 1 failed (logged).
int EjectOrLoad(const Recorder &recorder, bool eject);
// 0 once the recorder is ready, 1 when the caller stopped or the timeout (seconds) passed.
int WaitForReady(const Recorder &recorder, NERO_PROGRESS *pProgress, DWORD timeout);

} // namespace quenda::rec
