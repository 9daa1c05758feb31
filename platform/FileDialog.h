// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace quenda::platform {

struct FileDialogRequest
{
    enum class Mode
    {
        Open,
        Save
    };
    Mode mode = Mode::Open;
    QString title;
    QString filter;           // "Quenda Projekt|*.qpr" pairs, as the dialogs are described
    QString defaultExtension; // "*.qpr" or "qpr": added to a saved name without an extension
    QString fileName;         // proposed name or folder
    bool fileMustExist = false;
    bool overwritePrompt = false;
    QWidget *parent = nullptr;
};

// "Quenda Projekt|*.qpr|Alle|*.*" -> "Quenda Projekt (*.qpr);;Alle (*.*)"
QString ConvertFileFilter(const QString &pipeFilter);
// Appends the default extension when the name has none.
QString ApplyDefaultExtension(const QString &fileName, const QString &defaultExtension);

// Answers a file dialog instead of a person (tests): the chosen name, or nullopt for cancel.
using FileDialogResponder = std::function<std::optional<QString>(const FileDialogRequest &)>;
void SetFileDialogResponder(FileDialogResponder responder);

// Runs Qt's own (accessible) file dialog, or asks the responder. Returns the chosen file.
std::optional<QString> RunFileDialog(const FileDialogRequest &request);

class ScopedFileDialogResponder
{
public:
    explicit ScopedFileDialogResponder(FileDialogResponder responder);
    ~ScopedFileDialogResponder();
    ScopedFileDialogResponder(const ScopedFileDialogResponder &) = delete;
    ScopedFileDialogResponder &operator=(const ScopedFileDialogResponder &) = delete;

private:
    FileDialogResponder m_previous;
};

} // namespace quenda::platform
