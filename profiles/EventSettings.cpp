// SPDX-License-Identifier: GPL-2.0-or-later
#include "EventSettings.h"

#include "DialogButtons.h"
#include "FileDialog.h"
#include "MessageDialog.h"
#include "ProfileSettings.h"
#include "Sound.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quenda::profiles {

using namespace quenda::platform;

namespace {

// The button caption also serves as the playback state: PlayPause_buClick and UpdateSoundEnabling
// compare it with kStop to tell whether a preview is running.
const QString kPlay = QStringLiteral("&Play");
const QString kStop = QStringLiteral("&Stop");
const QString kPathMissing = QStringLiteral("Der eingegebene Soundpfad existiert nicht.");

// A read-only hint with a label of its own, so Tab and the screen reader name it.
QLineEdit *MakeHint(const QString &name, const QString &caption, QWidget *parent, QLabel **label)
{
    // Read-only and frameless, so it looks like plain text but can still take focus.
    auto *hint = new QLineEdit(parent);
    hint->setObjectName(name);
    hint->setReadOnly(true);
    hint->setFrame(false);
    *label = new QLabel(caption, parent);
    (*label)->setObjectName(QString(name).replace(QStringLiteral("_ed"), QStringLiteral("_st")));
    (*label)->setBuddy(hint);
    return hint;
}

} // namespace

