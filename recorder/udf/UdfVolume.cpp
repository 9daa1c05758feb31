// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfVolume.h"

#include "DiscNames.h"
#include "UdfFormat.h"
#include "UdfReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>

namespace quenda::rec::udf {

namespace {

// Size of the File Entry's fixed part. FileEntry writes the allocation descriptors from this
// offset, and the tag length it computes starts from it.
constexpr size_t kFeHeader = 176;
// How many 8-byte short_ads fit after the File Entry header in one sector. With 2048-byte sectors
// that is (2048 - 176) / 8 = 234. AppendFileRun refuses a file that would need more.
constexpr size_t kMaxAds = (kSector - kFeHeader) / 8;
constexpr uint32_t kDirectoryPermissions = 0x14A5; // r-x for owner, group, others
constexpr uint32_t kFilePermissions = 0x1084;      // r--
// Largest partition length that still leaves room for the partition start and the tail sectors
// below the 32-bit sector limit. Flatten caps the node count at half of it.
constexpr uint32_t kMaxBlocks = 0xFFFFFFFFu - kTailSectors - kPartitionStart;

// A FID is 38 fixed bytes plus the encoded name, rounded up to a multiple of 4. A 5-byte name
// gives (38 + 5 + 3) / 4 * 4 = 44; the parent entry with no name gives 40.
uint32_t FidLength(size_t nameBytes)
{
    return uint32_t((38 + nameBytes + 3) / 4 * 4);
}

// Writes one FID at d (zeroed, fidLength bytes) and tags it with the block it starts in.
void PutFid(uint8_t *d, uint8_t characteristics, const std::string &cs0Name, uint32_t feLbn, uint64_t uniqueId,
            uint32_t location)
{
    // d must already be zero, so the padding after the name stays zero. The tag covers the whole
    // FID minus its own 16 bytes, and names the block the FID starts in.
    Put16(d + 16, 1); // file version number
    d[18] = characteristics;
    d[19] = uint8_t(cs0Name.size());
    // The long_ad's implementation-use field carries the target's unique id, cut to 32 bits.
    PutLongAd(d + 20, kSector, feLbn, uint32_t(uniqueId));
    Put16(d + 36, 0); // no implementation use
    std::memcpy(d + 38, cs0Name.data(), cs0Name.size());
    FinishTag(d, kTagFid, location, FidLength(cs0Name.size()) - 16);
}

// Sixty-four bits from two random_device draws, mixed with the current time, then printed as 16
// hex digits followed by the program's name.
std::string MakeVolumeSetId()
{
    std::random_device random;
    const uint64_t unique = (uint64_t(random()) << 32 | random()) ^ uint64_t(time(nullptr));
    char hex[17];
    // %016llx always yields exactly 16 digits, so hex[17] holds them and the terminator.
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(unique));
    return std::string(hex) + " Quenda";
}

} // namespace

// Must run before Build. AddNode checks imported data against m_layout, and PlaceDirectories and
// every FID name blocks through FeLbn, which depends on m_firstLbn. Finish later moves
// m_reserveVds again.
void Volume::SetLayout(const SessionLayout &layout)
{
    m_layout = layout;
    if (!layout.Appended()) {
        m_mainVds = kMainVds;
        m_reserveVds = kReserveVds;
        m_lvid = kLvid;
        // Blocks 0 and 1 hold the copy of the newest session's FSD that readers which ignore the
        // LVD's pointer (pycdlib) look at; each session's own FSD is the one its LVD names.
        m_firstLbn = 2;
        return;
    }
    // Write-once media: the fixed layout shifted by the session start. m_firstLbn = start + 256 +
    // 1 - 257 = start, so the FSD lies at absolute sector start + 257, right after the session's
    // own anchor.
    if (layout.sequential) {
        m_mainVds = layout.start + kMainVds;
        m_reserveVds = layout.start + kReserveVds;
        m_lvid = layout.start + kLvid;
        m_firstLbn = layout.start + kFirstAnchor + 1 - kPartitionStart;
        return;
    }
    // Random-access appended session: main sequence at start, reserve at start + 16, LVID at start
    // + 32 and its terminator at start + 33. The FSD follows at absolute start + 34. Example:
    // start 5000 gives m_lvid 5032 and m_firstLbn 5034 - 257 = 4777.
    m_mainVds = layout.start;
    m_reserveVds = layout.start + kVdsLength;
    m_lvid = layout.start + 2 * kVdsLength;
    m_firstLbn = m_lvid + 2 - kPartitionStart;
}

