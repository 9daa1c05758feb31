// SPDX-License-Identifier: GPL-2.0-or-later
// The UDF/ISO 9660 bridge: its UDF volume and libisofs's ISO 9660 tree built from one track,
// the continued session's old tree included.
#include "UdfBridge.h"

#include "DiscNames.h"
#include "Log.h"
#include "SourceStream.h"
#include "UdfBridgePrivate.h"
#include "UdfFormat.h"
#include "UdfVolume.h"

#include <map>
#include <mutex>

namespace quenda::rec::udf {

std::string IsoError(const char *what, int code)
{
    return std::string(what) + ": " + Log::IsoErrorText(code) + ".";
}

namespace {

bool InitLibisofs(std::string *error)
{
    // The initialisation runs once per process and its result is kept, so every later call reports
    // the same failure without trying iso_init again.
    static std::once_flag once;
    static int result = 0;
    std::call_once(once, [] {
        result = iso_init();
        // Names reach the library as UTF-8 whatever the locale says.
        static char utf8[] = "UTF-8";
        iso_set_local_charset(utf8, 0);
    });
    if (result < 0)
        *error = IsoError("Die ISO-9660-Bibliothek konnte nicht gestartet werden", result);
    return result >= 0;
}

} // namespace

bool BridgeStream::ImportOldTree(IsoImage *image, const std::string &discPath, uint32_t isoBase, std::string *error)
{
    IsoDataSource *rawSource = nullptr;
    int result = iso_data_source_new_from_file(discPath.c_str(), &rawSource);
    if (result < 0) {
        *error = IsoError(("Der Datenträger „" + discPath + "“ kann nicht gelesen werden").c_str(), result);
        return false;
    }
    std::unique_ptr<IsoDataSource, DataSourceUnref> source(rawSource);
    IsoReadOpts *rawRead = nullptr;
    iso_read_opts_new(&rawRead, 0);
    std::unique_ptr<IsoReadOpts, ReadOptsFree> readOpts(rawRead);
    // Only the plain ISO 9660 tree of the old session is read, with names taken as UTF-8; its
    // Joliet and ISO 9660:1999 trees are ignored.
    iso_read_opts_set_no_joliet(readOpts.get(), 1);
    iso_read_opts_set_no_iso1999(readOpts.get(), 1);
    static char utf8[] = "UTF-8";
    iso_read_opts_set_input_charset(readOpts.get(), utf8);
    // isoBase is the sector where the old session's ISO 9660 volume begins, so libisofs reads that
    // session's descriptors from there.
    iso_read_opts_set_start_block(readOpts.get(), isoBase);
    IsoReadImageFeatures *rawFeatures = nullptr;
    result = iso_image_import(image, source.get(), readOpts.get(), &rawFeatures);
    // The features are wrapped before the result is checked, so they are freed on the failing path
    // as well.
    std::unique_ptr<IsoReadImageFeatures, FeaturesFree> features(rawFeatures);
    if (result < 0) {
        *error = IsoError("Das ISO-9660-Dateisystem der fortzusetzenden Session kann nicht gelesen werden", result);
        return false;
    }
    // The imported top-level nodes go to m_old, where BuildIsoTree looks them up by import path.
    m_old = DetachOldTree(image);
    return true;
}

bool BridgeStream::BuildIsoTree(IsoImage *image, std::string *error)
{
    const auto &nodes = m_volume->Nodes();
    // dirs maps each volume node index to its libisofs directory; a node's parent must come
    // earlier in Nodes() than the node, since dirs[v.parent] has to be set already when the node
    // is added.
    std::vector<IsoDir *> dirs(nodes.size(), nullptr);
    dirs[0] = iso_image_get_root(image);
    for (uint32_t i = 0; i < nodes.size(); ++i) {
        const VolumeNode &v = nodes[i];
        // Index 0 is the root: nothing is added for it, and it only gets the timestamps below.
        IsoNode *node = reinterpret_cast<IsoNode *>(dirs[0]);
        int result = 1;
        if (i > 0 && v.isDirectory) {
            result = iso_image_add_new_dir(image, dirs[v.parent], v.name.c_str(), &dirs[i]);
            node = reinterpret_cast<IsoNode *>(dirs[i]);
        } else if (i > 0 && v.imported) {
            auto old = m_old.nodes.find(v.importPath);
            // A path that is missing from the old tree, was already taken by an earlier node, or
            // is not a regular file stops the build.
            if (old == m_old.nodes.end() || !old->second || iso_node_get_type(old->second) != LIBISO_FILE) {
                *error =
                    "Die importierte Datei „" + m_volume->PathOf(i) + "“ fehlt im ISO-9660-Dateisystem der Session.";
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
            // Each new file's stream gets its node index as inode number, so no two files share
            // data; read failures are recorded in the shared m_failure.
            IsoStream *stream = NewSeparateSourceStream({v.sourcePath, v.size, v.sourceChanged}, ino_t(i), m_failure);
            IsoFile *file = nullptr;
            result = stream ? iso_image_add_new_file(image, dirs[v.parent], v.name.c_str(), stream, &file)
                            : int(ISO_OUT_OF_MEM);
            // On failure the image did not take the stream, so its reference is dropped here.
            if (result < 0 && stream)
                iso_stream_unref(stream);
            node = reinterpret_cast<IsoNode *>(file);
        }
        if (result < 0) {
            *error = IsoError(
                ("„" + m_volume->PathOf(i) + "“ kann nicht ins ISO-9660-Dateisystem aufgenommen werden").c_str(),
                result);
            return false;
        }
        // All three times come from the source's modification time, in whole seconds only.
        iso_node_set_mtime(node, v.mtime.tv_sec);
        iso_node_set_atime(node, v.mtime.tv_sec);
        iso_node_set_ctime(node, v.mtime.tv_sec);
    }
    return FitJolietTree(image, m_options, error);
}

bool BridgeStream::Prepare(const TrackNode &root, const TrackOptions &options, const UdfAppendPoint *point,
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
    m_volume->SetLayout(layout);
    // The UDF volume is built first because its metadata size decides where the ISO 9660 session
    // can start.
    if (!m_volume->Build(root, options.volumeName, error) || !InitLibisofs(error))
        return false;
    // libisofs writes its session behind the UDF metadata; rounding leaves no gap worth noting.
    m_sessionStart = (kPartitionStart + m_volume->MetadataBlocks() + 31) / 32 * 32;
    m_volume->SetIsoStart(m_sessionStart);
    SetOrigin(uint64_t(layout.start) * kSector);

    IsoImage *rawImage = nullptr;
    int result = iso_image_new(options.volumeName.c_str(), &rawImage);
    ImagePtr image(rawImage);
    if (result < 0) {
        *error = IsoError("Das ISO-9660-Abbild konnte nicht angelegt werden", result);
        return false;
    }
    // For a continued session the old tree is imported into this image before the new tree is
    // built, so imported files can be moved into the new one.
    if (point && !ImportOldTree(image.get(), point->discPath, point->isoBase, error))
        return false;
    // After the import, which brings the old session's names along.
    iso_image_set_volume_id(image.get(), options.volumeName.c_str());
    iso_image_set_application_id(image.get(), "Quenda");
    const bool built = BuildIsoTree(image.get(), error);
    m_old = {}; // what the new tree did not take goes with it
    if (!built)
        return false;

    IsoWriteOpts *rawOpts = nullptr;
    iso_write_opts_new(&rawOpts, 0);
    std::unique_ptr<IsoWriteOpts, WriteOptsFree> opts(rawOpts);
    ConfigureIsoOptions(opts.get(), options);
    // Appending keeps the imported files' data where it is.
    iso_write_opts_set_appendable(opts.get(), point ? 1 : 0);
    iso_write_opts_set_ms_block(opts.get(), m_sessionStart);
    // libisofs fills this buffer with the session's first descriptor sectors; HeaderSector hands
    // them out from it and PlaceFiles searches it for the terminator.
    iso_write_opts_set_overwrite_buf(opts.get(), m_overwrite.data());
    // The tail holds the closing anchors; counting it keeps the ISO volume size whole.
    iso_write_opts_set_tail_blocks(opts.get(), m_volume->TailSectors());

    burn_source *rawSource = nullptr;
    result = iso_image_create_burn_source(image.get(), opts.get(), &rawSource);
    if (result < 0) {
        *error = IsoError("Das ISO-9660-Abbild konnte nicht erstellt werden", result);
        return false;
    }
    m_source.reset(rawSource);
    // The session size comes from the burn source and includes the tail blocks; ImageEnd adds it
    // to the session start.
    m_sessionBytes = uint64_t(m_source->get_size(m_source.get()));
    // PlaceFiles reads the new directories back from the stream to give the UDF volume each file's
    // position.
    return PlaceFiles(error);
}

std::unique_ptr<UdfSessionImage> CreateBridgeImage(const TrackNode &root, const TrackOptions &options,
                                                   const UdfAppendPoint *point, std::string *error)
{
    auto stream = std::make_unique<BridgeStream>();
    // On any failure the error is set and nullptr is returned; the half-prepared stream is
    // destroyed.
    if (!stream->Prepare(root, options, point, error))
        return nullptr;
    return stream;
}

} // namespace quenda::rec::udf
