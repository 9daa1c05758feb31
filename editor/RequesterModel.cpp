// SPDX-License-Identifier: GPL-2.0-or-later
#include "RequesterModel.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QLocale>

namespace quenda::editor {

const QList<TRequesterFileType> &RequesterFileTypes()
{
    // The list is built once, on the first call, and every later call returns the same object.
    // Entry 0 has no extensions, so it lets every file pass. ".mp4" appears under both audio and
    // video, so either type shows such files.
    static const QList<TRequesterFileType> types = {
        {QStringLiteral("Alle Dateien (*.*)"), {}},
        {QStringLiteral("Audiodateien (*.wave;*.wav;*.mp4;*.mp3;*.cda;*.aiff;*.aif)"),
         {".mp3", ".wave", ".wav", ".mp4", ".cda", ".aiff", ".aif"}},
        {QStringLiteral("Bilder (*.wmf;*.tif;*.tga;*.png;*.pcx;*.ljp;*.jpg;*.jpeg;*.jfif;*.ico;*.gif;*.bmp)"),
         {".wmf", ".tif", ".tga", ".png", ".pcx", ".ljp", ".jpg", ".jpeg", ".jfif", ".ico", ".gif", ".bmp"}},
        {QStringLiteral("DVD-Video Dateien (*.vob;*.ifo;*.bup)"), {".vob", ".ifo", ".bup"}},
        {QStringLiteral("MS Office Dokumente (*.xls;*.ppt;*.doc)"), {".xls", ".ppt", ".doc"}},
        {QStringLiteral("Textdokumente (*.txt;*.pdf)"), {".txt", ".pdf"}},
        {QStringLiteral("Videodateien (*.mpg;*.mpeg;*.mp4;*.mov;*.avi)"), {".mpg", ".mpeg", ".mp4", ".mov", ".avi"}},
    };
    return types;
}

bool FileMatchesType(const QString &fileName, const TRequesterFileType &type)
{
    if (type.Extensions.isEmpty())
        return true;
    // The last dot decides the extension, so "a.tar.gz" is checked as ".gz" and ".bashrc" as
    // ".bashrc". A name without any dot, such as "README", fails every type except entry 0.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    // The match is case-sensitive, so "photo.JPG" fails the picture type, whose list holds only
    // ".jpg".
    return type.Extensions.contains(fileName.mid(dot), Qt::CaseSensitive);
}

TRequesterListModel::TRequesterListModel(QFileSystemModel *source, QObject *parent)
    : QSortFilterProxyModel(parent), m_fileSystem(source)
{
    setSourceModel(source);
    // German collation, ignoring letter case, with numeric mode, so "Track2" sorts before
    // "Track10".
    m_collator.setLocale(QLocale(QLocale::German, QLocale::Germany));
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_collator.setNumericMode(true);
    // QFileSystemModel fills its rows in the background, and a dynamic proxy re-filters and
    // re-sorts rows as they arrive.
    setDynamicSortFilter(true);
}

void TRequesterListModel::SetChosenFileType(int index)
{
    // An index outside the list, such as -1 from a cleared combo box, is ignored and the earlier
    // choice stays.
    if (index >= 0 && index < RequesterFileTypes().size())
        m_chosenType = index;
}

void TRequesterListModel::ActivateChosenFileType()
{
    // Activating an unchanged type does nothing, so opening a folder does not re-filter the whole
    // listing each time.
    if (m_activeType == m_chosenType)
        return;
    m_activeType = m_chosenType;
    invalidateFilter();
}

bool TRequesterListModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = m_fileSystem->index(sourceRow, 0, sourceParent);
    // Folders pass whatever the type, so the user can always move through the tree.
    if (m_fileSystem->isDir(index))
        return true;
    // m_activeType only ever takes a value from m_chosenType, which SetChosenFileType keeps in
    // range, so at() stays inside the list.
    return FileMatchesType(m_fileSystem->fileName(index), RequesterFileTypes().at(m_activeType));
}

bool TRequesterListModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Folders before files, as a file manager lists them; ties fall back to the name.
    const QModelIndex l = left.siblingAtColumn(0);
    // Both rows are read through their first-column index, whatever column is being sorted.
    const QModelIndex r = right.siblingAtColumn(0);
    const bool leftDir = m_fileSystem->isDir(l);
    const bool rightDir = m_fileSystem->isDir(r);
    if (leftDir != rightDir)
        return leftDir;
    int result = 0;
    switch (left.column()) {
    case 1:
        // Two folders get no size comparison: result stays 0 and the order falls to the name.
        if (!leftDir) {
            const qint64 a = m_fileSystem->size(l);
            const qint64 b = m_fileSystem->size(r);
            result = a < b ? -1 : (a > b ? 1 : 0);
        }
        break;
    case 2:
        result = m_collator.compare(m_fileSystem->type(l), m_fileSystem->type(r));
        break;
    case 3: {
        const QDateTime a = m_fileSystem->lastModified(l);
        const QDateTime b = m_fileSystem->lastModified(r);
        // Only operator< is used, in both directions. Equal or both-invalid times give 0.
        result = a < b ? -1 : (b < a ? 1 : 0);
        break;
    }
    // Column 0, and any other column, orders by name alone.
    default:
        break;
    }
    if (result == 0)
        result = m_collator.compare(m_fileSystem->fileName(l), m_fileSystem->fileName(r));
    if (result == 0)
        result = m_fileSystem->fileName(l).compare(m_fileSystem->fileName(r));
    return result < 0;
}

} // namespace quenda::editor
