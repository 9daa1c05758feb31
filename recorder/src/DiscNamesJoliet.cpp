// SPDX-License-Identifier: GPL-2.0-or-later
// A Joliet tree that holds every entry: Joliet-only twins for names Joliet cannot carry.
#include "DiscNames.h"
#include "DiscNamesPrivate.h"

// No libburn here: libisofs supplies struct burn_source.
// clang-format off
#ifndef LIBISOFS_WITHOUT_LIBBURN
#define LIBISOFS_WITHOUT_LIBBURN 1
#endif
#include <cstdint>
#include <sys/types.h>
#include <libisofs/libisofs.h>
// clang-format on

#include "Log.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quenda::rec {
namespace {

constexpr size_t kMaxNotes = 50;

// The Joliet tree libisofs writes is derived from the node names. Where a name cannot stand in
// Joliet as it is, the node is hidden from Joliet and a twin carrying the Joliet name, hidden
// from ISO 9660/Rock Ridge, takes its place; a twin file shares the original's stream, so its
// data is written once. Below a twin folder every entry is a twin.
class JolietFitter
{
public:
    JolietFitter(IsoImage *image, bool relaxed, std::string *error)
        : m_image(image), m_relaxed(relaxed), m_maxChars(relaxed ? 103 : 64), m_error(error)
    {}

    bool Fit()
    {
        IsoDir *root = iso_image_get_root(m_image);
        Measure(reinterpret_cast<IsoNode *>(root));
        std::string path;
        const bool ok = FitDir(root, root, true, path, 1);
        if (m_notes > kMaxNotes)
            Log::Note(NERO_TEXT_INFO, "Im Joliet-Dateisystem wurden " + std::to_string(m_notes - kMaxNotes) +
                                          " weitere Namen gekürzt oder angepasst.");
        return ok;
    }

private:
    struct Need
    {
        size_t bytes = 0;  // Joliet path bytes the deepest chain below the node takes
        size_t levels = 0; // entries on that chain
    };
    struct Child
    {
        IsoNode *node;
        std::string name; // the node's name
        bool isDir;
        std::u32string clean; // Joliet's characters only
        std::u32string joliet;
        bool shared = false;
    };

    static std::vector<IsoNode *> Children(IsoDir *dir)
    {
        std::vector<IsoNode *> nodes;
        IsoDirIter *iter = nullptr;
        if (iso_dir_get_children(dir, &iter) < 0)
            return nodes;
        IsoNode *node = nullptr;
        while (iso_dir_iter_next(iter, &node) == 1) {
            if (!(iso_node_get_hidden(node) & LIBISO_HIDE_ON_JOLIET))
                nodes.push_back(node);
        }
        iso_dir_iter_free(iter);
        return nodes;
    }

    // UTF-16 units a character takes; outside the BMP only when UTF-16 is allowed.
    size_t Units(std::u32string_view text) const
    {
        size_t units = 0;
        for (char32_t c : text)
            units += c > 0xFFFF ? 2 : 1;
        return units;
    }

    std::u32string Clean(const std::string &name) const
    {
        std::u32string text = Decode(name);
        for (char32_t &c : text) {
            if (c < 0x20 || c == U'*' || c == U'/' || c == U':' || c == U';' || c == U'?' || c == U'\\' ||
                (c > 0xFFFF && !m_relaxed))
                c = U'_';
        }
        return text;
    }

    // libisofs counts a file with its dot and version: a few units of margin.
    static size_t Cost(size_t units, bool isDir) { return 1 + 2 * (units + (isDir ? 0 : 3)); }

    Need Measure(IsoNode *node)
    {
        Need need;
        if (iso_node_get_type(node) != LIBISO_DIR)
            return need;
        for (IsoNode *child : Children(reinterpret_cast<IsoDir *>(node))) {
            const bool isDir = iso_node_get_type(child) == LIBISO_DIR;
            const Need below = Measure(child);
            const size_t units = std::min(Units(Clean(iso_node_get_name(child))), m_maxChars);
            const size_t bytes = Cost(units, isDir) + below.bytes;
            if (bytes > need.bytes)
                need = {bytes, below.levels + 1};
        }
        m_needs[node] = need;
        return need;
    }

    // Cuts text to at most limit units, keeping a file's extension where it leaves room.
    std::u32string Shorten(const std::u32string &text, bool isFile, size_t limit) const
    {
        if (Units(text) <= limit)
            return text;
        std::u32string stem = text;
        std::u32string extension;
        const size_t dot = text.rfind(U'.');
        if (isFile && dot != std::u32string::npos && dot > 0 && Units(text.substr(dot)) + 1 <= limit / 2 + 1) {
            stem = text.substr(0, dot);
            extension = text.substr(dot);
        }
        const size_t room = limit - std::min(limit, Units(extension));
        while (!stem.empty() && Units(stem) > room)
            stem.pop_back();
        return stem + extension;
    }

