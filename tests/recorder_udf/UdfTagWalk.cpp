// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfTestReaders.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenda::rec::test {

namespace {

// UDF stores multi-byte fields little-endian; Le32 and Le64 build on the narrower reader, half by
// half.
uint16_t Le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t *p)
{
    return Le16(p) | uint32_t(Le16(p + 2)) << 16;
}
uint64_t Le64(const uint8_t *p)
{
    return Le32(p) | uint64_t(Le32(p + 4)) << 32;
}

// CRC-16/XMODEM, table-free, written apart from the writer's on purpose.
uint16_t CrcOf(const uint8_t *data, size_t n)
{
    // Bits are shifted in most significant first, and 0x1021 is applied whenever a one falls out
    // of the top. The 16 zero shifts below make the result equal to the usual table-driven CRC
    // with initial value 0.
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (crc >> 15) & 1;
            crc = (crc << 1 | ((data[i] >> bit) & 1)) & 0xFFFF;
            if (top)
                crc ^= 0x1021;
        }
    }
    for (int i = 0; i < 16; ++i) // flush the augmenting zero bits
        crc = ((crc << 1) & 0xFFFF) ^ ((crc & 0x8000) ? 0x1021 : 0);
    return uint16_t(crc);
}

// Checks a UDF image sector by sector: recognition sequence, anchors, both volume descriptor
// sequences, file set descriptor, directory tree and LVID. Every finding is appended to the
// TagWalk's problems instead of stopping the walk.
class Walker
{
public:
    // If open or fstat fails, m_sectors stays 0 and Run reports the image as too small.
    explicit Walker(const std::string &path) : m_fd(::open(path.c_str(), O_RDONLY))
    {
        struct stat st
        {};
        if (m_fd >= 0 && fstat(m_fd, &st) == 0)
            m_sectors = uint64_t(st.st_size) / 2048;
    }
    ~Walker()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void Run(TagWalk &out);

private:
    // A short or failed read is reported but still returns a zero-filled buffer of full size, so
    // callers never index past its end; the zeros then fail the tag id check.
    std::vector<uint8_t> Read(uint64_t lba, size_t sectors = 1)
    {
        std::vector<uint8_t> data(sectors * 2048, 0);
        if (pread(m_fd, data.data(), data.size(), off_t(lba * 2048)) != ssize_t(data.size()))
            Problem("sector " + std::to_string(lba) + " unreadable");
        return data;
    }
    void Problem(const std::string &text) { m_out->problems.push_back(text); }
    // Returns false only for a wrong tag identifier. Checksum, version, CRC and location
    // mismatches are reported, but the tag still counts as valid, so callers keep reading its
    // fields. The checksum is the byte sum of the 16 tag bytes other than byte 4, which holds it.
    bool Tag(const uint8_t *d, size_t available, uint16_t id, uint32_t location, const std::string &what)
    {
        if (Le16(d) != id) {
            Problem(what + ": tag id " + std::to_string(Le16(d)) + ", expected " + std::to_string(id));
            return false;
        }
        uint8_t sum = 0;
        for (int i = 0; i < 16; ++i)
            sum = uint8_t(sum + (i == 4 ? 0 : d[i]));
        if (sum != d[4])
            Problem(what + ": bad tag checksum");
        if (Le16(d + 2) != 3)
            Problem(what + ": tag version " + std::to_string(Le16(d + 2)));
        const size_t crcLength = Le16(d + 10);
        // The CRC covers crcLength bytes after the tag and also fails when they would run past
        // available.
        if (16 + crcLength > available || CrcOf(d + 16, crcLength) != Le16(d + 8))
            Problem(what + ": bad CRC");
        if (Le32(d + 12) != location)
            Problem(what + ": tag location " + std::to_string(Le32(d + 12)) + ", expected " + std::to_string(location));
        return true;
    }
    void WalkDirectory(uint32_t lbn, const std::string &path, int depth);

    int m_fd;
    uint64_t m_sectors = 0;
    TagWalk *m_out = nullptr;
    // Absolute sector where the partition begins; File Entry and directory blocks are relative to
    // it.
    uint32_t m_partitionStart = 0;
    uint32_t m_partitionLength = 0;
    // Largest unique id seen in any walked File Entry, compared later with the LVID's next unique
    // id.
    uint64_t m_highestUniqueId = 0;
};

