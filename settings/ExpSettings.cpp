// SPDX-License-Identifier: GPL-2.0-or-later
#include "ExpSettings.h"

#include "BurnFunctionality.h"
#include "DefaultButton.h"
#include "MessageDialog.h"
#include "NumericFields.h"
#include "ProjectClasses.h"
#include "RecorderLists.h"
#include "SettingsHost.h"
#include "SiblingLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenda::settings {

TExpSettings_fr::TExpSettings_fr(ISettingsHost *host, IRecorderChoice *recorders, QWidget *parent)
    : QWidget(parent), m_host(host), m_recorders(recorders)
{
    setObjectName(QStringLiteral("ExpSettings_fr"));

    DiskName_ed = new QLineEdit(this);
    DiskName_ed->setObjectName(QStringLiteral("DiskName_ed"));
    DiskName_st = platform::SiblingLabel(QStringLiteral("Disk-&Name:"), DiskName_ed, QStringLiteral("DiskName_st"));

    BurningOptions_rg = new QGroupBox(QStringLiteral("Brenn&optionen"), this);
    BurningOptions_rg->setObjectName(QStringLiteral("BurningOptions_rg"));
    NBF_VERIFY_cbx = new QCheckBox(QStringLiteral("Disk nach dem Brennen über&prüfen"), BurningOptions_rg);
    NBF_VERIFY_cbx->setObjectName(QStringLiteral("NBF_VERIFY_cbx"));
    NBF_CLOSE_SESSION_cbx = new QCheckBox(
        QStringLiteral("Nachträgliches Hinzufügen von Dateien erlauben (&Multisession Disk)"), BurningOptions_rg);
    NBF_CLOSE_SESSION_cbx->setObjectName(QStringLiteral("NBF_CLOSE_SESSION_cbx"));
    auto *options = new QVBoxLayout(BurningOptions_rg);
    options->addWidget(NBF_VERIFY_cbx);
    options->addWidget(NBF_CLOSE_SESSION_cbx);

    RecorderSettings_gb = new QGroupBox(QStringLiteral("&Rekordereinstellungen"), this);
    RecorderSettings_gb->setObjectName(QStringLiteral("RecorderSettings_gb"));
    Device_cb = new QComboBox(RecorderSettings_gb);
    Device_cb->setObjectName(QStringLiteral("Device_cb"));
    Device_st = platform::SiblingLabel(QStringLiteral("Re&korder:"), Device_cb, QStringLiteral("Device_st"));
    DeviceSpeed_cb = new QComboBox(RecorderSettings_gb);
    DeviceSpeed_cb->setObjectName(QStringLiteral("DeviceSpeed_cb"));
    DeviceSpeed_st = platform::SiblingLabel(QStringLiteral("Schreib&geschwindigkeit:"), DeviceSpeed_cb,
                                            QStringLiteral("DeviceSpeed_st"));
    NBF_DAO_cb = new QComboBox(RecorderSettings_gb);
    NBF_DAO_cb->setObjectName(QStringLiteral("NBF_DAO_cb"));
    NBF_DAO_st = platform::SiblingLabel(QStringLiteral("S&chreibmethode:"), NBF_DAO_cb, QStringLiteral("NBF_DAO_st"));
    NumberOfCopies_se = new TSpinEdit(RecorderSettings_gb);
    NumberOfCopies_se->setObjectName(QStringLiteral("NumberOfCopies_se"));
    NumberOfCopies_se->setRange(1, 999);
    NumberOfCopies_st = platform::SiblingLabel(QStringLiteral("Anza&hl der Kopien:"), NumberOfCopies_se,
                                               QStringLiteral("NumberOfCopies_st"));
    auto *recorder = new QVBoxLayout(RecorderSettings_gb);
    for (QWidget *widget :
         std::initializer_list<QWidget *>{Device_st, Device_cb, DeviceSpeed_st, DeviceSpeed_cb, NBF_DAO_st, NBF_DAO_cb,
                                          NumberOfCopies_st, NumberOfCopies_se})
        recorder->addWidget(widget);

    Back_bu = new QPushButton(QStringLiteral("&Zurück"), this);
    Back_bu->setObjectName(QStringLiteral("Back_bu"));
    Burn_bu = new QPushButton(QStringLiteral("&Brennen"), this);
    Burn_bu->setObjectName(QStringLiteral("Burn_bu"));
    platform::InstallDefaultButton(this, Burn_bu);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DiskName_st);
    layout->addWidget(DiskName_ed);
    layout->addWidget(BurningOptions_rg);
    layout->addWidget(RecorderSettings_gb);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Back_bu);
    buttons->addWidget(Burn_bu);
    layout->addLayout(buttons);

    // activated is emitted only for a choice the user makes, not for setCurrentIndex, so
    // FillRecorderList calls Device_cbChange itself after it selects an item.
    connect(Device_cb, &QComboBox::activated, this, &TExpSettings_fr::Device_cbChange);
    // clicked rather than toggled, so the setChecked calls that load the project below do not
    // write the value straight back.
    connect(NBF_CLOSE_SESSION_cbx, &QCheckBox::clicked, this, &TExpSettings_fr::NBF_CLOSE_SESSION_cbxClick);
    connect(Back_bu, &QPushButton::clicked, this, &TExpSettings_fr::Back_buClick);
    connect(Burn_bu, &QPushButton::clicked, this, &TExpSettings_fr::Burn_buClick);

    // The recorder list is filled before the project values are loaded, because it depends only on
    // the project's medium and the engine's selected recorder.
    FillRecorderList();
    // Without a current project the checkboxes stay unchecked, the name stays empty and the copies
    // field keeps its lower bound of 1.
    if (const model::TProject *project = model::CurrentProject()) {
        NBF_VERIFY_cbx->setChecked(project->BNBF_VERIFY());
        NBF_CLOSE_SESSION_cbx->setChecked(project->BNBF_CLOSE_SESSION());
        DiskName_ed->setText(project->DiskName());
        // ShowValue brings the stored count into 1..999, so a stored 0 shows as 1.
        NumberOfCopies_se->ShowValue(project->NumberOfCopies());
    }
}

