// SPDX-License-Identifier: GPL-2.0-or-later
// Reading media: the drives there are, what a disc holds, importing a session, and comparing
// what was written with its sources.
#include "Burnia.h"
#include "Drives.h"
#include "Engine.h"
#include "Items.h"
#include "Log.h"
#include "UdfReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quenda::rec::engine {
namespace {

// Groups profile numbers into the media-type flags used by the rest of the engine. Any profile not
// listed, including 0 from a failed query, gives MEDIA_NONE.
DWORD MediaTypeOfProfile(int profile)
{
    switch (profile) {
    case 0x08:
    case 0x09:
    case 0x0a:
        return MEDIA_CD;
    case 0x10:
    case 0x11:
    case 0x13:
    case 0x14:
    case 0x15:
        return MEDIA_DVD_M;
    case 0x12:
        return MEDIA_DVD_RAM;
    case 0x1a:
    case 0x1b:
    case 0x2b:
        return MEDIA_DVD_P;
    default:
        return MEDIA_NONE;
    }
}

// Sectors of a disc: a virtual disc's file read directly, a real disc through libburn.
class DiscReader
{
public:
    // For a non-Real recorder the path is an image file, which is opened read-only. For a Real one
    // fd_ stays -1 and reads go through the drive. If the open fails, reads also fall back to
    // drive_.
    DiscReader(const Recorder &recorder, burn_drive *drive) : drive_(drive)
    {
        if (recorder.kind != RecorderKind::Real)
            fd_ = open(recorder.path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    // Image-only reader. drive_ stays null, so if the open fails every Read returns false.
    explicit DiscReader(const std::string &path) { fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC); }
    ~DiscReader()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    DiscReader(const DiscReader &) = delete;
    DiscReader &operator=(const DiscReader &) = delete;

    // Reads count 2048-byte sectors from lba into out, which must hold count*2048 bytes. For
    // example, lba 16 and count 2 read bytes 32768 to 36863.
    bool Read(uint32_t lba, uint32_t count, uint8_t *out) const
    {
        const size_t bytes = size_t(count) * 2048;
        const off_t at = off_t(lba) * 2048;
        if (fd_ >= 0) {
            size_t done = 0;
            // pread may return less than asked, so the loop continues from where it stopped. End
            // of file or an error (got <= 0) fails the whole read.
            while (done < bytes) {
                ssize_t got = pread(fd_, out + done, bytes - done, at + off_t(done));
                if (got <= 0)
                    return false;
                done += size_t(got);
            }
            return true;
        }
        if (!drive_)
            return false;
        off_t got = 0;
        // libburn takes a byte address. The read counts as good only when the full length arrived.
        bool ok =
            burn_read_data(drive_, at, reinterpret_cast<char *>(out), off_t(bytes), &got, 2) > 0 && got == off_t(bytes);
        DrainMessages();
        return ok;
    }
    udf::SectorReader Reader() const
    {
        // The callable captures this, so it must not be used after the reader is destroyed.
        return [this](uint32_t lba, uint32_t count, uint8_t *out) { return Read(lba, count, out); };
    }

private:
    burn_drive *drive_ = nullptr;
    int fd_ = -1;
};

std::vector<SessionEntry> UdfSessions(const udf::UdfDisc &disc)
{
    std::vector<SessionEntry> sessions;
    for (const udf::UdfSession &s : disc.sessions) {
        SessionEntry entry;
        entry.number = int(s.number);
        entry.start = s.start;
        // A session whose end is not past its start gets 0 blocks, not a wrapped-around count.
        entry.blocks = s.end > s.start ? s.end - s.start : 0;
        entry.volumeName = s.volumeName;
        entry.udfVds = s.mainVds;
        entry.end = s.end;
        // A session counts as a bridge when it also carries ISO 9660 descriptors at a nonzero
        // isoStart.
        entry.bridge = s.isoStart != 0;
        sessions.push_back(entry);
    }
    return sessions;
}

// Where a write-once disc's newest UDF volume is to be found: nothing below its newest session
// is written again, so the anchor at 256 names the first one. A real disc has its TOC; a virtual
// one ends with the newest session's closing anchor.
udf::UdfDiscHints WriteOnceHints(const Recorder &recorder, burn_drive *d)
{
    udf::UdfDiscHints hints;
    // A rewritable virtual disc gets no hints. A write-once one gets the index of its image file's
    // last whole sector. For example, a 10 MiB file has 5120 sectors, giving 5119, capped at
    // UINT32_MAX. Files smaller than one sector give no hint.
    if (recorder.kind == RecorderKind::Virtual) {
        struct stat st
        {};
        if (recorder.writeOnce() && stat(recorder.path.c_str(), &st) == 0 && st.st_size >= 2048)
            hints.lastWritten = uint32_t(std::min<off_t>(st.st_size / 2048 - 1, UINT32_MAX));
        return hints;
    }
    int profile = 0;
    char profileName[80] = {};
    // Only a real write-once disc gets session starts from its TOC. A null drive, a failed profile
    // query or a random-access profile leave the hints empty.
    if (recorder.kind != RecorderKind::Real || !d || burn_disc_get_profile(d, &profile, profileName) <= 0 ||
        RandomAccessProfile(profile))
        return hints;
    for (const SessionEntry &session : ReadToc(d))
        hints.sessionStarts.push_back(session.start);
    return hints;
}

// Bridge discs: points libisoburn at the newest session's ISO 9660 descriptors, which on
// write-once media lie at that session's start and not at 16.
void SelectNewestBridgeSession(const Recorder &recorder, burn_drive *d, const DiscReader &reader)
{
    udf::UdfDisc disc;
    // Without UDF sessions the session selection (msc1) is left as it was.
    if (!udf::findUdfSessions(reader.Reader(), &disc, WriteOnceHints(recorder, d)))
        return;
    std::string base = std::to_string(udf::isoDescriptorBase(reader.Reader(), disc.sessions.back()));
    isoburn_set_msc1(d, 3, base.data(), 0);
}

// Declared ahead because ItemsOfUdf uses it before its definition.
void FillItemTime(time_t when, NERO_ITEM_TIME *out);

// The UDF tree of a session as NERO_ISO_ITEMs.
NERO_ISO_ITEM *ItemsOfUdf(const std::vector<udf::ReadEntry> &entries, const std::string &dirPath,
                          const std::string &address, uint32_t sessionStart, std::string *error)
{
    NERO_ISO_ITEM *first = nullptr;
    // tail always points at the link that the next item fills, so items keep the directory's order
    // without walking the list.
    NERO_ISO_ITEM **tail = &first;
    for (const udf::ReadEntry &entry : entries) {
        const std::string path = dirPath + "/" + entry.name;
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
            if (total != entry.size) {
                *error = "Die Daten von „" + path +
                         "“ liegen nicht an einem Stück; die Session kann nicht "
                         "fortgesetzt werden.";
                // Frees everything built so far at this level, so the caller receives no partial
                // tree.
                FreeItemTree(first);
                return nullptr;
            }
        }
        NERO_ISO_ITEM *item = NewItem(sizeof(NERO_ISO_ITEM));
        if (!item)
            break;
        item->longFileName = strdup(entry.name.c_str());
        item->isReference = TRUE;
        item->isDirectory = entry.isDirectory ? TRUE : FALSE;
        FillItemTime(entry.mtime.tv_sec, &item->entryTime);
        // Every item carries its path within the session, the medium's address and the session
        // start.
        auto *info = new NeroImportInfo;
        info->path = path;
        info->medium = address;
        info->sessionStart = sessionStart;
        item->importinfo = info;
        *tail = item;
        tail = &item->nextItem;
        if (entry.isDirectory) {
            // An empty directory keeps a null subDirFirstItem. A null from a non-empty directory
            // means the recursive call failed, and it has already set *error.
            if (!entry.children.empty()) {
                item->subDirFirstItem = ItemsOfUdf(entry.children, path, address, sessionStart, error);
                if (!item->subDirFirstItem) {
                    FreeItemTree(first);
                    return nullptr;
                }
            }
        } else {
            item->dataLength = int64_t(entry.size);
            // The first extent's sector stands for the whole file, which the contiguity check
            // above guarantees to be one run.
            item->dataStartSec = entry.extents.empty() ? 0 : entry.extents.front().sector;
        }
    }
    return first;
}

// A UDF volume recognition sequence right after the ISO descriptors of a session.
bool SessionHasUdf(burn_drive *drive, uint32_t start)
{
    // Reads 16 sectors starting 16 sectors into the session. It checks the identifier that starts
    // at byte 1 of each sector for the UDF NSR02 or NSR03 marks. Only sectors actually returned
    // are checked, and a failed read gives false.
    std::vector<char> buffer(16 * 2048);
    off_t count = 0;
    if (burn_read_data(drive, static_cast<off_t>(start + 16) * 2048, buffer.data(), buffer.size(), &count, 2) <= 0)
        return false;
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
    // NERO_ITEM_TIME takes the local broken-down time, copied field by field from struct tm.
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

// The session's tree as NERO_ISO_ITEMs (first child of dir and its siblings).
NERO_ISO_ITEM *ItemsOf(IsoDir *dir, const std::string &dirPath, const std::string &address, uint32_t sessionStart)
{
    NERO_ISO_ITEM *first = nullptr;
    NERO_ISO_ITEM **tail = &first;
    IsoDirIter *iter = nullptr;
    // A directory that cannot be listed yields null, the same result as an empty one.
    if (iso_dir_get_children(dir, &iter) < 0)
        return nullptr;
    IsoNode *node = nullptr;
    while (iso_dir_iter_next(iter, &node) == 1) {
        enum IsoNodeType type = iso_node_get_type(node);
        if (type != LIBISO_DIR && type != LIBISO_FILE)
            continue; // links and special files have no place in a compilation
        NERO_ISO_ITEM *item = NewItem(sizeof(NERO_ISO_ITEM));
        if (!item)
            break;
        const char *name = iso_node_get_name(node);
        // A node without a name gets an empty name, so the path becomes dirPath plus "/".
        std::string path = dirPath + "/" + (name ? name : "");
        item->longFileName = strdup(name ? name : "");
        item->isReference = TRUE;
        item->isDirectory = type == LIBISO_DIR ? TRUE : FALSE;
        FillItemTime(iso_node_get_mtime(node), &item->entryTime);
        auto *info = new NeroImportInfo;
        info->path = path;
        info->medium = address;
        info->sessionStart = sessionStart;
        item->importinfo = info;
        if (type == LIBISO_FILE) {
            auto *file = reinterpret_cast<IsoFile *>(node);
            item->dataLength = iso_file_get_size(file);
            uint32_t lba = 0;
            // The start sector is set only for files that have a location in the read image;
            // otherwise dataStartSec keeps the value NewItem gave it.
            if (iso_file_get_old_image_lba(file, &lba, 0) > 0)
                item->dataStartSec = lba;
        } else {
            // A directory whose listing is empty or fails ends up with a null subDirFirstItem.
            item->subDirFirstItem = ItemsOf(reinterpret_cast<IsoDir *>(node), path, address, sessionStart);
        }
        *tail = item;
        tail = &item->nextItem;
    }
    iso_dir_iter_free(iter);
    return first;
}

} // namespace

// Lists the real drives libburn finds, together with what each can write. On Done, *out is
// replaced; on Busy or Failed it is left unchanged.
ScanResult ScanRealDrives(std::vector<Recorder> *out)
{
    Initialise();
    std::lock_guard lock(Lock());
    // Held drives keep the lock only between library calls; a burn polling its drive has
    // released it. libburn refuses to scan then, or would invalidate the drive being written.
    if (HeldDrives() > 0)
        return ScanResult::Busy;
    std::vector<Recorder> found;
    burn_drive_info *infos = nullptr;
    unsigned int count = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int ret = 0;
    // Retries every 10 ms while the scan returns 0, for up to 20 seconds. A negative result, or
    // still 0 at the deadline, gives Failed.
    while ((ret = burn_drive_scan(&infos, &count)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ret <= 0) {
        DrainMessages();
        return ScanResult::Failed;
    }
    for (unsigned int i = 0; i < count; ++i) {
        const burn_drive_info &info = infos[i];
        char adr[BURN_DRIVE_ADR_LEN] = {};
        // A drive without an address cannot be acquired later, so it is skipped.
        if (burn_drive_get_adr(&infos[i], adr) <= 0)
            continue;
        Recorder recorder;
        recorder.kind = RecorderKind::Real;
        // Vendor and product are joined, trailing spaces are removed, and the result is cut to 63
        // characters.
        std::string name = std::string(info.vendor) + " " + info.product;
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        recorder.name = name.substr(0, 63);
        recorder.path = adr;
        recorder.capabilities = NSDI_ALLOWED | NSDI_BUF_UNDERRUN_PROT;
        if (info.write_cdr || info.write_cdrw)
            recorder.mediaSupport |= MEDIA_CD;
        if (info.write_dvdr)
            recorder.mediaSupport |= MEDIA_DVD_M | MEDIA_DVD_P;
        if (info.write_dvdram)
            recorder.mediaSupport |= MEDIA_DVD_RAM;
        if (info.sao_block_types != 0)
            recorder.capabilities |= NSDI_DAO;
        // The drive's own speed table needs a medium; these are the common steps.
        if (recorder.mediaSupport & MEDIA_CD) {
            // Speeds are stored as multiples of the base speed, e.g. 48 × kCdBaseSpeed for the
            // fastest CD step.
            for (DWORD factor : {4, 8, 16, 24, 32, 40, 48})
                recorder.cdSpeeds.push_back(factor * kCdBaseSpeed);
        }
        if (recorder.mediaSupport & MEDIA_DVD_ANY) {
            for (DWORD factor : {1, 2, 4, 8, 16})
                recorder.dvdSpeeds.push_back(factor * kDvdBaseSpeed);
        }
        // Drives that write none of the known media kinds are left out.
        if (recorder.mediaSupport != 0)
            found.push_back(recorder);
    }
    burn_drive_info_free(infos);
    DrainMessages();
    *out = std::move(found);
    return ScanResult::Done;
}

// Resets *info and fills it from the disc in the recorder. It returns false only when the drive
// cannot be acquired.
bool ReadMedium(const Recorder &recorder, MediumInfo *info, std::string *error)
{
    Initialise();
    std::lock_guard lock(Lock());
    *info = MediumInfo{};
    Drive drive;
    if (!drive.Acquire(Address(recorder), 0, error))
        return false;
    burn_drive *d = drive.get();
    burn_disc_status status = isoburn_disc_get_status(d);
    int profile = 0;
    char profileName[80] = {};
    burn_disc_get_profile(d, &profile, profileName);
    info->profileName = profileName;
    // These states mean no usable disc. The call still succeeds, with present false and only the
    // profile name set.
    if (status == BURN_DISC_EMPTY || status == BURN_DISC_UNREADY || status == BURN_DISC_UNGRABBED) {
        return true; // no disc: present stays false
    }
    info->present = true;
    info->blank = status == BURN_DISC_BLANK;
    info->appendable = status == BURN_DISC_APPENDABLE;
    info->closed = status == BURN_DISC_FULL;
    info->sessions = info->blank ? std::vector<SessionEntry>{} : ReadToc(d);
    int lba = 0;
    int nwa = 0;
    // The next writable address is asked for only on an appendable disc. A negative value is
    // clamped to 0.
    if (info->appendable && isoburn_disc_track_lba_nwa(d, nullptr, 0, &lba, &nwa) > 0)
        info->nextWritable = static_cast<uint32_t>(std::max(nwa, 0));
    {
        // A UDF disc's sessions are its volumes, whatever libisoburn makes of the ISO side.
        DiscReader reader(recorder, d);
        udf::UdfDisc disc;
        // When UDF sessions are found, their list replaces the TOC, and the flags below are
        // recomputed from it.
        if (udf::findUdfSessions(reader.Reader(), &disc, WriteOnceHints(recorder, d))) {
            info->udf = true;
            info->sessions = UdfSessions(disc);
            info->blank = false;
            // libisoburn takes a disc without an ISO 9660 head for a full one; a virtual disc is
            // closed only by its state file, random-access media never.
            if (recorder.kind == RecorderKind::Virtual || RandomAccessProfile(profile))
                info->closed = false;
            info->appendable = !info->closed;
            // A real write-once disc takes its next session exactly where the drive says.
            if (recorder.kind == RecorderKind::Virtual || RandomAccessProfile(profile))
                info->nextWritable = (std::max(info->sessions.back().end, info->nextWritable) + 31) / 32 * 32;
        }
    }
    if (recorder.kind == RecorderKind::Virtual) {
        // Rewritable kinds are random-access media whose sessions libisoburn emulates; the
        // write-once kinds keep the same session list but can be closed and never erased.
        bool writeOnce = recorder.writeOnce();
        info->randomAccess = !writeOnce;
        info->erasable = !writeOnce;
        switch (recorder.medium) {
        case VirtualMedium::CdRw:
            info->mediaType = MEDIA_CD | MEDIA_REWRITABLE;
            info->profileName = "Virtuelle CD-RW";
            break;
        case VirtualMedium::DvdPlusRw:
            info->mediaType = MEDIA_DVD_P | MEDIA_REWRITABLE;
            info->profileName = "Virtuelle DVD+RW";
            break;
        case VirtualMedium::CdR:
            info->mediaType = MEDIA_CD;
            info->profileName = "Virtuelle CD-R";
            break;
        case VirtualMedium::DvdMinusR:
            info->mediaType = MEDIA_DVD_M;
            info->profileName = "Virtuelle DVD-R";
            break;
        }
        info->totalBlocks = recorder.virtualBlocks();
        // Free space is capacity minus the next writable block, clamped at 0 when the disc is
        // already full.
        info->freeBlocks = info->nextWritable >= info->totalBlocks ? 0 : info->totalBlocks - info->nextWritable;
        // A finalized write-once virtual disc reports closed with no free space, whatever the
        // image itself shows.
        if (writeOnce && ReadVirtualState(recorder).finalized) {
            info->blank = info->appendable = false;
            info->closed = true;
            info->freeBlocks = 0;
        }
    } else {
        info->randomAccess = RandomAccessProfile(profile);
        // A random-access profile counts as erasable even if libburn says the disc is not.
        info->erasable = burn_disc_erasable(d) != 0 || info->randomAccess;
        info->mediaType = MediaTypeOfProfile(profile) | (info->erasable ? MEDIA_REWRITABLE : 0);
        // A closed disc reports no space. Free bytes become 2048-byte blocks capped at UINT32_MAX.
        // The total adds the blocks already used; for example, 100000 free and next writable 5000
        // give 105000.
        off_t space = info->closed ? 0 : burn_disc_available_space(d, nullptr);
        info->freeBlocks = static_cast<uint32_t>(std::min<off_t>(space / 2048, UINT32_MAX));
        info->totalBlocks = info->freeBlocks + info->nextWritable;
    }
    return true;
}

// Builds the item tree of session number session (counting from 1) and records in *stamp where it
// came from. Returns null with *error set on failure. UDF sessions are tried first; otherwise the
// TOC and the ISO 9660 tree are used.
NERO_ISO_ITEM *ImportSession(const Recorder &recorder, int session, bool preferUdf, CdStamp *stamp, std::string *error)
{
    Initialise();
    std::lock_guard lock(Lock());
    Drive drive;
    std::string address = Address(recorder);
    if (!drive.Acquire(address, 0, error))
        return nullptr;
    burn_drive *d = drive.get();
    DiscReader reader(recorder, d);
    udf::UdfDisc disc;
    if (udf::findUdfSessions(reader.Reader(), &disc, WriteOnceHints(recorder, d))) {
        std::vector<SessionEntry> sessions = UdfSessions(disc);
        // The session number counts from 1; 0, a negative number or one past the last is rejected.
        if (session < 1 || session > static_cast<int>(sessions.size())) {
            *error = "Der Datenträger enthält keine Session " + std::to_string(session) + " (" +
                     std::to_string(sessions.size()) + " vorhanden).";
            return nullptr;
        }
        const udf::UdfSession &chosen = disc.sessions[size_t(session - 1)];
        stamp->address = address;
        stamp->sessionNumber = session;
        stamp->sessionStart = chosen.start;
        stamp->sessionBlocks = sessions[size_t(session - 1)].blocks;
        stamp->volumeName = chosen.volumeName;
        stamp->udf = true;
        stamp->bridge = chosen.isoStart != 0;
        stamp->udfVds = chosen.mainVds;
        stamp->sessionEnd = chosen.end;
        // A UDF-only session can only be read as UDF. With preferUdf, a bridge session is read
        // through its UDF side too.
        if (preferUdf || !stamp->bridge) {
            if (!preferUdf) {
                *error = "Session " + std::to_string(session) +
                         " enthält nur ein UDF-Dateisystem; es muss als UDF importiert werden.";
                return nullptr;
            }
            udf::ReadEntry root;
            if (!udf::readUdfTree(reader.Reader(), chosen, &root, error))
                return nullptr;
            if (root.children.empty()) {
                *error = "Session " + std::to_string(session) + " enthält keine Dateien.";
                return nullptr;
            }
            return ItemsOfUdf(root.children, "", address, chosen.start, error);
        }
        // Only the newest bridge session can be read as ISO 9660, because the descriptors are
        // looked up for it alone.
        if (session != static_cast<int>(sessions.size())) {
            *error = "Von einem UDF/ISO-Datenträger lässt sich das ISO-9660-Dateisystem nur der letzten Session "
                     "importieren.";
            return nullptr;
        }
        // The ISO 9660 side of the newest bridge session: the descriptors at 16 name it, on
        // write-once media those at its own start.
        std::string base = std::to_string(udf::isoDescriptorBase(reader.Reader(), chosen));
        isoburn_set_msc1(d, 3, base.data(), 0);
        std::string problems;
        ImagePtr image = ReadMediumTree(d, &problems);
        if (!image) {
            *error = "Das ISO-9660-Dateisystem der Session kann nicht gelesen werden" +
                     (problems.empty() ? std::string(".") : ": " + problems);
            return nullptr;
        }
        NERO_ISO_ITEM *items = ItemsOf(iso_image_get_root(image.get()), "", address, chosen.start);
        if (!items)
            *error = "Session " + std::to_string(session) + " enthält keine Dateien.";
        return items;
    }
    std::vector<SessionEntry> sessions = ReadToc(d);
    if (session < 1 || session > static_cast<int>(sessions.size())) {
        *error = "Der Datenträger enthält keine Session " + std::to_string(session) + " (" +
                 std::to_string(sessions.size()) + " vorhanden).";
        return nullptr;
    }
    const SessionEntry &entry = sessions[static_cast<size_t>(session - 1)];
    std::string number = std::to_string(session);
    // Selects the session by number (mode 1) before reading its tree.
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
    // The stamp is filled before the UDF test, so it is already written when that test rejects the
    // session.
    stamp->address = address;
    stamp->sessionNumber = session;
    stamp->sessionStart = entry.start;
    stamp->sessionBlocks = entry.blocks;
    stamp->volumeName = entry.volumeName;
    // A session carrying UDF recognition marks that findUdfSessions could not read is refused
    // rather than imported through its ISO side.
    if (SessionHasUdf(d, entry.start)) {
        *error = "Session " + number + " enthält ein UDF-Dateisystem, dessen Sitzungen nicht lesbar sind.";
        return nullptr;
    }
    NERO_ISO_ITEM *items = ItemsOf(iso_image_get_root(image.get()), "", address, entry.start);
    if (!items)
        *error = "Session " + number + " enthält keine Dateien.";
    return items;
}

// Reads the written session back from the disc and compares it with the track through CompareTree.
// Every feedback call runs with the engine lock released.
Outcome VerifySession(const Recorder &recorder, const NeroIsoTrack &track, Feedback &feedback)
{
    Initialise();
    std::unique_lock lock(Lock());
    Drive drive;
    std::string error;
    if (!drive.Acquire(Address(recorder), 0, &error)) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Überprüfung: " + error);
        return Outcome::Failed;
    }
    // UDF tracks are written as bridge sessions, so the newest session's ISO descriptors have to
    // be selected before the tree is read.
    if (track.options.udf) {
        DiscReader reader(recorder, drive.get());
        SelectNewestBridgeSession(recorder, drive.get(), reader);
    }
    std::string problems;
    ImagePtr imageRef = ReadMediumTree(drive.get(), &problems);
    if (!imageRef) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Überprüfung: die geschriebene Session kann nicht gelesen werden. " + problems);
        return Outcome::Failed;
    }
    return CompareTree(imageRef.get(), track, feedback, lock);
}

