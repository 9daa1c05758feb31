// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileInfo.h"

#include "NeroAPITable.h"

#include <algorithm>

namespace quenda::model {

namespace {

// Shared by every entry and read only by LinkTreeNode and Rename, which skip the view while it is
// null.
ITreeNodeSink *g_treeNodeSink = nullptr;

const QString FolderTypeName = QStringLiteral("Dateiordner");

} // namespace

void SetTreeNodeSink(ITreeNodeSink *sink)
{
    g_treeNodeSink = sink;
}

// IsFolder is set here although the member defaults to false, so Create, the folder factories and
// Assign's fresh copies start as folders; the file factories clear it again.
TFileInfo::TFileInfo() : IsFolder(true) {}

TFileInfo::~TFileInfo()
{
    // This runs before the subtree is freed, so the parent's list no longer names this entry once
    // it is deleted; on a detached entry or the root it does nothing.
    LeaveParentList();
    // The subtree is freed from an explicit list, not by each child's destructor in turn: a chain
    // of folders as deep as a project file may hold would exhaust the stack. Each entry gives up
    // its children before it is deleted, so no destructor below walks any further, and none of
    // them walks back into a half-destroyed list.
    std::vector<TFileInfo *> pending;
    pending.swap(m_children);
    while (!pending.empty()) {
        TFileInfo *entry = pending.back();
        pending.pop_back();
        // With m_attached cleared, the child's own LeaveParentList returns at once instead of
        // searching a list that has been swapped away.
        entry->m_attached = false;
        pending.insert(pending.end(), entry->m_children.begin(), entry->m_children.end());
        entry->m_children.clear();
        delete entry;
    }
    FreeImportedItem();
}

void TFileInfo::LeaveParentList()
{
    // The root has no parent and a detached entry has no list to leave. m_parent is kept either
    // way, so Parent()->AddChild can put the entry back.
    if (!m_attached || !m_parent)
        return;
    auto &siblings = m_parent->m_children;
    // The search is linear and by pointer. The entry is found at most once, because AddChild
    // asserts that a child is not attached yet.
    const auto found = std::find(siblings.begin(), siblings.end(), this);
    if (found != siblings.end())
        siblings.erase(found);
    m_attached = false;
}

TFileInfoPtr TFileInfo::Create()
{
    return std::make_unique<TFileInfo>();
}

TFileInfoPtr TFileInfo::CreateFolderEntry(const QString &name, const QDateTime &date)
{
    auto entry = std::make_unique<TFileInfo>();
    entry->Name = name;
    entry->DisplayName = name;
    entry->TypeName = FolderTypeName;
    entry->DateText = FormatDateText(date);
    entry->IconIndex = TFileDetails::FolderIconIndex;
    return entry;
}

TFileInfoPtr TFileInfo::CreateFileEntry(const QString &name, int iconIndex, const QDateTime &date,
                                        const QString &typeName, int64_t size, const QString &sourcePath)
{
    auto entry = std::make_unique<TFileInfo>();
    entry->IsFolder = false;
    entry->Name = name;
    entry->DisplayName = name;
    entry->IconIndex = iconIndex;
    entry->DateText = FormatDateText(date);
    entry->TypeName = typeName;
    entry->Size = size;
    entry->SourcePath = sourcePath;
    return entry;
}

TFileInfoPtr TFileInfo::CreateImportedFolderEntry(const QString &name, tag_NERO_ISO_ITEM *item, const QDateTime &date)
{
    auto entry = std::make_unique<TFileInfo>();
    entry->Name = name;
    entry->DisplayName = QStringLiteral("[Imp. Ordner] ") + name;
    entry->TypeName = QStringLiteral("Importierter Dateiordner");
    entry->DateText = FormatDateText(date);
    entry->IconIndex = TFileDetails::ImportedIconIndex;
    entry->IsImported = true;
    entry->m_importedItem = item;
    return entry;
}

TFileInfoPtr TFileInfo::CreateImportedFileEntry(const QString &name, tag_NERO_ISO_ITEM *item, const QDateTime &date,
                                                int64_t size)
{
    auto entry = std::make_unique<TFileInfo>();
    entry->IsFolder = false;
    entry->Name = name;
    entry->DisplayName = QStringLiteral("[Imp. Datei] ") + name;
    entry->TypeName = QStringLiteral("Importierte Datei");
    entry->DateText = FormatDateText(date);
    entry->IconIndex = TFileDetails::ImportedIconIndex;
    entry->IsImported = true;
    entry->Size = size;
    entry->m_importedItem = item;
    return entry;
}

TFileInfo *TFileInfo::AddChild(TFileInfoPtr child)
{
    // The released pointer is now owned through m_children, and it stays valid until this folder
    // is freed or a caller detaches it and takes it over.
    TFileInfo *raw = child.release();
    AddChild(raw);
    return raw;
}

void TFileInfo::AddChild(TFileInfo *child)
{
    // Adding an attached entry again would list it twice and free it twice; only debug builds
    // check this.
    Q_ASSERT(child && !child->m_attached);
    m_children.push_back(child);
    child->m_parent = this;
    child->m_attached = true;
}

void TFileInfo::Detach()
{
    LeaveParentList();
    // Clearing TreeNode on each folder below means a later Rename in the detached subtree sends no
    // text to a view node.
    UnlinkTreeNodes();
}

void TFileInfo::UnlinkTreeNodes()
{
    // Only folders are walked and cleared, so a file's TreeNode stays as it is. An explicit list
    // is used here, as in the destructor, so depth is not limited by the stack.
    if (!IsFolder)
        return;
    std::vector<TFileInfo *> pending{this};
    while (!pending.empty()) {
        TFileInfo *folder = pending.back();
        pending.pop_back();
        folder->TreeNode = nullptr;
        for (TFileInfo *child : folder->m_children) {
            if (child->IsFolder)
                pending.push_back(child);
        }
    }
}

void TFileInfo::MoveTo(TFileInfo *folder)
{
    // The entry first leaves its old list, then gets appended to the new one. A move into the
    // current parent therefore puts the entry last.
    LeaveParentList();
    folder->AddChild(this);
}

void TFileInfo::Rename(const QString &text)
{
    Name = text;
    // The view gets Name, not DisplayName. An imported or removed entry keeps its prefixed
    // DisplayName, so "[Imp. Datei] a.txt" stays as it is after a rename to b.txt.
    if (TreeNode && g_treeNodeSink)
        g_treeNodeSink->SetNodeText(TreeNode, Name);
    if (!IsImported && !IsRemoved)
        DisplayName = Name;
}

int TFileInfo::IndexOfChild(const QString &text) const
{
    // Names are compared exactly, case included, and the first match wins; the result is -1 when
    // no child has that name.
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->Name == text)
            return static_cast<int>(i);
    }
    return -1;
}

