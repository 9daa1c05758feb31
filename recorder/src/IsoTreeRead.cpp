// SPDX-License-Identifier: GPL-2.0-or-later
#include "IsoTreeRead.h"

#include "UdfFormat.h"

#include <cstring>
#include <unordered_set>
#include <vector>

namespace quenda::rec {
namespace {

constexpr uint32_t kSector = 2048;
constexpr int kMaxDescriptors = 64;
constexpr int kMaxContinuations = 32;
constexpr uint32_t kMaxContinuationBytes = 64 * 1024;
// Each directory may hold at most 64 MiB of records. Checking this also keeps length + 2047 within
// 32 bits.
constexpr uint32_t kMaxDirectoryBytes = uint32_t(64) << 20;
// The deepest entry a project holds: Quenda writes trees that deep and reads them back.
constexpr int kMaxDepth = 250000;
// A limit on entries counted across all folders of the volume; further sections of a multi-extent
// file are not counted.
constexpr size_t kMaxEntries = 10000000;

// What a record's Rock Ridge entries say.
struct RockRidge
{
    std::string name;
    bool hasName = false;
    bool relocated = false; // RE: shown elsewhere through a CL
    bool hasChild = false;  // CL: a folder moved away, shown here
    uint32_t child = 0;
};

// Fills a ReadEntry tree depth-first with an explicit stack instead of recursion. Extents already
// read are kept in m_folders, so a folder named twice is refused. Every failure goes through Fail,
// which stores the German text.
class Reader
{
public:
    Reader(const udf::SectorReader &read, std::string *error) : m_read(read), m_error(error) {}

    // Uses the first type 1 descriptor among at most 64. Reaching the terminator, an unreadable
    // sector or a missing CD001 before one is found is an error. On failure, *root keeps the
    // entries read so far.
    bool Read(uint32_t start, udf::ReadEntry *root)
    {
        uint8_t descriptor[kSector];
        for (int i = 0;; ++i) {
            if (i == kMaxDescriptors || !m_read(start + 16 + uint32_t(i), 1, descriptor) ||
                std::memcmp(descriptor + 1, "CD001", 5) != 0 || descriptor[0] == 255)
                return Fail("Der Datenträger enthält kein lesbares ISO-9660-Dateisystem.");
            if (descriptor[0] == 1)
                break;
        }
        const uint8_t *rootRecord = descriptor + 156;
        *root = udf::ReadEntry{};
        root->isDirectory = true;
        const uint32_t rootExtent = udf::Get32(rootRecord + 2);
        DetectRockRidge(rootExtent);
        struct Pending
        {
            udf::ReadEntry *dir;
            uint32_t extent;
            uint32_t length; // 0: from its "." record
            int depth;
        };
        // The stack is LIFO, so the last child folder of a directory is read first. The root's
        // length comes from its descriptor record.
        std::vector<Pending> stack{{root, rootExtent, udf::Get32(rootRecord + 10), 0}};
        while (!stack.empty()) {
            const Pending folder = stack.back();
            stack.pop_back();
            if (folder.depth > kMaxDepth)
                return Fail("Das ISO-9660-Dateisystem ist zu tief verschachtelt.");
            // The root is inserted when it is visited. Because "." and ".." are skipped, only a
            // record elsewhere naming a read extent triggers this.
            if (!m_folders.insert(folder.extent).second)
                return Fail("Das ISO-9660-Dateisystem ist beschädigt: das Verzeichnis in Block " +
                            std::to_string(folder.extent) + " ist mehrfach eingetragen.");
            // These are filled in step with the children: one pair per new child, (0, 0) for
            // files. That lets index i below match children[i].
            std::vector<uint32_t> extents, lengths;
            if (!ReadFolder(folder.extent, folder.length, folder.dir, &extents, &lengths))
                return false;
            // The folder's entries are complete: pointers to them stay valid.
            for (size_t i = 0; i < folder.dir->children.size(); ++i) {
                if (folder.dir->children[i].isDirectory)
                    stack.push_back({&folder.dir->children[i], extents[i], lengths[i], folder.depth + 1});
            }
        }
        return true;
    }

private:
    bool Fail(const std::string &text)
    {
        *m_error = text;
        return false;
    }

