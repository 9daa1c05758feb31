// SPDX-License-Identifier: GPL-2.0-or-later
#include "Start.h"

#include "BurnFunctionality.h"
#include "DefaultButton.h"
#include "Main.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace quenda::app {

// The frame offers five tasks and a recorder list and hands the chosen task to the main window's
// StartTask. It reads the recorders from the main window's burn object each time it is refilled.
TStart_fr::TStart_fr(TMainForm *mainForm) : m_mainForm(mainForm)
{
    setObjectName(QStringLiteral("Start_fr"));

    ProjectModus_rg = new QGroupBox(QStringLiteral("&Vorgangsweise:"), this);
    ProjectModus_rg->setObjectName(QStringLiteral("ProjectModus_rg"));
    ProjectModus_group = new QButtonGroup(this);
    auto *groupLayout = new QVBoxLayout(ProjectModus_rg);
    const QStringList items{QStringLiteral("E&xpressversion starten"), QStringLiteral("&Profiversion starten"),
                            QStringLiteral("Pr&ojekt öffnen"), QStringLiteral("&Image brennen"),
                            QStringLiteral("Medium &löschen ")};
    // Button ids equal positions 0 to 4, so checkedId() in ChosenTask returns the index StartTask
    // receives.
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), ProjectModus_rg);
        button->setObjectName(QStringLiteral("ProjectModus_rb%1").arg(i));
        ProjectModus_group->addButton(button, i);
        groupLayout->addWidget(button);
    }
    // The first button is checked before the idToggled connection below exists, so
    // ProjectModus_rgClick does not run for it and the list keeps its default enabled state.
    ProjectModus_group->button(0)->setChecked(true);

    // Label and list are siblings so the screen reader hears the label with the list.
    Device_st = new QLabel(QStringLiteral("Re&korder:"), this);
    Device_st->setObjectName(QStringLiteral("Device_st"));
    Device_cb = new QComboBox(this);
    Device_cb->setObjectName(QStringLiteral("Device_cb"));
    Device_cb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Device_st->setBuddy(Device_cb);

    Next_bu = new QPushButton(QStringLiteral("&Weiter"), this);
    Next_bu->setObjectName(QStringLiteral("Next_bu"));
    // A frame is no dialog: Enter on the task choice or the recorder list must still press it.
    platform::InstallDefaultButton(this, Next_bu);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProjectModus_rg);
    layout->addWidget(Device_st);
    layout->addWidget(Device_cb);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Next_bu);
    layout->addLayout(buttons);

    // Tab moves from the first task button to the recorder list and then to the Weiter button.
    setTabOrder(ProjectModus_group->button(0), Device_cb);
    setTabOrder(Device_cb, Next_bu);

    // idToggled fires for both the button turned off and the one turned on; only the checked one
    // is passed on.
    connect(ProjectModus_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            ProjectModus_rgClick(id);
    });
    connect(Next_bu, &QPushButton::clicked, this, &TStart_fr::Next_buClick);
}

void TStart_fr::ProjectModus_rgClick(int index)
{
    // Image burning and erasing choose their recorder later.
    const bool recorderMatters = index < 3;
    // For example, index 3 (Image brennen) disables the label and the list, while indices 0 to 2
    // enable them.
    Device_st->setEnabled(recorderMatters);
    Device_cb->setEnabled(recorderMatters);
}

void TStart_fr::Next_buClick()
{
    // The main window runs the whole task, including any dialogs and refusals.
    m_mainForm->StartTask(ChosenTask());
}

int TStart_fr::ChosenTask() const
{
    return ProjectModus_group->checkedId();
}

void TStart_fr::UpdateRecorderChoice(bool select)
{
    engine::TBurnFunctionality *burn = m_mainForm->BurnFunctionality();
    // Each item stores its device pointer as its data, which ChosenRecorder reads back.
    Device_cb->clear();
    // A missing burn object counts as zero recorders.
    const int count = burn ? burn->RecorderCount() : 0;
    for (int i = 0; i < count; ++i) {
        engine::TDevice *device = burn->Recorder(i);
        Device_cb->addItem(device->Caption, QVariant::fromValue(static_cast<void *>(device)));
    }
    if (select && count > 0) {
        const int selected = burn->SelectedRecorderIndex();
        // List positions equal the engine's indices only because no placeholder was inserted in
        // this branch. An engine index of -1 falls back to the first item.
        Device_cb->setCurrentIndex(selected >= 0 ? selected : 0);
    } else {
        // For example, two recorders with select false give "Kein Rekorder", then the first
        // recorder, then the second, with the placeholder current, so ChosenRecorder returns null.
        Device_cb->insertItem(0, QStringLiteral("Kein Rekorder"), QVariant::fromValue(static_cast<void *>(nullptr)));
        Device_cb->setCurrentIndex(0);
    }
}

engine::TDevice *TStart_fr::ChosenRecorder() const
{
    // The current index is -1 only when the list has no items. The placeholder item returns null
    // through its stored data.
    if (Device_cb->currentIndex() < 0)
        return nullptr;
    return static_cast<engine::TDevice *>(Device_cb->currentData().value<void *>());
}

} // namespace quenda::app
