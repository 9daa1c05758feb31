// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfStream.h"

#include "UdfFormat.h"

#include <algorithm>
#include <cstring>

namespace quenda::rec::udf {

std::string StreamBase::Error() const
{
    // Taken under the same mutex Fail writes under.
    std::lock_guard lock(m_mutex);
    return m_error;
}

bool StreamBase::Usable()
{
    // A cancel is recorded as a failure, so Error() then reports it.
    if (m_cancelled) {
        Fail("Das Schreiben des Abbilds wurde abgebrochen.");
        return false;
    }
    return !m_failed;
}

ssize_t StreamBase::Fail(const std::string &message)
{
    std::lock_guard lock(m_mutex);
    if (!m_failed) // the first cause is the one worth telling
        m_error = message;
    m_failed = true;
    // Returns -1 so callers can pass its result straight back as a read error.
    return -1;
}

ssize_t StreamBase::Read(void *buffer, size_t n)
{
    if (!Usable())
        return -1;
    auto *out = static_cast<uint8_t *>(buffer);
    const uint64_t total = ImageEnd();
    size_t done = 0;
    uint8_t sector[kSector];
    // Each step lets ReadData deliver file bytes first; when it returns 0, the position lies
    // outside any file run and the sector is built by StructureSector.
    while (done < n && m_position < total) {
        if (!Usable())
            return -1;
        ssize_t count = ReadData(out + done, n - done);
        if (count < 0)
            return -1;
        if (count == 0) {
            const size_t within = size_t(m_position % kSector);
            if (within == 0 && n - done >= kSector) {
                // A whole sector goes straight into the caller's buffer: one File Entry per file.
                StructureSector(uint32_t(m_position / kSector), out + done);
                count = ssize_t(kSector);
            } else {
                StructureSector(uint32_t(m_position / kSector), sector);
                // A partial sector goes through a local buffer; e.g. at byte 100 of a sector with
                // 50 bytes wanted, bytes 100 to 149 are copied.
                count = ssize_t(std::min(n - done, size_t(kSector) - within));
                std::memcpy(out + done, sector + within, size_t(count));
            }
        }
        done += size_t(count);
        m_position += uint64_t(count);
    }
    return FinishRead(done);
}

UdfOnlyStream::UdfOnlyStream(std::unique_ptr<Volume> volume) : m_volume(std::move(volume))
{
    const auto &nodes = m_volume->Nodes();
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i].isDirectory && !nodes[i].imported && nodes[i].size > 0)
            m_runs.push_back({i, kPartitionStart + nodes[i].extents.front().lbn, nodes[i].size});
    }
    // Sorted by sector so ReadData can move m_run only forward as the position grows.
    std::sort(m_runs.begin(), m_runs.end(),
              [](const DataRun &a, const DataRun &b) { return a.firstSector < b.firstSector; });
}

uint64_t UdfOnlyStream::ImageEnd() const
{
    return uint64_t(m_volume->TotalSectors()) * kSector;
}

std::vector<uint32_t> UdfOnlyStream::HeadSectors() const
{
    // Write-once sessions are complete by themselves and need no head sectors.
    if (m_volume->Layout().sequential)
        return {};
    return {kFirstAnchor, kPartitionStart};
}

void UdfOnlyStream::HeadSector(uint32_t lba, uint8_t *out) const
{
    if (lba == kPartitionStart)
        m_volume->FileSetDescriptor(out, 0);
    else
        m_volume->Anchor(lba, out);
}

size_t UdfOnlyStream::ReadFile(DataRun &run, uint8_t *out, size_t n)
{
    const uint64_t offset = m_position - uint64_t(run.firstSector) * kSector;
    if (offset >= run.bytes) { // padding of the last sector
        // Past the file's bytes, the rest of its last sector is zero-filled up to the run's
        // EndOffset.
        const size_t count = size_t(std::min<uint64_t>(n, run.EndOffset() - m_position));
        std::memset(out, 0, count);
        return count;
    }
    const auto &node = m_volume->Nodes()[run.node];
    if (offset == 0) {
        // Reading a run starts at its first byte, where its source is opened.
        m_source = std::make_unique<SourceReader>(SourceSnapshot{node.sourcePath, node.size, node.sourceChanged});
        if (!m_source->Open(&m_sourceError))
            return 0;
    }
    const ssize_t got = m_source->Read(out, size_t(std::min<uint64_t>(n, run.bytes - offset)), &m_sourceError);
    // A failed or empty read gives 0, which ReadData turns into Fail with m_sourceError.
    if (got <= 0)
        return 0;
    if (offset + uint64_t(got) == run.bytes)
        m_source.reset(); // its last block was checked against a change, growth included
    return size_t(got);
}

ssize_t UdfOnlyStream::ReadData(uint8_t *out, size_t n)
{
    // Runs already passed are skipped; a position before the current run's first sector is not
    // file data, answered with 0.
    while (m_run < m_runs.size() && m_position >= m_runs[m_run].EndOffset())
        ++m_run;
    if (m_run == m_runs.size() || m_position < uint64_t(m_runs[m_run].firstSector) * kSector)
        return 0;
    const size_t count = ReadFile(m_runs[m_run], out, n);
    return count == 0 ? Fail(m_sourceError) : ssize_t(count);
}

std::unique_ptr<UdfSessionImage> CreateUdfOnlyImage(const TrackNode &root, const std::string &volumeName,
                                                    const SessionLayout &layout, std::string *error)
{
    auto volume = std::make_unique<Volume>();
    volume->SetLayout(layout);
    if (!volume->Build(root, volumeName, error))
        return nullptr;
    // Data blocks follow the metadata in node order, each file taking its size rounded up to whole
    // blocks; e.g. 5000 bytes take 3.
    uint64_t next = volume->MetadataBlocks();
    const auto &nodes = volume->Nodes();
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].isDirectory || nodes[i].imported)
            continue;
        if (!volume->PlaceFile(i, uint32_t(next), nodes[i].size, error))
            return nullptr;
        next += (nodes[i].size + kSector - 1) / kSector;
        // Keeps the last block plus kPartitionStart and kTailSectors within 32 bits, so sector
        // numbers cannot wrap.
        if (next > 0xFFFFFFFFull - kPartitionStart - kTailSectors) {
            *error = "Die Zusammenstellung ist zu groß für ein UDF-Abbild.";
            return nullptr;
        }
    }
    volume->Finish(uint32_t(next), true);
    auto stream = std::make_unique<UdfOnlyStream>(std::move(volume));
    // The stream's byte positions begin at the session's start sector.
    stream->SetOrigin(uint64_t(layout.start) * kSector);
    return stream;
}

} // namespace quenda::rec::udf
