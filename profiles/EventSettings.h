// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "EventOutput.h"

#include <QDialog>
#include <array>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace quenda::platform {
class ISoundPlayer;
}

namespace quenda::profiles {

// Lets the user decide per event, for the profile in use, whether a message box is shown and
// which sound is played. Works on copies until OK.
class TEventSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEventSettingsForm(QWidget *parent = nullptr);
    ~TEventSettingsForm() override;

    // Selects the event and shows the dialog modally.
    int OpenEventSettings(int id);
    // What showing does: selects the event, makes the working copies, fills the controls.
    void FormShow(int id);

    void UpdateControls();
    bool StoreControls();

    void Events_lbClick(int row);
    void Sound_rgClick();
    void ChooseSound_buClick();
    void PlayPause_buClick();
    void OK_buClick();
    void Cancel_buClick();

    int CurrentEvent() const { return m_currentEvent; }
    const TEventSettings &WorkingCopy(int id) const { return m_copies.at(static_cast<size_t>(id)); }

    void done(int result) override;

private:
    void UpdateSoundEnabling();
    void PlaybackFinished();
    void StopPlayback();

    QLabel *Events_st = nullptr;
    QListWidget *Events_lb = nullptr;
    QGroupBox *MessageProperties_gp = nullptr;
    QLineEdit *HintMsg_ed = nullptr;
    QCheckBox *ShowDialog_cbx = nullptr;
    QGroupBox *SoundProperties_gp = nullptr;
    QLineEdit *HintSnd_ed = nullptr;
    QGroupBox *Sound_rg = nullptr;
    QButtonGroup *m_soundGroup = nullptr;
    QRadioButton *NoSound_rb = nullptr;
    QRadioButton *UseSound_rb = nullptr;
    QGroupBox *SoundDefining_gb = nullptr;
    QLabel *SoundPath_st = nullptr;
    QLineEdit *SoundPath_ed = nullptr;
    QPushButton *ChooseSound_bu = nullptr;
    QPushButton *PlayPause_bu = nullptr;
    QPushButton *OK_bu = nullptr;
    QPushButton *Cancel_bu = nullptr;

    std::array<TEventSettings, kEventCount> m_copies{};
    int m_currentEvent = 0;
    std::unique_ptr<platform::ISoundPlayer> m_player;
};

} // namespace quenda::profiles
