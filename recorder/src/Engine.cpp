// SPDX-License-Identifier: GPL-2.0-or-later
// Drives, media, sessions, writing and erasing through libburn and libisoburn.
#include "Engine.h"

#include "Burnia.h"
#include "Items.h"
#include "Log.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace quenda::rec::engine {
namespace {

// Set once Initialise has started the libraries. It is read and written only while Lock() is held,
// so every later Initialise call returns at once; a failed start leaves it false and the next call
// tries again.
bool g_initialised = false;

// Turns a library severity name into a rank from 0 to 4, which DrainMessages uses to choose the
// log level and to decide which messages count as problems. Any name not listed ranks 0 and is
// dropped; for example "WARNING" gives 2 and "MISHAP" gives 3.
int Rank(const char *severity)
{
    std::string s = severity;
    if (s == "ABORT" || s == "FATAL" || s == "FAILURE")
        return 4;
    if (s == "SORRY" || s == "MISHAP")
        return 3;
    if (s == "WARNING")
        return 2;
    if (s == "HINT" || s == "NOTE")
        return 1;
    return 0;
}

// German label for a rank in log lines. Ranks 0 and 1 share the hint label, but DrainMessages
// returns before logging anything of rank 0.
const char *SeverityText(int rank)
{
    switch (rank) {
    case 4:
        return "Fehler";
    case 3:
        return "Problem";
    case 2:
        return "Warnung";
    default:
        return "Hinweis";
    }
}

// Polls every 10 ms for up to ten seconds until the drive reports idle. Once the deadline passes
// it returns anyway, so the caller goes on even with a drive that is still busy.
void WaitIdle(burn_drive *drive)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// Holds a drive acquired through libisoburn; releases it (ejecting when asked) on scope exit.
// Constructed and destroyed with the engine lock held.
class Drive
{
public:
    Drive() = default;
    // Copying is removed because each copy's destructor would release the same drive and free the
    // same info array.
    Drive(const Drive &) = delete;
    Drive &operator=(const Drive &) = delete;
    // The order matters: the drive is first allowed to go idle, then released (ejecting if
    // SetEject asked for it), and only then is the info array freed, since drive_ was taken from
    // it. The final drain logs the release's messages instead of leaving them for the next
    // caller's error text.
    ~Drive()
    {
        if (drive_)
            WaitIdle(drive_);
        if (drive_)
            isoburn_drive_release(drive_, eject_ ? 1 : 0);
        if (infos_)
            burn_drive_info_free(infos_);
        DrainMessages();
    }

    // Copies the address into a NUL-terminated buffer because the library takes a non-const char
    // pointer. On failure the queued library messages are added to *error, and infos_ is reset to
    // null so the destructor frees nothing.
    bool Acquire(const std::string &address, int flags, std::string *error)
    {
        std::vector<char> adr(address.begin(), address.end());
        adr.push_back('\0');
        int ret = isoburn_drive_aquire(&infos_, adr.data(), flags);
        if (ret <= 0 || !infos_) {
            std::string problems;
            DrainMessages(&problems);
            *error = "Der Rekorder \"" + address + "\" kann nicht geöffnet werden" +
                     (problems.empty() ? std::string(".") : ": " + problems);
            infos_ = nullptr;
            return false;
        }
        // Only the first entry of the returned array is used as the acquired drive.
        drive_ = infos_[0].drive;
        WaitIdle(drive_); // a job of an earlier, stopped write may still be winding down
        return true;
    }

