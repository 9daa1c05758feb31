// SPDX-License-Identifier: GPL-2.0-or-later
#include "Items.h"

#include "DiscNames.h"
#include "Log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quenda::rec {
namespace {

char *DupOrNull(const char *text)
{
    return text ? strdup(text) : nullptr;
}

bool ValidName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

timespec ToTimespec(const NERO_ITEM_TIME &t)
{
    std::tm tm{};
    tm.tm_sec = t.tm_sec;
    tm.tm_min = t.tm_min;
    tm.tm_hour = t.tm_hour;
    tm.tm_mday = t.tm_mday;
    tm.tm_mon = t.tm_mon;
    tm.tm_year = t.tm_year;
    timespec ts{};
    if (t.tm_year <= 0) {
        ts.tv_sec = std::time(nullptr);
        return ts;
    }
    std::tm guess = tm;
    guess.tm_isdst = -1;
    ts.tv_sec = std::mktime(&guess);
    // In the hour that comes twice when summer time ends, the item's own tm_isdst says which
    // of the two it is. It is trusted only there: a flag that does not fit the date otherwise
    // (a caller that left it 0 in July) would move the time by an hour.
    if ((t.tm_isdst == 0 || t.tm_isdst == 1) && guess.tm_isdst != t.tm_isdst) {
        std::tm other = tm;
        other.tm_isdst = t.tm_isdst;
        time_t alternative = std::mktime(&other);
        if (alternative != -1 && other.tm_isdst == t.tm_isdst && other.tm_hour == t.tm_hour &&
            other.tm_min == t.tm_min && other.tm_mday == t.tm_mday)
            ts.tv_sec = alternative;
    }
    return ts;
}

// realpath() reads every component of every path it is given; the files of one folder share
// the folder's resolution, so only the folders are resolved and each file is one lstat().
class RealPaths
{
public:
    // The absolute path of source without links and its stat; false with errno set.
    bool Resolve(const std::string &source, std::string *real, struct stat *st)
    {
        size_t slash = source.rfind('/');
        std::string base = slash == std::string::npos ? source : source.substr(slash + 1);
        if (base.empty() || base == "." || base == "..")
            return ResolveFully(source, real, st);
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : source.substr(0, slash);
        auto known = m_folders.find(folder);
        if (known == m_folders.end()) {
            Resolved resolved(realpath(folder.c_str(), nullptr));
            if (!resolved)
                return false;
            known = m_folders.emplace(folder, resolved.get()).first;
        }
        *real = known->second == "/" ? "/" + base : known->second + "/" + base;
        if (lstat(real->c_str(), st) != 0)
            return false;
        return S_ISLNK(st->st_mode) ? ResolveFully(*real, real, st) : true;
    }

private:
    struct FreeDeleter
    {
        void operator()(char *text) const { std::free(text); }
    };
    using Resolved = std::unique_ptr<char, FreeDeleter>;

    static bool ResolveFully(const std::string &path, std::string *real, struct stat *st)
    {
        Resolved resolved(realpath(path.c_str(), nullptr));
        if (!resolved)
            return false;
        *real = resolved.get();
        return stat(real->c_str(), st) == 0;
    }

    std::unordered_map<std::string, std::string> m_folders;
};

struct Snapshotter
{
    NeroIsoTrack *track;
    std::string *error;
    // Every item met so far: an item linked twice (a cycle in a caller's sibling or child links,
    // or one item in two folders) is refused instead of being walked for ever.
    std::unordered_set<const NERO_ISO_ITEM *> seen{};
    RealPaths realPaths{};

    // One folder's items being taken, without recursion: a compilation may be nested far deeper
    // than the stack allows.
    struct Frame
    {
        const NERO_ISO_ITEM *next;
        TrackNode *parent;
        std::set<std::string> names{};
    };
    std::vector<Frame> stack{};

    // The disc path of name in the innermost folder, for messages only: kept paths would grow
    // with the square of the depth.
    std::string PathOf(const std::string &name) const
    {
        std::string path;
        for (size_t i = 1; i < stack.size(); ++i)
            path += "/" + stack[i].parent->name;
        return path + "/" + name;
    }

