// SPDX-License-Identifier: GPL-2.0-or-later
#include "DiskTitle.h"
#include "FileInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

// Resources of a static library must be registered by name, outside any namespace.
static void InitModelResources()
{
    // Registers the resource file built as "model", so that the ":/quenda/model/icons/" paths
    // resolve; the TFileDetails constructor calls this before the icon table is used.
    Q_INIT_RESOURCE(model);
}

namespace quenda::model {

namespace {

// Also the parse format: SplitOwnDateText tells the two forms apart by length alone, 19 characters
// here against 10 for DateFormat.
const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy HH:mm:ss");
const QString DateFormat = QStringLiteral("dd.MM.yyyy");
// The longest MIME type description ShellTypeName keeps; longer texts are cut at this character
// count.
constexpr int MaxTypeNameLength = 80;

// One list of icon sources for the whole program. Workers add MIME icons while the main thread
// may read them, hence the lock.
class IconTable
{
public:
    IconTable()
    {
        // The four resource icons take indexes 0 to 3 in this order, and the folder source
        // appended next takes index 4. The lookups of "folder" and "inode-directory" return
        // FolderIconIndex, so that constant has to name slot 4.
        for (const char *name : {"ResCDIcon", "ResDVDIcon", "ResImportedFileIcon", "ResDeletedFileIcon"}) {
            TIconSource source;
            source.ResourcePath = QStringLiteral(":/quenda/model/icons/%1.svg").arg(QLatin1String(name));
            m_sources.append(source);
        }
        m_sources.append(TIconSource{QString(), QStringLiteral("folder"), QStringLiteral("inode-directory")});
        m_byName.insert(QStringLiteral("folder"), TFileDetails::FolderIconIndex);
        m_byName.insert(QStringLiteral("inode-directory"), TFileDetails::FolderIconIndex);
    }

    // Keyed by theme name alone: a name already known returns its index even if fallbackName
    // differs now. Lookup and append sit under one lock, so two workers asking for the same new
    // name get the same index, and the list holds it once.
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

