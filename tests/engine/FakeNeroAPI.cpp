// SPDX-License-Identifier: GPL-2.0-or-later
// A recording library with scripted answers, loaded through the real binding.
#include "FakeNeroAPI.h"

#include <cstdlib>
#include <cstring>

// Each function marked with this gets C linkage and default symbol visibility, so the binding can
// look it up by its plain name in the loaded shared library.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The script in force before any reset: versions are accepted, initialisation answers
// NEROAPI_INIT_OK, and the drive list is empty.
FakeNeroScript g_script{TRUE, NEROAPI_INIT_OK, 0, {}};
FakeNeroCounters g_counters{};
// Only one drive-change callback is held: registering replaces it, and unregistering clears it
// whatever callback is passed.
NERO_DRIVECHANGE_CALLBACK g_driveChange = nullptr;
// Only the address of this value is used, as the device handle that every open returns.
int g_deviceToken = 0;
} // namespace

// Copies the whole script and zeroes every counter, so the counts a test reads start from this
// call; script must point to a valid script.
FAKE_EXPORT void FakeNero_Reset(const FakeNeroScript *script)
{
    g_script = *script;
    g_counters = FakeNeroCounters{};
}

FAKE_EXPORT FakeNeroCounters *FakeNero_Counters()
{
    return &g_counters;
}

// Calls the registered callback with a null argument, as a drive change would; if nothing is
// registered the call does nothing.
FAKE_EXPORT void FakeNero_FireDriveChange()
{
    if (g_driveChange)
        g_driveChange(nullptr);
}

FAKE_EXPORT BOOL NeroSetExpectedAPIVersionEx(WORD majHi, WORD majLo, WORD minHi, WORD minLo, char *)
{
    ++g_counters.setExpectedVersionCalls;
    // Succeeds only when the script accepts versions and the version asked for is exactly 6.3.1.4.
    // The call is counted either way.
    return g_script.acceptVersion && majHi == 6 && majLo == 3 && minHi == 1 && minLo == 4;
}

FAKE_EXPORT NEROAPI_INIT_ERROR NeroInit(const NERO_SETTINGS *settings, const char *)
{
    ++g_counters.initCalls;
    // The arguments are checked before the scripted answer is used, so other software or language
    // file names get NEROAPI_INIT_INVALID_ARGS whatever the script says.
    if (!settings || std::strcmp(settings->nstSoftware, "ahead") != 0 ||
        std::strcmp(settings->nstLanguageFile, "NeroDeu.txt") != 0)
        return NEROAPI_INIT_INVALID_ARGS;
    return g_script.initResult;
}

FAKE_EXPORT void NeroDone()
{
    ++g_counters.doneCalls;
}

FAKE_EXPORT void NeroClearErrors() {}

FAKE_EXPORT void NeroFreeMem(void *memory)
{
    ++g_counters.freeMemCalls;
    // A null pointer counts as a free call but releases no allocation, which keeps
    // outstandingAllocations matched to the lists handed out below.
    if (memory)
        --g_counters.outstandingAllocations;
    std::free(memory);
}

FAKE_EXPORT NERO_SCSI_DEVICE_INFOS *NeroGetAvailableDrivesEx(NERO_MEDIA_TYPE mask, void *)
{
    ++g_counters.drivesExCalls;
    g_counters.lastDrivesMask = mask;
    const size_t count = static_cast<size_t>(g_script.driveCount);
    // Room for the list header plus one entry per scripted drive. calloc zeroes it, so a missing
    // path stays an empty string and unset fields stay zero.
    const size_t bytes = sizeof(NERO_SCSI_DEVICE_INFOS) + count * sizeof(NERO_SCSI_DEVICE_INFO);
    auto *list = static_cast<NERO_SCSI_DEVICE_INFOS *>(std::calloc(1, bytes));
    // Each list counts as outstanding until NeroFreeMem releases it, which lets tests see that the
    // caller frees every list.
    ++g_counters.outstandingAllocations;
    list->nsdisNumDevInfos = static_cast<DWORD>(count);
    for (size_t i = 0; i < count; ++i) {
        const FakeNeroDrive &drive = g_script.drives[i];
        NERO_SCSI_DEVICE_INFO &entry = list->nsdisDevInfos[i];
        // Copying at most size-1 bytes into zeroed memory keeps the name terminated even when it
        // is cut short.
        std::strncpy(entry.nsdiDeviceName, drive.name, sizeof entry.nsdiDeviceName - 1);
        if (drive.path)
            std::strncpy(entry.nsdiDevicePath, drive.path, sizeof entry.nsdiDevicePath - 1);
        entry.nsdiDevType = drive.devType;
        entry.nsdiCapabilities = drive.capabilities;
        entry.nsdiMediaSupport = drive.mediaSupport;
        entry.nsdiWriteSpeeds.nsiBaseSpeedKBs = drive.baseSpeed;
        entry.nsdiWriteSpeeds.nsiNumSupportedSpeeds = drive.speedCount;
        // At most four speeds are copied, the size of FakeNeroDrive::speeds, while
        // nsiNumSupportedSpeeds above still reports the full speedCount.
        for (DWORD s = 0; s < drive.speedCount && s < 4; ++s)
            entry.nsdiWriteSpeeds.nsiSupportedSpeedsKBs[s] = drive.speeds[s];
    }
    return list;
}

FAKE_EXPORT NERO_DEVICEHANDLE NeroOpenDevice(const NERO_SCSI_DEVICE_INFO *)
{
    ++g_counters.openDeviceCalls;
    // Every open gets the same handle, whatever device is asked for.
    return reinterpret_cast<NERO_DEVICEHANDLE>(&g_deviceToken);
}

FAKE_EXPORT void NeroCloseDevice(NERO_DEVICEHANDLE)
{
    ++g_counters.closeDeviceCalls;
}

FAKE_EXPORT BOOL NeroRegisterDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK callback, void *)
{
    ++g_counters.registerDriveChangeCalls;
    g_driveChange = callback;
    return TRUE;
}

FAKE_EXPORT BOOL NeroUnregisterDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK, void *)
{
    ++g_counters.unregisterDriveChangeCalls;
    g_driveChange = nullptr;
    return TRUE;
}

FAKE_EXPORT NERO_DRIVESTATUS_RESULT NeroIsDeviceReady(NERO_DEVICEHANDLE)
{
    // Reports ready for any handle.
    return NDR_READY;
}

// Left out on purpose in the "missing" variant, so its stand-in can be seen raising.
#ifndef FAKE_NERO_OMIT_CDINFO
FAKE_EXPORT NERO_CD_INFO *NeroGetCDInfo(NERO_DEVICEHANDLE, DWORD)
{
    // Reports that there is no disc information.
    return nullptr;
}
#endif