// Compares the disc, from byte 0, with the image stream in 1 MiB chunks. It stops at the first
// read error, short read or differing byte. An empty stream passes at once.
Outcome VerifyAgainstStream(const Recorder &recorder, ImageStream &stream, Feedback &feedback)
{
    Initialise();
    std::unique_lock lock(Lock());
    Drive drive;
    std::string error;
    if (!drive.Acquire(Address(recorder), 0, &error)) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Überprüfung: " + error);
        return Outcome::Failed;
    }
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> expected(kChunk);
    std::vector<char> actual(kChunk);
    uint64_t total = stream.size();
    uint64_t done = 0;
    auto lastPoll = std::chrono::steady_clock::now();
    while (done < total) {
        ssize_t got = stream.read(expected.data(), kChunk);
        if (got <= 0) {
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Überprüfung: " + stream.error());
            return Outcome::Failed;
        }
        off_t count = 0;
        // The disc is read at the same byte offset as the stream position, and exactly the number
        // of bytes the stream returned is compared.
        if (burn_read_data(drive.get(), static_cast<off_t>(done), actual.data(), got, &count, 2) <= 0 || count != got ||
            std::memcmp(expected.data(), actual.data(), static_cast<size_t>(got)) != 0) {
            DrainMessages();
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Überprüfung: die Daten auf dem Datenträger weichen ab Byte " +
                                             std::to_string(done) + " vom Image ab.");
            return Outcome::Failed;
        }
        done += static_cast<uint64_t>(got);
        // Progress and the abort check run at most every 50 ms, with the lock released. For
        // example, 512 MiB of 700 MiB reports 73. The value is capped at 99 and the divisor is at
        // least 1.
        if (std::chrono::steady_clock::now() - lastPoll >= std::chrono::milliseconds(50)) {
            lastPoll = std::chrono::steady_clock::now();
            Unlocked unlocked(lock);
            feedback.progress(static_cast<int>(std::min<uint64_t>(done * 100 / std::max<uint64_t>(total, 1), 99)));
            if (feedback.aborted()) {
                feedback.log(NERO_TEXT_STOP, "Die Überprüfung wurde vom Benutzer abgebrochen.");
                return Outcome::Aborted;
            }
        }
    }
    Unlocked unlocked(lock);
    feedback.log(NERO_TEXT_INFO, "Die Überprüfung war erfolgreich: der Datenträger stimmt mit dem Image überein.");
    return Outcome::Ok;
}

} // namespace quenda::rec::engine

