// SPDX-License-Identifier: GPL-2.0-or-later
// Sessions of multisession discs: recognising, choosing, importing and re-reading them.
#include "BurnFunctionality.h"
#include "FileInfo.h"
#include "MessageDialog.h"
#include "ProjectClasses.h"

#include <QDateTime>
#include <QStringList>

namespace quenda::engine {

namespace {

// Deleter that lets unique_ptr release an imported item tree through the library.
struct TreeFree
{
    void operator()(NERO_ISO_ITEM *tree) const
    {
        if (tree)
            g_NeroApi.NeroFreeIsoItemTree(tree);
    }
};
using ItemTreePtr = std::unique_ptr<NERO_ISO_ITEM, TreeFree>;

// Prefers the long name; the fixed fileName array may lack a terminator, so its length is bounded
// by the array size.
QString ItemName(const NERO_ISO_ITEM *item)
{
    if (item->longFileName)
        return QString::fromUtf8(item->longFileName);
    return QString::fromUtf8(item->fileName, static_cast<int>(qstrnlen(item->fileName, sizeof item->fileName)));
}

QDateTime ItemDate(const NERO_ITEM_TIME &time)
{
    // The fields are tm-style: tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    return QDateTime(QDate(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday),
                     QTime(time.tm_hour, time.tm_min, time.tm_sec));
}

DWORD ImportFlagsOfProject()
{
    // The UDF/ISO bridge test comes first; the remaining projects import UDF only or ISO only.
    if (model::CurrentUdfIsoDataProject())
        return NIITEF_IMPORT_ISO_ONLY | NIITEF_IMPORT_UDF;
    if (model::CurrentUdfDataProject())
        return NIITEF_IMPORT_UDF;
    return NIITEF_IMPORT_ISO_ONLY;
}

QString TypeNameOfProject()
{
    // Same order of tests as the import flags, giving the type name used in messages.
    if (model::CurrentUdfIsoDataProject())
        return QStringLiteral("UDF/ISO");
    if (model::CurrentUdfDataProject())
        return QStringLiteral("UDF");
    return QStringLiteral("ISO");
}

int Ask(const QString &text, platform::TMsgDlgType type, platform::TMsgDlgButtons buttons)
{
    return platform::MessageDlg(text, type, buttons);
}

const QString kReadError = QStringLiteral("Beim Auslesen des Mediums trat ein Fehler auf. Dies kann mehrere Ursachen "
                                          "haben, beispielsweise ein Entfernen des Rekorders.");
const QString kImportError = QStringLiteral("Beim Importieren der Session trat ein Fehler auf.");

// Sets a flag for the lifetime of a scope.
class BusyScope
{
public:
    // Sets the flag now and clears it to false on scope exit, so every return path of the import
    // functions releases m_busy.
    explicit BusyScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~BusyScope() { m_flag = false; }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    bool &m_flag;
};

} // namespace

// Each item adds "/" followed by its name, dataLength, raw time fields and itemSize run together;
// a directory then adds "<", its children and ">". A file "a" beside a directory "d" holding "b"
// gives "/a…" then "/d…<" then "/b…>". Comparing this string with the project's stored stamp is
// how a disc's session is recognised.
QString TBurnFunctionality::SessionSignature(const NERO_ISO_ITEM *first)
{
    // Depth first without recursion: a directory's part is followed by "<" its children ">".
    QString signature;
    // Directories whose child lists are being walked, innermost last.
    std::vector<const NERO_ISO_ITEM *> open;
    const NERO_ISO_ITEM *item = first;
    for (;;) {
        // The end of a sibling list closes the innermost open directory and resumes after it; with
        // none open, the walk is finished.
        if (!item) {
            if (open.empty())
                break;
            signature += QLatin1Char('>');
            item = open.back()->nextItem;
            open.pop_back();
            continue;
        }
        const NERO_ITEM_TIME &t = item->entryTime;
        signature += QLatin1Char('/') + ItemName(item) + QString::number(item->dataLength) +
                     QString::number(t.tm_year) + QString::number(t.tm_mon) + QString::number(t.tm_mday) +
                     QString::number(t.tm_hour) + QString::number(t.tm_min) + QString::number(t.tm_sec) +
                     QString::number(item->itemSize);
        if (item->isDirectory) {
            signature += QLatin1Char('<');
            open.push_back(item);
            item = item->subDirFirstItem;
            continue;
        }
        item = item->nextItem;
    }
    return signature;
}

