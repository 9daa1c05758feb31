// SPDX-License-Identifier: GPL-2.0-or-later
// What the library reports during a burn, and the questions it asks.
#include "BurnFunctionality.h"
#include "MessageDialog.h"
#include "ProjectClasses.h"

#include <QFile>
#include <atomic>
#include <cstring>

namespace quenda::engine {

namespace {

// A process-wide flag, set by RequestStop and never cleared in this code. Relaxed ordering is
// enough because no other data is published along with the flag.
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the stop request");

// userData is the engine that Initialize stored as the callbacks' user data.
TBurnFunctionality *Self(void *userData)
{
    return static_cast<TBurnFunctionality *>(userData);
}

// Callers compare the returned MessageDlg result with mrYes.
int AskYesNo(const QString &text)
{
    return platform::MessageDlg(text, platform::TMsgDlgType::mtWarning, platform::mbYes | platform::mbNo);
}

void Inform(const QString &text)
{
    platform::MessageDlg(text, platform::TMsgDlgType::mtInformation, platform::mbOK);
}

} // namespace

// Clamps the percentage before showing it, so a report of 130 is shown as 100. Then the window's
// events run. This callback always returns TRUE, and stopping goes through AbortedCallback
// instead.
BOOL TBurnFunctionality::ProgressCallback(void *userData, DWORD percent)
{
    if (IBurnView *view = Self(userData)->m_burnView)
        view->SetProgressPercent(static_cast<int>(std::min<DWORD>(percent, 100)));
    PumpEvents();
    return TRUE;
}

void TBurnFunctionality::RequestStop() noexcept
{
    g_stopRequested.store(true, std::memory_order_relaxed);
}

bool TBurnFunctionality::StopRequested() noexcept
{
    return g_stopRequested.load(std::memory_order_relaxed);
}

BOOL TBurnFunctionality::AbortedCallback(void *userData)
{
    // Either the engine's own flag, set by SetAbortFlag or AbortWithReason, or the process-wide
    // stop ends the burn.
    return Self(userData)->m_abortFlag || StopRequested() ? TRUE : FALSE;
}

void TBurnFunctionality::AddLogLineCallback(void *userData, NERO_TEXT_TYPE, const char *text)
{
    // A null text from the library becomes an empty event line.
    if (IBurnView *view = Self(userData)->m_burnView)
        view->AddEventLine(QString::fromUtf8(text ? text : ""));
}

void TBurnFunctionality::SetPhaseCallback(void *userData, const char *text)
{
    // Phase texts appear in the event list like informational log lines.
    AddLogLineCallback(userData, NERO_TEXT_INFO, text);
}

// Requests to disable aborting are ignored, so Stop stays available.
void TBurnFunctionality::DisableAbortCallback(void *, BOOL) {}

void TBurnFunctionality::SetMajorPhaseCallback(void *userData, NERO_MAJOR_PHASE phase, void *)
{
    // Acted on once NeroBurn has returned: the library still holds the disc and the stamp now.
    if (phase == NERO_PHASE_DONE_WRITE)
        Self(userData)->m_writeDone = true;
}

// Runs only after a real disc burn of a data project whose session is closed and that is
// multisession. Image tasks, image recorders and a missing recorder return early. In express mode
// an imported stamp is also required. A disc started as a new multisession then switches to
// continuing, in the project and on the host, so the next burn adds a session.
void TBurnFunctionality::WritingDone()
{
    model::TDataProject *project = model::CurrentDataProject();
    if (!project || (m_burnHost && m_burnHost->ImageTask()))
        return;
    if (!project->BNBF_CLOSE_SESSION() || project->MultiSessionType() == model::MultiSessionNone ||
        !m_selectedRecorder || m_selectedRecorder->IsImageRecorder)
        return;
    const bool express = m_burnHost && m_burnHost->ExpressMode();
    if (express && !m_importedStamp)
        return;
    ReimportWrittenSession();
    project->SetSaved(false);
    if (!express && project->MultiSessionType() == model::MultiSessionStart) {
        project->SetMultiSessionType(model::MultiSessionContinue);
        if (m_burnHost)
            m_burnHost->SetMultiSessionChoice(model::MultiSessionContinue);
    }
}

NeroUserDlgInOut TBurnFunctionality::UserDialogCallback(void *userData, NeroUserDlgInOut type, void *data)
{
    // Without user data the question goes back to the library unanswered.
    return userData ? Self(userData)->HandleUserDialog(type, data) : DLG_RETURN_NOT_HANDLED;
}

NeroUserDlgInOut TBurnFunctionality::HandleUserDialog(NeroUserDlgInOut type, void *data)
{
    // After a stop nothing is asked: every question gets the answer that ends the burn.
    if (StopRequested()) {
        // Only these four questions receive the ending answer. Every other type falls through to
        // its normal handling below.
        switch (type) {
        case DLG_NON_EMPTY_CDRW:
            return DLG_RETURN_EXIT;
        case DLG_OVERBURN:
        case DLG_NON_EMPTY_CDRW_TAO:
        case DLG_FILESEL_IMAGE:
            return DLG_RETURN_FALSE;
        default:
            break;
        }
    }
    switch (type) {
    case DLG_AUTO_INSERT:
        Inform(QStringLiteral("Bitte starten Sie Windows jetzt neu."));
        return DLG_RETURN_FALSE;
    case DLG_AUTO_INSERT_RESTART:
        Inform(
            QStringLiteral("Auto Insert Notification wurde nun deaktiviert. Sie sollten Ihren Computer neustarten."));
        return DLG_RETURN_FALSE;
    case DLG_OVERBURN:
        return AskYesNo(QStringLiteral(
                   "Die Zusammenstellung enthält zuviele Daten für die Kapazität einer normalen CD. Sie können "
                   "versuchen, die CD dennoch zu beschreiben. Dies wird aber nicht empfohlen, da dies zu "
                   "Brennfehlern oder einer Beschädigung des Rekorders führen kann. Möchten Sie dennoch versuchen, "
                   "die CD zu brennen?")) == platform::mrYes
                   ? DLG_RETURN_TRUE
                   : DLG_RETURN_FALSE;
    case DLG_WAITCD: {
        // data carries the wait type as an integer inside the pointer. The text is allocated by
        // the library and is freed once it has been copied.
        char *text =
            g_NeroApi.NeroGetLocalizedWaitCDTexts(static_cast<NERO_WAITCD_TYPE>(reinterpret_cast<intptr_t>(data)));
        const QString message = QString::fromUtf8(text ? text : "");
        if (text)
            g_NeroApi.NeroFreeMem(text);
        if (m_dialogs)
            m_dialogs->ShowWaitCdWindow(message);
        // The wait window stays open until the library sends DLG_WAITCD_DONE.
        return DLG_RETURN_NOT_HANDLED;
    }
    case DLG_WAITCD_REMINDER:
        if (m_burnHost)
            m_burnHost->AnnounceEvent(8, QString());
        return DLG_RETURN_NOT_HANDLED;
    case DLG_WAITCD_DONE:
        if (m_dialogs)
            m_dialogs->CloseWaitCdWindow();
        return DLG_RETURN_NOT_HANDLED;
    case DLG_NON_EMPTY_CDRW_TAO:
        return AskYesNo(QStringLiteral(
                   "Das Medium muss mit der Brennmethode Track At Once beschrieben werden. Leider kann das von "
                   "ihnen eingelegt wahrscheinlich nur korrekt mit der Methode Disk At Once beschrieben werden. Sie "
                   "können dennoch versuchen, das Medium mit Track At Once zu beschreiben. Möchten Sie trotz des "
                   "Risikos an Schreibfehlern mit dem Brennprozess fortfahren?")) == platform::mrYes
                   ? DLG_RETURN_TRUE
                   : DLG_RETURN_FALSE;
    case DLG_FILESEL_IMAGE: {
        // A cancelled or empty name, or no buffer from the library, declines the image file.
        const std::optional<QString> name = m_dialogs ? m_dialogs->AskImageFileName() : std::nullopt;
        if (!name || name->isEmpty() || !data)
            return DLG_RETURN_FALSE;
        const QByteArray path = QFile::encodeName(*name);
        // A name the buffer cannot hold whole would write somewhere else.
        if (path.size() >= NERO_IMAGE_PATH_MAX)
            return DLG_RETURN_FALSE;
        // Copies the terminating zero as well. A 20-byte path writes 21 bytes, which fits because
        // the size is below NERO_IMAGE_PATH_MAX.
        std::memcpy(data, path.constData(), static_cast<size_t>(path.size()) + 1);
        return DLG_RETURN_TRUE;
    }
    case DLG_NO_SPACE_FOR_IMAGE:
        Inform(QStringLiteral("Es ist nicht genügend freier Speicherplatz für das Image vorhanden."));
        return DLG_RETURN_FALSE;
    case DLG_NON_EMPTY_CDRW: {
        platform::MessageRequest request;
        request.text = QStringLiteral(
            "Die eingelegte RW-Disk ist nicht leer. Quenda kann die Disk zu diesem Zeitpunkt für Sie löschen. "
            "Achten Sie jedoch darauf, dass keine wichtigen Daten verloren gehen, wenn Sie so fortfahren "
            "möchten. Soll Quenda die Disk löschen?");
        request.type = platform::TMsgDlgType::mtWarning;
        request.buttons = platform::mbYes | platform::mbNo;
        // Marks the request as one that destroys data on the disc.
        request.destroysData = true;
        // Any answer other than Yes ends the burn.
        if (platform::ShowMessage(request).result != platform::mrYes)
            return DLG_RETURN_EXIT;
        // Only an erased disc lets the burn go on.
        if (!RunErase(m_selectedRecorder, 0, true))
            return DLG_RETURN_EXIT;
        if (m_burnView)
            m_burnView->AddEventLine(QStringLiteral("Das Medium wurde gelöscht."));
        return DLG_RETURN_CONTINUE;
    }
    case DLG_COMP_REC_CONFLICT:
        Inform(QStringLiteral("Die Zusammenstellung kann nicht mit diesem Rekorder gebrannt werden."));
        // The user is told here, but the answer itself is left to the library, as it is for a
        // wrong medium.
        return DLG_RETURN_NOT_HANDLED;
    case DLG_WRONG_MEDIUM:
        Inform(QStringLiteral("Für diese Zusammenstellung wird ein anderer Mediumtyp benötigt."));
        return DLG_RETURN_NOT_HANDLED;
    default:
        return DLG_RETURN_NOT_HANDLED;
    }
}

} // namespace quenda::engine
