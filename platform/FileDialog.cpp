// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace quenda::platform {

namespace {

// Function-local static, built on first use and shared by SetFileDialogResponder, RunFileDialog
// and ScopedFileDialogResponder; empty until one is set.
FileDialogResponder &Responder()
{
    static FileDialogResponder responder;
    return responder;
}

} // namespace

QString ConvertFileFilter(const QString &pipeFilter)
{
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    QStringList filters;
    // Walks description and pattern pairs; a trailing description without a pattern is dropped,
    // e.g. "A|*.a|B" gives only "A (*.a)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        QString patterns = parts.at(i + 1).trimmed();
        // Qt separates patterns by spaces, so "*.iso;*.img" becomes "*.iso *.img".
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // Descriptions that already show their patterns ("ISO Imagedateien (*.iso)") keep them once.
        if (description.endsWith(QLatin1Char(')')))
            filters << description;
        else
            filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters.join(QStringLiteral(";;"));
}

QString ApplyDefaultExtension(const QString &fileName, const QString &defaultExtension)
{
    QString extension = defaultExtension;
    // Both "*.qpr" and ".qpr" reduce to "qpr".
    if (extension.startsWith(QLatin1String("*.")))
        extension.remove(0, 2);
    else if (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    // A name that already has a suffix is kept: with "qpr", "disc.iso" stays "disc.iso" while
    // "disc" becomes "disc.qpr"; an empty extension leaves every name unchanged.
    if (extension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + QLatin1Char('.') + extension;
}

void SetFileDialogResponder(FileDialogResponder responder)
{
    Responder() = std::move(responder);
}

std::optional<QString> RunFileDialog(const FileDialogRequest &request)
{
    // A set responder answers, and no dialog is built.
    if (Responder())
        return Responder()(request);

    QFileDialog dialog(request.parent, request.title, request.fileName, ConvertFileFilter(request.filter));
    // Qt's own dialog widget is used instead of the desktop's native one.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (request.mode == FileDialogRequest::Mode::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting unless DontConfirmOverwrite is set, so the option is the
        // inverse of overwritePrompt.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
        QString extension = request.defaultExtension;
        // Removes every "*." so "*.qpr" gives the suffix "qpr", which Qt appends to a name typed
        // without one.
        extension.remove(QStringLiteral("*."));
        dialog.setDefaultSuffix(extension);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // With fileMustExist false, a name that does not exist yet can also be chosen.
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    // Cancel and an accepted dialog with no selection both yield nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// Takes over the current responder before installing the new one, so nested scopes restore in
// reverse order.
ScopedFileDialogResponder::ScopedFileDialogResponder(FileDialogResponder responder) : m_previous(std::move(Responder()))
{
    Responder() = std::move(responder);
}

// Puts back the responder that was current at construction, which may be the empty one.
ScopedFileDialogResponder::~ScopedFileDialogResponder()
{
    Responder() = std::move(m_previous);
}

} // namespace quenda::platform
