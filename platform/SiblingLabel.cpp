// SPDX-License-Identifier: GPL-2.0-or-later
#include "SiblingLabel.h"

#include <QLabel>

namespace quenda::platform {

QLabel *SiblingLabel(const QString &caption, QWidget *field, const QString &name)
{
    // The label is parented to the field's parent rather than the field, so the two are siblings;
    // a field with no parent yet gives a label with none.
    auto *label = new QLabel(caption, field->parentWidget());
    label->setObjectName(name);
    label->setBuddy(field);
    return label;
}

} // namespace quenda::platform