// Order matters. Flatten fills m_nodes, SizeDirectories needs every node's cs0Name and children,
// and PlaceDirectories needs the sizes. m_metadataBlocks is the first block free for file data.
bool Volume::Build(const TrackNode &root, const std::string &volumeName, std::string *error)
{
    m_volumeName = volumeName;
    m_volumeSetId = MakeVolumeSetId();
    // This one timestamp serves the PVD, the LVID, the FSD and the root's missing mtime, so all of
    // them agree.
    clock_gettime(CLOCK_REALTIME, &m_recorded);
    if (!Flatten(root, error))
        return false;
    // Root's mtime may be unset in a snapshot: a disc made now.
    if (m_nodes[0].mtime.tv_sec == 0 && m_nodes[0].mtime.tv_nsec == 0)
        m_nodes[0].mtime = m_recorded;
    SizeDirectories();
    m_metadataBlocks = PlaceDirectories();
    return true;
}

// Pre-order with an explicit stack, so a node's index is its place in m_nodes and every parent is
// stored before its children. AddNode relies on that when it updates m_nodes[parent].
bool Volume::Flatten(const TrackNode &root, std::string *error)
{
    m_nodes.clear();
    // Depth-first, so each folder's FIDs and File Entries lie close together.
    struct Pending
    {
        const TrackNode *node;
        uint32_t parent;
    };
    // The root enters with parent 0, i.e. itself. PathOf stops there, and WriteFids points the
    // root's parent entry at it.
    std::vector<Pending> stack{{&root, 0}};
    while (!stack.empty()) {
        Pending item = stack.back();
        stack.pop_back();
        const TrackNode &t = *item.node;
        const auto index = uint32_t(m_nodes.size());
        if (!AddNode(t, item.parent, error))
            return false;
        if (!m_nodes.back().isDirectory)
            continue;
        // The children are checked before any of them is pushed, so a duplicate fails the build
        // before its siblings are added.
        if (!CheckUnique(t, index, error))
            return false;
        // Pushed in reverse so that popping visits them in their original order, which is also the
        // order of the folder's FIDs.
        for (auto it = t.children.rbegin(); it != t.children.rend(); ++it)
            stack.push_back({it->get(), index});
    }
    if (m_nodes.size() > kMaxBlocks / 2) {
        *error = "Die Zusammenstellung enthält zu viele Dateien für UDF.";
        return false;
    }
    return true;
}

// Walks parent links up to the root, then joins the names from the top down. Example: node 3 named
// "b" under node 1 named "A" gives "/A/b". The root and out-of-range indices give "/".
std::string Volume::PathOf(uint32_t index) const
{
    if (index == 0 || index >= m_nodes.size())
        return "/";
    std::vector<uint32_t> chain;
    for (uint32_t at = index; at != 0; at = m_nodes[at].parent)
        chain.push_back(at);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        path += "/" + m_nodes[*it].name;
    return path;
}

