// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The burn job behind NeroBurn: its steps live in BurnJob.cpp, BurnJobMedium.cpp,
// BurnJobImageRecorder.cpp and BurnJobUdf.cpp. Only those files include this.

#include "BurnLib.h"
#include "Internal.h"
#include "Log.h"

#include <memory>
#include <string>

namespace quenda::rec {

using burnlib::Outcome;

class Job
{
public:
    Job(NeroDevice *device, DWORD flags, DWORD speed, NERO_PROGRESS *progress)
        : m_device(device), m_flags(flags), m_speed(speed), m_progress(progress)
    {
        m_feedback.progress = [this](int percent) { Progress(percent); };
        m_feedback.aborted = [this]() { return Aborted(); };
        m_feedback.log = [this](NERO_TEXT_TYPE type, const std::string &text) { AddLog(type, text); };
        m_feedback.phase = [this](const std::string &text) { Phase(text); };
    }

    NEROAPI_BURN_ERROR BurnTrack(const NERO_WRITE_CD &write);
    NEROAPI_BURN_ERROR BurnImage(const NERO_WRITE_IMAGE &write);

private:
    const Recorder &Target() const { return m_device->recorder; }

    // Lines the burnlib layer noted while it could not call back (see Log::Note) go out first.
    void FlushNotes()
    {
        for (const auto &[type, text] : Log::TakeNotes()) {
            if (m_progress && m_progress->npAddLogLineCallback)
                m_progress->npAddLogLineCallback(m_progress->npUserData, type, text.c_str());
        }
    }
    void Progress(int percent)
    {
        FlushNotes();
        if (m_progress && m_progress->npProgressCallback)
            m_progress->npProgressCallback(m_progress->npUserData, static_cast<DWORD>(percent));
    }
    bool Aborted()
    {
        bool stop =
            m_progress && m_progress->npAbortedCallback && m_progress->npAbortedCallback(m_progress->npUserData);
        return IdleWantsStop() || stop;
    }
    void AddLog(NERO_TEXT_TYPE type, const std::string &text)
    {
        FlushNotes();
        Log::Add(type, text);
        if (m_progress && m_progress->npAddLogLineCallback)
            m_progress->npAddLogLineCallback(m_progress->npUserData, type, text.c_str());
    }
    void Phase(const std::string &text)
    {
        FlushNotes();
        Log::Info(text);
        if (m_progress && m_progress->npSetPhaseCallback)
            m_progress->npSetPhaseCallback(m_progress->npUserData, text.c_str());
    }
    void MajorPhase(NERO_MAJOR_PHASE phase)
    {
        if (m_progress && m_progress->npSetMajorPhaseCallback)
            m_progress->npSetMajorPhaseCallback(m_progress->npUserData, phase, nullptr);
    }
    NEROAPI_BURN_ERROR Result(Outcome outcome)
    {
        switch (outcome) {
        case Outcome::Ok:
            return NEROAPI_BURN_OK;
        case Outcome::Aborted:
            return NEROAPI_BURN_USER_ABORT;
        case Outcome::NotAllowed:
            return NEROAPI_BURN_FUNCTION_NOT_ALLOWED;
        case Outcome::Failed:
            break;
        }
        return NEROAPI_BURN_FAILED;
    }
    NEROAPI_BURN_ERROR Fail(NEROAPI_BURN_ERROR result, const std::string &text)
    {
        AddLog(NERO_TEXT_STOP, text);
        return result;
    }
    NEROAPI_BURN_ERROR Done()
    {
        MajorPhase(NERO_PHASE_DONE_WRITE);
        Progress(100);
        Phase("Der Brennvorgang wurde erfolgreich beendet.");
        return NEROAPI_BURN_OK;
    }

