// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace quenda::model {
class TProject;
}

namespace quenda::engine {

class IEngineHost;
class TBurnFunctionality;
class TChangeDeviceForm;

// "Medium ändern": CD or DVD for the project.
class TChangeMediumForm : public QDialog
{
    Q_OBJECT

public:
    explicit TChangeMediumForm(QWidget *parent = nullptr);

    void SetMedium(int medium);
    int Medium() const;

    QLabel *MediumType_st;
    QComboBox *MediumType_cb;
    QPushButton *Ok_bu;
    QPushButton *Cancel_bu;

protected:
    void showEvent(QShowEvent *event) override;
};

// The editor menu's choices. ChangeRecorder shows the recorder dialog for the project's medium
// and returns whether a recorder was chosen; ChangeMedium stores the chosen medium in the
// project and, when the selected recorder cannot write it, selects one that can and offers the
// recorder dialog. Both return false when the user cancels.
bool ChangeRecorder(TBurnFunctionality &engine, model::TProject &project, TChangeDeviceForm &deviceForm);
bool ChangeMedium(TBurnFunctionality &engine, IEngineHost *host, model::TProject &project,
                  TChangeMediumForm &mediumForm, TChangeDeviceForm &deviceForm);

} // namespace quenda::engine
