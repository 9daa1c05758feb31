// SPDX-License-Identifier: GPL-2.0-or-later
#include "BurnStructure.h"
#include "EventOutput.h"
#include "FileNameRules.h"
#include "MessageDialog.h"
#include "ProjectClasses.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QTreeView>
#include <algorithm>

namespace quenda::editor {

using model::TFileDetails;
using model::TFileInfo;
using model::TFileInfoList;
using platform::MessageDlg;
using platform::TMsgDlgType;

namespace {

// IsAncestorOrSelf walks the Parent chain from entry up to the root. It returns true when ancestor
// is entry itself or above it, and false for a null entry.
bool IsAncestorOrSelf(const TFileInfo *ancestor, const TFileInfo *entry)
{
    for (const TFileInfo *at = entry; at; at = at->Parent()) {
        if (at == ancestor)
            return true;
    }
    return false;
}

} // namespace

// Refreshes every view of the compilation: the tree, the list, the address box, the size field and
// the status bar.
void TBurnStructure_fr::RefillAll()
{
    RefreshTree();
    FillFileList();
    FillAddressBox();
    ShowCompilationSize();
    RefreshStatusBar();
}

// Returns the dialog's mr result. Callers treat mrYes, mrYesToAll and mrNo specially and any other
// value as cancel.
int TBurnStructure_fr::AskOverwrite(const QString &name)
{
    return MessageDlg(QStringLiteral("Dieser Ordner enthält bereits eine Datei mit dem Name: %1. Möchten Sie die "
                                     "bestehende Datei ersetzen?")
                          .arg(name),
                      TMsgDlgType::mtConfirmation,
                      platform::mbYes | platform::mbNo | platform::mbCancel | platform::mbYesToAll, this);
}

// Deep copies decouple the copied set from later edits to the originals. An empty selection leaves
// the previous copy in place.
void TBurnStructure_fr::CopySelection()
{
    const TFileInfoList selected = GetSelectedFileInfos();
    if (selected.empty())
        return;
    m_copiedFileInfos.clear();
    for (const TFileInfo *entry : selected)
        m_copiedFileInfos.push_back(entry->DeepCopy());
    RefreshStatusBar();
}

// Each paste deep-copies the stored set again, so one copy can be pasted many times. Name clashes
// are resolved the same way AddFiles resolves them.
void TBurnStructure_fr::PasteCopied()
{
    if (m_copiedFileInfos.empty() || m_adding)
        return;
    bool replaceAll = false;
    TFileInfoList pasted;
    TFileInfoList replaced;
    for (const auto &copied : m_copiedFileInfos) {
        const int existing = m_currentFolder->IndexOfChild(copied->Name);
        if (existing >= 0) {
            int answer = replaceAll ? platform::mrYes : AskOverwrite(copied->Name);
            // Cancel stops the loop, but entries pasted before it stay pasted and are recorded.
            if (answer == platform::mrCancel)
                break;
            if (answer == platform::mrNo)
                continue;
            if (answer == platform::mrYesToAll)
                replaceAll = true;
            TFileInfo *old = m_currentFolder->ChildAt(existing);
            // Pasting a folder over one of its own ancestors would leave the shown folder detached.
            if (IsAncestorOrSelf(old, m_currentFolder))
                continue;
            old->Detach();
            replaced.push_back(old);
        }
        // AddChild returns the inserted entry, which is what the action records.
        pasted.push_back(m_currentFolder->AddChild(copied->DeepCopy()));
    }
    if (pasted.empty()) {
        // Nothing pasted, so nothing was replaced either (a refusal above skips both).
        return;
    }
    if (!replaced.empty())
        m_actions->AddAction(std::make_unique<model::TPasteAndOverWriteFileInfosAction>(pasted, replaced));
    else
        m_actions->AddAction(std::make_unique<model::TPasteFileInfosAction>(pasted));
    RefillAll();
}

// The copy is made before the confirmation in DeleteSelection, so declining the deletion still
// leaves the selection copied.
void TBurnStructure_fr::CutSelection()
{
    CopySelection();
    DeleteSelection();
    RefreshStatusBar();
}

// The root folder can never be removed. Removed entries are detached rather than deleted and
// handed to a delete action, so undo can reattach them.
void TBurnStructure_fr::DeleteSelection()
{
    TFileInfoList selected = GetSelectedFileInfos();
    if (selected.empty() || m_adding)
        return;
    if (std::find(selected.begin(), selected.end(), m_rootFolder) != selected.end()) {
        MessageDlg(QStringLiteral("Der Rootordner darf nicht entfernt werden."), TMsgDlgType::mtError, platform::mbOK,
                   this);
        return;
    }
    const QString question = selected.size() == 1
                                 ? QStringLiteral("Möchten Sie die ausgewählte Datei wirklich entfernen?")
                                 : QStringLiteral("Möchten Sie die ausgewählten Dateien wirklich entfernen?");
    if (MessageDlg(question, TMsgDlgType::mtConfirmation, platform::mbYes | platform::mbNo, this) != platform::mrYes)
        return;
    // The folder shown must not leave the tree with the entries.
    for (const TFileInfo *entry : selected) {
        if (IsAncestorOrSelf(entry, m_currentFolder)) {
            // Jumps to the parent of the first selected entry that contains the shown folder.
            ShowFolder(entry->Parent(), 0);
            break;
        }
    }
    TFileInfoList detached;
    // Entries are detached and recorded from the last selected to the first.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        (*it)->Detach();
        detached.push_back(*it);
    }
    m_actions->AddAction(std::make_unique<model::TDeleteFileInfosAction>(detached));
    RefillAll();
}

