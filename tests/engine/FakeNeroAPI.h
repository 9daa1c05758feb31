// SPDX-License-Identifier: GPL-2.0-or-later
// Control interface of the scripted recording library used by the engine tests.
#pragma once

#include "NeroAPI.h"

extern "C" {

// One scripted drive as NeroGetAvailableDrivesEx reports it. A null path leaves the device path
// empty, and only the first four speeds are copied.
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
};

// The answers the fake gives until the next FakeNero_Reset; driveCount says how many entries of
// drives are listed, in order.
struct FakeNeroScript
{
    BOOL acceptVersion;
    NEROAPI_INIT_ERROR initResult;
    int driveCount;
    FakeNeroDrive drives[8];
};

// Counts since the last reset. outstandingAllocations is the number of drive lists handed out and
// not yet freed.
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
    NERO_MEDIA_TYPE lastDrivesMask;
    int outstandingAllocations;
};

// Function pointer types for looking up FakeNero_Reset and FakeNero_Counters by name in the loaded
// library.
typedef void (*FakeNeroResetFn)(const FakeNeroScript *script);
typedef FakeNeroCounters *(*FakeNeroCountersFn)(void);
}
