// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnStructure.h"

#include "DetailsBurnStructure.h"
#include "EventOutput.h"
#include "ProfileSettings.h"
#include "ProjectClasses.h"
#include "SelectedItems.h"
#include "SortBurnStructure.h"

#include <QCollator>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <algorithm>

namespace quenda::editor {

using model::TFileDetails;
using model::TFileInfo;
using model::TFileInfoList;

namespace {

// The depth of an address-box item, 1 for the root; TIndentDelegate reads it.
constexpr int IndentRole = Qt::UserRole + 1;
// Holds the folder's TFileInfo pointer as a quintptr, set in FillAddressBox and read back by
// FolderOfItem.
constexpr int FolderRole = Qt::UserRole;

// Draws the address box's items indented by their depth.
class TIndentDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem indented = option;
        // Moves the item 12 px right per level below the root, so depth 1 is not shifted and depth
        // 3 is shifted 24 px.
        indented.rect.adjust(12 * (index.data(IndentRole).toInt() - 1), 0, 0, 0);
        QStyledItemDelegate::paint(painter, indented, index);
    }
};

TFileInfo *FolderOfItem(const QComboBox *box, int index)
{
    // Gives null when the item has no folder data; the pointer is only as current as the last
    // FillAddressBox.
    return reinterpret_cast<TFileInfo *>(box->itemData(index, FolderRole).value<quintptr>());
}

bool SameNameIgnoringCase(const QString &a, const QString &b)
{
    // Both names are lowered with the default locale and then compared exactly; this is not a
    // collation.
    const QLocale locale;
    return locale.toLower(a) == locale.toLower(b);
}

} // namespace

TBurnStructure_fr::TBurnStructure_fr(IEditorHost &host, QWidget *parent) : QWidget(parent), m_host(host)
{
    setObjectName(QStringLiteral("BurnStructure_fr"));
    // With a project the frame edits that project's tree; without one it builds a root of its own,
    // kept alive by m_ownRoot.
    model::TProject *project = model::CurrentProject();
    if (project) {
        m_rootFolder = &project->ProjectTree();
    } else {
        m_ownRoot = model::TFileInfo::Create();
        m_rootFolder = m_ownRoot.get();
    }
    // ResolveAddress matches a typed path's first segment against this name to treat the path as
    // absolute.
    m_rootFolder->Name = QStringLiteral("Disk:");
    m_rootFolder->DisplayName = m_rootFolder->Name;
    m_rootFolder->IconIndex = project && project->MediumType() == model::MediumTypeDvd ? TFileDetails::DvdIconIndex
                                                                                       : TFileDetails::CdIconIndex;
    m_currentFolder = m_rootFolder;

    // Index order fixes the logical column numbers used everywhere: 0 name, 1 source, 2 size, 3
    // type, 4 changed.
    const char *captions[] = {"Name", "Herkunft", "Größe", "Typ", "Geändert"};
    const int widths[] = {70, 100, 50, 100, 80};
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_columns[i] = TColumnSetting{1, QString::fromUtf8(captions[i]), widths[i]};

    m_actions = std::make_unique<model::TUserActionList>(this);
    m_listModel = new TBurnListModel(*this, this);
    m_treeModel = new TBurnTreeModel(m_rootFolder, *this, this);
    CreateControls();
    BurnStructure_cbex->setItemDelegate(new TIndentDelegate(BurnStructure_cbex));
    CreateMenus();
    CreateContextMenu();
    ConnectViews();

    // Express mode shows Next in place of Burn and hides the project properties item.
    const bool express = m_host.IsExpressMode();
    Burn_bu->setVisible(!express);
    Burn_bu->setEnabled(!express);
    Next_bu->setEnabled(express);
    Next_bu->setVisible(express);
    ProjectProperties_mi->setEnabled(!express);
    ProjectProperties_mi->setVisible(!express);

    // The profile sets the view style and tree visibility before the first list fill.
    ApplyProfile();
    FillFileList();
    FillAddressBox();
    RefreshStatusBar();
}

TBurnStructure_fr::~TBurnStructure_fr() = default;

