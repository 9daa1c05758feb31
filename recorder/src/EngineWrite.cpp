// SPDX-License-Identifier: GPL-2.0-or-later
// Writing: a session built from a track through libisoburn, a finished image through libburn.
#include "Burnia.h"
#include "Engine.h"
#include "Log.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quenda::rec::engine {
namespace {

// Lets a unique_ptr release isoburn generation options; isoburn_igopt_destroy takes the address of
// a pointer, so it gets a local copy of the one passed in.
struct GenOptsDeleter
{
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

struct BurnWriteOptsDeleter
{
    void operator()(burn_write_opts *opts) const { burn_write_opts_free(opts); }
};

// Releases one reference per node, used for the root's former children that WriteIsoSession takes
// out of the tree.
struct NodeDeleter
{
    void operator()(IsoNode *node) const { iso_node_unref(node); }
};

// Walks the tree depth-first and maps each node's path to its node; with dirPath "" a root child
// "docs" becomes "/docs" and its child "a.txt" becomes "/docs/a.txt". The map holds no references,
// so its pointers stay valid only while the tree or someone else does. If a directory cannot be
// listed, the walk quietly skips it.
void CollectNodes(IsoDir *dir, const std::string &dirPath, std::map<std::string, IsoNode *> *nodes)
{
    IsoDirIter *iter = nullptr;
    if (iso_dir_get_children(dir, &iter) < 0)
        return;
    IsoNode *node = nullptr;
    // Any result other than 1, whether end of listing or error, ends the loop.
    while (iso_dir_iter_next(iter, &node) == 1) {
        std::string path = dirPath + "/" + iso_node_get_name(node);
        (*nodes)[path] = node;
        if (iso_node_get_type(node) == LIBISO_DIR)
            CollectNodes(reinterpret_cast<IsoDir *>(node), path, nodes);
    }
    iso_dir_iter_free(iter);
}

// An ImageStream as libburn's data source.
struct StreamSource
{
    // Not owned: the stream belongs to the caller of WriteStream.
    ImageStream *stream;
    // Set by StreamRead when the stream fails; WriteStream reports it after the burn, ahead of the
    // drive's own result.
    std::string error;
};

// Keeps reading until libburn's buffer is full, because one stream read may return fewer bytes. If
// a read of 32768 bytes yields 20000 and then 0, it returns 20000 as a short last chunk. A
// negative read copies the stream's error text and returns -1.
int StreamRead(burn::burn_source *source, unsigned char *buffer, int size)
{
    auto *data = static_cast<StreamSource *>(source->data);
    int filled = 0;
    while (filled < size) {
        ssize_t got = data->stream->read(buffer + filled, static_cast<size_t>(size - filled));
        if (got < 0) {
            data->error = data->stream->error();
            return -1;
        }
        if (got == 0)
            break;
        filled += static_cast<int>(got);
    }
    return filled;
}

// Gives libburn the stream's total size in bytes.
off_t StreamSize(burn::burn_source *source)
{
    return static_cast<off_t>(static_cast<StreamSource *>(source->data)->stream->size());
}

// Accepts whatever size libburn sets and changes nothing.
int StreamSetSize(burn::burn_source *, off_t)
{
    return 1;
}

// Nothing to free: the StreamSource lives on WriteStream's stack and the source does not own it.
void StreamFree(burn::burn_source *) {}

// Passes libburn's cancel request on to the stream.
int StreamCancel(burn::burn_source *source)
{
    static_cast<StreamSource *>(source->data)->stream->cancel();
    return 1;
}

} // namespace

// Loads the tree of the medium (or of the stamped session), replaces its content with the track's
// entries while letting old files be reused, prepares and writes a new session, then activates it.
// Returns NotAllowed when the chosen session is not the last one and Aborted on a user cancel or a
// refused overburn. Every other problem is logged as a stop message and returns Failed.
Outcome WriteIsoSession(const Recorder &recorder, const NeroIsoTrack &track, const CdStamp *stamp,
                        const WriteParams &params, Feedback &feedback, uint32_t capacityBlocks)
{
    Initialise();
    std::unique_lock lock(Lock());
    auto fail = [&](const std::string &text) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, text);
        return Outcome::Failed;
    };
    Drive drive;
    std::string error;
    std::string address = Address(recorder);
    bool isVirtual = recorder.kind == RecorderKind::Virtual;
    // Virtual recorders are acquired with flag 4, real ones with 0.
    if (!drive.Acquire(address, isVirtual ? 4 : 0, &error))
        return fail(error);
    burn_drive *d = drive.get();
    drive.SetEject(params.eject && !isVirtual);
    SetSpeed(d, params.speedKBs);
    // Closed media and anything other than blank or appendable are refused before anything is
    // read.
    burn_disc_status status = isoburn_disc_get_status(d);
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE)
        return fail("Der Datenträger kann nicht beschrieben werden (er ist abgeschlossen oder fehlt).");

    // Where the medium really ends, before a chosen older session moves libisoburn's view.
    int mediumEnd = 0;
    {
        int startLba = 0;
        // Taken before isoburn_set_msc1 can move libisoburn's idea of the next writable address.
        // On a blank medium or a failed query it stays 0, so the check below always passes.
        if (status == BURN_DISC_APPENDABLE && isoburn_disc_track_lba_nwa(d, nullptr, 0, &startLba, &mediumEnd) <= 0)
            mediumEnd = 0;
    }
    // Continuing an imported session: the stamp must match a session in the TOC by number and
    // start, and must come from the same drive address.
    if (stamp) {
        std::vector<SessionEntry> sessions = ReadToc(d);
        bool found = false;
        for (const SessionEntry &entry : sessions)
            found = found || (entry.number == stamp->sessionNumber && entry.start == stamp->sessionStart);
        if (!found || address != stamp->address)
            return fail("Der eingelegte Datenträger enthält die importierte Session nicht; die Session kann nicht "
                        "fortgesetzt werden.");
        std::string number = std::to_string(stamp->sessionNumber);
        // Address mode 1 tells libisoburn to take the string as a session number, so that
        // session's tree is the one loaded next.
        isoburn_set_msc1(d, 1, number.data(), 0);
    }
    std::string readProblems;
    ImagePtr imageRef = ReadMediumTree(d, &readProblems);
    if (!imageRef) {
        return fail("Das Dateisystem des Datenträgers kann nicht gelesen werden" +
                    (readProblems.empty() ? std::string(".") : ": " + readProblems));
    }
    IsoImage *image = imageRef.get();
    std::string volume = VolumeId(track.options.volumeName);
    iso_image_set_volume_id(image, volume.c_str());
    iso_image_set_application_id(image, "QUENDA");

    // The new session holds exactly the track's entries: old ones it refers to keep their
    // data where it is, everything else of the old tree is left out.
    std::map<std::string, IsoNode *> oldNodes;
    // Collected before the root is emptied, so BuildIsoTree can look up old files by path.
    CollectNodes(iso_image_get_root(image), "", &oldNodes);
    std::vector<std::unique_ptr<IsoNode, NodeDeleter>> detached;
    {
        // Children are gathered first and taken afterwards, so the directory is never changed
        // while its iterator is in use.
        std::vector<IsoNode *> top;
        IsoDirIter *iter = nullptr;
        iso_dir_get_children(iso_image_get_root(image), &iter);
        IsoNode *node = nullptr;
        while (iter && iso_dir_iter_next(iter, &node) == 1)
            top.push_back(node);
        iso_dir_iter_free(iter);
        for (IsoNode *child : top) {
            // iso_node_take unhooks the child from the root without freeing it, and detached now
            // owns that reference.
            iso_node_take(child);
            detached.emplace_back(child);
        }
    }
    auto sourceProblem = std::make_shared<SourceProblem>();
    // Old nodes are offered for reuse only when continuing a stamped session.
    bool built = BuildIsoTree(image, track, stamp ? &oldNodes : nullptr, sourceProblem, &error);
    // Entries the new tree took hold references of their own; the rest of the old tree goes.
    oldNodes.clear();
    detached.clear();
    if (!built)
        return fail(error);

    isoburn_imgen_opts *rawGen = nullptr;
    isoburn_igopt_new(&rawGen, 0);
    std::unique_ptr<isoburn_imgen_opts, GenOptsDeleter> gen(rawGen);
    // Level 3 allows files large enough to need several extents.
    isoburn_igopt_set_level(rawGen, 3);
    int extensions = isoburn_igopt_rockridge;
    if (track.options.joliet)
        extensions |= isoburn_igopt_joliet;
    isoburn_igopt_set_extensions(rawGen, extensions);
    // Deep folders stay where they are: Rock Ridge carries the tree (as in ConfigureIsoOptions).
    int relaxed = isoburn_igopt_dir_rec_mtime | isoburn_igopt_joliet_rec_mtime | isoburn_igopt_allow_deep_paths;
    if (track.options.joliet && track.options.relaxJoliet)
        relaxed |= isoburn_igopt_joliet_long_names | isoburn_igopt_joliet_longer_paths | isoburn_igopt_joliet_utf16;
    isoburn_igopt_set_relaxed(rawGen, relaxed);
    // A fifo of 16384 blocks of 2048 bytes, that is 32 MiB.
    isoburn_igopt_set_fifo_size(rawGen, 16384 * 2048);

    burn_disc *rawDisc = nullptr;
    if (isoburn_prepare_disc(d, &rawDisc, rawGen) <= 0 || !rawDisc) {
        std::string problems;
        DrainMessages(&problems);
        return fail("Die Session kann nicht vorbereitet werden" +
                    (problems.empty() ? std::string(".") : ": " + problems));
    }
    std::unique_ptr<burn_disc, DiscDeleter> disc(rawDisc);
    // True while a prepared write exists that must be cancelled with isoburn_cancel_prepared_write
    // if the function bails out.
    bool prepared = true;
    auto cancelPrepared = [&]() {
        if (prepared)
            isoburn_cancel_prepared_write(d, nullptr, 0);
        prepared = false;
    };

    int lba = 0;
    int nwa = 0;
    isoburn_disc_track_lba_nwa(d, nullptr, 0, &lba, &nwa);
    // An nwa below the medium's real end means an older session was chosen, e.g. end 50000 but nwa
    // 30000. The prepared write is cancelled, so nothing is written.
    if (nwa < mediumEnd) {
        cancelPrepared();
        {
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP,
                         "Nur die letzte Session des Datenträgers kann fortgesetzt werden; die gewählte "
                         "Session liegt vor einer späteren. Der Datenträger bleibt unverändert.");
        }
        return Outcome::NotAllowed;
    }
    // Clamped at 0 so a negative sector count cannot wrap when cast.
    uint64_t blocks = static_cast<uint64_t>(std::max(burn_disc_get_sectors(rawDisc), 0));
    // For a virtual recorder the room is capacity minus nwa, floored at 0: 359000 and 200000 give
    // 159000. A real drive reports free bytes, which are divided into 2048-byte blocks.
    uint64_t room = isVirtual ? (capacityBlocks > uint32_t(nwa) ? capacityBlocks - uint32_t(nwa) : 0)
                              : static_cast<uint64_t>(burn_disc_available_space(d, nullptr) / 2048);
    {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_INFO, "Neue Session: " + std::to_string(blocks) + " Blöcke ab Block " +
                                         std::to_string(nwa) + " (Ende " + std::to_string(mediumEnd) +
                                         "), frei: " + std::to_string(room) + " Blöcke.");
    }
    if (blocks > room) {
        int answer = 0;
        {
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_EXCLAMATION, "Die Daten passen nicht auf den Datenträger (" +
                                                    std::to_string(blocks) + " Blöcke, frei " + std::to_string(room) +
                                                    ").");
            answer = AskUser(DLG_OVERBURN, nullptr);
        }
        // Any answer other than DLG_RETURN_TRUE cancels the prepared write and ends the job.
        if (answer != DLG_RETURN_TRUE) {
            cancelPrepared();
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Der Brennvorgang wurde beendet: zu wenig Platz auf dem Datenträger.");
            return Outcome::Aborted;
        }
    }

    burn_write_opts *rawWo = burn_write_opts_new(d);
    std::unique_ptr<burn_write_opts, BurnWriteOptsDeleter> wo(rawWo);
    burn_write_opts_set_perform_opc(rawWo, 0);
    // The disc stays open for more sessions unless closeDisc is set or Overwritable(d) reports
    // true.
    burn_write_opts_set_multi(rawWo, params.closeDisc || Overwritable(d) ? 0 : 1);
    burn_write_opts_set_simulate(rawWo, params.simulate ? 1 : 0);
    burn_write_opts_set_underrun_proof(rawWo, params.underrunProtection ? 1 : 0);
    char reasons[BURN_REASONS_LEN] = {};
    // Picks a write type that fits disc and medium; when none fits, libburn's reasons text goes
    // into the message.
    if (burn_write_opts_auto_write_type(rawWo, rawDisc, reasons, 0) == BURN_WRITE_NONE) {
        cancelPrepared();
        return fail(std::string("Keine passende Schreibmethode für diesen Datenträger: ") + reasons);
    }
    SetSpeed(d, params.speedKBs);
    {
        Unlocked unlocked(lock);
        feedback.phase(params.simulate ? "Simulation läuft" : "Schreibe Daten");
        feedback.progress(0);
    }
    JobThread job;
    job.Start();
    isoburn_disc_write(rawWo, rawDisc);
    job.Started();
    // isoburn_disc_write has taken over the prepared write, so later returns must not cancel it.
    prepared = false;
    std::string problems;
    bool completed = Poll(d, feedback, lock, &problems);
    job.Finish(&problems);
    // Read right after the job ends, before any outcome is chosen.
    bool wroteWell = isoburn_drive_wrote_well(d) > 0;
    // Checks run in this order: user cancel, source read problem, drive result, changed sources.
    // Only a run that passes all of them activates the session.
    if (!completed) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Der Brennvorgang wurde vom Benutzer abgebrochen.");
        return Outcome::Aborted;
    }
    if (sourceProblem->Failed())
        return fail(sourceProblem->Message() + " Die geschriebene Session ist unvollständig und wird nicht verwendet.");
    if (!wroteWell)
        return fail("Der Schreibvorgang ist fehlgeschlagen" + (problems.empty() ? std::string(".") : ": " + problems));
    if (!SourcesUnchanged(track, &error))
        return fail(error + " Die geschriebene Session ist unvollständig und wird nicht verwendet.");
    // A simulation writes nothing real, so it neither activates the session nor syncs.
    if (!params.simulate) {
        // The new session becomes the one libisoburn will load only after activation. Failure
        // reasons are drained from the message queue.
        if (isoburn_activate_session(d) <= 0) {
            DrainMessages(&problems);
            return fail("Die neue Session kann nicht aktiviert werden: " + problems);
        }
        isoburn_sync_after_write(d, d, 0);
    }
    return Outcome::Ok;
}

