// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnStructure.h"
#include "DetailsBurnStructure.h"
#include "MessageDialog.h"
#include "SelectedItems.h"
#include "SortBurnStructure.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

namespace quenda::editor {

using platform::MessageDlg;
using platform::TMsgDlgType;

namespace {

QAction *MakeAction(QMenu *menu, const QString &text, const QKeySequence &key, const char *name)
{
    QAction *action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(key);
    return action;
}

} // namespace

void TBurnStructure_fr::CreateMenus()
{
    m_editMenu = new QMenu(QStringLiteral("Bearbe&iten"), this);
    m_editMenu->setObjectName(QStringLiteral("Edit_menu"));
    Undo_mi = MakeAction(m_editMenu, QStringLiteral("&Rückgängig:"), QKeySequence(Qt::CTRL | Qt::Key_Z), "Undo_mi");
    Redo_mi = MakeAction(m_editMenu, QStringLiteral("&Wiederholen:"), QKeySequence(Qt::CTRL | Qt::Key_Y), "Redo_mi");
    // Undo and Redo stay disabled until SetUndoItem or SetRedoItem supplies a caption and an
    // enabled state.
    Undo_mi->setEnabled(false);
    Redo_mi->setEnabled(false);
    CreateFolder_mi = MakeAction(m_editMenu, QStringLiteral("&Ordner erstellen"), QKeySequence(Qt::CTRL | Qt::Key_R),
                                 "CreateFolder_mi");
    Copy_mi = MakeAction(m_editMenu, QStringLiteral("&Kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C), "Copy_mi");
    Paste_mi = MakeAction(m_editMenu, QStringLiteral("&Einfügen"), QKeySequence(Qt::CTRL | Qt::Key_V), "Paste_mi");
    Cut_mi = MakeAction(m_editMenu, QStringLiteral("&Ausschneiden"), QKeySequence(Qt::CTRL | Qt::Key_X), "Cut_mi");
    Delete_mi = MakeAction(m_editMenu, QStringLiteral("&Löschen"), QKeySequence(Qt::Key_Delete), "Delete_mi");
    Rename_mi = MakeAction(m_editMenu, QStringLiteral("&Umbennen"), QKeySequence(Qt::Key_F2), "Rename_mi");
    PasteFromClipboard_mi = MakeAction(m_editMenu, QStringLiteral("Dateien aus der &Zwischenablage einfügen"),
                                       QKeySequence(Qt::SHIFT | Qt::Key_V), "PasteFromClipboard_mi");

    m_viewMenu = new QMenu(QStringLiteral("&Ansicht"), this);
    m_viewMenu->setObjectName(QStringLiteral("View_menu"));
    Sort_mi = MakeAction(m_viewMenu, QStringLiteral("&Sortieren..."), QKeySequence(Qt::CTRL | Qt::Key_F2), "Sort_mi");
    Details_mi = MakeAction(m_viewMenu, QStringLiteral("De&tails anzeigen..."), QKeySequence(Qt::CTRL | Qt::Key_F3),
                            "Details_mi");
    TreeView_mi =
        MakeAction(m_viewMenu, QStringLiteral("&Baumansicht ein"), QKeySequence(Qt::CTRL | Qt::Key_F4), "TreeView_mi");
    // The style submenu hangs off the view menu. FrameMenus does not return it on its own, so it
    // is reached only through the view menu.
    QMenu *styleMenu = m_viewMenu->addMenu(QStringLiteral("Darstell&ung"));
    styleMenu->setObjectName(QStringLiteral("ViewStyle_menu"));
    // The group is exclusive by Qt's default, so checking one of the three style actions unchecks
    // the other two.
    auto *styles = new QActionGroup(this);
    LargeIcons_mi =
        MakeAction(styleMenu, QStringLiteral("&Symbole"), QKeySequence(Qt::CTRL | Qt::Key_F5), "LargeIcons_mi");
    List_mi = MakeAction(styleMenu, QStringLiteral("&Liste"), QKeySequence(Qt::CTRL | Qt::Key_F6), "List_mi");
    Report_mi = MakeAction(styleMenu, QStringLiteral("&Details"), QKeySequence(Qt::CTRL | Qt::Key_F7), "Report_mi");
    for (QAction *action : {LargeIcons_mi, List_mi, Report_mi}) {
        action->setCheckable(true);
        styles->addAction(action);
    }
    // Report starts checked. Its handler calls SetViewStyle(2), which is the only style in which
    // Details_miClick opens its dialog.
    Report_mi->setChecked(true);
    SelectedItems_mi = MakeAction(m_viewMenu, QStringLiteral("&Markierte Listenelemente anzeigen..."),
                                  QKeySequence(Qt::CTRL | Qt::Key_M), "SelectedItems_mi");
    // Ctrl+F5 belongs to "&Symbole"; the check of the files takes F5.
    CheckFiles_mi = MakeAction(m_viewMenu, QStringLiteral("&Dateien in Zusammenstellung aktualisieren"),
                               QKeySequence(Qt::Key_F5), "CheckFiles_mi");

    m_projectMenu = new QMenu(QStringLiteral("Pro&jekt"), this);
    m_projectMenu->setObjectName(QStringLiteral("Project_menu"));
    ChangeMedium_mi = MakeAction(m_projectMenu, QStringLiteral("&Medium ändern..."),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F1), "ChangeMedium_mi");
    ChangeRecorder_mi = MakeAction(m_projectMenu, QStringLiteral("Re&korder ändern..."),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F2), "ChangeRecorder_mi");
    ProjectProperties_mi = MakeAction(m_projectMenu, QStringLiteral("Projekt&eigenschaften..."),
                                      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F4), "ProjectProperties_mi");

