// SPDX-License-Identifier: GPL-2.0-or-later
// Session import: bytes as the disc in a virtual recorder, imported as the engine does before a
// multisession burn, with the ISO 9660 and the UDF flags.
#include "NeroAPI.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

// State shared by the initializer and every input: the disc image path, the opened virtual
// recorder and the settings given to NeroInit.
std::string g_disc;
NERO_DEVICEHANDLE g_device = nullptr;
NERO_SETTINGS g_settings{};

// Callbacks the library needs but that take no part in the import; no dialog gets handled.
BOOL OnIdle(void *)
{
    return FALSE;
}

NeroUserDlgInOut OnDialog(void *, NeroUserDlgInOut, void *)
{
    return DLG_RETURN_NOT_HANDLED;
}

// Imports one track twice, once through each import call, with the same flags. Tree and stamp are
// freed after each import.
void Import(DWORD track, DWORD flags)
{
    NERO_CD_STAMP stamp = nullptr;
    NERO_ISO_ITEM *items = NeroImportIsoTrackEx(g_device, track, &stamp, flags);
    NeroFreeIsoItemTree(items);
    NeroFreeCDStamp(stamp);

    NERO_IMPORT_DATA_TRACK_INFO info{};
    info.nidtiSize = sizeof info;
    // Preset to an error, so only a result the call actually sets can count as no error.
    NERO_IMPORT_DATA_TRACK_RESULT result = NIDTR_GENERIC_ERROR;
    stamp = nullptr;
    items = NeroImportDataTrack(g_device, track, &stamp, &info, flags, &result, nullptr);
    // A tree comes with "no error", and "no error" only with a tree (an empty session has none).
    if (items && result != NIDTR_NO_ERROR)
        std::abort();
    NeroFreeIsoItemTree(items);
    NeroFreeCDStamp(stamp);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char pattern[] = "/tmp/quenda-fuzz-import-XXXXXX";
    if (!mkdtemp(pattern))
        std::abort();
    // An empty file made here gives the virtual recorder a blank disc before any input is written.
    g_disc = std::string(pattern) + "/disc.img";
    if (FILE *file = std::fopen(g_disc.c_str(), "wb"))
        std::fclose(file);
    // Set before NeroInit, so the library finds the recorder named Fuzz when it lists drives.
    setenv("QUENDA_VIRTUAL_RECORDERS", ("Fuzz=" + g_disc + ",dvd").c_str(), 1);

    WORD a = 0, b = 0, c = 0, d = 0;
    NeroGetAPIVersionEx(&a, &b, &c, &d, nullptr);
    NeroSetExpectedAPIVersionEx(6, 3, 1, 4, nullptr);
    g_settings.nstNeroFilesPath = "";
    g_settings.nstVendor = "";
    g_settings.nstSoftware = "ahead";
    g_settings.nstLanguageFile = "NeroDeu.txt";
    g_settings.nstIdle = {reinterpret_cast<void *>(&OnIdle), nullptr};
    g_settings.nstUserDialog = {reinterpret_cast<void *>(&OnDialog), nullptr};
    if (NeroInit(&g_settings, nullptr) != NEROAPI_INIT_OK)
        std::abort();
    // The recorder is picked by the name given in the environment variable. If it never opens,
    // fuzzing would test nothing, so the process stops.
    NERO_SCSI_DEVICE_INFOS *drives = NeroGetAvailableDrivesEx(MEDIA_CD, nullptr);
    for (DWORD i = 0; drives && i < drives->nsdisNumDevInfos; ++i) {
        if (std::string(drives->nsdisDevInfos[i].nsdiDeviceName) == "Fuzz")
            g_device = NeroOpenDevice(&drives->nsdisDevInfos[i]);
    }
    NeroFreeMem(drives);
    if (!g_device) {
        std::fprintf(stderr, "the virtual recorder did not open\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Each input becomes the whole disc. An empty input leaves an empty file, and a failed write
    // aborts.
    FILE *file = std::fopen(g_disc.c_str(), "wb");
    if (!file || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0)
        std::abort();

    NERO_CD_INFO *info = NeroGetCDInfo(g_device, 0);
    // Without disc information the count is 0, and no last-session import follows.
    const DWORD tracks = info ? info->ncdiNumTracks : 0;
    NeroFreeMem(info);

    // Track 0 is imported with ISO only, with Rock Ridge preferred, with UDF, and with UDF and ISO
    // together.
    Import(0, NIITEF_IMPORT_ISO_ONLY);
    Import(0, NIITEF_IMPORT_ROCKRIDGE | NIITEF_PREFER_ROCKRIDGE);
    Import(0, NIITEF_IMPORT_UDF);
    Import(0, NIITEF_IMPORT_UDF | NIITEF_IMPORT_ISO_ONLY);
    // The engine imports the last session of a multisession disc.
    if (tracks > 1)
        Import(tracks - 1, NIITEF_IMPORT_ISO_ONLY);
    // Errors logged for this input are cleared, so they do not pile up over later inputs.
    NeroClearErrors();
    return 0;
}