void Walker::Run(TagWalk &out)
{
    m_out = &out;
    // The smallest volume: anchor 256, one partition block, the tail from N-256 to N.
    if (m_sectors < 514) {
        Problem("image too small");
        return;
    }
    // Recognition sequence: valid descriptors from 16 on, BEA01 NSR03 TEA01 in a row.
    std::string sequence;
    // The scan stops at the first sector that is not a known structure descriptor, with CD001
    // accepted too. The UDF triple must then appear in a row in what was collected.
    for (uint32_t lba = 16; lba < 32; ++lba) {
        const auto d = Read(lba);
        const std::string id(reinterpret_cast<const char *>(d.data()) + 1, 5);
        if (id != "CD001" && id != "BEA01" && id != "NSR03" && id != "TEA01")
            break;
        sequence += id + " ";
    }
    if (sequence.find("BEA01 NSR03 TEA01") == std::string::npos)
        Problem("recognition sequence: " + sequence);

    // Two of the three anchors are required, and the one at 256 always (players read only it);
    // every anchor found must name the same sequences.
    uint32_t vds[2][2] = {};
    const uint64_t last = m_sectors - 1;
    uint64_t firstTailAnchor = last;
    int anchors = 0;
    for (uint64_t lba : {uint64_t(256), last - 256, last}) {
        const auto d = Read(lba);
        // The anchor at last - 256 is optional: a sector there without the anchor id is skipped,
        // while a wrong id at 256 or at the last sector is reported.
        if (Le16(d.data()) != 2 && lba == last - 256)
            continue;
        if (Tag(d.data(), 2048, 2, uint32_t(lba), "anchor " + std::to_string(lba))) {
            // Each later anchor is compared with the sequence starts taken from the previous valid
            // one.
            if (anchors > 0 && (vds[0][0] != Le32(d.data() + 20) || vds[1][0] != Le32(d.data() + 28)))
                Problem("anchor " + std::to_string(lba) + " names other sequences");
            vds[0][0] = Le32(d.data() + 20), vds[0][1] = Le32(d.data() + 16) / 2048;
            vds[1][0] = Le32(d.data() + 28), vds[1][1] = Le32(d.data() + 24) / 2048;
            ++anchors;
            if (lba > 256)
                firstTailAnchor = std::min(firstTailAnchor, lba);
        }
    }
    if (anchors < 2)
        Problem("fewer than two anchors");
    uint32_t fsdLbn = 0, lvid = 0;
    for (auto &[start, count] : vds) {
        bool terminated = false;
        for (uint32_t lba = start; lba < start + count && !terminated; ++lba) {
            const auto d = Read(lba);
            const uint16_t id = Le16(d.data());
            if (id < 1 || id > 8) {
                Problem("VDS sector " + std::to_string(lba) + " id " + std::to_string(id));
                break;
            }
            Tag(d.data(), 2048, id, lba, "VDS descriptor " + std::to_string(id));
            // The partition descriptor supplies the partition's start and length; the logical
            // volume descriptor supplies the FSD block and the LVID sector.
            if (id == 5)
                m_partitionStart = Le32(d.data() + 188), m_partitionLength = Le32(d.data() + 192);
            if (id == 6)
                fsdLbn = Le32(d.data() + 252), lvid = Le32(d.data() + 436);
            terminated = id == 8;
        }
        if (!terminated)
            Problem("VDS at " + std::to_string(start) + " without terminator");
    }
    // For example, a partition starting at 257 with length 1000 ends at 1257 and must not pass the
    // lowest valid tail anchor.
    if (m_partitionStart + uint64_t(m_partitionLength) > firstTailAnchor)
        Problem("partition runs into the closing anchors");

    // Tags inside the partition carry partition-relative block numbers, so fsdLbn, not the
    // absolute sector, is the expected location.
    const auto fsd = Read(m_partitionStart + uint64_t(fsdLbn), 2);
    Tag(fsd.data(), 2048, 256, fsdLbn, "file set descriptor");
    Tag(fsd.data() + 2048, 2048, 8, fsdLbn + 1, "terminator after the FSD");
    WalkDirectory(Le32(fsd.data() + 404), "/", 0);

    const auto integrity = Read(lvid);
    if (Tag(integrity.data(), 2048, 9, lvid, "LVID")) {
        const uint8_t *d = integrity.data();
        if (Le32(d + 28) != 1)
            Problem("LVID not closed");
        if (Le64(d + 40) <= m_highestUniqueId)
            Problem("next unique id not above the highest one in use");
        // The walk counts the root as well, so a disc holding only a root must show 0 files and 1
        // directory.
        if (Le32(d + 120) != out.files || Le32(d + 124) != out.directories)
            Problem("LVID counts " + std::to_string(Le32(d + 120)) + "/" + std::to_string(Le32(d + 124)) + ", walked " +
                    std::to_string(out.files) + "/" + std::to_string(out.directories));
    }
}

