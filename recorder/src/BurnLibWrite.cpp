// SPDX-License-Identifier: GPL-2.0-or-later
// Writing: a session built from a track through libisoburn, a finished image through libburn.
#include "BurnLib.h"
#include "Burnia.h"
#include "DiscNames.h"
#include "Log.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace quenda::rec::burnlib {

using namespace ::burn; // libburn's C interface, which C++ sees inside this namespace
namespace {

struct BurnWriteOptsDeleter
{
    void operator()(burn_write_opts *opts) const { burn_write_opts_free(opts); }
};

// An ImageStream as libburn's data source.
struct StreamSource
{
    ImageStream *stream;
    std::string error;
};

int StreamRead(burn::burn_source *source, unsigned char *buffer, int size)
{
    auto *data = static_cast<StreamSource *>(source->data);
    int filled = 0;
    while (filled < size) {
        ssize_t got = data->stream->Read(buffer + filled, static_cast<size_t>(size - filled));
        if (got < 0) {
            data->error = data->stream->Error();
            return -1;
        }
        if (got == 0)
            break;
        filled += static_cast<int>(got);
    }
    return filled;
}

off_t StreamSize(burn::burn_source *source)
{
    return static_cast<off_t>(static_cast<StreamSource *>(source->data)->stream->Size());
}

int StreamSetSize(burn::burn_source *, off_t)
{
    return 1;
}

void StreamFree(burn::burn_source *) {}

int StreamCancel(burn::burn_source *source)
{
    static_cast<StreamSource *>(source->data)->stream->Cancel();
    return 1;
}

// Write options shared by sessions and images; null with *reasons when no write type fits.
std::unique_ptr<burn_write_opts, BurnWriteOptsDeleter> MakeWriteOpts(burn_drive *d, burn_disc *disc,
                                                                     const WriteParams &params, std::string *reasons)
{
    std::unique_ptr<burn_write_opts, BurnWriteOptsDeleter> wo(burn_write_opts_new(d));
    burn_write_opts_set_perform_opc(wo.get(), 0);
    burn_write_opts_set_multi(wo.get(), params.closeDisc || Overwritable(d) ? 0 : 1);
    burn_write_opts_set_simulate(wo.get(), params.simulate ? 1 : 0);
    burn_write_opts_set_underrun_proof(wo.get(), params.underrunProtection ? 1 : 0);
    char text[BURN_REASONS_LEN] = {};
    if (burn_write_opts_auto_write_type(wo.get(), disc, text, 0) == BURN_WRITE_NONE) {
        *reasons = text;
        return nullptr;
    }
    return wo;
}

// Starts a write job, polls it until the drive is idle and collects what the libraries said.
// Returns false when the caller stopped it.
template <typename Start> bool RunWriteJob(DriveContext &context, Start start, std::string *problems)
{
    JobThread job;
    job.Start();
    start();
    job.Started();
    bool completed = Poll(context.Get(), context.Callbacks(), context.lock, problems);
    job.Finish(problems);
    return completed;
}

// ---- An ISO 9660 session through libisoburn, in its steps.

// Where the medium really ends, before a chosen older session moves libisoburn's view.
int MediumEnd(burn_drive *d, burn_disc_status status)
{
    int startLba = 0;
    int end = 0;
    if (status == BURN_DISC_APPENDABLE && isoburn_disc_track_lba_nwa(d, nullptr, 0, &startLba, &end) > 0)
        return end;
    return 0;
}

const char *const kNotNewest = "Nur die letzte Session des Datenträgers kann fortgesetzt werden; die gewählte "
                               "Session liegt vor einer späteren (auch wenn seit dem Einlesen eine weitere "
                               "geschrieben wurde). Der Datenträger bleibt unverändert.";

// Makes the stamp's session the one libisoburn builds on; false when the disc lacks it. *newest:
// it is still the disc's last session (another writer may have appended since the import).
bool SelectStampSession(burn_drive *d, const std::string &address, const CdStamp &stamp, bool *newest)
{
    const std::vector<SessionEntry> sessions = ReadToc(d);
    auto same = [&](const SessionEntry &entry) {
        return entry.number == stamp.sessionNumber && entry.start == stamp.sessionStart;
    };
    *newest = !sessions.empty() && same(sessions.back());
    if (std::none_of(sessions.begin(), sessions.end(), same) || address != stamp.address)
        return false;
    std::string number = std::to_string(stamp.sessionNumber);
    isoburn_set_msc1(d, 1, number.data(), 0);
    return true;
}

// A disc prepared by isoburn_prepare_disc; the preparation is cancelled unless it was written.
class PreparedSession
{
public:
    PreparedSession(burn_drive *d, burn_disc *disc) : m_drive(d), m_disc(disc) {}
    ~PreparedSession() { Cancel(); }
    PreparedSession(const PreparedSession &) = delete;
    PreparedSession &operator=(const PreparedSession &) = delete;
    burn_disc *Disc() const { return m_disc.get(); }
    void Cancel()
    {
        if (m_pending)
            isoburn_cancel_prepared_write(m_drive, nullptr, 0);
        m_pending = false;
    }
    void Written() { m_pending = false; }

private:
    burn_drive *m_drive;
    std::unique_ptr<burn_disc, DiscDeleter> m_disc;
    bool m_pending = true;
};

// The room the new session has: up to the virtual disc's size, or what the drive reports.
uint64_t SessionRoom(burn_drive *d, bool isVirtual, uint32_t capacityBlocks, int nwa)
{
    if (isVirtual)
        return capacityBlocks > uint32_t(nwa) ? capacityBlocks - uint32_t(nwa) : 0;
    return static_cast<uint64_t>(burn_disc_available_space(d, nullptr) / 2048);
}

// After the write: the first failure in the order the user can act on it; activates the
// session when everything went well.
Outcome FinishSession(DriveContext &context, const NeroIsoTrack &track, const WriteParams &params,
                      const SourceProblem &sourceProblem, bool wroteWell, std::string problems)
{
    const std::string unusable = " Die geschriebene Session ist unvollständig und wird nicht verwendet.";
    std::string error;
    if (sourceProblem.Failed())
        return context.Fail(sourceProblem.Message() + unusable);
    if (!wroteWell)
        return context.Fail(WithProblems("Der Schreibvorgang ist fehlgeschlagen", problems));
    if (!SourcesUnchanged(track, &error))
        return context.Fail(error + unusable);
    if (params.simulate)
        return Outcome::Ok;
    burn_drive *d = context.Get();
    if (isoburn_activate_session(d) <= 0) {
        DrainMessages(&problems);
        return context.Fail("Die neue Session kann nicht aktiviert werden: " + problems);
    }
    isoburn_sync_after_write(d, d, 0);
    return Outcome::Ok;
}

} // namespace

