// SPDX-License-Identifier: GPL-2.0-or-later
// Reading the bridge session out: the files placed where libisofs put them, and libisofs's
// bytes handed out with the UDF sectors laid over them.
#include "IsoTreeRead.h"
#include "UdfBridgePrivate.h"
#include "UdfFormat.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>
#include <unordered_map>

namespace quenda::rec::udf {

size_t BridgeStream::AwaitBuffered(size_t bytes)
{
    // libisofs's ring buffer wakes its reader for every 2 KiB block it adds. When the generator
    // is the slower side, waiting until the whole request is there saves two thread switches per
    // block. Never waits for more than half the ring.
    auto pause = std::chrono::microseconds(50);
    for (;;) {
        size_t capacity = 0, free = 0;
        const int state = iso_ring_buffer_get_status(m_source.get(), &capacity, &free);
        if (state < 0)
            return bytes;
        bytes = std::min(bytes, std::max<size_t>(capacity / 2 / kSector * kSector, kSector));
        // 1: the generator is still producing; anything else ends the wait.
        if (state != 1 || capacity - free >= bytes || m_failure->Failed())
            return bytes;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(2000));
    }
}

bool BridgeStream::Fetch(uint8_t *out, size_t bytes)
{
    // libisofs hands out full buffers or nothing: never ask past the session's end.
    size_t done = 0;
    while (done < bytes) {
        const size_t ask = AwaitBuffered(bytes - done);
        const int got = m_source->read_xt(m_source.get(), out + done, int(ask));
        if (got <= 0)
            break;
        done += size_t(got);
    }
    m_fetched += done;
    if (m_failure->Failed()) {
        Fail(m_failure->Message());
        return false;
    }
    if (done < bytes) {
        Fail("Das ISO-9660-Abbild endete vorzeitig.");
        return false;
    }
    return true;
}

bool BridgeStream::FillHead(uint64_t bytes)
{
    while (m_heldStart + m_held.size() < bytes) {
        const size_t chunk = size_t(std::min<uint64_t>(64 * kSector, m_sessionBytes - m_fetched));
        if (chunk == 0 || m_held.size() + chunk > kMaxHead)
            return false;
        const size_t old = m_held.size();
        m_held.resize(old + chunk);
        if (!Fetch(m_held.data() + old, chunk))
            return false;
    }
    return true;
}

int BridgeStream::ReadHeadBlock(uint32_t lba, uint8_t *buffer)
{
    if (lba < m_sessionStart || !FillHead(uint64_t(lba - m_sessionStart + 1) * kSector))
        return int(ISO_DATA_SOURCE_FAILURE);
    std::memcpy(buffer, m_held.data() + uint64_t(lba - m_sessionStart) * kSector, kSector);
    return 1;
}

bool BridgeStream::PlaceFiles(std::string *error)
{
    // Read back the session's own directories to learn where libisofs put each file (with a
    // reader of our own: libisofs would take time in the cube of the folders' depth).
    const SectorReader read = [this](uint32_t lba, uint32_t count, uint8_t *out) {
        for (uint32_t i = 0; i < count; ++i) {
            if (ReadHeadBlock(lba + i, out + size_t(i) * kSector) != 1)
                return false;
        }
        return true;
    };
    ReadEntry root;
    if (!ReadIsoTree(read, m_sessionStart, &root, error)) {
        if (m_failure->Failed())
            *error = m_failure->Message();
        return false;
    }

    const auto &nodes = m_volume->Nodes();
    std::vector<const ReadEntry *> found(nodes.size(), nullptr);
    found[0] = &root;
    // Each folder's entries by name, indexed when first asked: folders may hold many thousands.
    std::unordered_map<const ReadEntry *, std::unordered_map<std::string_view, const ReadEntry *>> indexes;
    const uint64_t sessionSectors = m_sessionBytes / kSector;
    const auto partitionLength = uint32_t(m_sessionStart + sessionSectors - m_volume->TailSectors() - kPartitionStart);
    for (uint32_t i = 1; i < nodes.size(); ++i) {
        const VolumeNode &v = nodes[i];
        auto [index, fresh] = indexes.try_emplace(found[v.parent]);
        if (fresh) {
            for (const ReadEntry &child : found[v.parent]->children)
                index->second.emplace(child.name, &child);
        }
        const auto entry = index->second.find(v.name);
        if (entry == index->second.end() || entry->second->isDirectory != v.isDirectory) {
            *error = "„" + m_volume->PathOf(i) + "“ fehlt im ISO-9660-Dateisystem.";
            return false;
        }
        found[i] = entry->second;
        if (v.isDirectory || v.size == 0 || v.imported)
            continue;
        bool usable = !found[i]->extents.empty();
        uint64_t total = 0;
        for (const ReadExtent &s : found[i]->extents) {
            const uint64_t blocks = (uint64_t(s.length) + kSector - 1) / kSector;
            if (s.sector < kPartitionStart + m_volume->MetadataBlocks() ||
                s.sector + blocks > kPartitionStart + uint64_t(partitionLength) ||
                !m_volume->AppendFileRun(i, s.sector - kPartitionStart, s.length, error))
                usable = false;
            total += s.length;
        }
        if (!usable || total != v.size) {
            if (error->empty())
                *error = "Die Lage von „" + m_volume->PathOf(i) + "“ im ISO-9660-Dateisystem ist unbrauchbar.";
            return false;
        }
    }
    m_volume->Finish(partitionLength, false);

    // The recognition sequence follows the ISO terminator directly.
    for (uint32_t lba = 16; lba < kDescriptorArea - 3; ++lba) {
        const uint8_t *d = m_overwrite.data() + uint64_t(lba) * kSector;
        if (d[0] == 255 && std::memcmp(d + 1, "CD001", 5) == 0) {
            m_recognitionAt = lba + 1;
            return true;
        }
    }
    *error = "Die ISO-9660-Datenträgerbeschreibung ist unvollständig.";
    return false;
}

