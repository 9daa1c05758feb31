// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnSettings.h"

#include "BurnFunctionality.h"
#include "BurnSettingsISO.h"
#include "DialogButtons.h"
#include "NumericFields.h"
#include "ProjectClasses.h"
#include "SettingsHost.h"
#include "TitleCounterSettings.h"
#include "TitleDateSettings.h"
#include "Today.h"
#include "VolumeName.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quenda::settings {

namespace {

// Shared by the three settings dialogs; the dialog that opens one first is its parent.
QPointer<TTitleCounterSettingsForm> g_titleCounterForm;
// QPointer turns null when its dialog is deleted, so the click handlers build a new one next time.
QPointer<TTitleDateSettingsForm> g_titleDateForm;

// Null when there is no current data project or it is not an ISO data project.
model::TIsoDataProject *IsoProject()
{
    return dynamic_cast<model::TIsoDataProject *>(model::CurrentDataProject());
}

} // namespace

// The same text FormCreate shows before any multisession choice has been made.
QString InitialMultiSessionAdvice()
{
    return QStringLiteral("Wird die Multisessionart auf Fortsetzen gesetzt, so lässt sie sich später nicht mehr "
                          "ändern. Wird die Multisessionart dagegen auf Starten bzw. kein Multisession gesetzt, so "
                          "kann man nur mehr zwischen den zwei Punkten auswählen.");
}

// The pages create the widgets that ConnectReactions and FormCreate use, so they come first. The
// ISO tab exists only when withIsoPage is set.
TBurnSettingsForm::TBurnSettingsForm(const QString &caption, bool withIsoPage, IRecorderChoice *recorders,
                                     QWidget *parent)
    : QDialog(parent), m_recorders(recorders)
{
    setWindowTitle(caption);
    Pages_pc = new QTabWidget(this);
    Pages_pc->setObjectName(QStringLiteral("Pages_pc"));
    Pages_pc->addTab(CreateMultiSessionPage(), QStringLiteral("&Multisession"));
    if (withIsoPage)
        Pages_pc->addTab(CreateIsoPage(), QStringLiteral("&ISO"));
    Pages_pc->addTab(CreateTitlePage(), QStringLiteral("&Titel"));
    Pages_pc->addTab(CreateBurnPage(), QStringLiteral("&Brennen"));

    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("OK"), QStringLiteral("OKBtn"), QStringLiteral("CancelBtn"));
    OKBtn = closing.ok;
    CancelBtn = closing.cancel;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Pages_pc);
    layout->addLayout(closing.row);

    ConnectReactions();
    FormCreate();
}

// Deleting the title dialogs through QPointer is harmless when they were never opened or are
// already gone.
TBurnSettingsForm::~TBurnSettingsForm()
{
    // The title dialogs go with any settings dialog, as their project does.
    delete g_titleCounterForm.data();
    delete g_titleDateForm.data();
}

// Null until a title-counter button was first clicked.
TTitleCounterSettingsForm *TBurnSettingsForm::TitleCounterSettingsForm()
{
    return g_titleCounterForm.data();
}

TTitleDateSettingsForm *TBurnSettingsForm::TitleDateSettingsForm()
{
    return g_titleDateForm.data();
}

// UpdateRecorderSettings runs first because LoadFromProject writes only boxes that are enabled,
// and restores the speed only when its combo is enabled.
void TBurnSettingsForm::FormCreate()
{
    UpdateRecorderSettings();
    LoadFromProject();
    Advice_me->setPlainText(InitialMultiSessionAdvice());
}

void TBurnSettingsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The current speed is remembered on each showing, so a cancelled dialog brings it back through
// LoadFromProject.
void TBurnSettingsForm::FormShow()
{
    Pages_pc->setCurrentIndex(0);
    Pages_pc->setFocus();
    m_savedSpeedIndex = DeviceSpeed_cb->currentIndex();
}

void TBurnSettingsForm::done(int result)
{
    // Anything but OK: the next showing starts from the project and the speed shown last time.
    if (result != QDialog::Accepted)
        LoadFromProject();
    QDialog::done(result);
}

