// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>
#include <QStringList>

class QFileSystemModel;

namespace quenda::editor {

// One entry of the requester's file-type list.
struct TRequesterFileType
{
    QString Caption;
    QStringList Extensions; // with the dot; empty: every file
};

// The seven file types, in the order of the list.
const QList<TRequesterFileType> &RequesterFileTypes();

// True when a file of that name passes the type: its extension (with the dot) equals one of the
// type's extensions, letter case included.
bool FileMatchesType(const QString &fileName, const TRequesterFileType &type);

// The file list's view of the file system: folders always, files of the active type only,
// sorted the way the list is set to sort. The type chosen by the user becomes active only
// when a folder is opened, so choosing a type leaves the listing shown as it is.
class TRequesterListModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TRequesterListModel(QFileSystemModel *source, QObject *parent = nullptr);

    QFileSystemModel *FileSystem() const { return m_fileSystem; }

    void SetChosenFileType(int index);
    int ChosenFileType() const { return m_chosenType; }
    int ActiveFileType() const { return m_activeType; }
    // Called when a folder is opened: the chosen type starts to filter.
    void ActivateChosenFileType();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    QFileSystemModel *m_fileSystem;
    QCollator m_collator;
    int m_chosenType = 0;
    int m_activeType = 0;
};

} // namespace quenda::editor
