// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "NeroAPITable.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quenda::test {

// The library loaded with dlopen and bound by dlsym, as the disc engine's binding does.
const NeroApiTable &Api();

// Runs a shell command; returns its standard output (exit status in *status when given).
std::string Run(const std::string &command, int *status = nullptr);

void WriteFile(const std::string &path, const std::string &content);
std::string ReadFile(const std::string &path);
bool Exists(const std::string &path);
int64_t FileSize(const std::string &path);

// What the callbacks saw during one library call.
struct Recording
{
    std::vector<int> progress;
    std::vector<std::string> log;
    std::vector<std::string> phases;
    std::vector<int> majorPhases;
    std::vector<int> dialogs;
    int abortAfterPercent = -1; // the aborted callback says TRUE from this percentage on
    std::function<bool()> abortWhen;
    std::function<void(int percent)> onProgress;
    std::function<void()> onIdle;                    // each call of the settings' idle callback
    std::function<int(int type, void *data)> answer; // user-dialog answers
    std::string imagePath;                           // answer to DLG_FILESEL_IMAGE
    int MaxPercent() const;
    bool LogContains(const std::string &text) const;
    std::string AllLog() const;
};

class RecorderTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A virtual recorder named name on a file in the test folder (created when create).
    std::string AddVirtualRecorder(const std::string &name, const std::string &kind, bool create = true);
    NERO_DEVICEHANDLE Open(const std::string &name);
    NERO_ISO_ITEM *FileItem(const std::string &name, const std::string &source);
    NERO_ISO_ITEM *FolderItem(const std::string &name, NERO_ISO_ITEM *firstChild);
    NEROAPI_BURN_ERROR BurnTrack(NERO_DEVICEHANDLE device, CNeroIsoTrack *track, DWORD flags,
                                 NERO_CD_STAMP stamp = nullptr, DWORD speed = 0);
    NEROAPI_BURN_ERROR BurnImageFile(NERO_DEVICEHANDLE device, const std::string &image, DWORD flags);
    std::string ErrorLog();

    std::string m_dir;
    Recording m_rec;
    NERO_SETTINGS m_settings{};
    NERO_PROGRESS m_progress{};
    std::vector<std::string> m_virtualEntries;
    std::vector<NERO_DEVICEHANDLE> m_devices;
};

} // namespace quenda::test
