// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QThread;
class QTimer;

namespace quenda::engine {

class TBurnFunctionality;

// "Medium formatieren": the recorder and the erase mode. Stays open after an erase.
class TEraseMediumForm : public QDialog
{
    Q_OBJECT
public:
    TEraseMediumForm(TBurnFunctionality *engine, QWidget *owner);

    QComboBox *Device_cb = nullptr;
    QComboBox *ErasingMode_cb = nullptr;
    QPushButton *OK_bu = nullptr;
    QPushButton *Cancel_bu = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OK_buClick();

    TBurnFunctionality *m_engine;
};

// "Medium wird gelöscht (Bitte warten)": the estimate and the seconds gone, until the erase
// thread has ended. The user cannot close it meanwhile.
class TErasingMediumForm : public QDialog
{
    Q_OBJECT
public:
    TErasingMediumForm(QWidget *owner, int estimatedSeconds);
    // Shows the window modally until thread has finished.
    void RunUntilFinished(QThread &thread);
    int SecondsGone() const { return m_seconds; }

    QLineEdit *ErasingTimeEstimated_ed = nullptr;
    QLineEdit *ErasingTimeGone_ed = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void EraseMediumTimerTimer();
    void ThreadFinished();

    QTimer *m_timer = nullptr;
    int m_seconds = 0;
    bool m_running = false;
};

} // namespace quenda::engine
