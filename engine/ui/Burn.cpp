// SPDX-License-Identifier: GPL-2.0-or-later
#include "Burn.h"

#include "AccessibleWidgets.h"
#include "BurnFunctionality.h"
#include "DefaultButton.h"
#include "FileDialog.h"
#include "MessageDialog.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>
#include <QTreeWidget>

namespace quenda::engine {

namespace {

// Minimum gap between two shown percentages. SetProgressPercent compares the time since the last
// ShowProgress with it and arms the single-shot timer for whatever remains of it.
constexpr qint64 kProgressInterval = 2000; // ms

// A field without the focus changes silently: a screen reader reads it when it gets the focus,
// and every change told meanwhile is one more event it must ask back about during the burn,
// when the window answers only between the library's pieces of work.
void SetFieldText(QLineEdit *field, const QString &text)
{
    // With the focus, the change takes the normal accessibility path, so the field the user is on
    // announces its new value.
    if (field->hasFocus()) {
        field->setText(text);
        return;
    }
    // The guard lives until the function returns, so only the setText below runs under it.
    platform::TSilentAccessibility silent;
    field->setText(text);
}

} // namespace

// Builds and wires the widgets; no burn starts here. All three buttons start disabled:
// BeginBurnRun enables Stop, and EndBurnRun enables Save log and Next.
TBurn_fr::TBurn_fr(TBurnFunctionality *engine, QWidget *parent) : QWidget(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("Burn_fr"));
    auto *layout = new QGridLayout(this);

    auto *State_st = new QLabel(QStringLiteral("Ereignislis&te:"), this);
    State_st->setObjectName(QStringLiteral("State_st"));
    Events_lv = new QTreeWidget(this);
    Events_lv->setObjectName(QStringLiteral("Events_lv"));
    Events_lv->setColumnCount(1);
    Events_lv->setHeaderLabels({QStringLiteral("Ereignis")});
    Events_lv->setColumnWidth(0, 550);
    Events_lv->setRootIsDecorated(false);
    Events_lv->setAccessibleName(QStringLiteral("Ereignisliste:"));
    // The buddy makes the label's mnemonic (Alt+T) move the focus to the list.
    State_st->setBuddy(Events_lv);

    auto *ActualEvent_st = new QLabel(QStringLiteral("Aktuelles &Ereignis:"), this);
    ActualEvent_st->setObjectName(QStringLiteral("ActualEvent_st"));
    ActualEvent_ed = new QLineEdit(this);
    ActualEvent_ed->setObjectName(QStringLiteral("ActualEvent_ed"));
    // The read-only, frameless fields look like labels but still take the focus, so a keyboard
    // user can tab to them and read them.
    ActualEvent_ed->setReadOnly(true);
    ActualEvent_ed->setFrame(false);
    ActualEvent_st->setBuddy(ActualEvent_ed);

    auto *Progress_st = new QLabel(QStringLiteral("&Fortschritt in %:"), this);
    Progress_st->setObjectName(QStringLiteral("Progress_st"));
    Progress_ed = new QLineEdit(this);
    Progress_ed->setObjectName(QStringLiteral("Progress_ed"));
    Progress_ed->setReadOnly(true);
    Progress_ed->setFrame(false);
    Progress_st->setBuddy(Progress_ed);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // The range 0..100 matches the percentages that ShowProgress receives.
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setAccessibleName(QStringLiteral("Fortschritt in %"));
    m_progressTimer = new QTimer(this);
    // Single shot: it fires once to show the value that was held back, and SetProgressPercent arms
    // it again when needed.
    m_progressTimer->setSingleShot(true);
    connect(m_progressTimer, &QTimer::timeout, this, [this] {
        // A value of -1 means nothing is held back, for example when ShowProgress already ran
        // after the timer was armed.
        if (m_progressPending >= 0)
            ShowProgress(m_progressPending);
    });

