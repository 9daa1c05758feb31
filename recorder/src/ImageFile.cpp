// SPDX-License-Identifier: GPL-2.0-or-later
#include "ImageFile.h"

#include "Log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace quenda::rec {
namespace {

constexpr size_t kChunk = 1 << 20;

std::string FolderOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { Close(); }
    int get() const { return fd_; }
    void Reset(int fd)
    {
        Close();
        fd_ = fd;
    }
    int Close()
    {
        int ret = fd_ >= 0 ? ::close(fd_) : 0;
        fd_ = -1;
        return ret;
    }

private:
    int fd_;
};

// Starts writing each finished stretch of the file to the disk right away and drops what the
// disk has taken from the page cache. The final fsync then has little left to do, and an image
// of several gigabytes neither piles up as dirty memory nor pushes other data out of the cache.
class WriteBehind
{
public:
    explicit WriteBehind(int fd) : fd_(fd) {}
    void Written(uint64_t end)
    {
        while (fd_ >= 0 && end - started_ >= kStep) {
            sync_file_range(fd_, static_cast<off_t>(started_), kStep, SYNC_FILE_RANGE_WRITE);
            started_ += kStep;
            if (started_ < kLag * kStep)
                continue;
            // Errors show again in the final fsync, which decides.
            auto old = static_cast<off_t>(started_ - kLag * kStep);
            sync_file_range(fd_, old, kStep,
                            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
            posix_fadvise(fd_, old, kStep, POSIX_FADV_DONTNEED);
        }
    }

private:
    static constexpr uint64_t kStep = 8 << 20;
    static constexpr uint64_t kLag = 4; // stretches in flight
    int fd_;
    uint64_t started_ = 0;
};

// A plain file region as a stream: ISO images and the data track of NRG images.
class FileRegionStream final : public ImageStream
{
public:
    FileRegionStream(int fd, std::string path, uint64_t offset, uint64_t length)
        : fd_(fd), path_(std::move(path)), offset_(offset), length_(length)
    {}
    uint64_t size() const override { return (length_ + 2047) / 2048 * 2048; }
    ssize_t read(void *buffer, size_t n) override
    {
        if (cancelled_) {
            error_ = "Das Lesen des Images wurde abgebrochen.";
            return -1;
        }
        uint64_t total = size();
        if (done_ >= total)
            return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, total - done_));
        size_t fromFile = done_ < length_ ? static_cast<size_t>(std::min<uint64_t>(n, length_ - done_)) : 0;
        size_t filled = 0;
        while (filled < fromFile) {
            ssize_t got = pread(fd_.get(), static_cast<char *>(buffer) + filled, fromFile - filled,
                                static_cast<off_t>(offset_ + done_ + filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                error_ = "Die Image-Datei \"" + path_ + "\" kann nicht gelesen werden" +
                         (got < 0 ? ": " + Log::ErrnoText(errno) : std::string(" (sie ist zu kurz).")) +
                         (got < 0 ? "." : "");
                return -1;
            }
            filled += static_cast<size_t>(got);
        }
        std::memset(static_cast<char *>(buffer) + filled, 0, n - filled); // pad the last block
        done_ += n;
        return static_cast<ssize_t>(n);
    }
    void cancel() override { cancelled_ = true; }
    std::string error() const override { return error_; }

private:
    FileDescriptor fd_;
    std::string path_;
    uint64_t offset_;
    uint64_t length_;
    uint64_t done_ = 0;
    std::atomic<bool> cancelled_{false};
    std::string error_;
};

