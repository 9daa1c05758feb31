// SPDX-License-Identifier: GPL-2.0-or-later
// The burn job and the disc: waiting for one, checking the medium and its room, and what a
// write leaves on a virtual disc (closed write-once disc, blank disc after a failed write).
#include "BurnJobPrivate.h"
#include "BurnLib.h"
#include "Drives.h"
#include "Log.h"

#include <cerrno>
#include <chrono>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace quenda::rec {

// Returns true once the drive reports ready; on false, *result is set, except after a user abort.
// The drive is polled every 100 ms and the user reminded every 5 seconds. Every exit after
// DLG_WAITCD sends DLG_WAITCD_DONE, so the dialog is always closed.
bool Job::WaitForDisc(NEROAPI_BURN_ERROR *result)
{
    NERO_DRIVESTATUS_RESULT status = DriveStatus(Target());
    if (status == NDR_READY)
        return true;
    // No disc can mend a drive the user may not write: waiting would never end.
    const auto unwritable = [&] {
        if (status != NDR_ERROR)
            return false;
        const std::string problem = LastingWriteProblem(Target());
        if (problem.empty())
            return false;
        *result = Fail(NEROAPI_BURN_INVALID_DRIVE, problem);
        return true;
    };
    if (unwritable())
        return false;
    AddLog(NERO_TEXT_INFO, "Warte auf einen Datenträger in \"" + Target().name + "\" …");
    // The wait mode travels as an integer cast to a pointer, not as an address.
    AskUser(DLG_WAITCD, reinterpret_cast<void *>(static_cast<intptr_t>(NERO_WAITCD_WRITE)));
    auto lastReminder = std::chrono::steady_clock::now();
    while ((status = DriveStatus(Target())) != NDR_READY) {
        if (unwritable()) {
            AskUser(DLG_WAITCD_DONE, nullptr);
            return false;
        }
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

// Rewritable kinds always pass; a write-once disc passes only while blank.
bool Job::BlankForImage(const burnlib::MediumInfo &info, NEROAPI_BURN_ERROR *result)
{
    if (!Target().WriteOnce() || info.blank)
        return true;
    *result = Fail(NEROAPI_BURN_FAILED, "Auf den einmal beschreibbaren Datenträger (" + info.profileName +
                                            ") kann ein Image oder ein UDF-Datenträger nur geschrieben werden, "
                                            "solange er leer ist.");
    return false;
}

bool Job::CloseWriteOnce(bool wholeImage, NEROAPI_BURN_ERROR *result)
{
    // closeDisc is true when NBF_CLOSE_SESSION is not set, so a session-only burn leaves the disc
    // open unless a whole image was written.
    if (!Target().WriteOnce() || !(wholeImage || Params(false).closeDisc))
        return true;
    // The stored state is read first so that only the finalized mark changes and its other fields
    // are written back unchanged.
    VirtualState state = ReadVirtualState(Target());
    state.finalized = true;
    std::string error;
    if (!WriteVirtualState(Target(), state, &error)) {
        *result = Fail(NEROAPI_BURN_FAILED, error);
        return false;
    }
    AddLog(NERO_TEXT_INFO, "Der Datenträger wurde abgeschlossen.");
    return true;
}

// Reads the medium, asks about a non-empty rewritable disc and a wrong medium type.
bool Job::CheckMedium(burnlib::MediumInfo *info, Placement placement, DWORD wantedMedia, NEROAPI_BURN_ERROR *result)
{
    // At most two passes run. The second re-reads the medium after the user answered the non-empty
    // dialog with continue, and it fails if the disc is still not blank.
    for (int attempt = 0;; ++attempt) {
        std::string error;
        if (!burnlib::ReadMedium(Target(), info, &error)) {
            *result = Fail(NEROAPI_BURN_INVALID_DRIVE, error);
            return false;
        }
        if (!info->present) {
            *result = Fail(NEROAPI_BURN_FAILED, "Im Rekorder \"" + Target().name + "\" liegt kein Datenträger.");
            return false;
        }
        // The rewritable bit is masked off so that only kind bits are compared. A wanted mask of
        // zero, or a disc of unknown kind, skips the test. Wanting only DVD for a CD-RW leaves no
        // common bit and fails.
        DWORD kinds = info->mediaType & ~static_cast<DWORD>(MEDIA_REWRITABLE);
        if (wantedMedia != 0 && kinds != 0 && (kinds & wantedMedia) == 0) {
            AskUser(DLG_WRONG_MEDIUM, nullptr);
            *result = Fail(NEROAPI_BURN_FAILED,
                           "Der eingelegte Datenträger (" + info->profileName + ") passt nicht zur Zusammenstellung.");
            return false;
        }
        // A non-negative block number marks where an interrupted write started; a negative value
        // means there was none.
        if (info->cutOffFrom >= 0) {
            *result = Fail(NEROAPI_BURN_FAILED,
                           "Auf dem Datenträger (" + info->profileName + ") ist ein Schreibvorgang ab Block " +
                               std::to_string(info->cutOffFrom) +
                               " abgebrochen worden (das schreibende Programm endete vorzeitig). Der beschriebene "
                               "Bereich ist verbraucht; der einmal beschreibbare Datenträger kann nicht mehr "
                               "beschrieben werden.");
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
        // A write-once disc, or a burn without NBF_DETECT_NON_EMPTY_CDRW, is judged by
        // AcceptNonEmpty without asking the user.
        if (!info->erasable || (m_flags & NBF_DETECT_NON_EMPTY_CDRW) == 0)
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

// Append always keeps the old data. For any other placement, a write-once disc is refused, and so
// is a real drive's disc without random access. Every remaining case overwrites from block 0 after
// a warning.
bool Job::AcceptNonEmpty(const burnlib::MediumInfo &info, Placement placement, NEROAPI_BURN_ERROR *result)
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
    if (Target().kind == RecorderKind::Real && !info.randomAccess) {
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

// When the end lies past capacity, the overburn dialog is shown, and only DLG_RETURN_TRUE accepts
// it. With capacity 359847, an end block of 360100 asks, while 359847 itself passes without
// asking.
bool Job::RoomFor(uint64_t endBlock, uint32_t capacityBlocks, NEROAPI_BURN_ERROR *result)
{
    if (endBlock <= capacityBlocks || AskUser(DLG_OVERBURN, nullptr) == DLG_RETURN_TRUE)
        return true;
    *result = Fail(NEROAPI_BURN_USER_ABORT, "Der Brennvorgang wurde beendet: zu wenig Platz auf dem Datenträger.");
    return false;
}

void Job::RestoreBlank(int64_t oldSize)
{
    struct stat st
    {};
    std::string error;
    // The checks run in order and stop early. A file that cannot be stat'ed, or that has not grown
    // past oldSize, counts as restored; only a longer file is truncated.
    bool ok =
        stat(Target().path.c_str(), &st) != 0 || st.st_size <= oldSize || truncate(Target().path.c_str(), oldSize) == 0;
    if (!ok)
        error = "Die Datei \"" + Target().path + "\" kann nicht gekürzt werden: " + Log::ErrnoText(errno) + ".";
    // Inside its old length the places readers look at are cleared as a quick erase does.
    if (ok && oldSize > 0)
        ok = EraseVirtual(Target(), true, &error);
    if (!ok)
        AddLog(NERO_TEXT_EXCLAMATION,
               "Die Reste des abgebrochenen Schreibvorgangs konnten nicht entfernt werden. " + error);
}

} // namespace quenda::rec
