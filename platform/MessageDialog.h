// SPDX-License-Identifier: GPL-2.0-or-later
// The widget side of the message seam: message boxes shown with QMessageBox.
#pragma once

#include "Message.h"

#include <memory>

class QMessageBox;

namespace quenda::platform {

// The standard message dialog for a request, not yet shown: German captions, each button
// carrying its modal result in the property "modalResult". Dialogs with their own layout
// start from it.
std::unique_ptr<QMessageBox> CreateMessageDialog(const MessageRequest &request);

// Shows a request as a modal message box over the request's parent or the active window.
MessageAnswer ShowMessageBox(const MessageRequest &request);

// Makes message boxes the way requests reach a person (once, at program start).
void InstallMessageBoxPresenter();

} // namespace quenda::platform
