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

constexpr size_t kFeHeader = 176;
constexpr size_t kMaxAds = (kSector - kFeHeader) / 8;
constexpr uint32_t kDirectoryPermissions = 0x14A5; // r-x for owner, group, others
constexpr uint32_t kFilePermissions = 0x1084;      // r--
constexpr uint32_t kMaxBlocks = 0xFFFFFFFFu - kTailSectors - kPartitionStart;

uint32_t fidLength(size_t nameBytes)
{
    return uint32_t((38 + nameBytes + 3) / 4 * 4);
}

// Writes one FID at d (zeroed, fidLength bytes) and tags it with the block it starts in.
void putFid(uint8_t *d, uint8_t characteristics, const std::string &cs0Name, uint32_t feLbn, uint64_t uniqueId,
            uint32_t location)
{
    put16(d + 16, 1); // file version number
    d[18] = characteristics;
    d[19] = uint8_t(cs0Name.size());
    putLongAd(d + 20, kSector, feLbn, uint32_t(uniqueId));
    put16(d + 36, 0); // no implementation use
    std::memcpy(d + 38, cs0Name.data(), cs0Name.size());
    finishTag(d, kTagFid, location, fidLength(cs0Name.size()) - 16);
}

std::string makeVolumeSetId()
{
    std::random_device random;
    const uint64_t unique = (uint64_t(random()) << 32 | random()) ^ uint64_t(time(nullptr));
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(unique));
    return std::string(hex) + " Quenda";
}

} // namespace

void Volume::setLayout(const SessionLayout &layout)
{
    m_layout = layout;
    if (!layout.appended()) {
        m_mainVds = kMainVds;
        m_reserveVds = kReserveVds;
        m_lvid = kLvid;
        // Blocks 0 and 1 hold the copy of the newest session's FSD that readers which ignore the
        // LVD's pointer (pycdlib) look at; each session's own FSD is the one its LVD names.
        m_firstLbn = 2;
        return;
    }
    if (layout.sequential) {
        m_mainVds = layout.start + kMainVds;
        m_reserveVds = layout.start + kReserveVds;
        m_lvid = layout.start + kLvid;
        m_firstLbn = layout.start + kFirstAnchor + 1 - kPartitionStart;
        return;
    }
    m_mainVds = layout.start;
    m_reserveVds = layout.start + kVdsLength;
    m_lvid = layout.start + 2 * kVdsLength;
    m_firstLbn = m_lvid + 2 - kPartitionStart;
}

bool Volume::build(const TrackNode &root, const std::string &volumeName, std::string *error)
{
    m_volumeName = volumeName;
    m_volumeSetId = makeVolumeSetId();
    clock_gettime(CLOCK_REALTIME, &m_recorded);
    if (!flatten(root, error))
        return false;
    // Root's mtime may be unset in a snapshot: a disc made now.
    if (m_nodes[0].mtime.tv_sec == 0 && m_nodes[0].mtime.tv_nsec == 0)
        m_nodes[0].mtime = m_recorded;
    sizeDirectories();
    m_metadataBlocks = placeDirectories();
    return true;
}

bool Volume::flatten(const TrackNode &root, std::string *error)
{
    m_nodes.clear();
    // Depth-first, so each folder's FIDs and File Entries lie close together.
    struct Pending
    {
        const TrackNode *node;
        uint32_t parent;
        std::string path;
    };
    std::vector<Pending> stack{{&root, 0, ""}};
    while (!stack.empty()) {
        Pending item = std::move(stack.back());
        stack.pop_back();
        const TrackNode &t = *item.node;
        const auto index = uint32_t(m_nodes.size());
        if (!addNode(t, item.parent, item.path, error))
            return false;
        if (!m_nodes.back().isDirectory)
            continue;
        if (!checkUnique(t, m_nodes.back().path, error))
            return false;
        const std::string prefix = item.path + "/";
        for (auto it = t.children.rbegin(); it != t.children.rend(); ++it)
            stack.push_back({it->get(), index, prefix + (*it)->name});
    }
    if (m_nodes.size() > kMaxBlocks / 2) {
        *error = "Die Zusammenstellung enthält zu viele Dateien für UDF.";
        return false;
    }
    return true;
}