// Without a project or selected recorder, or with a recorder not listed for the project's medium,
// the controls are left as they were. An image recorder gets the recorder controls disabled and
// its option boxes unchecked. A real drive gets its speeds, or a single maximum entry when it
// lists none, and Disk-at-Once only when it can write it.
void TBurnSettingsForm::UpdateRecorderSettings()
{
    const model::TProject *project = model::CurrentProject();
    engine::TDevice *device = m_recorders->SelectedRecorder();
    if (!project || !device || m_recorders->IndexOfMediumRecorder(project->MediumType(), device) < 0)
        return;
    DeviceSpeed_cb->clear();
    NBF_DAO_cb->clear();

    const auto setRecorderControls = [this](bool enabled) {
        for (QWidget *widget : std::initializer_list<QWidget *>{
                 DeviceSpeed_st, DeviceSpeed_cb, MultiSessionType_rg, RecorderSettings_gb, NBF_DAO_st, NBF_DAO_cb,
                 NBF_DISABLE_EJECT_ckb, NBF_VERIFY_ckb, NBF_BUF_UNDERRUN_PROT_ckb})
            widget->setEnabled(enabled);
    };
    if (device->IsImageRecorder) {
        setRecorderControls(false);
        for (QCheckBox *box :
             {NBF_CLOSE_SESSION_ckb, NBF_DISABLE_EJECT_ckb, NBF_VERIFY_ckb, NBF_BUF_UNDERRUN_PROT_ckb}) {
            box->setChecked(false);
            box->setEnabled(false);
        }
        return;
    }
    setRecorderControls(true);
    const auto *data = model::CurrentDataProject();
    // Closing the session is not offered while the type is Start, as SetMultiSessionType also
    // enforces.
    NBF_CLOSE_SESSION_ckb->setEnabled(data && data->MultiSessionType() != model::MultiSessionStart);

    if (device->Speeds.isEmpty())
        DeviceSpeed_cb->addItem(MaximumSpeedText());
    else
        DeviceSpeed_cb->addItems(device->Speeds);
    DeviceSpeed_cb->setCurrentIndex(0);

    NBF_DAO_cb->addItem(QStringLiteral("Track-at-Once"));
    if (m_recorders->CanWriteDao(device->DriveIndex))
        NBF_DAO_cb->addItem(QStringLiteral("Disk-at-Once"));
    // Disk-at-Once is selected only when the project asks for it and the drive offered it, i.e.
    // the combo has two entries. Otherwise Track-at-Once is selected.
    NBF_DAO_cb->setCurrentIndex(project->BNBF_DAO() && NBF_DAO_cb->count() == 2 ? 1 : 0);
}

void TBurnSettingsForm::LoadFromProject()
{
    const model::TDataProject *project = model::CurrentDataProject();
    if (!project)
        return;
    // The radio button ids are 0 to 2, so an out-of-range stored type, say 5, selects button 2.
    MultiSessionType_group->button(std::clamp(project->MultiSessionType(), 0, 2))->setChecked(true);
    if (const model::TIsoDataProject *iso = IsoProject(); iso && HasIsoPage()) {
        NCITEF_USE_MODE2_cb->setCurrentIndex(iso->BNCITEF_USE_MODE2() ? 1 : 0);
        NCITEF_USE_JOLIET_cb->setCurrentIndex(iso->BNCITEF_USE_JOLIET() ? 1 : 0);
        NCITEF_RELAX_JOLIET_ckb->setChecked(iso->BNCITEF_RELAX_JOLIET());
    }
    DiskName_ed->setText(project->DiskName());
    IsTitleDateAdded_ckb->setChecked(project->IsTitleDateAdded());
    IsTitleCounterAdded_ckb->setChecked(project->IsTitleCounterAdded());
    NBF_SIMULATE_ckb->setChecked(project->BNBF_SIMULATE());
    NBF_WRITE_ckb->setChecked(project->BNBF_WRITE());
    // The box is the inverse of the project flag: checked means the session stays open.
    if (NBF_CLOSE_SESSION_ckb->isEnabled())
        NBF_CLOSE_SESSION_ckb->setChecked(!project->BNBF_CLOSE_SESSION());
    if (NBF_DISABLE_EJECT_ckb->isEnabled())
        NBF_DISABLE_EJECT_ckb->setChecked(project->BNBF_DISABLE_EJECT());
    if (NBF_VERIFY_ckb->isEnabled())
        NBF_VERIFY_ckb->setChecked(project->BNBF_VERIFY());
    if (NBF_BUF_UNDERRUN_PROT_ckb->isEnabled())
        NBF_BUF_UNDERRUN_PROT_ckb->setChecked(project->BNBF_BUF_UNDERRUN_PROT());
    NumberOfCopies_se->ShowValue(project->NumberOfCopies());
    // Restored only when the remembered index still exists in the refilled list.
    if (DeviceSpeed_cb->isEnabled() && m_savedSpeedIndex >= 0 && m_savedSpeedIndex < DeviceSpeed_cb->count())
        DeviceSpeed_cb->setCurrentIndex(m_savedSpeedIndex);
    // The title settings may have changed behind the check marks (title dialogs, today's date).
    RefreshPreview();
}

