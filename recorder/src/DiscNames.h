// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Names as the disc's file systems carry them, shared by ISO 9660 tracks and the UDF/ISO bridge:
// names that are not UTF-8 made valid and unique, a Joliet tree that holds every entry, and the
// old tree a continued session takes its entries from.

#include "TrackTree.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// libisofs's IsoImage, IsoNode and IsoWriteOpts; its header is included where burn_source is
// settled.
struct Iso_Image;
struct Iso_Node;
struct iso_write_opts;

namespace quenda::rec {

bool ValidUtf8(std::string_view text);
// The name for a log line: bytes that are not UTF-8 shown as \xE4.
std::string ReadableName(std::string_view raw);
// Gives each child whose name is not valid UTF-8 a valid one (its bytes read as Windows-1252,
// the likeliest source of such names), unique in the folder; the old bytes go to givenName.
void RepairNames(std::vector<std::unique_ptr<TrackNode>> &children);
// Logs, for the caller of a burn, which given name became which disc name.
void NoteRepairedName(const TrackNode &node, const std::string &discPath);

// The libisofs write options every ISO 9660 session of the library uses: level 3, Rock Ridge
// (deep folders kept where they are), Joliet as asked.
void ConfigureIsoOptions(iso_write_opts *opts, const TrackOptions &options);

// Makes the Joliet tree of a finished libisofs tree hold every entry: names Joliet cannot carry
// (too long, characters outside its set, paths over 240 bytes) get a shortened Joliet-only
// twin, unique in its folder, that refers to the same data; the ISO 9660/Rock Ridge tree keeps
// the real names. Each renaming is noted for the caller. False with a German *error naming an
// entry that no Joliet name can hold.
bool FitJolietTree(Iso_Image *image, const TrackOptions &options, std::string *error);

struct IsoNodeUnref
{
    void operator()(Iso_Node *node) const;
};
using IsoNodePtr = std::unique_ptr<Iso_Node, IsoNodeUnref>;

// The imported tree of a continued session, taken apart for the new session's tree: every node
// by its path ("/folder/name"), and the root's children detached from the root. The new tree
// takes references of its own to what it keeps; freeing detached frees the rest.
struct OldIsoTree
{
    std::map<std::string, Iso_Node *> nodes;
    std::vector<IsoNodePtr> detached;
};
OldIsoTree DetachOldTree(Iso_Image *image);

} // namespace quenda::rec
