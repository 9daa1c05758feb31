// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QWidget>

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace quenda::settings {

class ISettingsHost;

// After an express burn: how to go on.
class TExpContinue_fr : public QWidget
{
    Q_OBJECT
public:
    explicit TExpContinue_fr(ISettingsHost *host, QWidget *parent = nullptr);

    // The main window's choice code for a radio item.
    static int ChoiceOfItem(int item);
    void Next_buClick();

    QGroupBox *Continue_rg;
    QButtonGroup *Continue_group;
    QPushButton *Next_bu;

private:
    ISettingsHost *m_host;
};

} // namespace quenda::settings
