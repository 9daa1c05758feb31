// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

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

    void OK_buClick();
    void Cancel_buClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *ProfileName_st = nullptr;
    QLineEdit *ProfileName_ed = nullptr;
    QPushButton *OK_bu = nullptr;
    QPushButton *Cancel_bu = nullptr;
};

} // namespace quenda::profiles