// The list uses the project's medium, or CD when there is no project. The engine's recorder is
// preselected when it is listed for that medium. Otherwise the "Kein Rekorder" item with null data
// goes on top. For example, if the engine's recorder is not in the medium's list,
// IndexOfMediumRecorder gives -1 and the placeholder at 0 is selected.
void TExpSettings_fr::FillRecorderList()
{
    const model::TProject *project = model::CurrentProject();
    const int medium = project ? project->MediumType() : model::MediumTypeCd;
    FillRecorderCombo(Device_cb, *m_recorders, medium);
    const int selected = m_recorders->IndexOfMediumRecorder(medium, m_recorders->SelectedRecorder());
    // Both tests are needed: the engine may have no recorder at all, or one that the medium's list
    // does not contain.
    if (m_recorders->SelectedRecorder() && selected >= 0) {
        Device_cb->setCurrentIndex(selected);
    } else {
        Device_cb->insertItem(0, NoRecorderText(), QVariant::fromValue(static_cast<void *>(nullptr)));
        Device_cb->setCurrentIndex(0);
    }
    // setCurrentIndex emits no activated, so the speed and method lists are rebuilt here by hand.
    Device_cbChange();
}

// The placeholder is known by its position 0 together with its caption, since only
// FillRecorderList inserts it there.
bool TExpSettings_fr::NoRecorderSelected() const
{
    return Device_cb->currentIndex() == 0 && Device_cb->itemText(0) == NoRecorderText();
}

// Both lists are emptied first. They stay empty and disabled for the placeholder, an empty list or
// an image recorder, so SaveProjectSettings then leaves speed and write method alone.
void TExpSettings_fr::Device_cbChange()
{
    DeviceSpeed_cb->clear();
    NBF_DAO_cb->clear();
    engine::TDevice *device = SelectedDevice(Device_cb);
    const bool usable = !NoRecorderSelected() && device && !device->IsImageRecorder;
    for (QWidget *widget : std::initializer_list<QWidget *>{DeviceSpeed_st, DeviceSpeed_cb, NBF_DAO_st, NBF_DAO_cb})
        widget->setEnabled(usable);
    if (!usable)
        return;
    // Track-at-Once is always index 0 and Disk-at-Once, when offered, index 1; SaveProjectSettings
    // relies on exactly this order.
    NBF_DAO_cb->addItem(QStringLiteral("Track-at-Once"));
    if (m_recorders->CanWriteDao(device->DriveIndex))
        NBF_DAO_cb->addItem(QStringLiteral("Disk-at-Once"));
    NBF_DAO_cb->setCurrentIndex(0);
    FillSpeedCombo(DeviceSpeed_cb, *device);
}

