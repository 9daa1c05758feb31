// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnFunctionality.h"
#include "BurnHost.h"

#include <QString>
#include <QTimer>

namespace quenda::cli {

class TConsoleOutput;

// The disc engine's windows, on the console: events and the library's lines go to standard error,
// the compilation view does not exist, and the only file the engine may ask for is the image file
// named on the command line.
class TConsoleHost : public engine::IEngineHost,
                     public engine::IBurnHost,
                     public engine::IBurnView,
                     public engine::IEngineDialogs
{
public:
    TConsoleHost(TConsoleOutput &output, bool autoYes);

    void SetImageFile(const QString &path) { m_imageFile = path; }
    // The engine whose disc wait a console without a person at it must end itself.
    void SetEngine(engine::TBurnFunctionality *engine, bool interactive)
    {
        m_engine = engine;
        m_interactive = interactive;
        SetDiscWaitLimit(-1);
    }

    // How long a disc is waited for: seconds >= 0 bound every wait; -1 bounds it by the default
    // only when nobody can insert a disc (no terminal, or --yes).
    void SetDiscWaitLimit(int seconds);
    int DiscWaitLimit() const { return m_waitLimit; }
    // A wait for a disc ran out (and was ended) since the limit was set.
    bool DiscWaitTimedOut() const { return m_waitTimedOut; }

    // IEngineHost
    void RequestTermination() override {}
    void RefreshRecorderViews() override {}
    int CurrentProjectMedium() const override;
    void ShowWaitingWindow(const QString &text) override;
    void CloseWaitingWindow() override;
    // IBurnHost
    int AnnounceEvent(int id, const QString &extra) override;
    void SetStatusPolling(bool) override {}
    bool ExpressMode() const override { return false; }
    bool ImageTask() const override { return false; }
    void ForgetCompilationView() override {}
    void CompilationChanged() override {}
    void SetMultiSessionChoice(int) override {}
    bool RenameForImport(model::TFileInfo &) override { return false; }
    // IBurnView
    void BeginBurnRun() override;
    void EndBurnRun() override {}
    void AddEventLine(const QString &text) override;
    void SetCurrentEvent(const QString &) override {}
    void SetProgressPercent(int percent) override;
    // IEngineDialogs
    std::optional<QString> AskImageFileName() override;
    void ShowWaitCdWindow(const QString &text) override;
    void CloseWaitCdWindow() override;
    int ChooseSessionTrack(const QVector<engine::TTrackRow> &rows) override;
    void RunEraseProgress(int estimatedSeconds, QThread &thread) override;

    // German text of an engine event (0 to 8), as the event messages word it.
    static QString EventText(int id);

private:
    TConsoleOutput &m_output;
    bool m_autoYes;
    QString m_imageFile;
    engine::TBurnFunctionality *m_engine = nullptr;
    bool m_interactive = false;
    int m_waitLimit = -1;
    bool m_waitTimedOut = false;
    QTimer m_engineWaitTimer;  // the engine's own wait (a session's disc)
    QTimer m_libraryWaitTimer; // the library's wait inside a burn
};

} // namespace quenda::cli
