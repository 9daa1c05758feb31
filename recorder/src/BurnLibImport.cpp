// SPDX-License-Identifier: GPL-2.0-or-later
// Importing a session: the tree of its UDF or ISO 9660 file system as NERO_ISO_ITEMs.
#include "BurnLib.h"
#include "Burnia.h"
#include "DiscReader.h"
#include "Items.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace quenda::rec::burnlib {

using namespace ::burn; // libburn's C interface, which C++ sees inside this namespace
namespace {

// Turns one session of a disc into a linked tree of NERO_ISO_ITEMs: each file and folder becomes a
// reference item that carries its path, the medium's address and the session's start block.
// ImportSession holds the drive and the burnlib lock throughout. It tries UDF sessions first and
// fills the stamp from the chosen one, then builds the tree from the UDF entries or, on the newest
// bridge session, from the ISO 9660 side. On discs without UDF it picks the session from the table
// of contents and reads its ISO 9660 tree through libisoburn. Both tree builders walk with an
// explicit stack of frames, each linking new siblings through a tail pointer.
void FillItemTime(time_t when, NERO_ITEM_TIME *out);

// The UDF tree of a session as NERO_ISO_ITEMs, without recursion: a disc may hold folders
// nested far deeper than the stack allows.
NERO_ISO_ITEM *ItemsOfUdf(const std::vector<udf::ReadEntry> &entries, const std::string &address, uint32_t sessionStart,
                          std::string *error)
{
    // One open folder of the walk: the entries it lists, the index of the next one, where the next
    // sibling gets linked, and how long the folder's own path is.
    struct Frame
    {
        const std::vector<udf::ReadEntry> *entries;
        size_t next;
        NERO_ISO_ITEM **tail;
        size_t pathLength;
    };
    NERO_ISO_ITEM *first = nullptr;
    std::string path;
    // The root frame links its first item into first and starts from an empty path.
    std::vector<Frame> stack{{&entries, 0, &first, 0}};
    while (!stack.empty()) {
        // Taken afresh on each pass, because pushing a frame may move the vector's elements.
        Frame &top = stack.back();
        if (top.next == top.entries->size()) {
            stack.pop_back();
            continue;
        }
        const udf::ReadEntry &entry = (*top.entries)[top.next++];
        // Cut back to the folder's own path before adding this name, so siblings share one buffer.
        path.resize(top.pathLength);
        path += "/" + entry.name;
        if (!entry.isDirectory && entry.size > 0) {
            // The track keeps one start block per imported file: its data must be one run.
            uint64_t expected = entry.extents.empty() ? 0 : entry.extents.front().sector;
            uint64_t total = 0;
            for (const udf::ReadExtent &e : entry.extents) {
                if (e.sector != expected)
                    total = UINT64_MAX;
                if (total == UINT64_MAX)
                    break;
                total += e.length;
                expected = e.sector + (uint64_t(e.length) + 2047) / 2048;
            }
            // A file whose size is above zero but has no extents also ends here, since total stays
            // 0.
            if (total != entry.size) {
                *error = "Die Daten von „" + path +
                         "“ liegen nicht an einem Stück; die Session kann nicht "
                         "fortgesetzt werden.";
                // Frees every item linked so far, from all levels, and abandons the whole import.
                FreeItemTree(first);
                return nullptr;
            }
        }
        NERO_ISO_ITEM *item = NewItem(sizeof(NERO_ISO_ITEM));
        if (!item) {
            *error = "Für die Einträge der Session reicht der Speicher nicht.";
            FreeItemTree(first);
            return nullptr;
        }
        item->longFileName = strdup(entry.name.c_str());
        item->isReference = TRUE;
        item->isDirectory = entry.isDirectory ? TRUE : FALSE;
        FillItemTime(entry.mtime.tv_sec, &item->entryTime);
        auto *info = new NeroImportInfo;
        info->path = path;
        info->medium = address;
        info->sessionStart = sessionStart;
        item->importinfo = info;
        *top.tail = item;
        top.tail = &item->nextItem;
        if (!entry.isDirectory) {
            item->dataLength = int64_t(entry.size);
            item->dataStartSec = entry.extents.empty() ? 0 : entry.extents.front().sector;
        } else if (!entry.children.empty()) {
            // Only folders with children get a frame; the folder's full path becomes their prefix.
            stack.push_back({&entry.children, 0, &item->subDirFirstItem, path.size()});
        }
    }
    return first;
}

// A UDF volume recognition sequence right after the ISO descriptors of a session.
bool SessionHasUdf(burn_drive *drive, uint32_t start)
{
    // Sixteen sectors from start + 16, where a session's volume descriptors begin.
    std::vector<char> buffer(16 * 2048);
    off_t count = 0;
    if (burn_read_data(drive, static_cast<off_t>(start + 16) * 2048, buffer.data(), buffer.size(), &count, 2) <= 0)
        return false;
    // Each 2048-byte sector is checked only if the read reached bytes 1 to 5 of it, which hold the
    // identifier.
    for (off_t offset = 0; offset + 6 <= count; offset += 2048) {
        const char *id = buffer.data() + offset + 1;
        if (std::memcmp(id, "NSR02", 5) == 0 || std::memcmp(id, "NSR03", 5) == 0)
            return true;
    }
    return false;
}

void FillItemTime(time_t when, NERO_ITEM_TIME *out)
{
    std::tm tm{};
    // Converted to local time; each field is then copied over one by one.
    localtime_r(&when, &tm);
    out->tm_sec = tm.tm_sec;
    out->tm_min = tm.tm_min;
    out->tm_hour = tm.tm_hour;
    out->tm_mday = tm.tm_mday;
    out->tm_mon = tm.tm_mon;
    out->tm_year = tm.tm_year;
    out->tm_wday = tm.tm_wday;
    out->tm_yday = tm.tm_yday;
    out->tm_isdst = tm.tm_isdst;
}

// The session's tree as NERO_ISO_ITEMs (first child of dir and its siblings), without recursion.
NERO_ISO_ITEM *ItemsOf(IsoDir *dir, const std::string &address, uint32_t sessionStart)
{
    struct Frame
    {
        IsoDirIter *iter;
        NERO_ISO_ITEM **tail;
        size_t pathLength;
    };
    NERO_ISO_ITEM *first = nullptr;
    std::string path;
    std::vector<Frame> stack;
    // A folder whose children cannot be listed gets no frame; its item stays without children.
    const auto enter = [&stack](IsoDir *folder, NERO_ISO_ITEM **tail, size_t pathLength) {
        IsoDirIter *iter = nullptr;
        if (iso_dir_get_children(folder, &iter) >= 0)
            stack.push_back({iter, tail, pathLength});
    };
    enter(dir, &first, 0);
    while (!stack.empty()) {
        Frame &top = stack.back();
        IsoNode *node = nullptr;
        // Anything other than 1 ends this folder: its iterator is freed and the walk returns to
        // the parent.
        if (iso_dir_iter_next(top.iter, &node) != 1) {
            iso_dir_iter_free(top.iter);
            stack.pop_back();
            continue;
        }
        enum IsoNodeType type = iso_node_get_type(node);
        // No item is made for these, so they vanish from the imported tree.
        if (type != LIBISO_DIR && type != LIBISO_FILE)
            continue; // links and special files have no place in a compilation
        NERO_ISO_ITEM *item = NewItem(sizeof(NERO_ISO_ITEM));
        if (!item) {
            // Every open folder's iterator is freed before the items, and the caller gets nullptr.
            for (Frame &frame : stack)
                iso_dir_iter_free(frame.iter);
            FreeItemTree(first);
            return nullptr;
        }
        const char *name = iso_node_get_name(node);
        path.resize(top.pathLength);
        path += "/";
        path += name ? name : "";
        item->longFileName = strdup(name ? name : "");
        item->isReference = TRUE;
        item->isDirectory = type == LIBISO_DIR ? TRUE : FALSE;
        FillItemTime(iso_node_get_mtime(node), &item->entryTime);
        auto *info = new NeroImportInfo;
        info->path = path;
        info->medium = address;
        info->sessionStart = sessionStart;
        item->importinfo = info;
        *top.tail = item;
        top.tail = &item->nextItem;
        if (type == LIBISO_FILE) {
            auto *file = reinterpret_cast<IsoFile *>(node);
            item->dataLength = iso_file_get_size(file);
            uint32_t lba = 0;
            // The start block is set only when libisofs knows where the file lies in the old
            // image; otherwise it keeps the value NewItem gave it.
            if (iso_file_get_old_image_lba(file, &lba, 0) > 0)
                item->dataStartSec = lba;
        } else {
            enter(reinterpret_cast<IsoDir *>(node), &item->subDirFirstItem, path.size());
        }
    }
    return first;
}

} // namespace

