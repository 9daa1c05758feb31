// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

class QHBoxLayout;
class QPushButton;
class QWidget;

namespace quenda::platform {

// The closing row of a dialog: its default button and "Abbrechen", right-aligned, named as the
// dialog's code refers to them. The buttons belong to dialog; the row is for the caller's layout.
struct DialogButtons
{
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    QHBoxLayout *row = nullptr;
};
DialogButtons CreateDialogButtons(QWidget *dialog, const QString &okText, const QString &okName,
                                  const QString &cancelName);

} // namespace quenda::platform