namespace quenda::rec::engine {
namespace {

// Returns the first child whose name matches byte for byte, or null if none does.
const udf::ReadEntry *FindEntry(const udf::ReadEntry &dir, const std::string &name)
{
    for (const udf::ReadEntry &child : dir.children) {
        if (child.name == name)
            return &child;
    }
    return nullptr;
}

// Walks the track tree against a UDF directory tree read from a disc or an image. Every track
// entry must exist there with the same kind and size. Content is compared only for files that were
// not imported. Extra entries on the disc are ignored. reader, feedback and lock are held by
// reference and must outlive the comparer.
class UdfComparer
{
public:
    UdfComparer(const DiscReader &reader, Feedback &feedback, std::unique_lock<std::recursive_mutex> &lock)
        : reader_(reader), feedback_(feedback), lock_(lock)
    {}

    // Stops at the first entry that is not Ok and returns its outcome.
    Outcome Walk(const TrackNode &node, const udf::ReadEntry &dir, const std::string &path)
    {
        for (const auto &child : node.children) {
            const std::string childPath = path + "/" + child->name;
            const udf::ReadEntry *found = FindEntry(dir, child->name);
            if (!found || found->isDirectory != child->isDirectory)
                return Fail("Überprüfung: \"" + childPath + "\" fehlt im UDF-Dateisystem.");
            Outcome outcome = Outcome::Ok;
            if (child->isDirectory)
                outcome = Walk(*child, *found, childPath);
            else if (found->size != child->size)
                outcome = Fail("Überprüfung: \"" + childPath + "\" hat im UDF-Dateisystem eine falsche Größe.");
            else if (!child->imported)
                outcome = CompareFile(*child, *found, childPath);
            if (outcome != Outcome::Ok)
                return outcome;
        }
        return Outcome::Ok;
    }

private:
    // Logs with the engine lock released and returns Failed, so callers can return its result
    // directly.
    Outcome Fail(const std::string &text)
    {
        Unlocked unlocked(lock_);
        feedback_.log(NERO_TEXT_STOP, text);
        return Outcome::Failed;
    }