// The new session holds exactly the track's entries: old ones it refers to keep their data
// where it is, everything else of the old tree is left out.
bool BuildSessionTree(IsoImage *image, const NeroIsoTrack &track, bool continuing,
                      const std::shared_ptr<SourceProblem> &sourceProblem, std::string *error)
{
    std::string volume = VolumeId(track.options.volumeName);
    iso_image_set_volume_id(image, volume.c_str());
    iso_image_set_application_id(image, "QUENDA");
    OldIsoTree old = DetachOldTree(image);
    return BuildIsoTree(image, track, continuing ? &old.nodes : nullptr, sourceProblem, error);
}

GenOptsPtr SessionOptions(const TrackOptions &options)
{
    isoburn_imgen_opts *raw = nullptr;
    isoburn_igopt_new(&raw, 0);
    GenOptsPtr gen(raw);
    isoburn_igopt_set_level(raw, 3);
    int extensions = isoburn_igopt_rockridge;
    if (options.joliet)
        extensions |= isoburn_igopt_joliet;
    isoburn_igopt_set_extensions(raw, extensions);
    // Deep folders stay where they are: Rock Ridge carries the tree (as in ConfigureIsoOptions).
    int relaxed = isoburn_igopt_dir_rec_mtime | isoburn_igopt_joliet_rec_mtime | isoburn_igopt_allow_deep_paths;
    if (options.joliet && options.relaxJoliet)
        relaxed |= isoburn_igopt_joliet_long_names | isoburn_igopt_joliet_longer_paths | isoburn_igopt_joliet_utf16;
    isoburn_igopt_set_relaxed(raw, relaxed);
    isoburn_igopt_set_fifo_size(raw, 16384 * 2048);
    return gen;
}

