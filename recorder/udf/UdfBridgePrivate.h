// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The UDF/ISO 9660 bridge's stream, shared by UdfBridge.cpp (building the session) and
// UdfBridgeRead.cpp (reading it out). Only those files include this.

#include "DiscNames.h"
#include "SourceStream.h"
#include "UdfFormat.h"
#include "UdfImage.h"
#include "UdfStream.h"
#include "UdfVolume.h"

// This library's files never include libburn.h, so libisofs supplies struct burn_source.
// clang-format off
#ifndef LIBISOFS_WITHOUT_LIBBURN
#define LIBISOFS_WITHOUT_LIBBURN 1
#endif
#include <cstdint>
#include <sys/types.h>
#include <libisofs/libisofs.h>
// clang-format on

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quenda::rec::udf {

struct ImageUnref
{
    void operator()(IsoImage *p) const { iso_image_unref(p); }
};
struct WriteOptsFree
{
    void operator()(IsoWriteOpts *p) const { iso_write_opts_free(p); }
};
struct ReadOptsFree
{
    void operator()(IsoReadOpts *p) const { iso_read_opts_free(p); }
};
struct FeaturesFree
{
    void operator()(IsoReadImageFeatures *p) const { iso_read_image_features_destroy(p); }
};
struct DataSourceUnref
{
    void operator()(IsoDataSource *p) const { iso_data_source_unref(p); }
};
// What libburn's burn_source_free() does, without linking the two headers together.
struct BurnSourceFree
{
    void operator()(burn_source *p) const
    {
        if (--p->refcount < 1) {
            if (p->free_data)
                p->free_data(p);
            std::free(p);
        }
    }
};
using ImagePtr = std::unique_ptr<IsoImage, ImageUnref>;
using BurnSourcePtr = std::unique_ptr<burn_source, BurnSourceFree>;

constexpr uint32_t kDescriptorArea = 32;         // sectors libisofs fills in the overwrite buffer
constexpr uint64_t kMaxHead = uint64_t(1) << 30; // ISO directories never come near this

// "what: German cause." for a libisofs result code.
std::string IsoError(const char *what, int code);

class BridgeStream : public StreamBase
{
public:
    bool Prepare(const TrackNode &root, const TrackOptions &options, const UdfAppendPoint *point, std::string *error);
    std::vector<uint32_t> HeadSectors() const override;
    void HeadSector(uint32_t lba, uint8_t *out) const override;

private:
    ssize_t ReadData(uint8_t *out, size_t n) override;
    void StructureSector(uint32_t lba, uint8_t *out) const override { HeaderSector(lba, out); }
    ssize_t FinishRead(size_t done) override;
    uint64_t ImageEnd() const override { return uint64_t(m_sessionStart) * kSector + m_sessionBytes; }
    bool ImportOldTree(IsoImage *image, const std::string &discPath, uint32_t isoBase, std::string *error);
    bool BuildIsoTree(IsoImage *image, std::string *error);
    bool PlaceFiles(std::string *error);
    bool Fetch(uint8_t *out, size_t bytes);
    size_t AwaitBuffered(size_t bytes);
    bool FillHead(uint64_t bytes);
    int ReadHeadBlock(uint32_t lba, uint8_t *buffer);
    void HeaderSector(uint32_t lba, uint8_t *out) const;
    size_t ReadSession(uint8_t *out, size_t n);

    TrackOptions m_options;
    std::unique_ptr<Volume> m_volume = std::make_unique<Volume>();
    std::shared_ptr<SourceProblem> m_failure = std::make_shared<SourceProblem>();
    std::vector<uint8_t> m_overwrite = std::vector<uint8_t>(kDescriptorArea * kSector, 0);
    BurnSourcePtr m_source;
    uint32_t m_sessionStart = 0;
    uint64_t m_sessionBytes = 0;
    uint64_t m_fetched = 0;       // session bytes taken from libisofs
    std::vector<uint8_t> m_held;  // session bytes fetched but not handed out yet
    uint64_t m_heldStart = 0;     // session offset of m_held[0]
    uint32_t m_recognitionAt = 0; // first sector of BEA01/NSR03/TEA01
    // The continued session's tree: its top-level nodes, owned here until the end of prepare();
    // the entries kept move into the new tree with a reference of their own.
    OldIsoTree m_old;
};

} // namespace quenda::rec::udf