uint64_t Be(const unsigned char *p, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// The data track of an NRG image: found through the footer's chunk list (ETN2/ETNF for
// track-at-once images, DAOX/DAOI for disc-at-once ones). Only 2048-byte data tracks.
bool FindNrgTrack(int fd, uint64_t fileSize, uint64_t *offset, uint64_t *length, std::string *error)
{
    unsigned char tail[12];
    uint64_t chunks = 0;
    if (fileSize >= 12 && pread(fd, tail, 12, static_cast<off_t>(fileSize - 12)) == 12 &&
        std::memcmp(tail, "NER5", 4) == 0)
        chunks = Be(tail + 4, 8);
    else if (fileSize >= 8 && pread(fd, tail, 8, static_cast<off_t>(fileSize - 8)) == 8 &&
             std::memcmp(tail, "NERO", 4) == 0)
        chunks = Be(tail + 4, 4);
    else {
        *error = "Die Datei ist kein gültiges NRG-Image (die Kennung am Dateiende fehlt).";
        return false;
    }
    while (chunks + 8 <= fileSize) {
        unsigned char head[8];
        if (pread(fd, head, 8, static_cast<off_t>(chunks)) != 8)
            break;
        uint64_t size = Be(head + 4, 4);
        std::vector<unsigned char> body(static_cast<size_t>(std::min<uint64_t>(size, 1 << 20)));
        if (pread(fd, body.data(), body.size(), static_cast<off_t>(chunks + 8)) != static_cast<ssize_t>(body.size()))
            break;
        std::string id(reinterpret_cast<char *>(head), 4);
        if (id == "ETN2" && body.size() >= 20) {
            *offset = Be(body.data(), 8);
            *length = Be(body.data() + 8, 8);
            return true;
        }
        if (id == "ETNF" && body.size() >= 12) {
            *offset = Be(body.data(), 4);
            *length = Be(body.data() + 4, 4);
            return true;
        }
        bool daox = id == "DAOX";
        if ((daox || id == "DAOI") && body.size() >= 22) {
            // Header of 22 bytes, then per track: ISRC 12, sector size 2, mode 2, unknown 2,
            // index0, index1, end (8 bytes each in DAOX, 4 in DAOI).
            size_t entry = 22;
            int width = daox ? 8 : 4;
            if (body.size() < entry + 18 + 3 * width)
                break;
            uint64_t sectorSize = Be(body.data() + entry + 12, 2);
            uint64_t index1 = Be(body.data() + entry + 18 + width, width);
            uint64_t end = Be(body.data() + entry + 18 + 2 * width, width);
            if (sectorSize != 2048) {
                *error = "Das NRG-Image enthält keine Datenspur mit 2048-Byte-Blöcken.";
                return false;
            }
            *offset = index1;
            *length = end - index1;
            return true;
        }
        if (id == "END!")
            break;
        chunks += 8 + size;
    }
    *error = "Im NRG-Image wurde keine Datenspur gefunden.";
    return false;
}

// Reports the written share at most every 50 ms and tells when the user stopped the write.
class ProgressPoll
{
public:
    ProgressPoll(engine::Feedback &feedback, uint64_t total) : m_feedback(feedback), m_total(total)
    {
        m_feedback.progress(0);
    }

    bool stopped(uint64_t done)
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastPoll < std::chrono::milliseconds(50))
            return false;
        m_lastPoll = now;
        const int percent = m_total ? static_cast<int>(std::min<uint64_t>(done * 100 / m_total, 99)) : 0;
        if (percent != m_lastPercent) {
            m_feedback.progress(percent);
            m_lastPercent = percent;
        }
        return m_feedback.aborted();
    }

private:
    engine::Feedback &m_feedback;
    uint64_t m_total;
    int m_lastPercent = -1;
    std::chrono::steady_clock::time_point m_lastPoll = std::chrono::steady_clock::now() - std::chrono::seconds(1);
};

} // namespace

int64_t FreeBytesFor(const std::string &path)
{
    struct statvfs fs
    {};
    if (statvfs(FolderOf(path).c_str(), &fs) != 0)
        return -1;
    return static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_frsize);
}