    // The frame carries the shortcuts too, so they work while it is shown wherever its menus are.
    for (QMenu *menu : {m_editMenu, m_viewMenu, styleMenu, m_projectMenu}) {
        for (QAction *action : menu->actions()) {
            // Only plain actions are added. The entry that opens the style submenu is skipped, and
            // its three actions come in through styleMenu in the list.
            if (!action->menu())
                addAction(action);
        }
    }

    connect(Undo_mi, &QAction::triggered, this, &TBurnStructure_fr::Undo);
    connect(Redo_mi, &QAction::triggered, this, &TBurnStructure_fr::Redo);
    connect(CreateFolder_mi, &QAction::triggered, this, &TBurnStructure_fr::CreateFolder);
    connect(Copy_mi, &QAction::triggered, this, &TBurnStructure_fr::CopySelection);
    connect(Paste_mi, &QAction::triggered, this, &TBurnStructure_fr::PasteCopied);
    connect(Cut_mi, &QAction::triggered, this, &TBurnStructure_fr::CutSelection);
    connect(Delete_mi, &QAction::triggered, this, &TBurnStructure_fr::DeleteSelection);
    connect(Rename_mi, &QAction::triggered, this, &TBurnStructure_fr::RenameSelection);
    connect(PasteFromClipboard_mi, &QAction::triggered, this, &TBurnStructure_fr::AddFilesFromClipboard);
    connect(Sort_mi, &QAction::triggered, this, &TBurnStructure_fr::Sort_miClick);
    connect(Details_mi, &QAction::triggered, this, &TBurnStructure_fr::Details_miClick);
    connect(TreeView_mi, &QAction::triggered, this, &TBurnStructure_fr::TreeView_miClick);
    // The style numbers passed here are the ones m_viewStyle is compared against: 0 for icons, 1
    // for list, 2 for details.
    connect(LargeIcons_mi, &QAction::triggered, this, [this] { SetViewStyle(0); });
    connect(List_mi, &QAction::triggered, this, [this] { SetViewStyle(1); });
    connect(Report_mi, &QAction::triggered, this, [this] { SetViewStyle(2); });
    connect(SelectedItems_mi, &QAction::triggered, this, &TBurnStructure_fr::SelectedItems_miClick);
    connect(CheckFiles_mi, &QAction::triggered, this, &TBurnStructure_fr::CheckProjectFiles);
    // Project entries do no work in the frame and only forward to the host.
    connect(ChangeMedium_mi, &QAction::triggered, this, [this] { m_host.ChangeMedium(); });
    connect(ChangeRecorder_mi, &QAction::triggered, this, [this] { m_host.ChangeRecorder(); });
    connect(ProjectProperties_mi, &QAction::triggered, this, [this] { m_host.ShowProjectSettings(); });
}

// Builds the popup from a table of caption, object name and member handler. It has no shortcuts,
// unlike the frame menus. The object names matter because ContextMenuPopup enables entries by
// name.
void TBurnStructure_fr::CreateContextMenu()
{
    ContextMenu = new QMenu(this);
    ContextMenu->setObjectName(QStringLiteral("BurnStructure_pm"));
    const struct
    {
        const char *text;
        const char *name;
        void (TBurnStructure_fr::*handler)();
    } items[] = {{"&Kopieren", "Copy_pm", &TBurnStructure_fr::CopySelection},
                 {"&Einfügen", "Paste_pm", &TBurnStructure_fr::PasteCopied},
                 {"&Ausschneiden", "Cut_pm", &TBurnStructure_fr::CutSelection},
                 {"&Löschen", "Delete_pm", &TBurnStructure_fr::DeleteSelection},
                 {"&Umbenennen", "Rename_pm", &TBurnStructure_fr::RenameSelection},
                 {"&Ordner erstellen", "CreateFolder_pm", &TBurnStructure_fr::CreateFolder}};
    for (const auto &item : items) {
        // The captions are char literals containing umlauts, so they are decoded as UTF-8 rather
        // than Latin-1.
        QAction *action = ContextMenu->addAction(QString::fromUtf8(item.text));
        action->setObjectName(QLatin1String(item.name));
        connect(action, &QAction::triggered, this, item.handler);
    }
}