// The multisession choice reaches the project on every click, not only when the frame is left.
void TExpSettings_fr::NBF_CLOSE_SESSION_cbxClick()
{
    if (model::TProject *project = model::CurrentProject())
        project->SetBNBF_CLOSE_SESSION(NBF_CLOSE_SESSION_cbx->isChecked());
}

// Called by both buttons after the numeric check. It writes the form into the project and then
// hands the recorder choice to the engine. With no current project nothing is written, not even
// the recorder.
void TExpSettings_fr::SaveProjectSettings()
{
    model::TProject *project = model::CurrentProject();
    if (!project)
        return;
    project->SetDiskName(DiskName_ed->text());
    project->SetBNBF_VERIFY(NBF_VERIFY_cbx->isChecked());
    project->SetBNBF_CLOSE_SESSION(NBF_CLOSE_SESSION_cbx->isChecked());
    // Only a usable recorder has a speed list; otherwise the project keeps its earlier speed.
    if (DeviceSpeed_cb->isEnabled())
        project->SetSpeed(DeviceSpeed_cb->currentIndex() - 1);
    // After CheckNumericFields the spin value lies within 1..999.
    project->SetNumberOfCopies(NumberOfCopies_se->value());

    // Once a real recorder is chosen the placeholder is dropped. Removing item 0 shifts the
    // current index down with it, so index 2 becomes 1 and still shows the same recorder.
    if (Device_cb->currentIndex() > 0 && Device_cb->itemText(0) == NoRecorderText())
        Device_cb->removeItem(0); // the chosen recorder stays selected
    // While the placeholder is still chosen, the engine's recorder is left as it is.
    if (NoRecorderSelected())
        return;
    engine::TDevice *device = SelectedDevice(Device_cb);
    if (!device)
        return;
    m_recorders->SelectRecorder(device, false);
    // Reported only after SelectRecorder, so the host already sees the new current recorder.
    m_host->RecorderChanged(kRecorderChangeFromExpressSettings);
    // Index 1 is Disk-at-Once.
    if (NBF_DAO_cb->isEnabled())
        project->SetBNBF_DAO(NBF_DAO_cb->currentIndex() == 1);
    // Set after SelectRecorder because the value is a position in the selected recorder's speed
    // list; "Maximum" maps to -1.
    m_recorders->SetSpeed(SelectedSpeedValue(DeviceSpeed_cb));
}

// An invalid copies field blocks going back too. The settings are saved even on the way back, so
// they survive a later return to this frame.
void TExpSettings_fr::Back_buClick()
{
    if (!CheckNumericFields(this))
        return;
    SaveProjectSettings();
    m_host->ShowPreviousFrame(objectName());
}

void TExpSettings_fr::Burn_buClick()
{
    if (!CheckNumericFields(this))
        return;
    // Saving comes before the checks, so the entries are kept in the project even when the burn is
    // refused.
    SaveProjectSettings();
    const model::TProject *project = model::CurrentProject();
    // Both a missing project and a project tree with no top-level entries count as empty.
    if (!project || project->ProjectTree().ChildCount() == 0) {
        platform::MessageDlg(
            QStringLiteral("Ihre Zusammenstellung enthält keine Dateien oder Ordner. Eine leere Zusammenstellung kann "
                           "nicht gebrannt werden! Bitte fügen Sie zumindestens eine Datei oder einen Ordner zur "
                           "Zusammenstellung."),
            platform::TMsgDlgType::mtError, platform::mbOK, this);
        return;
    }
    // Without a recorder for the medium the burn would go to whatever the engine holds, which
    // cannot write this disc.
    if (NoRecorderSelected() || !SelectedDevice(Device_cb)) {
        platform::MessageDlg(QStringLiteral("Bitte wählen Sie einen Rekorder aus, um fortfahren zu können."),
                             platform::TMsgDlgType::mtError, platform::mbOK, this);
        return;
    }
    // The host picks the next frame from this frame's own name.
    m_host->ShowNextFrame(objectName());
}

} // namespace quenda::settings
