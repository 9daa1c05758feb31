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

// The image task: which image file goes to which recorder, how fast, how often and verified or not.
class TImage_fr : public QWidget
{
    Q_OBJECT
public:
    TImage_fr(ISettingsHost *host, IRecorderChoice *recorders, QWidget *parent = nullptr);

    // Refills the recorder list for the chosen medium, keeping the chosen recorder when it is
    // still listed. The main window calls it too when the recorder lists changed.
    void RefreshRecorderList();
    void MediumType_cbChange();
    void Device_cbChange();
    void SearchForFile_buClick();
    void Back_buClick();
    void Burn_buClick();

    QLabel *ImagePath_st;
    QLineEdit *ImagePath_ed;
    QPushButton *SearchForFile_bu;
    QLabel *MediumType_st;
    QComboBox *MediumType_cb;
    QGroupBox *BurningOptions_rg;
    QCheckBox *NBF_VERIFY_cbx;
    QGroupBox *RecorderSettings_gb;
    QLabel *Device_st;
    QComboBox *Device_cb;
    QLabel *DeviceSpeed_st;
    QComboBox *DeviceSpeed_cb;
    QLabel *NumberOfCopies_st;
    TSpinEdit *NumberOfCopies_se;
    QPushButton *Back_bu;
    QPushButton *Burn_bu;

private:
    ISettingsHost *m_host;
    IRecorderChoice *m_recorders;
};

} // namespace quenda::settings
