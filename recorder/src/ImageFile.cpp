// SPDX-License-Identifier: GPL-2.0-or-later
#include "ImageFile.h"

#include "Log.h"
#include "Pace.h"
#include "TempFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace quenda::rec {

namespace {

// One read and write step of 1 MiB. Both writers allocate this buffer once per call.
constexpr size_t kChunk = 1 << 20;

// The kernel's own file systems: they show the system's state and take no files.
bool IsKernelFileSystem(const std::string &folder)
{
    struct statfs fs
    {};
    if (statfs(folder.c_str(), &fs) != 0)
        return false;
    // f_type is compared with the kernel's magic numbers. It is cast because its type differs
    // between platforms.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case SELINUX_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case BPF_FS_MAGIC:
    case BINFMTFS_MAGIC:
    case NSFS_MAGIC:
        return true;
    default:
        return false;
    }
}

// Why no new file can be made in folder, in German; empty when one can (as far as can be told
// before trying).
std::string UnusableFolderCause(const std::string &folder)
{
    struct stat st
    {};
    if (stat(folder.c_str(), &st) != 0) {
        // A missing folder gets its own message; every other stat error is reported with its errno
        // text.
        return errno == ENOENT ? "der Ordner \"" + folder + "\" existiert nicht."
                               : "der Ordner \"" + folder + "\" ist nicht erreichbar: " + (Log::ErrnoText(errno) + ".");
    }
    if (!S_ISDIR(st.st_mode))
        return "\"" + folder + "\" ist kein Ordner.";
    if (IsKernelFileSystem(folder)) {
        return "der Ordner \"" + folder +
               "\" gehört zu einem Dateisystem des Systemkerns (wie /proc oder /sys), das keine Dateien aufnimmt.";
    }
    struct statvfs fs
    {};
    // The read-only case is checked before the general permission test, so a read-only mount is
    // not reported as a lack of permission. It is seen either from the mount flags or from access
    // failing with EROFS.
    if ((statvfs(folder.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) ||
        (access(folder.c_str(), W_OK | X_OK) != 0 && errno == EROFS))
        return "das Dateisystem des Ordners \"" + folder + "\" ist schreibgeschützt eingehängt.";
    // Creating a file in a folder needs both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return "keine Berechtigung, im Ordner \"" + folder + "\" Dateien anzulegen.";
    return {};
}

// Starts writing each finished stretch of the file to the disk right away and drops what the
// disk has taken from the page cache. The final fsync then has little left to do, and an image
// of several gigabytes neither piles up as dirty memory nor pushes other data out of the cache.
class WriteBehind
{
public:
    explicit WriteBehind(int fd) : m_fd(fd) {}
    void Written(uint64_t end)
    {
        // For example, with end at 20 MiB and nothing started, writeback starts for 0–8 and 8–16
        // MiB. m_started becomes 16 MiB, and the last 4 MiB wait for a later call. A negative fd,
        // when nothing is written, skips it all.
        while (m_fd >= 0 && end - m_started >= kStep) {
            sync_file_range(m_fd, static_cast<off_t>(m_started), kStep, SYNC_FILE_RANGE_WRITE);
            m_started += kStep;
            // During the first kLag steps, writeback is only started. After that, each loop waits
            // for the step four behind and drops it from the cache.
            if (m_started < kLag * kStep)
                continue;
            // Errors show again in the final fsync, which decides.
            auto old = static_cast<off_t>(m_started - kLag * kStep);
            sync_file_range(m_fd, old, kStep,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            posix_fadvise(m_fd, old, kStep, POSIX_FADV_DONTNEED);
        }
    }

private:
    static constexpr uint64_t kStep = 8 << 20;
    static constexpr uint64_t kLag = 4; // stretches in flight
    int m_fd;
    uint64_t m_started = 0;
};

// Reports the written share at most every 10 ms and tells when the user stopped the write.
class ProgressPoll
{
public:
    ProgressPoll(burnlib::Feedback &feedback, uint64_t total) : m_feedback(feedback), m_total(total)
    {
        m_feedback.progress(0);
    }

    bool Stopped(uint64_t done)
    {
        const auto now = std::chrono::steady_clock::now();
        // Calls within 10 ms of the last poll return false without checking for an abort.
        // m_lastPoll starts a second in the past, so the first call always polls.
        if (now - m_lastPoll < std::chrono::milliseconds(10))
            return false;
        m_lastPoll = now;
        // For example, 5 of 10 bytes gives 50. The share is capped at 99 so that 100 is never sent
        // from here, and a total of 0 reports 0.
        const int percent = m_total ? static_cast<int>(std::min<uint64_t>(done * 100 / m_total, 99)) : 0;
        if (percent != m_lastPercent) {
            m_feedback.progress(percent);
            m_lastPercent = percent;
        }
        return m_feedback.aborted();
    }

private:
    burnlib::Feedback &m_feedback;
    uint64_t m_total;
    int m_lastPercent = -1;
    std::chrono::steady_clock::time_point m_lastPoll = std::chrono::steady_clock::now() - std::chrono::seconds(1);
};

} // namespace

int64_t FreeBytesFor(const std::string &path)
{
    // A folder that cannot take the image has no room worth naming: the writer names the cause.
    if (!UnusableFolderCause(FolderOf(path)).empty())
        return -1;
    struct statvfs fs
    {};
    if (statvfs(FolderOf(path).c_str(), &fs) != 0)
        return -1;
    // Counts blocks free to unprivileged users. For example, 1000 blocks of 4096 bytes give
    // 4096000.
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

std::string ImageTargetProblem(const std::string &target)
{
    const std::string folder = FolderOf(target);
    std::string cause = UnusableFolderCause(folder);
    if (!cause.empty())
        return "Die Image-Datei \"" + target + "\" kann nicht angelegt werden: " + cause;
    struct stat st
    {};
    // A missing target or an existing regular file passes the check; only other kinds of entry are
    // refused.
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return "Die Image-Datei \"" + target + "\" kann nicht angelegt werden: " +
               (S_ISDIR(st.st_mode) ? "unter diesem Namen gibt es schon einen Ordner."
                                    : "unter diesem Namen gibt es schon etwas anderes als eine gewöhnliche Datei "
                                      "(ein Gerät, eine Pipe oder einen Socket), das nicht ersetzt wird.");
    }
    return {};
}

namespace {

// The steps of writing a stream into a file: check the target, open a temporary file beside
// it, copy the stream, then sync and put it in the target's place. A failure at any step removes
// the temporary file; so does the end of the process.
class AtomicImageWrite
{
public:
    AtomicImageWrite(ImageStream &stream, const std::string *target, burnlib::Feedback &feedback,
                     uint64_t bytesPerSecond)
        : m_stream(stream), m_target(target), m_feedback(feedback), m_rate(bytesPerSecond)
    {}
    ~AtomicImageWrite() { Discard(); }
    AtomicImageWrite(const AtomicImageWrite &) = delete;
    AtomicImageWrite &operator=(const AtomicImageWrite &) = delete;

    burnlib::Outcome Run()
    {
        using burnlib::Outcome;
        // Without a target there is no check and no temporary file. The stream is copied and
        // dropped, and nothing is committed.
        if (m_target && (!CheckTarget() || !CreateTemporary()))
            return Outcome::Failed;
        Outcome copied = CopyStream();
        if (copied != Outcome::Ok)
            return copied;
        if (m_target && !Commit())
            return Outcome::Failed;
        return Outcome::Ok;
    }

private:
    bool CheckTarget()
    {
        std::string problem = ImageTargetProblem(*m_target);
        // Fail always returns false, so any problem ends the check with false.
        return problem.empty() || Fail(problem);
    }

    bool CreateTemporary()
    {
        std::string cause;
        if (!m_temp.Create(*m_target, &cause))
            return Fail("Die Image-Datei \"" + *m_target + "\" kann nicht angelegt werden: " + cause);
        return true;
    }

    burnlib::Outcome CopyStream()
    {
        using burnlib::Outcome;
        std::vector<char> buffer(kChunk);
        WriteBehind writeBehind(m_temp.Fd());
        const uint64_t total = m_stream.Size();
        uint64_t done = 0;
        ProgressPoll poll(m_feedback, total);
        Pace pace(m_rate);
        for (;;) {
            // pace.Wait gets the same stop check, so waiting to keep the byte rate can still be
            // interrupted. A false from it counts as a stop too.
            if (poll.Stopped(done) || !pace.Wait(done, [&] { return poll.Stopped(done); })) {
                m_stream.Cancel();
                Fail("Der Schreibvorgang wurde vom Benutzer abgebrochen.");
                return Outcome::Aborted;
            }
            // A negative read is a stream error, and 0 marks its end.
            ssize_t got = m_stream.Read(buffer.data(), buffer.size());
            if (got < 0) {
                Fail(m_stream.Error());
                return Outcome::Failed;
            }
            if (got == 0)
                break;
            if (!WriteAll(buffer.data(), static_cast<size_t>(got)))
                return Outcome::Failed;
            done += static_cast<uint64_t>(got);
            writeBehind.Written(done);
        }
        // A stream that ends early fails even though every read succeeded.
        if (done != total) {
            Fail("Das Image ist unvollständig (" + std::to_string(done) + " von " + std::to_string(total) + " Bytes).");
            return Outcome::Failed;
        }
        return Outcome::Ok;
    }

    // A simulation (no target) only pulls the data.
    bool WriteAll(const char *data, size_t length)
    {
        size_t written = 0;
        // Without a temporary file the loop is skipped, so the data is only read.
        while (m_temp.Fd() >= 0 && written < length) {
            ssize_t ret = ::write(m_temp.Fd(), data + written, length - written);
            if (ret < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes is reported as a full disk.
            if (ret <= 0) {
                return Fail("Die Image-Datei \"" + *m_target +
                            "\" kann nicht geschrieben werden: " + (Log::ErrnoText(ret < 0 ? errno : ENOSPC) + "."));
            }
            written += static_cast<size_t>(ret);
        }
        return true;
    }

    bool Commit()
    {
        if (!m_temp.Commit(*m_target))
            return Fail("Die Image-Datei \"" + *m_target +
                        "\" kann nicht fertiggestellt werden: " + (Log::ErrnoText(errno) + "."));
        return true;
    }

    void Discard() { m_temp.Discard(); }

    // Removes what was written and logs why; always false.
    bool Fail(const std::string &text)
    {
        // Discard's system calls may change errno. It is restored so the caller still sees the
        // original cause.
        const int saved = errno;
        Discard();
        m_feedback.log(NERO_TEXT_STOP, text);
        errno = saved;
        return false;
    }

    ImageStream &m_stream;
    const std::string *m_target;
    burnlib::Feedback &m_feedback;
    uint64_t m_rate;
    TempFile m_temp;
};

} // namespace

burnlib::Outcome WriteStreamToFile(ImageStream &stream, const std::string *target, burnlib::Feedback &feedback,
                                   uint64_t bytesPerSecond)
{
    // The temporary writer's destructor calls Discard when Run returns, on every path.
    return AtomicImageWrite(stream, target, feedback, bytesPerSecond).Run();
}

burnlib::Outcome WriteSessionIntoFile(UdfSessionImage &image, const std::string &path, burnlib::Feedback &feedback,
                                      uint64_t bytesPerSecond)
{
    using burnlib::Outcome;
    // Opens an existing file without O_CREAT, so the path must already exist.
    FileDescriptor fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
    struct stat st
    {};
    if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0) {
        feedback.log(NERO_TEXT_STOP,
                     "Der Datenträger \"" + path + "\" kann nicht geöffnet werden: " + (Log::ErrnoText(errno) + "."));
        return Outcome::Failed;
    }
    const off_t oldSize = st.st_size;
    // Until the head sectors name the new session, the disc is the old one: cut back whatever was
    // written behind it.
    auto undo = [&]() {
        if (ftruncate(fd.Get(), oldSize) != 0 || fsync(fd.Get()) != 0)
            feedback.log(NERO_TEXT_STOP, "Die angefangene Session auf \"" + path +
                                             "\" konnte nicht entfernt werden: " + (Log::ErrnoText(errno) + "."));
    };
    auto writeAll = [&](const char *data, size_t length, off_t at) {
        size_t written = 0;
        while (written < length) {
            ssize_t ret = pwrite(fd.Get(), data + written, length - written, at + static_cast<off_t>(written));
            if (ret < 0 && errno == EINTR)
                continue;
            if (ret <= 0)
                return false;
            written += static_cast<size_t>(ret);
        }
        return true;
    };
    // Sectors are 2048 bytes. For example, start sector 300 gives base 614400, which must not lie
    // below the file's current size.
    const off_t base = static_cast<off_t>(image.StartSector()) * 2048;
    if (base < oldSize) {
        feedback.log(NERO_TEXT_STOP, "Die neue Session würde Daten der alten überschreiben.");
        return Outcome::Failed;
    }
    std::vector<char> buffer(kChunk);
    const uint64_t total = image.Size();
    uint64_t done = 0;
    ProgressPoll poll(feedback, total);
    Pace pace(bytesPerSecond);
    for (;;) {
        if (poll.Stopped(done) || !pace.Wait(done, [&] { return poll.Stopped(done); })) {
            image.Cancel();
            undo();
            feedback.log(NERO_TEXT_STOP, "Der Schreibvorgang wurde vom Benutzer abgebrochen.");
            return Outcome::Aborted;
        }
        ssize_t got = image.Read(buffer.data(), buffer.size());
        if (got < 0) {
            undo();
            feedback.log(NERO_TEXT_STOP, image.Error());
            return Outcome::Failed;
        }
        if (got == 0)
            break;
        // Each chunk lands at base plus the bytes already written, so the session is laid down in
        // stream order.
        if (!writeAll(buffer.data(), static_cast<size_t>(got), base + static_cast<off_t>(done))) {
            int saved = errno;
            undo();
            feedback.log(NERO_TEXT_STOP, "Der Datenträger \"" + path +
                                             "\" kann nicht beschrieben werden: " + (Log::ErrnoText(saved) + "."));
            return Outcome::Failed;
        }
        done += static_cast<uint64_t>(got);
    }
    // A short session or a failed sync is cut back before any head sector is touched.
    if (done != total || fsync(fd.Get()) != 0) {
        undo();
        feedback.log(NERO_TEXT_STOP, "Die neue Session ist unvollständig (" + std::to_string(done) + " von " +
                                         std::to_string(total) + " Bytes).");
        return Outcome::Failed;
    }
    std::vector<char> sector(2048);
    // Head sectors are written only after the session data has been synced, so the disc names the
    // new session only once its data is on disk.
    for (uint32_t lba : image.HeadSectors()) {
        image.HeadSector(lba, reinterpret_cast<uint8_t *>(sector.data()));
        if (!writeAll(sector.data(), sector.size(), static_cast<off_t>(lba) * 2048)) {
            feedback.log(NERO_TEXT_STOP,
                         "Die neue Session kann nicht aktiviert werden: " + (Log::ErrnoText(errno) + "."));
            return Outcome::Failed;
        }
    }
    // Errors from both the final sync and the close make the write fail.
    if (fsync(fd.Get()) != 0 || fd.Close() != 0) {
        feedback.log(NERO_TEXT_STOP, "Die neue Session kann nicht aktiviert werden: " + (Log::ErrnoText(errno) + "."));
        return Outcome::Failed;
    }
    return Outcome::Ok;
}

} // namespace quenda::rec
