// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnStructureModels.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QMimeData>
#include <algorithm>

namespace quenda::editor {

using model::TFileDetails;
using model::TFileInfo;
using model::TFileInfoList;

namespace {

// Both models use this single type, so the list accepts drags from the tree and the tree accepts
// drags from the list.
const QString EntriesMimeType = QStringLiteral("application/x-quenda-entries");

// Pointers in drag data are only meaningful inside the process that made them.
quint64 ProcessToken()
{
    // The token mixes the address of a static with the process id. Drag data from another process
    // is therefore likely to carry a different value, and DecodeEntries then rejects it.
    static const char anchor = 0;
    return reinterpret_cast<quintptr>(&anchor) ^ static_cast<quint64>(QCoreApplication::applicationPid());
}

} // namespace

QIcon EntryIcon(int iconIndex)
{
    // Every looked-up index is cached, including ones that produced a null icon, so a source is
    // resolved at most once per index.
    static QHash<int, QIcon> icons;
    const auto found = icons.constFind(iconIndex);
    if (found != icons.constEnd())
        return *found;
    const model::TIconSource source = TFileDetails::IconSource(iconIndex);
    QIcon icon;
    // A resource path wins over a theme name. A theme icon falls back to FallbackThemeName when
    // the theme lacks the first name.
    if (!source.ResourcePath.isEmpty())
        icon = QIcon(source.ResourcePath);
    else if (!source.ThemeName.isEmpty())
        icon = QIcon::fromTheme(source.ThemeName, QIcon::fromTheme(source.FallbackThemeName));
    icons.insert(iconIndex, icon);
    return icon;
}

QMimeData *EncodeEntries(TDragSource source, const TFileInfoList &entries)
{
    // The layout is the token (quint64), the source (qint32), the count (quint32), then one
    // quint64 per entry pointer. For two entries that is 8 + 4 + 4 + 2 × 8 = 32 bytes.
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << ProcessToken() << static_cast<qint32>(source) << static_cast<quint32>(entries.size());
    for (const TFileInfo *entry : entries)
        stream << static_cast<quint64>(reinterpret_cast<quintptr>(entry));
    auto *data = new QMimeData;
    data->setData(EntriesMimeType, bytes);
    return data;
}

bool DecodeEntries(const QMimeData *data, TDragSource *source, TFileInfoList *entries)
{
    // The function returns false for null data, a foreign format, a short or broken stream, a
    // token from elsewhere, or a zero count. On a failure inside the loop, entries may already be
    // partly filled, and source is written only on success.
    if (!data || !data->hasFormat(EntriesMimeType))
        return false;
    QDataStream stream(data->data(EntriesMimeType));
    quint64 token = 0;
    qint32 kind = 0;
    quint32 count = 0;
    stream >> token >> kind >> count;
    if (stream.status() != QDataStream::Ok || token != ProcessToken() || count == 0)
        return false;
    entries->clear();
    for (quint32 i = 0; i < count; ++i) {
        quint64 pointer = 0;
        stream >> pointer;
        if (stream.status() != QDataStream::Ok)
            return false;
        entries->push_back(reinterpret_cast<TFileInfo *>(static_cast<quintptr>(pointer)));
    }
    *source = kind == static_cast<qint32>(TDragSource::Tree) ? TDragSource::Tree : TDragSource::List;
    return true;
}

// --- list ---

TBurnListModel::TBurnListModel(IEntryViewHandler &handler, QObject *parent)
    : QAbstractTableModel(parent), m_handler(handler)
{}

// Rows, the section-to-logical-column map and the captions are replaced inside one reset, so views
// never see a mix of old and new.
void TBurnListModel::Refill(TFileInfoList rows, std::vector<int> logicalColumns, QStringList captions)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_columns = std::move(logicalColumns);
    m_captions = std::move(captions);
    endResetModel();
}

// Out-of-range rows give null, which data, flags and setData treat as "no item".
TFileInfo *TBurnListModel::Entry(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<size_t>(row)] : nullptr;
}

// The search is linear over the rows and returns -1 when the entry is not listed.
int TBurnListModel::RowOf(const TFileInfo *entry) const
{
    const auto found = std::find(m_rows.begin(), m_rows.end(), entry);
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}

// Maps a visible section to its logical column (0 name, 1 source path, 2 size, 3 type, 4 date in
// data()). It returns -1 past the end.
int TBurnListModel::LogicalColumn(int section) const
{
    return section >= 0 && section < static_cast<int>(m_columns.size()) ? m_columns[static_cast<size_t>(section)] : -1;
}

