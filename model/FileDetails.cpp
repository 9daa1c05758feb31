// SPDX-License-Identifier: GPL-2.0-or-later
#include "DiskTitle.h"
#include "FileInfo.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>

// Resources of a static library must be registered by name, outside any namespace.
static void InitModelResources()
{
    Q_INIT_RESOURCE(model);
}

namespace quenda::model {

namespace {

const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
const QString DateFormat = QStringLiteral("dd.MM.yyyy");
constexpr int MaxTypeNameLength = 80;

// One list of icon sources for the whole program. Workers add MIME icons while the main thread
// may read them, hence the lock.
class IconTable
{
public:
    IconTable()
    {
        for (const char *name : {"ResCDIcon", "ResDVDIcon", "ResImportedFileIcon", "ResDeletedFileIcon"}) {
            TIconSource source;
            source.ResourcePath = QStringLiteral(":/quenda/model/icons/%1.svg").arg(QLatin1String(name));
            m_sources.append(source);
        }
        m_sources.append(TIconSource{QString(), QStringLiteral("folder"), QStringLiteral("inode-directory")});
        m_byName.insert(QStringLiteral("folder"), TFileDetails::FolderIconIndex);
        m_byName.insert(QStringLiteral("inode-directory"), TFileDetails::FolderIconIndex);
    }

    int IndexOf(const QString &themeName, const QString &fallbackName)
    {
        QMutexLocker lock(&m_mutex);
        const auto found = m_byName.constFind(themeName);
        if (found != m_byName.constEnd())
            return *found;
        const int index = static_cast<int>(m_sources.size());
        m_sources.append(TIconSource{QString(), themeName, fallbackName});
        m_byName.insert(themeName, index);
        return index;
    }

    int Count()
    {
        QMutexLocker lock(&m_mutex);
        return static_cast<int>(m_sources.size());
    }

    TIconSource Source(int index)
    {
        QMutexLocker lock(&m_mutex);
        return index >= 0 && index < m_sources.size() ? m_sources.at(index) : TIconSource{};
    }

private:
    QMutex m_mutex;
    QList<TIconSource> m_sources;
    QHash<QString, int> m_byName;
};

IconTable &Icons()
{
    static IconTable table;
    return table;
}

QString GroupThousands(uint64_t value)
{
    QString digits = QString::number(value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return digits;
}

} // namespace

QString FormatDateText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    if (value.time() == QTime(0, 0))
        return value.toString(DateFormat);
    return value.toString(DateTimeFormat);
}

QDateTime ParseDateText(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDateTime value = QDateTime::fromString(trimmed, DateTimeFormat);
    if (value.isValid())
        return value;
    const QDate date = QDate::fromString(trimmed, DateFormat);
    if (date.isValid())
        return date.startOfDay();
    value = QDateTime::fromString(trimmed, Qt::ISODate);
    if (value.isValid())
        return value.toLocalTime();
    return QDateTime();
}

TFileDetails::TFileDetails()
{
    InitModelResources();
    Icons();
    if (QLocale().language() != QLocale::German)
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

int TFileDetails::IconCount()
{
    return Icons().Count();
}

TIconSource TFileDetails::IconSource(int index)
{
    return Icons().Source(index);
}

QString TFileDetails::FormatSizeKB(int64_t bytes)
{
    const uint64_t value = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    const uint64_t kilobytes = value / 1024 + (value % 1024 != 0 ? 1 : 0);
    return GroupThousands(kilobytes) + QStringLiteral(" KB");
}

QString TFileDetails::FormatSizeMB(int64_t bytes)
{
    constexpr uint64_t Mebibyte = 1024 * 1024;
    const uint64_t value = bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
    uint64_t megabytes = value / Mebibyte;
    const uint64_t rest = value % Mebibyte;
    // Round half to even, exactly, without going through floating point.
    if (rest * 2 > Mebibyte || (rest * 2 == Mebibyte && megabytes % 2 == 1))
        ++megabytes;
    return QString::number(megabytes);
}

QString TFileDetails::FormatTitleDate(int format, int year, int month, int day)
{
    return quenda::model::FormatTitleDate(format, year, month, day);
}

QString TFileDetails::FormatTitleCounter(int start, int increment, int32_t count, int minLength)
{
    return quenda::model::FormatTitleCounter(start, increment, count, minLength);
}

int64_t TFileDetails::PathSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir() ? info.size() : 0;
}

QDateTime TFileDetails::PathDate(const QString &path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return QDateTime::currentDateTime().addMSecs(-QTime::currentTime().msec());
    return modified.addMSecs(-modified.time().msec());
}

QString TFileDetails::ShellTypeName(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QString();
    if (info.isDir())
        return QStringLiteral("Dateiordner");
    const QMimeDatabase database;
    return database.mimeTypeForFile(info).comment().left(MaxTypeNameLength);
}

int TFileDetails::ShellIconIndex(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return -1;
    if (info.isDir())
        return FolderIconIndex;
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(info);
    return Icons().IndexOf(type.iconName(), type.genericIconName());
}

TFileInfoPtr TFileDetails::MakeFileEntry(const QString &path)
{
    const QFileInfo info(path);
    return TFileInfo::CreateFileEntry(info.fileName(), ShellIconIndex(path), PathDate(path), ShellTypeName(path),
                                      PathSize(path), path);
}

TFileInfoPtr TFileDetails::MakeFolderEntry(const QString &path)
{
    return TFileInfo::CreateFolderEntry(QFileInfo(path).fileName(), PathDate(path));
}

void TFileDetails::RefreshEntry(TFileInfo &entry)
{
    if (entry.IsFolder || entry.IsImported)
        return;
    const QFileInfo info(entry.SourcePath);
    if (!entry.SourcePath.isEmpty() && info.exists() && !info.isDir()) {
        entry.Size = PathSize(entry.SourcePath);
        entry.TypeName = ShellTypeName(entry.SourcePath);
        entry.DateText = FormatDateText(PathDate(entry.SourcePath));
        entry.IconIndex = ShellIconIndex(entry.SourcePath);
        entry.IsRemoved = false;
        entry.DisplayName = entry.Name;
    } else {
        entry.MarkRemoved();
    }
}

bool TFileDetails::RefreshTree(TFileInfo &folder, const std::atomic<bool> *stop)
{
    for (TFileInfo *child : folder.Children()) {
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        if (child->IsFolder) {
            if (!RefreshTree(*child, stop))
                return false;
        } else {
            RefreshEntry(*child);
        }
    }
    return true;
}

} // namespace quenda::model
