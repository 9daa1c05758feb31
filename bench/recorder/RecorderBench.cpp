// SPDX-License-Identifier: GPL-2.0-or-later
// recorder_bench SOURCE_DIR OUTPUT [virtual] [udf|udf-iso]: the folder's tree, written by
// libNeroAPI.so (loaded with dlopen, as the program does) as ISO 9660 + Rock Ridge + Joliet (or
// as UDF, or as the UDF/ISO bridge): by the image recorder into the image file OUTPUT, or with
// "virtual" onto a blank virtual DVD recorder whose disc is OUTPUT.
#include "NeroAPITable.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

namespace {

// The function table is filled by dlsym in main. g_output is read by Dialog, which is handed no
// user data of its own.
quenda::NeroApiTable g_api;
std::string g_output;

// Builds the library's linked list for folder, recursing into subfolders. tail points at the last
// next pointer, so items are appended in readdir order without walking the list. An unreadable
// folder yields an empty list, and entries whose stat fails are skipped.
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
        // stat follows symbolic links, so a link to a folder is recursed into as a folder.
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

// Answers only the image recorder's request for a file name, by writing g_output into the
// library's buffer; a longer path is cut at NERO_IMAGE_PATH_MAX. Every other dialog is left
// unhandled.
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
    bool toVirtual = false;
    // ISO + Joliet is the default, and when several format words are given the last one wins.
    DWORD format = NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET;
    // Fewer than two paths, or any unknown extra word, prints the usage line and exits with 2.
    bool usage = argc < 3;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "virtual") == 0)
            toVirtual = true;
        else if (std::strcmp(argv[i], "udf") == 0)
            format = NCITEF_CREATE_UDF_FS;
        else if (std::strcmp(argv[i], "udf-iso") == 0)
            format = NCITEF_CREATE_UDF_FS | NCITEF_CREATE_ISO_FS | NCITEF_USE_JOLIET;
        else
            usage = true;
    }
    if (usage) {
        std::fprintf(stderr, "usage: %s SOURCE_DIR OUTPUT [virtual] [udf|udf-iso]\n", argv[0]);
        return 2;
    }
    g_output = argv[2];
    if (toVirtual) {
        // Creates or truncates the disc file so the virtual recorder starts blank. The environment
        // variable is set before the library is loaded and initialised.
        FILE *disc = std::fopen(argv[2], "w");
        if (!disc) {
            std::perror(argv[2]);
            return 1;
        }
        std::fclose(disc);
        setenv("QUENDA_VIRTUAL_RECORDERS", ("Bench=" + g_output + ",dvd").c_str(), 1);
    }
    void *library = dlopen(NEROAPI_LIBRARY_PATH, RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
// For each function listed in NEROAPI_FUNCTIONS, dlsym looks up the symbol of the same name and
// stores it in g_api.
#define QUENDA_BIND(ret, name, params) g_api.name = reinterpret_cast<ret(*) params>(dlsym(library, #name));
    NEROAPI_FUNCTIONS(QUENDA_BIND)
#undef QUENDA_BIND
    NERO_SETTINGS settings{};
    settings.nstUserDialog.ncCallbackFunction = reinterpret_cast<void *>(&Dialog);
    g_api.NeroInit(&settings, nullptr);
    NERO_SCSI_DEVICE_INFOS *drives = g_api.NeroGetAvailableDrivesEx(MEDIA_DVD_ANY, nullptr);
    NERO_DEVICEHANDLE device = nullptr;
    for (DWORD i = 0; i < drives->nsdisNumDevInfos; ++i) {
        const NERO_SCSI_DEVICE_INFO &info = drives->nsdisDevInfos[i];
        bool isImage = (info.nsdiCapabilities & NSDI_IMAGE_RECORDER) != 0;
        // In virtual mode a recorder is chosen by its name "Bench"; otherwise any recorder
        // reporting image-recorder capability is chosen.
        if (toVirtual ? std::strcmp(info.nsdiDeviceName, "Bench") == 0 : isImage)
            device = g_api.NeroOpenDevice(&info);
    }
    if (!device) {
        std::fprintf(stderr, "recorder not found\n");
        return 1;
    }
    // The timing includes building the item tree and creating the track, not only the burn.
    auto start = std::chrono::steady_clock::now();
    NERO_ISO_ITEM *items = Items(argv[1]);
    CNeroIsoTrack *track = g_api.NeroCreateIsoTrackEx(items, "BENCH", format);
    g_api.NeroFreeIsoItemTree(items);
    NERO_WRITE_CD write{};
    write.nwcdIsoTrack = track;
    write.nwcdMediaType = MEDIA_DVD_ANY;
    NERO_PROGRESS progress{};
    NEROAPI_BURN_ERROR result = g_api.NeroBurn(device, NERO_ISO_AUDIO_MEDIA, &write, NBF_WRITE, 0, &progress);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("result %d, %.2f s\n", result, seconds);
    // On failure the library's error log is printed and then released with NeroFreeMem.
    if (result != NEROAPI_BURN_OK) {
        char *log = g_api.NeroGetErrorLog();
        std::fprintf(stderr, "%s", log);
        g_api.NeroFreeMem(log);
    }
    g_api.NeroFreeIsoTrack(track);
    g_api.NeroCloseDevice(device);
    g_api.NeroFreeMem(drives);
    g_api.NeroDone();
    return result == NEROAPI_BURN_OK ? 0 : 1;
}