    // Returns a copy taken under the lock; an index outside the list, such as -1 for a missing
    // path, gives an empty source.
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

// A function-local static is built once, and C++ makes that first construction thread-safe; the
// TFileDetails constructor calls this, so the table is built at that point.
IconTable &Icons()
{
    static IconTable table;
    return table;
}

// Inserts a dot every three digits from the right. For 1234567 the loop inserts at 4 and then at
// 1, giving "1.234.567". The loop stops at 0, so 123456 becomes "123.456" with no leading dot.
QString GroupThousands(uint64_t value)
{
    QString digits = QString::number(value);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char('.'));
    return digits;
}

} // namespace

// Writes "dd.MM.yyyy", or "dd.MM.yyyy HH:mm:ss" when the time is not exactly midnight;
// milliseconds are never shown, and an invalid value gives an empty text.
QString FormatDateText(const QDateTime &value)
{
    if (!value.isValid())
        return QString();
    const QDate date = value.date();
    const QTime time = value.time();
    const bool dateOnly = time == QTime(0, 0);
    const int year = date.year();
    // Four digits cannot hold a negative or a five-digit year, so such years go through Qt's
    // formatter.
    if (year < 0 || year > 9999)
        return value.toString(dateOnly ? DateFormat : DateTimeFormat);
    // Every added file gets one of these texts: digits by hand, not QDateTime's format parser.
    QString text(dateOnly ? DateFormat.size() : DateTimeFormat.size(), Qt::Uninitialized);
    QChar *out = text.data();
    // Writes number right to left as a fixed count of digits with leading zeros, so put(5, 2)
    // gives "05", then moves out past them.
    const auto put = [&out](int number, int digits) {
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            out[i] = QLatin1Char(static_cast<char>('0' + number % 10));
        out += digits;
    };
    const auto sep = [&out](char c) { *out++ = QLatin1Char(c); };
    put(date.day(), 2);
    sep('.');
    put(date.month(), 2);
    sep('.');
    put(year, 4);
    if (!dateOnly) {
        sep(' ');
        put(time.hour(), 2);
        sep(':');
        put(time.minute(), 2);
        sep(':');
        put(time.second(), 2);
    }
    return text;
}

namespace {

// A wall-clock time of this time zone. Qt gives an invalid value for one that falls into a
// daylight-saving gap; a file written in another zone may well hold one, so take the first whole
// minute after it that exists (gaps last at most a day).
QDateTime LenientLocal(const QDate &date, const QTime &time)
{
    const QDateTime value(date, time);
    // A valid value needs no search, and an invalid date or time is not a gap, so both are
    // returned unchanged.
    if (value.isValid() || !date.isValid() || !time.isValid())
        return value;
    // Minutes are stepped in UTC, which has no gaps, and each step is read back as local wall
    // time. The seconds are dropped, so 02:30:45 in a gap that ends at 03:00 becomes 03:00:00.
    const QDateTime wall(date, QTime(time.hour(), time.minute()), Qt::UTC);
    // 26 hours of minutes covers a gap of up to a day with margin; if no valid minute is found,
    // the invalid value is returned.
    for (int minutes = 1; minutes <= 26 * 60; ++minutes) {
        const QDateTime next = wall.addSecs(60 * minutes);
        const QDateTime candidate(next.date(), next.time());
        if (candidate.isValid())
            return candidate;
    }
    return value;
}

bool SplitOwnDateText(const QString &text, QDate *date, QTime *time)
{
    const QString trimmed = text.trimmed();
    // A 10-character text is a date alone and gets midnight, the same value FormatDateText prints
    // without a time.
    if (trimmed.size() == DateFormat.size()) {
        *date = QDate::fromString(trimmed, DateFormat);
        *time = QTime(0, 0);
        return date->isValid();
    }
    // Otherwise exactly 19 characters with a space at position 10 are needed; date and time are
    // parsed separately and both must be valid. The outputs may be written even when false is
    // returned.
    if (trimmed.size() != DateTimeFormat.size() || trimmed.at(DateFormat.size()) != QLatin1Char(' '))
        return false;
    *date = QDate::fromString(trimmed.left(DateFormat.size()), DateFormat);
    *time = QTime::fromString(trimmed.mid(DateFormat.size() + 1), QStringLiteral("HH:mm:ss"));
    return date->isValid() && time->isValid();
}

} // namespace

// True for both forms FormatDateText writes for years 0 to 9999, after trimming.
bool IsOwnDateText(const QString &text)
{
    QDate date;
    QTime time;
    return SplitOwnDateText(text, &date, &time);
}

// Tries the program's own form first and then ISO 8601; an invalid QDateTime means neither
// matched.
QDateTime ParseDateText(const QString &text)
{
    QDate date;
    QTime time;
    if (SplitOwnDateText(text, &date, &time))
        return LenientLocal(date, time);
    const QString trimmed = text.trimmed();
    const QDateTime value = QDateTime::fromString(trimmed, Qt::ISODate);
    // A text with an offset or "Z" is turned into local time here; a local ISO text that lies
    // outside a gap also parses in this step.
    if (value.isValid())
        return value.toLocalTime();
    // ISO 8601 without an offset is local time, which may lie in a gap too; read its wall-clock
    // fields as UTC (a text with an offset of its own does not parse with a "Z" added).
    const QDateTime wall = QDateTime::fromString(trimmed + QLatin1Char('Z'), Qt::ISODate);
    if (wall.isValid())
        return LenientLocal(wall.date(), wall.time());
    return QDateTime();
}

TFileDetails::TFileDetails()
{
    InitModelResources();
    Icons();
    // Only the language is checked, so any German locale is kept; otherwise the default becomes
    // German for Germany, which every later default QLocale then uses.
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
    // Rounds up to whole kilobytes of 1024 bytes: 1025 bytes give "2 KB" and 1536000 give "1.500
    // KB"; zero and negative sizes give "0 KB".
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
    // Zero for a missing path and for a directory.
    return info.exists() && !info.isDir() ? info.size() : 0;
}

QDateTime TFileDetails::PathDate(const QString &path)
{
    // Milliseconds are cut to whole seconds, the precision of the date text.
    const QDateTime modified = QFileInfo(path).lastModified();
    // A path without a modification time gets the current time, also without milliseconds.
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
    // The MIME description cut to MaxTypeNameLength characters; a directory gets a fixed text and
    // a missing path an empty one.
    return database.mimeTypeForFile(info).comment().left(MaxTypeNameLength);
}

int TFileDetails::ShellIconIndex(const QString &path)
{
    const QFileInfo info(path);
    // Gives -1 for a missing path and FolderIconIndex for a directory. Otherwise the MIME icon
    // name is added to the shared table if it is new, so the returned index stays valid for
    // IconSource.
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
    // The name is the last path component; the icon, date, type and size come from the helpers
    // above.
    return TFileInfo::CreateFileEntry(info.fileName(), ShellIconIndex(path), PathDate(path), ShellTypeName(path),
                                      PathSize(path), path);
}

TFileInfoPtr TFileDetails::MakeFolderEntry(const QString &path)
{
    // Only the name and the date are passed on for a folder.
    return TFileInfo::CreateFolderEntry(QFileInfo(path).fileName(), PathDate(path));
}

// Returns an empty text when the path is a regular file the process may read, otherwise a German
// message; *gone is set only when the path does not exist.
QString TFileDetails::SourceProblem(const QString &path, bool *gone)
{
    *gone = false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {};
    // An empty encoded path is treated as missing without calling stat.
    const bool found = !native.isEmpty() && stat(native.constData(), &info) == 0;
    if (found && S_ISREG(info.st_mode) && access(native.constData(), R_OK) == 0)
        return QString();
    // errno is taken at once, before any Qt call can change it. It holds stat's error when found
    // is false, and access's error for a regular file that cannot be read.
    const int error = errno;
    const QString quoted = QStringLiteral("„%1“").arg(path);
    if (!found) {
        struct stat link
        {};
        // A link whose target is missing: stat fails with ENOENT or ENOTDIR, but lstat finds the
        // link itself. It is reported with its target, and *gone stays false.
        if ((error == ENOENT || error == ENOTDIR) && !native.isEmpty() && lstat(native.constData(), &link) == 0 &&
            S_ISLNK(link.st_mode))
            return QStringLiteral("%1 ist ein Verweis auf „%2“, das es nicht gibt.")
                .arg(quoted, QFile::symLinkTarget(path));
        // An empty path counts as ENOENT, so it is reported as deleted.
        switch (native.isEmpty() ? ENOENT : error) {
        case ENOENT:
        case ENOTDIR:
            *gone = true;
            return QStringLiteral("%1 ist gelöscht worden.").arg(quoted);
        case ELOOP:
            return QStringLiteral("%1 ist ein Verweis, der auf sich selbst zeigt (über eine Schleife von "
                                  "Verweisen).")
                .arg(quoted);
        case EACCES:
            return QStringLiteral("%1 kann nicht gelesen werden: keine Berechtigung für einen der Ordner darüber.")
                .arg(quoted);
        case ENAMETOOLONG:
            return QStringLiteral("%1 kann nicht gelesen werden: der Pfad ist zu lang.").arg(quoted);
        default:
            return QStringLiteral("%1 kann nicht gelesen werden (Systemfehler %2).")
                .arg(quoted, QString::number(error));
        }
    }
    // From here on the path exists but is not a readable regular file.
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("%1 ist ein Ordner, keine Datei.").arg(quoted);
    if (!S_ISREG(info.st_mode)) {
        const QString kind = S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? QStringLiteral("ein Gerät")
                             : S_ISFIFO(info.st_mode)                       ? QStringLiteral("eine Pipe (FIFO)")
                             : S_ISSOCK(info.st_mode)                       ? QStringLiteral("ein Socket")
                                                                            : QStringLiteral("eine besondere Datei");
        return QStringLiteral("%1 ist keine normale Datei, sondern %2.").arg(quoted, kind);
    }
    // A regular file that access refused: permission errors get their own text, any other error is
    // shown by its number.
    return error == EACCES || error == EPERM
               ? QStringLiteral("%1 kann nicht gelesen werden: keine Berechtigung.").arg(quoted)
               : QStringLiteral("%1 kann nicht gelesen werden (Systemfehler %2).").arg(quoted, QString::number(error));
}

void TFileDetails::RefreshEntry(TFileInfo &entry)
{
    // Folders and imported entries have no source file to read again and are left as they are.
    if (entry.IsFolder || entry.IsImported)
        return;
    const QFileInfo info(entry.SourcePath);
    // Only an existing source that is not a directory is read again; an empty, missing or
    // directory path marks the entry removed.
    if (!entry.SourcePath.isEmpty() && info.exists() && !info.isDir()) {
        entry.Size = PathSize(entry.SourcePath);
        entry.TypeName = ShellTypeName(entry.SourcePath);
        entry.DateText = FormatDateText(PathDate(entry.SourcePath));
        entry.IconIndex = ShellIconIndex(entry.SourcePath);
        entry.IsRemoved = false;
        // Clearing the removed state also sets DisplayName back to Name.
        entry.DisplayName = entry.Name;
    } else {
        entry.MarkRemoved();
    }
}

// Refreshes every file below folder, but not the folders themselves. Returns false as soon as stop
// is set, leaving the tree partly refreshed, and true when every entry was visited.
bool TFileDetails::RefreshTree(TFileInfo &folder, const std::atomic<bool> *stop)
{
    // Depth first in child order, from an explicit list: a read tree may be far deeper than the stack.
    std::vector<TFileInfo *> pending;
    // Children go in reversed, so pop_back yields them in their own order: A, B, C is stored as C,
    // B, A and A comes out first. A folder's children are pushed the same way in its place, so
    // they come before its later siblings.
    pending.insert(pending.end(), folder.Children().rbegin(), folder.Children().rend());
    while (!pending.empty()) {
        // Checked before each entry; a relaxed load is enough for a flag that only asks the walk
        // to stop.
        if (stop && stop->load(std::memory_order_relaxed))
            return false;
        TFileInfo *entry = pending.back();
        pending.pop_back();
        if (entry->IsFolder)
            pending.insert(pending.end(), entry->Children().rbegin(), entry->Children().rend());
        else
            RefreshEntry(*entry);
    }
    return true;
}

} // namespace quenda::model