void TBurnStructure_fr::ApplyProfile()
{
    const profiles::TProfile defaults;
    // Without a current profile, the values of a default-constructed profile apply.
    const profiles::TProfile *profile = profiles::CurrentProfile() ? profiles::CurrentProfile() : &defaults;
    // The tree keeps at least 20 px and the list at least 200. For example, with a splitter 600
    // wide and a profile width of 150, the sizes are 150 and 450.
    const int width = std::max(profile->BurnStructure_tvWidth, 20);
    m_splitter->setSizes({width, std::max(m_splitter->width() - width, 200)});
    SetTreeShown(profile->BurnStructure_tvShown);
    SetViewStyle(profile->BurnStructure_tvViewStyle);
}

void TBurnStructure_fr::ReleaseCompilation()
{
    m_listModel->Release();
    m_treeModel->Release();
}

void TBurnStructure_fr::InitFromProject()
{
    // Clears the links to tree nodes before the tree model is rebuilt from the project.
    m_rootFolder->UnlinkTreeNodes();
    RefreshTree();
    ShowFolder(m_rootFolder, 0);
    ShowCompilationSize();
    // RefreshFromProject rebuilds the tree only after this first full build.
    m_treeBuilt = true;
    RefreshStatusBar();
}

void TBurnStructure_fr::RefreshFromProject()
{
    // The worker of an addition owns the shown folder until it is released.
    if (m_adding)
        return;
    if (m_treeBuilt)
        RefreshTree();
    FillFileList();
    ShowCompilationSize();
}

void TBurnStructure_fr::SetDiskStatus(const QString &text)
{
    DiskStatus_ed->setText(text);
}

void TBurnStructure_fr::RefreshTree()
{
    if (m_adding)
        return;
    // Folders that were open stay open, as far as they are still in the tree.
    std::vector<const TFileInfo *> expanded;
    // Walks only the visible rows; collapsed subtrees are skipped because indexBelow does not
    // enter them.
    for (QModelIndex index = m_treeModel->index(0, 0); index.isValid(); index = BurnStructure_tv->indexBelow(index)) {
        if (BurnStructure_tv->isExpanded(index))
            expanded.push_back(m_treeModel->Folder(index));
    }
    // Blocks the selection signals so that the reset and the reselection do not reach
    // BurnStructure_tvChange and call ShowFolder.
    const QSignalBlocker blocker(BurnStructure_tv->selectionModel());
    m_treeModel->Reset();
    for (const TFileInfo *folder : expanded) {
        const QModelIndex index = m_treeModel->IndexOf(folder);
        if (index.isValid())
            BurnStructure_tv->expand(index);
    }
    const QModelIndex current = m_treeModel->IndexOf(m_currentFolder);
    BurnStructure_tv->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
}

void TBurnStructure_fr::ShowFolder(TFileInfo *folder, int mode)
{
    if (!folder || m_adding)
        return;
    m_currentFolder = folder;
    SortFileInfos(folder, m_sortDirection, m_sortColumn);
    FillFileList();
    // Mode 1 means the tree itself chose the folder, so its selection is left alone; any other
    // mode selects and expands it.
    if (mode != 1)
        SelectTreeNode(folder);
    FillAddressBox();
    RefreshStatusBar();
}

void TBurnStructure_fr::SelectTreeNode(TFileInfo *folder)
{
    const QModelIndex index = m_treeModel->IndexOf(folder);
    if (!index.isValid())
        return;
    BurnStructure_tv->expand(index);
    BurnStructure_tv->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    BurnStructure_tv->scrollTo(index);
}

int64_t TBurnStructure_fr::GetFolderSize(TFileInfo *folder)
{
    return folder ? folder->FolderSize() : 0;
}

