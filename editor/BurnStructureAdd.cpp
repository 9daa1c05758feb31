// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnStructure.h"
#include "EventOutput.h"
#include "ImportFilesThread.h"
#include "MessageDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace quenda::editor {

using model::TFileInfo;
using model::TFileInfoList;
using platform::MessageDlg;
using platform::TMsgDlgType;

namespace {

// The same wait text appears in the modal wait dialog and in the request handed to a message
// responder, so both show identical wording.
const QString WaitText = QStringLiteral("Bitte warten Sie, bis die von Ihnen ausgewählten Dateien hinzugefügt wurden. "
                                        "Dieser Vorgang kann einige Augenblicke benötigen.");

// Trailing slashes are stripped before taking the file name, so "/data/music/" yields "music"
// rather than an empty name. A lone "/" is kept as it is and gives an empty name, which AddFiles
// skips.
QString LastComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return QFileInfo(trimmed).fileName();
}

// Entries replaced by an addition, until an action takes them over or they go back.
struct ReplacedEntries
{
    // Each entry here has been detached from the shown folder. If the destructor runs before
    // handedOver is set, for example on an exception, it deletes them.
    TFileInfoList entries;
    bool handedOver = false;
    ~ReplacedEntries()
    {
        if (!handedOver)
            qDeleteAll(entries);
    }
};

} // namespace

// Names that already exist in the shown folder are confirmed one by one, and the chosen paths are
// imported by a worker thread. Afterwards the whole step is either recorded as one undoable action
// or rolled back completely.
void TBurnStructure_fr::AddFiles(const QStringList &paths)
{
    // m_adding stays set while RunImportThread waits, which may be inside the wait dialog's nested
    // event loop, so a second addition started from there is ignored.
    if (m_adding)
        return;
    // This snapshot of the folder's children is used only on rollback, to put the replaced entries
    // back in their old positions.
    const TFileInfoList before = m_currentFolder->Children();
    ReplacedEntries replaced;
    bool replaceAll = false;
    QStringList list;
    QStringList names;
    for (const QString &path : paths) {
        const QString name = LastComponent(path);
        // Two paths of one name would give the folder two entries of that name; the first wins.
        if (name.isEmpty() || names.contains(name))
            continue;
        const int existing = m_currentFolder->IndexOfChild(name);
        if (existing >= 0) {
            // After "Yes to All", every later clash is treated as Yes without asking.
            const int answer = replaceAll ? platform::mrYes : AskOverwrite(name);
            if (answer == platform::mrNo)
                continue;
            // Cancel, or any answer other than Yes, No or Yes to All, stops the scan. Paths
            // accepted before that point are still imported.
            if (answer != platform::mrYes && answer != platform::mrYesToAll)
                break;
            replaceAll = replaceAll || answer == platform::mrYesToAll;
            TFileInfo *old = m_currentFolder->ChildAt(existing);
            // The old entry leaves the folder, so the folder no longer holds that name. The entry
            // itself is kept in replaced, not deleted.
            old->Detach();
            replaced.entries.push_back(old);
        }
        list << path;
        names << name;
    }
    if (list.isEmpty()) {
        profiles::ShowEvent(4);
        return;
    }

    // The list must not show the replaced entries, and the tree must know the shown folder's
    // subfolders before the worker starts appending to it.
    RefreshTree();
    FillFileList();
    m_treeModel->Prime(m_currentFolder);
    TFileInfo *target = m_currentFolder;
    // The worker appends after the existing children. With 5 children before the import and 3
    // files added, the new entries sit at indices 5 to 7.
    const int countBeforeAdd = target->ChildCount();
    TImportFilesThread worker(list, target);
    const bool completed = RunImportThread(worker);

    // The addition is undone when the import was cancelled or when it appended nothing, for
    // example because every path was unreadable.
    if (!completed || target->ChildCount() == countBeforeAdd) {
        // Roll back: what the worker appended goes, what it would have replaced comes back.
        target->TakeChildrenFrom(countBeforeAdd);
        for (TFileInfo *entry : replaced.entries)
            target->AddChild(entry);
        replaced.handedOver = true;
        // Replaced entries go back to where they stood.
        target->ReorderChildren(before);
        RefillAll();
        profiles::ShowEvent(4);
        return;
    }
    // The new entries are the slice of children from countBeforeAdd to the end.
    TFileInfoList added(target->Children().begin() + countBeforeAdd, target->Children().end());
    if (!replaced.entries.empty())
        m_actions->AddAction(std::make_unique<model::TAddAndOverWriteFileInfosAction>(added, replaced.entries));
    else
        m_actions->AddAction(std::make_unique<model::TAddFileInfosAction>(added));
    // Set only after AddAction, so the replaced entries are not deleted by ReplacedEntries'
    // destructor.
    replaced.handedOver = true;
    RefillAll();
    if (worker.UnreadableCount() > 0) {
        MessageDlg(QStringLiteral("%1 Einträge konnten nicht gelesen werden und wurden nicht hinzugefügt "
                                  "(fehlende Leserechte oder ungültige Zeichen im Namen).")
                       .arg(worker.UnreadableCount()),
                   TMsgDlgType::mtWarning, platform::mbOK, this);
    }
}

