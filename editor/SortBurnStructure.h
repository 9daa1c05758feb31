// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace quenda::editor {

class TBurnStructure_fr;

// "Sortieren": the editor's sort column and direction.
class TSortBurnStructure_fo : public QDialog
{
    Q_OBJECT
public:
    explicit TSortBurnStructure_fo(QWidget *parent = nullptr);

    // Shows the dialog with the editor's settings; on "&Sortieren" writes them back and returns true.
    bool Execute(TBurnStructure_fr &editor);

    QGroupBox *SortAttribute_rg;
    QGroupBox *SortDirection_rg;
    QButtonGroup *SortAttribute;
    QButtonGroup *SortDirection;
    QPushButton *OKBtn;
    QPushButton *CancelBtn;
};

} // namespace quenda::editor
