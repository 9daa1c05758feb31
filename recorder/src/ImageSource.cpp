// SPDX-License-Identifier: GPL-2.0-or-later
// Image files to burn: plain ISO/UDF images and the data track of NRG images, each header
// field checked against the file before a byte is burnt.
#include "ImageFile.h"
#include "Log.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace quenda::rec {
namespace {

constexpr uint64_t kSector = 2048;

// A plain file region as a stream: ISO images and the data track of NRG images.
class FileRegionStream final : public ImageStream
{
public:
    FileRegionStream(int fd, std::string path, uint64_t offset, uint64_t length)
        : m_fd(fd), m_path(std::move(path)), m_offset(offset), m_length(length)
    {}
    uint64_t Size() const override { return (m_length + kSector - 1) / kSector * kSector; }
    ssize_t Read(void *buffer, size_t n) override
    {
        if (m_cancelled) {
            m_error = "Das Lesen des Images wurde abgebrochen.";
            return -1;
        }
        uint64_t total = Size();
        if (m_done >= total)
            return 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, total - m_done));
        size_t fromFile = m_done < m_length ? static_cast<size_t>(std::min<uint64_t>(n, m_length - m_done)) : 0;
        size_t filled = 0;
        while (filled < fromFile) {
            ssize_t got = pread(m_fd.Get(), static_cast<char *>(buffer) + filled, fromFile - filled,
                                static_cast<off_t>(m_offset + m_done + filled));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                m_error = "Die Image-Datei \"" + m_path + "\" kann nicht gelesen werden: " +
                          (got < 0 ? (Log::ErrnoText(errno) + ".") : std::string("sie ist kürzer geworden."));
                return -1;
            }
            filled += static_cast<size_t>(got);
        }
        std::memset(static_cast<char *>(buffer) + filled, 0, n - filled); // pad the last block
        m_done += n;
        return static_cast<ssize_t>(n);
    }
    void Cancel() override { m_cancelled = true; }
    std::string Error() const override { return m_error; }

private:
    FileDescriptor m_fd;
    std::string m_path;
    uint64_t m_offset;
    uint64_t m_length;
    uint64_t m_done = 0;
    std::atomic<bool> m_cancelled{false};
    std::string m_error;
};