// Only the rows are dropped; the columns and captions stay, so the header is still shown.
void TBurnListModel::Release()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// The whole row is reported changed, from the first section to the last, so every column repaints.
void TBurnListModel::RefreshRow(int row)
{
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int TBurnListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TBurnListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TBurnListModel::data(const QModelIndex &index, int role) const
{
    const TFileInfo *entry = Entry(index.row());
    if (!entry)
        return {};
    const int column = LogicalColumn(index.column());
    // The icon and the edit value exist only in the name column. Editing starts from Name, while
    // display uses DisplayName.
    if (role == Qt::DecorationRole && column == 0)
        return EntryIcon(entry->IconIndex);
    if (role == Qt::EditRole && column == 0)
        return entry->Name;
    if (role != Qt::DisplayRole)
        return {};
    switch (column) {
    case 0:
        return entry->DisplayName;
    case 1:
        return entry->SourcePath;
    case 2:
        // The size is formatted through TFileDetails::FormatSizeKB, so sorting by this text would
        // not be numeric.
        return TFileDetails::FormatSizeKB(entry->Size);
    case 3:
        return entry->TypeName;
    case 4:
        return entry->DateText;
    default:
        return {};
    }
}

QVariant TBurnListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_captions.size())
        return m_captions.at(section);
    return {};
}

Qt::ItemFlags TBurnListModel::flags(const QModelIndex &index) const
{
    const TFileInfo *entry = Entry(index.row());
    if (!entry)
        return Qt::NoItemFlags;
    // Every row can be selected and dragged, but only the name column is editable and only folders
    // accept drops.
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (LogicalColumn(index.column()) == 0)
        result |= Qt::ItemIsEditable;
    if (entry->IsFolder)
        result |= Qt::ItemIsDropEnabled;
    return result;
}

bool TBurnListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TFileInfo *entry = Entry(index.row());
    if (!entry || role != Qt::EditRole || LogicalColumn(index.column()) != 0)
        return false;
    // false tells the handler that the edit came from the list; the tree passes true. The
    // handler's answer decides whether the edit holds.
    return m_handler.EntryEdited(entry, value.toString(), false);
}

QStringList TBurnListModel::mimeTypes() const
{
    return {EntriesMimeType};
}

QMimeData *TBurnListModel::mimeData(const QModelIndexList &indexes) const
{
    // A selected row arrives once per column, so rows are sorted and made unique. For example, row
    // 3 shown in 4 columns gives 3, 3, 3, 3, which becomes one entry.
    std::vector<int> rows;
    for (const QModelIndex &index : indexes)
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    TFileInfoList entries;
    for (int row : rows) {
        if (TFileInfo *entry = Entry(row))
            entries.push_back(entry);
    }
    // With no valid rows, no drag data is made.
    return entries.empty() ? nullptr : EncodeEntries(TDragSource::List, entries);
}

TFileInfo *TBurnListModel::DropTarget(int row, const QModelIndex &parent) const
{
    // Only a drop on a row counts; between rows there is no folder to move into.
    if (row != -1 || !parent.isValid())
        return nullptr;
    TFileInfo *target = Entry(parent.row());
    return target && target->IsFolder ? target : nullptr;
}

bool TBurnListModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                     const QModelIndex &parent) const
{
    TDragSource source;
    TFileInfoList entries;
    const TFileInfo *target = DropTarget(row, parent);
    // A drop needs a folder under the cursor, data made in this process, and the handler's
    // approval for a list drop.
    return target && DecodeEntries(data, &source, &entries) && m_handler.CanDropEntries(source, false, entries, target);
}

bool TBurnListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                  const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    TDragSource source;
    TFileInfoList entries;
    // The result is not checked again because canDropMimeData above already decoded the same data
    // successfully.
    DecodeEntries(data, &source, &entries);
    m_handler.DropEntries(source, false, entries, DropTarget(row, parent));
    // The move is done; the view must not remove anything itself.
    return false;
}

// --- tree ---

TBurnTreeModel::TBurnTreeModel(TFileInfo *root, IEntryViewHandler &handler, QObject *parent)
    : QAbstractItemModel(parent), m_root(root), m_handler(handler)
{}

// Release forgets the root as well, so the model then has no rows at all. Reset below keeps the
// root and only empties the caches.
void TBurnTreeModel::Release()
{
    beginResetModel();
    m_children.clear();
    m_rowOf.clear();
    m_root = nullptr;
    endResetModel();
}

// After the folder structure changes, this must run, because ChildFolders and m_rowOf are never
// refreshed on their own.
void TBurnTreeModel::Reset()
{
    beginResetModel();
    m_children.clear();
    m_rowOf.clear();
    endResetModel();
}

// Returns a folder's child folders, built once and cached until Reset or Release. Non-folder
// children are left out. The list is ordered by a locale collator on DisplayName, and the stable
// sort keeps equal names in their stored order. Filling the cache also records each folder's row
// in m_rowOf.
const std::vector<TFileInfo *> &TBurnTreeModel::ChildFolders(const TFileInfo *folder) const
{
    const auto found = m_children.find(folder);
    if (found != m_children.end())
        return found->second;
    std::vector<TFileInfo *> folders;
    for (TFileInfo *child : folder->Children()) {
        if (child->IsFolder)
            folders.push_back(child);
    }
    if (folders.size() > 1) {
        QCollator collator;
        // Sort keys are computed once per folder instead of comparing strings afresh on every
        // comparison.
        std::vector<std::pair<QCollatorSortKey, TFileInfo *>> keyed;
        keyed.reserve(folders.size());
        for (TFileInfo *child : folders)
            keyed.emplace_back(collator.sortKey(child->DisplayName), child);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
        for (size_t i = 0; i < keyed.size(); ++i)
            folders[i] = keyed[i].second;
    }
    for (size_t i = 0; i < folders.size(); ++i)
        m_rowOf[folders[i]] = static_cast<int>(i);
    return m_children.emplace(folder, std::move(folders)).first->second;
}