void TBurnFunctionality::FreeStamp()
{
    if (m_importedStamp)
        g_NeroApi.NeroFreeCDStamp(m_importedStamp);
    m_importedStamp = nullptr;
}

NeroMemPtr<NERO_CD_INFO> TBurnFunctionality::ReadSessions(int *sessions, DWORD *flags)
{
    // A null result is returned as is, leaving *sessions and *flags unchanged.
    NeroMemPtr<NERO_CD_INFO> info(g_NeroApi.NeroGetCDInfo(m_deviceHandle, 0));
    if (!info)
        return info;
    *sessions = static_cast<int>(info->ncdiNumTracks);
    // For virtual multisession media the count comes from the VMS info (0 if it cannot be read),
    // and the VMS import flag is added to the caller's flags.
    if (info->ncdiMediumFlags & NCDIMF_VIRTUALMULTISESSION) {
        const NeroMemPtr<NERO_VMS_INFO> vms(g_NeroApi.NeroGetVMSInfo(m_deviceHandle, 0));
        *sessions = vms ? static_cast<int>(vms->nvmsiNumSessions) : 0;
        *flags |= NIITEF_IMPORT_VMS_SESSION;
    }
    return info;
}

void TBurnFunctionality::AttachImportedItems(model::TFileInfo &root, NERO_ISO_ITEM *tree)
{
    // Preorder walk of the project tree with an explicit stack; children are pushed in reverse so
    // the first child is popped first.
    std::vector<model::TFileInfo *> pending(root.Children().rbegin(), root.Children().rend());
    while (!pending.empty()) {
        model::TFileInfo *node = pending.back();
        pending.pop_back();
        if (node->IsImported) {
            // The path below the disc's root, component by component.
            QString path = node->ImportedPath;
            // Strips a leading "root name\" so the path starts below the disc's root: with root
            // "Disc", "Disc\dir\f.txt" gives the parts "dir" and "f.txt".
            const QString rootPrefix = root.Name + QLatin1Char('\\');
            if (path.startsWith(rootPrefix))
                path = path.mid(rootPrefix.size());
            const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
            const NERO_ISO_ITEM *level = tree;
            const NERO_ISO_ITEM *found = nullptr;
            // Each part is searched in the current sibling list, and the walk descends only while
            // more parts remain.
            for (int i = 0; i < parts.size() && level; ++i) {
                found = nullptr;
                for (const NERO_ISO_ITEM *item = level; item; item = item->nextItem) {
                    if (ItemName(item) == parts[i]) {
                        found = item;
                        break;
                    }
                }
                level = found && i + 1 < parts.size() ? found->subDirFirstItem : nullptr;
                if (!found)
                    break;
            }
            // found can be an earlier part when the path ran into a non-directory: for parts "a"
            // and "b" with "a" a file, the loop stops at "a" and the name check refuses it.
            if (found && !parts.isEmpty() && ItemName(found) == parts.last())
                node->SetImportedItem(g_NeroApi.NeroCopyIsoItem(found));
        }
        // Pushed after the node itself, so children are visited after their parent, in order.
        for (auto child = node->Children().rbegin(); child != node->Children().rend(); ++child)
            pending.push_back(*child);
    }
}