    burn_drive *get() const { return drive_; }
    // Takes effect only at destruction, when the release is done.
    void SetEject(bool eject) { eject_ = eject; }

private:
    // Owned by this object and freed in the destructor; it stays null until Acquire succeeds.
    burn_drive_info *infos_ = nullptr;
    // Null until Acquire succeeds. The destructor skips the wait and the release while it is null.
    burn_drive *drive_ = nullptr;
    bool eject_ = false;
};

// The deleters let std::unique_ptr call the matching library free functions on every return path
// of the write and read functions.
struct TocDeleter
{
    void operator()(isoburn_toc_disc *disc) const { isoburn_toc_disc_free(disc); }
};
struct ReadOptsDeleter
{
    void operator()(isoburn_read_opts *opts) const
    {
        // The destroy call takes a pointer to the pointer, so it is given a local copy rather than
        // the parameter.
        isoburn_read_opts *o = opts;
        isoburn_ropt_destroy(&o, 0);
    }
};
struct GenOptsDeleter
{
    void operator()(isoburn_imgen_opts *opts) const
    {
        isoburn_imgen_opts *o = opts;
        isoburn_igopt_destroy(&o, 0);
    }
};
struct DiscDeleter
{
    void operator()(burn_disc *disc) const { burn_disc_free(disc); }
};
struct BurnWriteOptsDeleter
{
    void operator()(burn_write_opts *opts) const { burn_write_opts_free(opts); }
};
struct NodeDeleter
{
    void operator()(IsoNode *node) const { iso_node_unref(node); }
};

// Groups the profile numbers from burn_disc_get_profile into the API's media-type bits. ReadMedium
// adds MEDIA_REWRITABLE on top when the disc is erasable, and any profile not listed gives
// MEDIA_NONE.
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

// True only for the listed profile numbers. ReadMedium uses it for randomAccess and erasable, and
// Overwritable uses it to decide whether a disc is kept open for more sessions.
bool RandomAccessProfile(int profile)
{
    return profile == 0x12 || profile == 0x13 || profile == 0x1a || profile == 0x43 || profile == 0xffff;
}

// Random-access media have no session to keep open: they stay appendable by emulation.
bool Overwritable(burn_drive *drive)
{
    int profile = 0;
    // The profile name buffer must be given to the call but is not used here.
    char name[80] = {};
    burn_disc_get_profile(drive, &profile, name);
    // Any drive role other than 1 counts as overwritable regardless of profile. In the write
    // functions this turns off multi-session mode.
    return burn_drive_get_drive_role(drive) != 1 || RandomAccessProfile(profile);
}

// Returns one entry per session that has at least one track, numbered by its position, so a
// skipped session leaves a gap in the numbers. Start, size and volume id come from the first track
// only. A drive without a readable table of contents gives an empty vector.
std::vector<SessionEntry> ReadToc(burn_drive *drive)
{
    std::vector<SessionEntry> sessions;
    std::unique_ptr<isoburn_toc_disc, TocDeleter> disc(isoburn_toc_drive_get_disc(drive));
    if (!disc)
        return sessions;
    int count = 0;
    isoburn_toc_session **list = isoburn_toc_disc_get_sessions(disc.get(), &count);
    for (int i = 0; list && i < count; ++i) {
        int trackCount = 0;
        isoburn_toc_track **tracks = isoburn_toc_session_get_tracks(list[i], &trackCount);
        if (!tracks || trackCount <= 0)
            continue;
        SessionEntry entry;
        entry.number = i + 1;
        int start = 0;
        int blocks = 0;
        char volid[33] = {};
        // The emulated track data is used when available. Otherwise the raw TOC entry supplies
        // start and size, and the volume id is read from the ISO head at that start; volid stays
        // empty if that read also fails.
        if (isoburn_toc_track_get_emul(tracks[0], &start, &blocks, volid, 0) <= 0) {
            burn_toc_entry toc{};
            isoburn_toc_track_get_entry(tracks[0], &toc);
            start = toc.start_lba;
            blocks = toc.track_blocks;
            char info[33] = {};
            // Both buffers are 33 bytes, so the copy fills volid completely and keeps any
            // terminating zero that info holds.
            if (isoburn_read_iso_head(drive, start, &blocks, info, 1 | (1 << 15)) > 0)
                std::memcpy(volid, info, sizeof volid);
        }
        // The library's values are signed; negative ones are clamped to 0 so they do not turn into
        // huge unsigned block numbers.
        entry.start = static_cast<uint32_t>(std::max(start, 0));
        entry.blocks = static_cast<uint32_t>(std::max(blocks, 0));
        entry.volumeName = volid;
        sessions.push_back(entry);
    }
    return sessions;
}

// A UDF volume recognition sequence right after the ISO descriptors of a session.
bool SessionHasUdf(burn_drive *drive, uint32_t start)
{
    // Reads 16 blocks of 2048 bytes starting 16 blocks into the session; for a session at block 0
    // that is byte offset 32,768. Each 2048-byte descriptor's identifier sits at bytes 1 to 5. A
    // failed read means no UDF, and a short read checks only the descriptors that fit completely
    // in count.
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

// Converts the time to local time, then copies it field by field because NERO_ITEM_TIME is a
// separate struct. tm_year keeps the years-since-1900 form and tm_mon stays zero-based.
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
    // tail always points at the slot where the next item goes, so the list keeps the library's
    // iteration order without a second pass.
    NERO_ISO_ITEM *first = nullptr;
    NERO_ISO_ITEM **tail = &first;
    IsoDirIter *iter = nullptr;
    // A directory whose children cannot be listed gives null, the same result as an empty
    // directory.
    if (iso_dir_get_children(dir, &iter) < 0)
        return nullptr;
    IsoNode *node = nullptr;
    while (iso_dir_iter_next(iter, &node) == 1) {
        enum IsoNodeType type = iso_node_get_type(node);
        if (type != LIBISO_DIR && type != LIBISO_FILE)
            continue; // links and special files have no place in a compilation
        NERO_ISO_ITEM *item = NewItem(sizeof(NERO_ISO_ITEM));
        // If allocation fails, this level stops; the items linked so far are still returned.
        if (!item)
            break;
        const char *name = iso_node_get_name(node);
        std::string path = dirPath + "/" + (name ? name : "");
        item->longFileName = strdup(name ? name : "");
        // Each item refers to data already on the medium. Its importinfo records the path inside
        // the session, the medium address and the session start, which let a later write keep that
        // data where it is.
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
            // dataStartSec is set only when libisofs knows the file's block in the old image;
            // otherwise it keeps the value NewItem gave it.
            if (iso_file_get_old_image_lba(file, &lba, 0) > 0)
                item->dataStartSec = lba;
        } else {
            // Directories recurse with the extended path. An empty directory gets a null child
            // list.
            item->subDirFirstItem = ItemsOf(reinterpret_cast<IsoDir *>(node), path, address, sessionStart);
        }
        *tail = item;
        tail = &item->nextItem;
    }
    iso_dir_iter_free(iter);
    return first;
}

