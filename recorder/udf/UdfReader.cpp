// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfReader.h"

#include "UdfFormat.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace quenda::rec::udf {

namespace {

// Tag identifier of the Extended File Entry, accepted beside kTagFe; several of its fields sit at
// other offsets, which ReadNode chooses by the tag.
constexpr uint16_t kTagEfe = 266;
// The deepest entry a project holds: Quenda writes trees that deep and reads them back.
constexpr int kMaxDepth = 250000;
// Limits for a damaged disc: every File Entry read counts toward kMaxEntries, each directory's
// data may hold at most 64 MiB, and ReadChain follows at most kMaxSessions descriptor sequences.
constexpr size_t kMaxEntries = 1000000;
constexpr uint64_t kMaxDirectoryBytes = uint64_t(64) << 20;
constexpr int kMaxSessions = 4096;

// Little-endian, like the Get16 and Get32 helpers it builds on.
uint64_t Get64(const uint8_t *p)
{
    return Get32(p) | uint64_t(Get32(p + 4)) << 32;
}

// Identifier, checksum and recorded location of a descriptor tag.
bool TagOk(const uint8_t *d, uint16_t id, uint32_t location)
{
    // The checksum is the byte sum, modulo 256, of the 16 tag bytes without the checksum byte 4
    // itself.
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i) {
        if (i != 4)
            sum = uint8_t(sum + d[i]);
    }
    // The recorded location must equal the sector the caller read, so a descriptor found at
    // another sector is rejected.
    return sum == d[4] && Get16(d) == id && Get32(d + 12) == location;
}

