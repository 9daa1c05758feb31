// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class QComboBox;
class QLabel;

namespace quenda::engine {
class TDevice;
}

namespace quenda::settings {

class IRecorderChoice;

// Empties the list and adds the recorders of a medium, each item carrying its device.
void FillRecorderCombo(QComboBox *list, const IRecorderChoice &recorders, int medium);
// The device of the selected item; null for "Kein Rekorder" or an empty list.
engine::TDevice *SelectedDevice(const QComboBox *list);
// The recorder's speeds, or the single item "Maximum" when it reports none; the first is selected.
void FillSpeedCombo(QComboBox *list, const engine::TDevice &device);
// The value the engine takes for the selected speed: -1 for "Maximum" and for an empty list.
int SelectedSpeedValue(const QComboBox *list);

} // namespace quenda::settings