Outcome WriteIsoSession(const Recorder &recorder, const NeroIsoTrack &track, const CdStamp *stamp,
                        const WriteParams &params, Feedback &feedback, uint32_t capacityBlocks)
{
    // A paced write is held back in libisofs's writer thread, which a stop must reach at once:
    // libburn's cancel waits for that writer.
    auto sourceProblem = std::make_shared<SourceProblem>();
    sourceProblem->SetPace(params.bytesPerSecond); // libburn does not hold a file's writes to a speed
    Feedback watched = feedback;
    watched.aborted = [&feedback, sourceProblem] {
        const bool stop = feedback.aborted && feedback.aborted();
        if (stop)
            sourceProblem->Cancel();
        return stop;
    };
    DriveContext context(watched);
    std::string address = Address(recorder);
    bool isVirtual = recorder.kind == RecorderKind::Virtual;
    if (!context.Acquire(address, isVirtual ? 4 : 0))
        return Outcome::Failed;
    burn_drive *d = context.Get();
    context.drive.SetEject(params.eject && !isVirtual);
    SetSpeed(d, params.speedKBs);
    burn_disc_status status = isoburn_disc_get_status(d);
    if (status != BURN_DISC_BLANK && status != BURN_DISC_APPENDABLE)
        return context.Fail("Der Datenträger kann nicht beschrieben werden (er ist abgeschlossen oder fehlt).");
    const int mediumEnd = MediumEnd(d, status);
    bool newest = false;
    if (stamp && !SelectStampSession(d, address, *stamp, &newest))
        return context.Fail("Der eingelegte Datenträger enthält die importierte Session nicht; die Session kann "
                            "nicht fortgesetzt werden.");
    // Built on an older session, the new one would hide every later session's files.
    if (stamp && !newest)
        return context.Fail(kNotNewest, Outcome::NotAllowed);

    std::string problems;
    ImagePtr image = ReadMediumTree(d, &problems);
    if (!image)
        return context.Fail(WithProblems("Das Dateisystem des Datenträgers kann nicht gelesen werden", problems));
    std::string error;
    if (!BuildSessionTree(image.get(), track, stamp != nullptr, sourceProblem, &error))
        return context.Fail(error);

    auto gen = SessionOptions(track.options);
    burn_disc *rawDisc = nullptr;
    if (isoburn_prepare_disc(d, &rawDisc, gen.get()) <= 0 || !rawDisc) {
        DrainMessages(&problems);
        return context.Fail(WithProblems("Die Session kann nicht vorbereitet werden", problems));
    }
    PreparedSession prepared(d, rawDisc);

    int lba = 0;
    int nwa = 0;
    isoburn_disc_track_lba_nwa(d, nullptr, 0, &lba, &nwa);
    if (nwa < mediumEnd)
        return context.Fail(kNotNewest, Outcome::NotAllowed);
    uint64_t blocks = static_cast<uint64_t>(std::max(burn_disc_get_sectors(rawDisc), 0));
    uint64_t room = SessionRoom(d, isVirtual, capacityBlocks, nwa);
    context.Log(NERO_TEXT_INFO, "Neue Session: " + std::to_string(blocks) + " Blöcke ab Block " + std::to_string(nwa) +
                                    " (Ende " + std::to_string(mediumEnd) + "), frei: " + std::to_string(room) +
                                    " Blöcke.");
    if (blocks > room) {
        context.Log(NERO_TEXT_EXCLAMATION, "Die Daten passen nicht auf den Datenträger (" + std::to_string(blocks) +
                                               " Blöcke, frei " + std::to_string(room) + ").");
        if (!context.AcceptOverburn())
            return Outcome::Aborted;
    }

    std::string reasons;
    auto wo = MakeWriteOpts(d, rawDisc, params, &reasons);
    if (!wo)
        return context.Fail("Keine passende Schreibmethode für diesen Datenträger: " + reasons);
    SetSpeed(d, params.speedKBs);
    context.Phase(params.simulate ? "Simulation läuft" : "Schreibe Daten");
    bool completed = RunWriteJob(
        context,
        [&]() {
            isoburn_disc_write(wo.get(), rawDisc);
            prepared.Written();
        },
        &problems);
    bool wroteWell = isoburn_drive_wrote_well(d) > 0;
    if (!completed)
        return context.Fail("Der Brennvorgang wurde vom Benutzer abgebrochen.", Outcome::Aborted);
    return FinishSession(context, track, params, *sourceProblem, wroteWell, problems);
}