    // A pad byte follows an even-length name so that the system use area starts at an even offset.
    // Name length 8 gives 33 + 8 + 1 = 42, and length 1 gives 34.
    static size_t SystemUseStart(const uint8_t *record)
    {
        const uint8_t nameLength = record[32];
        return 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
    }

    // SUSP names Rock Ridge in the root's "." record; its skip applies to every record.
    void DetectRockRidge(uint32_t root)
    {
        uint8_t sector[kSector];
        if (!m_read(root, 1, sector) || sector[0] < 34)
            return;
        const size_t from = SystemUseStart(sector);
        if (from + 7 <= sector[0] && std::memcmp(sector + from, "SP", 2) == 0 && sector[from + 4] == 0xBE &&
            sector[from + 5] == 0xEF) {
            m_rockRidge = true;
            m_skip = sector[from + 6];
        }
    }

    // The system use entries of a record and its continuation areas.
    void ReadEntries(const uint8_t *p, size_t size, RockRidge *rr)
    {
        std::vector<uint8_t> area;
        for (int hops = 0;; ++hops) {
            uint32_t ceBlock = 0, ceOffset = 0, ceLength = 0;
            size_t at = 0;
            while (at + 4 <= size) {
                const uint8_t *entry = p + at;
                const uint8_t length = entry[2];
                if (length < 4 || at + length > size || std::memcmp(entry, "ST", 2) == 0)
                    break;
                if (std::memcmp(entry, "NM", 2) == 0 && length >= 5) {
                    // NM flag bits 0x02 and 0x04 mark the current and parent folder. Such entries
                    // add nothing to the name.
                    if (!(entry[4] & 0x06)) { // neither "." nor ".."
                        rr->name.append(reinterpret_cast<const char *>(entry + 5), length - 5);
                        rr->hasName = true;
                    }
                } else if (std::memcmp(entry, "RE", 2) == 0) {
                    rr->relocated = true;
                } else if (std::memcmp(entry, "CL", 2) == 0 && length >= 12) {
                    rr->hasChild = true;
                    rr->child = udf::Get32(entry + 4);
                } else if (std::memcmp(entry, "CE", 2) == 0 && length >= 28) {
                    ceBlock = udf::Get32(entry + 4);
                    ceOffset = udf::Get32(entry + 12);
                    ceLength = udf::Get32(entry + 20);
                }
                at += length;
            }
            if (ceLength == 0 || hops >= kMaxContinuations || ceLength > kMaxContinuationBytes || ceOffset >= kSector)
                return;
            const uint32_t sectors = (ceOffset + ceLength + kSector - 1) / kSector;
            area.assign(size_t(sectors) * kSector, 0);
            // A failed read keeps whatever name and links the earlier areas gave.
            if (!m_read(ceBlock, sectors, area.data()))
                return;
            p = area.data() + ceOffset;
            size = ceLength;
        }
    }

    // Strips the ";version" suffix and then a trailing dot. For example, "README.TXT;1" becomes
    // "README.TXT" and "NOEXT.;1" becomes "NOEXT".
    static std::string PlainName(const uint8_t *record)
    {
        std::string name(reinterpret_cast<const char *>(record + 33), record[32]);
        const size_t version = name.rfind(';');
        if (version != std::string::npos)
            name.resize(version);
        if (!name.empty() && name.back() == '.')
            name.pop_back();
        return name;
    }

