// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>

class QMenu;

namespace quenda::editor {

// A frame that brings menus of its own; the main window merges them into its menu bar while the
// frame is shown.
class IFrameMenus
{
public:
    virtual ~IFrameMenus() = default;
    virtual QList<QMenu *> FrameMenus() const = 0;
};

} // namespace quenda::editor
