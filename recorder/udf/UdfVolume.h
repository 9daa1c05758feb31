// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "TrackTree.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace quenda::rec::udf {

// Fixed places of the volume structures (absolute sectors).
constexpr uint32_t kMainVds = 32;
constexpr uint32_t kReserveVds = 48;
constexpr uint32_t kVdsLength = 16;
constexpr uint32_t kLvid = 64;
constexpr uint32_t kFirstAnchor = 256;
constexpr uint32_t kPartitionStart = 257;
// Sectors after the last partition block: anchor at N-256, reserve sequence, padding, anchor at N.
constexpr uint32_t kTailSectors = 257;

struct Extent
{
    uint32_t lbn = 0;    // partition-relative
    uint32_t length = 0; // bytes
};

// One file or folder of the volume, flattened in depth-first order (root first).
struct VolumeNode
{
    bool imported = false; // data of an earlier session, extents given
    std::string name;      // UTF-8, empty for the root
    std::string sourcePath;
    std::string importPath; // imported: its path in the session it came from
    std::string cs0Name;    // d-characters of the FID name
    uint64_t size = 0;
    timespec mtime{};
    // The source's change time in the snapshot (zero: unknown).
    timespec sourceChanged{};
    bool isDirectory = false;
    uint32_t parent = 0;
    std::vector<uint32_t> children;
    uint32_t subdirectories = 0;
    uint64_t uniqueId = 0;
    uint32_t dirLbn = 0;
    uint32_t dirLength = 0;
    uint64_t dirOffset = 0; // into the shared directory bytes
    std::vector<Extent> extents;
};

// The UDF side of an image: every descriptor outside the file data, produced sector by
// sector so that large trees need no image-sized buffer.
// Where a session's volume lies. The first session starts at sector 0 with the fixed layout
// above; an appended one brings its own descriptors at its start, keeps the partition start (so
// old data keeps its block numbers) and closes with a single anchor. On random-access media the
// anchor at 256 is rewritten to name it; write-once media (sequential) never write below the
// session again, so it is whole as a reader sees it from the session start in the TOC: the fixed
// layout counted from its start (recognition sequence at +16, descriptors at +32, +48, +64,
// anchor at +256), its own blocks following that anchor.
struct SessionLayout
{
    uint32_t start = 0;       // first sector of the session
    uint32_t number = 1;      // from 1
    uint32_t previousVds = 0; // main descriptor sequence of the session before
    bool sequential = false;  // write-once media
    bool Appended() const { return start != 0; }
    // The sector the recognition sequence and the first anchor are counted from.
    uint32_t Base() const { return sequential ? start : 0; }
    // Whether this session writes its own recognition sequence and anchor at base() + 256.
    bool OwnsHead() const { return !Appended() || sequential; }
};

class Volume
{
public:
    void SetLayout(const SessionLayout &layout);
    // Bridge: where the ISO 9660 session begins, kept in the session record.
    void SetIsoStart(uint32_t sector) { m_isoStart = sector; }
    // Flattens and checks the tree. False with a German *error on names UDF cannot hold.
    bool Build(const TrackNode &root, const std::string &volumeName, std::string *error);

    const std::vector<VolumeNode> &Nodes() const { return m_nodes; }
    // A node's path as messages show it ("/Ordner/Datei"), made when needed: kept for every
    // node, paths would take memory in the square of the depth.
    std::string PathOf(uint32_t index) const;
    // First partition block after the FSD, its terminator, the File Entries and directories.
    uint32_t MetadataBlocks() const { return m_metadataBlocks; }
    const SessionLayout &Layout() const { return m_layout; }
    uint32_t MainVds() const { return m_mainVds; }
    // Sectors after the last partition block: both closing anchors, or for an appended session
    // its reserve sequence and one anchor.
    uint32_t TailSectors() const { return m_layout.Appended() ? kVdsLength + 1 : kTailSectors; }

    // Places a file's data at a partition block; splits it into extents.
    bool PlaceFile(uint32_t node, uint32_t lbn, uint64_t bytes, std::string *error);
    // Adds an extent to a file whose data lies in several runs (ISO multi-extent sections).
    bool AppendFileRun(uint32_t node, uint32_t lbn, uint64_t bytes, std::string *error);
    // Closes the layout: partition length in blocks; the anchors follow it.
    void Finish(uint32_t partitionLength, bool vrsAt16);

    uint32_t PartitionLength() const { return m_partitionLength; }
    // Total sectors of the image, the last one being the final anchor.
    uint32_t TotalSectors() const { return kPartitionStart + m_partitionLength + TailSectors(); }

    // The content of an absolute sector that is not file data (zeros where nothing is).
    void Sector(uint32_t lba, uint8_t *out) const;

    // One sector of the volume recognition sequence (0 BEA01, 1 NSR03, 2 TEA01).
    static void RecognitionSector(int index, uint8_t *out);

private:
    // The steps of build(): the tree flattened and checked, then the directories laid out.
    bool Flatten(const TrackNode &root, std::string *error);
    bool AddNode(const TrackNode &t, uint32_t parent, std::string *error);
    // False when the old data lies outside the partition this session can name.
    bool ImportedExtents(const TrackNode &t, std::vector<Extent> *extents) const;
    bool CheckUnique(const TrackNode &folder, uint32_t index, std::string *error) const;
    void SizeDirectories();
    uint32_t PlaceDirectories(); // returns the first block after them
    void WriteFids(uint32_t index);

    void VolumeDescriptor(uint32_t lba, uint32_t index, uint8_t *out) const;
    void IntegrityDescriptor(uint8_t *out) const;
    void SessionRecord(uint8_t *out) const;

public:
    // The anchor descriptor naming this volume, recorded at lba.
    void Anchor(uint32_t lba, uint8_t *out) const;
    // This volume's file set descriptor, recorded at partition block lbn.
    void FileSetDescriptor(uint8_t *out, uint32_t lbn) const;

private:
    void PartitionBlock(uint32_t lbn, uint8_t *out) const;

    void FileEntry(uint32_t index, uint8_t *out) const;
    void DirectoryBlock(uint32_t lbn, uint8_t *out) const;
    uint32_t FeLbn(uint32_t index) const { return m_firstLbn + 2 + index; }

    std::vector<VolumeNode> m_nodes;
    std::vector<uint8_t> m_directoryBytes;  // FIDs of every directory, each from a block start
    std::vector<uint32_t> m_directoryByLbn; // lbn - first directory block -> node
    std::string m_volumeName;
    std::string m_volumeSetId;
    timespec m_recorded{};
    uint32_t m_metadataBlocks = 0;
    uint32_t m_firstDirectoryLbn = 0;
    uint32_t m_partitionLength = 0;
    uint32_t m_files = 0;
    uint32_t m_directories = 0;
    bool m_vrsAt16 = true;
    SessionLayout m_layout;
    uint32_t m_mainVds = kMainVds;
    uint32_t m_reserveVds = kReserveVds;
    uint32_t m_lvid = kLvid;
    uint32_t m_firstLbn = 0; // the FSD's block
    uint32_t m_isoStart = 0;
};

} // namespace quenda::rec::udf