    AbortBurnProcess_bu = new QPushButton(QStringLiteral("&Stop"), this);
    AbortBurnProcess_bu->setObjectName(QStringLiteral("AbortBurnProcess_bu"));
    SaveLog_bu = new QPushButton(QStringLiteral("&Log speichern..."), this);
    SaveLog_bu->setObjectName(QStringLiteral("SaveLog_bu"));
    Next_bu = new QPushButton(QStringLiteral("&Weiter"), this);
    Next_bu->setObjectName(QStringLiteral("Next_bu"));
    for (QPushButton *button : {AbortBurnProcess_bu, SaveLog_bu, Next_bu})
        button->setEnabled(false);
    platform::InstallDefaultButton(this, Next_bu);

    layout->addWidget(State_st, 0, 0, 1, 2);
    layout->addWidget(Events_lv, 1, 0, 1, 2);
    layout->addWidget(ActualEvent_st, 2, 0);
    layout->addWidget(ActualEvent_ed, 2, 1);
    layout->addWidget(Progress_st, 3, 0);
    layout->addWidget(Progress_ed, 3, 1);
    layout->addWidget(ProgressBar, 4, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(AbortBurnProcess_bu);
    buttons->addWidget(SaveLog_bu);
    buttons->addStretch();
    buttons->addWidget(Next_bu);
    layout->addLayout(buttons, 5, 0, 1, 2);
    // The tab order follows the visual order from top to bottom, read-only fields included.
    setTabOrder(Events_lv, ActualEvent_ed);
    setTabOrder(ActualEvent_ed, Progress_ed);
    setTabOrder(Progress_ed, AbortBurnProcess_bu);
    setTabOrder(AbortBurnProcess_bu, SaveLog_bu);
    setTabOrder(SaveLog_bu, Next_bu);

    connect(AbortBurnProcess_bu, &QPushButton::clicked, this, &TBurn_fr::AbortBurnProcess_buClick);
    connect(SaveLog_bu, &QPushButton::clicked, this, &TBurn_fr::SaveLog_buClick);
    connect(Next_bu, &QPushButton::clicked, this, &TBurn_fr::Next_buClick);
}

TBurn_fr::~TBurn_fr()
{
    // Clears the view that RunDataBurn or RunImageBurn registered, so the engine no longer points
    // at this frame.
    if (m_engine) {
        m_engine->SetBurnView(nullptr);
        // A running burn keeps calling back: the main window closes this frame only afterwards.
        Q_ASSERT(!m_running);
    }
}

// Returns false without emitting anything when there is no engine or it is busy. Otherwise it
// registers this frame as the engine's view and blocks in BurnData until the burn ends.
// BurnFinished carries the result whether the burn succeeded, failed or was stopped.
bool TBurn_fr::RunDataBurn()
{
    if (!m_engine || m_engine->Busy())
        return false;
    m_engine->SetBurnView(this);
    // Set before the call because BurnData lets events run through its callbacks, and code running
    // meanwhile must see BurnRunning as true.
    m_running = true;
    const bool ok = m_engine->BurnData();
    m_running = false;
    Q_EMIT BurnFinished(ok);
    return ok;
}

// Same sequence as RunDataBurn, with BurnImage.
bool TBurn_fr::RunImageBurn()
{
    if (!m_engine || m_engine->Busy())
        return false;
    m_engine->SetBurnView(this);
    m_running = true;
    const bool ok = m_engine->BurnImage();
    m_running = false;
    Q_EMIT BurnFinished(ok);
    return ok;
}

void TBurn_fr::RequestAbort()
{
    // Only sets the flag: the burn ends when the engine next checks it, and EndBurnRun still
    // follows.
    if (m_engine)
        m_engine->SetAbortFlag(true);
}

void TBurn_fr::BeginBurnRun()
{
    AbortBurnProcess_bu->setEnabled(true);
}

void TBurn_fr::EndBurnRun()
{
    // Flushes a held-back percentage first, so the last value (for example 100) is shown rather
    // than dropped along with the timer.
    if (m_progressPending >= 0)
        ShowProgress(m_progressPending);
    // Focus leaves the Stop button before it is disabled, so the keyboard user is not stranded.
    const bool hadFocus = AbortBurnProcess_bu->hasFocus();
    // Next is enabled before it is given the focus, because a disabled widget cannot take the
    // focus.
    Next_bu->setEnabled(true);
    SaveLog_bu->setEnabled(true);
    if (hadFocus)
        Next_bu->setFocus();
    // Disabled last, once the focus has already moved off it.
    AbortBurnProcess_bu->setEnabled(false);
}

void TBurn_fr::AddEventLine(const QString &text)
{
    // Creating the item with the list as its parent appends it; scrolling keeps the newest line
    // visible, and the same text becomes the current event.
    auto *row = new QTreeWidgetItem(Events_lv, {text});
    Events_lv->scrollToItem(row);
    SetFieldText(ActualEvent_ed, text);
}

void TBurn_fr::SetCurrentEvent(const QString &text)
{
    SetFieldText(ActualEvent_ed, text);
}

void TBurn_fr::SetProgressPercent(int percent)
{
    // Compares against the value the user will end up seeing: the pending one if any, else the
    // shown one. A repeat returns early and changes nothing.
    if (percent == (m_progressPending >= 0 ? m_progressPending : m_progressValue))
        return;
    // True when nothing has been shown yet or at least 2000 ms have passed since the last shown
    // value.
    const bool due = !m_progressShown.isValid() || m_progressShown.elapsed() >= kProgressInterval;
    // Values of 100 or above and values below the shown one skip the wait. Example: 40 is shown at
    // t=0; 41 at 0.5 s is held and the timer is armed for 1500 ms; 42 at 1.2 s replaces the
    // pending value without re-arming; at 2.0 s the timer shows 42.
    if (due || percent >= 100 || percent < m_progressValue) {
        ShowProgress(percent);
        return;
    }
    m_progressPending = percent;
    if (!m_progressTimer->isActive())
        m_progressTimer->start(static_cast<int>(kProgressInterval - m_progressShown.elapsed()));
}

void TBurn_fr::ShowProgress(int percent)
{
    // Stopping the timer and clearing the pending value keep a stale value from being shown later;
    // restarting the clock begins the next 2-second interval.
    m_progressTimer->stop();
    m_progressPending = -1;
    m_progressShown.start();
    m_progressValue = percent;
    SetFieldText(Progress_ed, QString::number(percent));
    ProgressBar->setValue(percent);
}

void TBurn_fr::AbortBurnProcess_buClick()
{
    RequestAbort();
}

void TBurn_fr::SaveLog_buClick()
{
    platform::FileDialogRequest request;
    request.mode = platform::FileDialogRequest::Mode::Save;
    request.title = QStringLiteral("Log-Datei speichern unter");
    request.filter = QStringLiteral("Textdatei (*.txt)|*.txt");
    request.defaultExtension = QStringLiteral("*.txt");
    request.overwritePrompt = true;
    request.parent = this;
    const std::optional<QString> name = platform::RunFileDialog(request);
    // A cancelled dialog returns no name, and nothing is written.
    if (!name)
        return;
    QString log;
    // If the function pointer is unset, the log stays empty and an empty file is written. The
    // library's buffer is copied, then released with the library's own free function.
    if (g_NeroApi.NeroGetErrorLog) {
        char *text = g_NeroApi.NeroGetErrorLog();
        log = QString::fromUtf8(text ? text : "");
        if (text)
            g_NeroApi.NeroFreeMem(text);
    }
    // CRLF is first collapsed to LF so that existing pairs do not become CR CR LF; then every LF
    // becomes CRLF. Example: "a\r\nb\nc" becomes "a\nb\nc", then "a\r\nb\r\nc".
    log.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    log.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file as
    // it was. A failure in open, write or commit shows the one error message.
    QSaveFile file(*name);
    if (!file.open(QIODevice::WriteOnly) || file.write(log.toUtf8()) < 0 || !file.commit())
        platform::MessageDlg(QStringLiteral("Beim Speichern der LogDatei trat ein unerwarteter Fehler auf."),
                             platform::TMsgDlgType::mtError, platform::mbOK, this);
}

void TBurn_fr::Next_buClick()
{
    IBurnHost *host = m_engine ? m_engine->BurnHost() : nullptr;
    // Only an explicit No from the host keeps the frame. With no engine or no host, the signal is
    // emitted at once.
    if (host && host->AnnounceEvent(2, QString()) == platform::mrNo)
        return;
    Q_EMIT NextFrameRequested();
}

} // namespace quenda::engine
