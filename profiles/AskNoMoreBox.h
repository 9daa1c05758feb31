// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "MessageDialog.h"

#include <QString>
#include <memory>

class QMessageBox;
class QWidget;

namespace quenda::profiles {

inline const QString kAskNoMoreCaption = QStringLiteral("&Erweiterte Einstellungen für dieses Ereignis anzeigen");

// A message dialog with the check box above. When checked is true on entry nothing is shown
// and defaultResult is returned; otherwise checked tells afterwards whether the box was ticked.
int MessageDlgWithAskNoMoreBox(const QString &caption, const QString &text, platform::TMsgDlgType type,
                               platform::TMsgDlgButtons buttons, int defaultResult, int helpContext, bool &checked,
                               QWidget *parent = nullptr);

// The dialog MessageDlgWithAskNoMoreBox shows, laid out but not shown.
std::unique_ptr<QMessageBox> CreateAskNoMoreDialog(const platform::MessageRequest &request);

// The button caption of a modal result; an unknown result is a programming error.
QString ModalResultToBtnCaption(int modalResult);

} // namespace quenda::profiles