uint64_t Be(const unsigned char *p, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

uint64_t Le(const unsigned char *p, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

bool ReadAt(int fd, void *buffer, size_t n, uint64_t at)
{
    return pread(fd, buffer, n, static_cast<off_t>(at)) == static_cast<ssize_t>(n);
}

// A stretch of the file: inside [0, end) without wrapping.
bool Inside(uint64_t offset, uint64_t length, uint64_t end)
{
    return offset <= end && length <= end - offset;
}

// The one data track of an NRG image, found through the chunk list that the footer names
// (ETN2/ETNF for track-at-once images, DAOX/DAOI for disc-at-once ones). Every offset and
// length is checked against the file: the track lies in the data before the chunk list, each
// chunk inside the list, and the footer's pointer inside the file.
class NrgReader
{
public:
    NrgReader(int fd, uint64_t fileSize) : m_fd(fd), m_fileSize(fileSize) {}

    bool FindTrack(uint64_t *offset, uint64_t *length, std::string *error)
    {
        m_error = error;
        if (!ReadFooter() || !WalkChunks())
            return false;
        if (!m_found)
            return Fail("es enthält keine Datenspur.");
        *offset = m_offset;
        *length = m_length;
        return true;
    }

private:
    bool Fail(const std::string &text)
    {
        *m_error = text;
        return false;
    }

    // "NER5" and an 8-byte pointer (version 2) or "NERO" and a 4-byte one (version 1) close the
    // file and name the first chunk.
    bool ReadFooter()
    {
        unsigned char tail[12];
        if (m_fileSize >= 12 && ReadAt(m_fd, tail, 12, m_fileSize - 12) && std::memcmp(tail, "NER5", 4) == 0) {
            m_listEnd = m_fileSize - 12;
            m_listStart = Be(tail + 4, 8);
        } else if (m_fileSize >= 8 && ReadAt(m_fd, tail, 8, m_fileSize - 8) && std::memcmp(tail, "NERO", 4) == 0) {
            m_listEnd = m_fileSize - 8;
            m_listStart = Be(tail + 4, 4);
        } else {
            return Fail("es ist kein NRG-Image (die Kennung am Dateiende fehlt).");
        }
        if (!Inside(m_listStart, 8, m_listEnd))
            return Fail("das Inhaltsverzeichnis am Dateiende zeigt außerhalb der Datei.");
        return true;
    }

    bool WalkChunks()
    {
        uint64_t at = m_listStart;
        while (at < m_listEnd) {
            unsigned char head[8];
            if (!Inside(at, 8, m_listEnd) || !ReadAt(m_fd, head, 8, at))
                return Fail("das Inhaltsverzeichnis endet mitten in einem Eintrag.");
            const std::string id(reinterpret_cast<char *>(head), 4);
            const uint64_t size = Be(head + 4, 4);
            if (!Inside(at + 8, size, m_listEnd))
                return Fail("der Eintrag \"" + Printable(id) + "\" reicht über das Inhaltsverzeichnis hinaus.");
            if (id == "END!")
                return true;
            const bool etn = id == "ETN2" || id == "ETNF";
            const bool dao = id == "DAOX" || id == "DAOI";
            if (etn || dao) {
                if (m_found)
                    return Fail("es enthält mehrere Sessions; nur Images mit einer Datenspur können gebrannt werden.");
                if (size > (1 << 20))
                    return Fail("der Eintrag \"" + id + "\" ist unplausibel groß.");
                std::vector<unsigned char> body(static_cast<size_t>(size));
                if (!ReadAt(m_fd, body.data(), body.size(), at + 8))
                    return Fail("das Inhaltsverzeichnis kann nicht gelesen werden.");
                if (!(etn ? TrackFromEtn(body, id == "ETN2") : TrackFromDao(body, id == "DAOX")))
                    return false;
                m_found = true;
            }
            at += 8 + size;
        }
        return true;
    }

    // Track-at-once: per track offset, length, mode, start block and a reserved field (8-byte
    // offset and length in ETN2, 4-byte in ETNF).
    bool TrackFromEtn(const std::vector<unsigned char> &body, bool wide)
    {
        const size_t entry = wide ? 32 : 20;
        const int width = wide ? 8 : 4;
        if (body.empty() || body.size() % entry != 0)
            return Fail("der Spureintrag hat eine ungültige Länge (" + std::to_string(body.size()) + " Bytes).");
        if (body.size() / entry != 1)
            return Fail("es enthält " + std::to_string(body.size() / entry) +
                        " Spuren; nur Images mit einer Datenspur können gebrannt werden.");
        const uint64_t mode = Be(body.data() + 2 * width, 4);
        if (mode != 0 && mode != 2)
            return Fail("es enthält keine Datenspur mit 2048-Byte-Blöcken.");
        return SetTrack(Be(body.data(), width), Be(body.data() + width, width));
    }

    // Disc-at-once: a 22-byte head (first and last track number in its last two bytes), then per
    // track ISRC 12, sector size 2, mode 1, reserved 3, then index 0, index 1 and end offsets (8
    // bytes each in DAOX, 4 in DAOI).
    bool TrackFromDao(const std::vector<unsigned char> &body, bool wide)
    {
        constexpr size_t kHead = 22;
        const int width = wide ? 8 : 4;
        const size_t entry = 18 + 3 * static_cast<size_t>(width);
        if (body.size() < kHead + entry || (body.size() - kHead) % entry != 0)
            return Fail("der Spureintrag hat eine ungültige Länge (" + std::to_string(body.size()) + " Bytes).");
        const size_t tracks = (body.size() - kHead) / entry;
        const unsigned first = body[20], last = body[21];
        if (last < first || last - first + 1 != tracks)
            return Fail("die Spurnummern (" + std::to_string(first) + " bis " + std::to_string(last) +
                        ") passen nicht zu den " + std::to_string(tracks) + " Spureinträgen.");
        if (tracks != 1)
            return Fail("es enthält " + std::to_string(tracks) +
                        " Spuren; nur Images mit einer Datenspur können gebrannt werden.");
        const unsigned char *track = body.data() + kHead;
        if (Be(track + 12, 2) != kSector)
            return Fail("es enthält keine Datenspur mit 2048-Byte-Blöcken.");
        const uint64_t index0 = Be(track + 18, width);
        const uint64_t index1 = Be(track + 18 + width, width);
        const uint64_t end = Be(track + 18 + 2 * width, width);
        if (index0 > index1 || index1 > end)
            return Fail("die Spurgrenzen sind vertauscht (Beginn " + std::to_string(index1) + ", Ende " +
                        std::to_string(end) + ").");
        return SetTrack(index1, end - index1);
    }

    bool SetTrack(uint64_t offset, uint64_t length)
    {
        if (length == 0)
            return Fail("die Datenspur ist leer.");
        if (length % kSector != 0)
            return Fail("die Länge der Datenspur (" + std::to_string(length) +
                        " Bytes) ist kein Vielfaches von 2048 Bytes.");
        if (!Inside(offset, length, m_listStart))
            return Fail("die Datenspur (ab Byte " + std::to_string(offset) + ", " + std::to_string(length) +
                        " Bytes) liegt außerhalb der Daten der Datei (" + std::to_string(m_listStart) + " Bytes).");
        m_offset = offset;
        m_length = length;
        return true;
    }

    static std::string Printable(const std::string &id)
    {
        std::string out;
        for (char c : id)
            out += (c >= 0x20 && c < 0x7f) ? c : '?';
        return out;
    }

    int m_fd;
    uint64_t m_fileSize;
    std::string *m_error = nullptr;
    uint64_t m_listStart = 0;
    uint64_t m_listEnd = 0;
    bool m_found = false;
    uint64_t m_offset = 0;
    uint64_t m_length = 0;
};

// The file systems the image's own descriptors announce must fit into it: the ISO 9660 volume
// size, and the UDF anchor's descriptor sequences. A truncated image is refused here instead of
// being burnt with zeros where its end should be.
bool CheckFileSystems(int fd, uint64_t offset, uint64_t length, std::string *error)
{
    const uint64_t blocks = (length + kSector - 1) / kSector;
    unsigned char sector[kSector];
    if (blocks > 16 && ReadAt(fd, sector, kSector, offset + 16 * kSector) && sector[0] == 1 &&
        std::memcmp(sector + 1, "CD001", 5) == 0) {
        const uint64_t little = Le(sector + 80, 4);
        const uint64_t big = Be(sector + 84, 4);
        if (little != big) {
            *error = "die Größe des ISO-9660-Dateisystems ist widersprüchlich angegeben (" + std::to_string(little) +
                     " und " + std::to_string(big) + " Blöcke).";
            return false;
        }
        if (little > blocks) {
            *error = "es ist unvollständig: das ISO-9660-Dateisystem umfasst " + std::to_string(little) +
                     " Blöcke, die Datei nur " + std::to_string(blocks) + ".";
            return false;
        }
    }
    // A UDF anchor at block 256 whose tag checksum holds names its two descriptor sequences.
    if (blocks > 256 && ReadAt(fd, sector, kSector, offset + 256 * kSector) && Le(sector, 2) == 2) {
        unsigned checksum = 0;
        for (int i = 0; i < 16; ++i)
            checksum += i == 4 ? 0 : sector[i];
        for (int extent = 16; extent <= 24 && (checksum & 0xff) == sector[4]; extent += 8) {
            const uint64_t bytes = Le(sector + extent, 4);
            const uint64_t at = Le(sector + extent + 4, 4);
            if (!Inside(at, (bytes + kSector - 1) / kSector, blocks)) {
                *error = "es ist unvollständig: der UDF-Anker nennt Block " + std::to_string(at) +
                         ", die Datei umfasst nur " + std::to_string(blocks) + " Blöcke.";
                return false;
            }
        }
    }
    return true;
}

bool IsNrgName(const std::string &path)
{
    std::string lower = path;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".nrg") == 0;
}

} // namespace