namespace {

// One track in one session: an image on a blank disc, or (appendAt) a session that must begin at
// the next writable address of an appendable disc.
Outcome WriteTrack(const Recorder &recorder, ImageStream &stream, const WriteParams &params, Feedback &feedback,
                   const uint32_t *appendAt)
{
    DriveContext context(feedback);
    if (!context.Acquire(Address(recorder), 0))
        return Outcome::Failed;
    burn_drive *d = context.Get();
    context.drive.SetEject(params.eject);
    burn_disc_status status = burn_disc_get_status(d);
    if (!appendAt && status != BURN_DISC_BLANK)
        return context.Fail("Ein Image kann nur auf einen leeren Datenträger geschrieben werden.");
    if (appendAt && status != BURN_DISC_APPENDABLE)
        return context.Fail("Der Datenträger nimmt keine weitere Session auf. Der Datenträger bleibt unverändert.");
    uint64_t blocks = (stream.Size() + 2047) / 2048;
    uint64_t room = static_cast<uint64_t>(burn_disc_available_space(d, nullptr) / 2048);
    if (blocks > room && !context.AcceptOverburn())
        return Outcome::Aborted;
    StreamSource data{&stream, {}};
    burn::burn_source source{};
    source.refcount = 1;
    source.read = nullptr;
    source.get_size = StreamSize;
    source.set_size = StreamSetSize;
    source.free_data = StreamFree;
    source.data = &data;
    source.version = 1;
    source.read_xt = StreamRead;
    source.cancel = StreamCancel;

    std::unique_ptr<burn_disc, DiscDeleter> disc(burn_disc_create());
    burn_session *session = burn_session_create();
    burn_track *track = burn_track_create();
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    burn_track_set_source(track, &source);
    burn_session_add_track(session, track, BURN_POS_END);
    burn_disc_add_session(disc.get(), session, BURN_POS_END);
    burn_track_free(track);
    burn_session_free(session);

    std::string reasons;
    auto wo = MakeWriteOpts(d, disc.get(), params, &reasons);
    if (!wo)
        return context.Fail("Keine passende Schreibmethode für diesen Datenträger: " + reasons);
    if (appendAt) {
        // The session's descriptors name absolute sectors: it fits only where it was laid out.
        int lba = 0;
        int nwa = 0;
        if (burn_disc_track_lba_nwa(d, wo.get(), 0, &lba, &nwa) <= 0 || nwa != int(*appendAt)) {
            std::string problems;
            DrainMessages(&problems);
            return context.Fail(WithProblems("Die neue Session ist für Block " + std::to_string(*appendAt) +
                                                 " angelegt, das Laufwerk schreibt aber bei Block " +
                                                 std::to_string(nwa) + " weiter. Der Datenträger bleibt unverändert",
                                             problems));
        }
    }
    SetSpeed(d, params.speedKBs);
    context.Phase(params.simulate ? "Simulation läuft" : appendAt ? "Schreibe Daten" : "Schreibe Image");
    std::string problems;
    bool completed = RunWriteJob(
        context, [&]() { burn_disc_write(wo.get(), disc.get()); }, &problems);
    bool wroteWell = burn_drive_wrote_well(d) > 0;
    wo.reset();
    disc.reset(); // drops the track's reference to the source before it goes out of scope
    if (!completed)
        return context.Fail("Der Brennvorgang wurde vom Benutzer abgebrochen.", Outcome::Aborted);
    if (!data.error.empty())
        return context.Fail(data.error);
    if (!wroteWell)
        return context.Fail(WithProblems("Der Schreibvorgang ist fehlgeschlagen", problems));
    return Outcome::Ok;
}

} // namespace

Outcome WriteStream(const Recorder &recorder, ImageStream &stream, const WriteParams &params, Feedback &feedback)
{
    return WriteTrack(recorder, stream, params, feedback, nullptr);
}

Outcome AppendStream(const Recorder &recorder, ImageStream &stream, uint32_t start, const WriteParams &params,
                     Feedback &feedback)
{
    return WriteTrack(recorder, stream, params, feedback, &start);
}

} // namespace quenda::rec::burnlib