// The first node added becomes the root. It is always a directory, has an empty name and is never
// imported, whatever the TrackNode says. Only later nodes get name checks, unique ids and a place
// in their parent.
bool Volume::AddNode(const TrackNode &t, uint32_t parent, std::string *error)
{
    VolumeNode v;
    const auto index = uint32_t(m_nodes.size());
    // Until pushed, the node's path is its parent's and its name.
    const auto path = [&] { return (parent == 0 ? std::string() : PathOf(parent)) + "/" + t.name; };
    v.imported = t.imported && !t.isDirectory && !m_nodes.empty();
    // An imported file of size 0 gets no extents and needs no range check.
    if (v.imported && t.size > 0 && !ImportedExtents(t, &v.extents)) {
        *error = "Die importierte Datei „" + path() + "“ liegt außerhalb des UDF-Bereichs der Disc.";
        return false;
    }
    v.name = index == 0 ? std::string() : t.name;
    v.isDirectory = t.isDirectory || m_nodes.empty();
    v.sourcePath = t.sourcePath;
    v.sourceChanged = t.changed;
    v.importPath = t.imported ? t.importedPath : std::string();
    v.size = v.isDirectory ? 0 : t.size;
    v.mtime = t.mtime;
    v.parent = parent;
    if (index > 0) {
        if (t.name.empty() || t.name == "." || t.name == ".." || t.name.find('/') != std::string::npos ||
            t.name.find('\0') != std::string::npos) {
            *error = "Der Name „" + ReadableName(t.name) + "“ ist auf einer UDF-Disc nicht erlaubt.";
            return false;
        }
        // The first byte of the encoded name is its compression id; 16 marks the wide form. An
        // 8-bit name of 255 characters encodes to 256 bytes and is reported as 255 characters; a
        // wide one of 257 bytes as (257 - 1) / 2 = 128 units.
        v.cs0Name = EncodeCs0(t.name);
        // A name takes at most 255 bytes with its compression id: 254 characters of 8 bits, or
        // 127 UTF-16 units once one character lies beyond Latin-1.
        if (v.cs0Name.size() > 255) {
            const bool wide = v.cs0Name[0] == 16;
            const size_t units = wide ? (v.cs0Name.size() - 1) / 2 : v.cs0Name.size() - 1;
            *error = "Der Name „" + path() + "“ ist für UDF zu lang: er hat " + std::to_string(units) +
                     (wide ? " Zeichen in 16 Bit" : " Zeichen in 8 Bit") +
                     ". UDF fasst höchstens 254 Zeichen in 8 Bit bzw. 127 Zeichen in 16 Bit (16 Bit, sobald ein "
                     "Zeichen nicht zu Latin-1 gehört; ein Zeichen außerhalb der Basisebene zählt doppelt).";
            return false;
        }
        if (!t.givenName.empty())
            NoteRepairedName(t, path());
        // The root keeps 0. The first child gets 16, and each later node one more.
        // IntegrityDescriptor's next unique id, 15 + node count, is one past the highest.
        v.uniqueId = 15 + index; // 1 to 15 are reserved
        // The parent's index is always smaller, so it is already in m_nodes.
        m_nodes[parent].children.push_back(index);
        if (v.isDirectory)
            ++m_nodes[parent].subdirectories;
    }
    m_nodes.push_back(std::move(v));
    return true;
}

// Imported data keeps its old blocks and is split into extents of at most kMaxExtent bytes, each
// starting where the last one ended. It is rejected below the partition, or, for an appended
// session, at or after this session's start.
bool Volume::ImportedExtents(const TrackNode &t, std::vector<Extent> *extents) const
{
    // Old data keeps its place: partition-relative blocks below this session.
    if (t.importedLba < kPartitionStart || (m_layout.Appended() && t.importedLba >= m_layout.start))
        return false;
    uint64_t bytes = t.size;
    uint32_t lbn = t.importedLba - kPartitionStart;
    while (bytes > 0) {
        const auto length = uint32_t(std::min(bytes, kMaxExtent));
        extents->push_back({lbn, length});
        lbn += length / kSector;
        bytes -= length;
    }
    return true;
}

// Reports the first duplicate in child order, naming the folder by its path.
bool Volume::CheckUnique(const TrackNode &folder, uint32_t index, std::string *error) const
{
    // Names are compared as UDF records them: two spellings that encode alike would be one name.
    std::set<std::string> names;
    for (const auto &child : folder.children) {
        if (!names.insert(EncodeCs0(child->name)).second) {
            *error =
                "Der Name „" + ReadableName(child->name) + "“ kommt im Ordner „" + PathOf(index) + "“ mehrfach vor.";
            return false;
        }
    }
    return true;
}

