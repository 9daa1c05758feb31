// SPDX-License-Identifier: GPL-2.0-or-later
// The C interface without handles: memory, the error log, versions, starting and ending the
// library, item trees, texts, drive-change callbacks, and what this library does not offer.
#include "BurnLib.h"
#include "Devices.h"
#include "Items.h"
#include "Log.h"

#include <cstdlib>
#include <string>

using namespace quenda::rec;

extern "C" {

void NeroFreeMem(void *pMem)
{
    // Releases blocks from malloc or calloc, such as those from NeroGetAvailableSpeeds and
    // NeroCreateProgress.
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

// The arguments are ignored; this returns the whole log, as NeroGetErrorLog does.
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
    // Each out pointer is optional and skipped when null. The call always returns TRUE.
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
    // The major must match exactly, so an older major is refused even though its key is smaller.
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
    // Any value from 6000 up to the current packed version is accepted.
    return version >= 6000 && version <= NeroGetAPIVersion() ? TRUE : FALSE;
}

NEROAPI_INIT_ERROR NeroInit(const NERO_SETTINGS *pSettings, const char *)
{
    if (!pSettings) {
        Log::Error("NeroInit: es wurden keine Einstellungen übergeben.");
        return NEROAPI_INIT_INVALID_ARGS;
    }
    // A repeated NeroInit is refused before burnlib::Initialise runs a second time.
    if (Initialised())
        return NEROAPI_INIT_ALREADY_INITIALISED;
    burnlib::Initialise();
    // burnlib is started before the settings are stored. A false from SetSettings is reported as
    // already initialised.
    if (!SetSettings(pSettings))
        return NEROAPI_INIT_ALREADY_INITIALISED;
    Log::Info("Die Brennbibliothek wurde gestartet (Version 6.3.1.4).");
    return NEROAPI_INIT_OK;
}

void NeroDone(void)
{
    // When ClearSettings returns false, burnlib is not shut down and nothing is logged.
    if (!ClearSettings())
        return;
    burnlib::Shutdown();
    Log::Info("Die Brennbibliothek wurde beendet.");
}

int NeroSetOption(int option, void *)
{
    Log::Warning("NeroSetOption: die Option " + std::to_string(option) + " wird nicht unterstützt.");
    return -1;
}

char *NeroGetTypeNameOfMedia(NERO_MEDIA_TYPE media, BOOL recordable)
{
    return DupForCaller(MediaName(media, recordable));
}

int NeroSetDeviceOption(NERO_DEVICEHANDLE, int, void *)
{
    return -1;
}

void *NeroGetDeviceOption(NERO_DEVICEHANDLE, int, void *)
{
    return nullptr;
}

NERO_CD_INFO *NeroGetDiscImageInfo(const char *imagePath, void *)
{
    return imagePath ? DiscImageInfo(imagePath) : nullptr;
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

void *NeroCreateFileSystemContainer(void *)
{
    return nullptr;
}

int NeroDAE(NERO_DEVICEHANDLE, DWORD, DWORD, const char *, DWORD, NERO_CALLBACK *)
{
    Log::Error("Das Auslesen von Audiospuren wird nicht unterstützt.");
    return -1;
}

char *NeroGetLocalizedWaitCDTexts(NERO_WAITCD_TYPE type)
{
    return DupForCaller(WaitCdText(type));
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

// The three block access interfaces are not offered; each returns null whatever it is given.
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

void *NeroCreateProgress(void)
{
    // A zeroed progress struct, released with NeroFreeMem.
    return std::calloc(1, sizeof(NERO_PROGRESS));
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
    // A null callback is refused before AddDriveChangeCallback is called.
    return callback && AddDriveChangeCallback(callback, pUserData) ? TRUE : FALSE;
}

BOOL NeroUnregisterDriveChangeCallback(NERO_DRIVECHANGE_CALLBACK callback, void *pUserData)
{
    return RemoveDriveChangeCallback(callback, pUserData) ? TRUE : FALSE;
}

} // extern "C"
