// SPDX-License-Identifier: GPL-2.0-or-later
#include "SelectedItems.h"

#include "BurnStructure.h"
#include "ItemViews.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace quenda::editor {

using model::TFileDetails;
using model::TFileInfo;

// The editor is held by reference, so it must outlive the dialog.
TSelectedItems_fo::TSelectedItems_fo(TBurnStructure_fr &editor, QWidget *parent) : QDialog(parent), m_editor(editor)
{
    setObjectName(QStringLiteral("SelectedItems_fo"));
    setWindowTitle(QStringLiteral("Markierte Listenelemente"));
    setMinimumSize(280, 190);
    setSizeGripEnabled(true);

    // Five columns, matching the header labels and the five items each row gets in showEvent.
    Items = new QStandardItemModel(0, 5, this);
    Items->setHorizontalHeaderLabels({QStringLiteral("Name"), QStringLiteral("Herkunft"), QStringLiteral("Größe"),
                                      QStringLiteral("Typ"), QStringLiteral("Geändert")});
    SelectedItems_lv = new platform::TTreeView(this);
    SelectedItems_lv->setObjectName(QStringLiteral("SelectedItems_lv"));
    SelectedItems_lv->setRootIsDecorated(false);
    SelectedItems_lv->setModel(Items);
    const int widths[] = {70, 100, 50, 100, 80};
    for (int i = 0; i < 5; ++i)
        SelectedItems_lv->setColumnWidth(i, widths[i]);
    SelectedItems_lvIcons = new platform::TListView(this);
    SelectedItems_lvIcons->setObjectName(QStringLiteral("SelectedItems_lvIcons"));
    SelectedItems_lvIcons->setModel(Items);
    // Both views share one model and one selection model, so a selection survives a switch of
    // style.
    SelectedItems_lvIcons->setSelectionModel(SelectedItems_lv->selectionModel());
    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(SelectedItems_lv),
                                    static_cast<QAbstractItemView *>(SelectedItems_lvIcons)}) {
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setAccessibleName(QStringLiteral("Markierte Listenelemente"));
    }
    Close_bu = new QPushButton(QStringLiteral("&Schliessen"), this);
    Close_bu->setObjectName(QStringLiteral("Close_bu"));
    // The dialog only displays entries, so closing is a plain reject.
    connect(Close_bu, &QPushButton::clicked, this, &QDialog::reject);

    auto *menuBar = new QMenuBar(this);
    // The menu bar holds one "Ansicht" menu, whose only content is the style submenu.
    QMenu *styleMenu = menuBar->addMenu(QStringLiteral("&Ansicht"))->addMenu(QStringLiteral("&Darstellung"));
    auto *styles = new QActionGroup(this);
    LargeIcons_mi = styleMenu->addAction(QStringLiteral("&Symbole"));
    LargeIcons_mi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F5));
    List_mi = styleMenu->addAction(QStringLiteral("&Liste"));
    List_mi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F6));
    Report_mi = styleMenu->addAction(QStringLiteral("&Details"));
    Report_mi->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F7));
    int style = 0;
    // Indices 0, 1 and 2 follow SetViewStyle's numbering. The exclusive group keeps exactly one
    // style checked.
    for (QAction *action : {LargeIcons_mi, List_mi, Report_mi}) {
        action->setCheckable(true);
        styles->addAction(action);
        connect(action, &QAction::triggered, this, [this, style] { SetViewStyle(style); });
        ++style;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(menuBar);
    layout->addWidget(SelectedItems_lv, 1);
    layout->addWidget(SelectedItems_lvIcons, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Close_bu);
    layout->addLayout(buttons);
    // The first style is taken from the editor. This call comes after the actions exist, because
    // SetViewStyle checks one of them.
    SetViewStyle(editor.ViewStyle());
}

void TSelectedItems_fo::SetViewStyle(int style)
{
    // Out-of-range styles are clamped, so 5 becomes 2 and -1 becomes 0, before they index the
    // action array.
    m_viewStyle = qBound(0, style, 2);
    // In Details style the icon view is hidden but still switched to list mode with small icons.
    SelectedItems_lvIcons->setViewMode(m_viewStyle == 0 ? QListView::IconMode : QListView::ListMode);
    SelectedItems_lvIcons->setIconSize(m_viewStyle == 0 ? QSize(32, 32) : QSize(16, 16));
    // Details shows the tree view. Both other styles show the icon view.
    SelectedItems_lv->setVisible(m_viewStyle == 2);
    SelectedItems_lvIcons->setVisible(m_viewStyle != 2);
    QAction *checked[] = {LargeIcons_mi, List_mi, Report_mi};
    checked[m_viewStyle]->setChecked(true);
}

void TSelectedItems_fo::showEvent(QShowEvent *event)
{
    // The rows are rebuilt on every show, so reopening the dialog reflects the editor's current
    // selection. Old rows are removed first.
    Items->removeRows(0, Items->rowCount());
    for (const TFileInfo *entry : m_editor.GetSelectedListFileInfos()) {
        QList<QStandardItem *> row;
        row << new QStandardItem(EntryIcon(entry->IconIndex), entry->DisplayName)
            << new QStandardItem(entry->SourcePath) << new QStandardItem(TFileDetails::FormatSizeKB(entry->Size))
            << new QStandardItem(entry->TypeName) << new QStandardItem(entry->DateText);
        // appendRow hands the five new items to the model, which owns and deletes them.
        Items->appendRow(row);
    }
    QDialog::showEvent(event);
    (m_viewStyle == 2 ? static_cast<QWidget *>(SelectedItems_lv) : SelectedItems_lvIcons)->setFocus();
}

} // namespace quenda::editor