// Each directory holds a parent FID plus one FID per child. Example: children with 6- and 11-byte
// encoded names give 40 + 44 + 52 = 136 bytes. Offsets run on in one shared buffer. The file and
// directory counts feed the LVID.
void Volume::SizeDirectories()
{
    uint64_t dirBytes = 0;
    m_files = m_directories = 0;
    for (auto &v : m_nodes) {
        if (!v.isDirectory) {
            ++m_files;
            continue;
        }
        ++m_directories;
        uint64_t length = FidLength(0);
        for (uint32_t c : v.children)
            length += FidLength(m_nodes[c].cs0Name.size());
        v.dirLength = uint32_t(length);
        v.dirOffset = dirBytes;
        dirBytes += length;
    }
    m_directoryBytes.assign(dirBytes, 0);
}

// Directory blocks begin right after the last File Entry, at FeLbn(node count). Each directory
// takes ceil(dirLength / sector) blocks; with 2048-byte sectors a 3000-byte directory takes 2.
// dirLbn must be set before WriteFids, because each FID records its own block.
uint32_t Volume::PlaceDirectories()
{
    // Blocks first, then the FIDs, which name the block they lie in.
    m_firstDirectoryLbn = FeLbn(uint32_t(m_nodes.size()));
    m_directoryByLbn.clear();
    uint32_t lbn = m_firstDirectoryLbn;
    for (uint32_t i = 0; i < m_nodes.size(); ++i) {
        VolumeNode &v = m_nodes[i];
        if (!v.isDirectory)
            continue;
        v.dirLbn = lbn;
        const uint32_t blocks = (v.dirLength + kSector - 1) / kSector;
        // One entry per block of this directory, so DirectoryBlock can find the directory from a
        // block offset alone.
        m_directoryByLbn.insert(m_directoryByLbn.end(), blocks, i);
        lbn += blocks;
        v.extents = {{v.dirLbn, v.dirLength}};
        WriteFids(i);
    }
    return lbn;
}

// The parent entry comes first, then one FID per child in child order, packed at the directory's
// offset in the shared buffer. Each FID is tagged with dirLbn plus the whole blocks before it.
void Volume::WriteFids(uint32_t index)
{
    const VolumeNode &v = m_nodes[index];
    uint8_t *base = m_directoryBytes.data() + v.dirOffset;
    uint32_t offset = 0;
    auto fid = [&](uint8_t characteristics, const std::string &name, uint32_t target) {
        PutFid(base + offset, characteristics, name, FeLbn(target), m_nodes[target].uniqueId,
               v.dirLbn + offset / kSector);
        offset += FidLength(name.size());
    };
    fid(0x0A, std::string(), index == 0 ? 0 : v.parent); // parent entry; the root's is itself
    for (uint32_t c : v.children)
        fid(m_nodes[c].isDirectory ? 0x02 : 0x00, m_nodes[c].cs0Name, c);
}

// Any earlier placement is dropped before the run is added.
bool Volume::PlaceFile(uint32_t node, uint32_t lbn, uint64_t bytes, std::string *error)
{
    m_nodes[node].extents.clear();
    return AppendFileRun(node, lbn, bytes, error);
}

// All allocation descriptors must fit in the File Entry's single sector, hence the kMaxAds limit.
// A run of 2.5 times kMaxExtent becomes three extents. On failure the extents already added stay
// in place.
bool Volume::AppendFileRun(uint32_t node, uint32_t lbn, uint64_t bytes, std::string *error)
{
    VolumeNode &v = m_nodes[node];
    while (bytes > 0) {
        if (v.extents.size() >= kMaxAds) {
            *error = "Die Datei „" + PathOf(node) + "“ ist zu groß für UDF.";
            return false;
        }
        const auto length = uint32_t(std::min(bytes, kMaxExtent));
        v.extents.push_back({lbn, length});
        lbn += length / kSector;
        bytes -= length;
    }
    return true;
}