// Builds a flat map from "/dir/name" paths to the nodes of the whole tree. The root is passed with
// an empty dirPath, so every key starts with "/". The nodes are borrowed pointers, valid only
// while the image keeps them.
void CollectNodes(IsoDir *dir, const std::string &dirPath, std::map<std::string, IsoNode *> *nodes)
{
    IsoDirIter *iter = nullptr;
    if (iso_dir_get_children(dir, &iter) < 0)
        return;
    IsoNode *node = nullptr;
    while (iso_dir_iter_next(iter, &node) == 1) {
        std::string path = dirPath + "/" + iso_node_get_name(node);
        (*nodes)[path] = node;
        if (iso_node_get_type(node) == LIBISO_DIR)
            CollectNodes(reinterpret_cast<IsoDir *>(node), path, nodes);
    }
    iso_dir_iter_free(iter);
}

// Gives the share of sectors done. For example, sector 150 of 300 gives 50. The result is clamped
// to 0–99, so Poll never reports 100 itself, and a job that has no sector count yet reports 0.
int Percent(const burn_progress &progress)
{
    if (progress.sectors <= 0)
        return 0;
    return static_cast<int>(std::clamp<int64_t>(int64_t(progress.sector) * 100 / progress.sectors, 0, 99));
}

// Polls a running write or erase in the calling thread until the drive is idle. The
// caller's callbacks run without the engine lock. Returns false when the caller aborted.
bool Poll(burn_drive *drive, Feedback &feedback, std::unique_lock<std::recursive_mutex> &lock, std::string *problems,
          bool canCancel = true)
{
    // Set once the abort request has been passed to the drive. The loop keeps polling after that
    // until the drive is idle, so the function never returns while the job is still running.
    bool cancelled = false;
    int lastPercent = -1;
    // The write thread may not have left IDLE yet when the first poll comes: only an IDLE
    // after it started (or after a grace period for a refused job) means the job is over.
    bool started = false;
    auto begin = std::chrono::steady_clock::now();
    for (;;) {
        burn_progress progress{};
        burn_drive_status status = burn_drive_get_status(drive, &progress);
        DrainMessages(problems);
        // Any status other than idle marks the job as running. After that, the first idle status
        // ends the loop; if the job never leaves idle, the loop ends after three seconds.
        if (status != BURN_DRIVE_IDLE)
            started = true;
        else if (started || std::chrono::steady_clock::now() - begin > std::chrono::seconds(3))
            break;
        // Outside the writing state, for example while erasing or closing, the last percentage is
        // kept (at least 0) so the bar never jumps back.
        int percent = status == BURN_DRIVE_WRITING ? Percent(progress) : std::max(lastPercent, 0);
        bool stop = false;
        {
            // The engine lock is released for the callbacks and the sleep, so the caller's
            // callbacks can use the engine and other threads are not blocked for the whole job.
            Unlocked unlocked(lock);
            if (percent != lastPercent && feedback.progress)
                feedback.progress(percent);
            stop = feedback.aborted && feedback.aborted();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        lastPercent = percent;
        // The cancel goes to the drive only once. With canCancel false, as in EraseReal, an abort
        // request is ignored and the job runs to its end.
        if (stop && !cancelled && canCancel) {
            cancelled = true;
            if (feedback.log)
                feedback.log(NERO_TEXT_INFO, "Der Schreibvorgang wird abgebrochen …");
            burn_drive_cancel(drive);
        }
    }
    return !cancelled;
}

// Converts KiB/s into the library's 1000-byte units and truncates: 1385 × 1024 / 1000 = 1418. 0 is
// passed as 0, and very large values are clamped to INT32_MAX.
void SetSpeed(burn_drive *drive, DWORD speedKBs)
{
    // libburn counts in 1000 bytes/s, the caller in 1024.
    int kbps = speedKBs == 0 ? 0 : static_cast<int>(std::min<uint64_t>(uint64_t(speedKBs) * 1024 / 1000, INT32_MAX));
    burn_drive_set_speed(drive, 0, kbps);
}

// An ImageStream as libburn's data source.
struct StreamSource
{
    // Borrowed from WriteStream's caller and never owned here.
    ImageStream *stream;
    // Holds the stream's message from the first failed read, so WriteStream can report it after
    // the write has ended.
    std::string error;
};

// Keeps reading until the buffer is full or the stream reports its end with 0. The library
// therefore gets full chunks except the last one; for example, reads of 1000 and 1048 bytes fill a
// 2048-byte request. A read error stores the message and returns -1.
int StreamRead(burn::burn_source *source, unsigned char *buffer, int size)
{
    auto *data = static_cast<StreamSource *>(source->data);
    int filled = 0;
    while (filled < size) {
        ssize_t got = data->stream->read(buffer + filled, static_cast<size_t>(size - filled));
        if (got < 0) {
            data->error = data->stream->error();
            return -1;
        }
        if (got == 0)
            break;
        filled += static_cast<int>(got);
    }
    return filled;
}

off_t StreamSize(burn::burn_source *source)
{
    return static_cast<off_t>(static_cast<StreamSource *>(source->data)->stream->size());
}

// Size changes from the library are accepted and ignored; the size always comes from the stream.
int StreamSetSize(burn::burn_source *, off_t)
{
    return 1;
}

// Nothing to free: the StreamSource lives on WriteStream's stack and the stream belongs to its
// caller.
void StreamFree(burn::burn_source *) {}

// Forwards the library's cancel to the stream, so a pending read can end when the write is
// aborted.
int StreamCancel(burn::burn_source *source)
{
    static_cast<StreamSource *>(source->data)->stream->cancel();
    return 1;
}

} // namespace

