// SPDX-License-Identifier: GPL-2.0-or-later
// recorder_bench SOURCE_DIR OUTPUT.iso: the folder's tree, written by the image recorder of
// libNeroAPI.so (loaded with dlopen, as the program does) as ISO 9660 + Rock Ridge + Joliet.
#include "NeroAPITable.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

namespace {

quenda::NeroApiTable g_api;
std::string g_output;

NERO_ISO_ITEM *Items(const std::string &folder)
{
    NERO_ISO_ITEM *first = nullptr;
    NERO_ISO_ITEM **tail = &first;
    DIR *dir = opendir(folder.c_str());
    while (dirent *entry = dir ? readdir(dir) : nullptr) {
        if (!std::strcmp(entry->d_name, ".") || !std::strcmp(entry->d_name, ".."))
            continue;
        std::string path = folder + "/" + entry->d_name;
        struct stat st
        {};
        if (stat(path.c_str(), &st) != 0)
            continue;
        NERO_ISO_ITEM *item = g_api.NeroCreateIsoItemOfSize(sizeof(NERO_ISO_ITEM));
        item->longFileName = strdup(entry->d_name);
        if (S_ISDIR(st.st_mode)) {
            item->isDirectory = TRUE;
            item->subDirFirstItem = Items(path);
        } else {
            item->longSourceFilePath = strdup(path.c_str());
        }
        *tail = item;
        tail = &item->nextItem;
    }
    if (dir)
        closedir(dir);
    return first;
}

NeroUserDlgInOut Dialog(void *, NeroUserDlgInOut type, void *data)
{
    if (type != DLG_FILESEL_IMAGE)
        return DLG_RETURN_NOT_HANDLED;
    std::snprintf(static_cast<char *>(data), NERO_IMAGE_PATH_MAX, "%s", g_output.c_str());
    return DLG_RETURN_TRUE;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR OUTPUT.iso\n", argv[0]);
        return 2;
    }
    g_output = argv[2];
    void *library = dlopen(NEROAPI_LIBRARY_PATH, RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
#define QUENDA_BIND(ret, name, params) g_api.name = reinterpret_cast<ret(*) params>(dlsym(library, #name));
    NEROAPI_FUNCTIONS(QUENDA_BIND)
#undef QUENDA_BIND
    NERO_SETTINGS settings{};
    settings.nstUserDialog.ncCallbackFunction = reinterpret_cast<void *>(&Dialog);
    g_api.NeroInit(&settings, nullptr);
    NERO_SCSI_DEVICE_INFOS *drives = g_api.NeroGetAvailableDrivesEx(MEDIA_DVD_ANY, nullptr);
    NERO_DEVICEHANDLE image = nullptr;
    for (DWORD i = 0; i < drives->nsdisNumDevInfos; ++i) {
        if (drives->nsdisDevInfos[i].nsdiCapabilities & NSDI_IMAGE_RECORDER)
            image = g_api.NeroOpenDevice(&drives->nsdisDevInfos[i]);
    }
    auto start = std::chrono::steady_clock::now();
    NERO_ISO_ITEM *items = Items(argv[1]);
    CNeroIsoTrack *track = g_api.NeroCreateIsoTrackEx(items, "BENCH", NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET);
    g_api.NeroFreeIsoItemTree(items);
    NERO_WRITE_CD write{};
    write.nwcdIsoTrack = track;
    write.nwcdMediaType = MEDIA_DVD_ANY;
    NERO_PROGRESS progress{};
    NEROAPI_BURN_ERROR result = g_api.NeroBurn(image, NERO_ISO_AUDIO_MEDIA, &write, NBF_WRITE, 0, &progress);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("result %d, %.2f s\n", result, seconds);
    if (result != NEROAPI_BURN_OK) {
        char *log = g_api.NeroGetErrorLog();
        std::fprintf(stderr, "%s", log);
        g_api.NeroFreeMem(log);
    }
    g_api.NeroFreeIsoTrack(track);
    g_api.NeroCloseDevice(image);
    g_api.NeroFreeMem(drives);
    g_api.NeroDone();
    return result == NEROAPI_BURN_OK ? 0 : 1;
}