engine::Outcome WriteStreamToFile(ImageStream &stream, const std::string *target, engine::Feedback &feedback)
{
    using engine::Outcome;
    std::string temp;
    FileDescriptor fd;
    if (target) {
        temp = FolderOf(*target) + "/." + BaseOf(*target) + ".quenda-XXXXXX";
        std::vector<char> name(temp.begin(), temp.end());
        name.push_back('\0');
        int raw = mkostemp(name.data(), O_CLOEXEC);
        if (raw < 0) {
            feedback.log(NERO_TEXT_STOP, "Die Image-Datei \"" + *target +
                                             "\" kann nicht angelegt werden: " + Log::ErrnoText(errno) + ".");
            return Outcome::Failed;
        }
        temp = name.data();
        fd.Reset(raw);
        fchmod(raw, 0644);
    }
    auto discard = [&]() {
        fd.Close();
        if (!temp.empty())
            unlink(temp.c_str());
    };
    std::vector<char> buffer(kChunk);
    WriteBehind writeBehind(fd.get());
    uint64_t total = stream.size();
    uint64_t done = 0;
    ProgressPoll poll(feedback, total);
    for (;;) {
        if (poll.stopped(done)) {
            stream.cancel();
            discard();
            feedback.log(NERO_TEXT_STOP, "Der Schreibvorgang wurde vom Benutzer abgebrochen.");
            return Outcome::Aborted;
        }
        ssize_t got = stream.read(buffer.data(), buffer.size());
        if (got < 0) {
            discard();
            feedback.log(NERO_TEXT_STOP, stream.error());
            return Outcome::Failed;
        }
        if (got == 0)
            break;
        size_t written = 0;
        while (fd.get() >= 0 && written < static_cast<size_t>(got)) {
            ssize_t ret = ::write(fd.get(), buffer.data() + written, static_cast<size_t>(got) - written);
            if (ret < 0 && errno == EINTR)
                continue;
            if (ret <= 0) {
                int saved = errno;
                discard();
                feedback.log(NERO_TEXT_STOP, "Die Image-Datei \"" + *target +
                                                 "\" kann nicht geschrieben werden: " + Log::ErrnoText(saved) + ".");
                return Outcome::Failed;
            }
            written += static_cast<size_t>(ret);
        }
        done += static_cast<uint64_t>(got);
        writeBehind.Written(done);
    }
    if (done != total) {
        discard();
        feedback.log(NERO_TEXT_STOP, "Das Image ist unvollständig (" + std::to_string(done) + " von " +
                                         std::to_string(total) + " Bytes).");
        return Outcome::Failed;
    }
    if (target) {
        if (fsync(fd.get()) != 0 || fd.Close() != 0 || rename(temp.c_str(), target->c_str()) != 0) {
            int saved = errno;
            discard();
            feedback.log(NERO_TEXT_STOP, "Die Image-Datei \"" + *target +
                                             "\" kann nicht fertiggestellt werden: " + Log::ErrnoText(saved) + ".");
            return Outcome::Failed;
        }
        FileDescriptor dir(open(FolderOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() >= 0)
            fsync(dir.get());
    }
    return Outcome::Ok;
}

engine::Outcome WriteSessionIntoFile(UdfSessionImage &image, const std::string &path, engine::Feedback &feedback)
{
    using engine::Outcome;
    FileDescriptor fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
    struct stat st
    {};
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
        feedback.log(NERO_TEXT_STOP,
                     "Der Datenträger \"" + path + "\" kann nicht geöffnet werden: " + Log::ErrnoText(errno) + ".");
        return Outcome::Failed;
    }
    const off_t oldSize = st.st_size;
    // Until the head sectors name the new session, the disc is the old one: cut back whatever was
    // written behind it.
    auto undo = [&]() {
        if (ftruncate(fd.get(), oldSize) != 0 || fsync(fd.get()) != 0)
            feedback.log(NERO_TEXT_STOP, "Die angefangene Session auf \"" + path +
                                             "\" konnte nicht entfernt werden: " + Log::ErrnoText(errno) + ".");
    };
    auto writeAll = [&](const char *data, size_t length, off_t at) {
        size_t written = 0;
        while (written < length) {
            ssize_t ret = pwrite(fd.get(), data + written, length - written, at + static_cast<off_t>(written));
            if (ret < 0 && errno == EINTR)
                continue;
            if (ret <= 0)
                return false;
            written += static_cast<size_t>(ret);
        }
        return true;
    };
    const off_t base = static_cast<off_t>(image.startSector()) * 2048;
    if (base < oldSize) {
        feedback.log(NERO_TEXT_STOP, "Die neue Session würde Daten der alten überschreiben.");
        return Outcome::Failed;
    }
    std::vector<char> buffer(kChunk);
    const uint64_t total = image.size();
    uint64_t done = 0;
    ProgressPoll poll(feedback, total);
    for (;;) {
        if (poll.stopped(done)) {
            image.cancel();
            undo();
            feedback.log(NERO_TEXT_STOP, "Der Schreibvorgang wurde vom Benutzer abgebrochen.");
            return Outcome::Aborted;
        }
        ssize_t got = image.read(buffer.data(), buffer.size());
        if (got < 0) {
            undo();
            feedback.log(NERO_TEXT_STOP, image.error());
            return Outcome::Failed;
        }
        if (got == 0)
            break;
        if (!writeAll(buffer.data(), static_cast<size_t>(got), base + static_cast<off_t>(done))) {
            int saved = errno;
            undo();
            feedback.log(NERO_TEXT_STOP, "Der Datenträger \"" + path +
                                             "\" kann nicht beschrieben werden: " + Log::ErrnoText(saved) + ".");
            return Outcome::Failed;
        }
        done += static_cast<uint64_t>(got);
    }
    if (done != total || fsync(fd.get()) != 0) {
        undo();
        feedback.log(NERO_TEXT_STOP, "Die neue Session ist unvollständig (" + std::to_string(done) + " von " +
                                         std::to_string(total) + " Bytes).");
        return Outcome::Failed;
    }
    std::vector<char> sector(2048);
    for (uint32_t lba : image.headSectors()) {
        image.headSector(lba, reinterpret_cast<uint8_t *>(sector.data()));
        if (!writeAll(sector.data(), sector.size(), static_cast<off_t>(lba) * 2048)) {
            feedback.log(NERO_TEXT_STOP,
                         "Die neue Session kann nicht aktiviert werden: " + Log::ErrnoText(errno) + ".");
            return Outcome::Failed;
        }
    }
    if (fsync(fd.get()) != 0 || fd.Close() != 0) {
        feedback.log(NERO_TEXT_STOP, "Die neue Session kann nicht aktiviert werden: " + Log::ErrnoText(errno) + ".");
        return Outcome::Failed;
    }
    return Outcome::Ok;
}

std::unique_ptr<ImageStream> OpenImageFile(const std::string &path, std::string *error)
{
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "Die Image-Datei \"" + path + "\" kann nicht geöffnet werden: " + Log::ErrnoText(errno) + ".";
        return nullptr;
    }
    struct stat st
    {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
        close(fd);
        *error = "\"" + path + "\" ist keine Image-Datei (leer oder keine gewöhnliche Datei).";
        return nullptr;
    }
    uint64_t size = static_cast<uint64_t>(st.st_size);
    uint64_t offset = 0;
    uint64_t length = size;
    std::string lower = path;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".nrg") == 0) {
        if (!FindNrgTrack(fd, size, &offset, &length, error)) {
            close(fd);
            *error = "\"" + path + "\": " + *error;
            return nullptr;
        }
        if (offset + length > size || length == 0) {
            close(fd);
            *error = "Das NRG-Image \"" + path + "\" ist beschädigt (die Datenspur liegt außerhalb der Datei).";
            return nullptr;
        }
    }
    return std::make_unique<FileRegionStream>(fd, path, offset, length);
}

} // namespace quenda::rec