void AppendUtf8(std::string &out, char32_t c)
{
    // UTF-8 in one to four bytes; DecodeCs0 never passes a surrogate, and its largest value, built
    // from a surrogate pair, is U+10FFFF.
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3F)));
        out.push_back(char(0x80 | (c >> 6 & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

std::string DecodeCs0(const uint8_t *p, size_t length)
{
    std::string out;
    if (length == 0)
        return out;
    // Compression id 8: each following byte is a code point from U+0000 to U+00FF, so a byte such
    // as 0xE9 becomes the two UTF-8 bytes C3 A9.
    if (p[0] == 8) {
        for (size_t i = 1; i < length; ++i)
            AppendUtf8(out, p[i]);
    } else if (p[0] == 16) {
        for (size_t i = 1; i + 1 < length; i += 2) {
            char32_t unit = char32_t(p[i]) << 8 | p[i + 1];
            // A high surrogate followed by a low one joins into one code point, e.g. D83D DE00
            // gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and the second unit is skipped.
            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < length) {
                const char32_t low = char32_t(p[i + 2]) << 8 | p[i + 3];
                if (low >= 0xDC00 && low < 0xE000) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            // A surrogate left unpaired becomes U+FFFD.
            if (unit >= 0xD800 && unit < 0xE000)
                unit = 0xFFFD;
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string DecodeDstring(const uint8_t *p, size_t fieldLength)
{
    // The field's last byte holds how many bytes are used, compression id included, capped at
    // fieldLength - 1 so the length byte itself is never decoded; e.g. a 128-byte field ending in
    // 9 decodes bytes 0 to 8.
    const size_t used = std::min<size_t>(p[fieldLength - 1], fieldLength - 1);
    return DecodeCs0(p, used);
}

timespec DecodeTimestamp(const uint8_t *p)
{
    // Out-of-range fields are clamped, not rejected, so a damaged timestamp still yields a time.
    tm parts{};
    parts.tm_year = int(Get16(p + 2)) - 1900;
    parts.tm_mon = std::clamp(int(p[4]), 1, 12) - 1;
    parts.tm_mday = std::clamp(int(p[5]), 1, 31);
    parts.tm_hour = std::min(int(p[6]), 23);
    parts.tm_min = std::min(int(p[7]), 59);
    parts.tm_sec = std::min(int(p[8]), 59);
    timespec t{};
    t.tv_sec = timegm(&parts);
    const uint16_t typeAndZone = Get16(p);
    // Type 1 in the top four bits carries a signed 12-bit minute offset, where -2047 means none is
    // given; e.g. 0x1F88: 0xF88 has bit 0x800 set, so the offset is 0xF88 - 0x1000 = -120 minutes
    // and 7200 seconds are added to reach UTC.
    if (typeAndZone >> 12 == 1) {
        int offset = typeAndZone & 0x0FFF;
        if (offset & 0x800)
            offset -= 0x1000;
        if (offset != -2047)
            t.tv_sec -= time_t(offset) * 60;
    }
    // Centiseconds, hundreds of microseconds and microseconds, each capped at 99; e.g. 12, 34, 56
    // give 123456 µs, stored as 123456000 ns.
    t.tv_nsec =
        long(std::min<int>(p[9], 99) * 10000 + std::min<int>(p[10], 99) * 100 + std::min<int>(p[11], 99)) * 1000;
    return t;
}

// Walks one partition's file tree with partition-relative block numbers; m_entries and
// m_directories persist for the whole walk, so the limits hold for the tree as a whole.
class TreeReader
{
public:
    TreeReader(const SectorReader &read, uint32_t partitionStart, uint32_t partitionLength, std::string *error)
        : m_read(read), m_start(partitionStart), m_length(partitionLength), m_error(error)
    {}

    // lbn is partition-relative; a block at or beyond the partition length fails without any read.
    bool ReadBlock(uint32_t lbn, uint8_t *out)
    {
        if (lbn >= m_length || !m_read(m_start + lbn, 1, out))
            return Fail("Ein Block des UDF-Dateisystems kann nicht gelesen werden (Block " + std::to_string(lbn) +
                        ").");
        return true;
    }

    // A message already in *m_error is kept, so the first cause reaches the caller.
    bool Fail(const std::string &message)
    {
        if (m_error->empty())
            *m_error = message;
        return false;
    }

    // Reads the tree below the File Entry at lbn, without recursion: a disc may hold folders
    // nested far deeper than the stack allows.
    bool ReadTree(uint32_t lbn, ReadEntry *root)
    {
        struct Pending
        {
            ReadEntry *dir;
            std::string data;
            int depth;
        };
        std::string data;
        if (!ReadNode(lbn, root, 0, &data))
            return false;
        // Folders are taken from the back, so the walk is depth-first; each keeps its directory
        // bytes until its entries are parsed.
        std::vector<Pending> stack;
        if (root->isDirectory)
            stack.push_back({root, std::move(data), 0});
        while (!stack.empty()) {
            Pending folder = std::move(stack.back());
            stack.pop_back();
            std::vector<uint32_t> icbs;
            if (!ReadDirectory(folder.data, folder.dir, &icbs))
                return false;
            // The folder's entries are complete: pointers to them stay valid.
            for (size_t i = 0; i < icbs.size(); ++i) {
                ReadEntry *child = &folder.dir->children[i];
                // ReadNode fills data only for a directory, so data is moved onto the stack only
                // in that case.
                if (!ReadNode(icbs[i], child, folder.depth + 1, &data))
                    return false;
                if (child->isDirectory)
                    stack.push_back({child, std::move(data), folder.depth + 1});
            }
        }
        return true;
    }

private:
    // Reads the (Extended) File Entry at lbn into entry; a directory's data into *dirData.
    bool ReadNode(uint32_t lbn, ReadEntry *entry, int depth, std::string *dirData)
    {
        // The root has depth 0; every node read, files included, counts toward kMaxEntries.
        if (depth > kMaxDepth || ++m_entries > kMaxEntries)
            return Fail("Das UDF-Dateisystem ist zu tief verschachtelt oder zu groß.");
        uint8_t d[kSector];
        if (!ReadBlock(lbn, d))
            return false;
        const uint16_t id = Get16(d);
        // The tag's checksum and location are checked against lbn first, then only a File Entry or
        // an Extended File Entry is accepted.
        if (!TagOk(d, id, lbn) || (id != kTagFe && id != kTagEfe))
            return Fail("Das UDF-Dateisystem ist beschädigt (kein File Entry in Block " + std::to_string(lbn) + ").");
        const bool extended = id == kTagEfe;
        const uint8_t fileType = d[27];
        // The low three bits of the ICB flags choose the data description: 0 for 8-byte short
        // descriptors, 1 for 16-byte long ones, 3 for data embedded in the entry; any other form
        // fails.
        const unsigned adType = Get16(d + 34) & 7;
        entry->isDirectory = fileType == 4;
        // Files may be linked from several folders; a folder named twice would make the tree a
        // graph that grows exponentially with its depth.
        if (entry->isDirectory && !m_directories.insert(lbn).second)
            return Fail("Das UDF-Dateisystem ist beschädigt (das Verzeichnis in Block " + std::to_string(lbn) +
                        " ist mehrfach eingetragen).");
        const uint64_t length = Get64(d + 56);
        entry->mtime = DecodeTimestamp(d + (extended ? 92 : 84));
        const size_t header = extended ? 216 : 176;
        const uint32_t lea = Get32(d + (extended ? 208 : 168));
        const uint32_t lad = Get32(d + (extended ? 212 : 172));
        // Summed in 64 bits so huge lea or lad values cannot wrap around and pass the check.
        if (uint64_t(header) + lea + lad > kSector)
            return Fail("Das UDF-Dateisystem ist beschädigt (File Entry in Block " + std::to_string(lbn) + ").");
        const uint8_t *ads = d + header + lea;
        std::string embedded;
        std::vector<ReadExtent> extents;
        if (adType == 3) {
            // Embedded data is capped by both the descriptor area length and the recorded
            // information length.
            embedded.assign(reinterpret_cast<const char *>(ads), std::min<uint64_t>(lad, length));
        } else if (adType == 0 || adType == 1) {
            const size_t step = adType == 0 ? 8 : 16;
            for (size_t off = 0; off + step <= lad; off += step) {
                const uint32_t raw = Get32(ads + off);
                // The top two bits of the length give the extent type: only type 0 is accepted and
                // type 3 fails as a continuation; a zero length ends the list early.
                const uint32_t bytes = raw & 0x3FFFFFFF;
                const uint32_t position = Get32(ads + off + 4);
                if (bytes == 0)
                    break;
                if (raw >> 30 == 3)
                    return Fail("Das UDF-Dateisystem verwendet Fortsetzungsblöcke, die nicht unterstützt werden.");
                if (raw >> 30 != 0 || position >= m_length)
                    return Fail("Das UDF-Dateisystem ist beschädigt (Lage einer Datei in Block " + std::to_string(lbn) +
                                ").");
                // The partition start is added, so extents hold absolute sectors.
                extents.push_back({m_start + position, bytes});
            }
        } else {
            return Fail("Das UDF-Dateisystem verwendet eine nicht unterstützte Form der Datenbeschreibung.");
        }
        if (!entry->isDirectory) {
            // A file must keep its data in extents; one embedded in its File Entry cannot be
            // carried into the new session.
            if (!embedded.empty() || adType == 3) {
                return Fail("Die Datei „" + entry->name +
                            "“ liegt im File Entry selbst und kann nicht übernommen werden.");
            }
            entry->size = length;
            entry->extents = std::move(extents);
            return true;
        }
        // Directory data is read into memory whole, so its size is bounded first.
        if (length > kMaxDirectoryBytes)
            return Fail("Ein UDF-Verzeichnis ist unplausibel groß.");
        std::string data;
        if (adType == 3) {
            data = embedded;
        } else {
            data.reserve(size_t(length));
            for (const ReadExtent &e : extents) {
                // Each extent is read block by block, its byte length rounded up, until length
                // bytes are collected; e.g. a 5000-byte directory in one extent reads 3 blocks,
                // 6144 bytes, later cut to 5000. The sector goes back to partition-relative for
                // ReadBlock.
                for (uint32_t b = 0; b < (e.length + kSector - 1) / kSector && data.size() < length; ++b) {
                    uint8_t block[kSector];
                    if (!ReadBlock(e.sector - m_start + b, block))
                        return false;
                    data.append(reinterpret_cast<const char *>(block), kSector);
                }
            }
            if (data.size() < length)
                return Fail("Ein UDF-Verzeichnis ist unvollständig.");
            data.resize(size_t(length));
        }
        *dirData = std::move(data);
        return true;
    }

    // The folder's entries, named; their File Entries' blocks in *icbs.
    bool ReadDirectory(const std::string &data, ReadEntry *dir, std::vector<uint32_t> *icbs)
    {
        const auto *p = reinterpret_cast<const uint8_t *>(data.data());
        size_t offset = 0;
        std::set<std::string> names;
        // Descriptors are parsed while their 38-byte fixed header still fits; fewer trailing bytes
        // are ignored.
        while (offset + 38 <= data.size()) {
            const uint8_t *f = p + offset;
            if (Get16(f) != kTagFid)
                return Fail("Das UDF-Verzeichnis „" + dir->name + "“ ist beschädigt.");
            const uint8_t characteristics = f[18];
            const uint8_t nameLength = f[19];
            const uint32_t icb = Get32(f + 24);
            const uint16_t implLength = Get16(f + 36);
            // Each descriptor is padded to a multiple of 4 bytes; e.g. no implementation use and a
            // 9-byte name give 47, rounded up to 48.
            const size_t total = (38 + size_t(implLength) + nameLength + 3) / 4 * 4;
            if (offset + 38 + implLength + nameLength > data.size())
                return Fail("Das UDF-Verzeichnis „" + dir->name + "“ ist beschädigt.");
            // Entries marked deleted (0x04) or parent (0x08) are skipped, so the parent link never
            // becomes a child.
            if (!(characteristics & 0x08) && !(characteristics & 0x04)) {
                ReadEntry child;
                child.name = DecodeCs0(f + 38 + implLength, nameLength);
                // Empty names, names holding a slash and duplicates within the folder are
                // rejected, since each child becomes a path component.
                if (child.name.empty() || child.name.find('/') != std::string::npos || !names.insert(child.name).second)
                    return Fail("Das UDF-Verzeichnis „" + dir->name + "“ enthält einen ungültigen Namen.");
                dir->children.push_back(std::move(child));
                // icbs stays parallel to dir->children: entry i names the File Entry block of
                // child i.
                icbs->push_back(icb);
            }
            offset += total;
        }
        return true;
    }

    const SectorReader &m_read;
    uint32_t m_start;
    uint32_t m_length;
    std::string *m_error;
    size_t m_entries = 0;
    std::set<uint32_t> m_directories;
};

// What one main volume descriptor sequence yields: the partition from the Partition Descriptor,
// the volume name and File Set Descriptor block from the Logical Volume Descriptor, and the
// session record when one is present.
struct Descriptors
{
    uint32_t partitionStart = 0;
    uint32_t partitionLength = 0;
    uint32_t fsdLbn = 0;
    bool havePartition = false;
    bool haveVolume = false;
    UdfSession session;
    uint32_t previousVds = 0;
    bool hasRecord = false;
};

bool ReadDescriptors(const SectorReader &read, uint32_t mainVds, Descriptors *out)
{
    uint8_t d[kSector];
    // At most 16 descriptors are read, stopping at the Terminating Descriptor; any unreadable
    // sector or bad tag fails the whole sequence.
    for (uint32_t i = 0; i < 16; ++i) {
        if (!read(mainVds + i, 1, d))
            return false;
        const uint16_t id = Get16(d);
        if (!TagOk(d, id, mainVds + i))
            return false;
        if (id == kTagTd)
            break;
        if (id == kTagPd) {
            out->partitionStart = Get32(d + 188);
            out->partitionLength = Get32(d + 192);
            out->havePartition = true;
        } else if (id == kTagLvd) {
            out->session.volumeName = DecodeDstring(d + 84, 128);
            out->fsdLbn = Get32(d + 252);
            out->haveVolume = true;
        } else if (id == kTagIuvd && std::memcmp(d + kSessionRecordOffset, kSessionMagic, 4) == 0) {
            const uint8_t *r = d + kSessionRecordOffset;
            out->hasRecord = true;
            out->session.number = Get32(r + 4);
            out->session.start = Get32(r + 8);
            out->previousVds = Get32(r + 12);
            out->session.isoStart = Get32(r + 16);
            out->session.end = Get32(r + 20);
        }
    }
    out->session.mainVds = mainVds;
    if (!out->hasRecord)
        out->session.end = out->partitionStart + out->partitionLength + 257;
    // Both a Partition Descriptor and a Logical Volume Descriptor are required.
    return out->havePartition && out->haveVolume;
}

// The sessions from the volume whose main descriptor sequence is at vds back to the first.
bool ReadChain(const SectorReader &read, uint32_t vds, UdfDisc *disc)
{
    *disc = UdfDisc{};
    // Sessions are gathered newest first along previousVds links, stopping at a zero link, a link
    // seen before, kMaxSessions sessions, an unreadable sequence or a session without a record;
    // what was gathered before the stop is kept.
    std::vector<UdfSession> newestFirst;
    std::set<uint32_t> seen;
    while (vds != 0 && newestFirst.size() < size_t(kMaxSessions) && seen.insert(vds).second) {
        Descriptors found;
        if (!ReadDescriptors(read, vds, &found))
            break;
        if (newestFirst.empty())
            disc->partitionStart = found.partitionStart;
        newestFirst.push_back(found.session);
        if (!found.hasRecord)
            break;
        vds = found.previousVds;
    }
    if (newestFirst.empty())
        return false;
    // Numbers follow the chain, whatever the records say.
    std::reverse(newestFirst.begin(), newestFirst.end());
    for (size_t i = 0; i < newestFirst.size(); ++i)
        newestFirst[i].number = uint32_t(i + 1);
    disc->sessions = std::move(newestFirst);
    return true;
}

} // namespace

bool FindUdfSessions(const SectorReader &read, UdfDisc *disc, const UdfDiscHints &hints)
{
    // The kernel's order: the last session's anchor, the last written sector, then 256.
    std::vector<uint32_t> anchors;
    // E.g. session starts {0, 31000} and last written sector 45000 give the candidates 31256,
    // 45000 and 256; a last session starting at 0 is skipped because 256 is tried anyway.
    if (!hints.sessionStarts.empty() && hints.sessionStarts.back() > 0)
        anchors.push_back(hints.sessionStarts.back() + 256);
    if (hints.lastWritten > 256)
        anchors.push_back(hints.lastWritten);
    anchors.push_back(256);
    uint8_t d[kSector];
    for (uint32_t lba : anchors) {
        // The anchor's main sequence location sits at byte 20; the first candidate whose anchor
        // and chain both read wins.
        if (read(lba, 1, d) && TagOk(d, kTagAvdp, lba) && ReadChain(read, Get32(d + 20), disc))
            return true;
    }
    *disc = UdfDisc{};
    return false;
}

uint32_t IsoDescriptorBase(const SectorReader &read, const UdfSession &session)
{
    uint8_t d[kSector];
    // A session without an ISO start or without a start of its own is given 0.
    if (session.isoStart == 0 || session.start == 0 || !read(session.start + 16, 1, d))
        return 0;
    // Sector 16 past the start must hold an ISO 9660 Primary Volume Descriptor: type 1 and the
    // identifier CD001.
    return d[0] == 1 && std::memcmp(d + 1, "CD001", 5) == 0 ? session.start : 0;
}

bool ReadUdfTree(const SectorReader &read, const UdfSession &session, ReadEntry *root, std::string *error)
{
    Descriptors found;
    // The descriptors are read again because UdfSession carries neither the partition nor the File
    // Set Descriptor location.
    if (!ReadDescriptors(read, session.mainVds, &found)) {
        *error = "Die UDF-Datenträgerbeschreibung der Session " + std::to_string(session.number) +
                 " kann nicht gelesen werden.";
        return false;
    }
    TreeReader tree(read, found.partitionStart, found.partitionLength, error);
    uint8_t d[kSector];
    if (!tree.ReadBlock(found.fsdLbn, d))
        return false;
    if (!TagOk(d, kTagFsd, found.fsdLbn)) {
        *error = "Der UDF-Dateisatz der Session " + std::to_string(session.number) + " ist beschädigt.";
        return false;
    }
    *root = ReadEntry{};
    // The root directory's File Entry block is taken from the File Set Descriptor's root ICB at
    // byte 404.
    return tree.ReadTree(Get32(d + 404), root);
}

} // namespace quenda::rec::udf
