// SPDX-License-Identifier: GPL-2.0-or-later
// A recording library with scripted answers, loaded through the real binding.
#include "FakeNeroAPI.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

// Gives each entry point C linkage and default visibility, so the binding under test can look it
// up by its plain name even when the library hides other symbols.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Default script: the version check passes, initialisation reports success and no drives exist;
// FakeNero_Reset replaces it as a whole.
FakeNeroScript g_script{TRUE, NEROAPI_INIT_OK, 0, {}};
FakeNeroCounters g_counters{};
FakeNeroItemCounters g_items{};
// Every item made by FakeNero_NewItem stays here until NeroFreeIsoItem erases it, so a free of an
// unknown or already freed pointer can be told apart from a good one.
std::set<NERO_ISO_ITEM *> g_liveItems;
// Only one callback is kept: registering again overwrites it, and unregistering clears it whatever
// callback is passed.
NERO_DRIVECHANGE_CALLBACK g_driveChange = nullptr;

// A handle names the drive it was opened for, as a real one addresses one device.
struct FakeHandle
{
    char name[64];
    char path[256];
};

// Maps a handle back to the scripted drive with the same name and path, a null scripted path
// counting as empty. The lookup runs on every call, so editing the script after opening changes
// what later queries see, and a drive dropped from the script yields null.
const FakeNeroDrive *DriveOf(NERO_DEVICEHANDLE handle)
{
    const auto *fake = reinterpret_cast<const FakeHandle *>(handle);
    if (!fake)
        return nullptr;
    for (int i = 0; i < g_script.driveCount; ++i) {
        const FakeNeroDrive &drive = g_script.drives[i];
        if (std::strcmp(drive.name, fake->name) == 0 && std::strcmp(drive.path ? drive.path : "", fake->path) == 0)
            return &drive;
    }
    return nullptr;
}

// Copies at most min(N - 1, M) characters and always terminates: from a 256-byte source into a
// 64-byte target, at most 63 characters arrive, even when the source holds no terminator within
// its bounds.
template <size_t N, size_t M> void CopyText(char (&target)[N], const char (&source)[M])
{
    const size_t length = strnlen(source, std::min(N - 1, M));
    std::memcpy(target, source, length);
    target[length] = '\0';
}

// Each zeroed block counts as outstanding until NeroFreeMem receives it, so tests can check that
// the binding hands every block back.
void *Allocate(size_t bytes)
{
    ++g_counters.outstandingAllocations;
    return std::calloc(1, bytes);
}
} // namespace

// Restores only the script and the call counters; item counters and live items are left to
// FakeNero_ResetItems.
FAKE_EXPORT void FakeNero_Reset(const FakeNeroScript *script)
{
    g_script = *script;
    g_counters = FakeNeroCounters{};
}

FAKE_EXPORT FakeNeroScript *FakeNero_Script()
{
    return &g_script;
}

FAKE_EXPORT FakeNeroCounters *FakeNero_Counters()
{
    return &g_counters;
}

FAKE_EXPORT void FakeNero_FireDriveChange()
{
    if (g_driveChange)
        g_driveChange(nullptr);
}

FAKE_EXPORT const char *FakeNero_HandlePath(NERO_DEVICEHANDLE handle)
{
    return handle ? reinterpret_cast<const FakeHandle *>(handle)->path : "";
}

FAKE_EXPORT FakeNeroItemCounters *FakeNero_Items()
{
    // The live count is recomputed from the set on each call instead of being kept up to date by
    // every free.
    g_items.live = static_cast<int>(g_liveItems.size());
    return &g_items;
}

FAKE_EXPORT NERO_ISO_ITEM *FakeNero_NewItem(const char *name)
{
    auto *item = static_cast<NERO_ISO_ITEM *>(std::calloc(1, sizeof(NERO_ISO_ITEM)));
    item->longFileName = name ? strdup(name) : nullptr;
    item->itemSize = sizeof(NERO_ISO_ITEM);
    g_liveItems.insert(item);
    return item;
}

FAKE_EXPORT BOOL FakeNero_IsLive(const NERO_ISO_ITEM *item)
{
    return g_liveItems.count(const_cast<NERO_ISO_ITEM *>(item)) != 0;
}

