// SPDX-License-Identifier: GPL-2.0-or-later
#include "DiscNames.h"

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
#include <cstdio>
#include <map>
#include <set>
#include <unordered_set>

namespace quenda::rec {
namespace {

// Length of the valid UTF-8 sequence at text[i], 0 when the byte there starts none.
size_t Utf8Sequence(std::string_view text, size_t i, char32_t *codePoint)
{
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 9;
    if (extra == 9 || i + extra >= text.size())
        return 0;
    char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (cc & 0x3F);
    }
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) ||
        (extra == 3 && cp < 0x10000))
        return 0;
    *codePoint = cp;
    return extra + 1;
}

void AppendUtf8(std::string *out, char32_t cp)
{
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        out->push_back(char(0xC0 | cp >> 6));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | cp >> 12));
        out->push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | cp >> 18));
        out->push_back(char(0x80 | (cp >> 12 & 0x3F)));
        out->push_back(char(0x80 | (cp >> 6 & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

std::u32string Decode(std::string_view utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        const size_t n = Utf8Sequence(utf8, i, &cp);
        out.push_back(n ? cp : U'_');
        i += n ? n : 1;
    }
    return out;
}

std::string Encode(std::u32string_view text)
{
    std::string out;
    for (char32_t cp : text)
        AppendUtf8(&out, cp);
    return out;
}

// Windows-1252 for a byte that is not part of valid UTF-8: what Windows and old Linux systems
// wrote. The five bytes it leaves undefined become "_".
char32_t FromWindows1252(unsigned char byte)
{
    static const char32_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    return high[byte - 0x80] ? high[byte - 0x80] : U'_';
}

// "Name.ext" -> {"Name", ".ext"}; folders and names without a usable extension keep it all.
std::pair<std::string, std::string> SplitExtension(const std::string &name, bool isFile)
{
    const size_t dot = name.rfind('.');
    if (!isFile || dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {name, std::string()};
    return {name.substr(0, dot), name.substr(dot)};
}

constexpr size_t kMaxNotes = 50;

} // namespace

bool ValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const size_t n = Utf8Sequence(text, i, &cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string ReadableName(std::string_view raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size();) {
        char32_t cp = 0;
        const size_t n = Utf8Sequence(raw, i, &cp);
        if (n) {
            out.append(raw.substr(i, n));
            i += n;
            continue;
        }
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(raw[i]));
        out += escaped;
        ++i;
    }
    return out;
}

void RepairNames(std::vector<std::unique_ptr<TrackNode>> &children)
{
    std::set<std::string> taken;
    for (const auto &child : children) {
        if (ValidUtf8(child->name))
            taken.insert(child->name);
    }
    for (auto &child : children) {
        if (ValidUtf8(child->name))
            continue;
        std::string repaired;
        const std::string &raw = child->name;
        for (size_t i = 0; i < raw.size();) {
            char32_t cp = 0;
            const size_t n = Utf8Sequence(raw, i, &cp);
            AppendUtf8(&repaired, n ? cp : FromWindows1252(static_cast<unsigned char>(raw[i])));
            i += n ? n : 1;
        }
        // A repaired name may meet a valid one or another repaired one: number it like a copy.
        auto [stem, extension] = SplitExtension(repaired, !child->isDirectory);
        std::string candidate = repaired;
        for (int number = 2; taken.count(candidate); ++number)
            candidate = stem + " (" + std::to_string(number) + ")" + extension;
        taken.insert(candidate);
        child->givenName = child->name;
        child->name = candidate;
    }
}

void NoteRepairedName(const TrackNode &node, const std::string &discPath)
{
    if (node.givenName.empty())
        return;
    Log::Note(NERO_TEXT_INFO, "Der Name „" + ReadableName(node.givenName) +
                                  "“ ist kein gültiges UTF-8; auf dem Datenträger heißt der Eintrag „" + discPath +
                                  "“.");
}

void ConfigureIsoOptions(IsoWriteOpts *opts, const TrackOptions &options)
{
    iso_write_opts_set_iso_level(opts, 3);
    iso_write_opts_set_rockridge(opts, 1);
    // Rock Ridge carries the real tree: deep folders stay where they are instead of being moved
    // to rr_moved, which readers ignoring the relocation entries (GRUB among them) do not follow.
    iso_write_opts_set_allow_deep_paths(opts, 1);
    iso_write_opts_set_joliet(opts, options.joliet ? 1 : 0);
    if (options.joliet && options.relaxJoliet) {
        iso_write_opts_set_joliet_long_names(opts, 1);
        iso_write_opts_set_joliet_longer_paths(opts, 1);
        iso_write_opts_set_joliet_utf16(opts, 1);
    }
    iso_write_opts_set_relaxed_vol_atts(opts, 1);
    iso_write_opts_set_replace_timestamps(opts, 0);
    iso_write_opts_set_dir_rec_mtime(opts, options.joliet ? 3 : 1);
    // libisofs' ring buffer between its generator thread and the reader, in blocks (4 MiB). Both
    // ends run in this process: a larger ring gains nothing and takes the data out of the cache.
    iso_write_opts_set_fifo_size(opts, 2048);
}

namespace {

// The Joliet tree libisofs writes is derived from the node names. Where a name cannot stand in
// Joliet as it is, the node is hidden from Joliet and a twin carrying the Joliet name, hidden
// from ISO 9660/Rock Ridge, takes its place; a twin file shares the original's stream, so its
// data is written once. Below a twin folder every entry is a twin.
class JolietFitter
{
public:
    JolietFitter(IsoImage *image, bool relaxed, std::string *error)
        : image_(image), relaxed_(relaxed), maxChars_(relaxed ? 103 : 64), error_(error)
    {}

    bool Fit()
    {
        IsoDir *root = iso_image_get_root(image_);
        Measure(reinterpret_cast<IsoNode *>(root));
        const bool ok = FitDir(root, root, true, "", 1);
        if (notes_ > kMaxNotes)
            Log::Note(NERO_TEXT_INFO, "Im Joliet-Dateisystem wurden " + std::to_string(notes_ - kMaxNotes) +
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
                (c > 0xFFFF && !relaxed_))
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
            const size_t units = std::min(Units(Clean(iso_node_get_name(child))), maxChars_);
            const size_t bytes = Cost(units, isDir) + below.bytes;
            if (bytes > need.bytes)
                need = {bytes, below.levels + 1};
        }
        needs_[node] = need;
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
        const size_t natural = std::min(Units(child.clean), maxChars_);
        if (relaxed_)
            return maxChars_;
        const auto found = needs_.find(child.node);
        const Need below = found == needs_.end() ? Need{} : found->second;
        const size_t extra = child.isDir ? 0 : 3;
        if (used + Cost(natural, child.isDir) + below.bytes <= 240) // as long as the path leaves room
            return std::min(maxChars_, (240 - used - below.bytes - 1) / 2 - extra);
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

    bool FitDir(IsoDir *dir, IsoDir *target, bool shared, const std::string &path, size_t used)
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
                *error_ = "„" + path + "/" + children[i].name +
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
                *error_ = "Für „" + path + "/" + child.name + "“ lässt sich kein eindeutiger Joliet-Name bilden.";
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

    bool Place(Child &child, IsoDir *target, bool shared, const std::string &path, size_t used)
    {
        const std::string joliet = Encode(child.joliet);
        const std::string childPath = path + "/" + child.name;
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
            result = iso_image_add_new_dir(image_, target, joliet.c_str(), &dir);
            twin = reinterpret_cast<IsoNode *>(dir);
        } else if (iso_node_get_type(child.node) == LIBISO_FILE) {
            IsoStream *stream = iso_file_get_stream(reinterpret_cast<IsoFile *>(child.node));
            iso_stream_ref(stream);
            IsoFile *file = nullptr;
            result = iso_image_add_new_file(image_, target, joliet.c_str(), stream, &file);
            if (result < 0)
                iso_stream_unref(stream);
            twin = reinterpret_cast<IsoNode *>(file);
        } else {
            return true; // nothing else is written by this library
        }
        if (result < 0) {
            *error_ = "„" + childPath +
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
        if (++notes_ <= kMaxNotes)
            Log::Note(NERO_TEXT_INFO, "Im Joliet-Dateisystem heißt „" + path + "“ „" + joliet +
                                          "“ (Joliet erlaubt nur kürzere Namen und Pfade und nicht jedes Zeichen).");
    }

    IsoImage *image_;
    bool relaxed_;
    size_t maxChars_;
    std::string *error_;
    std::map<IsoNode *, Need> needs_;
    size_t notes_ = 0;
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
