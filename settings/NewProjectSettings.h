// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace quenda::settings {

// The basics asked before a new project is made: the medium, and for the professional task the
// file system. Keeps its choice from one showing to the next.
class TNewProjectSettingsForm : public QDialog
{
    Q_OBJECT
public:
    // 0 CD, 1 DVD.
    int MediumType() const;

    QLabel *MediumType_st;
    QComboBox *MediumType_cb;
    QPushButton *OK_bu;
    QPushButton *Cancel_bu;

protected:
    TNewProjectSettingsForm(const QString &caption, QWidget *parent);
    void showEvent(QShowEvent *event) override;
    // Puts a field and its label before the buttons.
    void InsertField(QLabel *label, QWidget *field);
};

class TExpressSettingsForm : public TNewProjectSettingsForm
{
    Q_OBJECT
public:
    explicit TExpressSettingsForm(QWidget *parent = nullptr);
};

class TProSettingsForm : public TNewProjectSettingsForm
{
    Q_OBJECT
public:
    explicit TProSettingsForm(QWidget *parent = nullptr);
    // 0 ISO, 1 UDF, 2 UDF/ISO.
    int ProjectType() const;

    QLabel *ProjectType_st;
    QComboBox *ProjectType_cb;
};

} // namespace quenda::settings