void TBurnStructure_fr::SortFileInfos(TFileInfo *folder, int direction, int column)
{
    // Zero or one child needs no reordering.
    if (!folder || folder->ChildCount() < 2)
        return;
    QCollator collator;
    struct Keyed
    {
        QCollatorSortKey key;
        int64_t size;
        TFileInfo *entry;
    };
    // Column 0 and any number outside 1, 3 and 4 sort by display name.
    auto text = [column](const TFileInfo *entry) -> const QString & {
        switch (column) {
        case 1:
            return entry->SourcePath;
        case 3:
            return entry->TypeName;
        case 4:
            return entry->DateText;
        default:
            return entry->DisplayName;
        }
    };
    std::vector<Keyed> folders;
    std::vector<Keyed> files;
    const auto &children = folder->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        TFileInfo *entry = *it;
        // The size column gets an empty key; the comparator below uses Size for it.
        Keyed keyed{collator.sortKey(column == 2 ? QString() : text(entry)), entry->Size, entry};
        (entry->IsFolder ? folders : files).push_back(std::move(keyed));
    }
    // Direction 1 swaps the operands, so the sort runs descending.
    const auto less = [column, direction](const Keyed &a, const Keyed &b) {
        const Keyed &first = direction == 1 ? b : a;
        const Keyed &second = direction == 1 ? a : b;
        if (column == 2)
            return first.size < second.size;
        return first.key.compare(second.key) < 0;
    };
    std::sort(folders.begin(), folders.end(), less);
    std::sort(files.begin(), files.end(), less);
    std::vector<TFileInfo *> order;
    order.reserve(children.size());
    // Ascending puts folders before files; descending puts files first. For example, a descending
    // sort by name gives files Z to A, then folders Z to A.
    for (const auto *group : direction == 1 ? std::array{&files, &folders} : std::array{&folders, &files}) {
        for (const Keyed &keyed : *group)
            order.push_back(keyed.entry);
    }
    folder->ReorderChildren(std::move(order));
}

void TBurnStructure_fr::FillFileList()
{
    if (m_adding)
        return;
    // Keeps RefreshStatusBar from reading the list while the model is being refilled.
    m_listReady = false;
    // Widths are saved under logical columns before the refill, because the visible column set may
    // change.
    StoreColumnWidths();
    TFileInfoList rows = m_currentFolder->Children();
    const bool sizeShown = m_columns[2].Visible == 1;
    std::vector<int> columns;
    QStringList captions;
    // The name column is always shown, whatever its Visible value.
    for (int i = 0; i < 5; ++i) {
        if (i == 0 || m_columns[static_cast<size_t>(i)].Visible == 1) {
            columns.push_back(i);
            captions << m_columns[static_cast<size_t>(i)].Caption;
        }
    }
    // Folder sizes are summed only when the size column shows; the result is written into Size,
    // which RefreshStatusBar also adds up.
    if (sizeShown) {
        for (TFileInfo *entry : rows) {
            if (entry->IsFolder)
                entry->Size = GetFolderSize(entry);
        }
    }
    m_listModel->Refill(std::move(rows), std::move(columns), captions);
    ApplyColumnWidths();
    m_listReady = true;
}

void TBurnStructure_fr::StoreColumnWidths()
{
    const QHeaderView *header = BurnStructure_lv->header();
    for (int section = 0; section < m_listModel->columnCount(); ++section) {
        const int logical = m_listModel->LogicalColumn(section);
        // Sections that are unmapped or have zero width keep their stored width.
        if (logical >= 0 && section < header->count() && header->sectionSize(section) > 0)
            m_columns[static_cast<size_t>(logical)].Width = header->sectionSize(section);
    }
}

void TBurnStructure_fr::ApplyColumnWidths()
{
    for (int section = 0; section < m_listModel->columnCount(); ++section)
        BurnStructure_lv->setColumnWidth(section,
                                         m_columns[static_cast<size_t>(m_listModel->LogicalColumn(section))].Width);
}