// Call once the partition length is known; Sector, TotalSectors and the session record all depend
// on it. Example with a length of 1000: tail = 1257. A first session has its anchor at 1257, the
// reserve sequence from 1258 and the last anchor at 1513, for 1514 sectors in all. An appended
// session has its reserve at 1257 and its anchor at 1273, for 1274 sectors.
void Volume::Finish(uint32_t partitionLength, bool vrsAt16)
{
    m_partitionLength = partitionLength;
    m_vrsAt16 = vrsAt16;
    // 7-Zip takes the last sector any descriptor or file extent names as the volume's end and
    // reports "Headers Error" when anything but zeros and anchors follows it. In a bridge
    // without new file data the ISO 9660 directories would; the reserve sequence in the tail
    // (behind the anchor at N-256, or right before an appended session's anchor) names the
    // end of the volume, as mkudffs lays it out.
    const uint32_t tail = kPartitionStart + partitionLength;
    m_reserveVds = m_layout.Appended() ? tail : tail + 1;
}

// Byte 0 stays zero, the five-character identifier goes at 1 to 5, and byte 6 is the version.
// index must be 0 to 2.
void Volume::RecognitionSector(int index, uint8_t *out)
{
    static const char *const ids[] = {"BEA01", "NSR03", "TEA01"};
    std::memset(out, 0, kSector);
    std::memcpy(out + 1, ids[index], 5);
    out[6] = 1;
}

// The buffer is zeroed first, so any sector no branch claims comes back as zeros. That includes
// file data blocks, which the stream reads from elsewhere. The tests run in order, and the first
// match wins.
void Volume::Sector(uint32_t lba, uint8_t *out) const
{
    std::memset(out, 0, kSector);
    const bool appended = m_layout.Appended();
    const bool ownsHead = m_layout.OwnsHead();
    const uint32_t base = m_layout.Base();
    // An appended session's reserve sequence lies right before its closing anchor.
    const uint32_t tailAnchor = kPartitionStart + m_partitionLength + (appended ? kVdsLength : 0);
    if (ownsHead && m_vrsAt16 && lba >= base + 16 && lba < base + 19)
        RecognitionSector(int(lba - base - 16), out);
    else if (lba >= m_mainVds && lba < m_mainVds + 6)
        VolumeDescriptor(lba, lba - m_mainVds, out);
    else if (lba >= m_reserveVds && lba < m_reserveVds + 6)
        VolumeDescriptor(lba, lba - m_reserveVds, out);
    else if (lba == m_lvid)
        IntegrityDescriptor(out);
    else if (lba == m_lvid + 1)
        FinishTag(out, kTagTd, lba, 496);
    else if ((ownsHead && lba == base + kFirstAnchor) || lba == tailAnchor || (!appended && lba == tailAnchor + 256))
        Anchor(lba, out);
    else if (lba >= kPartitionStart && lba - kPartitionStart < m_metadataBlocks)
        PartitionBlock(lba - kPartitionStart, out);
}

// The same content serves every anchor position; only the tag location (lba) differs. Both
// sequences are named as kVdsLength sectors long.
void Volume::Anchor(uint32_t lba, uint8_t *out) const
{
    std::memset(out, 0, kSector);
    PutExtentAd(out + 16, kVdsLength * kSector, m_mainVds);
    PutExtentAd(out + 24, kVdsLength * kSector, m_reserveVds);
    FinishTag(out, kTagAvdp, lba, 496);
}