// One process-wide mutex, constructed on first use, guards every library call. It is recursive so
// that a thread already holding it can lock it again, for example through Initialise or the Drive
// destructor's DrainMessages.
std::recursive_mutex &Lock()
{
    static std::recursive_mutex mutex;
    return mutex;
}

// Empties both message queues and returns the worst rank seen, 0 when both are empty. Messages of
// rank 3 or more are appended to *problems, separated by "; ", and get the OS error text in the
// log line. Only rank 4 is logged as a warning.
int DrainMessages(std::string *problems)
{
    int worst = 0;
    char text[BURN_MSGS_MESSAGE_LEN + 1];
    char severity[81];
    int code = 0;
    int osErrno = 0;
    auto note = [&](const char *library) {
        int rank = Rank(severity);
        worst = std::max(worst, rank);
        if (rank == 0)
            return;
        std::string line = std::string(library) + " meldet (" + SeverityText(rank) + "): " + text;
        if (osErrno != 0 && rank >= 3)
            line += std::string(" (") + std::strerror(osErrno) + ")";
        if (rank >= 4)
            Log::Warning(line);
        else
            Log::Info(line);
        if (problems && rank >= 3) {
            if (!problems->empty())
                *problems += "; ";
            *problems += text;
        }
    };
    while (burn_msgs_obtain(const_cast<char *>("ALL"), &code, text, &osErrno, severity) == 1)
        note("libburn");
    int imageId = 0;
    // iso_obtain_msgs supplies no OS error, so osErrno is cleared to keep a libburn errno from
    // being added to libisofs lines.
    osErrno = 0;
    while (iso_obtain_msgs(const_cast<char *>("ALL"), &code, &imageId, text, severity) == 1)
        note("libisofs");
    return worst;
}

// The ISO tree of the session chosen with isoburn_set_msc1 (the last one by default), or null
// with the library's complaints in *problems.
ImagePtr ReadMediumTree(burn_drive *drive, std::string *problems)
{
    // ACLs and extended attributes are skipped and names are read as UTF-8. On failure the image
    // is null and the library's complaints end up in *problems; on success the returned ImagePtr
    // owns the image.
    isoburn_read_opts *rawOptions = nullptr;
    isoburn_ropt_new(&rawOptions, 0);
    std::unique_ptr<isoburn_read_opts, ReadOptsDeleter> options(rawOptions);
    isoburn_ropt_set_extensions(rawOptions, isoburn_ropt_noacl | isoburn_ropt_noea);
    isoburn_ropt_set_input_charset(rawOptions, const_cast<char *>("UTF-8"));
    IsoImage *image = nullptr;
    if (isoburn_read_image(drive, rawOptions, &image) <= 0 || !image) {
        DrainMessages(problems);
        return nullptr;
    }
    return ImagePtr(image);
}

// Safe to call before every operation: under the lock it starts the libraries only once. If the
// start fails, the flag stays false and the error is logged, so each later call tries again.
void Initialise()
{
    std::lock_guard lock(Lock());
    if (g_initialised)
        return;
    char message[1024] = {};
    if (!isoburn_initialize(message, 0)) {
        Log::Error(std::string("Die Brennbibliotheken konnten nicht gestartet werden: ") + message);
        return;
    }
    // Everything goes through our queue drain; nothing is printed to stderr.
    burn_msgs_set_severities(const_cast<char *>("ALL"), const_cast<char *>("NEVER"), const_cast<char *>("libburn: "));
    iso_set_msgs_severities(const_cast<char *>("ALL"), const_cast<char *>("NEVER"), const_cast<char *>("libisofs: "));
    // A source file that cannot be read must end the image, never fill it with zeros.
    iso_set_abort_severity(const_cast<char *>("SORRY"));
    // libisofs treats local file names as UTF-8, matching the input charset that ReadMediumTree
    // sets.
    iso_set_local_charset(const_cast<char *>("UTF-8"), 0);
    // The program keeps its own signal handling.
    burn_set_signal_handling(nullptr, nullptr, 2 | 0x100);
    burn_set_signal_handling(nullptr, nullptr, 1);
    g_initialised = true;
}

void Shutdown()
{
    // The libraries stay up for the life of the process: libburn cannot be started twice
    // reliably, and NeroInit may follow NeroDone.
    std::lock_guard lock(Lock());
    // Only the message queues are emptied, so their contents are logged and not left over for a
    // later NeroInit.
    DrainMessages();
}

// A virtual recorder's file is given the "stdio:" prefix, so libburn opens the file as a drive.
// Real drives keep their scanned address unchanged.
std::string Address(const Recorder &recorder)
{
    return recorder.kind == RecorderKind::Virtual ? "stdio:" + recorder.path : recorder.path;
}