bool Volume::addNode(const TrackNode &t, uint32_t parent, const std::string &path, std::string *error)
{
    VolumeNode v;
    v.imported = t.imported && !t.isDirectory && !m_nodes.empty();
    if (v.imported && t.size > 0 && !importedExtents(t, path, &v.extents, error))
        return false;
    v.path = path.empty() ? "/" : path;
    v.name = path.empty() ? std::string() : t.name;
    v.isDirectory = t.isDirectory || m_nodes.empty();
    v.sourcePath = t.sourcePath;
    v.sourceChanged = t.changed;
    v.importPath = t.imported ? t.importedPath : std::string();
    v.size = v.isDirectory ? 0 : t.size;
    v.mtime = t.mtime;
    v.parent = parent;
    const auto index = uint32_t(m_nodes.size());
    if (index > 0) {
        if (t.name.empty() || t.name == "." || t.name == ".." || t.name.find('/') != std::string::npos ||
            t.name.find('\0') != std::string::npos) {
            *error = "Der Name „" + ReadableName(t.name) + "“ ist auf einer UDF-Disc nicht erlaubt.";
            return false;
        }
        v.cs0Name = encodeCs0(t.name);
        if (v.cs0Name.size() > 255) {
            *error = "Der Name „" + v.path + "“ ist für UDF zu lang (höchstens 255 Byte).";
            return false;
        }
        NoteRepairedName(t, v.path);
        v.uniqueId = 15 + index; // 1 to 15 are reserved
        m_nodes[parent].children.push_back(index);
        if (v.isDirectory)
            ++m_nodes[parent].subdirectories;
    }
    m_nodes.push_back(std::move(v));
    return true;
}