// Returns true after telling the user why the entry cannot be renamed; removed and imported
// entries are refused.
bool TBurnStructure_fr::RefuseRename(const TFileInfo *entry)
{
    if (entry->IsRemoved) {
        MessageDlg(QStringLiteral("Diese Datei wurde entfernt. Um die Datei umbenennen zu können, stellen Sie sie "
                                  "bitte zuerst wieder her."),
                   TMsgDlgType::mtInformation, platform::mbOK, this);
        return true;
    }
    if (entry->IsImported) {
        MessageDlg(QStringLiteral("Diese Datei ist eine importierte Datei. Importierte Dateien können leider nicht "
                                  "umbenannt werden.\n+"),
                   TMsgDlgType::mtInformation, platform::mbOK, this);
        return true;
    }
    return false;
}

// The current index is set first, so the editor opens on that row.
void TBurnStructure_fr::StartEditing(QAbstractItemView *view, const QModelIndex &index)
{
    view->setCurrentIndex(index);
    view->edit(index);
}

// When the tree has focus, its current folder is renamed, and the root never is. Otherwise a
// single selected list entry is renamed; with several or no entries selected, the current row is
// used.
void TBurnStructure_fr::RenameSelection()
{
    if (focusWidget() == BurnStructure_tv) {
        const QModelIndex index = BurnStructure_tv->currentIndex();
        const TFileInfo *folder = m_treeModel->Folder(index);
        if (folder && folder != m_rootFolder && !RefuseRename(folder))
            StartEditing(BurnStructure_tv, index);
        return;
    }
    const TFileInfoList selected = GetSelectedListFileInfos();
    const TFileInfo *entry =
        selected.size() == 1 ? selected.front() : m_listModel->Entry(ListView()->currentIndex().row());
    // Nothing is selected and there is no current row, so there is nothing to rename.
    if (selected.empty() && !ListView()->currentIndex().isValid())
        return;
    if (!entry || RefuseRename(entry))
        return;
    StartEditing(ListView(), m_listModel->index(m_listModel->RowOf(entry), 0));
}