TFileInfoList TBurnStructure_fr::GetSelectedListFileInfos() const
{
    std::vector<int> rows;
    // selectedIndexes gives one index per cell; sorting and unique turn them into rows, so 2 rows
    // of 5 columns make 10 indexes and 2 rows.
    for (const QModelIndex &index : BurnStructure_lv->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    TFileInfoList entries;
    for (int row : rows) {
        if (TFileInfo *entry = m_listModel->Entry(row))
            entries.push_back(entry);
    }
    return entries;
}

TFileInfoList TBurnStructure_fr::GetSelectedFileInfos() const
{
    // The source follows the focus: a list view gives its selected rows, the tree gives its
    // current folder, and anything else gives nothing.
    const QWidget *focused = focusWidget();
    if (focused == BurnStructure_lv || focused == BurnStructure_lvIcons)
        return GetSelectedListFileInfos();
    if (focused == BurnStructure_tv) {
        if (TFileInfo *folder = m_treeModel->Folder(BurnStructure_tv->currentIndex()))
            return {folder};
    }
    return {};
}

void TBurnStructure_fr::SelectRows(const TFileInfoList &entries)
{
    QItemSelection selection;
    for (const TFileInfo *entry : entries) {
        const int row = m_listModel->RowOf(entry);
        if (row >= 0)
            selection.select(m_listModel->index(row, 0), m_listModel->index(row, m_listModel->columnCount() - 1));
    }
    BurnStructure_lv->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TBurnStructure_fr::RefreshStatusBar()
{
    if (!m_listReady)
        return;
    const TFileInfoList selected = GetSelectedListFileInfos();
    const int count = m_listModel->rowCount();
    // For example, "2 von 5 Elementen markiert."; a count of exactly 1 takes "Element".
    StatusPanel1->setText(QStringLiteral("%1 von %2 %3 markiert.")
                              .arg(selected.size())
                              .arg(count)
                              .arg(count == 1 ? QStringLiteral("Element") : QStringLiteral("Elementen")));
    int64_t size = 0;
    for (const TFileInfo *entry : selected)
        size += entry->Size;
    // Sums Size over the selection; folder sizes are current only if FillFileList last ran with
    // the size column shown.
    StatusPanel2->setText(TFileDetails::FormatSizeKB(size));
}

void TBurnStructure_fr::ShowCompilationSize()
{
    // Skipped during an addition, like the other refreshes.
    if (!m_adding)
        CompilationSize_ed->setText(TFileDetails::FormatSizeMB(GetFolderSize(m_rootFolder)));
}

void TBurnStructure_fr::FillAddressBox()
{
    const QSignalBlocker blocker(BurnStructure_cbex);
    BurnStructure_cbex->clear();
    std::vector<TFileInfo *> chain;
    // Collects the folders from the current one up to the root; the loop below adds them root
    // first.
    for (TFileInfo *folder = m_currentFolder; folder; folder = folder->Parent())
        chain.push_back(folder);
    const int length = static_cast<int>(chain.size());
    for (int i = length - 1; i >= 0; --i) {
        TFileInfo *folder = chain[static_cast<size_t>(i)];
        const int item = BurnStructure_cbex->count();
        BurnStructure_cbex->addItem(EntryIcon(folder->IconIndex), folder->Name,
                                    QVariant::fromValue(reinterpret_cast<quintptr>(folder)));
        // Depth is length - i, so the root (i = length - 1) gets 1 and the current folder gets
        // length.
        BurnStructure_cbex->setItemData(item, length - i, IndentRole);
    }
    // The last item is the current folder; the edit text shows its full path instead of the bare
    // name.
    BurnStructure_cbex->setCurrentIndex(BurnStructure_cbex->count() - 1);
    BurnStructure_cbex->setEditText(m_currentFolder->GetPath());
}

void TBurnStructure_fr::ResolveAddress(const QString &typed)
{
    QString text = typed.trimmed();
    // A trailing separator ensures the loop handles the last segment.
    if (!text.endsWith(QLatin1Char('\\')) && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('\\');
    TFileInfo *reached = nullptr;
    QString segment;
    bool first = true;
    for (const QChar c : text) {
        if (c != QLatin1Char('\\') && c != QLatin1Char('/')) {
            segment += c;
            continue;
        }
        // A first segment equal to the root name makes the path absolute; any other path starts at
        // the current folder. For example, "Disk:\Musik" starts at the root and "Musik\Alt" starts
        // at the current folder.
        if (first && SameNameIgnoringCase(segment, m_rootFolder->Name)) {
            reached = m_rootFolder;
        } else {
            TFileInfo *from = first ? m_currentFolder : reached;
            reached = nullptr;
            // An empty segment, from a leading or doubled separator, matches nothing, so the
            // address fails.
            if (!segment.isEmpty()) {
                for (TFileInfo *child : from->Children()) {
                    if (child->IsFolder && SameNameIgnoringCase(child->Name, segment)) {
                        reached = child;
                        break;
                    }
                }
            }
            if (!reached)
                break;
        }
        first = false;
        segment.clear();
    }
    // Records the outcome; a failure raises event 1 and leaves the shown folder unchanged.
    m_addressResolved = reached != nullptr;
    if (!reached) {
        profiles::ShowEvent(1);
        return;
    }
    ShowFolder(reached, 2);
}

void TBurnStructure_fr::BurnStructure_cbexActivated(int index)
{
    // Items without folder data are ignored.
    TFileInfo *folder = FolderOfItem(BurnStructure_cbex, index);
    if (folder)
        ShowFolder(folder, 2);
}

bool TBurnStructure_fr::BurnStructure_cbexKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // With the drop-down open, its own Enter picks the highlighted folder (activated).
        ResolveAddress(BurnStructure_cbex->currentText());
        return true;
    }
    if (key == Qt::Key_Escape) {
        const QSignalBlocker blocker(BurnStructure_cbex);
        // Escape restores the current folder's item and path with signals blocked, so no
        // activation follows.
        BurnStructure_cbex->setCurrentIndex(BurnStructure_cbex->count() - 1);
        BurnStructure_cbex->setEditText(m_currentFolder->GetPath());
        return true;
    }
    return false;
}

void TBurnStructure_fr::BurnStructure_cbexExit()
{
    // Leaving the box keeps the typed text but points the selection back at the current folder's
    // item.
    const QString text = BurnStructure_cbex->currentText();
    const QSignalBlocker blocker(BurnStructure_cbex);
    BurnStructure_cbex->setCurrentIndex(BurnStructure_cbex->count() - 1);
    BurnStructure_cbex->setEditText(text);
}

bool TBurnStructure_fr::BurnStructure_lvKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        BurnStructure_lvDblClick();
        return true;
    case Qt::Key_Backspace:
        // At the root, Parent() is null and ShowFolder returns without doing anything.
        ShowFolder(m_currentFolder->Parent(), 0);
        return true;
    case Qt::Key_F2:
        RenameSelection();
        return true;
    default:
        return false;
    }
}

