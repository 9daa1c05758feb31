// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "FileInfo.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QStringList>
#include <unordered_map>
#include <vector>

class QMimeData;

namespace quenda::editor {

// The icon of an icon index of TFileDetails, made once per index (main thread only).
QIcon EntryIcon(int iconIndex);

enum class TDragSource
{
    List,
    Tree
};

// The editor frame decides what a drop or an edit in its views does.
class IEntryViewHandler
{
public:
    virtual ~IEntryViewHandler() = default;
    virtual bool CanDropEntries(TDragSource source, bool onTree, const model::TFileInfoList &entries,
                                const model::TFileInfo *target) const = 0;
    virtual void DropEntries(TDragSource source, bool onTree, const model::TFileInfoList &entries,
                             model::TFileInfo *target) = 0;
    // A caption edit was committed; true when the entry took the text.
    virtual bool EntryEdited(model::TFileInfo *entry, const QString &text, bool inTree) = 0;
};

// Entries dragged inside this program; foreign data or data of another process decodes to nothing.
QMimeData *EncodeEntries(TDragSource source, const model::TFileInfoList &entries);
bool DecodeEntries(const QMimeData *data, TDragSource *source, model::TFileInfoList *entries);

// The rows of the list: a copy of the shown folder's child list taken at each refill, so painting
// never reads a child list that a worker is extending.
class TBurnListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TBurnListModel(IEntryViewHandler &handler, QObject *parent = nullptr);

    // Logical columns (0 Name .. 4 Geändert) shown in this order, with their captions.
    void Refill(model::TFileInfoList rows, std::vector<int> logicalColumns, QStringList captions);
    model::TFileInfo *Entry(int row) const;
    int RowOf(const model::TFileInfo *entry) const;
    const model::TFileInfoList &Rows() const { return m_rows; }
    int LogicalColumn(int section) const;
    const std::vector<int> &LogicalColumns() const { return m_columns; }
    void RefreshRow(int row);
    // Holds no entry any more: the compilation is about to be freed while views may still paint.
    void Release();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    model::TFileInfo *DropTarget(int row, const QModelIndex &parent) const;

    IEntryViewHandler &m_handler;
    model::TFileInfoList m_rows;
    std::vector<int> m_columns{0, 1, 2, 3, 4};
    QStringList m_captions;
};

// Folders only, each level sorted by its text, whatever the list's sort. Child lists are read when
// a level is first asked for and kept until Reset, which every change of the folders calls.
class TBurnTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    TBurnTreeModel(model::TFileInfo *root, IEntryViewHandler &handler, QObject *parent = nullptr);

    void Reset();
    // Shows nothing any more: the compilation is about to be freed while views may still paint.
    void Release();
    // Reads the folder's child list now, so that views never read it later (a worker fills it).
    void Prime(const model::TFileInfo *folder) const { ChildFolders(folder); }
    QModelIndex IndexOf(const model::TFileInfo *folder) const;
    model::TFileInfo *Folder(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    const std::vector<model::TFileInfo *> &ChildFolders(const model::TFileInfo *folder) const;
    int RowOf(const model::TFileInfo *folder) const;

    model::TFileInfo *m_root;
    IEntryViewHandler &m_handler;
    mutable std::unordered_map<const model::TFileInfo *, std::vector<model::TFileInfo *>> m_children;
    mutable std::unordered_map<const model::TFileInfo *, int> m_rowOf;
};

} // namespace quenda::editor