    static std::u32string Key(const std::u32string &text)
    {
        // Windows compares Joliet names without case.
        std::u32string key = text;
        for (char32_t &c : key) {
            if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
                c += 0x20;
        }
        return key;
    }

    // A name unique in the folder: "Name~2.txt" when the shortened one is taken.
    bool Unique(std::u32string *joliet, bool isFile, size_t limit, const std::set<std::u32string> &keys,
                const std::set<std::string> &nodeNames) const
    {
        auto free = [&](const std::u32string &candidate) {
            return !keys.count(Key(candidate)) && !nodeNames.count(Encode(candidate));
        };
        if (!joliet->empty() && free(*joliet))
            return true;
        std::u32string stem = *joliet;
        std::u32string extension;
        const size_t dot = joliet->rfind(U'.');
        if (isFile && dot != std::u32string::npos && dot > 0) {
            stem = joliet->substr(0, dot);
            extension = joliet->substr(dot);
        }
        for (int number = 1; number < 100000; ++number) {
            std::u32string suffix;
            for (char c : "~" + std::to_string(number))
                suffix.push_back(char32_t(c));
            std::u32string ext = extension;
            while (Units(ext) + Units(suffix) + 1 > limit && !ext.empty())
                ext.pop_back();
            if (Units(ext) + Units(suffix) + 1 > limit)
                return false;
            std::u32string base = stem;
            while (!base.empty() && Units(base) + Units(suffix) + Units(ext) > limit)
                base.pop_back();
            if (base.empty())
                base.assign(1, U'_');
            std::u32string candidate = base;
            candidate.append(suffix).append(ext);
            if (free(candidate)) {
                *joliet = candidate;
                return true;
            }
        }
        return false;
    }

    // How many units a child's Joliet name may take so that its deepest descendant still fits
    // into 240 bytes: a long chain shares the cut over all its names. Names are cut to it, and a
    // name made unique may grow up to it.
    size_t Limit(const Child &child, size_t used) const
    {
        const size_t natural = std::min(Units(child.clean), m_maxChars);
        if (m_relaxed)
            return m_maxChars;
        const auto found = m_needs.find(child.node);
        const Need below = found == m_needs.end() ? Need{} : found->second;
        const size_t extra = child.isDir ? 0 : 3;
        if (used + Cost(natural, child.isDir) + below.bytes <= 240) // as long as the path leaves room
            return std::min(m_maxChars, (240 - used - below.bytes - 1) / 2 - extra);
        const size_t levels = below.levels + 1;
        if (used + 3 * levels + 2 * extra > 240)
            return 0;
        const size_t room = (240 - used - levels) / 2; // units for every name on the chain
        const size_t chain = natural + extra + (below.bytes - below.levels) / 2;
        size_t limit = (natural + extra) * room / std::max<size_t>(chain, 1);
        limit = limit > extra ? limit - extra : 0;
        limit = std::max(limit, std::min<size_t>(natural, 8));
        // Never more than the entry itself can take at this depth.
        const size_t own = (240 - used - 1) / 2;
        return std::min(limit, own > extra ? own - extra : 0);
    }

    // path: one buffer for the whole walk (a copy per level would take memory in the square of
    // the depth); Place extends it for the child and restores it.
    bool FitDir(IsoDir *dir, IsoDir *target, bool shared, std::string &path, size_t used)
    {
        std::vector<Child> children;
        std::set<std::string> nodeNames;
        for (IsoNode *node : Children(dir)) {
            Child child{node, iso_node_get_name(node), iso_node_get_type(node) == LIBISO_DIR, {}, {}};
            child.clean = Clean(child.name);
            children.push_back(std::move(child));
            if (shared)
                nodeNames.insert(children.back().name);
        }
        std::vector<size_t> limits(children.size());
        for (size_t i = 0; i < children.size(); ++i) {
            limits[i] = Limit(children[i], used);
            if (limits[i] == 0) {
                *m_error = "„" + path + "/" + children[i].name +
                           "“ liegt für das Joliet-Dateisystem zu tief: auch mit den kürzesten Namen wäre sein Pfad "
                           "länger als 240 Byte. Bitte die Ordner flacher anlegen oder die Joliet-Beschränkungen "
                           "lockern.";
                return false;
            }
            children[i].joliet = Shorten(children[i].clean, !children[i].isDir, limits[i]);
        }
        // Names that need no change keep them; the rest are made unique around them.
        std::set<std::u32string> keys;
        std::vector<bool> placed(children.size(), false);
        for (size_t i = 0; i < children.size(); ++i) {
            Child &child = children[i];
            if (Encode(child.joliet) == child.name && keys.insert(Key(child.joliet)).second) {
                placed[i] = true;
                child.shared = shared;
            }
        }
        if (!shared)
            nodeNames.clear();
        for (size_t i = 0; i < children.size(); ++i) {
            if (placed[i])
                continue;
            Child &child = children[i];
            if (!Unique(&child.joliet, !child.isDir, limits[i], keys, nodeNames)) {
                *m_error = "Für „" + path + "/" + child.name + "“ lässt sich kein eindeutiger Joliet-Name bilden.";
                return false;
            }
            keys.insert(Key(child.joliet));
        }
        for (Child &child : children) {
            if (!Place(child, target, shared, path, used))
                return false;
        }
        return true;
    }