void TBurnStructure_fr::BurnStructure_lvDblClick()
{
    const TFileInfoList selected = GetSelectedListFileInfos();
    // Opens only when exactly one entry is selected and it is a folder.
    if (selected.size() == 1 && selected.front()->IsFolder)
        ShowFolder(selected.front(), 0);
}

void TBurnStructure_fr::BurnStructure_tvChange()
{
    TFileInfo *folder = m_treeModel->Folder(BurnStructure_tv->currentIndex());
    if (!folder)
        return;
    // A tree change without focus is deferred through m_treePending until BurnStructure_tvEnter.
    if (BurnStructure_tv->hasFocus()) {
        if (folder != m_currentFolder)
            ShowFolder(folder, 1);
    } else {
        m_treePending = true;
    }
}

void TBurnStructure_fr::BurnStructure_tvEnter()
{
    if (!m_treePending)
        return;
    m_treePending = false;
    if (TFileInfo *folder = m_treeModel->Folder(BurnStructure_tv->currentIndex()); folder && folder != m_currentFolder)
        ShowFolder(folder, 1);
}

void TBurnStructure_fr::ResortKeepingSelection()
{
    // The selection is kept as entry pointers, so it survives the reorder and refill and is then
    // reselected by row.
    const TFileInfoList selected = GetSelectedListFileInfos();
    SortFileInfos(m_currentFolder, m_sortDirection, m_sortColumn);
    FillFileList();
    SelectRows(selected);
    RefreshStatusBar();
}

void TBurnStructure_fr::BurnStructure_lvColumnClick(int position)
{
    const int column = m_listModel->LogicalColumn(position);
    if (column < 0)
        return;
    // Clicking the same column again toggles between 0 and 1; a new column starts ascending at 0.
    m_sortDirection = column == m_lastSortColumn ? 1 - m_sortDirection : 0;
    m_lastSortColumn = column;
    m_sortColumn = column;
    ResortKeepingSelection();
}

} // namespace quenda::editor
