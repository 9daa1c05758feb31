// SPDX-License-Identifier: GPL-2.0-or-later
#include "ImportFilesThread.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringBuilder>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace quenda::editor {

using model::TFileDetails;
using model::TFileInfo;

namespace {

TImportFilesThread::PathHook g_pathHook;

using FileId = std::pair<dev_t, ino_t>;

struct DirCloser
{
    void operator()(DIR *dir) const { closedir(dir); }
};

// Type name and icon are looked up once per extension; most folders hold many files of few kinds.
struct TypeInfo
{
    QString TypeName;
    int IconIndex = -1;
};

class Walker
{
public:
    Walker(const std::atomic<bool> &stop, int &unreadable) : m_stop(stop), m_unreadable(unreadable) {}

    void AddTopLevel(const QString &path, TFileInfo *target)
    {
        const QByteArray encoded = QFile::encodeName(path);
        struct stat info;
        if (stat(encoded.constData(), &info) != 0)
            return;
        const QString name = QFileInfo(path).fileName();
        if (S_ISDIR(info.st_mode)) {
            m_roots.push_back(QFileInfo(path).canonicalFilePath());
            AddDirectory(encoded, name, info, target);
        } else if (S_ISREG(info.st_mode)) {
            AddFile(encoded, name, info, target);
        }
    }

private:
    // A name of a folder with what lstat said of it (ok false when it could not say).
    struct Child
    {
        QByteArray name;
        struct stat info;
        bool ok;
    };

    struct Level
    {
        QByteArray path;
        QString sourcePath; // path, decoded once for all the folder's files
        TFileInfo *folder;
        FileId id;
        std::vector<Child> children;
        size_t next = 0;
    };

    static QDateTime Modified(const struct stat &info) { return QDateTime::fromSecsSinceEpoch(info.st_mtim.tv_sec); }

    // Names and their lstat, relative to the open folder: the kernel does not walk the whole
    // path again for every entry.
    bool ReadChildren(const QByteArray &path, std::vector<Child> *children)
    {
        std::unique_ptr<DIR, DirCloser> dir(opendir(path.constData()));
        if (!dir) {
            ++m_unreadable;
            return false;
        }
        const int fd = dirfd(dir.get());
        while (const dirent *entry = readdir(dir.get())) {
            // A huge folder takes a while; the caller sees the stop right after.
            if (m_stop.load(std::memory_order_relaxed))
                break;
            const char *name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            Child child{QByteArray(name), {}, false};
            child.ok = fstatat(fd, name, &child.info, AT_SYMLINK_NOFOLLOW) == 0;
            children->push_back(std::move(child));
        }
        return true;
    }

    // Plain ASCII reads the same in every locale; only other names need the codec and its check.
    static bool IsAscii(const QByteArray &bytes)
    {
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        }
        return true;
    }

    void AddFile(const QByteArray &path, const QString &name, const struct stat &info, TFileInfo *parent)
    {
        AddFile(QFile::decodeName(path), name, info, parent);
    }

    void AddFile(const QString &sourcePath, const QString &name, const struct stat &info, TFileInfo *parent)
    {
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
        auto found = m_types.find(extension);
        if (found == m_types.end())
            found = m_types.insert(extension,
                                   {TFileDetails::ShellTypeName(sourcePath), TFileDetails::ShellIconIndex(sourcePath)});
        parent->AddChild(TFileInfo::CreateFileEntry(name, found->IconIndex, Modified(info), found->TypeName,
                                                    static_cast<int64_t>(info.st_size), sourcePath));
    }

    // A link to a folder is followed unless it leads back into a folder being added.
    bool LeadsBack(const QByteArray &path, const FileId &id) const
    {
        for (const Level &level : m_levels) {
            if (level.id == id)
                return true;
        }
        const QString target = QFileInfo(QFile::decodeName(path)).canonicalFilePath();
        for (const QString &root : m_roots) {
            if (target == root || target.startsWith(root + QLatin1Char('/')) || root == QLatin1String("/"))
                return true;
        }
        return false;
    }

    void AddDirectory(const QByteArray &path, const QString &name, const struct stat &info, TFileInfo *parent)
    {
        Level top{path, QFile::decodeName(path), nullptr, {info.st_dev, info.st_ino}, {}};
        if (!ReadChildren(path, &top.children))
            return;
        top.folder = parent->AddChild(TFileInfo::CreateFolderEntry(name, Modified(info)));
        m_levels.push_back(std::move(top));
        // An explicit stack: folder chains may be deeper than the thread's stack allows.
        while (!m_levels.empty()) {
            if (m_stop.load(std::memory_order_relaxed))
                return;
            Level &level = m_levels.back();
            if (level.next >= level.children.size()) {
                m_levels.pop_back();
                continue;
            }
            const Child &child = level.children[level.next++];
            const QByteArray &childName = child.name;
            const bool ascii = IsAscii(childName);
            const QString decoded = ascii ? QString::fromLatin1(childName) : QFile::decodeName(childName);
            // A name that does not survive decoding could never be read again under its new spelling.
            if (!ascii && QFile::encodeName(decoded) != childName) {
                ++m_unreadable;
                continue;
            }
            if (!child.ok)
                continue;
            struct stat childInfo = child.info;
            if (S_ISREG(childInfo.st_mode)) {
                // Built to its exact length: every file keeps this text.
                AddFile(QString(level.sourcePath % QLatin1Char('/') % decoded), decoded, childInfo, level.folder);
                continue;
            }
            const QByteArray childPath = level.path + '/' + childName;
            if (S_ISLNK(childInfo.st_mode)) {
                if (stat(childPath.constData(), &childInfo) != 0)
                    continue;
                if (S_ISDIR(childInfo.st_mode) && LeadsBack(childPath, {childInfo.st_dev, childInfo.st_ino}))
                    continue;
                if (S_ISREG(childInfo.st_mode)) {
                    const QString target = QFileInfo(QFile::decodeName(childPath)).canonicalFilePath();
                    AddFile(QFile::encodeName(target), decoded, childInfo, level.folder);
                    continue;
                }
            }
            if (S_ISDIR(childInfo.st_mode)) {
                Level sub{childPath,
                          level.sourcePath % QLatin1Char('/') % decoded,
                          nullptr,
                          {childInfo.st_dev, childInfo.st_ino},
                          {}};
                if (!ReadChildren(childPath, &sub.children))
                    continue;
                // level may move when the stack grows; take the folder first.
                TFileInfo *folder = level.folder;
                sub.folder = folder->AddChild(TFileInfo::CreateFolderEntry(decoded, Modified(childInfo)));
                m_levels.push_back(std::move(sub));
            }
            // FIFOs, sockets and devices have no content to put on a disc.
        }
    }

    const std::atomic<bool> &m_stop;
    int &m_unreadable;
    std::vector<Level> m_levels;
    std::vector<QString> m_roots;
    QHash<QString, TypeInfo> m_types;
};

} // namespace

TImportFilesThread::TImportFilesThread(QStringList paths, TFileInfo *target, QObject *parent)
    : QThread(parent), m_paths(std::move(paths)), m_target(target)
{}

TImportFilesThread::~TImportFilesThread()
{
    Stop();
    wait();
}

void TImportFilesThread::SetPathHook(PathHook hook)
{
    g_pathHook = std::move(hook);
}

void TImportFilesThread::run()
{
    Walker walker(m_stop, m_unreadable);
    for (const QString &path : m_paths) {
        if (m_stop.load())
            return;
        walker.AddTopLevel(path, m_target);
        if (g_pathHook)
            g_pathHook(m_stop);
    }
}

} // namespace quenda::editor
