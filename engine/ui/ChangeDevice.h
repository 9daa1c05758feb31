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
class TDevice;

// "Rekorder ändern": the recorder in use, from those that can write a medium.
class TChangeDeviceForm : public QDialog
{
    Q_OBJECT

public:
    TChangeDeviceForm(TBurnFunctionality &engine, IEngineHost *host, QWidget *parent = nullptr);

    // Lists the recorders of a medium with the selected one chosen ("Kein Rekorder" first when
    // none is); called at creation and whenever the recorder views refresh.
    void Fill(int medium);
    // The recorder of the chosen entry, none for the placeholder.
    TDevice *ChosenRecorder() const;
    static QString NoRecorderText();

    QLabel *Device_st;
    QComboBox *Device_cb;
    QPushButton *Ok_bu;
    QPushButton *Cancel_bu;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Ok_buClick();

    TBurnFunctionality &m_engine;
    IEngineHost *m_host;
};

} // namespace quenda::engine