std::vector<Recorder> ScanRealDrives()
{
    Initialise();
    std::lock_guard lock(Lock());
    std::vector<Recorder> found;
    burn_drive_info *infos = nullptr;
    unsigned int count = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int ret = 0;
    // burn_drive_scan returning 0 means the scan is still running, so it is polled every 10 ms for
    // up to 20 seconds. A negative result, or a scan still running at the deadline, logs a warning
    // and returns no drives.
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
        // A drive without a readable address cannot be opened again later, so it is left out.
        if (burn_drive_get_adr(&infos[i], adr) <= 0)
            continue;
        Recorder recorder;
        recorder.kind = RecorderKind::Real;
        // Trailing spaces are trimmed from the vendor and product names, then the result is cut to
        // 63 bytes, the same limit as for virtual recorder names.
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
        // A drive that reports none of the write flags gets mediaSupport 0 and is not listed as a
        // recorder.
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
    // An empty, unready or ungrabbed drive is not an error: the call succeeds with present false
    // and only profileName set.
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
    // nextWritable is filled only for an appendable disc; a blank disc keeps 0.
    if (info->appendable && isoburn_disc_track_lba_nwa(d, nullptr, 0, &lba, &nwa) > 0)
        info->nextWritable = static_cast<uint32_t>(std::max(nwa, 0));
    // Virtual discs report the recorder's configured capacity. For example, with 2,295,104 total
    // blocks and nextWritable 100,000, freeBlocks is 2,195,104; when nextWritable is at or past
    // the end, freeBlocks is 0.
    if (recorder.kind == RecorderKind::Virtual) {
        info->randomAccess = true;
        info->erasable = true;
        bool cd = recorder.medium == VirtualMedium::Cd;
        info->mediaType = (cd ? MEDIA_CD : MEDIA_DVD_P) | MEDIA_REWRITABLE;
        info->profileName = cd ? "Virtuelle CD-RW" : "Virtuelle DVD+RW";
        info->totalBlocks = recorder.virtualBlocks();
        info->freeBlocks = info->nextWritable >= info->totalBlocks ? 0 : info->totalBlocks - info->nextWritable;
    } else {
        info->randomAccess = RandomAccessProfile(profile);
        info->erasable = burn_disc_erasable(d) != 0 || info->randomAccess;
        info->mediaType = MediaTypeOfProfile(profile) | (info->erasable ? MEDIA_REWRITABLE : 0);
        // On real media a closed disc counts no free space. The total is then derived as free plus
        // the next writable block, not read from the disc.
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
    // Sessions are numbered from 1, as ReadToc counts them. Asking for session 4 on a disc with 3
    // gives an error naming both numbers.
    if (session < 1 || session > static_cast<int>(sessions.size())) {
        *error = "Der Datenträger enthält keine Session " + std::to_string(session) + " (" +
                 std::to_string(sessions.size()) + " vorhanden).";
        return nullptr;
    }
    const SessionEntry &entry = sessions[static_cast<size_t>(session - 1)];
    std::string number = std::to_string(session);
    // Chooses that session's tree for the following ReadMediumTree instead of the last session.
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
    // The stamp is filled only after the tree was read. WriteIsoSession later compares its
    // address, number and start with the disc that is inserted.
    stamp->address = address;
    stamp->sessionNumber = session;
    stamp->sessionStart = entry.start;
    stamp->sessionBlocks = entry.blocks;
    stamp->volumeName = entry.volumeName;
    stamp->udf = SessionHasUdf(d, entry.start);
    // The imported items carry entry.start, the start of the chosen session. An empty tree returns
    // null with an error, just like a failure.
    NERO_ISO_ITEM *items = ItemsOf(iso_image_get_root(image.get()), "", address, entry.start);
    if (!items)
        *error = "Session " + number + " enthält keine Dateien.";
    return items;
}

Outcome WriteIsoSession(const Recorder &recorder, const NeroIsoTrack &track, const CdStamp *stamp,
                        const WriteParams &params, Feedback &feedback, uint32_t capacityBlocks)
{
    Initialise();
    std::unique_lock lock(Lock());
    // Logs the text without the engine lock and returns Failed. Every early exit after Acquire
    // goes through it, so the Drive destructor still releases the drive.
    auto fail = [&](const std::string &text) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, text);
        return Outcome::Failed;
    };
    Drive drive;
    std::string error;
    std::string address = Address(recorder);
    bool isVirtual = recorder.kind == RecorderKind::Virtual;
    if (!drive.Acquire(address, isVirtual ? 4 : 0, &error))
        return fail(error);
    burn_drive *d = drive.get();
    // A virtual recorder is never ejected, whatever params.eject says.
    drive.SetEject(params.eject && !isVirtual);
    SetSpeed(d, params.speedKBs);
    // Only blank or appendable discs go on; a closed or missing disc fails before anything is
    // changed.
    burn_disc_status status = isoburn_disc_get_status(d);
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE)
        return fail("Der Datenträger kann nicht beschrieben werden (er ist abgeschlossen oder fehlt).");

    // Where the medium really ends, before a chosen older session moves libisoburn's view.
    int mediumEnd = 0;
    {
        int startLba = 0;
        // mediumEnd keeps the real next writable block. It stays 0 on a blank disc or when the
        // query fails, which turns the later check against an older session into a no-op.
        if (status == BURN_DISC_APPENDABLE && isoburn_disc_track_lba_nwa(d, nullptr, 0, &startLba, &mediumEnd) <= 0)
            mediumEnd = 0;
    }
    if (stamp) {
        std::vector<SessionEntry> sessions = ReadToc(d);
        bool found = false;
        // Both the number and the start block must match, so a different disc that happens to have
        // the same number of sessions is refused.
        for (const SessionEntry &entry : sessions)
            found = found || (entry.number == stamp->sessionNumber && entry.start == stamp->sessionStart);
        if (!found || address != stamp->address)
            return fail("Der eingelegte Datenträger enthält die importierte Session nicht; die Session kann nicht "
                        "fortgesetzt werden.");
        std::string number = std::to_string(stamp->sessionNumber);
        isoburn_set_msc1(d, 1, number.data(), 0);
    }
    std::string readProblems;
    ImagePtr imageRef = ReadMediumTree(d, &readProblems);
    if (!imageRef) {
        return fail("Das Dateisystem des Datenträgers kann nicht gelesen werden" +
                    (readProblems.empty() ? std::string(".") : ": " + readProblems));
    }
    IsoImage *image = imageRef.get();
    std::string volume = VolumeId(track.options.volumeName);
    iso_image_set_volume_id(image, volume.c_str());
    iso_image_set_application_id(image, "QUENDA");
    // Symbolic links among the source files are followed, so their targets are written as ordinary
    // files and directories.
    iso_tree_set_follow_symlinks(image, 1);

    // The new session holds exactly the track's entries: old ones it refers to keep their
    // data where it is, everything else of the old tree is left out.
    std::map<std::string, IsoNode *> oldNodes;
    // The map is collected before the tree is emptied, so BuildIsoTree can look up old entries by
    // path while continuing an imported session.
    CollectNodes(iso_image_get_root(image), "", &oldNodes);
    std::vector<std::unique_ptr<IsoNode, NodeDeleter>> detached;
    {
        std::vector<IsoNode *> top;
        IsoDirIter *iter = nullptr;
        iso_dir_get_children(iso_image_get_root(image), &iter);
        IsoNode *node = nullptr;
        while (iter && iso_dir_iter_next(iter, &node) == 1)
            top.push_back(node);
        iso_dir_iter_free(iter);
        // Every top-level child is detached from the root. detached keeps the references, so the
        // new tree starts empty and unused old nodes are dropped later.
        for (IsoNode *child : top) {
            iso_node_take(child);
            detached.emplace_back(child);
        }
    }
    if (!BuildIsoTree(image, track, stamp ? &oldNodes : nullptr, &error))
        return fail(error);
    for (auto &node : detached) {
        // A node that BuildIsoTree hung into the new tree has a parent again; ownership passes to
        // that tree, so it must not be unreferenced here.
        if (iso_node_get_parent(node.get()) != nullptr)
            node.release(); // moved into the new tree, which owns it now
    }
    // Unreferences every old node that the new tree did not take.
    detached.clear();

    isoburn_imgen_opts *rawGen = nullptr;
    isoburn_igopt_new(&rawGen, 0);
    std::unique_ptr<isoburn_imgen_opts, GenOptsDeleter> gen(rawGen);
    // ISO level 3 with Rock Ridge is always used, and Joliet only when the track asks for it. The
    // relaxed Joliet rules apply only when both Joliet and relaxJoliet are set.
    isoburn_igopt_set_level(rawGen, 3);
    int extensions = isoburn_igopt_rockridge;
    if (track.options.joliet)
        extensions |= isoburn_igopt_joliet;
    isoburn_igopt_set_extensions(rawGen, extensions);
    int relaxed = isoburn_igopt_dir_rec_mtime | isoburn_igopt_joliet_rec_mtime;
    if (track.options.joliet && track.options.relaxJoliet)
        relaxed |= isoburn_igopt_joliet_long_names | isoburn_igopt_joliet_longer_paths | isoburn_igopt_joliet_utf16;
    isoburn_igopt_set_relaxed(rawGen, relaxed);
    // The FIFO holds 16384 blocks of 2048 bytes, that is 32 MiB.
    isoburn_igopt_set_fifo_size(rawGen, 16384 * 2048);

    burn_disc *rawDisc = nullptr;
    if (isoburn_prepare_disc(d, &rawDisc, rawGen) <= 0 || !rawDisc) {
        std::string problems;
        DrainMessages(&problems);
        return fail("Die Session kann nicht vorbereitet werden" +
                    (problems.empty() ? std::string(".") : ": " + problems));
    }
    std::unique_ptr<burn_disc, DiscDeleter> disc(rawDisc);
    bool prepared = true;
    // Undoes the prepared write at most once. After isoburn_disc_write the flag is cleared, so no
    // later path cancels a write that has already been handed over.
    auto cancelPrepared = [&]() {
        if (prepared)
            isoburn_cancel_prepared_write(d, nullptr, 0);
        prepared = false;
    };

    int lba = 0;
    int nwa = 0;
    isoburn_disc_track_lba_nwa(d, nullptr, 0, &lba, &nwa);
    // When an older session was chosen, the write would start before data the medium already
    // holds. For example, with mediumEnd 50,000 and nwa 20,000, the disc is left untouched and
    // NotAllowed is returned.
    if (nwa < mediumEnd) {
        cancelPrepared();
        {
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP,
                         "Nur die letzte Session des Datenträgers kann fortgesetzt werden; die gewählte "
                         "Session liegt vor einer späteren. Der Datenträger bleibt unverändert.");
        }
        return Outcome::NotAllowed;
    }
    uint64_t blocks = static_cast<uint64_t>(std::max(burn_disc_get_sectors(rawDisc), 0));
    // For a virtual disc, room is the configured capacity minus nwa, for example 359,847 − 300,000
    // = 59,847 blocks, and 0 once nwa reaches the capacity. Real media use the library's available
    // space divided by 2048.
    uint64_t room = isVirtual ? (capacityBlocks > uint32_t(nwa) ? capacityBlocks - uint32_t(nwa) : 0)
                              : static_cast<uint64_t>(burn_disc_available_space(d, nullptr) / 2048);
    {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_INFO, "Neue Session: " + std::to_string(blocks) + " Blöcke ab Block " +
                                         std::to_string(nwa) + " (Ende " + std::to_string(mediumEnd) +
                                         "), frei: " + std::to_string(room) + " Blöcke.");
    }
    if (blocks > room) {
        int answer = 0;
        {
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_EXCLAMATION, "Die Daten passen nicht auf den Datenträger (" +
                                                    std::to_string(blocks) + " Blöcke, frei " + std::to_string(room) +
                                                    ").");
            // If the data does not fit, the write goes ahead only when the user agrees to
            // overburn; any other answer cancels the prepared write and returns Aborted.
            answer = AskUser(DLG_OVERBURN, nullptr);
        }
        if (answer != DLG_RETURN_TRUE) {
            cancelPrepared();
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Der Brennvorgang wurde beendet: zu wenig Platz auf dem Datenträger.");
            return Outcome::Aborted;
        }
    }

    burn_write_opts *rawWo = burn_write_opts_new(d);
    std::unique_ptr<burn_write_opts, BurnWriteOptsDeleter> wo(rawWo);
    burn_write_opts_set_perform_opc(rawWo, 0);
    // The session is left open for later ones unless the caller closes the disc or the medium is
    // overwritable.
    burn_write_opts_set_multi(rawWo, params.closeDisc || Overwritable(d) ? 0 : 1);
    burn_write_opts_set_simulate(rawWo, params.simulate ? 1 : 0);
    burn_write_opts_set_underrun_proof(rawWo, params.underrunProtection ? 1 : 0);
    char reasons[BURN_REASONS_LEN] = {};
    if (burn_write_opts_auto_write_type(rawWo, rawDisc, reasons, 0) == BURN_WRITE_NONE) {
        cancelPrepared();
        return fail(std::string("Keine passende Schreibmethode für diesen Datenträger: ") + reasons);
    }
    // The speed is set again right before the write, after the write options were created for this
    // drive.
    SetSpeed(d, params.speedKBs);
    {
        Unlocked unlocked(lock);
        feedback.phase(params.simulate ? "Simulation läuft" : "Schreibe Daten");
        feedback.progress(0);
    }
    isoburn_disc_write(rawWo, rawDisc);
    prepared = false;
    std::string problems;
    bool completed = Poll(d, feedback, lock, &problems);
    // wroteWell is read right after the poll. The drain that follows only adds the remaining
    // messages to the error text.
    bool wroteWell = isoburn_drive_wrote_well(d) > 0;
    DrainMessages(&problems);
    if (!completed) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Der Brennvorgang wurde vom Benutzer abgebrochen.");
        return Outcome::Aborted;
    }
    if (!wroteWell)
        return fail("Der Schreibvorgang ist fehlgeschlagen" + (problems.empty() ? std::string(".") : ": " + problems));
    // Source files that changed during the write make the new session invalid, so it is not
    // activated.
    if (!SourcesUnchanged(track, &error))
        return fail(error + " Die geschriebene Session ist unvollständig und wird nicht verwendet.");
    if (!params.simulate) {
        // A simulation writes nothing, so there is no session to activate or sync.
        if (isoburn_activate_session(d) <= 0) {
            DrainMessages(&problems);
            return fail("Die neue Session kann nicht aktiviert werden: " + problems);
        }
        isoburn_sync_after_write(d, d, 0);
    }
    return Outcome::Ok;
}

