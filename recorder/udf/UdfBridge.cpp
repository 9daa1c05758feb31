// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfBridge.h"

#include "DiscNames.h"
#include "Log.h"
#include "SourceStream.h"
#include "UdfFormat.h"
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

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace quenda::rec::udf {

namespace {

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
struct NodeUnref
{
    void operator()(IsoNode *p) const { iso_node_unref(p); }
};
using ImagePtr = std::unique_ptr<IsoImage, ImageUnref>;
using NodePtr = std::unique_ptr<IsoNode, NodeUnref>;
using BurnSourcePtr = std::unique_ptr<burn_source, BurnSourceFree>;

constexpr uint32_t kDescriptorArea = 32;         // sectors libisofs fills in the overwrite buffer
constexpr uint64_t kMaxHead = uint64_t(1) << 30; // ISO directories never come near this

std::string isoError(const char *what, int code)
{
    return std::string(what) + ": " + Log::IsoErrorText(code) + ".";
}

bool initLibisofs(std::string *error)
{
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        result = iso_init();
        // Names reach the library as UTF-8 whatever the locale says.
        static char utf8[] = "UTF-8";
        iso_set_local_charset(utf8, 0);
    });
    if (result < 0)
        *error = isoError("Die ISO-9660-Bibliothek konnte nicht gestartet werden", result);
    return result >= 0;
}

void collectNodes(IsoDir *dir, const std::string &dirPath, std::map<std::string, IsoNode *> *nodes)
{
    IsoDirIter *iter = nullptr;
    if (iso_dir_get_children(dir, &iter) < 0)
        return;
    IsoNode *node = nullptr;
    while (iso_dir_iter_next(iter, &node) == 1) {
        const std::string path = dirPath + "/" + iso_node_get_name(node);
        (*nodes)[path] = node;
        if (iso_node_get_type(node) == LIBISO_DIR)
            collectNodes(reinterpret_cast<IsoDir *>(node), path, nodes);
    }
    iso_dir_iter_free(iter);
}

class BridgeStream : public StreamBase
{
public:
    bool prepare(const TrackNode &root, const TrackOptions &options, const UdfAppendPoint *point, std::string *error);
    std::vector<uint32_t> headSectors() const override;
    void headSector(uint32_t lba, uint8_t *out) const override;

private:
    ssize_t readData(uint8_t *out, size_t n) override;
    void structureSector(uint32_t lba, uint8_t *out) const override { headerSector(lba, out); }
    ssize_t finishRead(size_t done) override;
    uint64_t imageEnd() const override { return uint64_t(m_sessionStart) * kSector + m_sessionBytes; }
    bool importOldTree(IsoImage *image, const std::string &discPath, uint32_t isoBase, std::string *error);
    bool buildIsoTree(IsoImage *image, std::string *error);
    bool placeFiles(std::string *error);
    bool fetch(uint8_t *out, size_t bytes);
    size_t awaitBuffered(size_t bytes);
    bool fillHead(uint64_t bytes);
    int readHeadBlock(uint32_t lba, uint8_t *buffer);
    void headerSector(uint32_t lba, uint8_t *out) const;
    size_t readSession(uint8_t *out, size_t n);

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
    std::vector<NodePtr> m_detached;
    std::map<std::string, IsoNode *> m_oldNodes;
};

bool BridgeStream::importOldTree(IsoImage *image, const std::string &discPath, uint32_t isoBase, std::string *error)
{
    IsoDataSource *rawSource = nullptr;
    int result = iso_data_source_new_from_file(discPath.c_str(), &rawSource);
    if (result < 0) {
        *error = isoError(("Der Datenträger „" + discPath + "“ kann nicht gelesen werden").c_str(), result);
        return false;
    }
    std::unique_ptr<IsoDataSource, DataSourceUnref> source(rawSource);
    IsoReadOpts *rawRead = nullptr;
    iso_read_opts_new(&rawRead, 0);
    std::unique_ptr<IsoReadOpts, ReadOptsFree> readOpts(rawRead);
    iso_read_opts_set_no_joliet(readOpts.get(), 1);
    iso_read_opts_set_no_iso1999(readOpts.get(), 1);
    static char utf8[] = "UTF-8";
    iso_read_opts_set_input_charset(readOpts.get(), utf8);
    iso_read_opts_set_start_block(readOpts.get(), isoBase);
    IsoReadImageFeatures *rawFeatures = nullptr;
    result = iso_image_import(image, source.get(), readOpts.get(), &rawFeatures);
    std::unique_ptr<IsoReadImageFeatures, FeaturesFree> features(rawFeatures);
    if (result < 0) {
        *error = isoError("Das ISO-9660-Dateisystem der fortzusetzenden Session kann nicht gelesen werden", result);
        return false;
    }
    IsoDir *root = iso_image_get_root(image);
    collectNodes(root, "", &m_oldNodes);
    std::vector<IsoNode *> top;
    IsoDirIter *iter = nullptr;
    iso_dir_get_children(root, &iter);
    IsoNode *node = nullptr;
    while (iter && iso_dir_iter_next(iter, &node) == 1)
        top.push_back(node);
    iso_dir_iter_free(iter);
    for (IsoNode *child : top) {
        iso_node_take(child); // the root's reference is ours now
        m_detached.emplace_back(child);
    }
    return true;
}

