// SPDX-License-Identifier: GPL-2.0-or-later
#include "ChangeMedium.h"

#include "BurnFunctionality.h"
#include "ChangeDevice.h"
#include "DialogButtons.h"
#include "Message.h"
#include "ProjectClasses.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenda::engine {

TChangeMediumForm::TChangeMediumForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangeMediumForm"));
    setWindowTitle(QStringLiteral("Medium ändern"));

    MediumType_st = new QLabel(QStringLiteral("Verwendetes &Medium:"), this);
    MediumType_st->setObjectName(QStringLiteral("MediumType_st"));
    MediumType_cb = new QComboBox(this);
    MediumType_cb->setObjectName(QStringLiteral("MediumType_cb"));
    // SetMedium and Medium use mtCD and mtDVD as combo indexes, so these values must match the
    // positions of the CD and DVD items.
    MediumType_cb->addItems({QStringLiteral("CD"), QStringLiteral("DVD")});
    MediumType_st->setBuddy(MediumType_cb);

    const platform::DialogButtons closing =
        platform::CreateDialogButtons(this, QStringLiteral("Ok"), QStringLiteral("Ok_bu"), QStringLiteral("Cancel_bu"));
    Ok_bu = closing.ok;
    Cancel_bu = closing.cancel;
    // OK accepts without any check; both choices are valid.
    QObject::connect(Ok_bu, &QPushButton::clicked, this, &QDialog::accept);
    QObject::connect(Cancel_bu, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(MediumType_st);
    layout->addWidget(MediumType_cb);
    layout->addLayout(closing.row);
}

void TChangeMediumForm::SetMedium(int medium)
{
    // Any value other than mtDVD shows CD.
    MediumType_cb->setCurrentIndex(medium == mtDVD ? mtDVD : mtCD);
}

int TChangeMediumForm::Medium() const
{
    return MediumType_cb->currentIndex() == mtDVD ? mtDVD : mtCD;
}

void TChangeMediumForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    MediumType_cb->setFocus();
}

bool ChangeRecorder(TBurnFunctionality &engine, model::TProject &project, TChangeDeviceForm &deviceForm)
{
    // The form is reused between calls, so it is refilled for the project's current medium before
    // it is shown.
    deviceForm.Fill(project.MediumType());
    if (deviceForm.exec() != QDialog::Accepted)
        return false;
    TDevice *device = deviceForm.ChosenRecorder();
    // Also false when the dialog was accepted with the placeholder still chosen.
    if (!device)
        return false; // "Kein Rekorder" stayed chosen
    // The dialog selected it already; this only makes sure the status poll runs.
    return engine.SelectRecorder(device, false);
}

bool ChangeMedium(TBurnFunctionality &engine, IEngineHost *host, model::TProject &project,
                  TChangeMediumForm &mediumForm, TChangeDeviceForm &deviceForm)
{
    mediumForm.SetMedium(project.MediumType());
    if (mediumForm.exec() != QDialog::Accepted)
        return false;
    const int medium = mediumForm.Medium();
    // The medium is stored before the recorder check, and speeds and recorder views are refreshed
    // for it.
    project.SetMediumType(medium);
    engine.RefreshSpeeds();
    if (host)
        host->RefreshRecorderViews();
    // A negative index means the selected recorder cannot write the new medium.
    if (engine.IndexOfMediumRecorder(medium, engine.SelectedRecorder()) >= 0)
        return true;

    // Selects the first recorder that can write the medium, then asks whether to review that
    // choice.
    engine.SelectRecorder(engine.MediumRecorder(medium, 0), false);
    const int answer = platform::MessageDlg(
        QStringLiteral(
            "Der von Ihnen gewählte Rekorder kann das gewählte Medium nicht beschreiben. Deshalb ist zur Zeit "
            "ein anderer verfügbarer Rekorder ausgewählt worden. Es wird dringend empfohlen diese Einstellung "
            "zu überprüfen und gegebenenfalls einen anderen Rekorder zu wählen. Möchten Sie die verfügbaren "
            "Rekorder nun ansehen?"),
        platform::TMsgDlgType::mtWarning, platform::mbOK | platform::mbCancel, &mediumForm);
    // Ok opens the recorder dialog; Cancel keeps the automatic choice. Either way the result is
    // true, because the medium change was accepted.
    if (answer == platform::mrOk)
        ChangeRecorder(engine, project, deviceForm);
    return true;
}

} // namespace quenda::engine