Outcome WriteStream(const Recorder &recorder, ImageStream &stream, const WriteParams &params, Feedback &feedback)
{
    Initialise();
    std::unique_lock lock(Lock());
    auto fail = [&](const std::string &text) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, text);
        return Outcome::Failed;
    };
    Drive drive;
    std::string error;
    if (!drive.Acquire(Address(recorder), 0, &error))
        return fail(error);
    burn_drive *d = drive.get();
    drive.SetEject(params.eject);
    burn_disc_status status = burn_disc_get_status(d);
    // Raw images are written only to blank discs; appending an image is refused before any space
    // check.
    if (status != BURN_DISC_BLANK)
        return fail("Ein Image kann nur auf einen leeren Datenträger geschrieben werden.");
    // The stream size is rounded up to whole 2048-byte blocks; for example, 5000 bytes need 3
    // blocks.
    uint64_t blocks = (stream.size() + 2047) / 2048;
    uint64_t room = static_cast<uint64_t>(burn_disc_available_space(d, nullptr) / 2048);
    if (blocks > room) {
        int answer = 0;
        {
            Unlocked unlocked(lock);
            answer = AskUser(DLG_OVERBURN, nullptr);
        }
        if (answer != DLG_RETURN_TRUE) {
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Der Brennvorgang wurde beendet: zu wenig Platz auf dem Datenträger.");
            return Outcome::Aborted;
        }
    }
    // The source lives on this stack frame. refcount starts at 1, and the library reads through
    // read_xt because version is 1 and read is null.
    StreamSource data{&stream, {}};
    burn::burn_source source{};
    source.refcount = 1;
    source.read = nullptr;
    source.get_size = StreamSize;
    source.set_size = StreamSetSize;
    source.free_data = StreamFree;
    source.data = &data;
    source.version = 1;
    source.read_xt = StreamRead;
    source.cancel = StreamCancel;

    burn_disc *rawDisc = burn_disc_create();
    std::unique_ptr<burn_disc, DiscDeleter> disc(rawDisc);
    burn_session *session = burn_session_create();
    burn_track *track = burn_track_create();
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    burn_track_set_source(track, &source);
    burn_session_add_track(session, track, BURN_POS_END);
    burn_disc_add_session(rawDisc, session, BURN_POS_END);
    // The local references are dropped right after adding; the disc keeps the track and session it
    // holds.
    burn_track_free(track);
    burn_session_free(session);

    burn_write_opts *rawWo = burn_write_opts_new(d);
    std::unique_ptr<burn_write_opts, BurnWriteOptsDeleter> wo(rawWo);
    burn_write_opts_set_perform_opc(rawWo, 0);
    burn_write_opts_set_multi(rawWo, params.closeDisc || Overwritable(d) ? 0 : 1);
    burn_write_opts_set_simulate(rawWo, params.simulate ? 1 : 0);
    burn_write_opts_set_underrun_proof(rawWo, params.underrunProtection ? 1 : 0);
    char reasons[BURN_REASONS_LEN] = {};
    if (burn_write_opts_auto_write_type(rawWo, rawDisc, reasons, 0) == BURN_WRITE_NONE)
        return fail(std::string("Keine passende Schreibmethode für diesen Datenträger: ") + reasons);
    SetSpeed(d, params.speedKBs);
    {
        Unlocked unlocked(lock);
        feedback.phase(params.simulate ? "Simulation läuft" : "Schreibe Image");
        feedback.progress(0);
    }
    burn_disc_write(rawWo, rawDisc);
    std::string problems;
    bool completed = Poll(d, feedback, lock, &problems);
    bool wroteWell = burn_drive_wrote_well(d) > 0;
    DrainMessages(&problems);
    // The options and the disc are destroyed before data and source leave scope, so nothing still
    // points at them afterwards.
    wo.reset();
    disc.reset(); // drops the track's reference to the source before it goes out of scope
    // The checks run in this order: user abort, then a stream read error, then the drive's own
    // write result.
    if (!completed) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Der Brennvorgang wurde vom Benutzer abgebrochen.");
        return Outcome::Aborted;
    }
    if (!data.error.empty())
        return fail(data.error);
    if (!wroteWell)
        return fail("Der Schreibvorgang ist fehlgeschlagen" + (problems.empty() ? std::string(".") : ": " + problems));
    return Outcome::Ok;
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
    // Reads the tree of the last session, since no session was chosen with isoburn_set_msc1.
    // CompareTree gets the lock so it can release it for feedback.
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
    // Image and medium are compared in 1 MiB chunks from byte 0 of the drive.
    constexpr size_t kChunk = 1 << 20;
    std::vector<char> expected(kChunk);
    std::vector<char> actual(kChunk);
    uint64_t total = stream.size();
    uint64_t done = 0;
    auto lastPoll = std::chrono::steady_clock::now();
    while (done < total) {
        ssize_t got = stream.read(expected.data(), kChunk);
        // A stream that ends or fails before its reported size is a failed verification.
        if (got <= 0) {
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Überprüfung: " + stream.error());
            return Outcome::Failed;
        }
        off_t count = 0;
        // A short read, a failed read or different bytes all fail. The offset reported is the
        // start of the chunk, for example 1,048,576 for any difference in the second chunk.
        if (burn_read_data(drive.get(), static_cast<off_t>(done), actual.data(), got, &count, 2) <= 0 || count != got ||
            std::memcmp(expected.data(), actual.data(), static_cast<size_t>(got)) != 0) {
            DrainMessages();
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Überprüfung: die Daten auf dem Datenträger weichen ab Byte " +
                                             std::to_string(done) + " vom Image ab.");
            return Outcome::Failed;
        }
        done += static_cast<uint64_t>(got);
        // Feedback is given at most every 50 ms, with the percentage capped at 99, and an abort
        // request is checked only then.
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

