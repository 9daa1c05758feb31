// SPDX-License-Identifier: GPL-2.0-or-later
#include "IsoTreeCheck.h"

#include "UdfFormat.h"

#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace quenda::rec {

namespace {

constexpr uint32_t kSectorBytes = 2048;
// Visit reads a directory 16 sectors at a time into a 32 KiB stack buffer, charging each chunk
// against the shared byte budget before reading it.
constexpr uint32_t kChunkSectors = 16;
constexpr int kMaxDescriptors = 64;
// Each record's chain of CE continuation areas is followed for at most 32 hops of at most 64 KiB
// each. This bounds the reading when a damaged chain points back at itself.
constexpr int kMaxContinuations = 32;
constexpr uint32_t kMaxContinuationBytes = 64 * 1024;
// More directory data than any disc holds: a volume past it is damaged, not big.
constexpr uint64_t kMaxWalkBytes = uint64_t(1) << 30;

// What a record's Rock Ridge entries say about where it leads.
struct Links
{
    bool relocated = false; // RE: reached through a CL elsewhere, not through this record
    bool hasChild = false;  // CL: a folder moved away, shown here
    uint32_t child = 0;
};

// Walks one directory hierarchy breadth-first and counts how often each directory extent is named.
// A second naming stops the walk with a message. All walks over one volume set draw on one shared
// byte budget.
class Walk
{
public:
    Walk(const udf::SectorReader &read, uint64_t *budget) : m_read(read), m_budget(budget) {}

    // rockRidge: the tree may carry Rock Ridge entries (the primary volume's only).
    std::string Run(const uint8_t *rootRecord, bool rockRidge)
    {
        // The root directory record holds its extent in bytes 2 to 5 and its data length in bytes
        // 10 to 13. Counting the root as already named once means any record elsewhere that points
        // back at it is reported by Enter as a second naming.
        const uint32_t root = udf::Get32(rootRecord + 2);
        m_incoming[root] = 1;
        m_queue.push_back({root, udf::Get32(rootRecord + 10)});
        // Rock Ridge is sought only when the caller allows it. Without a detected SP entry,
        // m_rockRidge stays false and no system use entries are read.
        if (rockRidge)
            DetectRockRidge(root);
        while (!m_queue.empty()) {
            const Folder folder = m_queue.front();
            m_queue.pop_front();
            std::string problem = Visit(folder);
            if (!problem.empty())
                return problem;
        }
        return {};
    }

private:
    struct Folder
    {
        uint32_t extent = 0;
        uint32_t length = 0; // 0: from its "." record
    };

    void DetectRockRidge(uint32_t root)
    {
        if (const std::optional<uint8_t> skip = RockRidgeSkip(m_read, root)) {
            m_rockRidge = true;
            m_skip = *skip;
        }
    }

    // The SUSP entries are scanned by their length byte at offset 2. The scan stops at a length
    // under 4, an entry overrunning the area, or ST. Only the last CE seen is followed, and only
    // after the whole area is read. Recursion depth is bounded by hops.
    void ReadEntries(const uint8_t *p, size_t size, int hops, Links *links)
    {
        size_t at = 0;
        const uint8_t *continuation = nullptr;
        uint32_t ceBlock = 0, ceOffset = 0, ceLength = 0;
        while (at + 4 <= size) {
            const uint8_t *entry = p + at;
            const uint8_t length = entry[2];
            if (length < 4 || at + length > size || std::memcmp(entry, "ST", 2) == 0)
                break;
            if (std::memcmp(entry, "RE", 2) == 0) {
                links->relocated = true;
            } else if (std::memcmp(entry, "CL", 2) == 0 && length >= 12) {
                links->hasChild = true;
                links->child = udf::Get32(entry + 4);
            } else if (std::memcmp(entry, "CE", 2) == 0 && length >= 28) {
                continuation = entry;
                ceBlock = udf::Get32(entry + 4);
                ceOffset = udf::Get32(entry + 12);
                ceLength = udf::Get32(entry + 20);
            }
            at += length;
        }
        // ceOffset under 2048 keeps the start inside the first sector read. For example, offset
        // 2000 and length 100 give (2000 + 100 + 2047) / 2048 = 2 sectors.
        if (!continuation || hops >= kMaxContinuations || ceLength == 0 || ceLength > kMaxContinuationBytes ||
            ceOffset >= kSectorBytes)
            return;
        const uint32_t sectors = (ceOffset + ceLength + kSectorBytes - 1) / kSectorBytes;
        std::vector<uint8_t> area(size_t(sectors) * kSectorBytes);
        // If the read fails, the continuation is dropped and the links found so far are kept.
        if (m_read(ceBlock, sectors, area.data()))
            ReadEntries(area.data() + ceOffset, ceLength, hops + 1, links);
    }

    // The first naming of an extent queues it. Any later naming returns the message and ends the
    // walk.
    std::string Enter(uint32_t extent, uint32_t length)
    {
        if (++m_incoming[extent] > 1)
            return "Das ISO-9660-Dateisystem ist beschädigt: das Verzeichnis in Block " + std::to_string(extent) +
                   " ist mehrfach eingetragen.";
        m_queue.push_back({extent, length});
        return {};
    }

