// SPDX-License-Identifier: GPL-2.0-or-later
#include "TempFile.h"

#include "Log.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quenda::rec {

namespace {

constexpr const char *kMarker = ".quenda-";
constexpr size_t kSuffixLength = 6;

std::string BaseOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Prefix(const std::string &target)
{
    return FolderOf(target) + "/." + BaseOf(target) + kMarker;
}

std::string RandomSuffix()
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof letters - 2);
    std::string suffix;
    for (size_t i = 0; i < kSuffixLength; ++i)
        suffix += letters[pick(generator)];
    return suffix;
}

// ".NAME.quenda-XXXXXX", as every version has named its temporary files.
bool IsTempName(const char *name)
{
    if (name[0] != '.')
        return false;
    const char *marker = std::strstr(name, kMarker);
    if (!marker)
        return false;
    while (const char *next = std::strstr(marker + 1, kMarker))
        marker = next;
    const char *suffix = marker + std::strlen(kMarker);
    if (std::strlen(suffix) != kSuffixLength || marker == name)
        return false;
    for (const char *c = suffix; *c; ++c) {
        if (!std::isalnum(static_cast<unsigned char>(*c)))
            return false;
    }
    return true;
}

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file systems that have no unnamed files say so in different ways.
bool NoUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

} // namespace

std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool TempFile::Create(const std::string &target, std::string *error)
{
    Discard();
    const std::string folder = FolderOf(target);
    RemoveStale(folder);
    // Unnamed, the file vanishes with its process however that ends; it gets a name only at the
    // end. Linking it in goes through /proc.
    int fd = -1;
    if (access("/proc/self/fd", X_OK) == 0) {
        fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (fd < 0 && !NoUnnamedFiles(errno)) {
            *error = Log::ErrnoText(errno) + ".";
            return false;
        }
    }
    if (fd >= 0) {
        fchmod(fd, 0644);
        // Held for the short time the file has a name before it takes the target's.
        flock(fd, LOCK_EX);
        m_fd = fd;
        return true;
    }
    // A named file, locked for its life: whoever finds it unlocked knows its writer is gone.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string pattern = Prefix(target) + "XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            *error = Log::ErrnoText(errno) + ".";
            return false;
        }
        flock(fd, LOCK_EX);
        // Another writer's cleaning may have taken the file before the lock was ours.
        struct stat mine
        {};
        struct stat named
        {};
        if (fstat(fd, &mine) == 0 && lstat(name.data(), &named) == 0 && SameFile(mine, named)) {
            fchmod(fd, 0644);
            m_fd = fd;
            m_name = name.data();
            return true;
        }
        ::close(fd);
    }
    *error = "es lässt sich keine temporäre Datei anlegen.";
    return false;
}

bool TempFile::Commit(const std::string &target)
{
    if (fsync(m_fd) != 0) {
        const int saved = errno;
        Discard();
        errno = saved;
        return false;
    }
    if (m_name.empty()) {
        // linkat cannot replace a file: the name comes first, the rename then replaces the target.
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; attempt < 100 && m_name.empty(); ++attempt) {
            std::string name = Prefix(target) + RandomSuffix();
            if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_name = name;
            else if (errno != EEXIST)
                break;
        }
        if (m_name.empty()) {
            const int saved = errno;
            Discard();
            errno = saved;
            return false;
        }
    }
    if (rename(m_name.c_str(), target.c_str()) != 0) {
        const int saved = errno;
        Discard();
        errno = saved;
        return false;
    }
    m_name.clear(); // the target's now
    ::close(m_fd);
    m_fd = -1;
    const int dir = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        ::close(dir);
    }
    return true;
}

void TempFile::Discard()
{
    if (!m_name.empty())
        unlink(m_name.c_str());
    m_name.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int TempFile::RemoveStale(const std::string &folder)
{
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    DIR *listing = fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return 0;
    }
    int removed = 0;
    while (dirent *entry = readdir(listing)) {
        if (!IsTempName(entry->d_name))
            continue;
        const int fd = openat(dir, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat opened
        {};
        struct stat named
        {};
        // Only the user's own files, and only while nobody holds them: a live writer keeps its lock.
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named) && unlinkat(dir, entry->d_name, 0) == 0) {
            ++removed;
            Log::Info("Eine verwaiste temporäre Datei eines abgebrochenen Schreibvorgangs wurde entfernt: \"" + folder +
                      "/" + entry->d_name + "\" (" + std::to_string(opened.st_size) + " Bytes).");
        }
        ::close(fd);
    }
    closedir(listing);
    return removed;
}

} // namespace quenda::rec