void TFileInfo::ReorderChildren(std::vector<TFileInfo *> order)
{
    Q_ASSERT(order.size() == m_children.size());
    // In release builds a list of the wrong length is dropped and the children keep their order.
    if (order.size() != m_children.size())
        return;
    m_children.swap(order);
}

std::vector<TFileInfoPtr> TFileInfo::TakeChildrenFrom(int index)
{
    std::vector<TFileInfoPtr> taken;
    // A negative or too large index, and any index on an empty folder, gives an empty vector and
    // changes nothing. With 5 children and index 2, children 2 to 4 are handed over and 2 remain.
    if (index < 0 || index >= ChildCount())
        return taken;
    const auto first = m_children.begin() + index;
    taken.reserve(static_cast<size_t>(m_children.end() - first));
    for (auto it = first; it != m_children.end(); ++it) {
        (*it)->m_attached = false;
        (*it)->UnlinkTreeNodes();
        // Each taken entry keeps m_parent, so, as after Detach, it can be put back with
        // Parent()->AddChild.
        taken.emplace_back(*it);
    }
    m_children.erase(first, m_children.end());
    return taken;
}

QString TFileInfo::GetPath() const
{
    QStringList names;
    for (const TFileInfo *entry = this; entry; entry = entry->m_parent)
        names.append(entry->Name);
    std::reverse(names.begin(), names.end());
    // Names are joined from the root down. The root's name is empty, so root, "Docs", "a.txt"
    // gives "\Docs\a.txt".
    return names.join(QLatin1Char('\\'));
}