bool Volume::importedExtents(const TrackNode &t, const std::string &path, std::vector<Extent> *extents,
                             std::string *error) const
{
    // Old data keeps its place: partition-relative blocks below this session.
    if (t.importedLba < kPartitionStart || (m_layout.appended() && t.importedLba >= m_layout.start)) {
        *error = "Die importierte Datei „" + path + "“ liegt außerhalb des UDF-Bereichs der Disc.";
        return false;
    }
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

bool Volume::checkUnique(const TrackNode &folder, const std::string &path, std::string *error) const
{
    // Names are compared as UDF records them: two spellings that encode alike would be one name.
    std::set<std::string> names;
    for (const auto &child : folder.children) {
        if (!names.insert(encodeCs0(child->name)).second) {
            *error = "Der Name „" + ReadableName(child->name) + "“ kommt im Ordner „" + path + "“ mehrfach vor.";
            return false;
        }
    }
    return true;
}

void Volume::sizeDirectories()
{
    uint64_t dirBytes = 0;
    m_files = m_directories = 0;
    for (auto &v : m_nodes) {
        if (!v.isDirectory) {
            ++m_files;
            continue;
        }
        ++m_directories;
        uint64_t length = fidLength(0);
        for (uint32_t c : v.children)
            length += fidLength(m_nodes[c].cs0Name.size());
        v.dirLength = uint32_t(length);
        v.dirOffset = dirBytes;
        dirBytes += length;
    }
    m_directoryBytes.assign(dirBytes, 0);
}

uint32_t Volume::placeDirectories()
{
    // Blocks first, then the FIDs, which name the block they lie in.
    m_firstDirectoryLbn = feLbn(uint32_t(m_nodes.size()));
    m_directoryByLbn.clear();
    uint32_t lbn = m_firstDirectoryLbn;
    for (uint32_t i = 0; i < m_nodes.size(); ++i) {
        VolumeNode &v = m_nodes[i];
        if (!v.isDirectory)
            continue;
        v.dirLbn = lbn;
        const uint32_t blocks = (v.dirLength + kSector - 1) / kSector;
        m_directoryByLbn.insert(m_directoryByLbn.end(), blocks, i);
        lbn += blocks;
        v.extents = {{v.dirLbn, v.dirLength}};
        writeFids(i);
    }
    return lbn;
}

void Volume::writeFids(uint32_t index)
{
    const VolumeNode &v = m_nodes[index];
    uint8_t *base = m_directoryBytes.data() + v.dirOffset;
    uint32_t offset = 0;
    auto fid = [&](uint8_t characteristics, const std::string &name, uint32_t target) {
        putFid(base + offset, characteristics, name, feLbn(target), m_nodes[target].uniqueId,
               v.dirLbn + offset / kSector);
        offset += fidLength(name.size());
    };
    fid(0x0A, std::string(), index == 0 ? 0 : v.parent); // parent entry; the root's is itself
    for (uint32_t c : v.children)
        fid(m_nodes[c].isDirectory ? 0x02 : 0x00, m_nodes[c].cs0Name, c);
}

bool Volume::placeFile(uint32_t node, uint32_t lbn, uint64_t bytes, std::string *error)
{
    m_nodes[node].extents.clear();
    return appendFileRun(node, lbn, bytes, error);
}

bool Volume::appendFileRun(uint32_t node, uint32_t lbn, uint64_t bytes, std::string *error)
{
    VolumeNode &v = m_nodes[node];
    while (bytes > 0) {
        if (v.extents.size() >= kMaxAds) {
            *error = "Die Datei „" + v.path + "“ ist zu groß für UDF.";
            return false;
        }
        const auto length = uint32_t(std::min(bytes, kMaxExtent));
        v.extents.push_back({lbn, length});
        lbn += length / kSector;
        bytes -= length;
    }
    return true;
}

void Volume::finish(uint32_t partitionLength, bool vrsAt16)
{
    m_partitionLength = partitionLength;
    m_vrsAt16 = vrsAt16;
    // 7-Zip takes the last sector any descriptor or file extent names as the volume's end and
    // reports "Headers Error" when anything but zeros and anchors follows it. In a bridge
    // without new file data the ISO 9660 directories would; the reserve sequence in the tail
    // (behind the anchor at N-256, or right before an appended session's anchor) names the
    // end of the volume, as mkudffs lays it out.
    const uint32_t tail = kPartitionStart + partitionLength;
    m_reserveVds = m_layout.appended() ? tail : tail + 1;
}

void Volume::recognitionSector(int index, uint8_t *out)
{
    static const char *const ids[] = {"BEA01", "NSR03", "TEA01"};
    std::memset(out, 0, kSector);
    std::memcpy(out + 1, ids[index], 5);
    out[6] = 1;
}

void Volume::sector(uint32_t lba, uint8_t *out) const
{
    std::memset(out, 0, kSector);
    const bool appended = m_layout.appended();
    const bool ownsHead = m_layout.ownsHead();
    const uint32_t base = m_layout.base();
    // An appended session's reserve sequence lies right before its closing anchor.
    const uint32_t tailAnchor = kPartitionStart + m_partitionLength + (appended ? kVdsLength : 0);
    if (ownsHead && m_vrsAt16 && lba >= base + 16 && lba < base + 19)
        recognitionSector(int(lba - base - 16), out);
    else if (lba >= m_mainVds && lba < m_mainVds + 6)
        volumeDescriptor(lba, lba - m_mainVds, out);
    else if (lba >= m_reserveVds && lba < m_reserveVds + 6)
        volumeDescriptor(lba, lba - m_reserveVds, out);
    else if (lba == m_lvid)
        integrityDescriptor(out);
    else if (lba == m_lvid + 1)
        finishTag(out, kTagTd, lba, 496);
    else if ((ownsHead && lba == base + kFirstAnchor) || lba == tailAnchor || (!appended && lba == tailAnchor + 256))
        anchor(lba, out);
    else if (lba >= kPartitionStart && lba - kPartitionStart < m_metadataBlocks)
        partitionBlock(lba - kPartitionStart, out);
}

void Volume::anchor(uint32_t lba, uint8_t *out) const
{
    std::memset(out, 0, kSector);
    putExtentAd(out + 16, kVdsLength * kSector, m_mainVds);
    putExtentAd(out + 24, kVdsLength * kSector, m_reserveVds);
    finishTag(out, kTagAvdp, lba, 496);
}

void Volume::volumeDescriptor(uint32_t lba, uint32_t index, uint8_t *d) const
{
    put32(d + 16, index + 1); // volume descriptor sequence number
    switch (index) {
    case 0: // primary volume descriptor
        put32(d + 20, 0);
        putDstring(d + 24, 32, m_volumeName);
        put16(d + 56, 1);
        put16(d + 58, 1);
        put16(d + 60, 2);
        put16(d + 62, 3);
        put32(d + 64, 1);
        put32(d + 68, 1);
        putDstring(d + 72, 128, m_volumeSetId);
        putCharspec(d + 200);
        putCharspec(d + 264);
        putImplementationId(d + 344);
        putTimestamp(d + 376, m_recorded);
        putImplementationId(d + 388);
        finishTag(d, kTagPvd, lba, 496);
        break;
    case 1: // implementation use volume descriptor
        putRegid(d + 20, "*UDF LV Info", RegidKind::Udf);
        putCharspec(d + 52);
        putDstring(d + 116, 128, m_volumeName);
        putImplementationId(d + 352);
        sessionRecord(d + kSessionRecordOffset);
        finishTag(d, kTagIuvd, lba, 496);
        break;
    case 2:               // partition descriptor
        put16(d + 20, 1); // allocated
        put16(d + 22, 0);
        putRegid(d + 24, "+NSR03", RegidKind::Plain);
        put32(d + 184, 1); // read-only
        put32(d + 188, kPartitionStart);
        put32(d + 192, m_partitionLength);
        putImplementationId(d + 196);
        finishTag(d, kTagPd, lba, 496);
        break;
    case 3: // logical volume descriptor
        putCharspec(d + 20);
        putDstring(d + 84, 128, m_volumeName);
        put32(d + 212, kSector);
        putRegid(d + 216, "*OSTA UDF Compliant", RegidKind::Domain);
        putLongAd(d + 248, kSector, m_firstLbn); // file set descriptor
        put32(d + 264, 6);
        put32(d + 268, 1);
        putImplementationId(d + 272);
        putExtentAd(d + 432, 2 * kSector, m_lvid);
        d[440] = 1; // type 1 partition map
        d[441] = 6;
        put16(d + 442, 1);
        put16(d + 444, 0);
        finishTag(d, kTagLvd, lba, 446 - 16);
        break;
    case 4: // unallocated space descriptor, nothing unallocated
        put32(d + 20, 0);
        finishTag(d, kTagUsd, lba, 8);
        break;
    default:
        std::memset(d, 0, kSector);
        finishTag(d, kTagTd, lba, 496);
        break;
    }
}

void Volume::sessionRecord(uint8_t *r) const
{
    std::memcpy(r, kSessionMagic, 4);
    put32(r + 4, m_layout.number);
    put32(r + 8, m_layout.start);
    put32(r + 12, m_layout.previousVds);
    put32(r + 16, m_isoStart);
    put32(r + 20, totalSectors());
}

void Volume::integrityDescriptor(uint8_t *d) const
{
    putTimestamp(d + 16, m_recorded);
    put32(d + 28, 1);                       // closed
    put64(d + 40, 16 + m_nodes.size() - 1); // next unique id
    put32(d + 72, 1);
    put32(d + 76, 46);
    put32(d + 80, 0); // free space
    put32(d + 84, m_partitionLength);
    putImplementationId(d + 88);
    put32(d + 120, m_files);
    put32(d + 124, m_directories);
    put16(d + 128, kUdfRevision);
    put16(d + 130, kUdfRevision);
    put16(d + 132, kUdfRevision);
    finishTag(d, kTagLvid, m_lvid, 134 - 16);
}

void Volume::partitionBlock(uint32_t lbn, uint8_t *out) const
{
    if (lbn == 0 && !m_layout.appended())
        fileSetDescriptor(out, 0);
    else if (lbn == 1 && !m_layout.appended())
        finishTag(out, kTagTd, lbn, 496);
    else if (lbn < m_firstLbn)
        return;
    else if (lbn == m_firstLbn)
        fileSetDescriptor(out, m_firstLbn);
    else if (lbn == m_firstLbn + 1)
        finishTag(out, kTagTd, lbn, 496);
    else if (lbn < m_firstDirectoryLbn)
        fileEntry(lbn - m_firstLbn - 2, out);
    else
        directoryBlock(lbn, out);
}

void Volume::fileSetDescriptor(uint8_t *d, uint32_t lbn) const
{
    std::memset(d, 0, kSector);
    putTimestamp(d + 16, m_recorded);
    put16(d + 28, 3);
    put16(d + 30, 3);
    put32(d + 32, 1);
    put32(d + 36, 1);
    putCharspec(d + 48);
    putDstring(d + 112, 128, m_volumeName);
    putCharspec(d + 240);
    putDstring(d + 304, 32, m_volumeName);
    putLongAd(d + 400, kSector, feLbn(0));
    putRegid(d + 416, "*OSTA UDF Compliant", RegidKind::Domain);
    finishTag(d, kTagFsd, lbn, 496);
}

void Volume::fileEntry(uint32_t index, uint8_t *d) const
{
    const VolumeNode &v = m_nodes[index];
    put16(d + 20, 4); // strategy 4
    put16(d + 24, 1); // one entry
    d[27] = v.isDirectory ? 4 : 5;
    put16(d + 34, 0); // short_ad
    put32(d + 36, 0xFFFFFFFFu);
    put32(d + 40, 0xFFFFFFFFu);
    put32(d + 44, v.isDirectory ? kDirectoryPermissions : kFilePermissions);
    put16(d + 48, uint16_t(std::min<uint32_t>(v.isDirectory ? 1 + v.subdirectories : 1, 0xFFFF)));
    put64(d + 56, v.isDirectory ? v.dirLength : v.size);
    uint64_t blocks = 0;
    for (const Extent &e : v.extents)
        blocks += (e.length + kSector - 1) / kSector;
    put64(d + 64, blocks);
    putTimestamp(d + 72, v.mtime);
    putTimestamp(d + 84, v.mtime);
    putTimestamp(d + 96, v.mtime);
    put32(d + 108, 1); // checkpoint
    putImplementationId(d + 128);
    put64(d + 160, v.uniqueId);
    put32(d + 168, 0);
    put32(d + 172, uint32_t(v.extents.size() * 8));
    uint8_t *ad = d + kFeHeader;
    for (const Extent &e : v.extents) {
        putShortAd(ad, e.length, e.lbn);
        ad += 8;
    }
    finishTag(d, kTagFe, feLbn(index), kFeHeader - 16 + v.extents.size() * 8);
}

void Volume::directoryBlock(uint32_t lbn, uint8_t *out) const
{
    const uint32_t index = m_directoryByLbn[lbn - m_firstDirectoryLbn];
    const VolumeNode &v = m_nodes[index];
    const uint64_t start = uint64_t(lbn - v.dirLbn) * kSector;
    const uint64_t count = std::min<uint64_t>(kSector, v.dirLength - start);
    std::memcpy(out, m_directoryBytes.data() + v.dirOffset + start, count);
}

} // namespace quenda::rec::udf
