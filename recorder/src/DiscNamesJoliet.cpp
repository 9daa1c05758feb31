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
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenda::rec {
namespace {

constexpr size_t kMaxNotes = 50;
constexpr size_t kMaxPath = 240; // Joliet path bytes libisofs writes at most
constexpr size_t kNone = SIZE_MAX;
// Characters of the shortest names given when a name must be cut to one or two characters.
constexpr std::u32string_view kCodeChars = U"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The Joliet tree libisofs writes is derived from the node names. Where a name cannot stand in
// Joliet as it is, the node is hidden from Joliet and a twin carrying the Joliet name, hidden
// from ISO 9660/Rock Ridge, takes its place; a twin file shares the original's stream, so its
// data is written once. Below a twin folder every entry is a twin. The tree is walked through
// lists, never by recursion: it may be as deep as the compilation allows.
class JolietFitter
{
public:
    JolietFitter(IsoImage *image, bool relaxed, std::string *error)
        : m_image(image), m_relaxed(relaxed), m_maxChars(relaxed ? 103 : 64), m_error(error)
    {}

    bool Fit()
    {
        Collect();
        Measure();
        if (!m_relaxed && 1 + m_entries[0].leastBytes > kMaxPath) {
            TooDeep();
            return false;
        }
        // Folders still to name: the folder, where its twins go, whether that is the folder
        // itself, and the Joliet path bytes up to it.
        struct Pending
        {
            size_t entry;
            IsoDir *target;
            bool shared;
            size_t used;
        };
        IsoDir *root = iso_image_get_root(m_image);
        std::vector<Pending> pending{{0, root, true, 1}};
        bool ok = true;
        while (ok && !pending.empty()) {
            const Pending item = pending.back();
            pending.pop_back();
            ok = FitDir(item.entry, item.target, item.shared, item.used,
                        [&](size_t entry, IsoDir *target, bool shared, size_t used) {
                            pending.push_back({entry, target, shared, used});
                        });
        }
        if (m_notes > kMaxNotes)
            Log::Note(NERO_TEXT_INFO, "Im Joliet-Dateisystem wurden " + std::to_string(m_notes - kMaxNotes) +
                                          " weitere Namen gekürzt oder angepasst.");
        return ok;
    }

private:
    struct Entry
    {
        Entry(IsoNode *node, size_t parent, bool isDir, std::string name)
            : node(node), parent(parent), isDir(isDir), name(std::move(name))
        {}
        IsoNode *node;
        size_t parent;
        bool isDir;
        std::string name;       // the node's name
        std::u32string clean;   // Joliet's characters only
        size_t want = 0;        // units of the name as it is (at most the longest Joliet name)
        size_t least = 1;       // units of the shortest name that is unique in its folder
        size_t wantBytes = 0;   // path bytes the deepest chain below takes with the names as they are
        size_t leastBytes = 0;  // the same with the shortest names
        size_t keepBytes = 0;   // the same with the shortest folder names and whole file names
        size_t deepest = kNone; // the entry at the end of that chain
        std::vector<size_t> children;
    };
    struct Child
    {
        size_t entry;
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
    static size_t Units(std::u32string_view text)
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
    static size_t Extra(bool isDir) { return isDir ? 0 : 3; }
    static size_t Cost(size_t units, bool isDir) { return 1 + 2 * (units + Extra(isDir)); }
    // Folder names give way before file names do: a file keeps its name while the shortest
    // folder names above it leave room for it.
    static size_t KeepCost(const Entry &entry) { return Cost(entry.isDir ? entry.least : entry.want, entry.isDir); }

    // Every entry, each folder's children behind it.
    void Collect()
    {
        IsoNode *root = reinterpret_cast<IsoNode *>(iso_image_get_root(m_image));
        m_entries.emplace_back(root, kNone, true, std::string());
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (!m_entries[i].isDir)
                continue;
            const std::vector<IsoNode *> nodes = Children(reinterpret_cast<IsoDir *>(m_entries[i].node));
            // Shortest names are codes of kCodeChars, unique among the folder's Joliet names
            // and its nodes' names: room for twice as many as there are children.
            size_t least = 1;
            for (size_t codes = kCodeChars.size(); codes <= 2 * nodes.size(); codes *= kCodeChars.size())
                ++least;
            for (IsoNode *node : nodes) {
                Entry entry(node, i, iso_node_get_type(node) == LIBISO_DIR, iso_node_get_name(node));
                entry.clean = Clean(entry.name);
                entry.least = least;
                entry.want = std::max(std::min(Units(entry.clean), m_maxChars), least);
                m_entries[i].children.push_back(m_entries.size());
                m_entries.push_back(std::move(entry));
            }
        }
    }

    // The deepest chain below every folder, children before their parents.
    void Measure()
    {
        for (size_t i = m_entries.size(); i-- > 1;) {
            const Entry &entry = m_entries[i];
            Entry &parent = m_entries[entry.parent];
            parent.wantBytes = std::max(parent.wantBytes, Cost(entry.want, entry.isDir) + entry.wantBytes);
            parent.keepBytes = std::max(parent.keepBytes, KeepCost(entry) + entry.keepBytes);
            const size_t least = Cost(entry.least, entry.isDir) + entry.leastBytes;
            if (least > parent.leastBytes || parent.deepest == kNone) {
                parent.leastBytes = least;
                parent.deepest = entry.deepest == kNone ? i : entry.deepest;
            }
        }
    }

    // The entry's path; of a very deep one (a message must stay readable) the first and the last
    // few names.
    std::string PathOf(size_t index) const
    {
        constexpr size_t kWhole = 64;
        constexpr size_t kShown = 4;
        std::vector<const std::string *> names;
        for (; index != kNone && index != 0; index = m_entries[index].parent)
            names.push_back(&m_entries[index].name);
        std::string path;
        for (size_t at = names.size(); at-- > 0;) {
            if (names.size() > kWhole && at + 1 == names.size() - kShown) {
                path.append("/…");
                at = kShown - 1;
            }
            path.append("/").append(*names[at]);
        }
        return path;
    }

    void TooDeep() const
    {
        const size_t deepest = m_entries[0].deepest;
        size_t levels = 0;
        for (size_t index = deepest; index != 0; index = m_entries[index].parent)
            ++levels;
        *m_error = "„" + PathOf(deepest) + "“ liegt für das Joliet-Dateisystem zu tief (" + std::to_string(levels) +
                   " Ebenen): selbst wenn jeder Name auf dem Weg dorthin so weit gekürzt würde, wie es in seinem "
                   "Ordner eindeutig bleibt (meist auf ein Zeichen), wäre sein Joliet-Pfad länger als die " +
                   std::to_string(kMaxPath) +
                   " Byte, die Joliet erlaubt. Bitte die Ordner flacher anlegen, ohne Joliet brennen oder „Mehr als "
                   "64 Zeichen für Jolietnamen erlauben“ wählen.";
    }

    // Cuts text to at most limit units, keeping a file's extension where it leaves room.
    static std::u32string Shorten(const std::u32string &text, bool isFile, size_t limit)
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

    // A name unique in the folder within limit units: "Name~2.txt" when the shortened one is
    // taken, a code of kCodeChars where no such name fits.
    static bool Unique(std::u32string *joliet, bool isFile, size_t limit, const std::set<std::u32string> &keys,
                       const std::set<std::string> &nodeNames)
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
                break;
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
        // Codes "0", "1", … "ZZ", …: as many as the folder needs fit into the fewest units.
        const size_t base = kCodeChars.size();
        for (size_t length = 1, count = base; length <= std::min<size_t>(limit, 4); ++length, count *= base) {
            for (size_t number = 0; number < count; ++number) {
                std::u32string candidate(length, U'0');
                for (size_t rest = number, at = length; at-- > 0; rest /= base)
                    candidate[at] = kCodeChars[rest % base];
                if (free(candidate)) {
                    *joliet = candidate;
                    return true;
                }
            }
        }
        return false;
    }

    // How many units an entry's Joliet name may take, used bytes into the path: as much as the
    // deepest chain below leaves when every name there keeps its length; else a share of what
    // the shortest names on the chain leave, in proportion to how much each name would lose
    // (only folder names lose while the files' whole names fit). The rest of the chain can
    // always still be named with its shortest names.
    size_t Limit(const Entry &entry, size_t used) const
    {
        if (m_relaxed)
            return m_maxChars;
        const size_t room = kMaxPath - used;
        const size_t want = Cost(entry.want, entry.isDir) + entry.wantBytes;
        if (want <= room)
            return std::min(m_maxChars, (room - entry.wantBytes - 1) / 2 - Extra(entry.isDir));
        const size_t keep = KeepCost(entry) + entry.keepBytes;
        if (entry.isDir && keep <= room)
            return entry.least + 2 * (entry.want - entry.least) * (room - keep) / (want - keep) / 2;
        const size_t least = Cost(entry.least, entry.isDir) + entry.leastBytes;
        const size_t slack = room - least;
        const size_t own = 2 * (entry.want - entry.least);
        return entry.least + own * slack / (want - least) / 2;
    }

    template <typename Push> bool FitDir(size_t index, IsoDir *target, bool shared, size_t used, const Push &push)
    {
        const Entry &dir = m_entries[index];
        std::vector<Child> children;
        std::set<std::string> nodeNames;
        for (size_t entry : dir.children) {
            children.push_back({entry, {}});
            if (shared)
                nodeNames.insert(m_entries[entry].name);
        }
        std::vector<size_t> limits(children.size());
        for (size_t i = 0; i < children.size(); ++i) {
            const Entry &entry = m_entries[children[i].entry];
            limits[i] = Limit(entry, used);
            children[i].joliet = Shorten(entry.clean, !entry.isDir, limits[i]);
        }
        // Names that need no change keep them; the rest are made unique around them.
        std::set<std::u32string> keys;
        std::vector<bool> placed(children.size(), false);
        for (size_t i = 0; i < children.size(); ++i) {
            Child &child = children[i];
            if (Encode(child.joliet) == m_entries[child.entry].name && keys.insert(Key(child.joliet)).second) {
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
            if (!Unique(&child.joliet, !m_entries[child.entry].isDir, limits[i], keys, nodeNames)) {
                *m_error = "Für „" + PathOf(child.entry) + "“ lässt sich kein eindeutiger Joliet-Name bilden.";
                return false;
            }
            keys.insert(Key(child.joliet));
        }
        for (Child &child : children) {
            if (!Place(child, target, shared, used, push))
                return false;
        }
        return true;
    }

    template <typename Push> bool Place(const Child &child, IsoDir *target, bool shared, size_t used, const Push &push)
    {
        const Entry &entry = m_entries[child.entry];
        const std::string joliet = Encode(child.joliet);
        const size_t childUsed = used + Cost(Units(child.joliet), entry.isDir);
        if (child.shared) {
            if (entry.isDir)
                push(child.entry, reinterpret_cast<IsoDir *>(entry.node), true, childUsed);
            return true;
        }
        if (shared) {
            iso_node_set_hidden(entry.node, iso_node_get_hidden(entry.node) | LIBISO_HIDE_ON_JOLIET);
            Note(child.entry, joliet);
        }
        IsoNode *twin = nullptr;
        int result = 0;
        if (entry.isDir) {
            IsoDir *dir = nullptr;
            result = iso_image_add_new_dir(m_image, target, joliet.c_str(), &dir);
            twin = reinterpret_cast<IsoNode *>(dir);
        } else if (iso_node_get_type(entry.node) == LIBISO_FILE) {
            IsoStream *stream = iso_file_get_stream(reinterpret_cast<IsoFile *>(entry.node));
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
            *m_error = "„" + PathOf(child.entry) +
                       "“ kann nicht ins Joliet-Dateisystem aufgenommen werden: " + Log::IsoErrorText(result) + ".";
            return false;
        }
        iso_node_set_hidden(twin,
                            LIBISO_HIDE_ON_RR | LIBISO_HIDE_ON_1999 | LIBISO_HIDE_ON_HFSPLUS | LIBISO_HIDE_ON_FAT);
        iso_node_set_permissions(twin, iso_node_get_permissions(entry.node));
        iso_node_set_uid(twin, iso_node_get_uid(entry.node));
        iso_node_set_gid(twin, iso_node_get_gid(entry.node));
        iso_node_set_mtime(twin, iso_node_get_mtime(entry.node));
        iso_node_set_atime(twin, iso_node_get_atime(entry.node));
        iso_node_set_ctime(twin, iso_node_get_ctime(entry.node));
        if (!shared && joliet != entry.name)
            Note(child.entry, joliet);
        if (entry.isDir)
            push(child.entry, reinterpret_cast<IsoDir *>(twin), false, childUsed);
        return true;
    }

    void Note(size_t entry, const std::string &joliet)
    {
        if (++m_notes <= kMaxNotes)
            Log::Note(NERO_TEXT_INFO, "Im Joliet-Dateisystem heißt „" + PathOf(entry) + "“ „" + joliet +
                                          "“ (Joliet erlaubt nur kürzere Namen und Pfade und nicht jedes Zeichen).");
    }

    IsoImage *m_image;
    bool m_relaxed;
    size_t m_maxChars;
    std::string *m_error;
    std::vector<Entry> m_entries; // the root first, each entry before its children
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
