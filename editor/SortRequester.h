// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace quenda::editor {

// Asks by which column and in which direction the requester's file list is sorted.
class TSortRequester_fo : public QDialog
{
    Q_OBJECT
public:
    // Shows the list's current sort state.
    TSortRequester_fo(QWidget *owner, int column, bool ascending);

    int Column() const;
    bool Ascending() const;

    void OKBtnClick();
    void CancelBtnClick();

    QGroupBox *SortAttribute_rg = nullptr;
    QGroupBox *SortDirection_rg = nullptr;
    QPushButton *OKBtn = nullptr;
    QPushButton *CancelBtn = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QButtonGroup *m_attributeGroup = nullptr;
    QButtonGroup *m_directionGroup = nullptr;
};

} // namespace quenda::editor
