// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnFunctionality.h"
#include "FakeNeroAPI.h"

#include <QTemporaryDir>

namespace quenda::test {

// Points the registry file at a folder and holds the scripted library open for its controls.
class FakeLibrary
{
public:
    explicit FakeLibrary(const char *folder = QUENDA_FAKE_FULL_DIR);
    ~FakeLibrary();
    FakeLibrary(const FakeLibrary &) = delete;
    FakeLibrary &operator=(const FakeLibrary &) = delete;

    void Script(const FakeNeroScript &script);
    FakeNeroCounters &Counters();
    void FireDriveChange();

    // Writes a registry file naming folder (empty: a file without the value) and selects it.
    static void UseRegistry(const QString &registryFile, const QString &folder);

private:
    QTemporaryDir m_dir;
    void *m_handle = nullptr;
};

FakeNeroScript DefaultScript();

class FakeHost : public engine::IEngineHost
{
public:
    void RequestTermination() override { ++terminations; }
    void RefreshRecorderViews() override { ++refreshes; }
    int CurrentProjectMedium() const override { return medium; }

    int terminations = 0;
    int refreshes = 0;
    int medium = -1;
};

} // namespace quenda::test