bool BridgeStream::buildIsoTree(IsoImage *image, std::string *error)
{
    const auto &nodes = m_volume->nodes();
    std::vector<IsoDir *> dirs(nodes.size(), nullptr);
    dirs[0] = iso_image_get_root(image);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const VolumeNode &v = nodes[i];
        IsoNode *node = reinterpret_cast<IsoNode *>(dirs[0]);
        int result = 1;
        if (i > 0 && v.isDirectory) {
            result = iso_image_add_new_dir(image, dirs[v.parent], v.name.c_str(), &dirs[i]);
            node = reinterpret_cast<IsoNode *>(dirs[i]);
        } else if (i > 0 && v.imported) {
            auto old = m_oldNodes.find(v.importPath);
            if (old == m_oldNodes.end() || !old->second || iso_node_get_type(old->second) != LIBISO_FILE) {
                *error = "Die importierte Datei „" + v.path + "“ fehlt im ISO-9660-Dateisystem der Session.";
                return false;
            }
            node = old->second;
            old->second = nullptr; // used once
            // The new tree gets a reference of its own; the old parent's one ends here.
            iso_node_ref(node);
            if (iso_node_get_parent(node)) {
                iso_node_take(node);
                iso_node_unref(node);
            }
            result = iso_image_set_node_name(image, node, v.name.c_str(), 0);
            if (result >= 0)
                result = iso_dir_add_node(dirs[v.parent], node, ISO_REPLACE_NEVER);
            if (result < 0)
                iso_node_unref(node);
        } else if (i > 0) {
            IsoStream *stream = NewSeparateSourceStream({v.sourcePath, v.size, v.sourceChanged}, ino_t(i), m_failure);
            IsoFile *file = nullptr;
            result = stream ? iso_image_add_new_file(image, dirs[v.parent], v.name.c_str(), stream, &file)
                            : int(ISO_OUT_OF_MEM);
            if (result < 0 && stream)
                iso_stream_unref(stream);
            node = reinterpret_cast<IsoNode *>(file);
        }
        if (result < 0) {
            *error =
                isoError(("„" + v.path + "“ kann nicht ins ISO-9660-Dateisystem aufgenommen werden").c_str(), result);
            return false;
        }
        iso_node_set_mtime(node, v.mtime.tv_sec);
        iso_node_set_atime(node, v.mtime.tv_sec);
        iso_node_set_ctime(node, v.mtime.tv_sec);
    }
    return FitJolietTree(image, m_options, error);
}

bool BridgeStream::prepare(const TrackNode &root, const TrackOptions &options, const UdfAppendPoint *point,
                           std::string *error)
{
    m_options = options;
    SessionLayout layout;
    if (point) {
        layout.start = point->start;
        layout.number = point->number;
        layout.previousVds = point->previousVds;
        layout.sequential = point->writeOnce;
    }
    m_volume->setLayout(layout);
    if (!m_volume->build(root, options.volumeName, error) || !initLibisofs(error))
        return false;
    // libisofs writes its session behind the UDF metadata; rounding leaves no gap worth noting.
    m_sessionStart = (kPartitionStart + m_volume->metadataBlocks() + 31) / 32 * 32;
    m_volume->setIsoStart(m_sessionStart);
    setOrigin(uint64_t(layout.start) * kSector);

    IsoImage *rawImage = nullptr;
    int result = iso_image_new(options.volumeName.c_str(), &rawImage);
    ImagePtr image(rawImage);
    if (result < 0) {
        *error = isoError("Das ISO-9660-Abbild konnte nicht angelegt werden", result);
        return false;
    }
    if (point && !importOldTree(image.get(), point->discPath, point->isoBase, error))
        return false;
    // After the import, which brings the old session's names along.
    iso_image_set_volume_id(image.get(), options.volumeName.c_str());
    iso_image_set_application_id(image.get(), "Quenda");
    const bool built = buildIsoTree(image.get(), error);
    m_oldNodes.clear();
    m_detached.clear(); // what the new tree did not take goes with them
    if (!built)
        return false;

    IsoWriteOpts *rawOpts = nullptr;
    iso_write_opts_new(&rawOpts, 0);
    std::unique_ptr<IsoWriteOpts, WriteOptsFree> opts(rawOpts);
    ConfigureIsoOptions(opts.get(), options);
    // Appending keeps the imported files' data where it is.
    iso_write_opts_set_appendable(opts.get(), point ? 1 : 0);
    iso_write_opts_set_ms_block(opts.get(), m_sessionStart);
    iso_write_opts_set_overwrite_buf(opts.get(), m_overwrite.data());
    // The tail holds the closing anchors; counting it keeps the ISO volume size whole.
    iso_write_opts_set_tail_blocks(opts.get(), m_volume->tailSectors());

    burn_source *rawSource = nullptr;
    result = iso_image_create_burn_source(image.get(), opts.get(), &rawSource);
    if (result < 0) {
        *error = isoError("Das ISO-9660-Abbild konnte nicht erstellt werden", result);
        return false;
    }
    m_source.reset(rawSource);
    m_sessionBytes = uint64_t(m_source->get_size(m_source.get()));
    return placeFiles(error);
}

