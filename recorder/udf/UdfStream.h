// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "ImageStream.h"
#include "SourceStream.h"
#include "UdfFormat.h"
#include "UdfImage.h"
#include "UdfVolume.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quenda::rec::udf {

// Cancellation, the error text and the reading loop shared by the UDF image streams: an image
// is structure sectors made on demand and data regions read from elsewhere.
class StreamBase : public UdfSessionImage
{
public:
    void Cancel() override { m_cancelled = true; }
    std::string Error() const override;
    ssize_t Read(void *buffer, size_t n) final;
    uint64_t Size() const final { return ImageEnd() - m_origin; }
    uint32_t StartSector() const override { return uint32_t(m_origin / kSector); }
    // An appended session's stream begins at its first sector.
    void SetOrigin(uint64_t origin) { m_origin = m_position = origin; }

protected:
    // False (and the error set) when the stream was cancelled or has failed before.
    bool Usable();
    ssize_t Fail(const std::string &message);

    // Bytes of a data region at m_position (up to n), 0 when m_position lies in a structure
    // sector, -1 after fail().
    virtual ssize_t ReadData(uint8_t *out, size_t n) = 0;
    virtual void StructureSector(uint32_t lba, uint8_t *out) const = 0;
    // A last word on a read that went through.
    virtual ssize_t FinishRead(size_t done) { return ssize_t(done); }
    // Byte after the image's last one, counted from sector 0 of the disc.
    virtual uint64_t ImageEnd() const = 0;

    uint64_t m_position = 0;
    uint64_t m_origin = 0;

private:
    std::atomic<bool> m_cancelled{false};
    bool m_failed = false;
    mutable std::mutex m_mutex;
    std::string m_error;
};

// A file's data inside the image: from its first sector, padded to whole sectors.
struct DataRun
{
    uint32_t node = 0;
    uint32_t firstSector = 0;
    uint64_t bytes = 0;
    uint64_t EndOffset() const { return (uint64_t(firstSector) + (bytes + kSector - 1) / kSector) * kSector; }
};

// A UDF-only image: volume structures, then every file's data read as the stream advances.
class UdfOnlyStream : public StreamBase
{
public:
    explicit UdfOnlyStream(std::unique_ptr<Volume> volume);
    std::vector<uint32_t> HeadSectors() const override;
    void HeadSector(uint32_t lba, uint8_t *out) const override;

private:
    ssize_t ReadData(uint8_t *out, size_t n) override;
    void StructureSector(uint32_t lba, uint8_t *out) const override { m_volume->Sector(lba, out); }
    uint64_t ImageEnd() const override;
    size_t ReadFile(DataRun &run, uint8_t *out, size_t n);

    std::unique_ptr<Volume> m_volume;
    std::vector<DataRun> m_runs;
    size_t m_run = 0;
    std::unique_ptr<SourceReader> m_source;
    std::string m_sourceError;
};

// Builds the layout of a UDF-only image: metadata first, then the files in tree order.
std::unique_ptr<UdfSessionImage> CreateUdfOnlyImage(const TrackNode &root, const std::string &volumeName,
                                                    const SessionLayout &layout, std::string *error);

} // namespace quenda::rec::udf
