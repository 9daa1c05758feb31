// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace quenda::settings {

class IRecorderChoice;
class TSpinEdit;
class TTitleCounterSettingsForm;
class TTitleDateSettingsForm;

// The burn settings of a data project on four pages: multisession, ISO file system (not for UDF),
// disc name and burning. Edits the current project when confirmed; the write speed goes to the
// disc engine. The three project kinds share this one design (see BurnSettingsISO.h).
class TBurnSettingsForm : public QDialog
{
    Q_OBJECT
public:
    ~TBurnSettingsForm() override;

    // Refills the recorder-dependent controls from the engine's selected recorder.
    void UpdateRecorderSettings();
    // Puts the project's values into the controls.
    void LoadFromProject();
    // Confirms a multisession type and locks the choices that may follow it.
    void SetMultiSessionType(int type);

    bool HasIsoPage() const { return NCITEF_USE_JOLIET_cb != nullptr; }
    int SavedSpeedIndex() const { return m_savedSpeedIndex; }
    // The two title dialogs shared by every settings dialog; null until first opened.
    static TTitleCounterSettingsForm *TitleCounterSettingsForm();
    static TTitleDateSettingsForm *TitleDateSettingsForm();

    void OKBtnClick();
    void MultiSessionType_rgClick(int index);
    void NCITEF_USE_JOLIET_cbClick(int index);
    void IsTitleDateAdded_ckbClick();
    void IsTitleCounterAdded_ckbClick();
    void DiskName_edChange();
    void TitleDateSettings_buClick();
    void TitleCounterSettings_buClick();

    QTabWidget *Pages_pc = nullptr;
    // Multisession page.
    QGroupBox *MultiSessionType_rg = nullptr;
    QButtonGroup *MultiSessionType_group = nullptr;
    QLabel *Advice_st = nullptr;
    QPlainTextEdit *Advice_me = nullptr;
    // ISO page (null in the UDF dialog).
    QLabel *NCITEF_USE_MODE2_st = nullptr;
    QComboBox *NCITEF_USE_MODE2_cb = nullptr;
    QLabel *NCITEF_USE_JOLIET_st = nullptr;
    QComboBox *NCITEF_USE_JOLIET_cb = nullptr;
    QCheckBox *NCITEF_RELAX_JOLIET_ckb = nullptr;
    // Title page.
    QLabel *DiskName_st = nullptr;
    QLineEdit *DiskName_ed = nullptr;
    QLabel *PreviewDiskName_st = nullptr;
    QLineEdit *PreviewDiskName_ed = nullptr;
    // Shown only when the file system keeps less of the name than the preview shows.
    QLabel *DiskNameAsRead_st = nullptr;
    QLineEdit *DiskNameAsRead_ed = nullptr;
    QGroupBox *Date_gb = nullptr;
    QCheckBox *IsTitleDateAdded_ckb = nullptr;
    QPushButton *TitleDateSettings_bu = nullptr;
    QGroupBox *Counter_gb = nullptr;
    QCheckBox *IsTitleCounterAdded_ckb = nullptr;
    QPushButton *TitleCounterSettings_bu = nullptr;
    // Burn page.
    QGroupBox *BurnOptions_gb = nullptr;
    QCheckBox *NBF_SIMULATE_ckb = nullptr;
    QCheckBox *NBF_WRITE_ckb = nullptr;
    QCheckBox *NBF_CLOSE_SESSION_ckb = nullptr;
    QCheckBox *NBF_DISABLE_EJECT_ckb = nullptr;
    QCheckBox *NBF_VERIFY_ckb = nullptr;
    QCheckBox *NBF_BUF_UNDERRUN_PROT_ckb = nullptr;
    QGroupBox *RecorderSettings_gb = nullptr;
    QLabel *NBF_DAO_st = nullptr;
    QComboBox *NBF_DAO_cb = nullptr;
    QLabel *DeviceSpeed_st = nullptr;
    QComboBox *DeviceSpeed_cb = nullptr;
    QLabel *NumberOfCopies_st = nullptr;
    TSpinEdit *NumberOfCopies_se = nullptr;

    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

    void done(int result) override;

protected:
    TBurnSettingsForm(const QString &caption, bool withIsoPage, IRecorderChoice *recorders, QWidget *parent);
    void showEvent(QShowEvent *event) override;

private:
    // Page construction (BurnSettingsPages.cpp).
    QWidget *CreateMultiSessionPage();
    QWidget *CreateIsoPage();
    QWidget *CreateTitlePage();
    QWidget *CreateBurnPage();
    void ConnectReactions();

    void FormCreate();
    void FormShow();
    void RefreshPreview();

    IRecorderChoice *m_recorders;
    int m_savedSpeedIndex = 0;
};

// The initial advice text of the multisession page.
QString InitialMultiSessionAdvice();

} // namespace quenda::settings
