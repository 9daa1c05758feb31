// SPDX-License-Identifier: GPL-2.0-or-later
#include "RecorderLists.h"

#include "BurnFunctionality.h"
#include "SettingsHost.h"

#include <QComboBox>

namespace quenda::settings {

// Each device pointer is stored as item data; the engine keeps owning the devices. Item positions
// equal the indexes in the medium's list.
void FillRecorderCombo(QComboBox *list, const IRecorderChoice &recorders, int medium)
{
    list->clear();
    const int count = recorders.MediumRecorderCount(medium);
    for (int i = 0; i < count; ++i) {
        engine::TDevice *device = recorders.MediumRecorder(medium, i);
        list->addItem(device->Caption, QVariant::fromValue(static_cast<void *>(device)));
    }
}

engine::TDevice *SelectedDevice(const QComboBox *list)
{
    // An empty list has index -1.
    if (list->currentIndex() < 0)
        return nullptr;
    // Items added without a device, like the placeholder with null data, yield null.
    return static_cast<engine::TDevice *>(list->currentData().value<void *>());
}

void FillSpeedCombo(QComboBox *list, const engine::TDevice &device)
{
    list->clear();
    if (device.Speeds.isEmpty())
        list->addItem(MaximumSpeedText());
    else
        list->addItems(device.Speeds);
    list->setCurrentIndex(0);
}

int SelectedSpeedValue(const QComboBox *list)
{
    // With an empty list the text differs from "Maximum" but currentIndex is -1, so -1 comes back
    // as well.
    if (list->currentText() == MaximumSpeedText())
        return -1;
    return list->currentIndex();
}

} // namespace quenda::settings
