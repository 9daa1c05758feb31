// SPDX-License-Identifier: GPL-2.0-or-later
// The burn job behind NeroBurn: a data track or an image file, from the checks to the verification.
#include "BurnJob.h"

#include "BurnJobPrivate.h"
#include "BurnLib.h"
#include "DeepStack.h"
#include "Drives.h"
#include "ImageFile.h"
#include "Log.h"
#include "RecorderLock.h"

#include <cstring>
#include <sys/stat.h>

namespace quenda::rec {

namespace {
// A stop that comes before the write (during the wait for a disc, a question or an erase).
constexpr const char *kStoppedBeforeWrite =
    "Der Brennvorgang wurde vor dem Schreiben abgebrochen; der Datenträger bleibt unverändert.";
} // namespace

// Rejects a track that cannot continue the session in stamp. A UDF disc continues only with a UDF
// track and an ISO disc never becomes UDF. For UDF discs, the ISO bridge must also match the
// track's iso option. Imported items need a stamp to refer to. Each rejection goes through Fail,
// stores the code in *result and returns false.
bool Job::CheckTrack(const NeroIsoTrack &track, const CdStamp *stamp, NEROAPI_BURN_ERROR *result)
{
    const char *unchanged = " Der Datenträger bleibt unverändert.";
    if (stamp && stamp->udf != track.options.udf) {
        *result = Fail(NEROAPI_BURN_FUNCTION_NOT_ALLOWED,
                       std::string(stamp->udf ? "Ein UDF-Datenträger lässt sich nur mit einer UDF-Zusammenstellung "
                                                "fortsetzen."
                                              : "Ein ISO-9660-Datenträger lässt sich nicht als UDF-Datenträger "
                                                "fortsetzen.") +
                           unchanged);
        return false;
    }
    if (stamp && stamp->udf && stamp->bridge != track.options.iso) {
        *result = Fail(NEROAPI_BURN_FUNCTION_NOT_ALLOWED,
                       std::string(stamp->bridge ? "Ein UDF/ISO-Datenträger lässt sich nur als UDF/ISO-Datenträger "
                                                   "fortsetzen."
                                                 : "Ein reiner UDF-Datenträger lässt sich nicht als "
                                                   "UDF/ISO-Datenträger fortsetzen.") +
                           unchanged);
        return false;
    }
    if (track.hasImported && !stamp) {
        *result = Fail(NEROAPI_BURN_FAILED, "Die Zusammenstellung enthält importierte Dateien, aber keine Session, "
                                            "auf die sie sich beziehen.");
        return false;
    }
    return true;
}

// With a session stamp, the ISO path writes a continuation; without one, a new session. Both go
// through burnlib::WriteIsoSession with Params(simulation) and the virtual capacity. Only a
// simulation on a virtual recorder takes the branch below.
Outcome Job::WriteIsoTrack(const NeroIsoTrack &track, const CdStamp *stamp, bool simulation)
{
    if (Target().kind == RecorderKind::Virtual && simulation) {
        // A simulated write must not touch the virtual disc: build the image and discard it.
        std::string error;
        std::unique_ptr<ImageStream> stream = burnlib::CreateIsoImage(track, &error);
        if (!stream) {
            AddLog(NERO_TEXT_STOP, error);
            return Outcome::Failed;
        }
        Phase("Simulation läuft");
        // A null target path makes WriteStreamToFile read the stream without writing it. PaceRate
        // keeps the simulation at the chosen speed.
        return WriteStreamToFile(*stream, nullptr, m_feedback, PaceRate());
    }
    return burnlib::WriteIsoSession(Target(), track, stamp, Params(simulation), m_feedback, Target().VirtualBlocks());
}

// Runs one pass, simulated or real, and returns false with *result set on any failure. BurnTrack
// calls it at most twice: simulation first, then the real write.
bool Job::WritePass(const NeroIsoTrack &track, const CdStamp *stamp, const burnlib::MediumInfo &info, bool simulation,
                    NEROAPI_BURN_ERROR *result)
{
    if (Aborted()) {
        *result = Fail(NEROAPI_BURN_USER_ABORT, kStoppedBeforeWrite);
        return false;
    }
    bool isVirtual = Target().kind == RecorderKind::Virtual;
    struct stat st
    {};
    // Records the size of a blank virtual disc file so that a failed real write can be undone by
    // RestoreBlank. The value is -1 when the target is not virtual, the disc is not blank, or stat
    // fails. In that case nothing is restored.
    const int64_t blankSize =
        isVirtual && info.blank && stat(Target().path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
    // Until the write has ended, a killed process leaves the area written on a write-once disc.
    VirtualWriteMark mark;
    std::string error;
    // The mark is only started for a real write on a virtual disc, and it lives until this pass
    // returns.
    if (!simulation && isVirtual && !mark.Begin(Target(), &error)) {
        *result = Fail(NEROAPI_BURN_FAILED, error);
        return false;
    }
    Outcome outcome = Outcome::Ok;
    // UDF with a stamp appends to the existing UDF volume, UDF without one writes a whole UDF
    // image, and everything else is an ISO session.
    if (track.options.udf && stamp) {
        if (!ContinueUdf(track, *stamp, info, simulation, &outcome, result))
            return false;
    } else if (track.options.udf) {
        if (!WriteUdfImage(track, info, simulation, &outcome, result))
            return false;
    } else {
        outcome = WriteIsoTrack(track, stamp, simulation);
    }
    // A failed pass on a blank virtual disc puts the file back to its blank size. A simulation
    // never touched it, so nothing is restored then.
    if (outcome != Outcome::Ok) {
        if (!simulation && blankSize >= 0)
            RestoreBlank(blankSize);
        *result = Result(outcome);
        return false;
    }
    AddLog(NERO_TEXT_INFO, simulation ? "Die Simulation war erfolgreich." : "Die Daten wurden geschrieben.");
    // UDF discs take further sessions like ISO ones: closed only when asked.
    return simulation || !isVirtual || CloseWriteOnce(false, result);
}

// When both are requested, UDF is checked first, and the ISO check only runs if UDF passed. A
// track with neither option yields NEROAPI_BURN_OK.
NEROAPI_BURN_ERROR Job::VerifyTrack(const NeroIsoTrack &track)
{
    MajorPhase(NERO_PHASE_VERIFY_COMPILATION);
    Phase("Überprüfe die geschriebenen Daten");
    Outcome verified = Outcome::Ok;
    if (track.options.udf)
        verified = burnlib::VerifyUdf(&Target(), std::string(), track, m_feedback);
    if (verified == Outcome::Ok && track.options.iso)
        verified = burnlib::VerifySession(Target(), track, m_feedback);
    return Result(verified);
}

NEROAPI_BURN_ERROR Job::BurnTrack(const NERO_WRITE_CD &write)
{
    const NeroIsoTrack *track = write.nwcdIsoTrack;
    auto *stamp = static_cast<const CdStamp *>(write.nwcdpCDStamp);
    NEROAPI_BURN_ERROR result = NEROAPI_BURN_OK;
    if (!track)
        return Fail(NEROAPI_BURN_UNKNOWN_CD_FORMAT, "Die Zusammenstellung enthält keine Datenspur.");
    // A stamp whose magic differs from a freshly built CdStamp's is refused before any of its
    // other fields are read.
    if (stamp && stamp->magic != CdStamp{}.magic)
        return Fail(NEROAPI_BURN_FAILED, "Die Angaben zur fortzusetzenden Session sind ungültig.");
    bool simulate = (m_flags & NBF_SIMULATE) != 0;
    bool writeReal = (m_flags & NBF_WRITE) != 0;
    // With neither NBF_SIMULATE nor NBF_WRITE, the call succeeds without touching the drive.
    if (!simulate && !writeReal) {
        AddLog(NERO_TEXT_INFO, "Weder Simulation noch Schreiben wurde gewählt; es gibt nichts zu tun.");
        return NEROAPI_BURN_OK;
    }
    MajorPhase(NERO_PHASE_START_WRITE);
    Phase("Der Brennvorgang beginnt (" + Target().name + ")");
    NotePace();
    if (!CheckTrack(*track, stamp, &result))
        return result;
    // The image recorder needs no lock, disc or medium check, and cannot continue a session.
    if (Target().kind == RecorderKind::Image) {
        if (stamp)
            return Fail(NEROAPI_BURN_FUNCTION_NOT_ALLOWED, "Der Image Recorder kann keine Session fortsetzen.");
        return BurnToImageRecorder(*track, simulate, writeReal);
    }

    // From the first look at the disc to the verification: the checks below hold only while no
    // other process writes, and a continued session must still be the disc's newest.
    RecorderLock lock;
    std::string busy;
    if (!lock.Acquire(Target(), &busy))
        return Fail(NEROAPI_BURN_DRIVE_NOT_ALLOWED, busy);
    if (!WaitForDisc(&result))
        return result;
    // A stamp means Continue, a UDF track without one means Overwrite, and an ISO track without
    // one means Append.
    Placement placement = stamp ? Placement::Continue : track->options.udf ? Placement::Overwrite : Placement::Append;
    burnlib::MediumInfo info;
    // The rewritable bit is stripped from the requested type. For example,
    // MEDIA_CD|MEDIA_REWRITABLE (0x10001) is checked as MEDIA_CD (0x00001).
    if (!CheckMedium(&info, placement, write.nwcdMediaType & ~static_cast<DWORD>(MEDIA_REWRITABLE), &result))
        return result;
    if (track->options.mode2)
        AddLog(NERO_TEXT_INFO, "Mode 2/XA: die Daten werden in 2048-Byte-Blöcken (Form 1) geschrieben.");
    // With both flags set, the real write only starts after the simulation succeeded.
    if (simulate && !WritePass(*track, stamp, info, true, &result))
        return result;
    if (writeReal && !WritePass(*track, stamp, info, false, &result))
        return result;
    // Verification follows only a real write that asked for NBF_VERIFY.
    if (writeReal && (m_flags & NBF_VERIFY) && (result = VerifyTrack(*track)) != NEROAPI_BURN_OK)
        return result;
    return Done();
}

NEROAPI_BURN_ERROR Job::BurnImage(const NERO_WRITE_IMAGE &write)
{
    // The long name wins when set. strnlen bounds the read to NERO_IMAGE_PATH_MAX, or to the
    // 256-byte array when the array is used. A fixed name without a terminator therefore still
    // yields at most 256 characters.
    const char *name = write.nwiLongImageFileName ? write.nwiLongImageFileName : write.nwiImageFileName;
    std::string path(name,
                     strnlen(name, write.nwiLongImageFileName ? NERO_IMAGE_PATH_MAX : sizeof write.nwiImageFileName));
    if (path.empty())
        return Fail(NEROAPI_BURN_FAILED, "Es wurde keine Image-Datei angegeben.");
    MajorPhase(NERO_PHASE_START_WRITE);
    Phase("Brenne die Image-Datei \"" + path + "\" (" + Target().name + ")");
    NotePace();
    std::string error;
    std::unique_ptr<ImageStream> stream = OpenImageFile(path, &error);
    if (!stream)
        return Fail(NEROAPI_BURN_FAILED, error);
    bool simulate = (m_flags & NBF_SIMULATE) != 0;
    // Unlike BurnTrack, flags without NBF_SIMULATE always write for real, so flags 0 write too.
    // Only NBF_SIMULATE without NBF_WRITE makes a pure simulation.
    bool writeReal = (m_flags & NBF_WRITE) != 0 || !simulate;
    if (Target().kind == RecorderKind::Image)
        return WriteImageFile(*stream, nullptr, simulate && !writeReal, writeReal);

    RecorderLock lock;
    if (!lock.Acquire(Target(), &error))
        return Fail(NEROAPI_BURN_DRIVE_NOT_ALLOWED, error);
    NEROAPI_BURN_ERROR result = NEROAPI_BURN_OK;
    if (!WaitForDisc(&result))
        return result;
    burnlib::MediumInfo info;
    if (!CheckMedium(&info, Placement::Overwrite, write.nwiMediaType & ~static_cast<DWORD>(MEDIA_REWRITABLE), &result))
        return result;
    // This is the last point where a stop leaves the disc untouched.
    if (Aborted())
        return Fail(NEROAPI_BURN_USER_ABORT, kStoppedBeforeWrite);
    Outcome outcome;
    if (Target().kind == RecorderKind::Virtual) {
        // A real write to a virtual disc first blanks it through BlankForImage.
        if (writeReal && !BlankForImage(info, &result))
            return result;
        // Image bytes are counted in 2048-byte blocks. A 10 MiB image is 5120 blocks. When that
        // exceeds the virtual capacity, the user is asked, and any answer but DLG_RETURN_TRUE
        // stops the burn.
        if (stream->Size() / 2048 > Target().VirtualBlocks() && AskUser(DLG_OVERBURN, nullptr) != DLG_RETURN_TRUE)
            return Fail(NEROAPI_BURN_USER_ABORT, "Der Brennvorgang wurde beendet: zu wenig Platz auf dem Datenträger.");
        Phase(simulate && !writeReal ? "Simulation läuft" : "Schreibe Image");
        VirtualWriteMark mark;
        if (writeReal && !mark.Begin(Target(), &error))
            return Fail(NEROAPI_BURN_FAILED, error);
        // A pure simulation passes a null path, so the image is read at PaceRate but not written.
        outcome = WriteStreamToFile(*stream, simulate && !writeReal ? nullptr : &Target().path, m_feedback, PaceRate());
        // CloseWriteOnce runs only after a successful real write; its argument is true here, while
        // WritePass passes false.
        if (outcome == Outcome::Ok && writeReal && !CloseWriteOnce(true, &result))
            return result;
    } else {
        outcome = burnlib::WriteStream(Target(), *stream, Params(simulate && !writeReal), m_feedback);
    }
    if (outcome != Outcome::Ok)
        return Result(outcome);
    if ((m_flags & NBF_VERIFY) && writeReal) {
        MajorPhase(NERO_PHASE_VERIFY_COMPILATION);
        Phase("Überprüfe die geschriebenen Daten");
        // The image file is opened again, and this second stream is compared against what the
        // target now holds.
        std::unique_ptr<ImageStream> source = OpenImageFile(path, &error);
        if (!source)
            return Fail(NEROAPI_BURN_FAILED, error);
        Outcome verified = burnlib::VerifyAgainstStream(Target(), *source, m_feedback);
        if (verified != Outcome::Ok)
            return Result(verified);
    }
    return Done();
}

// Builds a Job from the arguments and dispatches on format. description must point to the record
// that belongs to the format: NERO_WRITE_CD for a data track, NERO_WRITE_IMAGE for an image.
NEROAPI_BURN_ERROR RunBurn(NeroDevice *device, NERO_CD_FORMAT format, const void *description, DWORD flags,
                           DWORD speedKBs, NERO_PROGRESS *progress)
{
    Job job(device, flags, speedKBs, progress);
    switch (format) {
    case NERO_ISO_AUDIO_MEDIA: {
        const auto &write = *static_cast<const NERO_WRITE_CD *>(description);
        // The track burn runs on a stack sized from the item tree's depth, with depth 0 when there
        // is no track. result starts as NEROAPI_BURN_FAILED, and that is what is returned if the
        // lambda never assigns it.
        const size_t depth = write.nwcdIsoTrack ? TreeDepth(write.nwcdIsoTrack->root) : 0;
        NEROAPI_BURN_ERROR result = NEROAPI_BURN_FAILED;
        RunOnDeepStack([&] { result = job.BurnTrack(write); }, WriterStackFor(depth));
        return result;
    }
    case NERO_BURN_IMAGE_MEDIA:
        return job.BurnImage(*static_cast<const NERO_WRITE_IMAGE *>(description));
    // Every other format is logged and refused without touching the drive.
    default:
        Log::Error("Dieses Format (" + std::to_string(static_cast<int>(format)) + ") kann nicht gebrannt werden.");
        return NEROAPI_BURN_UNKNOWN_CD_FORMAT;
    }
}

} // namespace quenda::rec