// Paste is enabled only when something was copied, and Create Folder is never touched so it stays
// enabled. Every other entry needs at least one selected file info. The position is in the view's
// coordinates and is mapped to the screen before the popup shows.
void TBurnStructure_fr::ContextMenuPopup(QWidget *view, const QPoint &position)
{
    const bool selected = !GetSelectedFileInfos().empty();
    for (QAction *action : ContextMenu->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1String("Paste_pm"))
            action->setEnabled(!m_copiedFileInfos.empty());
        else if (name != QLatin1String("CreateFolder_pm"))
            action->setEnabled(selected);
    }
    ContextMenu->popup(view->mapToGlobal(position));
}

QList<QMenu *> TBurnStructure_fr::FrameMenus() const
{
    return {m_editMenu, m_viewMenu, m_projectMenu};
}

// The caller supplies the whole caption, which replaces the initial text; the shortcut is kept.
void TBurnStructure_fr::SetUndoItem(const QString &caption, bool enabled)
{
    Undo_mi->setText(caption);
    Undo_mi->setEnabled(enabled);
}

void TBurnStructure_fr::SetRedoItem(const QString &caption, bool enabled)
{
    Redo_mi->setText(caption);
    Redo_mi->setEnabled(enabled);
}

// Only columns 0 to 4 exist, and anything outside that range reports hidden. Visibility is stored
// as an integer, and only the value 1 counts as shown.
bool TBurnStructure_fr::ColumnVisible(int column) const
{
    return column >= 0 && column < 5 && m_columns[static_cast<size_t>(column)].Visible == 1;
}

// Column 0 and out-of-range columns are ignored, so a call for them changes nothing.
void TBurnStructure_fr::SetColumnVisible(int column, bool visible)
{
    // The name column is always shown.
    if (column >= 1 && column < 5)
        m_columns[static_cast<size_t>(column)].Visible = visible ? 1 : 0;
}

void TBurnStructure_fr::OpenParentFolder_buClick()
{
    ShowFolder(m_currentFolder->Parent(), 0);
}

void TBurnStructure_fr::ImportFiles_buClick()
{
    m_host.ShowRequester();
}

void TBurnStructure_fr::Back_buClick()
{
    m_host.ShowPreviousFrame(objectName());
}

void TBurnStructure_fr::Next_buClick()
{
    m_host.ShowNextFrame(objectName());
}

// Burning refuses a root with no children and shows an error instead. Otherwise it advances
// exactly like Next.
void TBurnStructure_fr::Burn_buClick()
{
    if (m_rootFolder->ChildCount() == 0) {
        MessageDlg(QStringLiteral("Ihre Zusammenstellung enthält keine Dateien oder Ordner. Eine leere "
                                  "Zusammenstellung kann nicht gebrannt werden! Bitte fügen Sie zumindestens eine "
                                  "Datei oder einen Ordner zur Zusammenstellung."),
                   TMsgDlgType::mtError, platform::mbOK, this);
        return;
    }
    m_host.ShowNextFrame(objectName());
}

// The sort dialog is created on first use and then kept. The list is re-sorted only when Execute
// reports true, and ResortKeepingSelection keeps the marked rows marked.
void TBurnStructure_fr::Sort_miClick()
{
    if (!m_ownedSortDialog)
        m_ownedSortDialog = std::make_unique<TSortBurnStructure_fo>();
    if (m_ownedSortDialog->Execute(*this))
        ResortKeepingSelection();
}

void TBurnStructure_fr::Details_miClick()
{
    // Column details only make sense in the report style (2), so in the icon or list style the
    // user is told to switch first.
    if (m_viewStyle != 2) {
        MessageDlg(QStringLiteral("Um die angezeigten Details ändern zu können, müssen Sie zuerst im Menüpunkt "
                                  "Ansicht die Darstellung auf Details ändern."),
                   TMsgDlgType::mtInformation, platform::mbOK, this);
        return;
    }
    if (!m_detailsDialog)
        m_detailsDialog = new TDetailsBurnStructure_fo(*this, this);
    // The column records are copied before the dialog runs, so the state from before its changes
    // stays available.
    m_columnsBackup = m_columns;
    // Widths of the shown columns are kept in their records, so a column hidden now comes back as wide.
    StoreColumnWidths();
    m_detailsDialog->exec();
    // The selection is read before FillFileList rebuilds the rows and is reapplied afterwards.
    // Without this, the refill would drop it.
    const model::TFileInfoList selected = GetSelectedListFileInfos();
    FillFileList();
    SelectRows(selected);
    RefreshStatusBar();
}

void TBurnStructure_fr::TreeView_miClick()
{
    SetTreeShown(!TreeShown());
}

void TBurnStructure_fr::SelectedItems_miClick()
{
    // An empty list selection gives an information message instead of an empty dialog.
    if (GetSelectedListFileInfos().empty()) {
        MessageDlg(QStringLiteral("Es sind keine Elemente in der Listenansicht markiert."), TMsgDlgType::mtInformation,
                   platform::mbOK, this);
        return;
    }
    // The dialog is created once with the frame as its parent and reused on later calls.
    if (!m_selectedItemsDialog)
        m_selectedItemsDialog = new TSelectedItems_fo(*this, this);
    m_selectedItemsDialog->exec();
}

} // namespace quenda::editor