    // Reads the source file alongside the disc extents, in pieces of up to 1 MiB, where offset is
    // the running position in the file. Whole sectors are read from the disc, but only want bytes
    // are compared. For example, an extent of 5000 bytes reads 3 sectors and compares 5000 bytes.
    Outcome CompareFile(const TrackNode &file, const udf::ReadEntry &entry, const std::string &path)
    {
        int fd = open(file.sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return Fail("Überprüfung: die Quelldatei \"" + file.sourcePath + "\" kann nicht gelesen werden.");
        constexpr uint32_t kSectors = 512;
        std::vector<uint8_t> disc(size_t(kSectors) * 2048);
        std::vector<uint8_t> local(disc.size());
        uint64_t offset = 0;
        Outcome outcome = Outcome::Ok;
        for (const udf::ReadExtent &extent : entry.extents) {
            uint64_t inExtent = 0;
            while (inExtent < extent.length && outcome == Outcome::Ok) {
                const uint64_t want = std::min<uint64_t>(disc.size(), extent.length - inExtent);
                const auto sectors = uint32_t((want + 2047) / 2048);
                const ssize_t got = pread(fd, local.data(), want, off_t(offset));
                // inExtent advances in steps of 1 MiB inside an extent, so inExtent / 2048 is
                // always a whole sector offset.
                if (!reader_.Read(extent.sector + uint32_t(inExtent / 2048), sectors, disc.data()) ||
                    got != ssize_t(want) || std::memcmp(disc.data(), local.data(), want) != 0) {
                    outcome = Fail("Überprüfung: der Inhalt von \"" + path + "\" stimmt nicht mit \"" +
                                   file.sourcePath + "\" überein (ab Byte " + std::to_string(offset) + ").");
                    break;
                }
                inExtent += want;
                offset += want;
                if (!Tick()) {
                    Unlocked unlocked(lock_);
                    feedback_.log(NERO_TEXT_STOP, "Die Überprüfung wurde vom Benutzer abgebrochen.");
                    outcome = Outcome::Aborted;
                }
            }
            if (outcome != Outcome::Ok)
                break;
        }
        close(fd);
        return outcome;
    }

    // Polls for an abort at most every 50 ms. lastPoll_ starts at the clock's epoch, so the first
    // call always polls.
    bool Tick()
    {
        auto now = std::chrono::steady_clock::now();
        if (now - lastPoll_ < std::chrono::milliseconds(50))
            return true;
        lastPoll_ = now;
        Unlocked unlocked(lock_);
        return !feedback_.aborted();
    }

    const DiscReader &reader_;
    Feedback &feedback_;
    std::unique_lock<std::recursive_mutex> &lock_;
    std::chrono::steady_clock::time_point lastPoll_{};
};

} // namespace

// Checks the newest UDF session against the track. With a recorder it reads the disc; with a null
// recorder it reads the image file at imagePath. Only a Real recorder acquires the drive; a
// virtual one is read straight from its file.
Outcome VerifyUdf(const Recorder *recorder, const std::string &imagePath, const NeroIsoTrack &track, Feedback &feedback)
{
    Initialise();
    std::unique_lock lock(Lock());
    auto fail = [&](const std::string &text) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Überprüfung: " + text);
        return Outcome::Failed;
    };
    Drive drive;
    std::string error;
    if (recorder && recorder->kind == RecorderKind::Real && !drive.Acquire(Address(*recorder), 0, &error))
        return fail(error);
    std::unique_ptr<DiscReader> reader =
        recorder ? std::make_unique<DiscReader>(*recorder, drive.get()) : std::make_unique<DiscReader>(imagePath);
    udf::UdfDisc disc;
    const udf::UdfDiscHints hints = recorder ? WriteOnceHints(*recorder, drive.get()) : udf::UdfDiscHints{};
    if (!udf::findUdfSessions(reader->Reader(), &disc, hints))
        return fail("auf dem Datenträger ist kein UDF-Dateisystem zu finden.");
    udf::ReadEntry root;
    if (!udf::readUdfTree(reader->Reader(), disc.sessions.back(), &root, &error))
        return fail(error);
    UdfComparer comparer(*reader, feedback, lock);
    // The walk starts from the root with an empty path, so reported paths begin with "/".
    Outcome outcome = comparer.Walk(track.root, root, "");
    if (outcome == Outcome::Ok) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_INFO,
                     "Die Überprüfung war erfolgreich: alle Dateien stimmen im UDF-Dateisystem überein.");
    }
    return outcome;
}

} // namespace quenda::rec::engine