bool EraseReal(const Recorder &recorder, bool quick, bool eject, std::string *error)
{
    Initialise();
    std::unique_lock lock(Lock());
    Drive drive;
    if (!drive.Acquire(Address(recorder), 0, error))
        return false;
    burn_drive *d = drive.get();
    drive.SetEject(eject);
    // quick selects the fast erase mode. Poll runs with cancelling disabled, so an erase is never
    // interrupted halfway.
    isoburn_disc_erase(d, quick ? 1 : 0);
    Feedback none;
    std::string problems;
    Poll(d, none, lock, &problems, false);
    // A failed erase is reported only when the library queued problem messages; a failure with no
    // such messages returns true.
    if (burn_drive_wrote_well(d) <= 0 && !problems.empty()) {
        *error = "Der Datenträger konnte nicht gelöscht werden: " + problems;
        return false;
    }
    return true;
}

bool Eject(const Recorder &recorder, bool eject, std::string *error)
{
    // Virtual recorders have no tray to move, so this succeeds without opening anything.
    if (recorder.kind != RecorderKind::Real)
        return true;
    Initialise();
    std::lock_guard lock(Lock());
    Drive drive;
    // The acquire flag depends on eject; the Drive destructor then releases the drive and ejects
    // only when eject is true.
    if (!drive.Acquire(Address(recorder), eject ? 0 : 1, error))
        return false;
    drive.SetEject(eject);
    return true;
}

} // namespace quenda::rec::engine