// The call returns true only when the worker ran to its end without a stop request, and m_adding
// is cleared on both outcomes. The wait dialog is shown only if the worker takes longer than 50
// ms, so quick imports never flash a dialog.
bool TBurnStructure_fr::RunImportThread(TImportFilesThread &worker)
{
    m_adding = true;
    m_addCompleted = false;
    // finished is emitted from the worker thread, so this slot runs in the GUI thread's event
    // loop, which is the dialog's exec when the dialog is open. It marks completion and closes the
    // dialog.
    connect(&worker, &QThread::finished, this, [this] {
        m_addCompleted = true;
        if (m_waitDialog && m_waitDialog->isVisible())
            m_waitDialog->done(platform::mrOk);
    });
    worker.start();
    if (!worker.wait(QDeadlineTimer(50)))
        ShowWaitDialog(worker);
    // The wait dialog closed before the worker finished, so the worker is told to stop and is
    // joined before reporting failure.
    if (!m_addCompleted && !worker.isFinished()) {
        worker.Stop();
        worker.wait();
        m_adding = false;
        return false;
    }
    worker.wait();
    m_adding = false;
    // A stop requested through the dialog counts even when the worker ended just after it.
    return !worker.StopRequested();
}

// The dialog is created once and reused by later imports.
void TBurnStructure_fr::ShowWaitDialog(TImportFilesThread &worker)
{
    if (!m_waitDialog) {
        platform::MessageRequest request;
        request.text = WaitText;
        request.type = TMsgDlgType::mtInformation;
        request.buttons = platform::mbCancel;
        request.parent = this;
        m_waitDialog = platform::CreateMessageDialog(request);
        m_waitDialog->setObjectName(QStringLiteral("Wait_fo"));
    }
    // When a message responder is installed, it is asked as if this were an ordinary message, and
    // a Cancel answer is turned into a real button press on the waiting dialog.
    if (platform::HasMessageResponder()) {
        // Tests answer the waiting dialog like any other; Cancel presses its button.
        QTimer::singleShot(0, m_waitDialog.get(), [this] {
            platform::MessageRequest request;
            request.text = WaitText;
            request.type = TMsgDlgType::mtInformation;
            request.buttons = platform::mbCancel;
            if (!m_addCompleted && platform::ShowMessage(request).result == platform::mrCancel) {
                if (QAbstractButton *cancel = m_waitDialog->buttons().value(0))
                    cancel->click();
                else
                    m_waitDialog->reject();
            }
        });
    }
    // exec is skipped only when the finished slot has already run; otherwise that queued slot will
    // close the dialog from inside exec.
    if (worker.isFinished() && m_addCompleted)
        return;
    m_waitDialog->exec();
    // The dialog ended without completion, which means the user cancelled it.
    if (!m_addCompleted)
        worker.Stop();
}

// The GNOME copied-files format is preferred over plain URLs. Only local files are taken, and a
// "cut" is added just like a "copy".
void TBurnStructure_fr::AddFilesFromClipboard()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (!data)
        return;
    QStringList paths;
    const QByteArray gnome = data->data(QStringLiteral("x-special/gnome-copied-files"));
    if (!gnome.isEmpty()) {
        // "copy" or "cut", then one URL a line.
        const QList<QByteArray> lines = gnome.split('\n');
        // Starts at index 1 because the first line holds the operation word.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QUrl url(QString::fromUtf8(lines.at(i).trimmed()));
            if (url.isLocalFile())
                paths << url.toLocalFile();
        }
    } else if (data->hasUrls()) {
        for (const QUrl &url : data->urls()) {
            if (url.isLocalFile())
                paths << url.toLocalFile();
        }
    }
    if (!paths.isEmpty())
        AddFiles(paths);
}

} // namespace quenda::editor
