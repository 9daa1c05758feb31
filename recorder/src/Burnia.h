// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The libburnia headers, in the one order that compiles in C++: libisofs declares its own
// ::burn_source, libburn puts everything into namespace burn, and libisoburn names five of its
// structs unqualified. Only the burnlib .cpp files include this; they use namespace burn
// themselves.

#include <cstdint>
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>
#include <sys/types.h>
using burn::burn_disc;
using burn::burn_drive;
using burn::burn_drive_info;
using burn::burn_toc_entry;
using burn::burn_write_opts;
#include "BurnLib.h"
#include "Internal.h"
#include "SourceStream.h"

#include <libisoburn/libisoburn.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenda::rec::burnlib {

// Serialises every call into the three libraries. Recursive because burnlib entry points call
// each other; never held while the caller's callbacks run.
std::recursive_mutex &Lock();

// Releases the burnlib lock while the caller's callbacks run, and takes it back.
class Unlocked
{
public:
    explicit Unlocked(std::unique_lock<std::recursive_mutex> &lock) : m_lock(lock) { m_lock.unlock(); }
    ~Unlocked() { m_lock.lock(); }
    Unlocked(const Unlocked &) = delete;
    Unlocked &operator=(const Unlocked &) = delete;

private:
    std::unique_lock<std::recursive_mutex> &m_lock;
};

// Turns what the libraries queued into German log lines. Returns the most severe message's
// rank (0 none, 1 note/hint, 2 warning, 3 sorry/mishap, 4 failure and worse) and appends the
// texts of SORRY and worse to *problems when given.
int DrainMessages(std::string *problems = nullptr);

// Holds a drive acquired through libisoburn; releases it (ejecting when asked) on scope exit.
// Constructed and destroyed with the burnlib lock held.
class Drive
{
public:
    Drive() = default;
    Drive(const Drive &) = delete;
    Drive &operator=(const Drive &) = delete;
    ~Drive();

    bool Acquire(const std::string &address, int flags, std::string *error);
    burn_drive *Get() const { return m_drive; }
    void SetEject(bool eject) { m_eject = eject; }

private:
    // isoburn_drive_aquire's "do not emulate a table of contents on overwritable media".
    static constexpr int kNoSessionEmulation = 16;

    bool Grab(const std::string &address, int flags, std::string *error);
    void Release();

    burn_drive_info *m_infos = nullptr;
    burn_drive *m_drive = nullptr;
    bool m_eject = false;
};

// libburn says IDLE before the thread of a write or erase has left its list of running jobs,
// and a new job on the same drive (the drive object is reused after a release) is refused
// until then ("A drive operation is still going on"). The job's thread is the one that
// appears while the job is started; waiting for it to end makes the drive free for the next
// call. Use: Start() right before burn_disc_write/isoburn_disc_write/burn_disc_erase,
// Started() right after it, Finish() once the drive says IDLE.
class JobThread
{
public:
    void Start();
    void Started();
    // Waits until the job's thread has ended, then takes its last messages into *problems.
    void Finish(std::string *problems);

private:
    std::vector<long> m_before;
    std::vector<long> m_job;
};

// Drives acquired through Drive and not yet released.
int HeldDrives();

bool RandomAccessProfile(int profile);
// Random-access media have no session to keep open: they stay appendable by emulation.
bool Overwritable(burn_drive *drive);

// Whether taking the drive makes libisoburn read the medium's chain of session headers.
bool MayEmulateSessions(burn_drive *drive);
// False when that chain never ends: libisoburn would follow it for ever.
bool SessionHeadersEnd(burn_drive *drive);
std::vector<SessionEntry> ReadToc(burn_drive *drive);

// Polls a running write or erase in the calling thread until the drive is idle. The
// caller's callbacks run without the burnlib lock. Returns false when the caller aborted.
bool Poll(burn_drive *drive, Feedback &feedback, std::unique_lock<std::recursive_mutex> &lock, std::string *problems,
          bool canCancel = true);
void SetSpeed(burn_drive *drive, DWORD speedKBs);