// Builds the event list, the message group and the sound group with its radio pair and path row.
// The signals are connected last, so setting initial states here runs no handlers.
TEventSettingsForm::TEventSettingsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("EventSettingsForm"));
    setWindowTitle(QStringLiteral("Ereigniseinstellungen"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Events_st = new QLabel(QStringLiteral("&Ereignis:"), this);
    Events_st->setObjectName(QStringLiteral("Events_st"));
    Events_lb = new QListWidget(this);
    Events_lb->setObjectName(QStringLiteral("Events_lb"));
    Events_lb->setAccessibleName(QStringLiteral("Ereignis"));
    Events_lb->setSelectionMode(QAbstractItemView::SingleSelection);
    Events_st->setBuddy(Events_lb);
    // Rows are filled in id order, so row n always stands for event n. FormShow refreshes their
    // texts.
    for (int id = 0; id < kEventCount; ++id)
        Events_lb->addItem(EventMessage(id).Description);
    // Row 0 is selected before currentRowChanged is connected, so Events_lbClick does not run for
    // it.
    Events_lb->setCurrentRow(0);

    MessageProperties_gp = new QGroupBox(QStringLiteral("&Meldungeigenschaften"), this);
    MessageProperties_gp->setObjectName(QStringLiteral("MessageProperties_gp"));
    QLabel *hintMsgLabel = nullptr;
    HintMsg_ed = MakeHint(QStringLiteral("HintMsg_ed"), QStringLiteral("Meldungs&hinweis:"), MessageProperties_gp,
                          &hintMsgLabel);
    ShowDialog_cbx = new QCheckBox(QStringLiteral("Meldung für dieses Ereignis &anzeigen"), MessageProperties_gp);
    ShowDialog_cbx->setObjectName(QStringLiteral("ShowDialog_cbx"));
    auto *messageLayout = new QVBoxLayout(MessageProperties_gp);
    messageLayout->addWidget(hintMsgLabel);
    messageLayout->addWidget(HintMsg_ed);
    messageLayout->addWidget(ShowDialog_cbx);

    SoundProperties_gp = new QGroupBox(QStringLiteral("&Soundeigenschaften"), this);
    SoundProperties_gp->setObjectName(QStringLiteral("SoundProperties_gp"));
    QLabel *hintSndLabel = nullptr;
    HintSnd_ed =
        MakeHint(QStringLiteral("HintSnd_ed"), QStringLiteral("Soundh&inweis:"), SoundProperties_gp, &hintSndLabel);

    Sound_rg = new QGroupBox(QStringLiteral("Sou&nd:"), SoundProperties_gp);
    Sound_rg->setObjectName(QStringLiteral("Sound_rg"));
    // A group box inside another one would be announced with the outer title.
    Sound_rg->setAccessibleName(QStringLiteral("Sound:"));
    NoSound_rb = new QRadioButton(QStringLiteral("&Keinen Sound verwenden"), Sound_rg);
    NoSound_rb->setObjectName(QStringLiteral("NoSound_rb"));
    UseSound_rb = new QRadioButton(QStringLiteral("Sound &verwenden"), Sound_rg);
    UseSound_rb->setObjectName(QStringLiteral("UseSound_rb"));
    // Ids 0 and 1 stand for no sound and use sound. The connection below forwards only the button
    // that becomes checked, so one switch runs Sound_rgClick once, not once per button.
    m_soundGroup = new QButtonGroup(this);
    m_soundGroup->addButton(NoSound_rb, 0);
    m_soundGroup->addButton(UseSound_rb, 1);
    NoSound_rb->setChecked(true);
    auto *radioLayout = new QVBoxLayout(Sound_rg);
    radioLayout->addWidget(NoSound_rb);
    radioLayout->addWidget(UseSound_rb);

    SoundDefining_gb = new QGroupBox(QStringLiteral("Sound &festlegen:"), SoundProperties_gp);
    SoundDefining_gb->setObjectName(QStringLiteral("SoundDefining_gb"));
    SoundDefining_gb->setAccessibleName(QStringLiteral("Sound festlegen:"));
    SoundPath_st = new QLabel(QStringLiteral("Sounddatei:"), SoundDefining_gb);
    SoundPath_st->setObjectName(QStringLiteral("SoundPath_st"));
    SoundPath_ed = new QLineEdit(SoundDefining_gb);
    SoundPath_ed->setObjectName(QStringLiteral("SoundPath_ed"));
    SoundPath_st->setBuddy(SoundPath_ed);
    ChooseSound_bu = new QPushButton(QStringLiteral("&Durchsuchen..."), SoundDefining_gb);
    ChooseSound_bu->setObjectName(QStringLiteral("ChooseSound_bu"));
    // With autoDefault off, this button does not become the default when it gets focus, so Enter
    // still goes to the dialog's default button.
    ChooseSound_bu->setAutoDefault(false);
    PlayPause_bu = new QPushButton(kPlay, SoundDefining_gb);
    PlayPause_bu->setObjectName(QStringLiteral("PlayPause_bu"));
    PlayPause_bu->setAutoDefault(false);
    auto *definingButtons = new QHBoxLayout;
    definingButtons->addWidget(ChooseSound_bu);
    definingButtons->addWidget(PlayPause_bu);
    definingButtons->addStretch();
    auto *definingLayout = new QVBoxLayout(SoundDefining_gb);
    definingLayout->addWidget(SoundPath_st);
    definingLayout->addWidget(SoundPath_ed);
    definingLayout->addLayout(definingButtons);

    auto *soundLayout = new QVBoxLayout(SoundProperties_gp);
    soundLayout->addWidget(hintSndLabel);
    soundLayout->addWidget(HintSnd_ed);
    soundLayout->addWidget(Sound_rg);
    soundLayout->addWidget(SoundDefining_gb);

    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("OK"), QStringLiteral("OK_bu"), QStringLiteral("Cancel_bu"));
    OK_bu = closing.ok;
    Cancel_bu = closing.cancel;
    Cancel_bu->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Events_st);
    // A stretch factor of 1 gives the list any extra height.
    layout->addWidget(Events_lb, 1);
    layout->addWidget(MessageProperties_gp);
    layout->addWidget(SoundProperties_gp);
    layout->addLayout(closing.row);
    setMinimumWidth(420);

    connect(Events_lb, &QListWidget::currentRowChanged, this, &TEventSettingsForm::Events_lbClick);
    connect(m_soundGroup, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            Sound_rgClick();
    });
    connect(ChooseSound_bu, &QPushButton::clicked, this, &TEventSettingsForm::ChooseSound_buClick);
    connect(PlayPause_bu, &QPushButton::clicked, this, &TEventSettingsForm::PlayPause_buClick);
    connect(OK_bu, &QPushButton::clicked, this, &TEventSettingsForm::OK_buClick);
    connect(Cancel_bu, &QPushButton::clicked, this, &TEventSettingsForm::Cancel_buClick);
}

