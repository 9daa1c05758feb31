// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>

namespace quenda::editor {

// What the compilation editor needs of the main window.
class IEditorHost
{
public:
    virtual ~IEditorHost() = default;
    // False while a new or opened project is edited (the burn button leads on).
    virtual bool IsExpressMode() const = 0;
    virtual void ShowRequester() = 0;
    virtual void ShowNextFrame(const QString &frameName) = 0;
    virtual void ShowPreviousFrame(const QString &frameName) = 0;
    virtual void ChangeMedium() = 0;
    virtual void ChangeRecorder() = 0;
    // The burn settings dialog of the project's kind, shown modally.
    virtual void ShowProjectSettings() = 0;
};

} // namespace quenda::editor
