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
// Sectors after the last partition block: anchor at N-256, padding, anchor at N.
constexpr uint32_t kTailSectors = 257;

struct Extent
{
    uint32_t lbn = 0;    // partition-relative
    uint32_t length = 0; // bytes
};

// One file or folder of the volume, flattened in depth-first order (root first).
struct VolumeNode
{
    std::string name; // UTF-8, empty for the root
    std::string path; // as shown in messages, "/Ordner/Datei"
    std::string sourcePath;
    std::string cs0Name; // d-characters of the FID name
    uint64_t size = 0;
    timespec mtime{};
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
class Volume
{
public:
    // Flattens and checks the tree. False with a German *error on names UDF cannot hold.
    bool build(const TrackNode &root, const std::string &volumeName, std::string *error);

    const std::vector<VolumeNode> &nodes() const { return m_nodes; }
    // Partition blocks taken by the FSD, its terminator, the File Entries and directories.
    uint32_t metadataBlocks() const { return m_metadataBlocks; }

    // Places a file's data at a partition block; splits it into extents.
    bool placeFile(uint32_t node, uint32_t lbn, uint64_t bytes, std::string *error);
    // Adds an extent to a file whose data lies in several runs (ISO multi-extent sections).
    bool appendFileRun(uint32_t node, uint32_t lbn, uint64_t bytes, std::string *error);
    // Closes the layout: partition length in blocks; the anchors follow it.
    void finish(uint32_t partitionLength, bool vrsAt16);

    uint32_t partitionLength() const { return m_partitionLength; }
    // Total sectors of the image, the last one being the final anchor.
    uint32_t totalSectors() const { return kPartitionStart + m_partitionLength + kTailSectors; }

    // The content of an absolute sector that is not file data (zeros where nothing is).
    void sector(uint32_t lba, uint8_t *out) const;

    // One sector of the volume recognition sequence (0 BEA01, 1 NSR03, 2 TEA01).
    static void recognitionSector(int index, uint8_t *out);

private:
    void volumeDescriptor(uint32_t lba, uint32_t index, uint8_t *out) const;
    void integrityDescriptor(uint8_t *out) const;
    void anchor(uint32_t lba, uint8_t *out) const;
    void partitionBlock(uint32_t lbn, uint8_t *out) const;
    void fileSetDescriptor(uint8_t *out) const;
    void fileEntry(uint32_t index, uint8_t *out) const;
    void directoryBlock(uint32_t lbn, uint8_t *out) const;
    uint32_t feLbn(uint32_t index) const { return 2 + index; }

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
};

} // namespace quenda::rec::udf