// Returns true only when the rename was applied and recorded. A clash with another entry, or a
// name FileNameProblem rejects, shows an error and reopens the editor.
bool TBurnStructure_fr::EntryEdited(TFileInfo *entry, const QString &text, bool inTree)
{
    const QString oldName = entry->Name;
    if (inTree && text == oldName)
        return false;
    QAbstractItemView *view = inTree ? static_cast<QAbstractItemView *>(BurnStructure_tv) : ListView();
    QString refusal;
    // Root has no parent, so only FileNameProblem checks its name.
    const int existing = entry->Parent() ? entry->Parent()->IndexOfChild(text) : -1;
    // The name found belongs to the entry itself, so nothing changes; this also catches unchanged
    // text in the list.
    if (existing >= 0 && entry->Parent()->ChildAt(existing) == entry)
        return false;
    if (existing >= 0)
        refusal = QStringLiteral("Der Dateiname besteht bereits. Bitte verwenden Sie einen anderen Dateinamen.");
    else
        refusal = FileNameProblem(text);
    if (!refusal.isEmpty()) {
        MessageDlg(refusal, TMsgDlgType::mtError, platform::mbOK, this);
        // The edit starts again, as if F2 were pressed.
        QCoreApplication::postEvent(view, new QKeyEvent(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier));
        return false;
    }
    entry->Rename(text);
    m_actions->AddAction(std::make_unique<model::TRenameFileInfoAction>(entry, oldName));
    // Only folders appear in the tree, so the tree is rebuilt only for them.
    if (entry->IsFolder)
        RefreshTree();
    m_listModel->RefreshRow(m_listModel->RowOf(entry));
    FillAddressBox();
    return true;
}

void TBurnStructure_fr::CreateFolder()
{
    if (m_adding)
        return;
    QString name = QStringLiteral("Neu");
    // Takes the first free name: if "Neu" and "Neu1" exist, the folder becomes "Neu2".
    for (int number = 1; m_currentFolder->IndexOfChild(name) >= 0; ++number)
        name = QStringLiteral("Neu%1").arg(number);
    TFileInfo *folder = m_currentFolder->AddChild(TFileInfo::CreateFolderEntry(
        name, QDateTime::currentDateTime().addMSecs(-QDateTime::currentDateTime().time().msec())));
    m_actions->AddAction(std::make_unique<model::TCreateNewFileInfoAction>(folder));
    RefreshTree();
    FillFileList();
    ShowCompilationSize();
    ListView()->setFocus();
    // Editing starts on the list's last row after the new folder has been selected.
    const QModelIndex last = m_listModel->index(m_listModel->rowCount() - 1, 0);
    SelectRows({folder});
    StartEditing(ListView(), last);
    RefreshStatusBar();
}

// Undo and redo use this to take entries out of the tree. If the shown folder is among them or
// below them, the view first moves to that entry's parent. Entries that are already detached are
// skipped by that check.
void TBurnStructure_fr::DetachEntries(const TFileInfoList &entries)
{
    for (const TFileInfo *entry : entries) {
        if (entry->IsAttached() && IsAncestorOrSelf(entry, m_currentFolder)) {
            ShowFolder(entry->Parent(), 0);
            break;
        }
    }
    for (TFileInfo *entry : entries)
        entry->Detach();
}

// Reattaches each detached entry to the Parent it still records; attached or parentless entries
// are left alone.
void TBurnStructure_fr::AttachEntries(const TFileInfoList &entries)
{
    for (TFileInfo *entry : entries) {
        if (!entry->IsAttached() && entry->Parent())
            entry->Parent()->AddChild(entry);
    }
}

// A null target moves nothing.
void TBurnStructure_fr::MoveEntries(const TFileInfoList &entries, TFileInfo *target)
{
    if (!target)
        return;
    for (TFileInfo *entry : entries)
        entry->MoveTo(target);
}

void TBurnStructure_fr::Undo()
{
    StepHistory(true);
}

void TBurnStructure_fr::Redo()
{
    StepHistory(false);
}

// Does nothing while an import runs or when no action is available. Any step marks the project
// unsaved, then all views and the undo menu are refreshed.
void TBurnStructure_fr::StepHistory(bool undo)
{
    if (m_adding)
        return;
    model::TUserAction *action = undo ? m_actions->UndoStep() : m_actions->RedoStep();
    if (!action)
        return;
    if (model::TProject *project = model::CurrentProject())
        project->SetSaved(false);
    // Undo brings back what the action took out of the tree and takes out what it brought in;
    // redo does the reverse.
    const auto replay = [&](bool takenOut) {
        if (takenOut == undo)
            AttachEntries(action->EntriesOutsideTree(takenOut));
        else
            DetachEntries(action->EntriesOutsideTree(takenOut));
    };
    using Kind = model::TUserActionKind;
    switch (action->Kind()) {
    case Kind::Delete:
        replay(true);
        break;
    case Kind::Paste:
    case Kind::Add:
    case Kind::CreateNew:
        replay(false);
        break;
    case Kind::PasteAndOverWrite:
    case Kind::AddAndOverWrite:
        // Overwrite actions both added entries and replaced others, so both sets are replayed.
        replay(false);
        replay(true);
        break;
    case Kind::Rename:
    case Kind::Move:
        // Rename and Move change entries that stay in the tree, so the action applies itself.
        if (undo)
            model::ApplyUndo(*action);
        else
            model::ApplyRedo(*action);
        break;
    }
    RefillAll();
    m_actions->UpdateMenu();
}

