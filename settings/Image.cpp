// SPDX-License-Identifier: GPL-2.0-or-later
#include "Image.h"

#include "BurnFunctionality.h"
#include "DefaultButton.h"
#include "FileDialog.h"
#include "MessageDialog.h"
#include "NumericFields.h"
#include "RecorderLists.h"
#include "SettingsHost.h"
#include "SiblingLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenda::settings {

namespace {

// Sets the object name and returns the same pointer with its own type, so a widget can be created,
// named and stored in one expression.
template <typename Widget> Widget *Named(Widget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// The medium combo's index is used directly as the medium code (0 CD, 1 DVD). The constructor
// first fills the recorders from the engine's current lists. MediumType_cbChange then rereads the
// drives for CD and refills them.
TImage_fr::TImage_fr(ISettingsHost *host, IRecorderChoice *recorders, QWidget *parent)
    : QWidget(parent), m_host(host), m_recorders(recorders)
{
    setObjectName(QStringLiteral("Image_fr"));

    ImagePath_ed = Named(new QLineEdit(this), QStringLiteral("ImagePath_ed"));
    ImagePath_st = platform::SiblingLabel(QStringLiteral("&Imagedatei:"), ImagePath_ed, QStringLiteral("ImagePath_st"));
    SearchForFile_bu =
        Named(new QPushButton(QStringLiteral("D&urchsuchen..."), this), QStringLiteral("SearchForFile_bu"));
    MediumType_cb = Named(new QComboBox(this), QStringLiteral("MediumType_cb"));
    // The item order is the medium code order; reordering would send the wrong medium to the
    // engine.
    MediumType_cb->addItems({QStringLiteral("CD"), QStringLiteral("DVD")});
    MediumType_st = platform::SiblingLabel(QStringLiteral("&Medium:"), MediumType_cb, QStringLiteral("MediumType_st"));

    BurningOptions_rg =
        Named(new QGroupBox(QStringLiteral("Brenn&optionen"), this), QStringLiteral("BurningOptions_rg"));
    NBF_VERIFY_cbx = Named(new QCheckBox(QStringLiteral("Disk nach dem Brennen über&prüfen"), BurningOptions_rg),
                           QStringLiteral("NBF_VERIFY_cbx"));
    auto *options = new QVBoxLayout(BurningOptions_rg);
    options->addWidget(NBF_VERIFY_cbx);

    RecorderSettings_gb =
        Named(new QGroupBox(QStringLiteral("&Rekordereinstellungen"), this), QStringLiteral("RecorderSettings_gb"));
    Device_cb = Named(new QComboBox(RecorderSettings_gb), QStringLiteral("Device_cb"));
    Device_st = platform::SiblingLabel(QStringLiteral("Re&korder:"), Device_cb, QStringLiteral("Device_st"));
    DeviceSpeed_cb = Named(new QComboBox(RecorderSettings_gb), QStringLiteral("DeviceSpeed_cb"));
    DeviceSpeed_st = platform::SiblingLabel(QStringLiteral("Schreib&geschwindigkeit:"), DeviceSpeed_cb,
                                            QStringLiteral("DeviceSpeed_st"));
    NumberOfCopies_se = Named(new TSpinEdit(RecorderSettings_gb), QStringLiteral("NumberOfCopies_se"));
    NumberOfCopies_se->setRange(1, 999);
    // A fresh frame offers one copy.
    NumberOfCopies_se->setValue(1);
    NumberOfCopies_st = platform::SiblingLabel(QStringLiteral("Anza&hl der Kopien:"), NumberOfCopies_se,
                                               QStringLiteral("NumberOfCopies_st"));
    auto *recorder = new QVBoxLayout(RecorderSettings_gb);
    for (QWidget *widget : std::initializer_list<QWidget *>{Device_st, Device_cb, DeviceSpeed_st, DeviceSpeed_cb,
                                                            NumberOfCopies_st, NumberOfCopies_se})
        recorder->addWidget(widget);

    Back_bu = Named(new QPushButton(QStringLiteral("&Zurück"), this), QStringLiteral("Back_bu"));
    Burn_bu = Named(new QPushButton(QStringLiteral("&Brennen"), this), QStringLiteral("Burn_bu"));
    platform::InstallDefaultButton(this, Burn_bu);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ImagePath_st);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(ImagePath_ed, 1);
    pathRow->addWidget(SearchForFile_bu);
    layout->addLayout(pathRow);
    layout->addWidget(MediumType_st);
    layout->addWidget(MediumType_cb);
    layout->addWidget(BurningOptions_rg);
    layout->addWidget(RecorderSettings_gb);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Back_bu);
    buttons->addWidget(Burn_bu);
    layout->addLayout(buttons);