    bool Add(const NERO_ISO_ITEM *first, TrackNode *root)
    {
        stack.push_back({first, root});
        while (!stack.empty()) {
            Frame &top = stack.back();
            const NERO_ISO_ITEM *item = top.next;
            if (!item) {
                RepairNames(top.parent->children);
                stack.pop_back();
                continue;
            }
            top.next = item->nextItem;
            if (!seen.insert(item).second) {
                *error = "Die Zusammenstellung enthält einen Kreisbezug (\"" + PathOf(ItemName(item)) +
                         "\" ist mehrfach verknüpft).";
                return false;
            }
            auto node = std::make_unique<TrackNode>();
            node->name = ItemName(item);
            if (!ValidName(node->name)) {
                *error = "Ungültiger Name in der Zusammenstellung: \"" + PathOf(node->name) + "\".";
                return false;
            }
            if (!top.names.insert(node->name).second) {
                *error = "Der Name \"" + PathOf(node->name) + "\" kommt in der Zusammenstellung doppelt vor.";
                return false;
            }
            node->isDirectory = item->isDirectory != FALSE;
            if (item->importinfo) {
                node->imported = true;
                node->importedLba = static_cast<uint32_t>(item->dataStartSec);
                node->size = item->isDirectory ? 0 : static_cast<uint64_t>(std::max<int64_t>(item->dataLength, 0));
                node->mtime = ToTimespec(item->entryTime);
                track->importedPaths[node.get()] = item->importinfo->path;
                node->importedPath = item->importinfo->path;
                track->importedSessionStart = item->importinfo->sessionStart;
                track->importedMedium = item->importinfo->medium;
                track->hasImported = true;
            } else if (node->isDirectory) {
                node->mtime.tv_sec =
                    item->entryTime.tm_year > 0 ? ToTimespec(item->entryTime).tv_sec : std::time(nullptr);
            } else {
                const char *source = item->longSourceFilePath ? item->longSourceFilePath : item->sourceFilePath;
                if (!source || !*source) {
                    *error = "Für \"" + PathOf(node->name) + "\" ist keine Quelldatei angegeben.";
                    return false;
                }
                struct stat st
                {};
                if (!realPaths.Resolve(source, &node->sourcePath, &st)) {
                    *error = "Die Datei \"" + std::string(source) +
                             "\" kann nicht gelesen werden: " + Log::ErrnoText(errno) + ".";
                    return false;
                }
                if (!S_ISREG(st.st_mode)) {
                    *error = Log::NotRegularText(source, st.st_mode);
                    return false;
                }
                node->size = static_cast<uint64_t>(st.st_size);
                node->mtime = st.st_mtim;
                node->device = st.st_dev;
                node->inode = st.st_ino;
                node->changed = st.st_ctim;
                node->owner = st.st_uid;
                node->group = st.st_gid;
            }
            TrackNode *added = node.get();
            top.parent->children.push_back(std::move(node));
            // Its items are taken before the next sibling's, as the caller ordered them.
            if (added->isDirectory)
                stack.push_back({item->subDirFirstItem, added});
        }
        return true;
    }
};

} // namespace

NERO_ISO_ITEM *NewItem(size_t size)
{
    size = std::max(size, sizeof(NERO_ISO_ITEM));
    auto *item = static_cast<NERO_ISO_ITEM *>(std::calloc(1, size));
    if (item)
        item->itemSize = static_cast<int>(size);
    return item;
}

void FreeItem(NERO_ISO_ITEM *item)
{
    if (!item)
        return;
    std::free(item->longFileName);
    std::free(item->longSourceFilePath);
    delete item->importinfo;
    std::free(item);
}

void FreeItemTree(NERO_ISO_ITEM *item)
{
    // Without recursion: a caller's tree may be nested far deeper than the stack allows. A
    // folder's items join the pending list, so each item is freed once its own links are read.
    std::vector<NERO_ISO_ITEM *> pending;
    if (item)
        pending.push_back(item);
    while (!pending.empty()) {
        NERO_ISO_ITEM *next = pending.back();
        pending.pop_back();
        if (next->nextItem)
            pending.push_back(next->nextItem);
        if (next->subDirFirstItem)
            pending.push_back(next->subDirFirstItem);
        FreeItem(next);
    }
}

NERO_ISO_ITEM *CopyItem(const NERO_ISO_ITEM *item)
{
    if (!item)
        return nullptr;
    // Items are at least our size; a larger itemSize is copied whole, within reason.
    size_t size = sizeof(NERO_ISO_ITEM);
    if (item->itemSize > static_cast<int>(size) && item->itemSize <= 65536)
        size = static_cast<size_t>(item->itemSize);
    auto *copy = static_cast<NERO_ISO_ITEM *>(std::malloc(size));
    if (!copy)
        return nullptr;
    std::memcpy(copy, item, size);
    copy->itemSize = static_cast<int>(size);
    copy->subDirFirstItem = nullptr;
    copy->nextItem = nullptr;
    copy->longFileName = DupOrNull(item->longFileName);
    copy->longSourceFilePath = DupOrNull(item->longSourceFilePath);
    copy->importinfo = item->importinfo ? new NeroImportInfo(*item->importinfo) : nullptr;
    return copy;
}

std::string ItemName(const NERO_ISO_ITEM *item)
{
    if (item->longFileName)
        return item->longFileName;
    return std::string(item->fileName, strnlen(item->fileName, sizeof item->fileName));
}

bool SnapshotTree(const NERO_ISO_ITEM *first, NeroIsoTrack *track, std::string *error)
{
    track->root.isDirectory = true;
    track->root.mtime.tv_sec = std::time(nullptr);
    Snapshotter snapshotter{track, error};
    return snapshotter.Add(first, &track->root);
}

} // namespace quenda::rec
