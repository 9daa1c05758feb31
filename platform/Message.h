// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace quenda::platform {

enum class TMsgDlgType
{
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
    mtCustom = 4
};

// Button set bits.
enum TMsgDlgBtn : unsigned
{
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10
};
using TMsgDlgButtons = unsigned;

// Answer codes (modal results).
enum ModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8,
    mrNoToAll = 9,
    mrYesToAll = 10,
    mrHelp = 11
};

// "Warnung", "Fehler", "Informationen", "Bestätigen" (empty for the custom type).
QString MessageTypeCaption(TMsgDlgType type);
// German caption of a button by its modal result ("&Ja", "&Nein", "OK", "Abbrechen", ...).
QString ButtonCaption(int modalResult);
int ModalResultOfButton(TMsgDlgBtn button);

// What a message box asks; tests see every request through the responder.
struct MessageRequest
{
    QString caption; // empty: the caption of the type
    QString text;
    TMsgDlgType type = TMsgDlgType::mtInformation;
    TMsgDlgButtons buttons = mbOK;
    int defaultResult = mrNone; // mrNone: the first button
    QString checkBoxText;       // a check box below the text when not empty
    QWidget *parent = nullptr;  // none: the presenter picks the active window
    // "Yes" destroys data the user did not name (erasing a written disc): a blanket yes to
    // every question must not give it.
    bool destroysData = false;
};

struct MessageAnswer
{
    int result = mrCancel;
    bool checked = false;
};

using MessageResponder = std::function<MessageAnswer(const MessageRequest &)>;

// Installs a responder that answers every message box instead of a person (tests).
void SetMessageResponder(MessageResponder responder);
bool HasMessageResponder();

// Shows a request to a person (the widget side installs one at program start). Without
// presenter and responder a request is written to the log and gets its safe answer.
using MessagePresenter = MessageResponder;
void SetMessagePresenter(MessagePresenter presenter);
bool HasMessagePresenter();
// Cancel, else No, else Abort, else the first button of the set.
int SafeAnswer(TMsgDlgButtons buttons);

// Asks the responder, else the presenter, and returns the answer.
MessageAnswer ShowMessage(const MessageRequest &request);

// The one function every message box of the program goes through.
int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons, QWidget *parent = nullptr);

// Installs a responder for its lifetime and restores the previous one afterwards.
class ScopedMessageResponder
{
public:
    explicit ScopedMessageResponder(MessageResponder responder);
    ~ScopedMessageResponder();
    ScopedMessageResponder(const ScopedMessageResponder &) = delete;
    ScopedMessageResponder &operator=(const ScopedMessageResponder &) = delete;

private:
    MessageResponder m_previous;
};

} // namespace quenda::platform
