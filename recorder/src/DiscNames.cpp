// SPDX-License-Identifier: GPL-2.0-or-later
// Names as the disc's file systems carry them: names that are not UTF-8 made valid and unique,
// and the libisofs options every ISO 9660 session uses.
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

#include <cstdio>
#include <set>
#include <vector>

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

} // namespace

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

namespace {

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

void IsoNodeUnref::operator()(IsoNode *node) const
{
    iso_node_unref(node);
}

namespace {

// Without recursion: an old session may hold folders nested far deeper than the stack allows.
void CollectNodes(IsoDir *root, std::map<std::string, IsoNode *> *nodes)
{
    struct Frame
    {
        IsoDirIter *iter;
        size_t pathLength;
    };
    std::string path;
    std::vector<Frame> stack;
    IsoDirIter *iter = nullptr;
    if (iso_dir_get_children(root, &iter) >= 0)
        stack.push_back({iter, 0});
    while (!stack.empty()) {
        IsoNode *node = nullptr;
        if (iso_dir_iter_next(stack.back().iter, &node) != 1) {
            iso_dir_iter_free(stack.back().iter);
            stack.pop_back();
            continue;
        }
        path.resize(stack.back().pathLength);
        path += "/";
        path += iso_node_get_name(node);
        (*nodes)[path] = node;
        if (iso_node_get_type(node) == LIBISO_DIR && iso_dir_get_children(reinterpret_cast<IsoDir *>(node), &iter) >= 0)
            stack.push_back({iter, path.size()});
    }
}

} // namespace

OldIsoTree DetachOldTree(IsoImage *image)
{
    OldIsoTree old;
    IsoDir *root = iso_image_get_root(image);
    CollectNodes(root, &old.nodes);
    std::vector<IsoNode *> top;
    IsoDirIter *iter = nullptr;
    iso_dir_get_children(root, &iter);
    IsoNode *node = nullptr;
    while (iter && iso_dir_iter_next(iter, &node) == 1)
        top.push_back(node);
    iso_dir_iter_free(iter);
    for (IsoNode *child : top) {
        iso_node_take(child); // the root's reference is ours now
        old.detached.emplace_back(child);
    }
    return old;
}

} // namespace quenda::rec
