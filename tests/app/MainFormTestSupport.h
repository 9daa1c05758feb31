// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "EventOutput.h"
#include "FakeLibrary.h"
#include "Main.h"
#include "MessageRecorder.h"

#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace quenda::test {

// Stands in for the compilation editor: takes dropped files.
class FakeEditor : public QWidget, public app::IFileDropTarget
{
public:
    // Paths are appended in the order given, and duplicates are kept.
    void AddFiles(const QStringList &paths) override { added += paths; }
    QStringList added;
};

// A main window whose settings dialogs answer as told, with an editor that only counts.
class TestMainForm : public app::TMainForm
{
public:
    // Each editor frame this window makes is a FakeEditor, and editorsMade counts how many were
    // made.
    TestMainForm()
    {
        RegisterFrame(QStringLiteral("BurnStructure_fr"), [this](app::TMainForm &) {
            ++editorsMade;
            return std::make_unique<FakeEditor>();
        });
    }
    // This is null while no editor frame exists or while that frame is not a FakeEditor.
    FakeEditor *Editor() const { return dynamic_cast<FakeEditor *>(Frame(QStringLiteral("BurnStructure_fr"))); }

    // RunTaskSettingsDialog returns this value for any argument; it stays empty unless a test sets
    // it.
    std::optional<app::TTaskChoice> choice;
    int changeRecorderCalls = 0;
    bool burnSettingsConfirmed = true;
    int burnSettingsShown = 0;
    int burnSettingsPrepared = 0;
    int burnSettingsFreed = 0;
    int editorsMade = 0;

protected:
    std::optional<app::TTaskChoice> RunTaskSettingsDialog(int) override { return choice; }
    // This is counted, then always declined, so no recorder change ever takes place.
    bool RunChangeRecorderDialog(int) override
    {
        ++changeRecorderCalls;
        return false;
    }
    // This counts each showing and answers with burnSettingsConfirmed, which is true unless a test
    // clears it.
    bool RunBurnSettingsDialog() override
    {
        ++burnSettingsShown;
        return burnSettingsConfirmed;
    }
    void PrepareBurnSettingsDialog() override { ++burnSettingsPrepared; }
    void FreeBurnSettingsDialog() override { ++burnSettingsFreed; }
};

class MainForm : public ::testing::Test
{
protected:
    // The base constructor finishes before a derived fixture builds its form, so every form in
    // these tests reads this messages file.
    MainForm() { profiles::SetEventMessagesFile(QStringLiteral(QUENDA_TEST_SOURCE_DIR "/data/XML/EventMessages.xml")); }

    FakeLibrary fake;
    MessageRecorder messages;
};

} // namespace quenda::test
