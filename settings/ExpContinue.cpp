// SPDX-License-Identifier: GPL-2.0-or-later
#include "ExpContinue.h"

#include "DefaultButton.h"
#include "SettingsHost.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <array>

namespace quenda::settings {

namespace {
// Radio items in screen order -> the main window's choice codes.
constexpr std::array<int, 5> kChoiceOfItem{0, 4, 1, 2, 3};
} // namespace

// The radio ids 0 to 4 follow the screen order of the items and are mapped to the host's choice
// codes only when Next is pressed.
TExpContinue_fr::TExpContinue_fr(ISettingsHost *host, QWidget *parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("ExpContinue_fr"));
    Continue_rg = new QGroupBox(QStringLiteral("Weitere &Vorgangsweise"), this);
    Continue_rg->setObjectName(QStringLiteral("Continue_rg"));
    Continue_group = new QButtonGroup(this);
    auto *groupLayout = new QVBoxLayout(Continue_rg);
    const QStringList items{QStringLiteral("Das &Projekt weiter bearbeiten"),
                            QStringLiteral("Neue Daten-Dis&k in Expressmodus erstellen"),
                            QStringLiteral("S&tartfenster öffnen"), QStringLiteral("Projekt &speichern"),
                            QStringLiteral("Quenda &beenden")};
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items.at(i), Continue_rg);
        button->setObjectName(QStringLiteral("Continue_rb%1").arg(i));
        Continue_group->addButton(button, i);
        groupLayout->addWidget(button);
    }
    // The first item is checked from the start, so checkedId normally returns a valid id.
    Continue_group->button(0)->setChecked(true);

    Next_bu = new QPushButton(QStringLiteral("&Weiter"), this);
    Next_bu->setObjectName(QStringLiteral("Next_bu"));
    platform::InstallDefaultButton(this, Next_bu);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Continue_rg);
    layout->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Next_bu);
    layout->addLayout(buttons);

    // Next is the only trigger; changing the radio selection alone reports nothing to the host.
    connect(Next_bu, &QPushButton::clicked, this, &TExpContinue_fr::Next_buClick);
}

int TExpContinue_fr::ChoiceOfItem(int item)
{
    // Ids outside 0 to 4 map to 0, including the -1 that checkedId returns when no button is
    // checked. For example, item 1 gives code 4 and item 4 gives code 3.
    return item >= 0 && item < static_cast<int>(kChoiceOfItem.size()) ? kChoiceOfItem[static_cast<size_t>(item)] : 0;
}

void TExpContinue_fr::Next_buClick()
{
    // The host receives the mapped code, never the raw radio id.
    m_host->ContinueAfterExpress(ChoiceOfItem(Continue_group->checkedId()));
}

} // namespace quenda::settings