TEventSettingsForm::~TEventSettingsForm() = default;

int TEventSettingsForm::OpenEventSettings(int id)
{
    FormShow(id);
    return exec();
}

void TEventSettingsForm::FormShow(int id)
{
    // An out-of-range id falls back to the first event.
    if (id < 0 || id >= kEventCount)
        id = 0;
    // The definitions may have been read after the dialog was made.
    for (int row = 0; row < kEventCount; ++row)
        Events_lb->item(row)->setText(EventMessage(row).Description);
    // The copies are taken fresh on every show, so edits from a cancelled run are dropped. Without
    // a profile the defaults are edited, and OK stores them nowhere.
    if (const TProfile *profile = CurrentProfile())
        m_copies = profile->Events;
    else
        m_copies = {};
    {
        // Blocked so that Events_lbClick does not store the old controls into the previous event's
        // copy before anything has been filled.
        const QSignalBlocker blocker(Events_lb);
        Events_lb->setCurrentRow(id);
    }
    // Set here because StoreControls writes into the copy of m_currentEvent.
    m_currentEvent = id;
    // A new show starts in the stopped state.
    PlayPause_bu->setText(kPlay);
    UpdateControls();
    Events_lb->setFocus();
}

void TEventSettingsForm::UpdateControls()
{
    // Reads the selected row. In FormShow and Events_lbClick this equals m_currentEvent by the
    // time this runs.
    const int row = Events_lb->currentRow();
    if (row < 0 || row >= kEventCount)
        return;
    const TEventSettings &copy = m_copies.at(static_cast<size_t>(row));
    const TEventMessage &message = EventMessage(row);

    // The check box shows the stored choice even while it is disabled for always-shown events.
    ShowDialog_cbx->setChecked(copy.IsEventMsgShown);
    if (message.IsMsgAlwaysShown) {
        HintMsg_ed->setText(QStringLiteral("Hinweis: Meldung wird immer angezeigt."));
        ShowDialog_cbx->setEnabled(false);
    } else {
        HintMsg_ed->setText(QStringLiteral("Hinweis: Meldung kann ausgeschaltet werden."));
        ShowDialog_cbx->setEnabled(true);
    }

    {
        // Blocked so that setting the radio does not run Sound_rgClick; UpdateSoundEnabling runs
        // once at the end instead.
        const QSignalBlocker blocker(m_soundGroup);
        (copy.IsEventSndPlayed ? UseSound_rb : NoSound_rb)->setChecked(true);
    }
    HintSnd_ed->setText(message.IsSndPossible ? QStringLiteral("Hinweis: Sound kann verwendet werden.")
                                              : QStringLiteral("Hinweis: Sound kann nicht verwendet werden."));
    // Both groups follow IsSndPossible. While they are disabled, StoreControls leaves the copy's
    // sound settings untouched.
    Sound_rg->setEnabled(message.IsSndPossible);
    SoundDefining_gb->setEnabled(message.IsSndPossible);
    SoundPath_ed->setText(copy.EventSndPath);
    UpdateSoundEnabling();
}

// The path and "Durchsuchen..." stay usable whenever the event can have a sound (their group
// follows that), so a sound can be chosen before it is switched on and the group's accelerator
// always reaches the path. "Play" has something to play only while a sound is in use.
void TEventSettingsForm::UpdateSoundEnabling()
{
    const bool useSound = UseSound_rb->isChecked();
    // Switching to no sound stops a running preview and resets the caption.
    if (!useSound && PlayPause_bu->text() == kStop)
        StopPlayback();
    PlayPause_bu->setEnabled(useSound);
}

