// SPDX-License-Identifier: GPL-2.0-or-later
#include "Import.h"

#include "BurnLib.h"
#include "DeepStack.h"
#include "Devices.h"
#include "Log.h"

#include <cstring>

namespace quenda::rec {

NERO_ISO_ITEM *Import(const NeroDevice *device, DWORD trackNumber, std::unique_ptr<CdStamp> *stampOut, DWORD flags,
                      NERO_IMPORT_DATA_TRACK_INFO *info, NERO_IMPORT_DATA_TRACK_RESULT *result)
{
    auto setResult = [&](NERO_IMPORT_DATA_TRACK_RESULT value) {
        if (result)
            *result = value;
    };
    burnlib::MediumInfo medium;
    if (!ReadMediumOf(device, &medium)) {
        Log::Error("Im Rekorder \"" + device->recorder.name + "\" liegt kein lesbarer Datenträger.");
        setResult(NIDTR_DRIVE_ERROR);
        return nullptr;
    }
    // Tracks and sessions are counted from 0 here, one track per session.
    if (trackNumber >= medium.sessions.size()) {
        Log::Error("Der Datenträger hat keinen Track " + std::to_string(trackNumber + 1) + ".");
        setResult(NIDTR_INVALID_TRACKNUMBER);
        return nullptr;
    }
    // ISO only when that alone is asked for; a UDF disc otherwise shows its UDF tree.
    const bool preferUdf = (flags & NIITEF_IMPORT_UDF) != 0 || (flags & NIITEF_IMPORT_ISO_ONLY) == 0;
    auto stamp = std::make_unique<CdStamp>();
    std::string error;
    NERO_ISO_ITEM *items = nullptr;
    // libisofs reads the tree by recursion, one call per folder level; the idle callback keeps
    // running on the calling thread meanwhile.
    RunWhileIdle([&] {
        RunOnDeepStack([&] {
            items = burnlib::ImportSession(device->recorder, static_cast<int>(trackNumber) + 1, preferUdf, stamp.get(),
                                           &error);
        });
    });
    if (!items) {
        Log::Error(error);
        setResult(NIDTR_INVALID_FS);
        return nullptr;
    }
    Log::Info("Session " + std::to_string(trackNumber + 1) + " (\"" + stamp->volumeName + "\") wurde importiert.");
    if (info) {
        std::memset(info->nidtiVolumeName, 0, sizeof info->nidtiVolumeName);
        std::strncpy(info->nidtiVolumeName, stamp->volumeName.c_str(), sizeof info->nidtiVolumeName - 1);
    }
    if (stampOut)
        *stampOut = std::move(stamp);
    setResult(NIDTR_NO_ERROR);
    return items;
}

} // namespace quenda::rec