    burnlib::WriteParams Params(bool simulate) const
    {
        burnlib::WriteParams params;
        params.simulate = simulate;
        params.closeDisc = (m_flags & NBF_CLOSE_SESSION) == 0;
        params.dao = (m_flags & NBF_DAO) != 0;
        params.underrunProtection = (m_flags & NBF_BUF_UNDERRUN_PROT) != 0;
        params.eject = (m_flags & NBF_DISABLE_EJECT) == 0;
        params.speedKBs = m_speed;
        params.bytesPerSecond = PaceRate();
        // libburn emulates a chosen speed on a virtual disc: only a paced recorder is held back.
        if (Target().kind == RecorderKind::Virtual)
            params.speedKBs = static_cast<DWORD>(params.bytesPerSecond / 1024);
        return params;
    }
    // What writes to a paced virtual recorder keep to (0: as fast as the machine can).
    uint64_t PaceRate() const { return Target().PaceBytesPerSecond(m_speed); }
    void NotePace()
    {
        if (const uint64_t rate = PaceRate())
            AddLog(NERO_TEXT_INFO,
                   "Der virtuelle Rekorder schreibt wie ein Laufwerk mit " + std::to_string(rate / 1000) + " kB/s.");
    }

    // How a burn uses the disc: a session behind the old ones, the continuation of the stamp's
    // session, or the whole disc from block 0 (UDF tracks without a stamp, images).
    enum class Placement
    {
        Append,
        Continue,
        Overwrite
    };

    bool WaitForDisc(NEROAPI_BURN_ERROR *result);
    // A whole image replaces a virtual disc's file: on a write-once kind only while it is blank.
    bool BlankForImage(const burnlib::MediumInfo &info, NEROAPI_BURN_ERROR *result);
    // After a real write on a write-once virtual disc: closes it when asked (always after a
    // whole image, which leaves no room for sessions).
    bool CloseWriteOnce(bool wholeImage, NEROAPI_BURN_ERROR *result);
    bool CheckMedium(burnlib::MediumInfo *info, Placement placement, DWORD wantedMedia, NEROAPI_BURN_ERROR *result);
    // What a non-empty disc means for this burn, said as it will be done.
    bool AcceptNonEmpty(const burnlib::MediumInfo &info, Placement placement, NEROAPI_BURN_ERROR *result);
    bool ImagePath(std::string *path);
    std::unique_ptr<ImageStream> MakeStream(const NeroIsoTrack &track, std::string *error, bool *notAllowed);
    // The next session of the UDF disc the stamp names (its newest session).
    std::unique_ptr<UdfSessionImage> MakeSession(const NeroIsoTrack &track, const CdStamp &stamp,
                                                 const burnlib::MediumInfo &info, NEROAPI_BURN_ERROR *result);
    NEROAPI_BURN_ERROR WriteImageFile(ImageStream &stream, const NeroIsoTrack *track, bool simulate, bool write);

    // The steps of a data track's burn.
    bool CheckTrack(const NeroIsoTrack &track, const CdStamp *stamp, NEROAPI_BURN_ERROR *result);
    NEROAPI_BURN_ERROR BurnToImageRecorder(const NeroIsoTrack &track, bool simulate, bool writeReal);
    // One pass (simulation or write) on a disc; false with *result when the burn ends here.
    bool WritePass(const NeroIsoTrack &track, const CdStamp *stamp, const burnlib::MediumInfo &info, bool simulation,
                   NEROAPI_BURN_ERROR *result);
    bool ContinueUdf(const NeroIsoTrack &track, const CdStamp &stamp, const burnlib::MediumInfo &info, bool simulation,
                     Outcome *outcome, NEROAPI_BURN_ERROR *result);
    bool WriteUdfImage(const NeroIsoTrack &track, const burnlib::MediumInfo &info, bool simulation, Outcome *outcome,
                       NEROAPI_BURN_ERROR *result);
    Outcome WriteIsoTrack(const NeroIsoTrack &track, const CdStamp *stamp, bool simulation);
    bool RoomFor(uint64_t endBlock, uint32_t capacityBlocks, NEROAPI_BURN_ERROR *result);
    // A write that failed on a blank virtual disc leaves it blank to everyone, this library included.
    void RestoreBlank(int64_t oldSize);
    NEROAPI_BURN_ERROR VerifyTrack(const NeroIsoTrack &track);

    NeroDevice *m_device;
    DWORD m_flags;
    DWORD m_speed;
    NERO_PROGRESS *m_progress;
    burnlib::Feedback m_feedback;
    Log::Collector m_collector;
};

} // namespace quenda::rec
