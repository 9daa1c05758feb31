// SPDX-License-Identifier: GPL-2.0-or-later
// The burnlib layer's common ground: starting the libraries, their messages, holding and polling
// drives; erasing and ejecting.
#include "BurnLib.h"

#include "Burnia.h"
#include "DiscReader.h"
#include "IsoTreeCheck.h"
#include "Log.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace quenda::rec::burnlib {

using namespace ::burn; // libburn's C interface, which C++ sees inside this namespace
namespace {

bool g_initialised = false;
std::atomic<int> g_heldDrives{0};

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

void WaitIdle(burn_drive *drive)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (burn_drive_get_status(drive, nullptr) != BURN_DRIVE_IDLE && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

struct TocDeleter
{
    void operator()(isoburn_toc_disc *disc) const { isoburn_toc_disc_free(disc); }
};

struct ReadOptsDeleter
{
    void operator()(isoburn_read_opts *opts) const
    {
        isoburn_read_opts *o = opts;
        isoburn_ropt_destroy(&o, 0);
    }
};

int Percent(const burn_progress &progress)
{
    if (progress.sectors <= 0)
        return 0;
    return static_cast<int>(std::clamp<int64_t>(int64_t(progress.sector) * 100 / progress.sectors, 0, 99));
}

std::vector<long> ThreadIds()
{
    std::vector<long> ids;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return ids;
    while (dirent *entry = readdir(tasks)) {
        char *end = nullptr;
        long id = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0')
            ids.push_back(id);
    }
    closedir(tasks);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool ThreadAlive(long id)
{
    struct stat st
    {};
    return stat(("/proc/self/task/" + std::to_string(id)).c_str(), &st) == 0;
}

} // namespace

void JobThread::Start()
{
    m_before = ThreadIds();
    m_job.clear();
}

void JobThread::Started()
{
    std::vector<long> now = ThreadIds();
    m_job.clear();
    std::set_difference(now.begin(), now.end(), m_before.begin(), m_before.end(), std::back_inserter(m_job));
}

void JobThread::Finish(std::string *problems)
{
    // The job's thread has nothing left to do but leave: seconds are plenty even on a loaded
    // machine. A thread of the caller's that happened to start in the same instant is not
    // waited for longer than that.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (long id : m_job) {
        while (ThreadAlive(id) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_job.clear();
    DrainMessages(problems);
}

Drive::~Drive()
{
    Release();
}

bool Drive::Acquire(const std::string &address, int flags, std::string *error)
{
    // Taking a drive, libisoburn follows the chain of ISO 9660 session headers on media it
    // emulates sessions for, and loops for ever on a chain that does not advance (a damaged
    // disc). So the drive is first taken without that, and the chain followed here.
    if (!Grab(address, flags | kNoSessionEmulation, error))
        return false;
    if (!MayEmulateSessions(m_drive))
        return true; // both ways of taking it are the same then
    if (!SessionHeadersEnd(m_drive)) {
        Log::Warning("Die Session-Köpfe auf dem Datenträger in \"" + address +
                     "\" sind beschädigt; er wird als eine einzige Session gelesen.");
        return true;
    }
    Release();
    return Grab(address, flags, error);
}

bool Drive::Grab(const std::string &address, int flags, std::string *error)
{
    std::vector<char> adr(address.begin(), address.end());
    adr.push_back('\0');
    int ret = isoburn_drive_aquire(&m_infos, adr.data(), flags);
    if (ret <= 0 || !m_infos) {
        std::string problems;
        DrainMessages(&problems);
        *error = "Der Rekorder \"" + address + "\" kann nicht geöffnet werden" +
                 (problems.empty() ? std::string(".") : ": " + problems);
        m_infos = nullptr;
        return false;
    }
    m_drive = m_infos[0].drive;
    g_heldDrives.fetch_add(1);
    WaitIdle(m_drive); // a job of an earlier, stopped write may still be winding down
    return true;
}

void Drive::Release()
{
    if (m_drive) {
        WaitIdle(m_drive);
        isoburn_drive_release(m_drive, m_eject ? 1 : 0);
        g_heldDrives.fetch_sub(1);
        m_drive = nullptr;
    }
    if (m_infos)
        burn_drive_info_free(m_infos);
    m_infos = nullptr;
    DrainMessages();
}

int HeldDrives()
{
    return g_heldDrives.load();
}

bool RandomAccessProfile(int profile)
{
    return profile == 0x12 || profile == 0x13 || profile == 0x1a || profile == 0x43 || profile == 0xffff;
}

bool Overwritable(burn_drive *drive)
{
    int profile = 0;
    char name[80] = {};
    burn_disc_get_profile(drive, &profile, name);
    return burn_drive_get_drive_role(drive) != 1 || RandomAccessProfile(profile);
}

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
        if (isoburn_toc_track_get_emul(tracks[0], &start, &blocks, volid, 0) <= 0) {
            burn_toc_entry toc{};
            isoburn_toc_track_get_entry(tracks[0], &toc);
            start = toc.start_lba;
            blocks = toc.track_blocks;
            char info[33] = {};
            if (isoburn_read_iso_head(drive, start, &blocks, info, 1 | (1 << 15)) > 0)
                std::memcpy(volid, info, sizeof volid);
        }
        entry.start = static_cast<uint32_t>(std::max(start, 0));
        entry.blocks = static_cast<uint32_t>(std::max(blocks, 0));
        entry.volumeName = volid;
        sessions.push_back(entry);
    }
    return sessions;
}

bool Poll(burn_drive *drive, Feedback &feedback, std::unique_lock<std::recursive_mutex> &lock, std::string *problems,
          bool canCancel)
{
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
        if (status != BURN_DRIVE_IDLE)
            started = true;
        else if (started || std::chrono::steady_clock::now() - begin > std::chrono::seconds(3))
            break;
        int percent = status == BURN_DRIVE_WRITING ? Percent(progress) : std::max(lastPercent, 0);
        bool stop = false;
        {
            Unlocked unlocked(lock);
            if (percent != lastPercent && feedback.progress)
                feedback.progress(percent);
            stop = feedback.aborted && feedback.aborted();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        lastPercent = percent;
        if (stop && !cancelled && canCancel) {
            cancelled = true;
            if (feedback.log)
                feedback.log(NERO_TEXT_INFO, "Der Schreibvorgang wird abgebrochen …");
            burn_drive_cancel(drive);
        }
    }
    return !cancelled;
}

void SetSpeed(burn_drive *drive, DWORD speedKBs)
{
    // libburn counts in 1000 bytes/s, the caller in 1024.
    int kbps = speedKBs == 0 ? 0 : static_cast<int>(std::min<uint64_t>(uint64_t(speedKBs) * 1024 / 1000, INT32_MAX));
    burn_drive_set_speed(drive, 0, kbps);
}

std::recursive_mutex &Lock()
{
    static std::recursive_mutex mutex;
    return mutex;
}

int DrainMessages(std::string *problems)
{
    int worst = 0;
    char text[BURN_MSGS_MESSAGE_LEN + 1];
    char severity[81];
    int code = 0;
    int osErrno = 0;
    auto note = [&](bool isofs) {
        int rank = Rank(severity);
        worst = std::max(worst, rank);
        if (rank == 0)
            return;
        std::string german = isofs ? Log::IsoMessageText(code, text)
                                   : std::string("Die Brennbibliothek meldet: „") + text + "“" +
                                         (osErrno != 0 ? " (" + Log::ErrnoText(osErrno) + ")." : std::string("."));
        // Warnings and worse belong in the burning caller's log too; hints only in ours.
        if (rank >= 2)
            Log::Note(NERO_TEXT_EXCLAMATION, german);
        else
            Log::Info(std::string(SeverityText(rank)) + ": " + german);
        if (problems && rank >= 3) {
            if (!problems->empty())
                *problems += "; ";
            *problems += german;
        }
    };
    while (burn_msgs_obtain(const_cast<char *>("ALL"), &code, text, &osErrno, severity) == 1)
        note(false);
    int imageId = 0;
    osErrno = 0;
    while (iso_obtain_msgs(const_cast<char *>("ALL"), &code, &imageId, text, severity) == 1)
        note(true);
    return worst;
}

ImagePtr ReadMediumTree(burn_drive *drive, std::string *problems)
{
    int start = 0;
    if (isoburn_disc_get_msc1(drive, &start) > 0 && start >= 0) {
        DiscReader reader(drive);
        std::string problem = IsoTreeProblem(reader.Reader(), uint32_t(start));
        if (!problem.empty()) {
            if (problems)
                *problems += (problems->empty() ? "" : "; ") + problem;
            return nullptr;
        }
    }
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
    iso_set_local_charset(const_cast<char *>("UTF-8"), 0);
    // Drives are opened with O_EXCL (libburn's default, said here): no other program writes
    // while this one holds a drive.
    burn_preset_device_open(1, 0, 0);
    // Signals are the program's: libburn installs no handlers unless asked, and asking for its
    // "default reaction" would reset the program's own (a Ctrl+C that stops the burn through the
    // abort callback) to ending the process on the spot.
    g_initialised = true;
}

void Shutdown()
{
    // The libraries stay up for the life of the process: libburn cannot be started twice
    // reliably, and NeroInit may follow NeroDone.
    std::lock_guard lock(Lock());
    DrainMessages();
}

std::string Address(const Recorder &recorder)
{
    return recorder.kind == RecorderKind::Virtual ? "stdio:" + recorder.path : recorder.path;
}

bool EraseReal(const Recorder &recorder, bool quick, bool eject, std::string *error)
{
    Initialise();
    std::unique_lock lock(Lock());
    std::string problems;
    {
        Drive drive;
        if (!drive.Acquire(Address(recorder), 0, error))
            return false;
        burn_drive *d = drive.Get();
        JobThread job;
        job.Start();
        isoburn_disc_erase(d, quick ? 1 : 0);
        job.Started();
        Feedback none;
        Poll(d, none, lock, &problems, false);
        job.Finish(&problems);
        // A failed blank may leave no message at all: the drive's own verdict counts.
        if (burn_drive_wrote_well(d) <= 0) {
            *error = "Der Datenträger konnte nicht gelöscht werden" +
                     (problems.empty() ? std::string(": das Laufwerk meldet einen Fehler.") : ": " + problems);
            return false;
        }
    }
    // What the disc is now, read afresh: only a blank disc was erased.
    Drive drive;
    if (!drive.Acquire(Address(recorder), 0, error)) {
        *error = "Nach dem Löschen ist der Datenträger nicht mehr lesbar: " + *error;
        return false;
    }
    drive.SetEject(eject);
    burn_disc_status status = isoburn_disc_get_status(drive.Get());
    DrainMessages(&problems);
    if (status != BURN_DISC_BLANK) {
        *error = "Der Datenträger konnte nicht gelöscht werden: er ist danach nicht leer" +
                 (problems.empty() ? std::string(".") : " (" + problems + ").");
        return false;
    }
    return true;
}

bool Eject(const Recorder &recorder, bool eject, std::string *error)
{
    if (recorder.kind != RecorderKind::Real)
        return true;
    Initialise();
    std::lock_guard lock(Lock());
    Drive drive;
    if (!drive.Acquire(Address(recorder), eject ? 0 : 1, error))
        return false;
    drive.SetEject(eject);
    return true;
}

} // namespace quenda::rec::burnlib
