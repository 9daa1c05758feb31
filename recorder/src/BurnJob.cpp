// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnJob.h"

#include "Drives.h"
#include "Engine.h"
#include "ImageFile.h"
#include "Log.h"
#include "UdfImage.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quenda::rec {
namespace {

using engine::Outcome;

class Job
{
public:
    Job(NeroDevice *device, DWORD flags, DWORD speed, NERO_PROGRESS *progress)
        : device_(device), flags_(flags), speed_(speed), progress_(progress)
    {
        feedback_.progress = [this](int percent) { Progress(percent); };
        feedback_.aborted = [this]() { return Aborted(); };
        feedback_.log = [this](NERO_TEXT_TYPE type, const std::string &text) { AddLog(type, text); };
        feedback_.phase = [this](const std::string &text) { Phase(text); };
    }

    NEROAPI_BURN_ERROR BurnTrack(const NERO_WRITE_CD &write);
    NEROAPI_BURN_ERROR BurnImage(const NERO_WRITE_IMAGE &write);

private:
    const Recorder &recorder() const { return device_->recorder; }

    // Lines the engine noted while it could not call back (see Log::Note) go out first.
    void FlushNotes()
    {
        for (const auto &[type, text] : Log::TakeNotes()) {
            if (progress_ && progress_->npAddLogLineCallback)
                progress_->npAddLogLineCallback(progress_->npUserData, type, text.c_str());
        }
    }
    void Progress(int percent)
    {
        FlushNotes();
        if (progress_ && progress_->npProgressCallback)
            progress_->npProgressCallback(progress_->npUserData, static_cast<DWORD>(percent));
    }
    bool Aborted()
    {
        bool stop = progress_ && progress_->npAbortedCallback && progress_->npAbortedCallback(progress_->npUserData);
        return IdleWantsStop() || stop;
    }
    void AddLog(NERO_TEXT_TYPE type, const std::string &text)
    {
        FlushNotes();
        Log::Add(type, text);
        if (progress_ && progress_->npAddLogLineCallback)
            progress_->npAddLogLineCallback(progress_->npUserData, type, text.c_str());
    }
    void Phase(const std::string &text)
    {
        FlushNotes();
        Log::Info(text);
        if (progress_ && progress_->npSetPhaseCallback)
            progress_->npSetPhaseCallback(progress_->npUserData, text.c_str());
    }
    void MajorPhase(NERO_MAJOR_PHASE phase)
    {
        if (progress_ && progress_->npSetMajorPhaseCallback)
            progress_->npSetMajorPhaseCallback(progress_->npUserData, phase, nullptr);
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

    engine::WriteParams Params(bool simulate) const
    {
        engine::WriteParams params;
        params.simulate = simulate;
        params.closeDisc = (flags_ & NBF_CLOSE_SESSION) == 0;
        params.dao = (flags_ & NBF_DAO) != 0;
        params.underrunProtection = (flags_ & NBF_BUF_UNDERRUN_PROT) != 0;
        params.eject = (flags_ & NBF_DISABLE_EJECT) == 0;
        params.speedKBs = speed_;
        return params;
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
    bool BlankForImage(const engine::MediumInfo &info, NEROAPI_BURN_ERROR *result);
    // After a real write on a write-once virtual disc: closes it when asked (always after a
    // whole image, which leaves no room for sessions).
    bool CloseWriteOnce(bool wholeImage, NEROAPI_BURN_ERROR *result);
    bool CheckMedium(engine::MediumInfo *info, Placement placement, DWORD wantedMedia, NEROAPI_BURN_ERROR *result);
    // What a non-empty disc means for this burn, said as it will be done.
    bool AcceptNonEmpty(const engine::MediumInfo &info, Placement placement, NEROAPI_BURN_ERROR *result);
    bool ImagePath(std::string *path);
    std::unique_ptr<ImageStream> MakeStream(const NeroIsoTrack &track, std::string *error, bool *notAllowed);
    // The next session of the UDF disc the stamp names (its newest session).
    std::unique_ptr<UdfSessionImage> MakeSession(const NeroIsoTrack &track, const CdStamp &stamp,
                                                 const engine::MediumInfo &info, NEROAPI_BURN_ERROR *result);
    NEROAPI_BURN_ERROR WriteImageFile(ImageStream &stream, const NeroIsoTrack *track, bool simulate, bool write);

    // The steps of a data track's burn.
    bool CheckTrack(const NeroIsoTrack &track, const CdStamp *stamp, NEROAPI_BURN_ERROR *result);
    NEROAPI_BURN_ERROR BurnToImageRecorder(const NeroIsoTrack &track, bool simulate, bool writeReal);
    // One pass (simulation or write) on a disc; false with *result when the burn ends here.
    bool WritePass(const NeroIsoTrack &track, const CdStamp *stamp, const engine::MediumInfo &info, bool simulation,
                   NEROAPI_BURN_ERROR *result);
    bool ContinueUdf(const NeroIsoTrack &track, const CdStamp &stamp, const engine::MediumInfo &info, bool simulation,
                     Outcome *outcome, NEROAPI_BURN_ERROR *result);
    bool WriteUdfImage(const NeroIsoTrack &track, const engine::MediumInfo &info, bool simulation, Outcome *outcome,
                       NEROAPI_BURN_ERROR *result);
    Outcome WriteIsoTrack(const NeroIsoTrack &track, const CdStamp *stamp, bool simulation);
    bool RoomFor(uint64_t endBlock, uint32_t capacityBlocks, NEROAPI_BURN_ERROR *result);
    // A write that failed on a blank virtual disc leaves it blank to everyone, this library included.
    void RestoreBlank(int64_t oldSize);
    NEROAPI_BURN_ERROR VerifyTrack(const NeroIsoTrack &track);

    NeroDevice *device_;
    DWORD flags_;
    DWORD speed_;
    NERO_PROGRESS *progress_;
    engine::Feedback feedback_;
    Log::Collector collector_;
};

bool Job::WaitForDisc(NEROAPI_BURN_ERROR *result)
{
    NERO_DRIVESTATUS_RESULT status = DriveStatus(recorder());
    if (status == NDR_READY)
        return true;
    AddLog(NERO_TEXT_INFO, "Warte auf einen Datenträger in \"" + recorder().name + "\" …");
    AskUser(DLG_WAITCD, reinterpret_cast<void *>(static_cast<intptr_t>(NERO_WAITCD_WRITE)));
    auto lastReminder = std::chrono::steady_clock::now();
    while ((status = DriveStatus(recorder())) != NDR_READY) {
        if (Aborted()) {
            AskUser(DLG_WAITCD_DONE, nullptr);
            *result = Fail(NEROAPI_BURN_USER_ABORT, "Das Warten auf einen Datenträger wurde abgebrochen.");
            return false;
        }
        if (std::chrono::steady_clock::now() - lastReminder >= std::chrono::seconds(5)) {
            lastReminder = std::chrono::steady_clock::now();
            AskUser(DLG_WAITCD_REMINDER, reinterpret_cast<void *>(static_cast<intptr_t>(NERO_WAITCD_WAITING)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    AskUser(DLG_WAITCD_DONE, nullptr);
    return true;
}

bool Job::BlankForImage(const engine::MediumInfo &info, NEROAPI_BURN_ERROR *result)
{
    if (!recorder().writeOnce() || info.blank)
        return true;
    *result = Fail(NEROAPI_BURN_FAILED, "Auf den einmal beschreibbaren Datenträger (" + info.profileName +
                                            ") kann ein Image oder ein UDF-Datenträger nur geschrieben werden, "
                                            "solange er leer ist.");
    return false;
}

bool Job::CloseWriteOnce(bool wholeImage, NEROAPI_BURN_ERROR *result)
{
    if (!recorder().writeOnce() || !(wholeImage || Params(false).closeDisc))
        return true;
    VirtualState state = ReadVirtualState(recorder());
    state.finalized = true;
    std::string error;
    if (!WriteVirtualState(recorder(), state, &error)) {
        *result = Fail(NEROAPI_BURN_FAILED, error);
        return false;
    }
    AddLog(NERO_TEXT_INFO, "Der Datenträger wurde abgeschlossen.");
    return true;
}

// Reads the medium, asks about a non-empty rewritable disc and a wrong medium type.
bool Job::CheckMedium(engine::MediumInfo *info, Placement placement, DWORD wantedMedia, NEROAPI_BURN_ERROR *result)
{
    for (int attempt = 0;; ++attempt) {
        std::string error;
        if (!engine::ReadMedium(recorder(), info, &error)) {
            *result = Fail(NEROAPI_BURN_INVALID_DRIVE, error);
            return false;
        }
        if (!info->present) {
            *result = Fail(NEROAPI_BURN_FAILED, "Im Rekorder \"" + recorder().name + "\" liegt kein Datenträger.");
            return false;
        }
        DWORD kinds = info->mediaType & ~static_cast<DWORD>(MEDIA_REWRITABLE);
        if (wantedMedia != 0 && kinds != 0 && (kinds & wantedMedia) == 0) {
            AskUser(DLG_WRONG_MEDIUM, nullptr);
            *result = Fail(NEROAPI_BURN_FAILED,
                           "Der eingelegte Datenträger (" + info->profileName + ") passt nicht zur Zusammenstellung.");
            return false;
        }
        if (info->closed) {
            *result = Fail(NEROAPI_BURN_FAILED, "Der Datenträger (" + info->profileName +
                                                    ") ist abgeschlossen und kann nicht mehr beschrieben werden.");
            return false;
        }
        // The readers' view of the disc decides, NeroGetCDInfo's included: what a stopped write
        // left where no reader looks does not make a disc non-empty.
        if (placement == Placement::Continue || info->blank)
            return true;
        if (!info->erasable || (flags_ & NBF_DETECT_NON_EMPTY_CDRW) == 0)
            return AcceptNonEmpty(*info, placement, result);
        if (attempt > 0) {
            *result = Fail(NEROAPI_BURN_FAILED, "Der wiederbeschreibbare Datenträger ist noch immer nicht leer.");
            return false;
        }
        AddLog(NERO_TEXT_QUESTION, "Der wiederbeschreibbare Datenträger ist nicht leer.");
        int answer = AskUser(DLG_NON_EMPTY_CDRW, nullptr);
        if (answer != DLG_RETURN_CONTINUE) {
            *result = Fail(NEROAPI_BURN_USER_ABORT, "Der Brennvorgang wurde beendet: der Datenträger ist nicht leer.");
            return false;
        }
        AddLog(NERO_TEXT_INFO, "Der Datenträger wurde gelöscht; der Brennvorgang geht weiter.");
    }
}

bool Job::AcceptNonEmpty(const engine::MediumInfo &info, Placement placement, NEROAPI_BURN_ERROR *result)
{
    if (placement == Placement::Append) {
        AddLog(NERO_TEXT_INFO, "Der Datenträger enthält bereits Daten; sie bleiben erhalten, eine neue Session "
                               "wird angehängt.");
        return true;
    }
    // A UDF track without a session to continue, or an image, takes the disc from block 0.
    if (!info.erasable) {
        *result = Fail(NEROAPI_BURN_FAILED, "Auf den einmal beschreibbaren Datenträger (" + info.profileName +
                                                ") kann ein Image oder ein UDF-Datenträger nur geschrieben werden, "
                                                "solange er leer ist. Der Datenträger bleibt unverändert.");
        return false;
    }
    if (recorder().kind == RecorderKind::Real && !info.randomAccess) {
        *result = Fail(NEROAPI_BURN_FAILED, "Der Datenträger (" + info.profileName +
                                                ") enthält bereits Daten; ein Image oder ein UDF-Datenträger lässt "
                                                "sich erst nach dem Löschen auf ihn schreiben. Der Datenträger "
                                                "bleibt unverändert.");
        return false;
    }
    AddLog(NERO_TEXT_EXCLAMATION, "Der Datenträger enthält bereits Daten; sie werden überschrieben, denn ein Image "
                                  "oder ein UDF-Datenträger belegt den Datenträger von Anfang an.");
    return true;
}

bool Job::ImagePath(std::string *path)
{
    if (!device_->imagePath.empty()) {
        *path = device_->imagePath;
        return true;
    }
    std::vector<char> buffer(NERO_IMAGE_PATH_MAX, '\0');
    int answer = AskUser(DLG_FILESEL_IMAGE, buffer.data());
    buffer.back() = '\0';
    if (answer != DLG_RETURN_TRUE || buffer[0] == '\0')
        return false;
    *path = buffer.data();
    return true;
}

std::unique_ptr<ImageStream> Job::MakeStream(const NeroIsoTrack &track, std::string *error, bool *notAllowed)
{
    *notAllowed = false;
    if (!track.options.udf)
        return engine::CreateIsoImage(track, error);
    return CreateUdfImage(track.root, track.options, error);
}

std::unique_ptr<UdfSessionImage> Job::MakeSession(const NeroIsoTrack &track, const CdStamp &stamp,
                                                  const engine::MediumInfo &info, NEROAPI_BURN_ERROR *result)
{
    if (!info.udf || info.sessions.empty() || stamp.address != engine::Address(recorder()) ||
        info.sessions.back().start != stamp.sessionStart || info.sessions.back().udfVds != stamp.udfVds) {
        *result = Fail(NEROAPI_BURN_FAILED, "Der eingelegte Datenträger enthält die importierte Session nicht; die "
                                            "Session kann nicht fortgesetzt werden.");
        return nullptr;
    }
    if (info.sessions.back().number != stamp.sessionNumber) {
        *result = Fail(NEROAPI_BURN_FUNCTION_NOT_ALLOWED,
                       "Nur die letzte Session des Datenträgers kann fortgesetzt werden; die gewählte Session liegt "
                       "vor einer späteren. Der Datenträger bleibt unverändert.");
        return nullptr;
    }
    struct stat st
    {};
    uint64_t fileBlocks = stat(recorder().path.c_str(), &st) == 0 ? (uint64_t(st.st_size) + 2047) / 2048 : 0;
    UdfAppendPoint point;
    point.start = uint32_t((std::max<uint64_t>(info.nextWritable, fileBlocks) + 31) / 32 * 32);
    point.number = uint32_t(stamp.sessionNumber + 1);
    point.previousVds = stamp.udfVds;
    point.discPath = recorder().path;
    // Write-once media get a real session; the bridge's old ISO 9660 descriptors are those at the
    // continued session's start, and a real drive writes only at its next writable address.
    point.writeOnce = !info.randomAccess;
    point.isoBase = point.writeOnce ? stamp.sessionStart : 0;
    if (point.writeOnce && recorder().kind == RecorderKind::Real)
        point.start = info.nextWritable;
    std::string error;
    std::unique_ptr<UdfSessionImage> session = CreateUdfSession(track.root, track.options, point, &error);
    if (!session)
        *result = Fail(NEROAPI_BURN_FAILED, error);
    return session;
}

NEROAPI_BURN_ERROR Job::WriteImageFile(ImageStream &stream, const NeroIsoTrack *track, bool simulate, bool write)
{
    if (simulate) {
        Phase("Simulation läuft");
        Outcome outcome = WriteStreamToFile(stream, nullptr, feedback_);
        if (outcome != Outcome::Ok)
            return Result(outcome);
        AddLog(NERO_TEXT_INFO, "Die Simulation war erfolgreich.");
        if (!write)
            return Done();
        return Fail(NEROAPI_BURN_FAILED, "Nach einer Simulation muss die Zusammenstellung neu erzeugt werden.");
    }
    std::string path;
    if (!ImagePath(&path))
        return Fail(NEROAPI_BURN_USER_ABORT, "Es wurde kein Name für die Image-Datei gewählt.");
    std::string lower = path;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".nrg") == 0)
        AddLog(NERO_TEXT_INFO, "Die Image-Datei wird im ISO-Format geschrieben (ohne NRG-Kopf).");
    int64_t free = FreeBytesFor(path);
    if (free >= 0 && static_cast<uint64_t>(free) < stream.size() + (1 << 20)) {
        AskUser(DLG_NO_SPACE_FOR_IMAGE, nullptr);
        return Fail(NEROAPI_BURN_FAILED, "Für das Image (" + std::to_string(stream.size() / 1048576) +
                                             " MB) ist auf dem Ziellaufwerk nicht genügend Platz (" +
                                             std::to_string(free / 1048576) + " MB frei).");
    }
    Phase("Schreibe Image-Datei \"" + path + "\"");
    Outcome outcome = WriteStreamToFile(stream, &path, feedback_);
    if (outcome != Outcome::Ok)
        return Result(outcome);
    AddLog(NERO_TEXT_INFO,
           "Die Image-Datei \"" + path + "\" wurde geschrieben (" + std::to_string(stream.size()) + " Bytes).");
    if ((flags_ & NBF_VERIFY) && track) {
        MajorPhase(NERO_PHASE_VERIFY_COMPILATION);
        Phase("Überprüfe die geschriebenen Daten");
        Outcome verified = Outcome::Ok;
        if (track->options.udf)
            verified = engine::VerifyUdf(nullptr, path, *track, feedback_);
        if (verified == Outcome::Ok && track->options.iso)
            verified = engine::VerifyImageFile(path, *track, feedback_);
        if (verified != Outcome::Ok)
            return Result(verified);
    }
    return Done();
}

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

NEROAPI_BURN_ERROR Job::BurnToImageRecorder(const NeroIsoTrack &track, bool simulate, bool writeReal)
{
    std::string error;
    bool notAllowed = false;
    std::unique_ptr<ImageStream> stream = MakeStream(track, &error, &notAllowed);
    if (!stream)
        return Fail(notAllowed ? NEROAPI_BURN_FUNCTION_NOT_ALLOWED : NEROAPI_BURN_FAILED, error);
    NEROAPI_BURN_ERROR result = WriteImageFile(*stream, &track, simulate, writeReal && !simulate);
    if (result != NEROAPI_BURN_OK || !(simulate && writeReal))
        return result;
    stream = MakeStream(track, &error, &notAllowed);
    if (!stream)
        return Fail(NEROAPI_BURN_FAILED, error);
    return WriteImageFile(*stream, &track, false, true);
}

bool Job::RoomFor(uint64_t endBlock, uint32_t capacityBlocks, NEROAPI_BURN_ERROR *result)
{
    if (endBlock <= capacityBlocks || AskUser(DLG_OVERBURN, nullptr) == DLG_RETURN_TRUE)
        return true;
    *result = Fail(NEROAPI_BURN_USER_ABORT, "Der Brennvorgang wurde beendet: zu wenig Platz auf dem Datenträger.");
    return false;
}

bool Job::ContinueUdf(const NeroIsoTrack &track, const CdStamp &stamp, const engine::MediumInfo &info, bool simulation,
                      Outcome *outcome, NEROAPI_BURN_ERROR *result)
{
    std::unique_ptr<UdfSessionImage> session = MakeSession(track, stamp, info, result);
    if (!session)
        return false;
    bool isVirtual = recorder().kind == RecorderKind::Virtual;
    if (!RoomFor(session->startSector() + session->size() / 2048,
                 isVirtual ? recorder().virtualBlocks() : info.totalBlocks, result))
        return false;
    AddLog(NERO_TEXT_INFO, "Neue UDF-Session " + std::to_string(stamp.sessionNumber + 1) + ": " +
                               std::to_string(session->size() / 2048) + " Blöcke ab Block " +
                               std::to_string(session->startSector()) + ".");
    if (simulation) {
        Phase("Simulation läuft");
        *outcome = WriteStreamToFile(*session, nullptr, feedback_);
        return true;
    }
    if (isVirtual && !info.randomAccess) {
        // Virtual write-once discs take the session behind the old ones, as a real disc does.
        Phase("Schreibe Daten");
        *outcome = WriteSessionIntoFile(*session, recorder().path, feedback_);
        return true;
    }
    if (!info.randomAccess) {
        // A new track and session at the drive's next writable address; the disc is closed only
        // when asked.
        *outcome = engine::AppendStream(recorder(), *session, session->startSector(), Params(false), feedback_);
        return true;
    }
    // Random-access media, real or virtual, through the drive: data first, the anchors last.
    struct stat st
    {};
    const bool knownSize = isVirtual && stat(recorder().path.c_str(), &st) == 0;
    *outcome = engine::WriteUdfSession(recorder(), *session, Params(false), feedback_);
    if (*outcome != Outcome::Ok && knownSize && truncate(recorder().path.c_str(), st.st_size) != 0)
        AddLog(NERO_TEXT_EXCLAMATION, "Die angefangene Session auf \"" + recorder().path +
                                          "\" konnte nicht entfernt werden: " + Log::ErrnoText(errno) + ".");
    return true;
}

bool Job::WriteUdfImage(const NeroIsoTrack &track, const engine::MediumInfo &info, bool simulation, Outcome *outcome,
                        NEROAPI_BURN_ERROR *result)
{
    std::string error;
    bool notAllowed = false;
    std::unique_ptr<ImageStream> stream = MakeStream(track, &error, &notAllowed);
    if (!stream) {
        *result = Fail(notAllowed ? NEROAPI_BURN_FUNCTION_NOT_ALLOWED : NEROAPI_BURN_FAILED, error);
        return false;
    }
    if (recorder().kind != RecorderKind::Virtual) {
        *outcome = engine::WriteStream(recorder(), *stream, Params(simulation), feedback_);
        return true;
    }
    if (!simulation && !BlankForImage(info, result))
        return false;
    if (!RoomFor(stream->size() / 2048, recorder().virtualBlocks(), result))
        return false;
    Phase(simulation ? "Simulation läuft" : "Schreibe Daten");
    *outcome = WriteStreamToFile(*stream, simulation ? nullptr : &recorder().path, feedback_);
    return true;
}

Outcome Job::WriteIsoTrack(const NeroIsoTrack &track, const CdStamp *stamp, bool simulation)
{
    if (recorder().kind == RecorderKind::Virtual && simulation) {
        // A simulated write must not touch the virtual disc: build the image and discard it.
        std::string error;
        std::unique_ptr<ImageStream> stream = engine::CreateIsoImage(track, &error);
        if (!stream) {
            AddLog(NERO_TEXT_STOP, error);
            return Outcome::Failed;
        }
        Phase("Simulation läuft");
        return WriteStreamToFile(*stream, nullptr, feedback_);
    }
    return engine::WriteIsoSession(recorder(), track, stamp, Params(simulation), feedback_, recorder().virtualBlocks());
}

void Job::RestoreBlank(int64_t oldSize)
{
    struct stat st
    {};
    std::string error;
    bool ok = stat(recorder().path.c_str(), &st) != 0 || st.st_size <= oldSize ||
              truncate(recorder().path.c_str(), oldSize) == 0;
    if (!ok)
        error = "Die Datei \"" + recorder().path + "\" kann nicht gekürzt werden: " + Log::ErrnoText(errno) + ".";
    // Inside its old length the places readers look at are cleared as a quick erase does.
    if (ok && oldSize > 0)
        ok = EraseVirtual(recorder(), true, &error);
    if (!ok)
        AddLog(NERO_TEXT_EXCLAMATION,
               "Die Reste des abgebrochenen Schreibvorgangs konnten nicht entfernt werden. " + error);
}

bool Job::WritePass(const NeroIsoTrack &track, const CdStamp *stamp, const engine::MediumInfo &info, bool simulation,
                    NEROAPI_BURN_ERROR *result)
{
    bool isVirtual = recorder().kind == RecorderKind::Virtual;
    struct stat st
    {};
    const int64_t blankSize =
        isVirtual && info.blank && stat(recorder().path.c_str(), &st) == 0 ? int64_t(st.st_size) : -1;
    Outcome outcome = Outcome::Ok;
    if (track.options.udf && stamp) {
        if (!ContinueUdf(track, *stamp, info, simulation, &outcome, result))
            return false;
    } else if (track.options.udf) {
        if (!WriteUdfImage(track, info, simulation, &outcome, result))
            return false;
    } else {
        outcome = WriteIsoTrack(track, stamp, simulation);
    }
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

NEROAPI_BURN_ERROR Job::VerifyTrack(const NeroIsoTrack &track)
{
    MajorPhase(NERO_PHASE_VERIFY_COMPILATION);
    Phase("Überprüfe die geschriebenen Daten");
    Outcome verified = Outcome::Ok;
    if (track.options.udf)
        verified = engine::VerifyUdf(&recorder(), std::string(), track, feedback_);
    if (verified == Outcome::Ok && track.options.iso)
        verified = engine::VerifySession(recorder(), track, feedback_);
    return Result(verified);
}

NEROAPI_BURN_ERROR Job::BurnTrack(const NERO_WRITE_CD &write)
{
    const NeroIsoTrack *track = write.nwcdIsoTrack;
    auto *stamp = static_cast<const CdStamp *>(write.nwcdpCDStamp);
    NEROAPI_BURN_ERROR result = NEROAPI_BURN_OK;
    if (!track)
        return Fail(NEROAPI_BURN_UNKNOWN_CD_FORMAT, "Die Zusammenstellung enthält keine Datenspur.");
    if (stamp && stamp->magic != CdStamp{}.magic)
        return Fail(NEROAPI_BURN_FAILED, "Die Angaben zur fortzusetzenden Session sind ungültig.");
    bool simulate = (flags_ & NBF_SIMULATE) != 0;
    bool writeReal = (flags_ & NBF_WRITE) != 0;
    if (!simulate && !writeReal) {
        AddLog(NERO_TEXT_INFO, "Weder Simulation noch Schreiben wurde gewählt; es gibt nichts zu tun.");
        return NEROAPI_BURN_OK;
    }
    MajorPhase(NERO_PHASE_START_WRITE);
    Phase("Der Brennvorgang beginnt (" + recorder().name + ")");
    if (!CheckTrack(*track, stamp, &result))
        return result;
    if (recorder().kind == RecorderKind::Image) {
        if (stamp)
            return Fail(NEROAPI_BURN_FUNCTION_NOT_ALLOWED, "Der Image Recorder kann keine Session fortsetzen.");
        return BurnToImageRecorder(*track, simulate, writeReal);
    }

    if (!WaitForDisc(&result))
        return result;
    Placement placement = stamp ? Placement::Continue : track->options.udf ? Placement::Overwrite : Placement::Append;
    engine::MediumInfo info;
    if (!CheckMedium(&info, placement, write.nwcdMediaType & ~static_cast<DWORD>(MEDIA_REWRITABLE), &result))
        return result;
    if (track->options.mode2)
        AddLog(NERO_TEXT_INFO, "Mode 2/XA: die Daten werden in 2048-Byte-Blöcken (Form 1) geschrieben.");
    if (simulate && !WritePass(*track, stamp, info, true, &result))
        return result;
    if (writeReal && !WritePass(*track, stamp, info, false, &result))
        return result;
    if (writeReal && (flags_ & NBF_VERIFY) && (result = VerifyTrack(*track)) != NEROAPI_BURN_OK)
        return result;
    return Done();
}

NEROAPI_BURN_ERROR Job::BurnImage(const NERO_WRITE_IMAGE &write)
{
    const char *name = write.nwiLongImageFileName ? write.nwiLongImageFileName : write.nwiImageFileName;
    std::string path(name,
                     strnlen(name, write.nwiLongImageFileName ? NERO_IMAGE_PATH_MAX : sizeof write.nwiImageFileName));
    if (path.empty())
        return Fail(NEROAPI_BURN_FAILED, "Es wurde keine Image-Datei angegeben.");
    MajorPhase(NERO_PHASE_START_WRITE);
    Phase("Brenne die Image-Datei \"" + path + "\" (" + recorder().name + ")");
    std::string error;
    std::unique_ptr<ImageStream> stream = OpenImageFile(path, &error);
    if (!stream)
        return Fail(NEROAPI_BURN_FAILED, error);
    bool simulate = (flags_ & NBF_SIMULATE) != 0;
    bool writeReal = (flags_ & NBF_WRITE) != 0 || !simulate;
    if (recorder().kind == RecorderKind::Image)
        return WriteImageFile(*stream, nullptr, simulate && !writeReal, writeReal);

    NEROAPI_BURN_ERROR result = NEROAPI_BURN_OK;
    if (!WaitForDisc(&result))
        return result;
    engine::MediumInfo info;
    if (!CheckMedium(&info, Placement::Overwrite, write.nwiMediaType & ~static_cast<DWORD>(MEDIA_REWRITABLE), &result))
        return result;
    Outcome outcome;
    if (recorder().kind == RecorderKind::Virtual) {
        if (writeReal && !BlankForImage(info, &result))
            return result;
        if (stream->size() / 2048 > recorder().virtualBlocks() && AskUser(DLG_OVERBURN, nullptr) != DLG_RETURN_TRUE)
            return Fail(NEROAPI_BURN_USER_ABORT, "Der Brennvorgang wurde beendet: zu wenig Platz auf dem Datenträger.");
        Phase(simulate && !writeReal ? "Simulation läuft" : "Schreibe Image");
        outcome = WriteStreamToFile(*stream, simulate && !writeReal ? nullptr : &recorder().path, feedback_);
        if (outcome == Outcome::Ok && writeReal && !CloseWriteOnce(true, &result))
            return result;
    } else {
        outcome = engine::WriteStream(recorder(), *stream, Params(simulate && !writeReal), feedback_);
    }
    if (outcome != Outcome::Ok)
        return Result(outcome);
    if ((flags_ & NBF_VERIFY) && writeReal) {
        MajorPhase(NERO_PHASE_VERIFY_COMPILATION);
        Phase("Überprüfe die geschriebenen Daten");
        std::unique_ptr<ImageStream> source = OpenImageFile(path, &error);
        if (!source)
            return Fail(NEROAPI_BURN_FAILED, error);
        Outcome verified = engine::VerifyAgainstStream(recorder(), *source, feedback_);
        if (verified != Outcome::Ok)
            return Result(verified);
    }
    return Done();
}

} // namespace

NEROAPI_BURN_ERROR RunBurn(NeroDevice *device, NERO_CD_FORMAT format, const void *description, DWORD flags,
                           DWORD speedKBs, NERO_PROGRESS *progress)
{
    Job job(device, flags, speedKBs, progress);
    switch (format) {
    case NERO_ISO_AUDIO_MEDIA:
        return job.BurnTrack(*static_cast<const NERO_WRITE_CD *>(description));
    case NERO_BURN_IMAGE_MEDIA:
        return job.BurnImage(*static_cast<const NERO_WRITE_IMAGE *>(description));
    default:
        Log::Error("Dieses Format (" + std::to_string(static_cast<int>(format)) + ") kann nicht gebrannt werden.");
        return NEROAPI_BURN_UNKNOWN_CD_FORMAT;
    }
}

int ErasingTime(NeroDevice *device, NEROAPI_CDRW_ERASE_MODE mode)
{
    const Recorder &recorder = device->recorder;
    if (recorder.kind == RecorderKind::Image)
        return -2;
    if (DriveStatus(recorder) != NDR_READY)
        return -1;
    engine::MediumInfo info;
    std::string error;
    if (!engine::ReadMedium(recorder, &info, &error) || !info.present)
        return -1;
    if (!info.erasable)
        return -3;
    if (recorder.kind == RecorderKind::Virtual)
        return mode == NEROAPI_ERASE_QUICK ? 1 : 2;
    // Quick blanking touches the lead-in only; a full one writes the whole disc at about 4x.
    bool dvd = (info.mediaType & MEDIA_DVD_ANY) != 0;
    if (mode == NEROAPI_ERASE_QUICK)
        return dvd ? 60 : 40;
    double bytes = double(info.totalBlocks) * 2048;
    double rate = dvd ? 4.0 * kDvdBaseSpeed * 1024 : 4.0 * kCdBaseSpeed * 1024;
    return static_cast<int>(bytes / rate) + 30;
}

int RunErase(NeroDevice *device, NEROAPI_CDRW_ERASE_MODE mode, DWORD flags)
{
    const Recorder &recorder = device->recorder;
    bool quick = mode == NEROAPI_ERASE_QUICK;
    std::string error;
    if (recorder.kind == RecorderKind::Image) {
        Log::Error("Der Image Recorder hat keinen Datenträger, der gelöscht werden könnte.");
        return -2;
    }
    // As on a real drive: no disc to erase without a closed tray and a disc read, and a
    // write-once disc cannot be erased at all.
    NERO_DRIVESTATUS_RESULT status = DriveStatus(recorder);
    if (status != NDR_READY) {
        Log::Error("Im Rekorder \"" + recorder.name +
                   "\" liegt kein lesbarer Datenträger; es kann nichts gelöscht werden.");
        return -1;
    }
    engine::MediumInfo info;
    if (!engine::ReadMedium(recorder, &info, &error)) {
        Log::Error(error);
        return -1;
    }
    if (!info.present) {
        Log::Error("Im Rekorder \"" + recorder.name + "\" liegt kein Datenträger; es kann nichts gelöscht werden.");
        return -1;
    }
    if (!info.erasable) {
        Log::Error("Der Datenträger (" + info.profileName +
                   ") ist nicht wiederbeschreibbar und kann nicht gelöscht werden.");
        return -3;
    }
    Log::Info(std::string(quick ? "Schnelles" : "Vollständiges") + " Löschen in \"" + recorder.name + "\" beginnt.");
    bool ok = recorder.kind == RecorderKind::Virtual
                  ? EraseVirtual(recorder, quick, &error)
                  : engine::EraseReal(recorder, quick, !(flags & NEDF_DISABLE_EJECT), &error);
    if (!ok) {
        Log::Error(error);
        return 1;
    }
    Log::Info("Der Datenträger wurde gelöscht.");
    return 0;
}

} // namespace quenda::rec
