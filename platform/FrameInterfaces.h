// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QList>
#include <QStringList>

class QMenu;

namespace quenda::platform {

// A frame that brings menus of its own; the main window merges them into its menu bar while the
// frame is shown.
class IFrameMenus
{
public:
    virtual ~IFrameMenus() = default;
    virtual QList<QMenu *> FrameMenus() const = 0;
};

// A frame that takes files dropped on the main window (the compilation editor).
class IFileDropTarget
{
public:
    virtual ~IFileDropTarget() = default;
    // Local paths, in drop order.
    virtual void AddFiles(const QStringList &paths) = 0;
};

} // namespace quenda::platform