// The root is row 0 under the invalid parent. For any other folder, the parent's children are
// built first so that m_rowOf holds its row. A parentless non-root folder, or one not found, gives
// -1.
int TBurnTreeModel::RowOf(const TFileInfo *folder) const
{
    if (folder == m_root)
        return 0;
    if (!folder->Parent())
        return -1;
    ChildFolders(folder->Parent());
    const auto found = m_rowOf.find(folder);
    return found == m_rowOf.end() ? -1 : found->second;
}

QModelIndex TBurnTreeModel::IndexOf(const TFileInfo *folder) const
{
    if (!folder)
        return {};
    // The chain must end at the root through attached folders; a detached folder has no node.
    for (const TFileInfo *at = folder; at != m_root; at = at->Parent()) {
        if (!at->IsAttached() || !at->Parent())
            return {};
    }
    const int row = RowOf(folder);
    // The index carries the folder itself as its internal pointer, which is what Folder() reads
    // back.
    return row < 0 ? QModelIndex() : createIndex(row, 0, const_cast<TFileInfo *>(folder));
}

TFileInfo *TBurnTreeModel::Folder(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TFileInfo *>(index.internalPointer()) : nullptr;
}

QModelIndex TBurnTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The top level has exactly one row, the root, and none once Release has cleared it.
    if (!parent.isValid())
        return row == 0 && m_root ? createIndex(0, 0, m_root) : QModelIndex();
    const auto &children = ChildFolders(Folder(parent));
    return row < static_cast<int>(children.size()) ? createIndex(row, 0, children[static_cast<size_t>(row)])
                                                   : QModelIndex();
}

QModelIndex TBurnTreeModel::parent(const QModelIndex &child) const
{
    const TFileInfo *folder = Folder(child);
    // The root sits at the top level, so it has no parent index.
    if (!folder || folder == m_root)
        return {};
    TFileInfo *parentFolder = folder->Parent();
    // The parent's own row among its siblings is needed to build its index, as Qt requires.
    const int row = RowOf(parentFolder);
    return row < 0 ? QModelIndex() : createIndex(row, 0, parentFolder);
}

int TBurnTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return m_root ? 1 : 0;
    // Only column 0 has children, matching the single column reported below.
    if (parent.column() != 0)
        return 0;
    return static_cast<int>(ChildFolders(Folder(parent)).size());
}

int TBurnTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TBurnTreeModel::data(const QModelIndex &index, int role) const
{
    const TFileInfo *folder = Folder(index);
    if (!folder)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return folder->DisplayName;
    case Qt::EditRole:
        return folder->Name;
    case Qt::DecorationRole:
        return EntryIcon(folder->IconIndex);
    default:
        return {};
    }
}

Qt::ItemFlags TBurnTreeModel::flags(const QModelIndex &index) const
{
    const TFileInfo *folder = Folder(index);
    if (!folder)
        return Qt::NoItemFlags;
    // Every node, including the root, accepts drops.
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDropEnabled;
    // The root stands for the disc: it has no siblings to check a new name against and cannot move.
    if (folder != m_root)
        result |= Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    return result;
}

bool TBurnTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TFileInfo *folder = Folder(index);
    if (!folder || folder == m_root || role != Qt::EditRole)
        return false;
    // true tells the handler that the rename came from the tree. The root was already refused
    // above.
    return m_handler.EntryEdited(folder, value.toString(), true);
}

QStringList TBurnTreeModel::mimeTypes() const
{
    return {EntriesMimeType};
}

QMimeData *TBurnTreeModel::mimeData(const QModelIndexList &indexes) const
{
    TFileInfoList entries;
    // The tree has one column, so each folder appears once and no de-duplication is needed. The
    // root is never dragged.
    for (const QModelIndex &index : indexes) {
        if (TFileInfo *folder = Folder(index); folder && folder != m_root)
            entries.push_back(folder);
    }
    return entries.empty() ? nullptr : EncodeEntries(TDragSource::Tree, entries);
}

bool TBurnTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int row, int,
                                     const QModelIndex &parent) const
{
    TDragSource source;
    TFileInfoList entries;
    // Only a drop onto a node counts (row == -1). A drop between nodes has no target folder.
    const TFileInfo *target = row == -1 ? Folder(parent) : nullptr;
    return target && DecodeEntries(data, &source, &entries) && m_handler.CanDropEntries(source, true, entries, target);
}

bool TBurnTreeModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                  const QModelIndex &parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    TDragSource source;
    TFileInfoList entries;
    DecodeEntries(data, &source, &entries);
    // The handler performs the move itself.
    m_handler.DropEntries(source, true, entries, Folder(parent));
    // The move is already done, so false keeps the view from removing anything itself, as in the
    // list model.
    return false;
}

} // namespace quenda::editor