void Walker::WalkDirectory(uint32_t lbn, const std::string &path, int depth)
{
    // Bounds recursion on loops or very deep trees; deeper levels are neither counted nor checked.
    if (depth > 64)
        return;
    ++m_out->directories;
    const auto fe = Read(m_partitionStart + uint64_t(lbn));
    if (!Tag(fe.data(), 2048, 261, lbn, "File Entry of " + path))
        return;
    const uint8_t *d = fe.data();
    const uint32_t lea = Le32(d + 168), lad = Le32(d + 172);
    // The File Entry's fixed part is 176 bytes, 160 after its 16-byte tag, so its CRC must cover
    // 160 plus the extended attributes and allocation descriptors.
    if (Le16(d + 10) != 160 + lea + lad)
        Problem(path + ": FE CRC length");
    const uint64_t length = Le64(d + 56);
    // The top two bits of an extent length hold the extent type, hence the mask. The first
    // allocation descriptor follows the extended attributes.
    const uint32_t extentLength = Le32(d + 176 + lea) & 0x3FFFFFFF, extentLbn = Le32(d + 180 + lea);
    if (lad != 8 || extentLength != length)
        Problem(path + ": directory not in one extent");
    const auto data = Read(m_partitionStart + uint64_t(extentLbn), (length + 2047) / 2048);
    uint32_t subdirectories = 0;
    for (size_t offset = 0; offset + 38 <= length;) {
        const uint8_t *fid = data.data() + offset;
        // A FID is 38 fixed bytes plus implementation use and name, padded to four: with no
        // implementation use and a 9-byte name, 47 rounds up to 48.
        const size_t size = (38 + Le16(fid + 36) + fid[19] + 3) / 4 * 4;
        // Each FID's tag location is the block that holds its start within the directory extent.
        Tag(fid, data.size() - offset, 257, uint32_t(extentLbn + offset / 2048), "FID in " + path);
        if (Le16(fid + 10) != size - 16)
            Problem(path + ": FID CRC length");
        const uint8_t characteristics = fid[18];
        const uint32_t child = Le32(fid + 24);
        const uint32_t fidUniqueId = Le32(fid + 32);
        offset += size;
        // FIDs with 0x08 set are neither walked nor counted.
        if (characteristics & 0x08)
            continue;
        // Entries are named by their directory path and the offset just past their FID, not by
        // decoded names.
        const std::string name = path + "#" + std::to_string(offset);
        if (characteristics & 0x02) {
            ++subdirectories;
            WalkDirectory(child, name + "/", depth + 1);
            continue;
        }
        ++m_out->files;
        const auto file = Read(m_partitionStart + uint64_t(child));
        if (!Tag(file.data(), 2048, 261, child, "File Entry of " + name))
            continue;
        const uint8_t *f = file.data();
        if (Le16(f + 10) != 160 + Le32(f + 168) + Le32(f + 172))
            Problem(name + ": FE CRC length");
        // The FID holds only the low 32 bits of the 64-bit unique id the File Entry records.
        if (uint32_t(Le64(f + 160)) != fidUniqueId)
            Problem(name + ": FID unique id differs from the FE's");
        m_highestUniqueId = std::max(m_highestUniqueId, Le64(f + 160));
        uint64_t recorded = 0;
        // Each descriptor is 8 bytes: raw is its length with type bits, and the next word its
        // partition-relative start.
        for (uint32_t i = 0; i < Le32(f + 172) / 8; ++i) {
            const uint32_t raw = Le32(f + 176 + Le32(f + 168) + 8 * i);
            if (raw >> 30)
                Problem(name + ": extent not of the recorded type");
            // The extent's end, rounded up to whole sectors, must stay within the partition
            // length.
            if (Le32(f + 180 + Le32(f + 168) + 8 * i) + ((raw & 0x3FFFFFFF) + 2047ull) / 2048 > m_partitionLength)
                Problem(name + ": extent outside the partition");
            recorded += raw & 0x3FFFFFFF;
        }
        if (recorded != Le64(f + 56))
            Problem(name + ": extents do not add up to the size");
    }
    // A directory's link count must be one plus its subdirectories.
    if (Le16(d + 48) != 1 + subdirectories)
        Problem(path + ": link count");
    m_highestUniqueId = std::max(m_highestUniqueId, Le64(d + 160));
}

} // namespace

TagWalk WalkTags(const std::string &image)
{
    TagWalk result;
    Walker(image).Run(result);
    return result;
}

} // namespace quenda::rec::test
