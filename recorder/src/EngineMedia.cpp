// SPDX-License-Identifier: GPL-2.0-or-later
// Reading media: the drives there are, what a disc holds, importing a session, and comparing
// what was written with its sources.
#include "Burnia.h"
#include "Drives.h"
#include "Engine.h"
#include "Items.h"
#include "Log.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace quenda::rec::engine {
namespace {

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

// A UDF volume recognition sequence right after the ISO descriptors of a session.
bool SessionHasUdf(burn_drive *drive, uint32_t start)
{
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
            if (iso_file_get_old_image_lba(file, &lba, 0) > 0)
                item->dataStartSec = lba;
        } else {
            item->subDirFirstItem = ItemsOf(reinterpret_cast<IsoDir *>(node), path, address, sessionStart);
        }
        *tail = item;
        tail = &item->nextItem;
    }
    iso_dir_iter_free(iter);
    return first;
}

} // namespace

std::vector<Recorder> ScanRealDrives()
{
    Initialise();
    std::lock_guard lock(Lock());
    std::vector<Recorder> found;
    burn_drive_info *infos = nullptr;
    unsigned int count = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int ret = 0;
    while ((ret = burn_drive_scan(&infos, &count)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ret <= 0) {
        DrainMessages();
        Log::Warning("Die Suche nach Laufwerken ist fehlgeschlagen.");
        return found;
    }
    for (unsigned int i = 0; i < count; ++i) {
        const burn_drive_info &info = infos[i];
        char adr[BURN_DRIVE_ADR_LEN] = {};
        if (burn_drive_get_adr(&infos[i], adr) <= 0)
            continue;
        Recorder recorder;
        recorder.kind = RecorderKind::Real;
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
            for (DWORD factor : {4, 8, 16, 24, 32, 40, 48})
                recorder.cdSpeeds.push_back(factor * kCdBaseSpeed);
        }
        if (recorder.mediaSupport & MEDIA_DVD_ANY) {
            for (DWORD factor : {1, 2, 4, 8, 16})
                recorder.dvdSpeeds.push_back(factor * kDvdBaseSpeed);
        }
        if (recorder.mediaSupport != 0)
            found.push_back(recorder);
    }
    burn_drive_info_free(infos);
    DrainMessages();
    return found;
}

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
    if (info->appendable && isoburn_disc_track_lba_nwa(d, nullptr, 0, &lba, &nwa) > 0)
        info->nextWritable = static_cast<uint32_t>(std::max(nwa, 0));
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
        info->freeBlocks = info->nextWritable >= info->totalBlocks ? 0 : info->totalBlocks - info->nextWritable;
        if (writeOnce && ReadVirtualState(recorder).finalized) {
            info->blank = info->appendable = false;
            info->closed = true;
            info->freeBlocks = 0;
        }
    } else {
        info->randomAccess = RandomAccessProfile(profile);
        info->erasable = burn_disc_erasable(d) != 0 || info->randomAccess;
        info->mediaType = MediaTypeOfProfile(profile) | (info->erasable ? MEDIA_REWRITABLE : 0);
        off_t space = info->closed ? 0 : burn_disc_available_space(d, nullptr);
        info->freeBlocks = static_cast<uint32_t>(std::min<off_t>(space / 2048, UINT32_MAX));
        info->totalBlocks = info->freeBlocks + info->nextWritable;
    }
    return true;
}

NERO_ISO_ITEM *ImportSession(const Recorder &recorder, int session, CdStamp *stamp, std::string *error)
{
    Initialise();
    std::lock_guard lock(Lock());
    Drive drive;
    std::string address = Address(recorder);
    if (!drive.Acquire(address, 0, error))
        return nullptr;
    burn_drive *d = drive.get();
    std::vector<SessionEntry> sessions = ReadToc(d);
    if (session < 1 || session > static_cast<int>(sessions.size())) {
        *error = "Der Datenträger enthält keine Session " + std::to_string(session) + " (" +
                 std::to_string(sessions.size()) + " vorhanden).";
        return nullptr;
    }
    const SessionEntry &entry = sessions[static_cast<size_t>(session - 1)];
    std::string number = std::to_string(session);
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
    stamp->address = address;
    stamp->sessionNumber = session;
    stamp->sessionStart = entry.start;
    stamp->sessionBlocks = entry.blocks;
    stamp->volumeName = entry.volumeName;
    stamp->udf = SessionHasUdf(d, entry.start);
    NERO_ISO_ITEM *items = ItemsOf(iso_image_get_root(image.get()), "", address, entry.start);
    if (!items)
        *error = "Session " + number + " enthält keine Dateien.";
    return items;
}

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
    std::string problems;
    ImagePtr imageRef = ReadMediumTree(drive.get(), &problems);
    if (!imageRef) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Überprüfung: die geschriebene Session kann nicht gelesen werden. " + problems);
        return Outcome::Failed;
    }
    return CompareTree(imageRef.get(), track, feedback, lock);
}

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
        if (burn_read_data(drive.get(), static_cast<off_t>(done), actual.data(), got, &count, 2) <= 0 || count != got ||
            std::memcmp(expected.data(), actual.data(), static_cast<size_t>(got)) != 0) {
            DrainMessages();
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Überprüfung: die Daten auf dem Datenträger weichen ab Byte " +
                                             std::to_string(done) + " vom Image ab.");
            return Outcome::Failed;
        }
        done += static_cast<uint64_t>(got);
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
