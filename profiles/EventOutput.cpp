// SPDX-License-Identifier: GPL-2.0-or-later
#include "EventOutput.h"

#include "AskNoMoreBox.h"
#include "EventSettings.h"
#include "ProfileDialogs.h"
#include "ProfileSettings.h"
#include "Sound.h"
#include "XmlDocument.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <array>

namespace quenda::profiles {

using namespace quenda::platform;

namespace {

using MessageTable = std::array<TEventMessage, kEventCount>;

// Must stay identical to data/XML/EventMessages.xml: it stands in for a missing or broken file.
const MessageTable &BuiltInMessages()
{
    // Entries are in event-id order, 0 to 8. Each entry gives text, type, description, the
    // always-shown flag and the sound-possible flag, in TEventMessage's field order.
    static const MessageTable table{{
        {QStringLiteral("Die gezogenen Einträge können an dieser Stelle nicht abgelegt werden."),
         TMsgDlgType::mtWarning, QStringLiteral("Ablegen an dieser Stelle nicht möglich"), false, true},
        {QStringLiteral("Der eingegebene Pfad existiert nicht."), TMsgDlgType::mtError,
         QStringLiteral("Eingegebener Pfad nicht gefunden"), false, true},
        {QStringLiteral("Möchten Sie das Brennfenster wirklich verlassen?"), TMsgDlgType::mtConfirmation,
         QStringLiteral("Brennfenster verlassen"), false, true},
        {QStringLiteral("Möchten Sie das aktuelle Projekt wirklich schließen?"), TMsgDlgType::mtConfirmation,
         QStringLiteral("Aktuelles Projekt schließen"), false, true},
        {QStringLiteral("Es wurden keine Dateien hinzugefügt."), TMsgDlgType::mtInformation,
         QStringLiteral("Keine Dateien hinzugefügt"), false, true},
        {QStringLiteral("Der Brennvorgang wurde erfolgreich abgeschlossen."), TMsgDlgType::mtInformation,
         QStringLiteral("Brennvorgang erfolgreich abgeschlossen"), false, true},
        {QStringLiteral("Der Brennvorgang ist fehlgeschlagen. Ursache:"), TMsgDlgType::mtError,
         QStringLiteral("Brennvorgang fehlgeschlagen"), true, true},
        {QStringLiteral("Eine Kopie wurde fertig gebrannt: Kopie "), TMsgDlgType::mtInformation,
         QStringLiteral("Eine Kopie fertig gebrannt"), false, true},
        {QStringLiteral("Quenda wartet auf ein Medium. Bitte legen Sie ein beschreibbares Medium in den Rekorder ein."),
         TMsgDlgType::mtInformation, QStringLiteral("Erinnerung: Warten auf ein Medium"), false, true},
    }};
    return table;
}

MessageTable &Messages()
{
    // Starts as a copy of the built-in table, so EventMessage answers before LoadEventMessages and
    // again after FreeEventMessages.
    static MessageTable table = BuiltInMessages();
    return table;
}

QString &FileOverride()
{
    // Empty means no override, so EventMessagesFile moves on to the environment variable and the
    // file locations.
    static QString path;
    return path;
}

QWidget *DialogOwner()
{
    const TProfileDialogs *dialogs = TProfileDialogs::Current();
    // Null while no TProfileDialogs exists, and messages then have no parent.
    return dialogs ? dialogs->Owner() : nullptr;
}

MessageTable ReadEventMessages(const QString &path)
{
    const QDomDocument document = LoadXmlFile(path);
    // The event list is the first child element of the root, and event n is the list's nth child
    // element.
    const QDomElement list = ChildElementAt(document.documentElement(), 0);
    int count = 0;
    for (QDomElement child = list.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        ++count;
    // Fewer than nine children raise XmlError, for example "7 statt 9". Children after the ninth
    // are not read.
    if (count < kEventCount)
        throw XmlError(
            QStringLiteral("Die Datei \"%1\" enthält %2 statt %3 Ereignisse.").arg(path).arg(count).arg(kEventCount));
    // The table is built locally and returned only when complete, so a throw from any reading
    // helper leaves Messages() as it was.
    MessageTable table;
    for (int id = 0; id < kEventCount; ++id) {
        const QDomElement event = ChildElementAt(list, id);
        TEventMessage &message = table[id];
        message.MsgType = ParseMessageType(ReadTextAttribute(event, QStringLiteral("type")));
        message.Text = ReadTextAttribute(event, QStringLiteral("text"));
        message.Description = ReadTextAttribute(event, QStringLiteral("description"));
        message.IsMsgAlwaysShown = ReadBoolAttribute(event, QStringLiteral("ismsgalwaysshown"));
        message.IsSndPossible = ReadBoolAttribute(event, QStringLiteral("issndpossible"));
    }
    return table;
}

QWidget *MessageParent()
{
    // The active window comes first so the box opens over whatever the user is working in; the
    // dialogs' owner is the fallback.
    if (QWidget *active = QApplication::activeWindow())
        return active;
    return DialogOwner();
}

} // namespace

const TEventMessage &BuiltInEventMessage(int id)
{
    // at() throws std::out_of_range for any id outside 0 to 8.
    return BuiltInMessages().at(static_cast<size_t>(id));
}

const TEventMessage &EventMessage(int id)
{
    return Messages().at(static_cast<size_t>(id));
}

void SetEventMessagesFile(const QString &path)
{
    FileOverride() = path;
}

QString EventMessagesFile()
{
    if (!FileOverride().isEmpty())
        return FileOverride();
    // qEnvironmentVariable gives an empty string when the variable is unset, so unset and empty
    // are handled the same way.
    const QString fromEnvironment = qEnvironmentVariable("QUENDA_EVENT_MESSAGES");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString besideProgram = programDir + QStringLiteral("/XML/EventMessages.xml");
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    // cleanPath removes the "..", so a program in /usr/bin gives
    // /usr/share/quenda/XML/EventMessages.xml.
    const QString installed = QDir::cleanPath(programDir + QStringLiteral("/../share/quenda/XML/EventMessages.xml"));
    if (QFileInfo::exists(installed))
        return installed;
    // If neither file exists, the path beside the program is still returned, so the load error
    // names that location.
    return besideProgram;
}

TMsgDlgType ParseMessageType(const QString &text)
{
    static const std::array<std::pair<QLatin1String, TMsgDlgType>, 5> names{{
        {QLatin1String("mtWarning"), TMsgDlgType::mtWarning},
        {QLatin1String("mtError"), TMsgDlgType::mtError},
        {QLatin1String("mtInformation"), TMsgDlgType::mtInformation},
        {QLatin1String("mtConfirmation"), TMsgDlgType::mtConfirmation},
        {QLatin1String("mtCustom"), TMsgDlgType::mtCustom},
    }};
    for (const auto &[name, type] : names) {
        // The comparison is case-sensitive, so "mterror" or an empty attribute falls through to
        // the warning type.
        if (text == name)
            return type;
    }
    return TMsgDlgType::mtWarning;
}

void LoadEventMessages()
{
    const QString path = EventMessagesFile();
    try {
        Messages() = ReadEventMessages(path);
    } catch (const XmlError &error) {
        // The built-in table is restored before the warning box opens, so events use the built-in
        // texts however the box is answered.
        Messages() = BuiltInMessages();
        MessageDlg(QStringLiteral("Die Ereignismeldungen konnten nicht aus der Datei \"%1\" gelesen werden.\n%2\n"
                                  "Quenda verwendet stattdessen die eingebauten Standardmeldungen.")
                       .arg(path, error.message()),
                   TMsgDlgType::mtWarning, mbOK, DialogOwner());
    }
}

void FreeEventMessages()
{
    // Any event sound still playing is stopped before the definitions revert to the built-in ones.
    StopSoundAsync();
    Messages() = BuiltInMessages();
}

QWidget *EventDialogOwner()
{
    return DialogOwner();
}

int ShowEvent(int id)
{
    return ShowEventWithText(id, QString());
}

int ShowEventWithText(int id, const QString &extra)
{
    // An unknown id is logged and answered like a suppressed message.
    if (id < 0 || id >= kEventCount) {
        qWarning("ShowEvent: unknown event %d", id);
        return -1;
    }
    const TProfile *profile = CurrentProfile();
    // Without a profile the defaults of TEventSettings apply: the message is shown and no sound is
    // played.
    const TEventSettings settings = profile ? profile->EventSettings(id) : TEventSettings{};
    const TEventMessage &message = EventMessage(id);

    // The sound starts asynchronously before the box, so it plays while the box waits. A missing
    // sound file gets its own error box, which quotes the event text.
    if (settings.IsEventSndPlayed) {
        if (QFileInfo(settings.EventSndPath).isFile()) {
            PlaySoundAsync(settings.EventSndPath);
        } else {
            const QString text =
                QStringLiteral("Der folgende Pfad für einen Ereignissound konnte nicht gefunden werden:\n\"%1\"\n"
                               "Die Meldung für das Ereignis lautet:\n\"%2\"")
                    .arg(settings.EventSndPath, message.Text);
            MessageDlg(text, TMsgDlgType::mtError, mbOK, MessageParent());
        }
    }

    // Returns -1 when the profile turned the message off, even if a sound was played.
    if (!settings.IsEventMsgShown)
        return -1;
    // Only confirmation events get Yes and No; every other type gets OK alone.
    const TMsgDlgButtons buttons = message.MsgType == TMsgDlgType::mtConfirmation ? (mbYes | mbNo) : mbOK;
    // Because checked starts false, the box is always shown. Afterwards it tells whether the user
    // ticked the box asking for the event's advanced settings.
    bool checked = false;
    const int result = MessageDlgWithAskNoMoreBox(QString(), message.Text + extra, message.MsgType, buttons, mrOk, 0,
                                                  checked, MessageParent());
    // A ticked box opens this event's settings after the message closes, provided a
    // TProfileDialogs exists. The message box's answer is returned either way.
    if (checked) {
        if (TProfileDialogs *dialogs = TProfileDialogs::Current())
            dialogs->ShowEventSettings(id);
    }
    return result;
}

} // namespace quenda::profiles
