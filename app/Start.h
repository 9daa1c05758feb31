// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace quenda::engine {
class TBurnFunctionality;
class TDevice;
} // namespace quenda::engine

namespace quenda::app {

class TMainForm;

// The start frame: the five tasks and the recorder to use.
class TStart_fr : public QWidget
{
    Q_OBJECT
public:
    explicit TStart_fr(TMainForm *mainForm);

    // Refills the recorder list; with select, marks the recorder in use (or the first).
    void UpdateRecorderChoice(bool select);
    // The recorder of the chosen entry, or nullptr for "Kein Rekorder".
    engine::TDevice *ChosenRecorder() const;
    int ChosenTask() const;

    QGroupBox *ProjectModus_rg;
    QButtonGroup *ProjectModus_group;
    QLabel *Device_st;
    QComboBox *Device_cb;
    QPushButton *Next_bu;

private:
    void ProjectModus_rgClick(int index);
    void Next_buClick();

    TMainForm *m_mainForm;
};

} // namespace quenda::app
