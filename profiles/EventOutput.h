// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "MessageDialog.h"

#include <QString>

class QWidget;

namespace quenda::profiles {

inline constexpr int kEventCount = 9;

// How an event is announced; read from EventMessages.xml, never changed at run time.
struct TEventMessage
{
    QString Text;
    platform::TMsgDlgType MsgType = platform::TMsgDlgType::mtWarning;
    QString Description;
    bool IsMsgAlwaysShown = false;
    bool IsSndPossible = true;

    bool operator==(const TEventMessage &) const = default;
};

// One event's settings in a profile.
struct TEventSettings
{
    bool IsEventMsgShown = true;
    bool IsEventSndPlayed = false;
    QString EventSndPath;

    bool operator==(const TEventSettings &) const = default;
};

// Reads the nine definitions. A missing or broken file is reported and the definitions built
// into the program are used instead, so announcing events always works.
void LoadEventMessages();
void FreeEventMessages();

// The definition of event id (0 to 8); the built-in one until LoadEventMessages ran.
const TEventMessage &EventMessage(int id);
const TEventMessage &BuiltInEventMessage(int id);

// Where LoadEventMessages looks: the file set here, else $QUENDA_EVENT_MESSAGES, else XML/ beside
// the program, else share/quenda/XML/ of its prefix.
void SetEventMessagesFile(const QString &path);
QString EventMessagesFile();

// "mtWarning" ... "mtCustom", spelled exactly; anything else is the warning type.
platform::TMsgDlgType ParseMessageType(const QString &text);

// Announces an event as the profile in use prescribes. Returns the message box's answer, or -1
// when no box was shown.
int ShowEvent(int id);
// The same, with extra appended to the message text.
int ShowEventWithText(int id, const QString &extra);

// The window of the profile dialogs in use (TProfileDialogs), parent of messages without one.
QWidget *EventDialogOwner();

} // namespace quenda::profiles
