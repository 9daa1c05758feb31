// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct tag_NERO_ISO_ITEM;

namespace quenda::model {

class TFileInfo;
using TFileInfoPtr = std::unique_ptr<TFileInfo>;
// A plain list of entries; it owns none of them.
using TFileInfoList = std::vector<TFileInfo *>;

// The editor's tree view implements this so that the model can keep a folder's tree node in step
// without knowing any widget. Without a sink, tree nodes are only remembered.
class ITreeNodeSink
{
public:
    virtual ~ITreeNodeSink() = default;
    // Binds the view node to the entry and gives it the entry's icon.
    virtual void LinkNode(void *node, TFileInfo *entry, int iconIndex) = 0;
    virtual void SetNodeText(void *node, const QString &text) = 0;
};
// Main thread only; pass nullptr to unset.
void SetTreeNodeSink(ITreeNodeSink *sink);

// Date texts of entries: "dd.MM.yyyy HH:mm:ss", the date alone at exactly midnight.
QString FormatDateText(const QDateTime &value);
// Reads what FormatDateText writes, and ISO 8601; an invalid QDateTime when neither fits. A local
// time that this time zone skips (daylight-saving gap) reads as the first valid time after it; a
// repeated one (the autumn hour) as one of its two instants.
QDateTime ParseDateText(const QString &text);
// True when text is a valid date (and time) in FormatDateText's form, whatever the time zone.
bool IsOwnDateText(const QString &text);

// One entry of a compilation: local folder, local file, imported folder or imported file; the
// root stands for the disc.
//
// Ownership: an attached entry belongs to its parent's child list, the root to its project. A
// detached entry belongs to whoever detached it (undo history, clipboard, replaced list). Deleting
// an attached entry first takes it out of its parent's list; deleting a detached one never touches
// the folder it remembers, which may be gone already.
class TFileInfo
{
public:
    // Empty folder with an empty name: a project root, or the target of Assign.
    TFileInfo();
    ~TFileInfo();
    TFileInfo(const TFileInfo &) = delete;
    TFileInfo &operator=(const TFileInfo &) = delete;

    static TFileInfoPtr Create();
    static TFileInfoPtr CreateFolderEntry(const QString &name, const QDateTime &date);
    static TFileInfoPtr CreateFileEntry(const QString &name, int iconIndex, const QDateTime &date,
                                        const QString &typeName, int64_t size, const QString &sourcePath);
    // The entry takes ownership of item (freed with NeroFreeIsoItem); item may be null.
    static TFileInfoPtr CreateImportedFolderEntry(const QString &name, tag_NERO_ISO_ITEM *item, const QDateTime &date);
    static TFileInfoPtr CreateImportedFileEntry(const QString &name, tag_NERO_ISO_ITEM *item, const QDateTime &date,
                                                int64_t size);

    // Appends child and makes this folder its parent. The folder takes ownership; child must not
    // be attached anywhere.
    TFileInfo *AddChild(TFileInfoPtr child);
    void AddChild(TFileInfo *child);
    // Takes the entry out of its parent's list without freeing it; Parent() keeps its value so the
    // entry can be put back with Parent()->AddChild(entry). The caller owns the entry afterwards.
    void Detach();
    void UnlinkTreeNodes();
    void MoveTo(TFileInfo *folder);
    void Rename(const QString &text);
    int IndexOfChild(const QString &text) const;
    // Puts the children in the given order; order must hold exactly the current children.
    void ReorderChildren(std::vector<TFileInfo *> order);
    // Detaches the children from index on in one step and hands them to the caller.
    std::vector<TFileInfoPtr> TakeChildrenFrom(int index);
    TFileInfo *ChildAt(int index) const { return m_children.at(static_cast<size_t>(index)); }
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    const std::vector<TFileInfo *> &Children() const { return m_children; }
    QString GetPath() const;
    // Deep copy into a fresh entry (from Create); imported entries get their own library item.
    void Assign(const TFileInfo &source);
    TFileInfoPtr DeepCopy() const;
    void MarkRemoved();
    void LinkTreeNode(void *node);

