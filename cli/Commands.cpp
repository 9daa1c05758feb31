// SPDX-License-Identifier: GPL-2.0-or-later
#include "Commands.h"

#include "BurnFunctionality.h"
#include "ConsoleHost.h"
#include "ConsoleOutput.h"
#include "ConsoleResponder.h"
#include "ProjectClasses.h"
#include "ProjectFile.h"
#include "ProjectLock.h"
#include "XmlDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <unistd.h>

namespace quenda::cli {

using engine::TDevice;

namespace {

// Every command calls this before it touches the recorder list. The one host object is given to
// the engine in all three roles, and only after that are the recorders listed.
bool StartEngine(TCommandContext &context)
{
    // The engine has told the user why when it fails.
    if (!context.engine.Initialize())
        return false;
    context.engine.SetBurnHost(&context.host);
    context.engine.SetBurnView(&context.host);
    context.engine.SetDialogs(&context.host);
    context.engine.ListRecorders();
    return true;
}

// An image recorder gets its fixed text whatever its CD and DVD flags say. Otherwise the flags are
// joined: both set gives "CD, DVD", and neither set gives an empty string.
QString MediaText(const TDevice &device)
{
    if (device.IsImageRecorder)
        return QStringLiteral("CD, DVD (Image-Datei)");
    QStringList media;
    if (device.IsCdRecorder)
        media << QStringLiteral("CD");
    if (device.IsDvdRecorder)
        media << QStringLiteral("DVD");
    return media.join(QStringLiteral(", "));
}

// Captions joined with "; " for the not-found message. It is empty when the engine lists no
// recorders.
QString RecorderList(const engine::TBurnFunctionality &engine)
{
    QStringList captions;
    for (int i = 0; i < engine.RecorderCount(); ++i)
        captions << engine.Recorder(i)->Caption;
    return captions.join(QStringLiteral("; "));
}

// The recorder the user named by its name, its caption or its device path.
TDevice *FindRecorder(TCommandContext &context, const QString &wanted, int *exitCode)
{
    // Every match is collected rather than the first, so a name shared by two recorders is caught
    // instead of silently picking one. The path is compared only when DevicePath found one, so a
    // recorder whose caption carries no path is matched by name or caption alone.
    std::vector<TDevice *> found;
    for (int i = 0; i < context.engine.RecorderCount(); ++i) {
        TDevice *device = context.engine.Recorder(i);
        const QString path = DevicePath(*device);
        if (device->Name == wanted || device->Caption == wanted || (!path.isEmpty() && path == wanted))
            found.push_back(device);
    }
    // The exit code is written only on failure, so the caller must set it beforehand. No match
    // gives ExitUnavailable; several matches give ExitUsage, because the user must narrow the
    // choice.
    if (found.size() == 1)
        return found.front();
    if (found.empty()) {
        context.output.Line(QStringLiteral("quenda-burn: Der Rekorder „%1“ wurde nicht gefunden. Vorhanden: %2")
                                .arg(wanted, RecorderList(context.engine)));
        *exitCode = ExitUnavailable;
    } else {
        context.output.Line(
            QStringLiteral("quenda-burn: Der Name „%1“ passt auf mehrere Rekorder; bitte geben Sie den Gerätepfad an.")
                .arg(wanted));
        *exitCode = ExitUsage;
    }
    return nullptr;
}

// The library's log getter may be absent, and then nothing is printed. A log that is empty or only
// whitespace is not printed either.
void PrintLibraryLog(TCommandContext &context)
{
    char *text = g_NeroApi.NeroGetErrorLog ? g_NeroApi.NeroGetErrorLog() : nullptr;
    // The text is copied into the QString before NeroFreeMem releases the library's buffer.
    const QString log = QString::fromUtf8(text ? text : "").trimmed();
    if (text)
        g_NeroApi.NeroFreeMem(text);
    if (log.isEmpty())
        return;
    context.output.Line(QStringLiteral("Protokoll der Brennbibliothek:"));
    context.output.Line(log);
}

// The project file as it was, with only the counter moved on: the burn may have marked missing
// files or re-read the written session into the compilation, and none of that is the user's
// compilation to keep; nor is anything the user wrote into the file Quenda's to drop.
int SaveCounter(TCommandContext &context, const QString &fileName, int advance)
{
    // The file is re-read and only its counter is advanced by the number of counts the burn added.
    // A failing save is still reported as a burnt disc, but it returns ExitSaveFailed.
    try {
        const int32_t counter = model::AdvanceProjectFileCounter(fileName, advance);
        context.output.Line(QStringLiteral("Der Brennzähler des Projekts steht jetzt auf %1.").arg(counter));
        return ExitOk;
    } catch (const platform::XmlError &error) {
        context.output.Line(QStringLiteral("quenda-burn: Die Disk wurde gebrannt, aber das Projekt „%1“ konnte nicht "
                                           "gespeichert werden; der Brennzähler ist nicht weitergezählt. %2")
                                .arg(fileName, error.message()));
        return ExitSaveFailed;
    }
}

// Why a bounded wait for a disc ended, as the drive is now.
void ReportDiscWaitEnded(TCommandContext &context, const TDevice &device)
{
    // Without an open device handle the status stays NDR_ERROR, which falls to the default branch
    // below.
    int status = NDR_ERROR;
    if (context.engine.DeviceHandle())
        status = g_NeroApi.NeroIsDeviceReady(context.engine.DeviceHandle());
    QString state;
    switch (status) {
    case NDR_TRAY_OPEN:
        state = QStringLiteral("die Schublade ist offen");
        break;
    case NDR_NO_DISC:
    case NDR_NO_DISC_NOT_READY:
        state = QStringLiteral("es liegt keine Disk darin");
        break;
    case NDR_READING:
        state = QStringLiteral("die Disk wird noch gelesen");
        break;
    case NDR_GONE:
        state = QStringLiteral("der Rekorder ist nicht mehr da");
        break;
    case NDR_READY:
        state = QStringLiteral("die eingelegte Disk passt nicht");
        break;
    default: {
        // A virtual recorder's disc is a file, which the user may not be allowed to write.
        const QString path = DevicePath(device);
        const QByteArray encoded = QFile::encodeName(path);
        // Both read and write permission are needed, so a file the user may only read is still
        // reported. QFile::encodeName turns the path into the bytes that access() expects.
        state = QFileInfo(path).isFile() && access(encoded.constData(), R_OK | W_OK) != 0
                    ? QStringLiteral("die Disk-Datei „%1“ kann nicht gelesen oder beschrieben werden").arg(path)
                    : QStringLiteral("der Rekorder ist nicht bereit");
        break;
    }
    }
    // The seconds shown are the limit last set on the host, not the time actually waited.
    context.output.Line(QStringLiteral("quenda-burn: Nach %1 Sekunden Warten ist in „%2“ noch keine passende Disk "
                                       "bereit (%3); es wurde nichts gebrannt. Mit --wait-for-disc SEKUNDEN wartet "
                                       "quenda-burn länger.")
                            .arg(context.host.DiscWaitLimit())
                            .arg(device.Caption, state));
}

// Data of an earlier session must be found on the disc before the burn, as the window does when
// such a project is opened or continued.
bool PrepareSessions(TCommandContext &context)
{
    // Dereferenced without a check: Burn calls this only after it has confirmed a data project is
    // open. A project with an imported session stamp takes precedence over one that is merely set
    // to continue; a project with neither needs no preparation.
    model::TDataProject &project = *model::CurrentDataProject();
    if (!project.ImportedSessionStamp().isEmpty())
        return context.engine.OpenProjectDisc();
    if (project.MultiSessionType() == model::MultiSessionContinue)
        return context.engine.ContinueSession();
    return true;
}

} // namespace

// Example: Name "Rec" and Caption "Rec (x)". The length 7 is greater than 3 + 3, the caption
// starts with "Rec (" and ends with ")", mid(5) gives "x)", and chopped(1) gives "x". The size
// test makes sure the parentheses hold at least one character.
QString DevicePath(const TDevice &device)
{
    // The engine composes the caption as "Name (path)".
    if (device.Caption.size() > device.Name.size() + 3 &&
        device.Caption.startsWith(device.Name + QStringLiteral(" (")) && device.Caption.endsWith(QLatin1Char(')')))
        return device.Caption.mid(device.Name.size() + 2).chopped(1);
    return QString();
}

// The list goes to standard output through printf, while the messages go to the console output.
// This keeps the result separate from the chatter. A recorder without a path shows "-".
int ListRecorders(TCommandContext &context)
{
    if (!StartEngine(context))
        return ExitUnavailable;
    for (int i = 0; i < context.engine.RecorderCount(); ++i) {
        const TDevice &device = *context.engine.Recorder(i);
        const QString path = DevicePath(device);
        // The list is the command's result: standard output, one recorder a line, tab-separated.
        std::printf("%s\t%s\t%s\n", device.Name.toUtf8().constData(), MediaText(device).toUtf8().constData(),
                    (path.isEmpty() ? QStringLiteral("-") : path).toUtf8().constData());
    }
    // Flushed so the whole list is out before the exit code is returned.
    std::fflush(stdout);
    return ExitOk;
}

int Erase(TCommandContext &context, const Options &options)
{
    if (!StartEngine(context))
        return ExitUnavailable;
    int exitCode = ExitUnavailable;
    TDevice *device = FindRecorder(context, options.recorder, &exitCode);
    if (!device)
        return exitCode;
    // Refused before any erase is started, with a usage error rather than an engine failure.
    if (device->IsImageRecorder) {
        context.output.Line(
            QStringLiteral("quenda-burn: Der Image-Rekorder hat keine Disk, die gelöscht werden kann."));
        return ExitUsage;
    }
    // An erase mode of 0 is announced as quick, and every other value as full.
    context.output.Line(
        QStringLiteral("Die Disk in „%1“ wird %2 gelöscht.")
            .arg(device->Caption, options.eraseMode == 0 ? QStringLiteral("schnell") : QStringLiteral("vollständig")));
    if (!context.engine.EraseMedium(device, options.eraseMode, false)) {
        PrintLibraryLog(context);
        return ExitEraseFailed;
    }
    context.output.Line(QStringLiteral("Die Disk wurde gelöscht."));
    return ExitOk;
}

int Burn(TCommandContext &context, const Options &options)
{
    // Made absolute so that the lock, the messages and the counter save all name the same file
    // whatever the working directory is.
    const QString fileName = QFileInfo(options.project).absoluteFilePath();
    // Held from reading the counter that titles the disc to writing it back.
    TProjectLock projectLock;
    // The first callback announces that the file is busy. The second keeps events flowing while
    // waiting and ends the wait once the abort flag is set, which Acquire reports as false.
    const bool locked = projectLock.Acquire(
        fileName,
        [&] {
            context.output.Line(QStringLiteral("Das Projekt „%1“ wird gerade von einem anderen Brennvorgang "
                                               "verwendet; quenda-burn wartet, bis er beendet ist.")
                                    .arg(fileName));
        },
        [&] {
            QCoreApplication::processEvents(); // Ctrl+C sets the abort flag there
            return context.engine.AbortFlag();
        });
    if (!locked) {
        context.output.Line(
            QStringLiteral("quenda-burn: Das Warten auf das Projekt wurde abgebrochen; es wurde nichts gebrannt."));
        return ExitUserAbort;
    }
    model::TProjectWrapper wrapper;
    QString error;
    // A project that opens but is not a data project counts as unreadable. The fallback message
    // names the file as the user typed it.
    if (!wrapper.Open(fileName, &error) || !model::CurrentDataProject()) {
        context.output.Line(
            QStringLiteral("quenda-burn: %1")
                .arg(error.isEmpty()
                         ? QStringLiteral("Das Projekt „%1“ kann nicht gelesen werden.").arg(options.project)
                         : error));
        return ExitNoProject;
    }
    model::TDataProject &project = *model::CurrentDataProject();
    // The project is read before the engine starts, so an unreadable file yields ExitNoProject
    // without initializing the library.
    if (!StartEngine(context))
        return ExitUnavailable;

    TDevice *device = nullptr;
    int exitCode = ExitUnavailable;
    // With an image file the --recorder option is not consulted: the first image recorder the
    // engine offers is used.
    if (!options.imageFile.isEmpty()) {
        for (int i = 0; i < context.engine.RecorderCount() && !device; ++i) {
            if (context.engine.Recorder(i)->IsImageRecorder)
                device = context.engine.Recorder(i);
        }
        if (!device) {
            context.output.Line(QStringLiteral("quenda-burn: Die Brennbibliothek bietet keinen Image-Rekorder an."));
            return ExitUnavailable;
        }
        const QString image = QFileInfo(options.imageFile).absoluteFilePath();
        // Any answer but yes, including the safe answer the responder gives without a terminal,
        // leaves an existing image file untouched.
        if (QFileInfo::exists(image) &&
            platform::MessageDlg(QStringLiteral("Die Datei „%1“ besteht bereits. Möchten Sie sie ersetzen?").arg(image),
                                 platform::TMsgDlgType::mtConfirmation,
                                 platform::mbYes | platform::mbNo) != platform::mrYes) {
            context.output.Line(
                QStringLiteral("quenda-burn: Die Datei bleibt, wie sie ist; es wurde nichts gebrannt."));
            return ExitUserAbort;
        }
        // AskImageFileName hands this path to the library when it asks for an image file.
        context.host.SetImageFile(image);
    } else if (!(device = FindRecorder(context, options.recorder, &exitCode))) {
        return exitCode;
    }
    // A DVD project needs a DVD-capable recorder, and every other medium type is treated as CD. A
    // negative index means the chosen device does not serve that medium.
    const int medium = project.MediumType() == model::MediumTypeDvd ? engine::mtDVD : engine::mtCD;
    if (context.engine.IndexOfMediumRecorder(medium, device) < 0) {
        context.output.Line(
            QStringLiteral("quenda-burn: Der Rekorder „%1“ kann das Medium des Projekts (%2) nicht "
                           "brennen.")
                .arg(device->Caption, medium == engine::mtDVD ? QStringLiteral("DVD") : QStringLiteral("CD")));
        return ExitUnavailable;
    }
    context.engine.SelectRecorder(device);
    // SelectRecorder leaves no handle when the device cannot be opened, and the library's log may
    // say why.
    if (!context.engine.DeviceHandle()) {
        context.output.Line(
            QStringLiteral("quenda-burn: Der Rekorder „%1“ kann nicht geöffnet werden.").arg(device->Caption));
        PrintLibraryLog(context);
        return ExitUnavailable;
    }

    context.output.Line(QStringLiteral("Das Projekt „%1“ wird mit „%2“ gebrannt.").arg(fileName, device->Caption));
    context.responder.ResetDeclined();
    // Per burn, the same question is answered yes at most max(1, copies) + 2 times. For example, 3
    // copies allow 5 answers of yes, and the 6th gets the safe answer.
    context.responder.SetRepeatLimit(std::max(1, project.NumberOfCopies()) + 2);
    context.responder.SetEraseWrittenDisc(options.eraseWrittenDisc);
    // Setting the limit also clears the timed-out flag, so the checks below see only this burn's
    // waits.
    context.host.SetDiscWaitLimit(options.waitForDiscSeconds);
    if (!PrepareSessions(context)) {
        // A timed-out wait for the session's disc is reported apart from a disc that is simply
        // missing or was refused.
        if (context.host.DiscWaitTimedOut()) {
            ReportDiscWaitEnded(context, *device);
            return ExitUnavailable;
        }
        context.output.Line(QStringLiteral("quenda-burn: Die Disk mit der fortzusetzenden Session ist nicht da; "
                                           "es wurde nichts gebrannt."));
        return ExitUserAbort;
    }
    // The advance is the number of counts the burn itself added. For example, 4 before and 6 after
    // gives 2, which SaveCounter adds to the counter stored in the file. The project is closed
    // first, so the saved file keeps its own contents.
    const int counterBefore = project.ProjectBurnCounter();
    if (context.engine.BurnData()) {
        const int advance = project.ProjectBurnCounter() - counterBefore;
        wrapper.Close();
        return SaveCounter(context, fileName, advance);
    }
    PrintLibraryLog(context);
    if (context.host.DiscWaitTimedOut()) {
        ReportDiscWaitEnded(context, *device);
        return ExitUnavailable;
    }
    // Positive results below ExitUsage become the exit code unchanged, and larger ones become
    // ExitBurnFailed. Zero or a negative value means the library never failed a burn, and the
    // responder decides the rest.
    const int result = context.engine.LastBurnResult();
    // Another burn or erase holds the recorder: the library's log above names it.
    if (result == NEROAPI_BURN_DRIVE_NOT_ALLOWED) {
        context.output.Line(QStringLiteral("quenda-burn: Der Rekorder „%1“ ist belegt; es wurde nichts gebrannt.")
                                .arg(device->Caption));
        return ExitUnavailable;
    }
    if (result > 0)
        return result < ExitUsage ? result : ExitBurnFailed;
    // The burn never reached the library: a question was answered with no, or nothing was left.
    if (context.responder.Declined()) {
        context.output.Line(
            QStringLiteral("quenda-burn: Der Brennvorgang wurde abgebrochen; es wurde nichts gebrannt."));
        return ExitUserAbort;
    }
    context.output.Line(QStringLiteral("quenda-burn: Es wurde nichts gebrannt."));
    return ExitNothingToBurn;
}

} // namespace quenda::cli
