// SPDX-License-Identifier: GPL-2.0-or-later
#include "RenameFileName.h"

#include "DialogButtons.h"
#include "FileNameRules.h"
#include "MessageDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenda::editor {

using platform::MessageDlg;
using platform::TMsgDlgType;

TRenameFileNameForm::TRenameFileNameForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("RenameFileNameForm"));
    setWindowTitle(QStringLiteral("Datei umbenennen"));
    // These flags give a title bar with a system menu and a close button, and leave out the other
    // window hints.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    FileName_st = new QLabel(QStringLiteral("Datei&name:"), this);
    FileName_st->setObjectName(QStringLiteral("FileName_st"));
    FileName_ed = new QLineEdit(this);
    FileName_ed->setObjectName(QStringLiteral("FileName_ed"));
    // The buddy makes the label's mnemonic move focus into the line edit.
    FileName_st->setBuddy(FileName_ed);

    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("OK"), QStringLiteral("OK_bu"), QStringLiteral("Cancel_bu"));
    OK_bu = closing.ok;
    Cancel_bu = closing.cancel;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(FileName_st);
    layout->addWidget(FileName_ed);
    layout->addLayout(closing.row);
    setMinimumWidth(320);

    // OK runs OK_buClick and not accept directly, so the name check runs before the dialog can
    // close.
    connect(OK_bu, &QPushButton::clicked, this, &TRenameFileNameForm::OK_buClick);
    connect(Cancel_bu, &QPushButton::clicked, this, &TRenameFileNameForm::Cancel_buClick);
}

void TRenameFileNameForm::SetFileName(const QString &name)
{
    FileName_ed->setText(name);
}

QString TRenameFileNameForm::FileName() const
{
    return FileName_ed->text();
}

void TRenameFileNameForm::showEvent(QShowEvent *event)
{
    // Focus and selection are set after the base showEvent. The whole name is then selected, and
    // typing replaces it.
    QDialog::showEvent(event);
    FileName_ed->setFocus();
    FileName_ed->selectAll();
}

void TRenameFileNameForm::OK_buClick()
{
    // When no check is set, every name is taken, including an empty one.
    const QString problem = m_check ? m_check(FileName()) : QString();
    if (!problem.isEmpty()) {
        // The dialog stays open on a refused name. Focus and selection go back to the field so the
        // user can retype straight away.
        MessageDlg(problem, TMsgDlgType::mtError, platform::mbOK, this);
        FileName_ed->setFocus();
        FileName_ed->selectAll();
        return;
    }
    accept();
}

void TRenameFileNameForm::Cancel_buClick()
{
    reject();
}

QString FileNameExistsMessage()
{
    return QStringLiteral("Der Dateiname besteht bereits. Bitte verwenden Sie einen anderen Dateinamen.");
}

bool ResolveImportNameClash(QWidget *owner, TRenameFileNameForm &form, const QString &clashingName,
                            const std::function<bool(const QString &)> &nameExists, QString *newName)
{
    const QString question = QStringLiteral(
        "Die Session, die gerade importiert wird, enthält einen Dateinamen, der im bestehenden Projekt bereits "
        "vorhanden ist. Wenn Sie die betreffende Datei importieren möchten, müssen Sie zuerst den Dateinamen der "
        "bestehenden Datei im Projekt umbenennen. Möchten Sie die Datei umbenennen?");
    // Any answer other than Yes, including closing the message box, ends here without asking for a
    // name.
    if (MessageDlg(question, TMsgDlgType::mtConfirmation, platform::mbYes | platform::mbNo, owner) != platform::mrYes)
        return false;
    return AskImportName(form, clashingName, nameExists, newName);
}

bool AskImportName(TRenameFileNameForm &form, const QString &clashingName,
                   const std::function<bool(const QString &)> &nameExists, QString *newName)
{
    form.SetFileName(clashingName);
    // The check captures nameExists by reference, so it is only valid while this call runs.
    form.SetNameCheck([&nameExists](const QString &name) {
        // Empty names and "." or ".." are refused as well as the characters.
        QString problem = FileNameProblem(name);
        // Existence is tested only for a name that passes the rules, and only when a nameExists
        // function was given. An empty function means no duplicate test.
        if (problem.isEmpty() && nameExists && nameExists(name))
            problem = FileNameExistsMessage();
        return problem;
    });
    const int result = form.exec();
    // The form outlives this call, so the check is cleared before nameExists, which it refers to,
    // goes out of scope.
    form.SetNameCheck({});
    if (result != QDialog::Accepted)
        return false;
    // newName may be null; the return value alone then reports that a name was accepted.
    if (newName)
        *newName = form.FileName();
    return true;
}

} // namespace quenda::editor
