// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnStructureModels.h"
#include "EditorHost.h"
#include "FrameInterfaces.h"
#include "UserAction.h"

#include <QWidget>
#include <array>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QPushButton;
class QSplitter;
class QTreeView;
class QAbstractItemView;
class QKeyEvent;

namespace quenda::editor {

class TImportFilesThread;
class TSortBurnStructure_fo;
class TDetailsBurnStructure_fo;
class TSelectedItems_fo;

// The setting of one list column under its logical number: whether it shows, its header caption
// and its width.
struct TColumnSetting
{
    // Only 1 counts as shown; the name column is shown regardless.
    int Visible = 1;
    QString Caption;
    // Width in pixels, saved from the header before each refill and applied after it.
    int Width = 0;
};

// The frame in which the compilation of the current project is seen, navigated and edited.
class TBurnStructure_fr : public QWidget,
                          public platform::IFrameMenus,
                          public platform::IFileDropTarget,
                          public model::IUndoMenu,
                          public IEntryViewHandler
{
    Q_OBJECT
public:
    // Picks the root (project tree or own root), builds controls, menus and models, then applies
    // the profile and fills the list, address box and status bar.
    explicit TBurnStructure_fr(IEditorHost &host, QWidget *parent = nullptr);
    ~TBurnStructure_fr() override;

    // IFrameMenus: "Bearbe&iten", "&Ansicht", "Pro&jekt".
    QList<QMenu *> FrameMenus() const override;

    void InitFromProject();
    void RefreshFromProject();
    void SetDiskStatus(const QString &text);
    // Applies the editor settings of the profile in use (at creation and after a profile switch).
    void ApplyProfile();

    // The one way paths of the file system enter the compilation; adds into the shown folder.
    void AddFiles(const QStringList &paths) override;
    void AddFilesFromClipboard();

    // Mode 1 means the tree chose the folder, so the tree selection is left unchanged; other modes
    // select and expand it. Null, or a call during an addition, does nothing.
    void ShowFolder(model::TFileInfo *folder, int mode);
    // Rebuilds the list rows from the current folder's children and the visible columns; does
    // nothing during an addition.
    void FillFileList();
    void RefreshStatusBar();
    void ShowCompilationSize();
    void RefreshTree();
    // Follows the focused view: a list view gives its selected rows, the tree gives its current
    // folder, and otherwise the result is empty.
    model::TFileInfoList GetSelectedFileInfos() const;
    model::TFileInfoList GetSelectedListFileInfos() const;
    // Gives 0 for null.
    static int64_t GetFolderSize(model::TFileInfo *folder);
    // Folders and files are sorted apart and then joined; direction 1 is descending and puts files
    // first.
    static void SortFileInfos(model::TFileInfo *folder, int direction, int column);

    // Editing (BurnStructureEdit.cpp).
    void CopySelection();
    void PasteCopied();
    void CutSelection();
    void DeleteSelection();
    void RenameSelection();
    void CreateFolder();
    void CheckProjectFiles();
    void Undo();
    void Redo();

    int SortColumn() const { return m_sortColumn; }
    // Clamps to the five logical columns 0 to 4.
    void SetSortColumn(int column) { m_sortColumn = qBound(0, column, 4); }
    int SortDirection() const { return m_sortDirection; }
    // Any value other than 1 means ascending (0).
    void SetSortDirection(int direction) { m_sortDirection = direction == 1 ? 1 : 0; }
    bool ColumnVisible(int column) const;
    void SetColumnVisible(int column, bool visible);
    const std::array<TColumnSetting, 5> &ColumnSettings() const { return m_columns; }
    // 0 large icons, 1 list, 2 details.
    int ViewStyle() const { return m_viewStyle; }
    void SetViewStyle(int style);
    void SetTreeShown(bool shown);
    bool TreeShown() const;
    // Sorts the shown folder again and keeps the selection (header click, sort dialog).
    void ResortKeepingSelection();
    void BurnStructure_lvColumnClick(int position);

    model::TFileInfo *RootFolder() const { return m_rootFolder; }
    model::TFileInfo *CurrentFolder() const { return m_currentFolder; }
    model::TUserActionList &Actions() { return *m_actions; }
    // Whether the last typed address led to a folder.
    bool AddressResolved() const { return m_addressResolved; }
    // True while a tree change made without the tree's focus still waits to be shown.
    bool TreePending() const { return m_treePending; }
    // While true, the refreshes and ShowFolder do nothing.
    bool IsAdding() const { return m_adding; }
    // The list view of the style shown.
    QAbstractItemView *ListView() const;
    TBurnListModel *ListModel() const { return m_listModel; }
    // The frame is being given up: its views let go of the compilation before the project goes.
    void ReleaseCompilation();
    TBurnTreeModel *TreeModel() const { return m_treeModel; }

    // IUndoMenu
    void SetUndoItem(const QString &caption, bool enabled) override;
    void SetRedoItem(const QString &caption, bool enabled) override;
    // IEntryViewHandler
    bool CanDropEntries(TDragSource source, bool onTree, const model::TFileInfoList &entries,
                        const model::TFileInfo *target) const override;
    void DropEntries(TDragSource source, bool onTree, const model::TFileInfoList &entries,
                     model::TFileInfo *target) override;
    bool EntryEdited(model::TFileInfo *entry, const QString &text, bool inTree) override;

    // Controls, named as the object names.
    QComboBox *BurnStructure_cbex;
    QPushButton *OpenParentFolder_bu;
    QTreeView *BurnStructure_tv;
    QTreeView *BurnStructure_lv;
    QListView *BurnStructure_lvIcons;
    QLineEdit *CompilationSize_ed;
    QLineEdit *DiskStatus_ed;
    QPushButton *ImportFiles_bu;
    QPushButton *Back_bu;
    QPushButton *Next_bu;
    QPushButton *Burn_bu;
    QLabel *StatusPanel1;
    QLabel *StatusPanel2;

    QAction *Undo_mi;
    QAction *Redo_mi;
    QAction *CreateFolder_mi;
    QAction *Copy_mi;
    QAction *Paste_mi;
    QAction *Cut_mi;
    QAction *Delete_mi;
    QAction *Rename_mi;
    QAction *PasteFromClipboard_mi;
    QAction *Sort_mi;
    QAction *Details_mi;
    QAction *TreeView_mi;
    QAction *LargeIcons_mi;
    QAction *List_mi;
    QAction *Report_mi;
    QAction *SelectedItems_mi;
    QAction *CheckFiles_mi;
    QAction *ChangeMedium_mi;
    QAction *ChangeRecorder_mi;
    QAction *ProjectProperties_mi;
    QMenu *ContextMenu;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void StepHistory(bool undo);
    void CreateControls();
    void CreateMenus();
    void CreateContextMenu();
    void ConnectViews();
    void FillAddressBox();
    void SelectTreeNode(model::TFileInfo *folder);
    void ResolveAddress(const QString &text);
    void SelectRows(const model::TFileInfoList &entries);
    void ApplyColumnWidths();
    void StoreColumnWidths();
    void RefillAll();

    // Handlers named after control and event.
    void BurnStructure_cbexActivated(int index);
    bool BurnStructure_cbexKeyDown(int key);
    void BurnStructure_cbexExit();
    bool BurnStructure_lvKeyDown(int key);
    void BurnStructure_lvDblClick();
    void BurnStructure_tvChange();
    void BurnStructure_tvEnter();
    void OpenParentFolder_buClick();
    void ImportFiles_buClick();
    void Back_buClick();
    void Next_buClick();
    void Burn_buClick();
    void Sort_miClick();
    void Details_miClick();
    void TreeView_miClick();
    void SelectedItems_miClick();
    void ContextMenuPopup(QWidget *view, const QPoint &position);

    // Undo and redo on the tree (BurnStructureEdit.cpp).
    void DetachEntries(const model::TFileInfoList &entries);
    void AttachEntries(const model::TFileInfoList &entries);
    void MoveEntries(const model::TFileInfoList &entries, model::TFileInfo *target);
    void StartEditing(QAbstractItemView *view, const QModelIndex &index);
    bool RefuseRename(const model::TFileInfo *entry);
    // Asks the overwrite question; returns the modal result.
    int AskOverwrite(const QString &name);

    // Addition (BurnStructureAdd.cpp).
    bool RunImportThread(TImportFilesThread &worker);
    void ShowWaitDialog(TImportFilesThread &worker);

    IEditorHost &m_host;
    std::unique_ptr<model::TFileInfo> m_ownRoot; // only when no project is current
    // Either the project's tree or m_ownRoot; never null after construction.
    model::TFileInfo *m_rootFolder = nullptr;
    // The folder whose children the list shows; the address box is built from it up to the root.
    model::TFileInfo *m_currentFolder = nullptr;
    // Indexed by logical column, in the order set by the constructor.
    std::array<TColumnSetting, 5> m_columns;
    std::array<TColumnSetting, 5> m_columnsBackup;
    // 0 ascending, 1 descending.
    int m_sortDirection = 0;
    int m_sortColumn = 0;
    // Lets a header click on the same column toggle the direction.
    int m_lastSortColumn = 0;
    // Details is the style until ApplyProfile sets the profile's.
    int m_viewStyle = 2;
    bool m_treePending = false;
    bool m_addressResolved = false;
    // False only while FillFileList refills, which keeps RefreshStatusBar out.
    bool m_listReady = true;
    // Set by InitFromProject; until then RefreshFromProject leaves the tree alone.
    bool m_treeBuilt = false;
    // Set during an addition; the tree, list, address and size refreshes return early while it
    // holds.
    bool m_adding = false;
    bool m_addCompleted = false;
    std::unique_ptr<model::TUserActionList> m_actions;
    std::vector<model::TFileInfoPtr> m_copiedFileInfos;
    std::unique_ptr<QMessageBox> m_waitDialog;
    QString m_addressTextBefore;

    QMenu *m_editMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_projectMenu = nullptr;
    QSplitter *m_splitter = nullptr;
    QWidget *m_treePane = nullptr;
    QLabel *m_listLabel = nullptr;
    TBurnListModel *m_listModel = nullptr;
    TBurnTreeModel *m_treeModel = nullptr;
    TSortBurnStructure_fo *m_sortDialog = nullptr;
    TDetailsBurnStructure_fo *m_detailsDialog = nullptr;
    TSelectedItems_fo *m_selectedItemsDialog = nullptr;
    std::unique_ptr<TSortBurnStructure_fo> m_ownedSortDialog;
};

} // namespace quenda::editor
