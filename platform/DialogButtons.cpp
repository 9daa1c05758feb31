// SPDX-License-Identifier: GPL-2.0-or-later
#include "DialogButtons.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace quenda::platform {

DialogButtons CreateDialogButtons(QWidget *dialog, const QString &okText, const QString &okName,
                                  const QString &cancelName)
{
    DialogButtons buttons;
    // Both buttons are children of dialog, which deletes them; the row has no parent until the
    // caller adds it to a layout.
    buttons.ok = new QPushButton(okText, dialog);
    buttons.ok->setObjectName(okName);
    buttons.ok->setDefault(true);
    buttons.cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    buttons.cancel->setObjectName(cancelName);
    buttons.row = new QHBoxLayout;
    // The stretch before the buttons pushes them to the right edge, with the OK button left of
    // Abbrechen.
    buttons.row->addStretch(1);
    buttons.row->addWidget(buttons.ok);
    buttons.row->addWidget(buttons.cancel);
    return buttons;
}

} // namespace quenda::platform
