// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quenda::editor {

// Asks for a new name of a project entry whose name an imported session also uses.
class TRenameFileNameForm : public QDialog
{
    Q_OBJECT
public:
    // Returns why a name cannot be taken, or an empty text when it can.
    using NameCheck = std::function<QString(const QString &)>;

    explicit TRenameFileNameForm(QWidget *parent = nullptr);

    void SetFileName(const QString &name);
    QString FileName() const;
    // OK refuses a name the check objects to: it tells why and the dialog stays open.
    void SetNameCheck(NameCheck check) { m_check = std::move(check); }

    void OK_buClick();
    void Cancel_buClick();

    QLabel *FileName_st = nullptr;
    QLineEdit *FileName_ed = nullptr;
    QPushButton *OK_bu = nullptr;
    QPushButton *Cancel_bu = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    NameCheck m_check;
};

// "Der Dateiname besteht bereits. ..."
QString FileNameExistsMessage();

// When an imported session holds a name the project folder already uses: asks whether the
// existing entry is to be renamed and then for its new name until the name is valid and free.
// True with the new name; false when the user declines or cancels (the item is not imported).
bool ResolveImportNameClash(QWidget *owner, TRenameFileNameForm &form, const QString &clashingName,
                            const std::function<bool(const QString &)> &nameExists, QString *newName);
// The second half of it, for a caller that has asked the question already: the new name, valid
// and free, or false when the user cancels.
bool AskImportName(TRenameFileNameForm &form, const QString &clashingName,
                   const std::function<bool(const QString &)> &nameExists, QString *newName);

} // namespace quenda::editor