void TBurnFunctionality::AddImportedItems(model::TFileInfo &folder, const NERO_ISO_ITEM *first)
{
    // Each frame pairs a project folder with the next disc item still to be added to it.
    struct Frame
    {
        model::TFileInfo *folder;
        const NERO_ISO_ITEM *item;
    };
    std::vector<Frame> stack{{&folder, first}};
    while (!stack.empty()) {
        // frame is a reference into stack, so frame.item is advanced before any push, which may
        // reallocate the vector.
        Frame &frame = stack.back();
        if (!frame.item) {
            stack.pop_back();
            continue;
        }
        const NERO_ISO_ITEM *item = frame.item;
        frame.item = item->nextItem;
        model::TFileInfo *target = frame.folder;
        const QString name = ItemName(item);
        const int existing = target->IndexOfChild(name);
        // On a name clash the item is skipped unless the user agrees to rename, the host renames
        // the existing entry, and the name is then free.
        if (existing >= 0) {
            if (Ask(QStringLiteral("Die Session, die gerade importiert wird, enthält einen Dateinamen, der im "
                                   "bestehenden Projekt bereits vorhanden ist. Wenn Sie die betreffende Datei "
                                   "importieren möchten, müssen Sie zuerst den Dateinamen der bestehenden Datei im "
                                   "Projekt umbenennen. Möchten Sie die Datei umbenennen?"),
                    platform::TMsgDlgType::mtConfirmation, platform::mbYes | platform::mbNo) != platform::mrYes)
                continue;
            if (!m_burnHost || !m_burnHost->RenameForImport(*target->ChildAt(existing)))
                continue;
            if (target->IndexOfChild(name) >= 0)
                continue; // still taken: the imported item is skipped, nothing is overwritten
        }
        // A failed copy skips only this item; the walk carries on with its next sibling.
        NERO_ISO_ITEM *copy = g_NeroApi.NeroCopyIsoItem(item);
        if (!copy)
            continue;
        // The copy's links are cleared so each entry holds one item; its children become entries
        // of their own through the stack.
        copy->nextItem = nullptr;
        copy->subDirFirstItem = nullptr;
        const QDateTime date = ItemDate(item->entryTime);
        model::TFileInfoPtr entry = item->isDirectory
                                        ? model::TFileInfo::CreateImportedFolderEntry(name, copy, date)
                                        : model::TFileInfo::CreateImportedFileEntry(name, copy, date, item->dataLength);
        if (item->isDirectory)
            entry->IsFolder = true;
        model::TFileInfo *added = target->AddChild(std::move(entry));
        // This path is what AttachImportedItems later resolves against a re-read tree.
        added->ImportedPath = added->GetPath();
        if (item->isDirectory && item->subDirFirstItem)
            stack.push_back({added, item->subDirFirstItem}); // frame is not used after this
    }
}

// A project without a stored stamp just resumes status polling. Otherwise it loops: asks for the
// disc, checks recorder and disc, and looks for a session whose signature matches the stamp,
// reattaching the items from it. Cancel, a failed check, a read error or declining another disc
// ends with false.
bool TBurnFunctionality::OpenProjectDisc()
{
    model::TDataProject *project = model::CurrentDataProject();
    if (m_busy || !project)
        return false;
    BusyScope busy(m_busy);
    if (project->ImportedSessionStamp().isEmpty()) {
        if (m_burnHost)
            m_burnHost->SetStatusPolling(true);
        return true;
    }
    for (;;) {
        if (Ask(QStringLiteral("Das zu öffnende Projekt enthält Dateien, die zu einer Multisession-Zusammenstellung "
                               "gehören. Bitte legen Sie das Medium ein, das diese Daten enthält."),
                platform::TMsgDlgType::mtInformation, platform::mbOK | platform::mbCancel) != platform::mrOk)
            return false;
        if (!RecorderPresent() || !WaitForDisc())
            return false;
        int sessions = 0;
        DWORD flags = ImportFlagsOfProject();
        const NeroMemPtr<NERO_CD_INFO> info = ReadSessions(&sessions, &flags);
        if (!info) {
            Ask(kReadError, platform::TMsgDlgType::mtWarning, platform::mbOK);
            return false;
        }
        // Newest session first; the stamp is freed before each import because the import writes a
        // new one into m_importedStamp.
        for (int session = sessions - 1; session >= 0; --session) {
            FreeStamp();
            ItemTreePtr tree(
                g_NeroApi.NeroImportIsoTrackEx(m_deviceHandle, static_cast<DWORD>(session), &m_importedStamp, flags));
            if (tree && SessionSignature(tree.get()) == project->ImportedSessionStamp()) {
                AttachImportedItems(project->ProjectTree(), tree.get());
                if (m_burnHost)
                    m_burnHost->SetStatusPolling(true);
                return true;
            }
        }
        // No session matched: the last attempt's stamp is freed, and on Yes the tray call is made
        // and the prompt comes again.
        FreeStamp();
        if (Ask(QStringLiteral("Die eingelegte Disk ist nicht dieselbe, die mit dem Projekt assoziiert wurde. Möchten "
                               "Sie eine andere Disk einlegen?"),
                platform::TMsgDlgType::mtConfirmation, platform::mbYes | platform::mbNo) != platform::mrYes)
            return false;
        g_NeroApi.NeroEjectLoadCD(m_deviceHandle, TRUE);
    }
}

