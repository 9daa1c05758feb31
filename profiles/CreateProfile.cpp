// SPDX-License-Identifier: GPL-2.0-or-later
#include "CreateProfile.h"

#include "DialogButtons.h"
#include "MessageDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenda::profiles {

using namespace quenda::platform;

// Builds the label, the name field and the OK/Cancel row in one column. OK closes the dialog only
// after OK_buClick accepts the name, while Cancel rejects at once.
TCreateProfileForm::TCreateProfileForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CreateProfileForm"));
    setWindowTitle(QStringLiteral("Profil erstellen"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    ProfileName_st = new QLabel(QStringLiteral("Profil&name:"), this);
    ProfileName_st->setObjectName(QStringLiteral("ProfileName_st"));
    ProfileName_ed = new QLineEdit(this);
    ProfileName_ed->setObjectName(QStringLiteral("ProfileName_ed"));
    // The buddy lets the label's accelerator move focus into the name field.
    ProfileName_st->setBuddy(ProfileName_ed);

    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("OK"), QStringLiteral("OK_bu"), QStringLiteral("Cancel_bu"));
    OK_bu = closing.ok;
    Cancel_bu = closing.cancel;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProfileName_st);
    layout->addWidget(ProfileName_ed);
    layout->addLayout(closing.row);
    setMinimumWidth(300);

    connect(OK_bu, &QPushButton::clicked, this, &TCreateProfileForm::OK_buClick);
    connect(Cancel_bu, &QPushButton::clicked, this, &TCreateProfileForm::Cancel_buClick);
}

QString TCreateProfileForm::ProfileName() const
{
    return ProfileName_ed->text();
}

void TCreateProfileForm::showEvent(QShowEvent *event)
{
    // The base class handles the event first. Focusing and selecting afterwards lets the text left
    // from the previous use be typed over at once.
    QDialog::showEvent(event);
    ProfileName_ed->setFocus();
    ProfileName_ed->selectAll();
}

void TCreateProfileForm::OK_buClick()
{
    // A profile without a name could be neither listed nor chosen.
    const QString name = ProfileName_ed->text();
    QString refusal;
    // A blank name such as "  " gets the built-in refusal, so m_nameCheck is never called with an
    // empty or whitespace-only name.
    if (name.trimmed().isEmpty())
        refusal = QStringLiteral("Bitte geben Sie einen Namen für das Profil ein.");
    else if (m_nameCheck)
        refusal = m_nameCheck(name);
    // If no check is set, any non-blank name gets here with an empty refusal and is accepted.
    if (!refusal.isEmpty()) {
        // The dialog stays, with the name selected for typing a new one.
        MessageDlg(refusal, TMsgDlgType::mtError, mbOK, this);
        ProfileName_ed->setFocus();
        ProfileName_ed->selectAll();
        return;
    }
    // ProfileName() then returns the text exactly as typed, not trimmed.
    accept();
}

void TCreateProfileForm::Cancel_buClick()
{
    reject();
}

} // namespace quenda::profiles
