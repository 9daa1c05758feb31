// SPDX-License-Identifier: GPL-2.0-or-later
#include "ConsoleHost.h"

#include "BurnFunctionality.h"
#include "CommandLine.h"
#include "ConsoleOutput.h"
#include "ProjectClasses.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

namespace quenda::cli {

TConsoleHost::TConsoleHost(TConsoleOutput &output, bool autoYes) : m_output(output), m_autoYes(autoYes)
{
    m_engineWaitTimer.setSingleShot(true);
    m_libraryWaitTimer.setSingleShot(true);
    QObject::connect(&m_engineWaitTimer, &QTimer::timeout, &m_engineWaitTimer, [this] {
        if (!m_engine || !m_engine->IsWaitingForDisc())
            return;
        m_waitTimedOut = true;
        m_output.Line(QStringLiteral("Die Wartezeit auf eine Disk ist abgelaufen: das Warten wird abgebrochen."));
        m_engine->CancelWaitForDisc();
    });
    // The library waits inside the burn and asks the abort flag; its idle call runs this timer.
    QObject::connect(&m_libraryWaitTimer, &QTimer::timeout, &m_libraryWaitTimer, [this] {
        if (!m_engine)
            return;
        m_waitTimedOut = true;
        m_output.Line(QStringLiteral("Die Wartezeit auf eine Disk ist abgelaufen: das Warten wird abgebrochen."));
        m_engine->AbortWithReason(QStringLiteral("Die Wartezeit auf eine Disk ist abgelaufen."));
    });
}

void TConsoleHost::SetDiscWaitLimit(int seconds)
{
    m_waitTimedOut = false;
    if (seconds >= 0)
        m_waitLimit = seconds;
    else
        m_waitLimit = m_interactive && !m_autoYes ? -1 : kDefaultDiscWaitSeconds;
}

QString TConsoleHost::EventText(int id)
{
    // The events the engine announces; the others belong to windows the command line has not.
    switch (id) {
    case 5:
        return QStringLiteral("Der Brennvorgang wurde erfolgreich abgeschlossen.");
    case 6:
        return QStringLiteral("Der Brennvorgang ist fehlgeschlagen. Ursache:");
    case 7:
        return QStringLiteral("Eine Kopie wurde fertig gebrannt: Kopie ");
    case 8:
        return QStringLiteral(
            "Quenda wartet auf ein Medium. Bitte legen Sie ein beschreibbares Medium in den Rekorder ein.");
    default:
        return QStringLiteral("Ereignis %1: ").arg(id);
    }
}

int TConsoleHost::CurrentProjectMedium() const
{
    const model::TProject *project = model::CurrentProject();
    return project ? project->MediumType() : -1;
}

int TConsoleHost::AnnounceEvent(int id, const QString &extra)
{
    m_output.Line(EventText(id) + extra);
    return -1;
}

void TConsoleHost::BeginBurnRun()
{
    m_output.ResetProgress();
}

void TConsoleHost::AddEventLine(const QString &text)
{
    m_output.Line(text);
}

void TConsoleHost::SetProgressPercent(int percent)
{
    m_output.Progress(percent);
}

std::optional<QString> TConsoleHost::AskImageFileName()
{
    if (m_imageFile.isEmpty()) {
        m_output.Line(QStringLiteral("Die Brennbibliothek fragt nach einer Image-Datei; sie wird mit --image DATEI "
                                     "angegeben."));
        return std::nullopt;
    }
    return m_imageFile;
}

void TConsoleHost::ShowWaitingWindow(const QString &text)
{
    m_output.Line(text);
    // Shown anew at every change of the drive: the limit holds for the whole wait.
    if (m_waitLimit < 0) {
        m_output.Line(QStringLiteral("Strg+C bricht das Warten ab."));
    } else if (!m_engineWaitTimer.isActive()) {
        m_output.Line(QStringLiteral("Es wird höchstens %1 Sekunden gewartet.").arg(m_waitLimit));
        m_engineWaitTimer.start(std::chrono::seconds(m_waitLimit));
    }
}

void TConsoleHost::CloseWaitingWindow()
{
    // Also called between two states of one wait; only the wait's end stops the clock.
    if (!m_engine || !m_engine->IsWaitingForDisc())
        m_engineWaitTimer.stop();
}

void TConsoleHost::ShowWaitCdWindow(const QString &text)
{
    m_output.Line(text);
    if (m_waitLimit < 0) {
        m_output.Line(QStringLiteral("Strg+C bricht das Warten ab."));
        return;
    }
    m_output.Line(QStringLiteral("Es wird höchstens %1 Sekunden gewartet.").arg(m_waitLimit));
    m_libraryWaitTimer.start(std::chrono::seconds(m_waitLimit));
}

void TConsoleHost::CloseWaitCdWindow()
{
    m_libraryWaitTimer.stop();
}

int TConsoleHost::ChooseSessionTrack(const QVector<engine::TTrackRow> &rows)
{
    for (const engine::TTrackRow &row : rows)
        m_output.Line(QStringLiteral("Track %1: %2, %3 Bytes").arg(row.Number).arg(row.Type).arg(row.Size));
    // The session to continue is the disc's last one; choosing another one is a window's job.
    if (!m_autoYes || rows.isEmpty()) {
        m_output.Line(QStringLiteral("Die Session wird nur mit --yes gewählt (die letzte); der Vorgang wird "
                                     "abgebrochen."));
        return -1;
    }
    m_output.Line(QStringLiteral("Track %1 wird fortgesetzt.").arg(rows.last().Number));
    return static_cast<int>(rows.size()) - 1;
}

void TConsoleHost::RunEraseProgress(int estimatedSeconds, QThread &thread)
{
    m_output.Line(estimatedSeconds == 1
                      ? QStringLiteral("Die Disk wird gelöscht (etwa 1 Sekunde).")
                      : QStringLiteral("Die Disk wird gelöscht (etwa %1 Sekunden).").arg(estimatedSeconds));
    m_output.ResetProgress();
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    // The library reports no progress while erasing: the estimate stands in, held below 100 %
    // until the thread has really finished.
    QTimer tick;
    bool stopSaid = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!stopSaid && engine::TBurnFunctionality::StopRequested()) {
            stopSaid = true;
            m_output.Line(
                QStringLiteral("Ein halb gelöschter Datenträger wäre unbrauchbar: das Löschen läuft zu Ende."));
        }
        if (estimatedSeconds > 0)
            m_output.Progress(std::min<int>(99, elapsed.elapsed() / 10 / estimatedSeconds));
    });
    tick.start(250);
    if (!thread.isFinished())
        loop.exec();
    // Whether it worked the engine says next; a full bar here could claim it wrongly.
    m_output.ResetProgress();
}

} // namespace quenda::cli