// Continue locks the choice: only its own button stays enabled. Start or None re-enable each
// other, and Start also clears and disables the close-session box.
void TBurnSettingsForm::SetMultiSessionType(int type)
{
    type = std::clamp(type, 0, 2);
    MultiSessionType_group->button(type)->setChecked(true);
    const bool continued = type == model::MultiSessionContinue;
    MultiSessionType_group->button(model::MultiSessionStart)->setEnabled(!continued);
    MultiSessionType_group->button(model::MultiSessionNone)->setEnabled(!continued);
    MultiSessionType_group->button(model::MultiSessionContinue)->setEnabled(continued);
    if (continued) {
        Advice_me->setPlainText(QStringLiteral("Die MultiSessionart wurde auf Fortsetzen gesetzt. Dieser Vorgang kann "
                                               "nicht rückgängig gemacht werden."));
        return;
    }
    if (type == model::MultiSessionStart) {
        NBF_CLOSE_SESSION_ckb->setChecked(false);
        NBF_CLOSE_SESSION_ckb->setEnabled(false);
    } else {
        NBF_CLOSE_SESSION_ckb->setEnabled(true);
    }
    Advice_me->setPlainText(
        QStringLiteral("Die MultiSessionart wurde auf Starten oder Kein Multisession gesetzt. Wenn das Projekt "
                       "erfolgreich gebrannt wurde und die MultiSessionart auf Starten gesetzt ist, wird die "
                       "MultiSessionart automatisch auf Fortsetzen gesetzt."));
}

// The same close-session rule as SetMultiSessionType, without touching the advice text or the
// other buttons.
void TBurnSettingsForm::MultiSessionType_rgClick(int index)
{
    if (index == model::MultiSessionStart) {
        NBF_CLOSE_SESSION_ckb->setChecked(false);
        NBF_CLOSE_SESSION_ckb->setEnabled(false);
    } else {
        NBF_CLOSE_SESSION_ckb->setEnabled(true);
    }
}

// Relaxed Joliet makes sense only with Joliet on (index 1). Switching Joliet off clears it, and
// the name system used by the preview changes as well.
void TBurnSettingsForm::NCITEF_USE_JOLIET_cbClick(int index)
{
    if (index == 1) {
        NCITEF_RELAX_JOLIET_ckb->setEnabled(true);
    } else {
        NCITEF_RELAX_JOLIET_ckb->setChecked(false);
        NCITEF_RELAX_JOLIET_ckb->setEnabled(false);
    }
    RefreshPreview();
}

void TBurnSettingsForm::IsTitleDateAdded_ckbClick()
{
    TitleDateSettings_bu->setEnabled(IsTitleDateAdded_ckb->isChecked());
    RefreshPreview();
}

void TBurnSettingsForm::IsTitleCounterAdded_ckbClick()
{
    TitleCounterSettings_bu->setEnabled(IsTitleCounterAdded_ckb->isChecked());
    RefreshPreview();
}

void TBurnSettingsForm::DiskName_edChange()
{
    RefreshPreview();
}

// The preview is the disk name plus the date part and the counter part, each only when checked.
// The as-read field shows how the chosen name system would record it, and appears only when that
// differs from the preview.
void TBurnSettingsForm::RefreshPreview()
{
    const model::TProject *project = model::CurrentProject();
    QString preview = DiskName_ed->text();
    if (project && IsTitleDateAdded_ckb->isChecked())
        preview += project->TitleDatePart(Today());
    if (project && IsTitleCounterAdded_ckb->isChecked())
        preview += project->TitleCounterPart();
    PreviewDiskName_ed->setText(preview);

    // UDF readers show the UDF name; on an ISO disc, Joliet readers the Joliet one.
    TVolumeNameSystem system = TVolumeNameSystem::Udf;
    // UDF is kept for UDF/ISO projects and wherever the Joliet combo is absent. Otherwise the
    // combo picks Joliet (index 1) or ISO 9660.
    if (NCITEF_USE_JOLIET_cb && !dynamic_cast<model::TUdfIsoDataProject *>(model::CurrentDataProject()))
        system = NCITEF_USE_JOLIET_cb->currentIndex() == 1 ? TVolumeNameSystem::Joliet : TVolumeNameSystem::Iso9660;
    const QString asRead = VolumeNameAsRead(preview, system);
    DiskNameAsRead_ed->setText(asRead);
    DiskNameAsRead_st->setVisible(asRead != preview);
    DiskNameAsRead_ed->setVisible(asRead != preview);
}

// Made on first use with this dialog as parent, then reused by every settings dialog through the
// shared pointer. Only an accepted change refreshes the preview.
void TBurnSettingsForm::TitleDateSettings_buClick()
{
    if (!g_titleDateForm)
        g_titleDateForm = new TTitleDateSettingsForm(this);
    if (g_titleDateForm->exec() == QDialog::Accepted)
        RefreshPreview();
}

