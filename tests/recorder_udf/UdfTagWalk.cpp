// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfTestReaders.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenda::rec::test {

namespace {

uint16_t le16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t *p)
{
    return le16(p) | uint32_t(le16(p + 2)) << 16;
}
uint64_t le64(const uint8_t *p)
{
    return le32(p) | uint64_t(le32(p + 4)) << 32;
}

// CRC-16/XMODEM, table-free, written apart from the writer's on purpose.
uint16_t crcOf(const uint8_t *data, size_t n)
{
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

class Walker
{
public:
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

    void run(TagWalk &out);

private:
    std::vector<uint8_t> read(uint64_t lba, size_t sectors = 1)
    {
        std::vector<uint8_t> data(sectors * 2048, 0);
        if (pread(m_fd, data.data(), data.size(), off_t(lba * 2048)) != ssize_t(data.size()))
            problem("sector " + std::to_string(lba) + " unreadable");
        return data;
    }
    void problem(const std::string &text) { m_out->problems.push_back(text); }
    bool tag(const uint8_t *d, size_t available, uint16_t id, uint32_t location, const std::string &what)
    {
        if (le16(d) != id) {
            problem(what + ": tag id " + std::to_string(le16(d)) + ", expected " + std::to_string(id));
            return false;
        }
        uint8_t sum = 0;
        for (int i = 0; i < 16; ++i)
            sum = uint8_t(sum + (i == 4 ? 0 : d[i]));
        if (sum != d[4])
            problem(what + ": bad tag checksum");
        if (le16(d + 2) != 3)
            problem(what + ": tag version " + std::to_string(le16(d + 2)));
        const size_t crcLength = le16(d + 10);
        if (16 + crcLength > available || crcOf(d + 16, crcLength) != le16(d + 8))
            problem(what + ": bad CRC");
        if (le32(d + 12) != location)
            problem(what + ": tag location " + std::to_string(le32(d + 12)) + ", expected " + std::to_string(location));
        return true;
    }
    void walkDirectory(uint32_t lbn, const std::string &path, int depth);

    int m_fd;
    uint64_t m_sectors = 0;
    TagWalk *m_out = nullptr;
    uint32_t m_partitionStart = 0;
    uint32_t m_partitionLength = 0;
    uint64_t m_highestUniqueId = 0;
};

void Walker::run(TagWalk &out)
{
    m_out = &out;
    // The smallest volume: anchor 256, one partition block, the tail from N-256 to N.
    if (m_sectors < 514) {
        problem("image too small");
        return;
    }
    // Recognition sequence: valid descriptors from 16 on, BEA01 NSR03 TEA01 in a row.
    std::string sequence;
    for (uint32_t lba = 16; lba < 32; ++lba) {
        const auto d = read(lba);
        const std::string id(reinterpret_cast<const char *>(d.data()) + 1, 5);
        if (id != "CD001" && id != "BEA01" && id != "NSR03" && id != "TEA01")
            break;
        sequence += id + " ";
    }
    if (sequence.find("BEA01 NSR03 TEA01") == std::string::npos)
        problem("recognition sequence: " + sequence);

    // Two of the three anchors are required, and the one at 256 always (players read only it);
    // every anchor found must name the same sequences.
    uint32_t vds[2][2] = {};
    const uint64_t last = m_sectors - 1;
    uint64_t firstTailAnchor = last;
    int anchors = 0;
    for (uint64_t lba : {uint64_t(256), last - 256, last}) {
        const auto d = read(lba);
        if (le16(d.data()) != 2 && lba == last - 256)
            continue;
        if (tag(d.data(), 2048, 2, uint32_t(lba), "anchor " + std::to_string(lba))) {
            if (anchors > 0 && (vds[0][0] != le32(d.data() + 20) || vds[1][0] != le32(d.data() + 28)))
                problem("anchor " + std::to_string(lba) + " names other sequences");
            vds[0][0] = le32(d.data() + 20), vds[0][1] = le32(d.data() + 16) / 2048;
            vds[1][0] = le32(d.data() + 28), vds[1][1] = le32(d.data() + 24) / 2048;
            ++anchors;
            if (lba > 256)
                firstTailAnchor = std::min(firstTailAnchor, lba);
        }
    }
    if (anchors < 2)
        problem("fewer than two anchors");
    uint32_t fsdLbn = 0, lvid = 0;
    for (auto &[start, count] : vds) {
        bool terminated = false;
        for (uint32_t lba = start; lba < start + count && !terminated; ++lba) {
            const auto d = read(lba);
            const uint16_t id = le16(d.data());
            if (id < 1 || id > 8) {
                problem("VDS sector " + std::to_string(lba) + " id " + std::to_string(id));
                break;
            }
            tag(d.data(), 2048, id, lba, "VDS descriptor " + std::to_string(id));
            if (id == 5)
                m_partitionStart = le32(d.data() + 188), m_partitionLength = le32(d.data() + 192);
            if (id == 6)
                fsdLbn = le32(d.data() + 252), lvid = le32(d.data() + 436);
            terminated = id == 8;
        }
        if (!terminated)
            problem("VDS at " + std::to_string(start) + " without terminator");
    }
    if (m_partitionStart + uint64_t(m_partitionLength) > firstTailAnchor)
        problem("partition runs into the closing anchors");

    const auto fsd = read(m_partitionStart + uint64_t(fsdLbn), 2);
    tag(fsd.data(), 2048, 256, fsdLbn, "file set descriptor");
    tag(fsd.data() + 2048, 2048, 8, fsdLbn + 1, "terminator after the FSD");
    walkDirectory(le32(fsd.data() + 404), "/", 0);

    const auto integrity = read(lvid);
    if (tag(integrity.data(), 2048, 9, lvid, "LVID")) {
        const uint8_t *d = integrity.data();
        if (le32(d + 28) != 1)
            problem("LVID not closed");
        if (le64(d + 40) <= m_highestUniqueId)
            problem("next unique id not above the highest one in use");
        if (le32(d + 120) != out.files || le32(d + 124) != out.directories)
            problem("LVID counts " + std::to_string(le32(d + 120)) + "/" + std::to_string(le32(d + 124)) + ", walked " +
                    std::to_string(out.files) + "/" + std::to_string(out.directories));
    }
}

void Walker::walkDirectory(uint32_t lbn, const std::string &path, int depth)
{
    if (depth > 64)
        return;
    ++m_out->directories;
    const auto fe = read(m_partitionStart + uint64_t(lbn));
    if (!tag(fe.data(), 2048, 261, lbn, "File Entry of " + path))
        return;
    const uint8_t *d = fe.data();
    const uint32_t lea = le32(d + 168), lad = le32(d + 172);
    if (le16(d + 10) != 160 + lea + lad)
        problem(path + ": FE CRC length");
    const uint64_t length = le64(d + 56);
    const uint32_t extentLength = le32(d + 176 + lea) & 0x3FFFFFFF, extentLbn = le32(d + 180 + lea);
    if (lad != 8 || extentLength != length)
        problem(path + ": directory not in one extent");
    const auto data = read(m_partitionStart + uint64_t(extentLbn), (length + 2047) / 2048);
    uint32_t subdirectories = 0;
    for (size_t offset = 0; offset + 38 <= length;) {
        const uint8_t *fid = data.data() + offset;
        const size_t size = (38 + le16(fid + 36) + fid[19] + 3) / 4 * 4;
        tag(fid, data.size() - offset, 257, uint32_t(extentLbn + offset / 2048), "FID in " + path);
        if (le16(fid + 10) != size - 16)
            problem(path + ": FID CRC length");
        const uint8_t characteristics = fid[18];
        const uint32_t child = le32(fid + 24);
        const uint32_t fidUniqueId = le32(fid + 32);
        offset += size;
        if (characteristics & 0x08)
            continue;
        const std::string name = path + "#" + std::to_string(offset);
        if (characteristics & 0x02) {
            ++subdirectories;
            walkDirectory(child, name + "/", depth + 1);
            continue;
        }
        ++m_out->files;
        const auto file = read(m_partitionStart + uint64_t(child));
        if (!tag(file.data(), 2048, 261, child, "File Entry of " + name))
            continue;
        const uint8_t *f = file.data();
        if (le16(f + 10) != 160 + le32(f + 168) + le32(f + 172))
            problem(name + ": FE CRC length");
        if (uint32_t(le64(f + 160)) != fidUniqueId)
            problem(name + ": FID unique id differs from the FE's");
        m_highestUniqueId = std::max(m_highestUniqueId, le64(f + 160));
        uint64_t recorded = 0;
        for (uint32_t i = 0; i < le32(f + 172) / 8; ++i) {
            const uint32_t raw = le32(f + 176 + le32(f + 168) + 8 * i);
            if (raw >> 30)
                problem(name + ": extent not of the recorded type");
            if (le32(f + 180 + le32(f + 168) + 8 * i) + ((raw & 0x3FFFFFFF) + 2047ull) / 2048 > m_partitionLength)
                problem(name + ": extent outside the partition");
            recorded += raw & 0x3FFFFFFF;
        }
        if (recorded != le64(f + 56))
            problem(name + ": extents do not add up to the size");
    }
    if (le16(d + 48) != 1 + subdirectories)
        problem(path + ": link count");
    m_highestUniqueId = std::max(m_highestUniqueId, le64(d + 160));
}

} // namespace

TagWalk walkTags(const std::string &image)
{
    TagWalk result;
    Walker(image).run(result);
    return result;
}

} // namespace quenda::rec::test
