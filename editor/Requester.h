// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "FrameInterfaces.h"

#include <QWidget>

class QAction;
class QActionGroup;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QTreeView;
class QAbstractItemView;

namespace quenda::editor {

class TRequesterListModel;

// Browses the local file system and hands the chosen files and folders to the compilation.
// It knows nothing of the editor: it asks for additions and for being closed by signals.
class TRequester_fr : public QWidget, public platform::IFrameMenus
{
    Q_OBJECT
public:
    // Starts in the user's home folder; the root is "/". Applies the profile in use.
    explicit TRequester_fr(QWidget *parent = nullptr);
    ~TRequester_fr() override;

    // The "&Ansicht" menu, merged into the main menu while the frame is shown.
    QList<QMenu *> FrameMenus() const override;

    // Shows a folder in the list, the tree and the address box. False when it is no folder.
    bool OpenFolder(const QString &path);
    QString CurrentFolder() const { return m_currentFolder; }
    // Absolute paths of the selected entries, in list order.
    QStringList SelectedPaths() const;

    // Re-applies the view settings of the profile in use (also after a profile change).
    void ApplyProfile();

    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    void SetSort(int column, bool ascending);
    int ViewStyle() const { return m_viewStyle; }
    bool TreeShown() const;
    // The view that shows the list in the current style.
    QAbstractItemView *ListView() const;
    TRequesterListModel *ListModel() const { return m_listModel; }

    void AddFilesToBurnListClick();
    void CloseFrameClick();
    void OpenParentFolder_buClick();
    void Requester_cbexEnter();
    void Requester_cbexActivated(int index);
    void Requester_tvChange();
    void FileType_cbChange(int index);
    void Requester_lvSelectionChange();
    void Requester_lvDblClick(const QModelIndex &index);
    void Requester_lvHeaderClick(int column);
    void Sort_miClick();
    void ShowTree_miClick();
    void SetViewStyle(int style);
    void SplitterMoved();
    void UpdateStatusBar();

    QLabel *Requester_st = nullptr;
    QComboBox *Requester_cbex = nullptr;
    QPushButton *OpenParentFolder_bu = nullptr;
    QSplitter *Splitter = nullptr;
    QLabel *Requester_tv_st = nullptr;
    QTreeView *Requester_tv = nullptr;
    QLabel *Requester_lv_st = nullptr;
    QStackedWidget *ListStack = nullptr;
    QTreeView *Requester_lv = nullptr;      // report style
    QListView *RequesterIcons_lv = nullptr; // icon and list styles
    QLabel *FileName_st = nullptr;
    QLineEdit *FileName_ed = nullptr;
    QLabel *FileType_st = nullptr;
    QComboBox *FileType_cb = nullptr;
    QPushButton *AddFilesToBurnList = nullptr;
    QPushButton *CloseFrame = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *Status_st = nullptr;

    QMenu *View_mi = nullptr;
    QAction *Sort_mi = nullptr;
    QAction *ShowTree_mi = nullptr;
    QMenu *ViewStyle_mi = nullptr;
    QAction *LargeIcons_mi = nullptr;
    QAction *List_mi = nullptr;
    QAction *Details_mi = nullptr;

Q_SIGNALS:
    // The chosen entries, absolute paths in list order.
    void AddFilesRequested(const QStringList &paths);
    void CloseRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void CreateControls();
    void CreateMenu();
    void LayoutControls();
    bool ListKeyEvent(QAbstractItemView *view, QEvent *event);
    void OpenListEntry(const QModelIndex &index);
    void FillAddressBox();
    void SetTreeShown(bool shown);
    QModelIndex ListRoot() const;

    QFileSystemModel *m_fileSystem = nullptr;
    QFileSystemModel *m_folders = nullptr;
    TRequesterListModel *m_listModel = nullptr;
    QActionGroup *m_viewStyles = nullptr;
    QString m_currentFolder;
    int m_sortColumn = 0;
    bool m_sortAscending = true;
    int m_viewStyle = 2;
    bool m_syncingTree = false;
};

} // namespace quenda::editor
