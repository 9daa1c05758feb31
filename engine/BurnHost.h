// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QVector>
#include <optional>

class QThread;

namespace quenda::model {
class TFileInfo;
}

namespace quenda::engine {

// The burn progress frame as the burn job sees it.
class IBurnView
{
public:
    virtual ~IBurnView() = default;
    // Stop on.
    virtual void BeginBurnRun() = 0;
    // Stop off, "&Weiter" and "&Log speichern..." on.
    virtual void EndBurnRun() = 0;
    // A new row in the event list that also becomes the current event.
    virtual void AddEventLine(const QString &text) = 0;
    virtual void SetCurrentEvent(const QString &text) = 0;
    virtual void SetProgressPercent(int percent) = 0;
};

// What the burn job and the session work need of the main window. The engine knows no widget.
class IBurnHost
{
public:
    virtual ~IBurnHost() = default;
    // Announces one of the events 0..8 as the user's profile says; the message box's answer or -1.
    virtual int AnnounceEvent(int id, const QString &extra) = 0;
    // Starts or stops the status polling timer.
    virtual void SetStatusPolling(bool on) = 0;
    virtual bool ExpressMode() const = 0;
    // The image task burns an image file: the written session is not re-read then.
    virtual bool ImageTask() const = 0;
    // Called before the compilation is emptied: the editor forgets the view nodes of the tree.
    virtual void ForgetCompilationView() = 0;
    // Entries came or went below the root: the editor shows the tree anew.
    virtual void CompilationChanged() = 0;
    // The project continues the disc it started: the burn-settings dialog shows "continue".
    virtual void SetMultiSessionChoice(int multiSessionType) = 0;
    // An imported name clashes with entry: the editor's rename question. True when the user gave
    // entry a new name that no sibling has; false when the imported item is to be skipped.
    virtual bool RenameForImport(model::TFileInfo &entry) = 0;
};

// One row of the track selection dialog.
struct TTrackRow
{
    int Number = 0; // from 1
    qint64 Size = 0;
    QString Type;
};

// Windows the engine opens while it works; engine/ui provides them. Without any (headless), the
// engine asks nothing: no image file name, no track, and an erase is waited for in place.
class IEngineDialogs
{
public:
    virtual ~IEngineDialogs() = default;
    // The image recorder's file name, or nothing when the user cancels.
    virtual std::optional<QString> AskImageFileName() = 0;
    // The library waits for a disc (requests 15 and 17). Closing the window sets the abort flag
    // through abort.
    virtual void ShowWaitCdWindow(const QString &text) = 0;
    virtual void CloseWaitCdWindow() = 0;
    // Index into rows, or -1 when cancelled.
    virtual int ChooseSessionTrack(const QVector<TTrackRow> &rows) = 0;
    // Shows the erase progress window modally until thread has finished.
    virtual void RunEraseProgress(int estimatedSeconds, QThread &thread) = 0;
};

} // namespace quenda::engine