FAKE_EXPORT void NeroFreeIsoItem(NERO_ISO_ITEM *item)
{
    if (!item)
        return;
    if (g_liveItems.erase(item) == 0) {
        // Not ours or freed before: count it and leave the memory alone.
        ++g_items.badFrees;
        return;
    }
    // Only items still in the set reach this counter and have their two strings and the item
    // itself released.
    ++g_items.frees;
    std::free(item->longFileName);
    std::free(item->longSourceFilePath);
    std::free(item);
}

FAKE_EXPORT void FakeNero_ResetItems()
{
    // Freeing through NeroFreeIsoItem releases each item's strings too; the counters are zeroed
    // afterwards so these frees do not appear in the next test's figures.
    while (!g_liveItems.empty())
        NeroFreeIsoItem(*g_liveItems.begin());
    g_items = FakeNeroItemCounters{};
}

FAKE_EXPORT NERO_ISO_ITEM *NeroCopyIsoItem(const NERO_ISO_ITEM *item)
{
    ++g_items.copies;
    // The copy is a new live item carrying only the name, the data length and the directory flag;
    // every other field stays zero.
    NERO_ISO_ITEM *copy = FakeNero_NewItem(item->longFileName);
    copy->dataLength = item->dataLength;
    copy->isDirectory = item->isDirectory;
    return copy;
}

FAKE_EXPORT BOOL NeroSetExpectedAPIVersionEx(WORD majHi, WORD majLo, WORD minHi, WORD minLo, char *)
{
    ++g_counters.setExpectedVersionCalls;
    // Every call is counted, but only one exact version tuple is accepted, and only while the
    // script's acceptVersion is set.
    return g_script.acceptVersion && majHi == 6 && majLo == 3 && minHi == 1 && minLo == 4;
}

FAKE_EXPORT NEROAPI_INIT_ERROR NeroInit(const NERO_SETTINGS *settings, const char *)
{
    ++g_counters.initCalls;
    // Bad settings are reported before the scripted result, so a binding that fills the settings
    // wrongly fails even when the script says initialisation succeeds.
    if (!settings || std::strcmp(settings->nstSoftware, "ahead") != 0 ||
        std::strcmp(settings->nstLanguageFile, "NeroDeu.txt") != 0)
        return NEROAPI_INIT_INVALID_ARGS;
    return g_script.initResult;
}

FAKE_EXPORT void NeroDone()
{
    ++g_counters.doneCalls;
}

#ifndef FAKE_NERO_OMIT_CLEAR_ERRORS
FAKE_EXPORT void NeroClearErrors() {}
#endif

FAKE_EXPORT void NeroFreeMem(void *memory)
{
    ++g_counters.freeMemCalls;
    // Only non-null pointers lower the outstanding count, matching Allocate, which counts each
    // block it hands out.
    if (memory)
        --g_counters.outstandingAllocations;
    std::free(memory);
}

FAKE_EXPORT NERO_SCSI_DEVICE_INFOS *NeroGetAvailableDrivesEx(NERO_MEDIA_TYPE mask, void *)
{
    ++g_counters.drivesExCalls;
    g_counters.lastDrivesMask = mask;
    const size_t count = static_cast<size_t>(g_script.driveCount);
    auto *list = static_cast<NERO_SCSI_DEVICE_INFOS *>(
        Allocate(sizeof(NERO_SCSI_DEVICE_INFOS) + count * sizeof(NERO_SCSI_DEVICE_INFO)));
    list->nsdisNumDevInfos = static_cast<DWORD>(count);
    for (size_t i = 0; i < count; ++i) {
        const FakeNeroDrive &drive = g_script.drives[i];
        NERO_SCSI_DEVICE_INFO &entry = list->nsdisDevInfos[i];
        std::strncpy(entry.nsdiDeviceName, drive.name, sizeof entry.nsdiDeviceName - 1);
        if (drive.path)
            std::strncpy(entry.nsdiDevicePath, drive.path, sizeof entry.nsdiDevicePath - 1);
        entry.nsdiDevType = drive.devType;
        entry.nsdiCapabilities = drive.capabilities;
        entry.nsdiMediaSupport = drive.mediaSupport;
        entry.nsdiWriteSpeeds.nsiBaseSpeedKBs = drive.baseSpeed;
        entry.nsdiWriteSpeeds.nsiNumSupportedSpeeds = drive.speedCount;
        // The reported speed count is the scripted one, while at most four speeds are copied into
        // the array.
        for (DWORD s = 0; s < drive.speedCount && s < 4; ++s)
            entry.nsdiWriteSpeeds.nsiSupportedSpeedsKBs[s] = drive.speeds[s];
    }
    return list;
}

