// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDialog>

class QAction;
class QListView;
class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace quenda::editor {

class TBurnStructure_fr;

// "Markierte Listenelemente": every column of the entries selected in the editor's list.
class TSelectedItems_fo : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectedItems_fo(TBurnStructure_fr &editor, QWidget *parent = nullptr);

    // 0 large icons, 1 list, 2 details; this window's own style only.
    void SetViewStyle(int style);
    int ViewStyle() const { return m_viewStyle; }

    QTreeView *SelectedItems_lv;
    QListView *SelectedItems_lvIcons;
    QPushButton *Close_bu;
    QAction *LargeIcons_mi;
    QAction *List_mi;
    QAction *Report_mi;
    QStandardItemModel *Items;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TBurnStructure_fr &m_editor;
    int m_viewStyle = 2;
};

} // namespace quenda::editor