std::unique_ptr<ImageStream> OpenImageFile(const std::string &path, std::string *error)
{
    // Non-blocking, so that a pipe named as the image is refused below instead of waited on.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.Get() < 0) {
        *error = "Die Image-Datei \"" + path + "\" kann nicht geöffnet werden: " + (Log::ErrnoText(errno) + ".");
        return nullptr;
    }
    struct stat st
    {};
    if (fstat(fd.Get(), &st) != 0) {
        *error = "Die Image-Datei \"" + path + "\" kann nicht gelesen werden: " + (Log::ErrnoText(errno) + ".");
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        *error = Log::NotRegularText(path, st.st_mode);
        return nullptr;
    }
    if (st.st_size == 0) {
        *error = "\"" + path + "\" ist keine Image-Datei (sie ist leer).";
        return nullptr;
    }
    const auto size = static_cast<uint64_t>(st.st_size);
    uint64_t offset = 0;
    uint64_t length = size;
    std::string why;
    const bool nrg = IsNrgName(path);
    if (nrg && !NrgReader(fd.Get(), size).FindTrack(&offset, &length, &why)) {
        *error = "Das NRG-Image \"" + path + "\" kann nicht gebrannt werden: " + why;
        return nullptr;
    }
    if (!CheckFileSystems(fd.Get(), offset, length, &why)) {
        *error = std::string(nrg ? "Das NRG-Image" : "Die Image-Datei") + " \"" + path +
                 "\" kann nicht gebrannt werden: " + why;
        return nullptr;
    }
    int raw = fd.Get();
    fd.Release();
    return std::make_unique<FileRegionStream>(raw, path, offset, length);
}

} // namespace quenda::rec