    // The records of one sector; records never cross a sector's end.
    std::string Records(const uint8_t *sector, bool first)
    {
        size_t at = 0;
        for (int index = 0; at + 34 <= kSectorBytes; ++index) {
            const uint8_t *record = sector + at;
            const uint8_t length = record[0];
            if (length == 0)
                break; // the rest of the sector is padding
            // A malformed record ends this sector's scan without a message. Byte 32 is the name
            // length, and 33 plus it must fit within the record.
            if (length < 34 || at + length > kSectorBytes || 33 + size_t(record[32]) > length)
                break; // damaged: libisofs will say so
            at += length;
            // Only a folder's first sector starts with "." and "..". Counting them would report
            // the folder itself and its parent as named twice.
            if (first && index < 2)
                continue; // "." and ".."
            Links links;
            if (m_rockRidge) {
                const size_t from = SystemUseStart(record) + m_skip;
                if (from < length)
                    ReadEntries(record + from, length - from, 0, &links);
            }
            std::string problem;
            // Flag 0x02 marks a directory. An RE record's folder is reached through its CL
            // instead. A CL target is queued with length 0, so Visit takes its length from its "."
            // record.
            if ((record[25] & 0x02) && !links.relocated)
                problem = Enter(udf::Get32(record + 2), udf::Get32(record + 10));
            if (problem.empty() && links.hasChild)
                problem = Enter(links.child, 0);
            if (!problem.empty())
                return problem;
        }
        return {};
    }

    std::string Visit(Folder folder)
    {
        uint8_t chunk[kChunkSectors * kSectorBytes];
        // A CL target has no length yet: it is read from the "." record at offset 10. An
        // unreadable sector or a record shorter than 34 bytes skips the folder silently.
        if (folder.length == 0) {
            if (!m_read(folder.extent, 1, chunk) || chunk[0] < 34)
                return {};
            folder.length = udf::Get32(chunk + 10);
        }
        // The sum is computed in 64 bits because a length near 2^32 plus 2047 would overflow 32
        // bits. For example, 5000 bytes round up to 3 sectors.
        const uint32_t sectors = uint32_t((uint64_t(folder.length) + kSectorBytes - 1) / kSectorBytes);
        for (uint32_t done = 0; done < sectors;) {
            const uint32_t count = std::min(kChunkSectors, sectors - done);
            // Whole sectors are charged, so 3 sectors cost 6144 bytes. The budget is shared with
            // every other volume's walk.
            if (*m_budget < uint64_t(count) * kSectorBytes)
                return "Das ISO-9660-Dateisystem ist beschädigt: seine Verzeichnisse sind unplausibel groß.";
            *m_budget -= uint64_t(count) * kSectorBytes;
            // A failed read ends this folder quietly, leaving the complaint to libisofs.
            if (!m_read(folder.extent + done, count, chunk))
                return {};
            for (uint32_t i = 0; i < count; ++i) {
                std::string problem = Records(chunk + size_t(i) * kSectorBytes, done + i == 0);
                if (!problem.empty())
                    return problem;
            }
            done += count;
        }
        return {};
    }

    const udf::SectorReader &m_read;
    uint64_t *m_budget;
    // How many records name each directory extent, root included.
    std::map<uint32_t, int> m_incoming;
    std::deque<Folder> m_queue;
    bool m_rockRidge = false;
    uint8_t m_skip = 0;
};

} // namespace

std::string IsoTreeProblem(const udf::SectorReader &read, uint32_t start)
{
    uint64_t budget = kMaxWalkBytes;
    uint8_t descriptor[kSectorBytes];
    for (int i = 0; i < kMaxDescriptors; ++i) {
        // The descriptor set is scanned from start + 16. An unreadable or non-CD001 sector returns
        // "", and so does the type 255 terminator.
        if (!read(start + 16 + uint32_t(i), 1, descriptor) || std::memcmp(descriptor + 1, "CD001", 5) != 0)
            return {};
        const uint8_t type = descriptor[0];
        if (type == 255)
            return {};
        // The primary volume and every supplementary one (Joliet, ISO 9660:1999) have a tree.
        if (type != 1 && type != 2)
            continue;
        Walk walk(read, &budget);
        // The root directory record sits at offset 156 of both primary and supplementary
        // descriptors.
        std::string problem = walk.Run(descriptor + 156, type == 1);
        if (!problem.empty())
            return problem;
    }
    return {};
}

// The root's first record is ".". Its SP entry carries the check bytes at offsets 4 and 5 and the
// skip at 6. The from + 7 test keeps all seven bytes inside the record.
std::optional<uint8_t> RockRidgeSkip(const udf::SectorReader &read, uint32_t root)
{
    uint8_t sector[kSectorBytes];
    if (!read(root, 1, sector) || sector[0] < 34)
        return std::nullopt;
    const size_t from = SystemUseStart(sector);
    if (from + 7 <= sector[0] && std::memcmp(sector + from, "SP", 2) == 0 && sector[from + 4] == 0xBE &&
        sector[from + 5] == 0xEF)
        return sector[from + 6];
    return std::nullopt;
}

} // namespace quenda::rec