bool TBurnFunctionality::ContinueSession()
{
    model::TDataProject *project = model::CurrentDataProject();
    if (m_busy || !project)
        return false;
    BusyScope busy(m_busy);
    const QString typeName = TypeNameOfProject();
    // Cleared at the start so an earlier abort does not carry over into this continuation.
    m_abortFlag = false;
    // On OK the tray call is made if the recorder is still present, and true restarts the outer
    // loop; Cancel ends it.
    const auto otherDisc = [this](const QString &text) {
        const bool again =
            Ask(text, platform::TMsgDlgType::mtConfirmation, platform::mbOK | platform::mbCancel) == platform::mrOk;
        if (again && RecorderPresent())
            g_NeroApi.NeroEjectLoadCD(m_deviceHandle, TRUE);
        return again;
    };
    for (;;) {
        if (!RecorderPresent())
            return false;
        if (Ask(QStringLiteral("Bitte legen Sie die Disk ein, die Sie fortsetzen möchten."),
                platform::TMsgDlgType::mtInformation, platform::mbOK | platform::mbCancel) != platform::mrOk)
            return false;
        if (!WaitForDisc() || !RecorderPresent())
            return false;
        int sessions = 0;
        DWORD flags = ImportFlagsOfProject();
        const NeroMemPtr<NERO_CD_INFO> info = ReadSessions(&sessions, &flags);
        if (!info) {
            Ask(kReadError, platform::TMsgDlgType::mtWarning, platform::mbOK);
            return false;
        }
        // A disc with no free blocks is treated as finalised.
        if (info->ncdiFreeCapacityInBlocks == 0) {
            if (otherDisc(QStringLiteral("Das eingelegte Medium ist finalisiert. Möchten Sie ein anderes Medium "
                                         "verwenden, oder den Vorgang abbrechen?")))
                continue;
            return false;
        }
        if (sessions <= 0) {
            if (otherDisc(QStringLiteral("Das eingelegte Medium enthält keine Tracks. Möchten Sie ein anderes Medium "
                                         "verwenden, oder den Vorgang abbrechen?")))
                continue;
            return false;
        }
        QVector<TTrackRow> rows;
        // Every session is imported only to list it: rows are numbered from 1, sized by the first
        // item's itemSize, and each tree is freed at the end of its iteration. A gone device stops
        // the whole operation.
        for (int i = 0; i < sessions; ++i) {
            if (g_NeroApi.NeroIsDeviceReady(m_deviceHandle) == NDR_GONE)
                return false;
            ItemTreePtr tree(g_NeroApi.NeroImportDataTrack(m_deviceHandle, static_cast<DWORD>(i), nullptr, nullptr,
                                                           flags, nullptr, nullptr));
            if (tree)
                rows.push_back({i + 1, tree->itemSize, QStringLiteral("ISO")});
        }
        if (rows.isEmpty()) {
            if (Ask(QStringLiteral("Auf diesem Medium befinden sich keine Tracks die sich zumFortsetzen einer "
                                   "%1-Session eignen. Möchten Sie ein anderes Medium einlegen?")
                        .arg(typeName),
                    platform::TMsgDlgType::mtConfirmation, platform::mbOK | platform::mbCancel) == platform::mrOk)
                continue;
            return false;
        }
        // Without a dialog host the choice is -1 and nothing is continued; the index is also
        // range-checked.
        const int chosen = m_dialogs ? m_dialogs->ChooseSessionTrack(rows) : -1;
        if (chosen < 0 || chosen >= rows.size() || !RecorderPresent())
            return false;
        FreeStamp();
        // The project's own flags, so a UDF or bridge project continues from the file system it writes.
        ItemTreePtr tree(g_NeroApi.NeroImportIsoTrackEx(m_deviceHandle, static_cast<DWORD>(rows[chosen].Number - 1),
                                                        &m_importedStamp, flags));
        if (!tree) {
            Ask(kImportError, platform::TMsgDlgType::mtWarning, platform::mbOK);
            FreeStamp();
            return false;
        }
        AddImportedItems(project->ProjectTree(), tree.get());
        project->SetImportedSessionStamp(SessionSignature(tree.get()));
        // Marks the project as continuing the imported session.
        m_continueSession = true;
        if (m_burnHost)
            m_burnHost->CompilationChanged();
        return true;
    }
}

