// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quenda::profiles {

// Asks for the name of a new profile; created once, so the last text stays.
class TCreateProfileForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCreateProfileForm(QWidget *parent = nullptr);

    QString ProfileName() const;
    // Checks a typed name before OK closes the dialog: the German reason to refuse it, or an
    // empty text. An empty name is always refused.
    using NameCheck = std::function<QString(const QString &name)>;
    void SetNameCheck(NameCheck check) { m_nameCheck = std::move(check); }

    void OK_buClick();
    void Cancel_buClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *ProfileName_st = nullptr;
    QLineEdit *ProfileName_ed = nullptr;
    QPushButton *OK_bu = nullptr;
    QPushButton *Cancel_bu = nullptr;
    NameCheck m_nameCheck;
};

} // namespace quenda::profiles
