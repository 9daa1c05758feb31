// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class QPushButton;
class QWidget;

namespace quenda::platform {

// Makes button the default button of a frame, as a dialog has one: Enter or Return on any
// control of the frame that does not use the key itself (radio buttons, check boxes, drop-down
// lists, single-line fields, lists) presses it while it is enabled. A push button with the focus
// keeps the key for itself. Installing again on the same frame replaces the button.
void InstallDefaultButton(QWidget *frame, QPushButton *button);

} // namespace quenda::platform