struct ImageDeleter
{
    void operator()(IsoImage *image) const { iso_image_unref(image); }
};
using ImagePtr = std::unique_ptr<IsoImage, ImageDeleter>;

struct WriteOptsDeleter
{
    void operator()(IsoWriteOpts *opts) const { iso_write_opts_free(opts); }
};
using WriteOptsPtr = std::unique_ptr<IsoWriteOpts, WriteOptsDeleter>;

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
    void operator()(burn_disc *disc) const { burn::burn_disc_free(disc); }
};

using GenOptsPtr = std::unique_ptr<isoburn_imgen_opts, GenOptsDeleter>;

// The new session's tree: exactly the track's entries, imported ones (continuing) taken over
// from the old tree of *image with their data where it lies; the rest of the old tree is dropped.
bool BuildSessionTree(IsoImage *image, const NeroIsoTrack &track, bool continuing,
                      const std::shared_ptr<SourceProblem> &sourceProblem, std::string *error);
// libisoburn's generation options for a session of the track (burn and estimate alike).
GenOptsPtr SessionOptions(const TrackOptions &options);

// The ISO tree of the session chosen with isoburn_set_msc1 (the last one by default), or null
// with the library's complaints in *problems.
ImagePtr ReadMediumTree(burn_drive *drive, std::string *problems);

// Adds the track's entries below root. Imported entries are taken from *oldNodes (path in
// their session → node, already detached from the old tree). Local files are checked against
// the snapshot: a file that vanished or changed size since is an error naming it. Their data is
// read while the image is written; a file that fails then is noted in *problem.
bool BuildIsoTree(IsoImage *image, const NeroIsoTrack &track, std::map<std::string, IsoNode *> *oldNodes,
                  const std::shared_ptr<SourceProblem> &problem, std::string *error);

// The ISO 9660 volume name as written (at most 32 bytes, cut at a character boundary).
std::string VolumeId(const std::string &title);

// Checks that every local file of the track still has its snapshot size. Returns false with
// a German message naming the first one that does not.
bool SourcesUnchanged(const NeroIsoTrack &track, std::string *error);

// What every write and verify begins with: the libraries set up, the burnlib lock taken and the
// drive acquired. Messages to the caller go out without the lock; the drive is released before it.
class DriveContext
{
public:
    explicit DriveContext(Feedback &feedback) : m_feedback(feedback)
    {
        Initialise();
        lock = std::unique_lock(Lock());
    }

    // False with the cause logged (after prefix) when the drive cannot be had.
    bool Acquire(const std::string &address, int flags, const std::string &prefix = std::string())
    {
        std::string error;
        if (drive.Acquire(address, flags, &error))
            return true;
        Fail(prefix + error);
        return false;
    }
    burn_drive *Get() const { return drive.Get(); }

    Outcome Fail(const std::string &text, Outcome outcome = Outcome::Failed)
    {
        Log(NERO_TEXT_STOP, text);
        return outcome;
    }
    void Log(NERO_TEXT_TYPE type, const std::string &text)
    {
        Unlocked unlocked(lock);
        m_feedback.log(type, text);
    }
    void Phase(const std::string &text)
    {
        Unlocked unlocked(lock);
        m_feedback.phase(text);
        m_feedback.progress(0);
    }
    // Asks about writing past the room left; false (logged) when the caller declines.
    bool AcceptOverburn()
    {
        int answer = 0;
        {
            Unlocked unlocked(lock);
            answer = AskUser(DLG_OVERBURN, nullptr);
        }
        if (answer == DLG_RETURN_TRUE)
            return true;
        Log(NERO_TEXT_STOP, "Der Brennvorgang wurde beendet: zu wenig Platz auf dem Datenträger.");
        return false;
    }

    Feedback &Callbacks() { return m_feedback; }

    std::unique_lock<std::recursive_mutex> lock;
    Drive drive; // after the lock: released while the lock is still held

private:
    Feedback &m_feedback;
};

inline std::string WithProblems(const std::string &text, const std::string &problems)
{
    return text + (problems.empty() ? std::string(".") : ": " + problems);
}

} // namespace quenda::rec::burnlib
