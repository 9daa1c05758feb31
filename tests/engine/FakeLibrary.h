// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnFunctionality.h"
#include "FakeNeroAPI.h"

#include <QTemporaryDir>

namespace quenda::test {

// The scripted library named by a registry file of its own, unloaded from the engine's binding
// at the end.
class FakeLibrary : public FakeNeroAPI
{
public:
    explicit FakeLibrary(Variant variant = Variant::Full);
    ~FakeLibrary();

    // Writes a registry file naming folder (empty: a file without the value) and selects it.
    static void UseRegistry(const QString &registryFile, const QString &folder);

private:
    QTemporaryDir m_dir;
};

class FakeHost : public engine::IEngineHost
{
public:
    void RequestTermination() override { ++terminations; }
    void RefreshRecorderViews() override { ++refreshes; }
    int CurrentProjectMedium() const override { return medium; }
    void ShowDiscStatus(int code) override { statuses.push_back(code); }
    bool StartFrameShown() const override { return startFrame; }
    void ShowWaitingWindow(const QString &text) override { waitingTexts << text; }
    void CloseWaitingWindow() override { ++waitingCloses; }

    int LastStatus() const { return statuses.empty() ? -1 : statuses.back(); }

    int terminations = 0;
    int refreshes = 0;
    int medium = -1;
    bool startFrame = false;
    std::vector<int> statuses;
    QStringList waitingTexts;
    int waitingCloses = 0;
};

} // namespace quenda::test