    bool Place(Child &child, IsoDir *target, bool shared, std::string &path, size_t used)
    {
        const size_t parentLength = path.size();
        path += "/" + child.name;
        const bool placed = PlaceAt(child, target, shared, path, used);
        path.resize(parentLength);
        return placed;
    }

    bool PlaceAt(Child &child, IsoDir *target, bool shared, std::string &childPath, size_t used)
    {
        const std::string joliet = Encode(child.joliet);
        const size_t childUsed = used + Cost(Units(child.joliet), child.isDir);
        if (child.shared) {
            return !child.isDir || FitDir(reinterpret_cast<IsoDir *>(child.node),
                                          reinterpret_cast<IsoDir *>(child.node), true, childPath, childUsed);
        }
        if (shared) {
            iso_node_set_hidden(child.node, iso_node_get_hidden(child.node) | LIBISO_HIDE_ON_JOLIET);
            Note(childPath, joliet);
        }
        IsoNode *twin = nullptr;
        int result = 0;
        if (child.isDir) {
            IsoDir *dir = nullptr;
            result = iso_image_add_new_dir(m_image, target, joliet.c_str(), &dir);
            twin = reinterpret_cast<IsoNode *>(dir);
        } else if (iso_node_get_type(child.node) == LIBISO_FILE) {
            IsoStream *stream = iso_file_get_stream(reinterpret_cast<IsoFile *>(child.node));
            iso_stream_ref(stream);
            IsoFile *file = nullptr;
            result = iso_image_add_new_file(m_image, target, joliet.c_str(), stream, &file);
            if (result < 0)
                iso_stream_unref(stream);
            twin = reinterpret_cast<IsoNode *>(file);
        } else {
            return true; // nothing else is written by this library
        }
        if (result < 0) {
            *m_error = "„" + childPath +
                       "“ kann nicht ins Joliet-Dateisystem aufgenommen werden: " + Log::IsoErrorText(result) + ".";
            return false;
        }
        iso_node_set_hidden(twin,
                            LIBISO_HIDE_ON_RR | LIBISO_HIDE_ON_1999 | LIBISO_HIDE_ON_HFSPLUS | LIBISO_HIDE_ON_FAT);
        iso_node_set_permissions(twin, iso_node_get_permissions(child.node));
        iso_node_set_uid(twin, iso_node_get_uid(child.node));
        iso_node_set_gid(twin, iso_node_get_gid(child.node));
        iso_node_set_mtime(twin, iso_node_get_mtime(child.node));
        iso_node_set_atime(twin, iso_node_get_atime(child.node));
        iso_node_set_ctime(twin, iso_node_get_ctime(child.node));
        if (!shared && joliet != child.name)
            Note(childPath, joliet);
        return !child.isDir || FitDir(reinterpret_cast<IsoDir *>(child.node), reinterpret_cast<IsoDir *>(twin), false,
                                      childPath, childUsed);
    }

    void Note(const std::string &path, const std::string &joliet)
    {
        if (++m_notes <= kMaxNotes)
            Log::Note(NERO_TEXT_INFO, "Im Joliet-Dateisystem heißt „" + path + "“ „" + joliet +
                                          "“ (Joliet erlaubt nur kürzere Namen und Pfade und nicht jedes Zeichen).");
    }

    IsoImage *m_image;
    bool m_relaxed;
    size_t m_maxChars;
    std::string *m_error;
    std::map<IsoNode *, Need> m_needs;
    size_t m_notes = 0;
};

} // namespace

bool FitJolietTree(IsoImage *image, const TrackOptions &options, std::string *error)
{
    if (!options.joliet)
        return true;
    JolietFitter fitter(image, options.relaxJoliet, error);
    return fitter.Fit();
}

} // namespace quenda::rec