    // activated fires only on user choices, so the constructor calls the handlers directly.
    connect(MediumType_cb, &QComboBox::activated, this, &TImage_fr::MediumType_cbChange);
    connect(Device_cb, &QComboBox::activated, this, &TImage_fr::Device_cbChange);
    connect(SearchForFile_bu, &QPushButton::clicked, this, &TImage_fr::SearchForFile_buClick);
    connect(Back_bu, &QPushButton::clicked, this, &TImage_fr::Back_buClick);
    connect(Burn_bu, &QPushButton::clicked, this, &TImage_fr::Burn_buClick);

    RefreshRecorderList();
    MediumType_cbChange();
}

// On an empty combo the first recorder is selected, or none when the medium has none. Otherwise
// the chosen device pointer is remembered before FillRecorderCombo clears the list, and is looked
// up again afterwards. For example, a recorder at position 2 that is now first in the medium's
// list is reselected at 0. One that is no longer listed falls back to the first item.
void TImage_fr::RefreshRecorderList()
{
    const int medium = MediumType_cb->currentIndex();
    if (Device_cb->count() == 0) {
        FillRecorderCombo(Device_cb, *m_recorders, medium);
        Device_cb->setCurrentIndex(Device_cb->count() > 0 ? 0 : -1);
        Device_cbChange();
        return;
    }
    const engine::TDevice *remembered = SelectedDevice(Device_cb);
    FillRecorderCombo(Device_cb, *m_recorders, medium);
    // The engine's index equals the combo position because FillRecorderCombo adds the devices in
    // list order and this frame inserts no placeholder.
    const int position = remembered ? m_recorders->IndexOfMediumRecorder(medium, remembered) : -1;
    Device_cb->setCurrentIndex(position >= 0 ? position : (Device_cb->count() > 0 ? 0 : -1));
    // setCurrentIndex does not emit activated, so the speed list is refreshed by hand.
    Device_cbChange();
}

// The drive list is reread for the newly chosen medium before the combo is refilled, so the
// recorders shown match that medium.
void TImage_fr::MediumType_cbChange()
{
    m_recorders->ReadDriveList(MediumType_cb->currentIndex());
    RefreshRecorderList();
}

// A null device here only means an empty recorder list. For an image recorder the speed list stays
// empty and disabled, which Burn_buClick turns into the speed -1.
void TImage_fr::Device_cbChange()
{
    DeviceSpeed_cb->clear();
    const engine::TDevice *device = SelectedDevice(Device_cb);
    const bool usable = device && !device->IsImageRecorder;
    DeviceSpeed_st->setEnabled(usable);
    DeviceSpeed_cb->setEnabled(usable);
    if (usable)
        FillSpeedCombo(DeviceSpeed_cb, *device);
}

// The dialog starts at the path already typed. When the dialog returns no file, the field keeps
// its text.
void TImage_fr::SearchForFile_buClick()
{
    platform::FileDialogRequest request;
    request.mode = platform::FileDialogRequest::Mode::Open;
    request.title = QStringLiteral("Imagedatei öffnen");
    request.filter = QStringLiteral("ISO Imagedateien (*.iso) |*.iso|Nero Imagedateien (*.nrg)|*.nrg");
    request.fileName = ImagePath_ed->text();
    request.fileMustExist = true;
    request.parent = this;
    if (const std::optional<QString> chosen = platform::RunFileDialog(request))
        ImagePath_ed->setText(*chosen);
}

// Nothing is checked or passed to the engine here; the entries stay only in the widgets.
void TImage_fr::Back_buClick()
{
    m_host->ShowPreviousFrame(objectName());
}

// The checks run in order: numbers, then the image path, then the recorder. Only when all pass are
// the values passed to the engine and the frame advanced.
void TImage_fr::Burn_buClick()
{
    if (!CheckNumericFields(this))
        return;
    // isFile is false both for a missing path and for a folder.
    if (!QFileInfo(ImagePath_ed->text()).isFile()) {
        platform::MessageDlg(QStringLiteral("Der eingegeben Pfad für das Image existiert nicht. Bitte überprüfen Sie "
                                            "den Pfad, um weitergehen zu können."),
                             platform::TMsgDlgType::mtError, platform::mbOK, this);
        return;
    }
    engine::TDevice *device = SelectedDevice(Device_cb);
    if (!device) {
        platform::MessageDlg(QStringLiteral("Bitte wählen Sie einen Rekorder aus, um fortfahren zu können."),
                             platform::TMsgDlgType::mtError, platform::mbOK, this);
        return;
    }
    // The recorder is selected first, so the later SetSpeed position refers to this recorder's
    // speed list.
    m_recorders->SelectRecorder(device, true);
    m_recorders->SetImageVerify(NBF_VERIFY_cbx->isChecked());
    m_recorders->SetImagePath(ImagePath_ed->text());
    m_recorders->SetImageMedium(MediumType_cb->currentIndex());
    m_recorders->SetImageCopies(NumberOfCopies_se->value());
    // An empty speed list, as for an image recorder, gives -1.
    m_recorders->SetSpeed(DeviceSpeed_cb->count() > 0 ? SelectedSpeedValue(DeviceSpeed_cb) : -1);
    m_host->ShowNextFrame(objectName());
}

} // namespace quenda::settings
