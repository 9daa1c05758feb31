// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnHost.h"

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace quenda::engine {

class TBurnFunctionality;

// The burn progress frame: the library's log lines and phases, the percentage, Stop, saving the
// log and going on. The burn itself runs on the main thread; the library's idle callback lets
// this frame's events run meanwhile.
class TBurn_fr : public QWidget, public IBurnView
{
    Q_OBJECT
public:
    TBurn_fr(TBurnFunctionality *engine, QWidget *parent = nullptr);
    ~TBurn_fr() override;

    // Start the burn of the data project or of the image file; they return when it has ended.
    bool RunDataBurn();
    bool RunImageBurn();
    // True from the start of a burn to its end: the main window offers nothing else meanwhile.
    bool BurnRunning() const { return m_running; }
    // Asks a running burn to stop (the library learns it at its next poll).
    void RequestAbort();

    // IBurnView
    void BeginBurnRun() override;
    void EndBurnRun() override;
    void AddEventLine(const QString &text) override;
    void SetCurrentEvent(const QString &text) override;
    void SetProgressPercent(int percent) override;

    QTreeWidget *Events_lv = nullptr;
    QLineEdit *ActualEvent_ed = nullptr;
    QLineEdit *Progress_ed = nullptr;
    QProgressBar *ProgressBar = nullptr;
    QPushButton *AbortBurnProcess_bu = nullptr;
    QPushButton *SaveLog_bu = nullptr;
    QPushButton *Next_bu = nullptr;

Q_SIGNALS:
    // A burn has ended (also when it failed or was stopped).
    void BurnFinished(bool succeeded);
    // "&Weiter" was pressed and the event's question was not answered with No.
    void NextFrameRequested();

private:
    void AbortBurnProcess_buClick();
    void SaveLog_buClick();
    void Next_buClick();
    void ShowProgress(int percent);

    TBurnFunctionality *m_engine;
    bool m_running = false;
    // The percentage shown at most every 2 s (a screen reader speaks it every 10 s): every shown change is three events
    // to a screen reader, which asks back for each while the burn lets it in only between pieces.
    QElapsedTimer m_progressShown;
    QTimer *m_progressTimer = nullptr;
    int m_progressValue = -1;
    int m_progressPending = -1;
};

} // namespace quenda::engine