void TBurnSettingsForm::TitleCounterSettings_buClick()
{
    if (!g_titleCounterForm)
        g_titleCounterForm = new TTitleCounterSettingsForm(this);
    if (g_titleCounterForm->exec() == QDialog::Accepted)
        RefreshPreview();
}

// Invalid numeric fields keep the dialog open. Without a data project there is nothing to store,
// so it just closes. SetMultiSessionType runs after the store so the buttons and advice match the
// new type the next time the dialog is shown.
void TBurnSettingsForm::OKBtnClick()
{
    if (!CheckNumericFields(this))
        return;
    model::TDataProject *project = model::CurrentDataProject();
    if (!project) {
        accept();
        return;
    }
    const int type = MultiSessionType_group->checkedId();
    project->SetMultiSessionType(type);
    SetMultiSessionType(type);
    if (model::TIsoDataProject *iso = IsoProject(); iso && HasIsoPage()) {
        iso->SetBNCITEF_USE_MODE2(NCITEF_USE_MODE2_cb->currentIndex() == 1);
        iso->SetBNCITEF_USE_JOLIET(NCITEF_USE_JOLIET_cb->currentIndex() == 1);
        iso->SetBNCITEF_RELAX_JOLIET(NCITEF_RELAX_JOLIET_ckb->isChecked());
    }
    project->SetDiskName(DiskName_ed->text());
    project->SetIsTitleDateAdded(IsTitleDateAdded_ckb->isChecked());
    project->SetIsTitleCounterAdded(IsTitleCounterAdded_ckb->isChecked());
    project->SetBNBF_SIMULATE(NBF_SIMULATE_ckb->isChecked());
    project->SetBNBF_WRITE(NBF_WRITE_ckb->isChecked());
    // A box that is disabled writes nothing. isEnabled also follows a disabled group.
    if (NBF_CLOSE_SESSION_ckb->isEnabled())
        project->SetBNBF_CLOSE_SESSION(!NBF_CLOSE_SESSION_ckb->isChecked());
    if (NBF_DISABLE_EJECT_ckb->isEnabled())
        project->SetBNBF_DISABLE_EJECT(NBF_DISABLE_EJECT_ckb->isChecked());
    if (NBF_VERIFY_ckb->isEnabled())
        project->SetBNBF_VERIFY(NBF_VERIFY_ckb->isChecked());
    if (NBF_BUF_UNDERRUN_PROT_ckb->isEnabled())
        project->SetBNBF_BUF_UNDERRUN_PROT(NBF_BUF_UNDERRUN_PROT_ckb->isChecked());
    if (NBF_DAO_cb->isEnabled())
        project->SetBNBF_DAO(NBF_DAO_cb->currentIndex() == 1);
    // The single maximum entry, shown when the drive lists no speeds, is stored as -1. Any other
    // entry is stored as its index in the list.
    if (DeviceSpeed_cb->isEnabled())
        m_recorders->SetSpeed(DeviceSpeed_cb->currentText() == MaximumSpeedText() ? -1
                                                                                  : DeviceSpeed_cb->currentIndex());
    project->SetNumberOfCopies(NumberOfCopies_se->value());
    accept();
}

TBurnSettingsISOForm::TBurnSettingsISOForm(IRecorderChoice *recorders, QWidget *parent)
    : TBurnSettingsForm(QStringLiteral("Projekteinstellungen (ISO)"), true, recorders, parent)
{
    setObjectName(QStringLiteral("BurnSettingsISOForm"));
}

TBurnSettingsUDFForm::TBurnSettingsUDFForm(IRecorderChoice *recorders, QWidget *parent)
    : TBurnSettingsForm(QStringLiteral("Projekteinstellungen (UDF)"), false, recorders, parent)
{
    setObjectName(QStringLiteral("BurnSettingsUDFForm"));
}

TBurnSettingsUDFISOForm::TBurnSettingsUDFISOForm(IRecorderChoice *recorders, QWidget *parent)
    : TBurnSettingsForm(QStringLiteral("Projekteinstellungen (UDF/ISO)"), true, recorders, parent)
{
    setObjectName(QStringLiteral("BurnSettingsUDFISOForm"));
}

// UDF gets the form without the ISO page. UDF/ISO and every other type get one with it; unknown
// types fall to the ISO form.
std::unique_ptr<TBurnSettingsForm> CreateBurnSettingsForm(int projectType, IRecorderChoice *recorders, QWidget *parent)
{
    switch (projectType) {
    case model::ProjectTypeUdf:
        return std::make_unique<TBurnSettingsUDFForm>(recorders, parent);
    case model::ProjectTypeUdfIso:
        return std::make_unique<TBurnSettingsUDFISOForm>(recorders, parent);
    default:
        return std::make_unique<TBurnSettingsISOForm>(recorders, parent);
    }
}

} // namespace quenda::settings
