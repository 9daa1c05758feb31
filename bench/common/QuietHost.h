// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The engine's host for benchmarks: no window, nothing announced, no questions of its own.

#include "BurnFunctionality.h"
#include "FileInfo.h"
#include "ProjectClasses.h"

namespace quenda::bench {

class QuietHost : public engine::IEngineHost, public engine::IBurnHost
{
public:
    // IEngineHost
    void RequestTermination() override {}
    void RefreshRecorderViews() override {}
    int CurrentProjectMedium() const override
    {
        const model::TProject *project = model::CurrentProject();
        return project ? project->MediumType() : -1;
    }
    // IBurnHost
    int AnnounceEvent(int, const QString &) override { return -1; }
    void SetStatusPolling(bool) override {}
    bool ExpressMode() const override { return false; }
    bool ImageTask() const override { return false; }
    void ForgetCompilationView() override {}
    void CompilationChanged() override {}
    void SetMultiSessionChoice(int) override {}
    bool RenameForImport(model::TFileInfo &) override { return false; }
};

} // namespace quenda::bench
