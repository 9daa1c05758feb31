// SPDX-License-Identifier: GPL-2.0-or-later
// Burning the current project or an image file.
#include "BurnFunctionality.h"
#include "DiskTitle.h"
#include "FileInfo.h"
#include "MessageDialog.h"
#include "ProjectClasses.h"

#include <QFile>
#include <cstdlib>
#include <cstring>

namespace quenda::engine {

namespace {

constexpr size_t kIsoItemSize = 592;
// Image burns always write and close the session with underrun protection and a check for
// non-empty rewritable discs; BurnImage adds NBF_VERIFY on request.
constexpr DWORD kImageBurnFlags = NBF_WRITE | NBF_CLOSE_SESSION | NBF_BUF_UNDERRUN_PROT | NBF_DETECT_NON_EMPTY_CDRW;

// Sets a flag for the lifetime of a scope, so that no path out of an operation forgets it.
class FlagScope
{
public:
    // Setting the flag in the constructor and clearing it in the destructor covers every return;
    // copying is forbidden so only one scope clears a given flag.
    explicit FlagScope(bool &flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
};

// The copy includes the terminating null that QByteArray keeps after its data; it is null when
// malloc fails, and it is released with std::free as in SetItemName.
char *DupText(const QByteArray &text)
{
    char *copy = static_cast<char *>(std::malloc(static_cast<size_t>(text.size()) + 1));
    if (copy)
        std::memcpy(copy, text.constData(), static_cast<size_t>(text.size()) + 1);
    return copy;
}

// Sources that are there but cannot be burnt (a device, a pipe, a folder, a loop of links, no
// permission) are named one by one: calling them deleted would send the user looking in vain.
QString UnusableFilesList(const QStringList &problems)
{
    constexpr int kListed = 10;
    // At most ten problems are listed: 13 give ten lines and "… und 3 weitere."
    QString list = problems.mid(0, kListed).join(QLatin1Char('\n'));
    if (problems.size() > kListed)
        list += QStringLiteral("\n… und %1 weitere.").arg(problems.size() - kListed);
    return list;
}

bool ConfirmUnusableFiles(const QStringList &problems)
{
    const QString list = UnusableFilesList(problems);
    // One problem gets a singular question, more get the count in front of the list.
    const QString question =
        problems.size() == 1
            ? QStringLiteral("Eine Datei Ihrer Zusammenstellung ist vorhanden, kann aber nicht gebrannt werden:\n%1\n"
                             "Möchten Sie das Projekt ohne sie brennen?")
                  .arg(list)
            : QStringLiteral("%1 Dateien Ihrer Zusammenstellung sind vorhanden, können aber nicht gebrannt werden:\n"
                             "%2\nMöchten Sie das Projekt ohne sie brennen?")
                  .arg(QString::number(problems.size()), list);
    // Only an explicit Yes lets the burn go on.
    return platform::MessageDlg(question, platform::TMsgDlgType::mtWarning, platform::mbYes | platform::mbNo) ==
           platform::mrYes;
}

void SetItemName(NERO_ISO_ITEM *item, const QString &name)
{
    // The previous name is released before the UTF-8 copy takes its place.
    std::free(item->longFileName);
    item->longFileName = DupText(name.toUtf8());
}

} // namespace

QString TBurnFunctionality::ResultText(int result)
{
    // Unknown results give an empty string.
    switch (result) {
    case 1:
        return QStringLiteral(" Unbekanntes Mediumformat.");
    case 2:
        return QStringLiteral(" Rekorderfehler");
    case 5:
        return QStringLiteral(" Der Rekorder ist belegt.");
    case 3:
        return QStringLiteral(" Brennprozess schlug fehl.");
    case 4:
        return QStringLiteral(" Unerlaubte Funktion.");
    case 6:
        return QStringLiteral(" Benutzerabbruch.");
    case 7:
        return QStringLiteral(" Bad Message.");
    default:
        return QString();
    }
}

DWORD TBurnFunctionality::SpeedArgument() const
{
    // The settings keep the position in the recorder's speed texts, which run fastest first,
    // the reverse of the library's table.
    if (m_speed < 0 || !m_selectedRecorder)
        return 0;
    const NERO_SCSI_DEVICE_INFO *entry = DriveEntry(m_selectedRecorder->DriveIndex);
    if (!entry)
        return 0;
    const NERO_SPEED_INFOS &speeds = entry->nsdiWriteSpeeds;
    const int count = static_cast<int>(std::min<DWORD>(speeds.nsiNumSupportedSpeeds, NERO_MAX_SPEEDS));
    // A position beyond this recorder's table also gives 0.
    if (m_speed >= count)
        return 0;
    // With a table 4, 8, 16 (count 3), position 0 picks index 2, the 16.
    return speeds.nsiSupportedSpeedsKBs[count - 1 - m_speed];
}

// Walks the compilation with its own stack: trees may be far deeper than the call stack allows.
bool TBurnFunctionality::BuildItemTree(model::TFileInfo &root, TBuiltItems *built)
{
    // Each frame is a folder being walked: next is the child to visit, item its ISO item (null at
    // the root) and last the most recent item linked under it.
    struct Frame
    {
        model::TFileInfo *folder;
        size_t next;
        NERO_ISO_ITEM *item; // null for the disc's root
        NERO_ISO_ITEM *last;
    };
    std::vector<Frame> stack{{&root, 0, nullptr, nullptr}};
    bool marked = false;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        // A folder whose children are all visited is left; its parent's frame resumes.
        if (frame.next >= frame.folder->Children().size()) {
            stack.pop_back();
            continue;
        }
        // next advances before any skip below, so every child is visited exactly once.
        model::TFileInfo *node = frame.folder->Children()[frame.next++];
        NERO_ISO_ITEM *item = nullptr;
        QByteArray sourcePath; // a file's path in the file system's encoding, made once
        if (node->IsImported) {
            // A copy, so that linking it never touches the entry's own item.
            if (node->ImportedItem())
                item = g_NeroApi.NeroCopyIsoItem(node->ImportedItem());
            if (!item) {
                // The disc's data is not attached: burning would silently drop the entry.
                ++m_missingFiles;
                continue;
            }
            // The copy takes the entry's current name, which may differ from the one on disc.
            SetItemName(item, node->Name);
        } else {
            if (!node->IsFolder) {
                // The encoded path is made before the checks and kept for the item's source path
                // below.
                sourcePath = QFile::encodeName(node->SourcePath);
                bool gone = false;
                const QString problem = model::TFileDetails::SourceProblem(node->SourcePath, &gone);
                // A file that exists but cannot be used is listed and skipped, never counted as
                // missing.
                if (!problem.isEmpty() && !gone) {
                    m_unusableFiles << problem;
                    continue;
                }
                // A vanished file is marked removed only once, but counted missing on every burn.
                if (gone) {
                    if (!node->IsRemoved) {
                        node->MarkRemoved();
                        marked = true;
                    }
                    ++m_missingFiles;
                    continue;
                }
                // A file marked removed that is back again is refreshed, and the editor is told
                // below.
                if (node->IsRemoved) {
                    model::TFileDetails::RefreshEntry(*node);
                    marked = true;
                }
            } else if (node->IsRemoved) {
                ++m_missingFiles;
                continue;
            }
            item = g_NeroApi.NeroCreateIsoItemOfSize(kIsoItemSize);
            // Items made so far stay in m_builtItems, where EndRun frees them.
            if (!item)
                return false;
            item->isReference = FALSE;
            item->isDirectory = node->IsFolder ? TRUE : FALSE;
            item->importinfo = nullptr;
            item->userData = nullptr;
            item->subDirFirstItem = nullptr;
            item->nextItem = nullptr;
            SetItemName(item, node->Name);
            item->longSourceFilePath = node->IsFolder ? nullptr : DupText(sourcePath);
        }
        // The first item in a folder hangs under its parent's item, or becomes the list head at
        // the root; later ones chain through nextItem of the previous sibling.
        m_builtItems.push_back(item);
        if (frame.last)
            frame.last->nextItem = item;
        else if (frame.item)
            frame.item->subDirFirstItem = item;
        else
            m_itemListHead = item;
        frame.last = item;
        ++built->items;
        // Imported and fresh files are counted apart for NothingToBurn; folders only count as
        // items.
        if (!node->IsFolder)
            ++(node->IsImported ? built->importedFiles : built->files);
        if (node->IsFolder)
            stack.push_back({node, 0, item, nullptr}); // frame is not used after this
    }
    // The editor redraws once after the walk, not per marked entry.
    if (marked && m_burnHost)
        m_burnHost->CompilationChanged();
    return true;
}

// A burn without a single file would put an empty tree where the disc's data was, and report
// success: the unmounted backup drive. A session that only drops files from an earlier one
// (imported files, none missing) still has something to say.
bool TBurnFunctionality::NothingToBurn(const TBuiltItems &built)
{
    // E.g. no new files, 2 imported, none missing: burn; the same with 1 missing: stop. Any new
    // file always lets the burn proceed.
    if (built.files > 0 || (built.importedFiles > 0 && m_missingFiles == 0))
        return false;
    QString text;
    // Unusable files take precedence; the other texts tell an empty compilation, one whose entries
    // all vanished and one with only empty folders apart.
    if (!m_unusableFiles.isEmpty()) {
        text =
            QStringLiteral("Keine Datei Ihrer Zusammenstellung kann gebrannt werden; die Disk bleibt unverändert.\n%1")
                .arg(UnusableFilesList(m_unusableFiles));
        if (m_missingFiles > 0)
            text += m_missingFiles == 1 ? QStringLiteral("\nDazu wurde eine Datei gelöscht.")
                                        : QStringLiteral("\nDazu wurden %1 Dateien gelöscht.").arg(m_missingFiles);
    } else if (built.items == 0 && m_missingFiles > 0)
        text = QStringLiteral("Alle Dateien in Ihrer Zusammenstellung wurden gelöscht. Eine leere Zusammenstellung "
                              "kann nicht gebrannt werden! Bitte fügen Sie zumindestens eine Datei oder einen Ordner "
                              "zur Zusammenstellung.");
    else if (built.items == 0)
        text = QStringLiteral("Ihre Zusammenstellung enthält keine Dateien oder Ordner. Eine leere Zusammenstellung "
                              "kann nicht gebrannt werden! Bitte fügen Sie zumindestens eine Datei oder einen Ordner "
                              "zur Zusammenstellung.");
    else if (m_missingFiles > 0)
        text = QStringLiteral("Alle Dateien in Ihrer Zusammenstellung wurden gelöscht. Ohne eine einzige Datei wird "
                              "nicht gebrannt: Die Disk bleibt unverändert. Bitte prüfen Sie, ob der Ordner oder das "
                              "Laufwerk mit den Dateien erreichbar ist.");
    else
        text = QStringLiteral("Ihre Zusammenstellung enthält keine Dateien, nur leere Ordner. Eine Zusammenstellung "
                              "ohne Dateien kann nicht gebrannt werden! Bitte fügen Sie zumindest eine Datei zur "
                              "Zusammenstellung hinzu.");
    platform::MessageDlg(text, platform::TMsgDlgType::mtError, platform::mbOK);
    return true;
}

void TBurnFunctionality::ReportBurnFailure(int result)
{
    // A user abort shows the recorded reason when one was set; otherwise the generic result text
    // is used, and event 6 carries the same reason.
    const QString reason =
        result == NEROAPI_BURN_USER_ABORT && !m_abortReason.isEmpty() ? m_abortReason : ResultText(result);
    if (m_burnView)
        m_burnView->AddEventLine(
            QStringLiteral("Der Brennvorgang konnte nicht erfolgreich beendet werden. Ursache: %1").arg(reason));
    if (m_burnHost)
        m_burnHost->AnnounceEvent(6, reason);
}

bool TBurnFunctionality::RunCopies(NERO_CD_FORMAT format, const void *description, DWORD flags, int copies,
                                   bool countBurn)
{
    // The speed is looked up once for all copies.
    const DWORD speed = SpeedArgument();
    for (int k = 1; k <= copies; ++k) {
        // Reset before every copy, so the read-back below only follows when the last burn set it.
        m_writeDone = false;
        m_lastBurnResult = g_NeroApi.NeroBurn(m_deviceHandle, format, description, flags, speed, &m_progress);
        // The first failing copy ends the run: the burn counter is not advanced and event 5 is not
        // announced.
        if (m_lastBurnResult != NEROAPI_BURN_OK) {
            ReportBurnFailure(m_lastBurnResult);
            return false;
        }
        // Event 7 tells progress only when more than one copy is made, e.g. "2 von 3".
        if (copies > 1 && m_burnHost)
            m_burnHost->AnnounceEvent(7, QStringLiteral("%1 von %2").arg(k).arg(copies));
    }
    if (countBurn) {
        // The counter advances once per run, not per copy, and only when the caller asks.
        if (model::TProject *project = model::CurrentProject())
            model::AdvanceBurnCounter(*project);
    }
    // The written session is read back once the library has let go of the disc and the stamp
    // it was given.
    if (m_writeDone && format == NERO_ISO_AUDIO_MEDIA)
        WritingDone();
    if (m_burnHost)
        m_burnHost->AnnounceEvent(5, QString());
    return true;
}

void TBurnFunctionality::EndRun()
{
    // EndRun closes every run that got past its start, success or not: it frees the track and any
    // items left, zeroes the reused write description, clears m_burning and only then notifies the
    // view and m_finished.
    m_abortFlag = false;
    m_abortReason.clear();
    if (m_isoTrack)
        g_NeroApi.NeroFreeIsoTrack(m_isoTrack);
    m_isoTrack = nullptr;
    for (NERO_ISO_ITEM *item : m_builtItems)
        g_NeroApi.NeroFreeIsoItem(item);
    m_builtItems.clear();
    m_itemListHead = nullptr;
    if (m_writeDescription)
        *m_writeDescription = NERO_WRITE_CD{};
    m_burning = false;
    if (m_burnView)
        m_burnView->EndBurnRun();
    if (m_finished)
        m_finished();
}

bool TBurnFunctionality::BurnData()
{
    model::TDataProject *project = model::CurrentDataProject();
    if (m_busy || !m_initialized || !project)
        return false;
    // m_busy is cleared on every return by the scope; m_burning is cleared by EndRun.
    FlagScope busy(m_busy);
    m_burning = true;
    m_lastBurnResult = -1;
    if (m_burnView)
        m_burnView->BeginBurnRun();
    // Status polling is switched off for the burn; nothing here switches it back on.
    if (m_burnHost)
        m_burnHost->SetStatusPolling(false);
    if (!m_writeDescription)
        m_writeDescription = std::make_unique<NERO_WRITE_CD>();
    *m_writeDescription = NERO_WRITE_CD{};

    int copies = std::max(1, project->NumberOfCopies());
    // Imported session data can only be continued on the disc that holds it, so more than one copy
    // is cut to 1.
    if (!project->ImportedSessionStamp().isEmpty() && copies > 1) {
        platform::MessageDlg(
            QStringLiteral("Das Projekt enthält Daten einer vorangegangenen Session. Um diese Daten einbinden zu "
                           "können, muss für den Brennvorgang die Disk verwendet werden, die diese Daten enthält. Aus "
                           "diesem Grund wird die Anzahl der Kopien automatisch auf 1 gesetzt"),
            platform::TMsgDlgType::mtInformation, platform::mbOK);
        copies = 1;
    }

    // Both tallies are filled by BuildItemTree and read by NothingToBurn and the questions below.
    m_missingFiles = 0;
    m_unusableFiles.clear();
    TBuiltItems built;
    // A failed item allocation is reported as a failed burn.
    if (!BuildItemTree(project->ProjectTree(), &built)) {
        ReportBurnFailure(NEROAPI_BURN_FAILED);
        EndRun();
        return false;
    }
    if (NothingToBurn(built)) {
        EndRun();
        return false;
    }
    if (m_missingFiles > 0) {
        const QString question =
            m_missingFiles == 1
                ? QStringLiteral("In ihrer Zusammenstellung befindet sich eine Datei, die gelöscht wurde. Diese Datei "
                                 "kann nicht gebrannt werden. Möchten Sie das Projekt dennoch brennen? (Hinweis: Die "
                                 "gelöschte Datei wurde in der Dateiliste entsprechend umbenannt.)")
                : QStringLiteral("In ihrer Zusammenstellung befinden sich %1 Dateien, die gelöscht wurden. Diese "
                                 "Dateien können nicht gebrannt werden. Möchten Sie das Projekt dennoch brennen? "
                                 "(Hinweis: Die gelöschten Dateien wurden in der Dateiliste entsprechend umbenannt.)")
                      .arg(m_missingFiles);
        // Any answer other than Yes ends the run without burning.
        if (platform::MessageDlg(question, platform::TMsgDlgType::mtWarning, platform::mbYes | platform::mbNo) !=
            platform::mrYes) {
            EndRun();
            return false;
        }
    }
    if (!m_unusableFiles.isEmpty() && !ConfirmUnusableFiles(m_unusableFiles)) {
        EndRun();
        return false;
    }

    NERO_WRITE_CD &write = *m_writeDescription;
    write.nwcdCDExtra = FALSE;
    // Only a DVD project gets the DVD drive mask; every other medium uses the CD mask.
    write.nwcdMediaType = project->MediumType() == model::MediumTypeDvd ? kDriveMaskDVD : kDriveMaskCD;
    // The imported session's stamp, if any, goes with the write.
    write.nwcdpCDStamp = m_importedStamp;

    const QByteArray title = model::ComposeDiskTitle(*project).toUtf8();
    m_isoTrack = g_NeroApi.NeroCreateIsoTrackEx(m_itemListHead, title.constData(), project->IsoTrackFlags());
    // The track holds a snapshot: the items made for it are not needed any more.
    for (NERO_ISO_ITEM *item : m_builtItems)
        g_NeroApi.NeroFreeIsoItem(item);
    m_builtItems.clear();
    m_itemListHead = nullptr;
    // The items were freed above whether or not the track was made, so failure only needs
    // reporting.
    if (!m_isoTrack) {
        m_lastBurnResult = NEROAPI_BURN_FAILED;
        ReportBurnFailure(m_lastBurnResult);
        EndRun();
        return false;
    }
    write.nwcdIsoTrack = m_isoTrack;

    DWORD flags = project->BurnFlags();
    // The project's DAO choice adds NBF_DAO to its other flags.
    if (project->BNBF_DAO())
        flags |= NBF_DAO;
    // A data burn advances the project's burn counter on success.
    const bool ok = RunCopies(NERO_ISO_AUDIO_MEDIA, &write, flags, copies, true);
    EndRun();
    return ok;
}

bool TBurnFunctionality::BurnImage()
{
    if (m_busy || !m_initialized)
        return false;
    // Unlike BurnData, no data project is needed and status polling is left alone.
    FlagScope busy(m_busy);
    m_burning = true;
    m_lastBurnResult = -1;
    // Stop works here too: an image burn takes as long as any other.
    if (m_burnView)
        m_burnView->BeginBurnRun();
    // path must outlive the burn: write holds only a pointer into its bytes.
    const QByteArray path = QFile::encodeName(m_imagePath);
    NERO_WRITE_IMAGE write{};
    write.nwiLongImageFileName = path.constData();
    write.nwiMediaType = m_imageMediaMask;
    const DWORD flags = kImageBurnFlags | (m_imageVerify ? NBF_VERIFY : 0);
    // At least one copy is burnt, and the burn counter is not advanced for images.
    const bool ok = RunCopies(NERO_BURN_IMAGE_MEDIA, &write, flags, std::max(1, m_imageCopies), false);
    EndRun();
    return ok;
}

} // namespace quenda::engine