void TFileInfo::AssignFields(const TFileInfo &source)
{
    Name = source.Name;
    DisplayName = source.DisplayName;
    SourcePath = source.SourcePath;
    Size = source.Size;
    TypeName = source.TypeName;
    DateText = source.DateText;
    IconIndex = source.IconIndex;
    IsRemoved = source.IsRemoved;
    IsImported = source.IsImported;
    IsFolder = source.IsFolder;
    // ImportedPath and the library item are copied only from imported sources; otherwise this
    // entry keeps the ones it had.
    if (source.IsImported) {
        ImportedPath = source.ImportedPath;
        // The copy gets its own item, so both entries can free theirs. Without the library's copy
        // call the target keeps its previous item.
        if (source.m_importedItem && g_NeroApi.NeroCopyIsoItem)
            SetImportedItem(g_NeroApi.NeroCopyIsoItem(source.m_importedItem));
    }
}

void TFileInfo::Assign(const TFileInfo &source)
{
    AssignFields(source);
    // Pairs of (source folder, its copy) still to fill; an explicit list copes with any depth.
    std::vector<std::pair<const TFileInfo *, TFileInfo *>> pending{{&source, this}};
    while (!pending.empty()) {
        const auto [from, to] = pending.back();
        pending.pop_back();
        for (const TFileInfo *child : from->m_children) {
            // The copy is attached before its fields are filled, and children keep the source's
            // order.
            TFileInfo *copy = to->AddChild(std::make_unique<TFileInfo>());
            copy->AssignFields(*child);
            // Only folders that have children are queued, since an empty one has nothing left to
            // fill.
            if (!child->m_children.empty())
                pending.emplace_back(child, copy);
        }
    }
}

TFileInfoPtr TFileInfo::DeepCopy() const
{
    auto copy = std::make_unique<TFileInfo>();
    copy->Assign(*this);
    return copy;
}

void TFileInfo::MarkRemoved()
{
    IsRemoved = true;
    // Name stays unchanged for GetPath and IndexOfChild while the view shows the prefix, for
    // example "[Entf.] a.txt".
    DisplayName = QStringLiteral("[Entf.] ") + Name;
    DateText = QStringLiteral("unbekannt");
    Size = 0;
    TypeName = QStringLiteral("unbekannt");
    IconIndex = TFileDetails::RemovedIconIndex;
}

void TFileInfo::LinkTreeNode(void *node)
{
    // The view is told only about a non-null node. TreeNode is stored either way, so passing null
    // forgets the node without telling the view.
    if (node && g_treeNodeSink)
        g_treeNodeSink->LinkNode(node, this, IconIndex);
    TreeNode = node;
}

void TFileInfo::SetImportedItem(tag_NERO_ISO_ITEM *item)
{
    // Setting the held item again returns early; without this check it would be freed and then
    // kept.
    if (item == m_importedItem)
        return;
    FreeImportedItem();
    m_importedItem = item;
}

void TFileInfo::FreeImportedItem()
{
    // Without a loaded library there can be no item of its making; a test table may lack the call.
    if (m_importedItem && g_NeroApi.NeroFreeIsoItem)
        g_NeroApi.NeroFreeIsoItem(m_importedItem);
    // The pointer is cleared even when the free call is missing, so the entry never hands out an
    // item it no longer tracks.
    m_importedItem = nullptr;
}

int64_t TFileInfo::FolderSize() const
{
    int64_t total = 0;
    std::vector<const TFileInfo *> pending{this};
    while (!pending.empty()) {
        const TFileInfo *entry = pending.back();
        pending.pop_back();
        // Folders add nothing of their own and imported files add 0. A folder holding a 100-byte
        // local file and a 50-byte imported file gives 100; called on a file, the result is its
        // own Size.
        if (!entry->IsFolder)
            total += entry->IsImported ? 0 : entry->Size;
        pending.insert(pending.end(), entry->m_children.begin(), entry->m_children.end());
    }
    return total;
}

} // namespace quenda::model
