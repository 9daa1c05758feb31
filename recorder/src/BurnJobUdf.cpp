// SPDX-License-Identifier: GPL-2.0-or-later
// The burn job's UDF writes: a UDF disc from block 0, and a new session of a UDF disc.
#include "BurnJobPrivate.h"
#include "BurnLib.h"
#include "ImageFile.h"
#include "UdfImage.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace quenda::rec {

std::unique_ptr<UdfSessionImage> Job::MakeSession(const NeroIsoTrack &track, const CdStamp &stamp,
                                                  const burnlib::MediumInfo &info, NEROAPI_BURN_ERROR *result)
{
    auto same = [&](const burnlib::SessionEntry &session) {
        return session.start == stamp.sessionStart && session.udfVds == stamp.udfVds;
    };
    if (!info.udf || stamp.address != burnlib::Address(Target()) ||
        std::none_of(info.sessions.begin(), info.sessions.end(), same)) {
        *result = Fail(NEROAPI_BURN_FAILED, "Der eingelegte Datenträger enthält die importierte Session nicht; die "
                                            "Session kann nicht fortgesetzt werden.");
        return nullptr;
    }
    // Another writer may have appended since the import: the new session would hide its files.
    if (!same(info.sessions.back()) || info.sessions.back().number != stamp.sessionNumber) {
        *result = Fail(NEROAPI_BURN_FUNCTION_NOT_ALLOWED,
                       "Nur die letzte Session des Datenträgers kann fortgesetzt werden; die gewählte Session liegt "
                       "vor einer späteren (auch wenn seit dem Einlesen eine weitere geschrieben wurde). Der "
                       "Datenträger bleibt unverändert.");
        return nullptr;
    }
    struct stat st
    {};
    uint64_t fileBlocks = stat(Target().path.c_str(), &st) == 0 ? (uint64_t(st.st_size) + 2047) / 2048 : 0;
    UdfAppendPoint point;
    point.start = uint32_t((std::max<uint64_t>(info.nextWritable, fileBlocks) + 31) / 32 * 32);
    point.number = uint32_t(stamp.sessionNumber + 1);
    point.previousVds = stamp.udfVds;
    point.discPath = Target().path;
    // Write-once media get a real session; the bridge's old ISO 9660 descriptors are those at the
    // continued session's start, and a real drive writes only at its next writable address.
    point.writeOnce = !info.randomAccess;
    point.isoBase = point.writeOnce ? stamp.sessionStart : 0;
    if (point.writeOnce && Target().kind == RecorderKind::Real)
        point.start = info.nextWritable;
    std::string error;
    std::unique_ptr<UdfSessionImage> session = CreateUdfSession(track.root, track.options, point, &error);
    if (!session)
        *result = Fail(NEROAPI_BURN_FAILED, error);
    return session;
}

bool Job::ContinueUdf(const NeroIsoTrack &track, const CdStamp &stamp, const burnlib::MediumInfo &info, bool simulation,
                      Outcome *outcome, NEROAPI_BURN_ERROR *result)
{
    std::unique_ptr<UdfSessionImage> session = MakeSession(track, stamp, info, result);
    if (!session)
        return false;
    bool isVirtual = Target().kind == RecorderKind::Virtual;
    if (!RoomFor(session->StartSector() + session->Size() / 2048,
                 isVirtual ? Target().VirtualBlocks() : info.totalBlocks, result))
        return false;
    AddLog(NERO_TEXT_INFO, "Neue UDF-Session " + std::to_string(stamp.sessionNumber + 1) + ": " +
                               std::to_string(session->Size() / 2048) + " Blöcke ab Block " +
                               std::to_string(session->StartSector()) + ".");
    if (simulation) {
        Phase("Simulation läuft");
        *outcome = WriteStreamToFile(*session, nullptr, m_feedback, PaceRate());
        return true;
    }
    if (isVirtual && !info.randomAccess) {
        // Virtual write-once discs take the session behind the old ones, as a real disc does.
        Phase("Schreibe Daten");
        *outcome = WriteSessionIntoFile(*session, Target().path, m_feedback, PaceRate());
        return true;
    }
    if (!info.randomAccess) {
        // A new track and session at the drive's next writable address; the disc is closed only
        // when asked.
        *outcome = burnlib::AppendStream(Target(), *session, session->StartSector(), Params(false), m_feedback);
        return true;
    }
    // Random-access media, real or virtual, through the drive: data first, the anchors last.
    struct stat st
    {};
    const bool knownSize = isVirtual && stat(Target().path.c_str(), &st) == 0;
    *outcome = burnlib::WriteUdfSession(Target(), *session, Params(false), m_feedback);
    if (*outcome != Outcome::Ok && knownSize && truncate(Target().path.c_str(), st.st_size) != 0)
        AddLog(NERO_TEXT_EXCLAMATION, "Die angefangene Session auf \"" + Target().path +
                                          "\" konnte nicht entfernt werden: " + Log::ErrnoText(errno) + ".");
    return true;
}

bool Job::WriteUdfImage(const NeroIsoTrack &track, const burnlib::MediumInfo &info, bool simulation, Outcome *outcome,
                        NEROAPI_BURN_ERROR *result)
{
    std::string error;
    bool notAllowed = false;
    std::unique_ptr<ImageStream> stream = MakeStream(track, &error, &notAllowed);
    if (!stream) {
        *result = Fail(notAllowed ? NEROAPI_BURN_FUNCTION_NOT_ALLOWED : NEROAPI_BURN_FAILED, error);
        return false;
    }
    if (Target().kind != RecorderKind::Virtual) {
        *outcome = burnlib::WriteStream(Target(), *stream, Params(simulation), m_feedback);
        return true;
    }
    if (!simulation && !BlankForImage(info, result))
        return false;
    if (!RoomFor(stream->Size() / 2048, Target().VirtualBlocks(), result))
        return false;
    Phase(simulation ? "Simulation läuft" : "Schreibe Daten");
    *outcome = WriteStreamToFile(*stream, simulation ? nullptr : &Target().path, m_feedback, PaceRate());
    return true;
}

} // namespace quenda::rec