    TFileInfo *Parent() const { return m_parent; }
    bool IsAttached() const { return m_attached; }
    tag_NERO_ISO_ITEM *ImportedItem() const { return m_importedItem; }
    // Takes ownership of item and frees the one held before.
    void SetImportedItem(tag_NERO_ISO_ITEM *item);
    // Bytes of the local files below (or of this file); imported entries count nothing.
    int64_t FolderSize() const;

    QString Name;
    QString DisplayName;
    QString SourcePath;
    int64_t Size = 0;
    QString TypeName;
    QString DateText;
    // The view's node that shows this folder; opaque to the model.
    void *TreeNode = nullptr;
    bool IsRemoved = false;
    bool IsImported = false;
    bool IsFolder = false;
    int IconIndex = -1;
    QString ImportedPath;

private:
    void LeaveParentList();
    // Everything Assign copies except the children.
    void AssignFields(const TFileInfo &source);
    void FreeImportedItem();

    // Owned: every child is deleted with this entry. Raw pointers because a child leaves the list
    // (Detach) without being freed and may come back later.
    std::vector<TFileInfo *> m_children;
    TFileInfo *m_parent = nullptr;
    // True while this entry is in m_parent's list; only then may the destructor touch m_parent.
    bool m_attached = false;
    // Owned, freed through the recording library.
    tag_NERO_ISO_ITEM *m_importedItem = nullptr;
};

// Where the view gets an icon for an index: a resource of the program or a theme icon name.
struct TIconSource
{
    QString ResourcePath;
    QString ThemeName;
    QString FallbackThemeName;
};

// Type names, icon indexes, size and date texts. Every member may be called from worker threads
// once the one instance was constructed on the main thread; icons themselves are made by the view
// from IconSource on the main thread.
class TFileDetails
{
public:
    // Registers the icon resources and sets the program's default locale to German when it is not,
    // so that type names are German.
    TFileDetails();

    // Fixed indexes: the program's own icons come first, then the folder icon.
    static constexpr int CdIconIndex = 0;
    static constexpr int DvdIconIndex = 1;
    static constexpr int ImportedIconIndex = 2;
    static constexpr int RemovedIconIndex = 3;
    static constexpr int FolderIconIndex = 4;

    int FolderIcon() const { return FolderIconIndex; }
    int CdIcon() const { return CdIconIndex; }
    int DvdIcon() const { return DvdIconIndex; }
    int ImportedIcon() const { return ImportedIconIndex; }
    int RemovedIcon() const { return RemovedIconIndex; }

    static int IconCount();
    static TIconSource IconSource(int index);

    static QString FormatSizeKB(int64_t bytes);
    static QString FormatSizeMB(int64_t bytes);
    static QString FormatTitleDate(int format, int year, int month, int day);
    static QString FormatTitleCounter(int start, int increment, int32_t count, int minLength);

    // Size and modification time (to the second) of a path; 0 and the current time when unknown.
    static int64_t PathSize(const QString &path);
    static QDateTime PathDate(const QString &path);
    // German type name (at most 80 characters), "Dateiordner" for folders, empty when unknown.
    static QString ShellTypeName(const QString &path);
    // Icon index for the path's type, or -1 when the path does not exist.
    static int ShellIconIndex(const QString &path);

    static TFileInfoPtr MakeFileEntry(const QString &path);
    static TFileInfoPtr MakeFolderEntry(const QString &path);

    // Why the source of a file entry cannot be burnt, as a German sentence naming it ("„/dev/zero“
    // ist keine normale Datei, sondern ein Gerät."), or empty for a regular file that can be read.
    // *gone is set when nothing is there any more: the file was deleted or its folder is gone.
    static QString SourceProblem(const QString &path, bool *gone);

    // Brings one local file entry up to date with the disk, or marks it removed.
    static void RefreshEntry(TFileInfo &entry);
    // The opening thread's walk over a freshly read tree. Returns false when stop was raised
    // before the walk ended.
    static bool RefreshTree(TFileInfo &folder, const std::atomic<bool> *stop = nullptr);
};

} // namespace quenda::model