FAKE_EXPORT NERO_DEVICEHANDLE NeroOpenDevice(const NERO_SCSI_DEVICE_INFO *entry)
{
    ++g_counters.openDeviceCalls;
    if (!entry)
        return nullptr;
    // Opening fails only for an entry matching a scripted drive with openFails set; an entry
    // matching no drive still gets a handle, on which NeroIsDeviceReady then reports NDR_GONE.
    for (int i = 0; i < g_script.driveCount; ++i) {
        const FakeNeroDrive &drive = g_script.drives[i];
        if (std::strcmp(drive.name, entry->nsdiDeviceName) == 0 &&
            std::strcmp(drive.path ? drive.path : "", entry->nsdiDevicePath) == 0 && drive.openFails)
            return nullptr;
    }
    auto *handle = static_cast<FakeHandle *>(std::calloc(1, sizeof(FakeHandle)));
    CopyText(handle->name, entry->nsdiDeviceName);
    CopyText(handle->path, entry->nsdiDevicePath);
    ++g_counters.outstandingHandles;
    return reinterpret_cast<NERO_DEVICEHANDLE>(handle);
}

FAKE_EXPORT void NeroCloseDevice(NERO_DEVICEHANDLE handle)
{
    ++g_counters.closeDeviceCalls;
    // Like NeroFreeMem, only a non-null handle lowers the outstanding count.
    if (handle)
        --g_counters.outstandingHandles;
    std::free(handle);
}

#ifndef FAKE_NERO_OMIT_DRIVE_CHANGE
FAKE_EXPORT BOOL NeroRegisterDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK callback, void *)
{
    ++g_counters.registerDriveChangeCalls;
    g_driveChange = callback;
    return TRUE;
}
#endif

FAKE_EXPORT BOOL NeroUnregisterDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK, void *)
{
    ++g_counters.unregisterDriveChangeCalls;
    g_driveChange = nullptr;
    return TRUE;
}

FAKE_EXPORT NERO_DRIVESTATUS_RESULT NeroIsDeviceReady(NERO_DEVICEHANDLE handle)
{
    ++g_counters.deviceReadyCalls;
    const FakeNeroDrive *drive = DriveOf(handle);
    return drive ? drive->status : NDR_GONE;
}

FAKE_EXPORT NERO_CD_INFO *NeroGetCDInfo(NERO_DEVICEHANDLE handle, DWORD)
{
    ++g_counters.cdInfoCalls;
    const FakeNeroDrive *drive = DriveOf(handle);
    // Disc information needs a scripted disc and a ready drive; otherwise null comes back and
    // nothing is allocated. The total capacity is filled with the free block count.
    if (!drive || !drive->hasDiscInfo || drive->status != NDR_READY)
        return nullptr;
    auto *info = static_cast<NERO_CD_INFO *>(Allocate(sizeof(NERO_CD_INFO)));
    info->ncdiFreeCapacityInBlocks = drive->discFreeBlocks;
    info->ncdiIsWriteable = drive->discWriteable;
    info->ncdiMediaType = drive->discType;
    info->ncdiTotalCapacity = drive->discFreeBlocks;
    return info;
}

FAKE_EXPORT NERO_VMS_INFO *NeroGetVMSInfo(NERO_DEVICEHANDLE handle, DWORD)
{
    ++g_counters.vmsInfoCalls;
    const FakeNeroDrive *drive = DriveOf(handle);
    // Unlike NeroGetCDInfo, session information does not require the drive to be ready.
    if (!drive || !drive->hasDiscInfo)
        return nullptr;
    auto *info = static_cast<NERO_VMS_INFO *>(Allocate(sizeof(NERO_VMS_INFO)));
    info->nvmsiNumSessions = drive->discSessions;
    return info;
}
