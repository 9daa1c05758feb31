// SPDX-License-Identifier: GPL-2.0-or-later
#include "EraseMedium.h"

#include "BurnFunctionality.h"
#include "DialogButtons.h"
#include "MessageDialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace quenda::engine {

// Builds the form and fills the recorder list from the engine; with a null engine the list stays
// empty and the OK button then does nothing.
TEraseMediumForm::TEraseMediumForm(TBurnFunctionality *engine, QWidget *owner) : QDialog(owner), m_engine(engine)
{
    setObjectName(QStringLiteral("EraseMediumForm"));
    setWindowTitle(QStringLiteral("Medium formatieren"));
    auto *layout = new QVBoxLayout(this);
    auto *Device_st = new QLabel(QStringLiteral("Re&korder:"), this);
    Device_cb = new QComboBox(this);
    Device_cb->setObjectName(QStringLiteral("Device_cb"));
    Device_st->setBuddy(Device_cb);
    auto *ErasingMode_st = new QLabel(QStringLiteral("Lösch&methode:"), this);
    ErasingMode_cb = new QComboBox(this);
    ErasingMode_cb->setObjectName(QStringLiteral("ErasingMode_cb"));
    // The erase mode passed to the engine is this list's index, 0 for the quick erase entry and 1
    // for the full one, so the order of these two items is part of that call.
    ErasingMode_cb->addItems({QStringLiteral("Medium schnell löschen"), QStringLiteral("Medium vollständig löschen")});
    ErasingMode_cb->setCurrentIndex(0);
    ErasingMode_st->setBuddy(ErasingMode_cb);
    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("OK"), QStringLiteral("OK_bu"), QStringLiteral("Cancel_bu"));
    OK_bu = closing.ok;
    Cancel_bu = closing.cancel;
    for (QWidget *widget : {static_cast<QWidget *>(Device_st), static_cast<QWidget *>(Device_cb),
                            static_cast<QWidget *>(ErasingMode_st), static_cast<QWidget *>(ErasingMode_cb)})
        layout->addWidget(widget);
    layout->addLayout(closing.row);
    connect(OK_bu, &QPushButton::clicked, this, &TEraseMediumForm::OK_buClick);
    // Only Cancel closes the dialog; OK never calls accept, so several media can be erased one
    // after another.
    connect(Cancel_bu, &QPushButton::clicked, this, &QDialog::reject);

    // The list is built once: a recorder connected later is offered the next time the program runs.
    for (int i = 0; m_engine && i < m_engine->RecorderCount(); ++i)
        Device_cb->addItem(m_engine->Recorder(i)->Caption, QVariant::fromValue<void *>(m_engine->Recorder(i)));
    // On an empty list the index stays -1 and currentData is invalid, which OK_buClick reads back
    // as a null device.
    Device_cb->setCurrentIndex(0);
}

void TEraseMediumForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The focus goes to the recorder list each time the dialog is shown, not only the first time.
    Device_cb->setFocus();
}

void TEraseMediumForm::OK_buClick()
{
    // Each item carries its TDevice pointer stored as void*, so it must be read back as void* and
    // then cast.
    auto *device = static_cast<TDevice *>(Device_cb->currentData().value<void *>());
    if (!device || !m_engine)
        return;
    // Nothing is erased unless the user confirms with OK; any other answer returns.
    if (platform::MessageDlg(QStringLiteral("Möchten Sie wirklich das Medium in %1 löschen?").arg(device->Caption),
                             platform::TMsgDlgType::mtConfirmation, platform::mbOK | platform::mbCancel,
                             this) != platform::mrOk)
        return;
    // Erasing ends in silence otherwise: a failure is reported by the engine, the success here.
    if (m_engine->EraseMedium(device, ErasingMode_cb->currentIndex(), false))
        platform::MessageDlg(QStringLiteral("Das Medium in %1 wurde gelöscht.").arg(device->Caption),
                             platform::TMsgDlgType::mtInformation, platform::mbOK, this);
}

// estimatedSeconds is only shown as text; it does not limit how long the window waits.
TErasingMediumForm::TErasingMediumForm(QWidget *owner, int estimatedSeconds) : QDialog(owner)
{
    setObjectName(QStringLiteral("ErasingMediumForm"));
    setWindowTitle(QStringLiteral("Medium wird gelöscht (Bitte warten)"));
    // Keeps the minimise and maximise buttons and drops the close box; closeEvent and reject below
    // still refuse to close while running, because the close box is not the only way to close.
    setWindowFlags((windowFlags() | Qt::WindowMinMaxButtonsHint) & ~Qt::WindowCloseButtonHint);
    auto *layout = new QFormLayout(this);
    auto *estimatedLabel = new QLabel(QStringLiteral("&Geschätze Zeit  (in Sek.):"), this);
    ErasingTimeEstimated_ed = new QLineEdit(QString::number(estimatedSeconds), this);
    ErasingTimeEstimated_ed->setObjectName(QStringLiteral("ErasingTimeEstimated_ed"));
    auto *goneLabel = new QLabel(QStringLiteral("&Vergangene Zeit (in Sek.):"), this);
    ErasingTimeGone_ed = new QLineEdit(this);
    ErasingTimeGone_ed->setObjectName(QStringLiteral("ErasingTimeGone_ed"));
    for (QLineEdit *field : {ErasingTimeEstimated_ed, ErasingTimeGone_ed}) {
        field->setReadOnly(true);
        field->setFrame(false);
    }
    estimatedLabel->setBuddy(ErasingTimeEstimated_ed);
    goneLabel->setBuddy(ErasingTimeGone_ed);
    layout->addRow(estimatedLabel, ErasingTimeEstimated_ed);
    layout->addRow(goneLabel, ErasingTimeGone_ed);
    // Started only by RunUntilFinished; each tick, once a second, adds one to the seconds gone.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &TErasingMediumForm::EraseMediumTimerTimer);
}

void TErasingMediumForm::RunUntilFinished(QThread &thread)
{
    // Reset here, so a form that is run again counts from zero.
    m_seconds = 0;
    m_running = true;
    // finished is emitted from the ending thread, so with the default connection type
    // ThreadFinished runs in this window's thread, through exec's event loop.
    connect(&thread, &QThread::finished, this, &TErasingMediumForm::ThreadFinished);
    m_timer->start();
    // A thread that ended before the connection still closes the window.
    if (thread.isFinished()) {
        ThreadFinished();
        return;
    }
    // Blocks in a local event loop until ThreadFinished calls accept.
    exec();
}

void TErasingMediumForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ErasingTimeEstimated_ed->setFocus();
}

void TErasingMediumForm::closeEvent(QCloseEvent *event)
{
    // While the thread runs, every close request is ignored.
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

// Escape ends up here; it is refused while running, as the close box is.
void TErasingMediumForm::reject()
{
    if (!m_running)
        QDialog::reject();
}

void TErasingMediumForm::EraseMediumTimerTimer()
{
    // Counts timer ticks rather than measuring the clock; SecondsGone returns this count.
    ++m_seconds;
    ErasingTimeGone_ed->setText(QString::number(m_seconds));
}

void TErasingMediumForm::ThreadFinished()
{
    // Clears m_running before accept, otherwise the closeEvent and reject overrides would still
    // keep the window open.
    m_timer->stop();
    m_running = false;
    accept();
}

} // namespace quenda::engine