// A drop is refused during an import, onto anything that is not a folder, onto one of the dragged
// entries, or with nothing dragged. Entries dragged from the tree may only be dropped on the tree.
bool TBurnStructure_fr::CanDropEntries(TDragSource source, bool onTree, const TFileInfoList &entries,
                                       const TFileInfo *target) const
{
    if (m_adding || !target || !target->IsFolder || entries.empty())
        return false;
    if (!onTree && source == TDragSource::Tree)
        return false;
    return std::find(entries.begin(), entries.end(), target) == entries.end();
}

void TBurnStructure_fr::DropEntries(TDragSource, bool, const TFileInfoList &entries, TFileInfo *target)
{
    // Into its own subfolder a folder would vanish from the tree; onto its parent it would not move.
    for (const TFileInfo *entry : entries) {
        if (IsAncestorOrSelf(entry, target) || entry->Parent() == target || entry == m_rootFolder) {
            profiles::ShowEvent(0);
            return;
        }
    }
    // The first entry's parent is recorded as the source for the move action.
    TFileInfo *source = entries.front()->Parent();
    MoveEntries(entries, target);
    m_actions->AddAction(std::make_unique<model::TMoveFileInfosAction>(entries, source));
    RefillAll();
}

// Walks the tree depth-first with an explicit stack. Imported entries are skipped along with
// everything beneath them. Each file's source path is compared with the disk, the entries are
// updated, and the totals are reported.
void TBurnStructure_fr::CheckProjectFiles()
{
    if (m_adding)
        return;
    int examined = 0, changed = 0, restored = 0, deleted = 0, newlyDeleted = 0;
    std::vector<TFileInfo *> pending{m_rootFolder};
    while (!pending.empty()) {
        TFileInfo *folder = pending.back();
        pending.pop_back();
        for (TFileInfo *entry : folder->Children()) {
            if (entry->IsImported)
                continue;
            if (entry->IsFolder) {
                pending.push_back(entry);
                continue;
            }
            ++examined;
            const QFileInfo file(entry->SourcePath);
            // Only an existing regular file counts as present; a folder at that path counts as
            // gone.
            if (!entry->SourcePath.isEmpty() && file.exists() && !file.isDir()) {
                if (entry->IsRemoved) {
                    TFileDetails::RefreshEntry(*entry);
                    ++restored;
                } else if (model::ParseDateText(entry->DateText) != TFileDetails::PathDate(entry->SourcePath)) {
                    entry->DateText = model::FormatDateText(TFileDetails::PathDate(entry->SourcePath));
                    entry->Size = TFileDetails::PathSize(entry->SourcePath);
                    ++changed;
                }
            } else {
                if (!entry->IsRemoved) {
                    entry->MarkRemoved();
                    ++newlyDeleted;
                }
                // deleted counts every missing file, while newlyDeleted counts only those first
                // marked now. For example, with 2 missing files where one was already marked,
                // deleted is 2 and newlyDeleted is 1.
                ++deleted;
            }
        }
    }
    const QString text = QStringLiteral("Dateien wurden auf Änderungen überprüft: \n\n"
                                        "Untersuchte Dateien:\t\t %1\n"
                                        "Geänderte Dateien:\t\t %2\n"
                                        "Wiederhergestellte Dateien:\t %3\n"
                                        "Gelöschte Dateien:\t\t %4\n"
                                        "Kürzlich gelöschte Dateien:\t %5")
                             .arg(examined)
                             .arg(changed)
                             .arg(restored)
                             .arg(deleted)
                             .arg(newlyDeleted);
    MessageDlg(text, TMsgDlgType::mtInformation, platform::mbOK, this);
    // Only file entries change here, so the tree is not rebuilt.
    FillFileList();
    ShowCompilationSize();
    RefreshStatusBar();
}

} // namespace quenda::editor