    // Reads one sector at a time and appends an entry per record to dir->children. Unlike the
    // check, a damaged record or unreadable sector is an error here.
    bool ReadFolder(uint32_t extent, uint32_t length, udf::ReadEntry *dir, std::vector<uint32_t> *extents,
                    std::vector<uint32_t> *lengths)
    {
        uint8_t sector[kSector];
        if (length == 0) {
            if (!m_read(extent, 1, sector) || sector[0] < 34)
                return Fail("Ein Verzeichnis des ISO-9660-Dateisystems kann nicht gelesen werden (Block " +
                            std::to_string(extent) + ").");
            length = udf::Get32(sector + 10);
        }
        if (length > kMaxDirectoryBytes)
            return Fail("Ein Verzeichnis des ISO-9660-Dateisystems ist unplausibel groß.");
        const uint32_t sectors = (length + kSector - 1) / kSector;
        bool continues = false; // the last record was a section with more to follow
        for (uint32_t s = 0; s < sectors; ++s) {
            if (!m_read(extent + s, 1, sector))
                return Fail("Ein Verzeichnis des ISO-9660-Dateisystems kann nicht gelesen werden (Block " +
                            std::to_string(extent + s) + ").");
            for (size_t at = 0; at + 34 <= kSector;) {
                const uint8_t *record = sector + at;
                const uint8_t size = record[0];
                if (size == 0)
                    break; // the rest of the sector is padding
                if (size < 34 || at + size > kSector || 33 + size_t(record[32]) > size)
                    return Fail("Ein Verzeichnis des ISO-9660-Dateisystems ist beschädigt (Block " +
                                std::to_string(extent + s) + ").");
                at += size;
                // "." and ".." are recognized by their one-byte names 0 and 1, not by their
                // position.
                if (record[32] == 1 && record[33] <= 1)
                    continue; // "." and ".."
                RockRidge rr;
                if (m_rockRidge) {
                    const size_t from = SystemUseStart(record) + m_skip;
                    if (from < size)
                        ReadEntries(record + from, size - from, &rr);
                }
                // An RE record's folder is shown through the CL record elsewhere, so it is left
                // out here.
                if (rr.relocated)
                    continue;
                const uint8_t flags = record[25];
                const uint32_t recordExtent = udf::Get32(record + 2);
                const uint32_t recordLength = udf::Get32(record + 10);
                // The previous file had flag 0x80, so this record is its next section. For
                // example, sections of 4294965248 and 100 bytes give a file of 4294965348 bytes
                // with two extents. No extent pair is pushed, which keeps the indices aligned.
                if (continues) {
                    udf::ReadEntry &file = dir->children.back();
                    file.extents.push_back({recordExtent, recordLength});
                    file.size += recordLength;
                    continues = (flags & 0x80) != 0;
                    continue;
                }
                if (++m_entries > kMaxEntries)
                    return Fail("Das ISO-9660-Dateisystem enthält unplausibel viele Einträge.");
                udf::ReadEntry entry;
                entry.name = rr.hasName ? rr.name : PlainName(record);
                // A CL record counts as a folder even without flag 0x02. Its extent comes from CL
                // with length 0, to be read from its "." record.
                entry.isDirectory = (flags & 0x02) != 0 || rr.hasChild;
                if (entry.isDirectory) {
                    extents->push_back(rr.hasChild ? rr.child : recordExtent);
                    lengths->push_back(rr.hasChild ? 0 : recordLength);
                } else {
                    entry.size = recordLength;
                    // An empty file gets no extent.
                    if (recordLength > 0)
                        entry.extents.push_back({recordExtent, recordLength});
                    extents->push_back(0);
                    lengths->push_back(0);
                    // Only files can continue into further sections; a directory record leaves
                    // continues false.
                    continues = (flags & 0x80) != 0;
                }
                dir->children.push_back(std::move(entry));
            }
        }
        return true;
    }

    const udf::SectorReader &m_read;
    std::string *m_error;
    // Every directory extent read so far.
    std::unordered_set<uint32_t> m_folders;
    size_t m_entries = 0;
    bool m_rockRidge = false;
    uint8_t m_skip = 0;
};

} // namespace

bool ReadIsoTree(const udf::SectorReader &read, uint32_t start, udf::ReadEntry *root, std::string *error)
{
    Reader reader(read, error);
    return reader.Read(start, root);
}

} // namespace quenda::rec
