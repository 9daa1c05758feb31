// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDate>
#include <QDialog>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quenda::settings {

class TSpinEdit;

// Format and kind of the date in the disc name. OK writes them into the current project at once.
class TTitleDateSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTitleDateSettingsForm(QWidget *parent = nullptr);

    void LoadFromProject();
    void RefreshPreview();
    void DateType_rgClick(int type);
    void OKBtnClick();
    // The day field's upper bound follows the entered month and year.
    void ManDateMonthOrYear_seExit();

    // The date the preview shows for the current date and the creation date.
    QDate DialogDate() const { return m_dialogDate; }

    QLabel *DateFormat_st;
    QComboBox *DateFormat_cb;
    QGroupBox *DateType_rg;
    QButtonGroup *DateType_group;
    QGroupBox *ManDate_gb;
    QLabel *ManDateDay_st;
    TSpinEdit *ManDateDay_se;
    QLabel *ManDateMonth_st;
    TSpinEdit *ManDateMonth_se;
    QLabel *ManDateYear_st;
    TSpinEdit *ManDateYear_se;
    QLabel *DatePreview_st;
    QLineEdit *DatePreview_ed;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SelectType(int type);
    QDate m_dialogDate;
};

// Days of a month in the Gregorian calendar (31 for a month outside 1..12).
int DaysInMonth(int month, int year);

} // namespace quenda::settings