NERO_ISO_ITEM *ImportSession(const Recorder &recorder, int session, bool preferUdf, CdStamp *stamp, std::string *error)
{
    Initialise();
    // Held for the whole import, so no other burnlib call can use a drive meanwhile.
    std::lock_guard lock(Lock());
    Drive drive;
    std::string address = Address(recorder);
    if (!drive.Acquire(address, 0, error))
        return nullptr;
    burn_drive *d = drive.Get();
    DiscReader reader(recorder, d);
    udf::UdfDisc disc;
    // UDF is looked for first; only discs without UDF sessions use the ISO table of contents.
    if (udf::FindUdfSessions(reader.Reader(), &disc, WriteOnceHints(recorder, d))) {
        std::vector<SessionEntry> sessions = UdfSessions(disc);
        if (session < 1 || session > static_cast<int>(sessions.size())) {
            *error = "Der Datenträger enthält keine Session " + std::to_string(session) + " (" +
                     std::to_string(sessions.size()) + " vorhanden).";
            return nullptr;
        }
        // Sessions are numbered from 1, so session n is index n - 1.
        const udf::UdfSession &chosen = disc.sessions[size_t(session - 1)];
        stamp->address = address;
        stamp->sessionNumber = session;
        stamp->sessionStart = chosen.start;
        stamp->sessionBlocks = sessions[size_t(session - 1)].blocks;
        stamp->volumeName = chosen.volumeName;
        stamp->udf = true;
        // A nonzero ISO start means an ISO 9660 tree stands beside the UDF one.
        stamp->bridge = chosen.isoStart != 0;
        stamp->udfVds = chosen.mainVds;
        stamp->sessionEnd = chosen.end;
        // UDF-only sessions can only be imported as UDF; bridge sessions go this way only when
        // preferUdf asks for it.
        if (preferUdf || !stamp->bridge) {
            if (!preferUdf) {
                *error = "Session " + std::to_string(session) +
                         " enthält nur ein UDF-Dateisystem; es muss als UDF importiert werden.";
                return nullptr;
            }
            udf::ReadEntry root;
            if (!udf::ReadUdfTree(reader.Reader(), chosen, &root, error))
                return nullptr;
            // A session whose root holds nothing is refused rather than returned as an empty tree.
            if (root.children.empty()) {
                *error = "Session " + std::to_string(session) + " enthält keine Dateien.";
                return nullptr;
            }
            return ItemsOfUdf(root.children, address, chosen.start, error);
        }
        // Only the newest bridge session's ISO tree can be imported; older ones are refused.
        if (session != static_cast<int>(sessions.size())) {
            *error = "Von einem UDF/ISO-Datenträger lässt sich das ISO-9660-Dateisystem nur der letzten Session "
                     "importieren.";
            return nullptr;
        }
        // The ISO 9660 side of the newest bridge session: the descriptors at 16 name it, on
        // write-once media those at its own start.
        std::string base = std::to_string(udf::IsoDescriptorBase(reader.Reader(), chosen));
        // The descriptor base goes to libisoburn as text, so ReadMediumTree reads the tree it
        // names.
        isoburn_set_msc1(d, 3, base.data(), 0);
        std::string problems;
        ImagePtr image = ReadMediumTree(d, &problems);
        if (!image) {
            *error = "Das ISO-9660-Dateisystem der Session kann nicht gelesen werden" +
                     (problems.empty() ? std::string(".") : ": " + problems);
            return nullptr;
        }
        NERO_ISO_ITEM *items = ItemsOf(iso_image_get_root(image.get()), address, chosen.start);
        if (!items)
            *error = "Session " + std::to_string(session) + " enthält keine Dateien.";
        return items;
    }
    // No UDF sessions were found: sessions come from the table of contents, numbered from 1.
    std::vector<SessionEntry> sessions = ReadToc(d);
    if (session < 1 || session > static_cast<int>(sessions.size())) {
        *error = "Der Datenträger enthält keine Session " + std::to_string(session) + " (" +
                 std::to_string(sessions.size()) + " vorhanden).";
        return nullptr;
    }
    const SessionEntry &entry = sessions[static_cast<size_t>(session - 1)];
    std::string number = std::to_string(session);
    // As in EstimateIsoSession, the session number is handed over as text to choose which session
    // libisoburn reads.
    if (isoburn_set_msc1(d, 1, number.data(), 0) <= 0) {
        *error = "Session " + number + " kann nicht angewählt werden.";
        return nullptr;
    }
    std::string problems;
    ImagePtr image = ReadMediumTree(d, &problems);
    if (!image) {
        *error = "Session " + number + " enthält kein lesbares ISO-9660-Dateisystem" +
                 (problems.empty() ? std::string(".") : ": " + problems);
        return nullptr;
    }
    // The stamp is filled before the UDF check below, so it stays filled when that check fails.
    stamp->address = address;
    stamp->sessionNumber = session;
    stamp->sessionStart = entry.start;
    stamp->sessionBlocks = entry.blocks;
    stamp->volumeName = entry.volumeName;
    // UDF recognition was found in this session, but no UDF sessions could be read from the disc,
    // so it is refused.
    if (SessionHasUdf(d, entry.start)) {
        *error = "Session " + number + " enthält ein UDF-Dateisystem, dessen Sitzungen nicht lesbar sind.";
        return nullptr;
    }
    NERO_ISO_ITEM *items = ItemsOf(iso_image_get_root(image.get()), address, entry.start);
    // nullptr also comes back when no item could be allocated; both cases get this message.
    if (!items)
        *error = "Session " + number + " enthält keine Dateien.";
    return items;
}

} // namespace quenda::rec::burnlib
