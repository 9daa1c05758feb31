// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnHost.h"

#include <QDialog>

class QPushButton;
class QTreeWidget;

namespace quenda::engine {

// The session of a multisession disc to continue.
class TTrackSelectionForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTrackSelectionForm(QWidget *owner);
    void AddRow(const TTrackRow &row);
    // The chosen row, -1 when none.
    int SelectedRow() const;

    QTreeWidget *Tracks_lv = nullptr;
    QPushButton *Ok_bu = nullptr;
    QPushButton *Cancel_bu = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Ok_buClick();
};

} // namespace quenda::engine