// Sector passes indices 0 to 5; 5 and anything above become a terminating descriptor. Sequence
// numbers count from 1.
void Volume::VolumeDescriptor(uint32_t lba, uint32_t index, uint8_t *d) const
{
    Put32(d + 16, index + 1); // volume descriptor sequence number
    switch (index) {
    case 0: // primary volume descriptor
        Put32(d + 20, 0);
        PutDstring(d + 24, 32, m_volumeName);
        Put16(d + 56, 1);
        Put16(d + 58, 1);
        Put16(d + 60, 2);
        Put16(d + 62, 3);
        Put32(d + 64, 1);
        Put32(d + 68, 1);
        PutDstring(d + 72, 128, m_volumeSetId);
        PutCharspec(d + 200);
        PutCharspec(d + 264);
        PutImplementationId(d + 344);
        PutTimestamp(d + 376, m_recorded);
        PutImplementationId(d + 388);
        FinishTag(d, kTagPvd, lba, 496);
        break;
    case 1: // implementation use volume descriptor
        PutRegid(d + 20, "*UDF LV Info", RegidKind::Udf);
        PutCharspec(d + 52);
        PutDstring(d + 116, 128, m_volumeName);
        PutImplementationId(d + 352);
        // The session record rides inside the implementation use descriptor, so every session's
        // main and reserve sequences carry it.
        SessionRecord(d + kSessionRecordOffset);
        FinishTag(d, kTagIuvd, lba, 496);
        break;
    case 2:               // partition descriptor
        Put16(d + 20, 1); // allocated
        Put16(d + 22, 0);
        PutRegid(d + 24, "+NSR03", RegidKind::Plain);
        Put32(d + 184, 1); // read-only
        Put32(d + 188, kPartitionStart);
        Put32(d + 192, m_partitionLength);
        PutImplementationId(d + 196);
        FinishTag(d, kTagPd, lba, 496);
        break;
    case 3: // logical volume descriptor
        PutCharspec(d + 20);
        PutDstring(d + 84, 128, m_volumeName);
        Put32(d + 212, kSector);
        PutRegid(d + 216, "*OSTA UDF Compliant", RegidKind::Domain);
        // Readers find this session's FSD through this long_ad.
        PutLongAd(d + 248, kSector, m_firstLbn); // file set descriptor
        Put32(d + 264, 6);
        Put32(d + 268, 1);
        PutImplementationId(d + 272);
        PutExtentAd(d + 432, 2 * kSector, m_lvid);
        d[440] = 1; // type 1 partition map
        d[441] = 6;
        Put16(d + 442, 1);
        Put16(d + 444, 0);
        // The descriptor ends with the partition map at bytes 440 to 445, so the tag covers 446
        // minus its own 16 bytes.
        FinishTag(d, kTagLvd, lba, 446 - 16);
        break;
    case 4: // unallocated space descriptor, nothing unallocated
        Put32(d + 20, 0);
        FinishTag(d, kTagUsd, lba, 8);
        break;
    default:
        std::memset(d, 0, kSector);
        FinishTag(d, kTagTd, lba, 496);
        break;
    }
}

// Holds this session's number and start, the previous session's main sequence, the ISO start (0
// unless SetIsoStart was called) and the total sector count. The count is only right after Finish.
void Volume::SessionRecord(uint8_t *r) const
{
    std::memcpy(r, kSessionMagic, 4);
    Put32(r + 4, m_layout.number);
    Put32(r + 8, m_layout.start);
    Put32(r + 12, m_layout.previousVds);
    Put32(r + 16, m_isoStart);
    Put32(r + 20, TotalSectors());
}

void Volume::IntegrityDescriptor(uint8_t *d) const
{
    PutTimestamp(d + 16, m_recorded);
    Put32(d + 28, 1);                       // closed
    // 16 + node count - 1, one past the highest unique id AddNode hands out.
    Put64(d + 40, 16 + m_nodes.size() - 1); // next unique id
    Put32(d + 72, 1);
    Put32(d + 76, 46);
    Put32(d + 80, 0); // free space
    Put32(d + 84, m_partitionLength);
    PutImplementationId(d + 88);
    Put32(d + 120, m_files);
    Put32(d + 124, m_directories);
    Put16(d + 128, kUdfRevision);
    Put16(d + 130, kUdfRevision);
    Put16(d + 132, kUdfRevision);
    FinishTag(d, kTagLvid, m_lvid, 134 - 16);
}

// In a first session, blocks 0 and 1 hold the FSD copy and its terminator, and m_firstLbn is 2. In
// an appended session, blocks below m_firstLbn belong to older sessions and stay zero. After the
// FSD and its terminator come the File Entries, one per node in node order, then the directory
// blocks.
void Volume::PartitionBlock(uint32_t lbn, uint8_t *out) const
{
    if (lbn == 0 && !m_layout.Appended())
        FileSetDescriptor(out, 0);
    else if (lbn == 1 && !m_layout.Appended())
        FinishTag(out, kTagTd, lbn, 496);
    else if (lbn < m_firstLbn)
        return;
    else if (lbn == m_firstLbn)
        FileSetDescriptor(out, m_firstLbn);
    else if (lbn == m_firstLbn + 1)
        FinishTag(out, kTagTd, lbn, 496);
    else if (lbn < m_firstDirectoryLbn)
        FileEntry(lbn - m_firstLbn - 2, out);
    else
        DirectoryBlock(lbn, out);
}