// Burns a finished image from an ImageStream to a blank medium as one Mode 1 data track in one
// session. libburn pulls the bytes through the StreamSource callbacks above.
Outcome WriteStream(const Recorder &recorder, ImageStream &stream, const WriteParams &params, Feedback &feedback)
{
    Initialise();
    std::unique_lock lock(Lock());
    auto fail = [&](const std::string &text) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, text);
        return Outcome::Failed;
    };
    Drive drive;
    std::string error;
    if (!drive.Acquire(Address(recorder), 0, &error))
        return fail(error);
    burn_drive *d = drive.get();
    drive.SetEject(params.eject);
    burn_disc_status status = burn_disc_get_status(d);
    // Unlike WriteIsoSession, appendable media are refused too.
    if (status != BURN_DISC_BLANK)
        return fail("Ein Image kann nur auf einen leeren Datenträger geschrieben werden.");
    // Rounds up to whole blocks: 5000 bytes give 3 blocks.
    uint64_t blocks = (stream.size() + 2047) / 2048;
    uint64_t room = static_cast<uint64_t>(burn_disc_available_space(d, nullptr) / 2048);
    if (blocks > room) {
        int answer = 0;
        {
            Unlocked unlocked(lock);
            answer = AskUser(DLG_OVERBURN, nullptr);
        }
        if (answer != DLG_RETURN_TRUE) {
            Unlocked unlocked(lock);
            feedback.log(NERO_TEXT_STOP, "Der Brennvorgang wurde beendet: zu wenig Platz auf dem Datenträger.");
            return Outcome::Aborted;
        }
    }
    // Both data and source live on this stack frame; source.data points at data, so the disc must
    // be released before returning.
    StreamSource data{&stream, {}};
    burn::burn_source source{};
    source.refcount = 1;
    source.read = nullptr;
    source.get_size = StreamSize;
    source.set_size = StreamSetSize;
    source.free_data = StreamFree;
    source.data = &data;
    // Version 1 with read left null makes libburn use read_xt and cancel.
    source.version = 1;
    source.read_xt = StreamRead;
    source.cancel = StreamCancel;

    burn_disc *rawDisc = burn_disc_create();
    std::unique_ptr<burn_disc, DiscDeleter> disc(rawDisc);
    burn_session *session = burn_session_create();
    burn_track *track = burn_track_create();
    // Pad flag 1 lets libburn fill a short final sector of the image.
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    burn_track_set_source(track, &source);
    burn_session_add_track(session, track, BURN_POS_END);
    burn_disc_add_session(rawDisc, session, BURN_POS_END);
    // The session and disc hold their own references to track and session, so the local ones are
    // dropped here.
    burn_track_free(track);
    burn_session_free(session);

    burn_write_opts *rawWo = burn_write_opts_new(d);
    std::unique_ptr<burn_write_opts, BurnWriteOptsDeleter> wo(rawWo);
    burn_write_opts_set_perform_opc(rawWo, 0);
    burn_write_opts_set_multi(rawWo, params.closeDisc || Overwritable(d) ? 0 : 1);
    burn_write_opts_set_simulate(rawWo, params.simulate ? 1 : 0);
    burn_write_opts_set_underrun_proof(rawWo, params.underrunProtection ? 1 : 0);
    char reasons[BURN_REASONS_LEN] = {};
    if (burn_write_opts_auto_write_type(rawWo, rawDisc, reasons, 0) == BURN_WRITE_NONE)
        return fail(std::string("Keine passende Schreibmethode für diesen Datenträger: ") + reasons);
    SetSpeed(d, params.speedKBs);
    {
        Unlocked unlocked(lock);
        feedback.phase(params.simulate ? "Simulation läuft" : "Schreibe Image");
        feedback.progress(0);
    }
    JobThread job;
    job.Start();
    burn_disc_write(rawWo, rawDisc);
    job.Started();
    std::string problems;
    bool completed = Poll(d, feedback, lock, &problems);
    job.Finish(&problems);
    bool wroteWell = burn_drive_wrote_well(d) > 0;
    // Options and disc are released before any return, while the stack source they refer to still
    // exists.
    wo.reset();
    disc.reset(); // drops the track's reference to the source before it goes out of scope
    if (!completed) {
        Unlocked unlocked(lock);
        feedback.log(NERO_TEXT_STOP, "Der Brennvorgang wurde vom Benutzer abgebrochen.");
        return Outcome::Aborted;
    }
    // A stream error explains a failed write better than the drive's result, so it is reported
    // first.
    if (!data.error.empty())
        return fail(data.error);
    if (!wroteWell)
        return fail("Der Schreibvorgang ist fehlgeschlagen" + (problems.empty() ? std::string(".") : ": " + problems));
    return Outcome::Ok;
}

} // namespace quenda::rec::engine
