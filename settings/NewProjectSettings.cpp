// SPDX-License-Identifier: GPL-2.0-or-later
#include "NewProjectSettings.h"

#include "DialogButtons.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenda::settings {

// The layout ends with the button row as its last item; InsertField relies on that to place extra
// fields above the buttons.
TNewProjectSettingsForm::TNewProjectSettingsForm(const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    MediumType_cb = new QComboBox(this);
    MediumType_cb->setObjectName(QStringLiteral("MediumType_cb"));
    // The item index is the medium code that MediumType returns, so the order must stay CD, DVD.
    MediumType_cb->addItems({QStringLiteral("CD"), QStringLiteral("DVD")});
    MediumType_st = new QLabel(QStringLiteral("Verwendetes &Medium:"), this);
    MediumType_st->setObjectName(QStringLiteral("MediumType_st"));
    MediumType_st->setBuddy(MediumType_cb);

    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("Ok"), QStringLiteral("OK_bu"), QStringLiteral("Cancel_bu"));
    OK_bu = closing.ok;
    Cancel_bu = closing.cancel;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(MediumType_st);
    layout->addWidget(MediumType_cb);
    layout->addLayout(closing.row);

    // The caller reads MediumType and ProjectType after the dialog is accepted.
    connect(OK_bu, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel_bu, &QPushButton::clicked, this, &QDialog::reject);
}

// layout()->count() - 1 is the button row's position. For example, with label, combo and row at
// 0..2, the new label goes to 2 and the field to 3, pushing the row to 4. The tab order becomes
// medium, field, OK. The cast assumes the QVBoxLayout made by the constructor.
void TNewProjectSettingsForm::InsertField(QLabel *label, QWidget *field)
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    const int buttons = layout->count() - 1;
    layout->insertWidget(buttons, label);
    layout->insertWidget(buttons + 1, field);
    setTabOrder(MediumType_cb, field);
    setTabOrder(field, OK_bu);
}

int TNewProjectSettingsForm::MediumType() const
{
    return MediumType_cb->currentIndex();
}

void TNewProjectSettingsForm::showEvent(QShowEvent *event)
{
    // The base runs first; then each showing starts with the medium combo focused.
    QDialog::showEvent(event);
    MediumType_cb->setFocus();
}

TExpressSettingsForm::TExpressSettingsForm(QWidget *parent)
    : TNewProjectSettingsForm(QStringLiteral("Expressmodus Einstellungen"), parent)
{
    setObjectName(QStringLiteral("ExpressSettingsForm"));
}

TProSettingsForm::TProSettingsForm(QWidget *parent)
    : TNewProjectSettingsForm(QStringLiteral("Profimodus - Einstellungen"), parent)
{
    setObjectName(QStringLiteral("ProSettingsForm"));
    ProjectType_cb = new QComboBox(this);
    ProjectType_cb->setObjectName(QStringLiteral("ProjectType_cb"));
    ProjectType_cb->addItems({QStringLiteral("ISO"), QStringLiteral("UDF"), QStringLiteral("UDF/ISO")});
    ProjectType_st = new QLabel(QStringLiteral("Datei&system:"), this);
    ProjectType_st->setObjectName(QStringLiteral("ProjectType_st"));
    ProjectType_st->setBuddy(ProjectType_cb);
    // Goes between the medium combo and the buttons, and takes its place in the tab order after
    // the medium.
    InsertField(ProjectType_st, ProjectType_cb);
}

int TProSettingsForm::ProjectType() const
{
    return ProjectType_cb->currentIndex();
}

} // namespace quenda::settings