size_t BridgeStream::awaitBuffered(size_t bytes)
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

bool BridgeStream::fetch(uint8_t *out, size_t bytes)
{
    // libisofs hands out full buffers or nothing: never ask past the session's end.
    size_t done = 0;
    while (done < bytes) {
        const size_t ask = awaitBuffered(bytes - done);
        const int got = m_source->read_xt(m_source.get(), out + done, int(ask));
        if (got <= 0)
            break;
        done += size_t(got);
    }
    m_fetched += done;
    if (m_failure->Failed()) {
        fail(m_failure->Message());
        return false;
    }
    if (done < bytes) {
        fail("Das ISO-9660-Abbild endete vorzeitig.");
        return false;
    }
    return true;
}

bool BridgeStream::fillHead(uint64_t bytes)
{
    while (m_heldStart + m_held.size() < bytes) {
        const size_t chunk = size_t(std::min<uint64_t>(64 * kSector, m_sessionBytes - m_fetched));
        if (chunk == 0 || m_held.size() + chunk > kMaxHead)
            return false;
        const size_t old = m_held.size();
        m_held.resize(old + chunk);
        if (!fetch(m_held.data() + old, chunk))
            return false;
    }
    return true;
}

int BridgeStream::readHeadBlock(uint32_t lba, uint8_t *buffer)
{
    if (lba < m_sessionStart || !fillHead(uint64_t(lba - m_sessionStart + 1) * kSector))
        return int(ISO_DATA_SOURCE_FAILURE);
    std::memcpy(buffer, m_held.data() + uint64_t(lba - m_sessionStart) * kSector, kSector);
    return 1;
}

