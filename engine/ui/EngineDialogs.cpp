// SPDX-License-Identifier: GPL-2.0-or-later
#include "EngineDialogs.h"

#include "BurnFunctionality.h"
#include "EraseMedium.h"
#include "FileDialog.h"
#include "TrackSelection.h"
#include "WaitCD.h"

namespace quenda::engine {

// The owner window is the parent of every dialog this object opens.
TEngineDialogs::TEngineDialogs(TBurnFunctionality *engine, QWidget *owner) : m_engine(engine), m_owner(owner) {}

TEngineDialogs::~TEngineDialogs()
{
    // Deletes a wait window that is still open when this object ends.
    CloseWaitCdWindow();
}

std::optional<QString> TEngineDialogs::AskImageFileName()
{
    platform::FileDialogRequest request;
    request.mode = platform::FileDialogRequest::Mode::Save;
    request.title = QStringLiteral("Imagedatei speichern unter");
    request.filter = QStringLiteral("ISO Imagedateien (*.iso)|*.iso|Nero Imagedateien (*.nrg)|*.nrg");
    request.defaultExtension = QStringLiteral("iso");
    request.overwritePrompt = true;
    request.parent = m_owner;
    return platform::RunFileDialog(request);
}

void TEngineDialogs::ShowWaitCdWindow(const QString &text)
{
    // Keeps at most one wait window by deleting any earlier one first.
    CloseWaitCdWindow();
    TBurnFunctionality *engine = m_engine;
    // Owned by the owner window; deleted again by CloseWaitCdWindow.
    m_waitCd = new TWaitCDForm(m_owner, text, [engine] {
        if (engine)
            engine->SetAbortFlag(true);
    });
}

void TEngineDialogs::CloseWaitCdWindow()
{
    // Deleting a null pointer does nothing, so this call is harmless when no window is open.
    delete m_waitCd.data();
}

int TEngineDialogs::ChooseSessionTrack(const QVector<TTrackRow> &rows)
{
    TTrackSelectionForm form(m_owner);
    for (const TTrackRow &row : rows)
        form.AddRow(row);
    // Returns -1 when the selection is cancelled, otherwise the form's selected row.
    if (form.exec() != QDialog::Accepted)
        return -1;
    return form.SelectedRow();
}

void TEngineDialogs::RunEraseProgress(int estimatedSeconds, QThread &thread)
{
    TErasingMediumForm form(m_owner, estimatedSeconds);
    // Blocks in RunUntilFinished with the given thread, so this returns only after the form has
    // finished.
    form.RunUntilFinished(thread);
}

} // namespace quenda::engine
