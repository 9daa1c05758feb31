// SPDX-License-Identifier: GPL-2.0-or-later
// The size of a session continuing an ISO 9660 disc, measured the way the burn prepares it:
// libisoburn lays out the new tree over the imported one and is stopped before it writes.
#include "Burnia.h"
#include "Engine.h"

#include <algorithm>

namespace quenda::rec::engine {
namespace {

// Deleter for the generation options, so that every return after creation still releases them.
struct GenOptsDeleter
{
    // isoburn_igopt_destroy takes the address of a pointer, so a local copy is passed. The
    // unique_ptr's own stored value is left untouched.
    void operator()(isoburn_imgen_opts *opts) const
    {
        isoburn_imgen_opts *o = opts;
        isoburn_igopt_destroy(&o, 0);
    }
};

struct DiscDeleter
{
    void operator()(burn_disc *disc) const { burn_disc_free(disc); }
};

struct NodeDeleter
{
    void operator()(IsoNode *node) const { iso_node_unref(node); }
};

// Maps every path below dir to its node, depth first. Paths are built as "/a", "/a/b" from an
// empty root path. A directory that cannot be listed adds nothing. No reference is taken here, so
// the map only points at nodes that something else keeps alive.
void CollectNodes(IsoDir *dir, const std::string &dirPath, std::map<std::string, IsoNode *> *nodes)
{
    IsoDirIter *iter = nullptr;
    if (iso_dir_get_children(dir, &iter) < 0)
        return;
    IsoNode *node = nullptr;
    while (iso_dir_iter_next(iter, &node) == 1) {
        std::string path = dirPath + "/" + iso_node_get_name(node);
        (*nodes)[path] = node;
        if (iso_node_get_type(node) == LIBISO_DIR)
            CollectNodes(reinterpret_cast<IsoDir *>(node), path, nodes);
    }
    iso_dir_iter_free(iter);
}

// Ends an error sentence. It gives "." when nothing was collected; otherwise ": " plus the
// collected problems, e.g. "…ermitteln: <problems>".
std::string Because(const std::string &problems)
{
    return problems.empty() ? std::string(".") : ": " + problems;
}

} // namespace

// Acquires the drive holding the imported medium and rebuilds the new tree the way the burn does.
// libisoburn then prepares the session, and its sector count goes to *blocks. On any failure the
// function returns false with a German message in *error, and *blocks is then left unwritten. The
// engine lock is held for the whole call.
bool EstimateIsoSession(const NeroIsoTrack &track, uint64_t *blocks, std::string *error)
{
    Initialise();
    std::lock_guard lock(Lock());
    Drive drive;
    if (!drive.Acquire(track.importedMedium, 0, error))
        return false;
    burn_drive *d = drive.get();
    // A continuing session needs a disc that can still take another session.
    if (isoburn_disc_get_status(d) != BURN_DISC_APPENDABLE) {
        *error = "Der Datenträger mit den importierten Dateien nimmt keine weitere Session auf.";
        return false;
    }
    // The session is identified by matching the imported session's start block against the TOC. If
    // several entries matched, the last one would win. 0 means no entry has that start any more,
    // for example after the disc was swapped.
    int number = 0;
    for (const SessionEntry &entry : ReadToc(d)) {
        if (entry.start == track.importedSessionStart)
            number = entry.number;
    }
    if (number == 0) {
        *error = "Der eingelegte Datenträger enthält die importierte Session nicht mehr.";
        return false;
    }
    std::string session = std::to_string(number);
    // Selects that session by number (mode 1), so that ReadMediumTree loads its tree.
    isoburn_set_msc1(d, 1, session.data(), 0);
    std::string problems;
    ImagePtr image = ReadMediumTree(d, &problems);
    if (!image) {
        *error = "Das Dateisystem des Datenträgers kann nicht gelesen werden" + Because(problems);
        return false;
    }
    // As in the burn: the new tree holds the track's entries only, old ones taken from the disc.
    std::map<std::string, IsoNode *> oldNodes;
    // Paths are collected before the root is emptied, so that BuildIsoTree can look old nodes up
    // by path.
    CollectNodes(iso_image_get_root(image.get()), "", &oldNodes);
    std::vector<std::unique_ptr<IsoNode, NodeDeleter>> detached;
    {
        std::vector<IsoNode *> top;
        IsoDirIter *iter = nullptr;
        iso_dir_get_children(iso_image_get_root(image.get()), &iter);
        IsoNode *node = nullptr;
        while (iter && iso_dir_iter_next(iter, &node) == 1)
            top.push_back(node);
        iso_dir_iter_free(iter);
        // Children are gathered first and taken out afterwards, so the iteration never runs over a
        // directory that is being changed. Each taken node goes into detached, which unrefs it
        // when cleared.
        for (IsoNode *child : top) {
            iso_node_take(child);
            detached.emplace_back(child);
        }
    }
    std::string volume = VolumeId(track.options.volumeName);
    iso_image_set_volume_id(image.get(), volume.c_str());
    iso_image_set_application_id(image.get(), "QUENDA");
    bool built = BuildIsoTree(image.get(), track, &oldNodes, std::make_shared<SourceProblem>(), error);
    // The map is cleared before detached releases its nodes, so that no raw pointer in it outlives
    // the node it names.
    oldNodes.clear();
    detached.clear();
    if (!built)
        return false;

    // The generation options of the burn (WriteIsoSession).
    isoburn_imgen_opts *rawGen = nullptr;
    isoburn_igopt_new(&rawGen, 0);
    std::unique_ptr<isoburn_imgen_opts, GenOptsDeleter> gen(rawGen);
    // Same generation settings as WriteIsoSession, so that the estimate matches the size the burn
    // will produce.
    isoburn_igopt_set_level(rawGen, 3);
    int extensions = isoburn_igopt_rockridge;
    if (track.options.joliet)
        extensions |= isoburn_igopt_joliet;
    isoburn_igopt_set_extensions(rawGen, extensions);
    int relaxed = isoburn_igopt_dir_rec_mtime | isoburn_igopt_joliet_rec_mtime;
    // The relaxed Joliet name rules apply only when Joliet itself is on.
    if (track.options.joliet && track.options.relaxJoliet)
        relaxed |= isoburn_igopt_joliet_long_names | isoburn_igopt_joliet_longer_paths | isoburn_igopt_joliet_utf16;
    isoburn_igopt_set_relaxed(rawGen, relaxed);

    burn_disc *rawDisc = nullptr;
    // A failed preparation or a null disc both count as failure. Only the messages drained at this
    // point form the reported problems.
    if (isoburn_prepare_disc(d, &rawDisc, rawGen) <= 0 || !rawDisc) {
        problems.clear();
        DrainMessages(&problems);
        *error = "Die Größe der neuen Session lässt sich nicht ermitteln" + Because(problems);
        return false;
    }
    std::unique_ptr<burn_disc, DiscDeleter> disc(rawDisc);
    *blocks = static_cast<uint64_t>(std::max(burn_disc_get_sectors(rawDisc), 0));
    // Nothing is written: the image generator stops and the drive stays as it was.
    isoburn_cancel_prepared_write(d, nullptr, 0);
    // Discards messages left by the cancel, so they do not show up in a later call's problems.
    DrainMessages();
    return true;
}

} // namespace quenda::rec::engine
