// SPDX-License-Identifier: GPL-2.0-or-later
// The scripted recording library of the tests (a shared object with the real library's file
// name) and the class that steers it from a test.
#pragma once

#include "NeroAPITable.h"

extern "C" {

struct FakeNeroDrive
{
    const char *name;
    const char *path;
    int devType;
    DWORD capabilities;
    DWORD mediaSupport;
    DWORD baseSpeed;
    DWORD speedCount;
    DWORD speeds[4];
    // What the drive reports about itself and its disc.
    NERO_DRIVESTATUS_RESULT status = NDR_READY; // NeroIsDeviceReady
    BOOL openFails = FALSE;                     // NeroOpenDevice returns no handle
    BOOL hasDiscInfo = FALSE;                   // NeroGetCDInfo returns something
    NERO_MEDIA_TYPE discType = MEDIA_NONE;
    BOOL discWriteable = FALSE;
    DWORD discFreeBlocks = 0;
    DWORD discSessions = 0; // NeroGetVMSInfo
};

struct FakeNeroScript
{
    BOOL acceptVersion;
    NEROAPI_INIT_ERROR initResult;
    int driveCount;
    FakeNeroDrive drives[8];
};

struct FakeNeroCounters
{
    int setExpectedVersionCalls;
    int initCalls;
    int doneCalls;
    int openDeviceCalls;
    int closeDeviceCalls;
    int registerDriveChangeCalls;
    int unregisterDriveChangeCalls;
    int freeMemCalls;
    int drivesExCalls;
    int deviceReadyCalls;
    int cdInfoCalls;
    int vmsInfoCalls;
    NERO_MEDIA_TYPE lastDrivesMask;
    int outstandingAllocations; // drive lists, disc and session information not yet freed
    int outstandingHandles;     // devices opened and not closed
};

// Items of the library's ISO tree, kept book of so that a test sees each leak and double free.
struct FakeNeroItemCounters
{
    int live;
    int frees;
    int copies;
    int badFrees;
};
}

// The library itself is built without Qt: it needs the structures above only.
#ifndef FAKE_NERO_LIBRARY_BUILD
#include <QString>

namespace quenda::test {

// One variant of the scripted library, loaded for the lifetime of the object. Variants lack
// a function the engine calls at start (NeroRegisterDriveChangeCallback) or at shutdown
// (NeroClearErrors).
class FakeNeroAPI
{
public:
    enum class Variant
    {
        Full,
        MissingAtStart,
        MissingAtShutdown
    };

    explicit FakeNeroAPI(Variant variant = Variant::Full);
    ~FakeNeroAPI();
    FakeNeroAPI(const FakeNeroAPI &) = delete;
    FakeNeroAPI &operator=(const FakeNeroAPI &) = delete;

    static QString Folder(Variant variant);

    void Script(const FakeNeroScript &script);
    FakeNeroScript &CurrentScript();
    FakeNeroCounters &Counters();
    void FireDriveChange();
    // The device path a handle of the library addresses ("" for none).
    QString HandlePath(NERO_DEVICEHANDLE handle);

    // Item bookkeeping (the full variant, loaded once per process).
    static NERO_ISO_ITEM *NewItem(const char *name);
    static bool IsLive(const NERO_ISO_ITEM *item);
    static FakeNeroItemCounters &Items();
    static void ResetItems();
    // Points the item functions of a table at the fake library.
    static void BindItemFunctions(NeroApiTable &table);

    void *Symbol(const char *name) const;

private:
    void *m_handle = nullptr;
};

// A recorder with a disc that suits every CD project (the default script's third writer).
FakeNeroScript DefaultScript();

} // namespace quenda::test
#endif
