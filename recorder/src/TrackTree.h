// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quenda::rec {

// A track's own snapshot of the compilation: what the image writers read. Taken when the
// track is created, so the caller's NERO_ISO_ITEMs may change or go while the track lives.
struct TrackNode
{
    std::string name;      // UTF-8, as the user named it (or as repaired, see givenName)
    std::string givenName; // the caller's bytes when they were not valid UTF-8; empty otherwise
    bool isDirectory = false;
    std::string sourcePath;   // absolute path of a local file; empty for folders and imported entries
    uint64_t size = 0;        // bytes; for local files the size when the snapshot was taken
    timespec mtime{};         // modification time written to the disc
    bool imported = false;    // refers to data of an earlier session
    uint32_t importedLba = 0; // first block of an imported file's data
    std::string importedPath; // its path in the session it was imported from
    // Local files: which file it is (one file added twice is stored once), and its owner.
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    timespec changed{}; // local files: the change time when the snapshot was taken (zero: unknown)
    std::vector<std::unique_ptr<TrackNode>> children;

    TrackNode() = default;
    TrackNode(TrackNode &&) noexcept = default;
    TrackNode &operator=(TrackNode &&) noexcept = default;
    // Taken apart level by level: the members' own destructors would recurse once per level.
    ~TrackNode()
    {
        std::vector<std::unique_ptr<TrackNode>> pending = std::move(children);
        while (!pending.empty()) {
            std::unique_ptr<TrackNode> last = std::move(pending.back());
            pending.pop_back();
            for (auto &child : last->children)
                pending.push_back(std::move(child));
            last->children.clear();
        }
    }
};

// Visits every node below root depth first in child order, without recursion (a compilation
// may be nested far deeper than the stack allows). visit(node, path, depth) gets the node's path
// ("/a/b", one buffer for the whole walk) and its depth (1 for the root's children); a false
// return ends the walk, and ForEachNode returns false.
template <typename Visit> bool ForEachNode(const TrackNode &root, Visit &&visit)
{
    struct Frame
    {
        const TrackNode *folder;
        size_t next;
        size_t pathLength;
    };
    std::string path;
    std::vector<Frame> stack{{&root, 0, 0}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next == top.folder->children.size()) {
            stack.pop_back();
            continue;
        }
        const TrackNode &node = *top.folder->children[top.next++];
        path.resize(top.pathLength);
        path += '/';
        path += node.name;
        if (!visit(node, static_cast<const std::string &>(path), stack.size()))
            return false;
        if (node.isDirectory && !node.children.empty())
            stack.push_back({&node, 0, path.size()});
    }
    return true;
}

struct TrackOptions
{
    std::string volumeName;
    bool iso = true; // ISO 9660 level 3 with Rock Ridge
    bool joliet = false;
    bool relaxJoliet = false; // long Joliet names and paths
    bool mode2 = false;
    bool udf = false; // UDF 2.01 (with iso: the UDF/ISO bridge)
};

// Levels of the deepest entry below root (0: no entries).
inline size_t TreeDepth(const TrackNode &root)
{
    size_t deepest = 0;
    ForEachNode(root, [&deepest](const TrackNode &, const std::string &, size_t depth) {
        deepest = std::max(deepest, depth);
        return true;
    });
    return deepest;
}

} // namespace quenda::rec