void TBurnFunctionality::OfferSessionImport()
{
    model::TDataProject *project = model::CurrentDataProject();
    if (m_busy || !project)
        return;
    BusyScope busy(m_busy);
    int sessions = 0;
    // Only the ISO file system is tried here, whatever the project type.
    DWORD flags = NIITEF_IMPORT_ISO_ONLY;
    const NeroMemPtr<NERO_CD_INFO> info = ReadSessions(&sessions, &flags);
    if (!info)
        return;
    FreeStamp();
    ItemTreePtr tree;
    // Stops at the newest session that imports; each failed attempt frees its stamp.
    for (int session = sessions - 1; session >= 0 && !tree; --session) {
        tree.reset(
            g_NeroApi.NeroImportIsoTrackEx(m_deviceHandle, static_cast<DWORD>(session), &m_importedStamp, flags));
        if (!tree)
            FreeStamp();
    }
    if (!tree)
        return;
    if (Ask(QStringLiteral("Die eingelegte Disk ist zu diesem Projekt kompatibel und enthält eine Session, die sich "
                           "fortsetzen lässt. Möchten Sie, dass Quenda die Daten dieser Session in das bestehende "
                           "Projekt importiert?(Hinweis: Die importierten Daten werden nicht kopiert sondern nur "
                           "referenziert, dadurch wird durch diese Daten kein zusätzlicher Diskspeicherplatz "
                           "belegt.)"),
            platform::TMsgDlgType::mtConfirmation, platform::mbYes | platform::mbNo) != platform::mrYes) {
        // Declining drops the stamp of the session that was found.
        FreeStamp();
        return;
    }
    project->SetImportedSessionStamp(SessionSignature(tree.get()));
    AddImportedItems(project->ProjectTree(), tree.get());
    // Accepting also switches the project to continuing that session.
    project->SetMultiSessionType(model::MultiSessionContinue);
    if (m_burnHost)
        m_burnHost->CompilationChanged();
}

void TBurnFunctionality::ReimportWrittenSession()
{
    model::TDataProject *project = model::CurrentDataProject();
    if (!project)
        return;
    int sessions = 0;
    // No import flags beyond any VMS flag ReadSessions adds.
    DWORD flags = 0;
    const NeroMemPtr<NERO_CD_INFO> info = ReadSessions(&sessions, &flags);
    // The old stamp is freed before the last session is imported, even when the disc could not be
    // read.
    FreeStamp();
    ItemTreePtr tree;
    if (info && sessions > 0)
        tree.reset(
            g_NeroApi.NeroImportIsoTrackEx(m_deviceHandle, static_cast<DWORD>(sessions - 1), &m_importedStamp, flags));
    if (!tree) {
        // The compilation stays as the user made it rather than becoming empty.
        FreeStamp();
        project->SetImportedSessionStamp(QString());
        Ask(kImportError, platform::TMsgDlgType::mtWarning, platform::mbOK);
        return;
    }
    // The host drops its view of the compilation before the entries it shows are deleted.
    if (m_burnHost)
        m_burnHost->ForgetCompilationView();
    model::TFileInfo &root = project->ProjectTree();
    // Children are deleted from the last one down until root has none.
    while (root.ChildCount() > 0)
        delete root.ChildAt(root.ChildCount() - 1);
    AddImportedItems(root, tree.get());
    project->SetImportedSessionStamp(SessionSignature(tree.get()));
    if (m_burnHost)
        m_burnHost->CompilationChanged();
}

} // namespace quenda::engine