void BridgeStream::HeaderSector(uint32_t lba, uint8_t *out) const
{
    // On write-once media the session's own start takes the ISO 9660 descriptors: a
    // multisession reader looks 16 sectors behind the session start the TOC gives.
    const uint32_t base = m_volume->Layout().Base();
    if (lba >= base + m_recognitionAt && lba < base + m_recognitionAt + 3)
        Volume::RecognitionSector(int(lba - base - m_recognitionAt), out);
    else if (lba >= base && lba - base < kDescriptorArea)
        std::memcpy(out, m_overwrite.data() + uint64_t(lba - base) * kSector, kSector);
    else
        m_volume->Sector(lba, out);
}

std::vector<uint32_t> BridgeStream::HeadSectors() const
{
    if (m_volume->Layout().sequential)
        return {};
    std::vector<uint32_t> sectors;
    for (uint32_t lba = 0; lba < kDescriptorArea; ++lba)
        sectors.push_back(lba);
    sectors.push_back(kFirstAnchor);
    sectors.push_back(kPartitionStart);
    return sectors;
}

void BridgeStream::HeadSector(uint32_t lba, uint8_t *out) const
{
    if (lba == kFirstAnchor)
        m_volume->Anchor(lba, out);
    else if (lba == kPartitionStart)
        m_volume->FileSetDescriptor(out, 0);
    else
        HeaderSector(lba, out);
}

size_t BridgeStream::ReadSession(uint8_t *out, size_t n)
{
    const uint64_t offset = m_position - uint64_t(m_sessionStart) * kSector;
    size_t count = 0;
    if (offset < m_heldStart + m_held.size()) {
        count = size_t(std::min<uint64_t>(n, m_heldStart + m_held.size() - offset));
        std::memcpy(out, m_held.data() + (offset - m_heldStart), count);
        if (offset + count == m_heldStart + m_held.size()) {
            m_heldStart += m_held.size();
            m_held = std::vector<uint8_t>();
        }
    } else if (n >= kSector) {
        count = size_t(std::min<uint64_t>(n / kSector * kSector, m_sessionBytes - m_fetched));
        if (!Fetch(out, count))
            return 0;
    } else {
        if (!FillHead(offset + kSector))
            return 0;
        return ReadSession(out, n);
    }
    // The libisofs tail is zeros; the anchors (and a first session's reserve sequence) go there.
    const uint64_t tail = kPartitionStart + uint64_t(m_volume->PartitionLength());
    const uint64_t first = std::max<uint64_t>(m_position / kSector, tail), last = (m_position + count - 1) / kSector;
    for (uint64_t lba = first; lba <= last; ++lba) {
        uint8_t sector[kSector];
        m_volume->Sector(uint32_t(lba), sector);
        const uint64_t from = std::max(m_position, lba * kSector),
                       to = std::min(m_position + count, (lba + 1) * kSector);
        std::memcpy(out + (from - m_position), sector + (from - lba * kSector), to - from);
    }
    return count;
}

ssize_t BridgeStream::ReadData(uint8_t *out, size_t n)
{
    if (m_position < uint64_t(m_sessionStart) * kSector)
        return 0;
    const size_t count = ReadSession(out, n);
    if (count == 0)
        return Usable() ? Fail("Das ISO-9660-Abbild konnte nicht gelesen werden.") : -1;
    return ssize_t(count);
}

ssize_t BridgeStream::FinishRead(size_t done)
{
    if (m_failure->Failed())
        return Fail(m_failure->Message());
    return ssize_t(done);
}

} // namespace quenda::rec::udf