bool TEventSettingsForm::StoreControls()
{
    // Writes into the event whose values the controls show, not into a row selected just now.
    TEventSettings &copy = m_copies.at(static_cast<size_t>(m_currentEvent));
    const bool useSound = UseSound_rb->isChecked();
    // Disabled controls write nothing.
    if (Sound_rg->isEnabled()) {
        const QString path = SoundPath_ed->text();
        // Without a sound in use the path is kept as typed: it is checked once it is switched on.
        if (useSound && !QFileInfo(path).isFile()) {
            MessageDlg(kPathMissing, TMsgDlgType::mtError, mbOK, this);
            // Returning false leaves the copy untouched, so the caller keeps the current event and
            // the dialog stays open.
            return false;
        }
        copy.EventSndPath = path;
        copy.IsEventSndPlayed = useSound;
    }
    if (ShowDialog_cbx->isEnabled())
        copy.IsEventMsgShown = ShowDialog_cbx->isChecked();
    return true;
}

void TEventSettingsForm::Events_lbClick(int row)
{
    // Selecting the same row again, or losing the selection (-1), changes nothing.
    if (row < 0 || row == m_currentEvent)
        return;
    if (!StoreControls()) {
        // Moving the selection back to the event with the rejected input is blocked from running
        // this handler again.
        const QSignalBlocker blocker(Events_lb);
        Events_lb->setCurrentRow(m_currentEvent);
        return;
    }
    m_currentEvent = row;
    UpdateControls();
}

void TEventSettingsForm::Sound_rgClick()
{
    UpdateSoundEnabling();
}

void TEventSettingsForm::ChooseSound_buClick()
{
    FileDialogRequest request;
    request.mode = FileDialogRequest::Mode::Open;
    request.title = QStringLiteral("Sound auswählen");
    request.filter = QStringLiteral("Wav-Dateien|*.wav");
    request.fileName = SoundPath_ed->text();
    request.fileMustExist = true;
    request.parent = this;
    // The optional is empty when the dialog is cancelled, and the field keeps its text. A chosen
    // file is stored as an absolute path.
    if (const std::optional<QString> chosen = RunFileDialog(request))
        SoundPath_ed->setText(QFileInfo(*chosen).absoluteFilePath());
}

void TEventSettingsForm::PlayPause_buClick()
{
    // A second press while a preview plays stops it.
    if (PlayPause_bu->text() == kStop) {
        StopPlayback();
        return;
    }
    const QString path = SoundPath_ed->text();
    if (!QFileInfo(path).isFile()) {
        MessageDlg(kPathMissing, TMsgDlgType::mtError, mbOK, this);
        return;
    }
    // The player is made on the first play and reused. Its finished signal resets the caption when
    // the sound ends by itself.
    if (!m_player) {
        m_player = CreateSoundPlayer();
        connect(m_player.get(), &ISoundPlayer::finished, this, &TEventSettingsForm::PlaybackFinished);
    }
    PlayPause_bu->setText(kStop);
    m_player->play(path);
}

void TEventSettingsForm::PlaybackFinished()
{
    PlayPause_bu->setText(kPlay);
}

void TEventSettingsForm::StopPlayback()
{
    if (m_player)
        m_player->stop();
    PlayPause_bu->setText(kPlay);
}

void TEventSettingsForm::OK_buClick()
{
    if (!StoreControls())
        return;
    // The current event must pass StoreControls first. After that, all nine copies replace the
    // profile's events at once.
    if (TProfile *profile = CurrentProfile())
        profile->Events = m_copies;
    accept();
}

void TEventSettingsForm::Cancel_buClick()
{
    reject();
}

void TEventSettingsForm::done(int result)
{
    // OK, Cancel, the close button and Escape all end in done, so no preview keeps playing once
    // the dialog closes.
    StopPlayback();
    QDialog::done(result);
}

} // namespace quenda::profiles
