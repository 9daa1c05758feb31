// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quenda::settings {

class ISettingsHost;
class IRecorderChoice;
class TSpinEdit;

// The express task's settings between the editor and the burn: disc name, verification,
// multisession, recorder, write method, speed and copies.
class TExpSettings_fr : public QWidget
{
    Q_OBJECT
public:
    TExpSettings_fr(ISettingsHost *host, IRecorderChoice *recorders, QWidget *parent = nullptr);

    // Refills the recorder list for the project's medium; the main window calls it whenever the
    // recorder lists or the selected recorder change (except when this frame changed them).
    void FillRecorderList();
    void Device_cbChange();
    void NBF_CLOSE_SESSION_cbxClick();
    void SaveProjectSettings();
    void Back_buClick();
    void Burn_buClick();

    QLabel *DiskName_st;
    QLineEdit *DiskName_ed;
    QGroupBox *BurningOptions_rg;
    QCheckBox *NBF_VERIFY_cbx;
    QCheckBox *NBF_CLOSE_SESSION_cbx;
    QGroupBox *RecorderSettings_gb;
    QLabel *Device_st;
    QComboBox *Device_cb;
    QLabel *DeviceSpeed_st;
    QComboBox *DeviceSpeed_cb;
    QLabel *NBF_DAO_st;
    QComboBox *NBF_DAO_cb;
    QLabel *NumberOfCopies_st;
    TSpinEdit *NumberOfCopies_se;
    QPushButton *Back_bu;
    QPushButton *Burn_bu;

private:
    bool NoRecorderSelected() const;

    ISettingsHost *m_host;
    IRecorderChoice *m_recorders;
};

} // namespace quenda::settings
