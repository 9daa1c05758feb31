// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quenda::settings {

class TSpinEdit;

// Start, step and minimum number of digits of the burn counter in the disc name. OK writes them
// into the current project at once, whatever the settings dialog that opened it does afterwards.
class TTitleCounterSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTitleCounterSettingsForm(QWidget *parent = nullptr);

    void LoadFromProject();
    void RefreshPreview();
    void OKBtnClick();

    QGroupBox *ProjectCounter_gb;
    QLabel *TitleCounterStart_st;
    TSpinEdit *TitleCounterStart_se;
    QLabel *TitleCounterIncrement_st;
    TSpinEdit *TitleCounterIncrement_se;
    QLabel *TitleCounterMinLength_st;
    TSpinEdit *TitleCounterMinLength_se;
    QLabel *PreviewTitleCounter_st;
    QLineEdit *PreviewTitleCounter_ed;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace quenda::settings
