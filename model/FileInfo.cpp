// SPDX-License-Identifier: GPL-2.0-or-later
#include "FileInfo.h"

#include "NeroAPITable.h"

#include <algorithm>

namespace quenda::model {

namespace {

ITreeNodeSink *g_treeNodeSink = nullptr;

const QString FolderTypeName = QStringLiteral("Dateiordner");

} // namespace

void SetTreeNodeSink(ITreeNodeSink *sink)
{
    g_treeNodeSink = sink;
}

TFileInfo::TFileInfo() : IsFolder(true) {}

TFileInfo::~TFileInfo()
{
    LeaveParentList();
    // Children are detached first, so none of them walks back into this half-destroyed list.
    std::vector<TFileInfo *> children;
    children.swap(m_children);
    for (TFileInfo *child : children) {
        child->m_attached = false;
        delete child;
    }
    FreeImportedItem();
}

void TFileInfo::LeaveParentList()
{
    if (!m_attached || !m_parent)
        return;
    auto &siblings = m_parent->m_children;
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
    TFileInfo *raw = child.release();
    AddChild(raw);
    return raw;
}

void TFileInfo::AddChild(TFileInfo *child)
{
    Q_ASSERT(child && !child->m_attached);
    m_children.push_back(child);
    child->m_parent = this;
    child->m_attached = true;
}

void TFileInfo::Detach()
{
    LeaveParentList();
    UnlinkTreeNodes();
}

void TFileInfo::UnlinkTreeNodes()
{
    if (!IsFolder)
        return;
    TreeNode = nullptr;
    for (TFileInfo *child : m_children)
        child->UnlinkTreeNodes();
}

void TFileInfo::MoveTo(TFileInfo *folder)
{
    LeaveParentList();
    folder->AddChild(this);
}

void TFileInfo::Rename(const QString &text)
{
    Name = text;
    if (TreeNode && g_treeNodeSink)
        g_treeNodeSink->SetNodeText(TreeNode, Name);
    if (!IsImported && !IsRemoved)
        DisplayName = Name;
}

int TFileInfo::IndexOfChild(const QString &text) const
{
    for (size_t i = 0; i < m_children.size(); ++i) {
        if (m_children[i]->Name == text)
            return static_cast<int>(i);
    }
    return -1;
}

void TFileInfo::ReorderChildren(std::vector<TFileInfo *> order)
{
    Q_ASSERT(order.size() == m_children.size());
    if (order.size() != m_children.size())
        return;
    m_children.swap(order);
}

std::vector<TFileInfoPtr> TFileInfo::TakeChildrenFrom(int index)
{
    std::vector<TFileInfoPtr> taken;
    if (index < 0 || index >= ChildCount())
        return taken;
    const auto first = m_children.begin() + index;
    taken.reserve(static_cast<size_t>(m_children.end() - first));
    for (auto it = first; it != m_children.end(); ++it) {
        (*it)->m_attached = false;
        (*it)->UnlinkTreeNodes();
        taken.emplace_back(*it);
    }
    m_children.erase(first, m_children.end());
    return taken;
}

QString TFileInfo::GetPath() const
{
    QStringList names;
    for (const TFileInfo *entry = this; entry; entry = entry->m_parent)
        names.prepend(entry->Name);
    return names.join(QLatin1Char('\\'));
}

void TFileInfo::Assign(const TFileInfo &source)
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
    if (source.IsImported) {
        ImportedPath = source.ImportedPath;
        if (source.m_importedItem && g_NeroApi.NeroCopyIsoItem)
            SetImportedItem(g_NeroApi.NeroCopyIsoItem(source.m_importedItem));
    }
    for (const TFileInfo *child : source.m_children) {
        auto copy = std::make_unique<TFileInfo>();
        copy->Assign(*child);
        AddChild(std::move(copy));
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
    DisplayName = QStringLiteral("[Entf.] ") + Name;
    DateText = QStringLiteral("unbekannt");
    Size = 0;
    TypeName = QStringLiteral("unbekannt");
    IconIndex = TFileDetails::RemovedIconIndex;
}

void TFileInfo::LinkTreeNode(void *node)
{
    if (node && g_treeNodeSink)
        g_treeNodeSink->LinkNode(node, this, IconIndex);
    TreeNode = node;
}

void TFileInfo::SetImportedItem(tag_NERO_ISO_ITEM *item)
{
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
    m_importedItem = nullptr;
}

int64_t TFileInfo::FolderSize() const
{
    if (!IsFolder)
        return IsImported ? 0 : Size;
    int64_t total = 0;
    for (const TFileInfo *child : m_children)
        total += child->FolderSize();
    return total;
}

} // namespace quenda::model