bool BridgeStream::placeFiles(std::string *error)
{
    // Read back the session's own directories to learn where libisofs put each file.
    IsoDataSource source{};
    source.version = 0;
    source.refcount = 2; // lives on the stack: libisofs must never free it
    source.open = [](IsoDataSource *) { return 1; };
    source.close = [](IsoDataSource *) { return 1; };
    source.read_block = [](IsoDataSource *src, uint32_t lba, uint8_t *buffer) {
        return static_cast<BridgeStream *>(src->data)->readHeadBlock(lba, buffer);
    };
    source.free_data = [](IsoDataSource *) {};
    source.data = this;

    IsoReadOpts *rawRead = nullptr;
    iso_read_opts_new(&rawRead, 0);
    std::unique_ptr<IsoReadOpts, ReadOptsFree> readOpts(rawRead);
    iso_read_opts_set_start_block(readOpts.get(), m_sessionStart);
    iso_read_opts_set_no_joliet(readOpts.get(), 1);
    iso_read_opts_set_no_iso1999(readOpts.get(), 1);
    IsoImage *rawImported = nullptr;
    iso_image_new("", &rawImported);
    ImagePtr imported(rawImported);
    IsoReadImageFeatures *rawFeatures = nullptr;
    const int result = iso_image_import(imported.get(), &source, readOpts.get(), &rawFeatures);
    std::unique_ptr<IsoReadImageFeatures, FeaturesFree> features(rawFeatures);
    if (result < 0) {
        *error = m_failure->Failed() ? m_failure->Message()
                                     : isoError("Das ISO-9660-Verzeichnis konnte nicht gelesen werden", result);
        return false;
    }

    const auto &nodes = m_volume->nodes();
    std::vector<IsoNode *> found(nodes.size(), nullptr);
    found[0] = reinterpret_cast<IsoNode *>(iso_image_get_root(imported.get()));
    const uint64_t sessionSectors = m_sessionBytes / kSector;
    const auto partitionLength = uint32_t(m_sessionStart + sessionSectors - m_volume->tailSectors() - kPartitionStart);
    for (uint32_t i = 1; i < nodes.size(); ++i) {
        const VolumeNode &v = nodes[i];
        if (iso_dir_get_node(reinterpret_cast<IsoDir *>(found[v.parent]), v.name.c_str(), &found[i]) != 1) {
            *error = "„" + v.path + "“ fehlt im ISO-9660-Dateisystem.";
            return false;
        }
        if (v.isDirectory || v.size == 0 || v.imported)
            continue;
        int count = 0;
        iso_file_section *sections = nullptr;
        if (iso_file_get_old_image_sections(reinterpret_cast<IsoFile *>(found[i]), &count, &sections, 0) != 1)
            count = 0;
        std::unique_ptr<iso_file_section, decltype(&std::free)> owned(sections, &std::free);
        uint64_t total = 0;
        for (int k = 0; k < count; ++k) {
            const iso_file_section &s = sections[k];
            const uint64_t blocks = (uint64_t(s.size) + kSector - 1) / kSector;
            if (s.block < kPartitionStart + m_volume->metadataBlocks() ||
                s.block + blocks > kPartitionStart + uint64_t(partitionLength) ||
                !m_volume->appendFileRun(i, s.block - kPartitionStart, s.size, error))
                count = -1;
            total += s.size;
        }
        if (count <= 0 || total != v.size) {
            if (error->empty())
                *error = "Die Lage von „" + v.path + "“ im ISO-9660-Dateisystem ist unbrauchbar.";
            return false;
        }
    }
    m_volume->finish(partitionLength, false);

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

void BridgeStream::headerSector(uint32_t lba, uint8_t *out) const
{
    // On write-once media the session's own start takes the ISO 9660 descriptors: a
    // multisession reader looks 16 sectors behind the session start the TOC gives.
    const uint32_t base = m_volume->layout().base();
    if (lba >= base + m_recognitionAt && lba < base + m_recognitionAt + 3)
        Volume::recognitionSector(int(lba - base - m_recognitionAt), out);
    else if (lba >= base && lba - base < kDescriptorArea)
        std::memcpy(out, m_overwrite.data() + uint64_t(lba - base) * kSector, kSector);
    else
        m_volume->sector(lba, out);
}

std::vector<uint32_t> BridgeStream::headSectors() const
{
    if (m_volume->layout().sequential)
        return {};
    std::vector<uint32_t> sectors;
    for (uint32_t lba = 0; lba < kDescriptorArea; ++lba)
        sectors.push_back(lba);
    sectors.push_back(kFirstAnchor);
    sectors.push_back(kPartitionStart);
    return sectors;
}

void BridgeStream::headSector(uint32_t lba, uint8_t *out) const
{
    if (lba == kFirstAnchor)
        m_volume->anchor(lba, out);
    else if (lba == kPartitionStart)
        m_volume->fileSetDescriptor(out, 0);
    else
        headerSector(lba, out);
}

size_t BridgeStream::readSession(uint8_t *out, size_t n)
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
        if (!fetch(out, count))
            return 0;
    } else {
        if (!fillHead(offset + kSector))
            return 0;
        return readSession(out, n);
    }
    // The libisofs tail is zeros; the anchors (and a first session's reserve sequence) go there.
    const uint64_t tail = kPartitionStart + uint64_t(m_volume->partitionLength());
    const uint64_t first = std::max<uint64_t>(m_position / kSector, tail), last = (m_position + count - 1) / kSector;
    for (uint64_t lba = first; lba <= last; ++lba) {
        uint8_t sector[kSector];
        m_volume->sector(uint32_t(lba), sector);
        const uint64_t from = std::max(m_position, lba * kSector),
                       to = std::min(m_position + count, (lba + 1) * kSector);
        std::memcpy(out + (from - m_position), sector + (from - lba * kSector), to - from);
    }
    return count;
}

ssize_t BridgeStream::readData(uint8_t *out, size_t n)
{
    if (m_position < uint64_t(m_sessionStart) * kSector)
        return 0;
    const size_t count = readSession(out, n);
    if (count == 0)
        return usable() ? fail("Das ISO-9660-Abbild konnte nicht gelesen werden.") : -1;
    return ssize_t(count);
}

ssize_t BridgeStream::finishRead(size_t done)
{
    if (m_failure->Failed())
        return fail(m_failure->Message());
    return ssize_t(done);
}

} // namespace

std::unique_ptr<UdfSessionImage> createBridgeImage(const TrackNode &root, const TrackOptions &options,
                                                   const UdfAppendPoint *point, std::string *error)
{
    auto stream = std::make_unique<BridgeStream>();
    if (!stream->prepare(root, options, point, error))
        return nullptr;
    return stream;
}

} // namespace quenda::rec::udf