// The tag carries the block the caller records it at, so the copy at block 0 is tagged 0. The root
// is named through its File Entry at FeLbn(0).
void Volume::FileSetDescriptor(uint8_t *d, uint32_t lbn) const
{
    std::memset(d, 0, kSector);
    PutTimestamp(d + 16, m_recorded);
    Put16(d + 28, 3);
    Put16(d + 30, 3);
    Put32(d + 32, 1);
    Put32(d + 36, 1);
    PutCharspec(d + 48);
    PutDstring(d + 112, 128, m_volumeName);
    PutCharspec(d + 240);
    PutDstring(d + 304, 32, m_volumeName);
    PutLongAd(d + 400, kSector, FeLbn(0));
    PutRegid(d + 416, "*OSTA UDF Compliant", RegidKind::Domain);
    FinishTag(d, kTagFsd, lbn, 496);
}

// A directory's link count is 1 plus its subdirectories, each of whose parent FIDs points back at
// it, capped at 0xFFFF; a file's is 1. Recorded blocks round each extent up to whole sectors: with
// 2048-byte sectors, extents of 3000 and 100 bytes give 2 + 1 = 3.
void Volume::FileEntry(uint32_t index, uint8_t *d) const
{
    const VolumeNode &v = m_nodes[index];
    Put16(d + 20, 4); // strategy 4
    Put16(d + 24, 1); // one entry
    d[27] = v.isDirectory ? 4 : 5;
    Put16(d + 34, 0); // short_ad
    Put32(d + 36, 0xFFFFFFFFu);
    Put32(d + 40, 0xFFFFFFFFu);
    Put32(d + 44, v.isDirectory ? kDirectoryPermissions : kFilePermissions);
    // The cap keeps the count within the 16-bit field.
    Put16(d + 48, uint16_t(std::min<uint32_t>(v.isDirectory ? 1 + v.subdirectories : 1, 0xFFFF)));
    Put64(d + 56, v.isDirectory ? v.dirLength : v.size);
    uint64_t blocks = 0;
    for (const Extent &e : v.extents)
        blocks += (e.length + kSector - 1) / kSector;
    Put64(d + 64, blocks);
    PutTimestamp(d + 72, v.mtime);
    PutTimestamp(d + 84, v.mtime);
    PutTimestamp(d + 96, v.mtime);
    Put32(d + 108, 1); // checkpoint
    PutImplementationId(d + 128);
    Put64(d + 160, v.uniqueId);
    Put32(d + 168, 0);
    Put32(d + 172, uint32_t(v.extents.size() * 8));
    uint8_t *ad = d + kFeHeader;
    for (const Extent &e : v.extents) {
        PutShortAd(ad, e.length, e.lbn);
        ad += 8;
    }
    // The tag spans the header after the tag plus 8 bytes per descriptor written.
    FinishTag(d, kTagFe, FeLbn(index), kFeHeader - 16 + v.extents.size() * 8);
}

// The block's offset from the first directory block indexes m_directoryByLbn. A directory's last
// block copies only what remains: 3000 bytes leave 952 in the second block of 2048, and the rest
// stays zero from Sector.
void Volume::DirectoryBlock(uint32_t lbn, uint8_t *out) const
{
    const uint32_t index = m_directoryByLbn[lbn - m_firstDirectoryLbn];
    const VolumeNode &v = m_nodes[index];
    const uint64_t start = uint64_t(lbn - v.dirLbn) * kSector;
    const uint64_t count = std::min<uint64_t>(kSector, v.dirLength - start);
    std::memcpy(out, m_directoryBytes.data() + v.dirOffset + start, count);
}

} // namespace quenda::rec::udf
