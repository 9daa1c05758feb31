// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace quenda::platform {

// The label that names field for screen readers: a sibling of the field (Qt 6 announces a buddy
// only from the same parent), its buddy, so that its &-key moves the focus there.
QLabel *SiblingLabel(const QString &caption, QWidget *field, const QString &name);

} // namespace quenda::platform
