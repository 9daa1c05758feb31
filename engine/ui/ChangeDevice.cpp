// SPDX-License-Identifier: GPL-2.0-or-later
#include "ChangeDevice.h"

#include "BurnFunctionality.h"
#include "DialogButtons.h"
#include "Message.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenda::engine {

// OK goes through Ok_buClick, which checks the choice; Cancel rejects directly. The list is filled
// for the host's current project medium, or for CD when there is no host or the host reports a
// negative medium (for example, -1 gives mtCD).
TChangeDeviceForm::TChangeDeviceForm(TBurnFunctionality &engine, IEngineHost *host, QWidget *parent)
    : QDialog(parent), m_engine(engine), m_host(host)
{
    setObjectName(QStringLiteral("ChangeDeviceForm"));
    setWindowTitle(QStringLiteral("Rekorder ändern"));

    // Label and list are siblings so the screen reader hears the label with the list.
    Device_st = new QLabel(QStringLiteral("Verwendeter Re&korder:"), this);
    Device_st->setObjectName(QStringLiteral("Device_st"));
    Device_cb = new QComboBox(this);
    Device_cb->setObjectName(QStringLiteral("Device_cb"));
    // The combo box widens to fit its longest recorder caption.
    Device_cb->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Device_st->setBuddy(Device_cb);

    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("Ok"), QStringLiteral("Ok_bu"), QStringLiteral("Cancel_bu"));
    Ok_bu = closing.ok;
    Cancel_bu = closing.cancel;
    QObject::connect(Ok_bu, &QPushButton::clicked, this, &TChangeDeviceForm::Ok_buClick);
    QObject::connect(Cancel_bu, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Device_st);
    layout->addWidget(Device_cb);
    layout->addLayout(closing.row);

    const int medium = host ? host->CurrentProjectMedium() : -1;
    Fill(medium >= 0 ? medium : mtCD);
}

QString TChangeDeviceForm::NoRecorderText()
{
    return QStringLiteral("Kein Rekorder");
}

void TChangeDeviceForm::Fill(int medium)
{
    // Rebuilds the list from scratch. Each item stores its device pointer as void* item data,
    // which ChosenRecorder casts back.
    Device_cb->clear();
    int chosen = -1;
    for (int i = 0; i < m_engine.MediumRecorderCount(medium); ++i) {
        TDevice *device = m_engine.MediumRecorder(medium, i);
        Device_cb->addItem(device->Caption, QVariant::fromValue(static_cast<void *>(device)));
        if (device == m_engine.SelectedRecorder())
            chosen = i;
    }
    // No listed recorder is the selected one, so a placeholder with null data goes first and is
    // chosen. Example: with recorders A and B and neither selected, the list reads "Kein
    // Rekorder", A, B, with index 0 current.
    if (chosen < 0) {
        Device_cb->insertItem(0, NoRecorderText(), QVariant::fromValue(static_cast<void *>(nullptr)));
        chosen = 0;
    }
    Device_cb->setCurrentIndex(chosen);
}

TDevice *TChangeDeviceForm::ChosenRecorder() const
{
    return static_cast<TDevice *>(Device_cb->currentData().value<void *>());
}

void TChangeDeviceForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Puts the keyboard focus on the list each time the dialog appears.
    Device_cb->setFocus();
}

void TChangeDeviceForm::Ok_buClick()
{
    // Both the text and the null data must match, so a real recorder whose caption equals the
    // placeholder text is not mistaken for it.
    const bool placeholderFirst = Device_cb->count() > 0 && Device_cb->itemText(0) == NoRecorderText() &&
                                  Device_cb->itemData(0).value<void *>() == nullptr;
    // Leaving the placeholder chosen accepts the dialog without changing the recorder.
    if (placeholderFirst && Device_cb->currentIndex() == 0) {
        accept();
        return;
    }
    TDevice *device = ChosenRecorder();
    // True only when a host exists and reports the start frame as shown.
    const bool keepWatchingOff = m_host && m_host->StartFrameShown();
    if (!device || !m_engine.SelectRecorder(device, keepWatchingOff)) {
        // The dialog stays open so that another recorder can be chosen.
        platform::MessageDlg(QStringLiteral("Der gewählte Rekorder konnte nicht geöffnet werden. Bitte wählen Sie "
                                            "einen anderen Rekorder."),
                             platform::TMsgDlgType::mtWarning, platform::mbOK, this);
        return;
    }
    // A recorder is now selected, so the placeholder goes and the remaining items move up by one.
    if (placeholderFirst)
        Device_cb->removeItem(0);
    if (m_host)
        m_host->RefreshRecorderViews();
    accept();
}

} // namespace quenda::engine
