// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnFunctionality.h"
#include "FileInfo.h"
#include "MessageRecorder.h"
#include "ProjectClasses.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace quenda::test {

// What the burn job told the windows.
class RecordingHost : public engine::IEngineHost, public engine::IBurnHost, public engine::IBurnView
{
public:
    // IEngineHost
    void RequestTermination() override {}
    void RefreshRecorderViews() override {}
    int CurrentProjectMedium() const override;
    // IBurnHost
    int AnnounceEvent(int id, const QString &extra) override;
    void SetStatusPolling(bool on) override { polling = on; }
    bool ExpressMode() const override { return express; }
    bool ImageTask() const override { return imageTask; }
    void ForgetCompilationView() override { ++forgotten; }
    void CompilationChanged() override { ++changes; }
    void SetMultiSessionChoice(int type) override { multiSessionChoice = type; }
    bool RenameForImport(model::TFileInfo &entry) override;
    // IBurnView
    void BeginBurnRun() override { ++begins; }
    void EndBurnRun() override { ++ends; }
    void AddEventLine(const QString &text) override { lines << text; }
    void SetCurrentEvent(const QString &) override {}
    void SetProgressPercent(int percent) override;

    QStringList events; // "7:1 von 3"
    QStringList lines;
    int begins = 0, ends = 0, forgotten = 0, changes = 0, multiSessionChoice = -1, maxPercent = -1;
    bool polling = true, express = false, imageTask = false;
    std::function<void(int)> onProgress;
    std::function<bool(model::TFileInfo &)> rename;
};

// The real recording library with virtual recorders in a folder of their own, one engine and one
// project.
class BurnTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A virtual recorder (before StartEngine); returns its disc file.
    QString AddVirtualRecorder(const QString &name, const QString &kind = QStringLiteral("dvd"));
    void StartEngine();
    engine::TDevice *Recorder(const QString &name) const;
    void NewProject(int type = model::ProjectTypeIso, int medium = model::MediumTypeDvd);
    QString WriteSource(const QString &relative, const QByteArray &content);
    model::TFileInfo *AddFile(model::TFileInfo &folder, const QString &path);
    model::TFileInfo *AddFolder(model::TFileInfo &folder, const QString &name);
    model::TFileInfo &Root() const { return model::CurrentProject()->ProjectTree(); }

    QTemporaryDir dir;
    QStringList virtualEntries;
    RecordingHost host;
    MessageRecorder messages;
    model::TProjectWrapper projects;
    std::unique_ptr<engine::TBurnFunctionality> burn;
};

// Runs a shell command and returns its standard output and error.
QString RunCommand(const QString &command, int *status = nullptr);
// "name size" for every file below / of the disc, sorted: what xorriso reads.
QStringList DiscFiles(const QString &disc);
QByteArray DiscFileContent(const QString &disc, const QString &path);
QString VolumeId(const QString &disc);

} // namespace quenda::test
