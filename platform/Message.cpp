// SPDX-License-Identifier: GPL-2.0-or-later
#include "Message.h"

#include <QCoreApplication>
#include <QDebug>

namespace quenda::platform {

namespace {

// Static holders, empty until set; ShowMessage asks the responder before the presenter.
MessageResponder &Responder()
{
    static MessageResponder responder;
    return responder;
}

MessagePresenter &Presenter()
{
    static MessagePresenter presenter;
    return presenter;
}

// The buttons in the order they stand in the row, with their answers.
constexpr std::pair<TMsgDlgBtn, int> kButtonResults[] = {
    {mbYes, mrYes},     {mbNo, mrNo},         {mbOK, mrOk},   {mbCancel, mrCancel},   {mbAbort, mrAbort},
    {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbAll, mrAll}, {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll},
    {mbHelp, mrHelp},
};

} // namespace

// mtCustom, and any value outside the enum, falls through to the application name.
QString MessageTypeCaption(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QStringLiteral("Warnung");
    case TMsgDlgType::mtError:
        return QStringLiteral("Fehler");
    case TMsgDlgType::mtInformation:
        return QStringLiteral("Informationen");
    case TMsgDlgType::mtConfirmation:
        return QStringLiteral("Bestätigen");
    case TMsgDlgType::mtCustom:
        break;
    }
    return QCoreApplication::applicationName();
}

// "&" marks the access key: "OK" and the Cancel caption "Abbrechen" carry none, while the Abort
// caption "&Abbrechen" does.
QString ButtonCaption(int modalResult)
{
    switch (modalResult) {
    case mrYes:
        return QStringLiteral("&Ja");
    case mrNo:
        return QStringLiteral("&Nein");
    case mrOk:
        return QStringLiteral("OK");
    case mrCancel:
        return QStringLiteral("Abbrechen");
    case mrAbort:
        return QStringLiteral("&Abbrechen");
    case mrRetry:
        return QStringLiteral("&Wiederholen");
    case mrIgnore:
        return QStringLiteral("&Ignorieren");
    case mrAll:
        return QStringLiteral("&Alle");
    case mrNoToAll:
        return QStringLiteral("N&ein für alle");
    case mrYesToAll:
        return QStringLiteral("Ja für &alle");
    // Catches mrHelp and every unlisted value, mrNone included.
    default:
        return QStringLiteral("&Hilfe");
    }
}

// Linear search over single bits; a combined set such as mbYes | mbNo matches no entry and gives
// mrNone.
int ModalResultOfButton(TMsgDlgBtn button)
{
    for (const auto &[bit, result] : kButtonResults) {
        if (bit == button)
            return result;
    }
    return mrNone;
}

void SetMessageResponder(MessageResponder responder)
{
    Responder() = std::move(responder);
}

bool HasMessageResponder()
{
    return static_cast<bool>(Responder());
}

void SetMessagePresenter(MessagePresenter presenter)
{
    Presenter() = std::move(presenter);
}

bool HasMessagePresenter()
{
    return static_cast<bool>(Presenter());
}

// The first pass prefers an answer that changes nothing: mbYes|mbNo|mbCancel gives mrCancel, and
// mbYes|mbNo gives mrNo. The second pass takes the first bit in row order, so mbOK|mbHelp gives
// mrOk. An empty set gives mrCancel.
int SafeAnswer(TMsgDlgButtons buttons)
{
    for (const TMsgDlgBtn bit : {mbCancel, mbNo, mbAbort}) {
        if (buttons & bit)
            return ModalResultOfButton(bit);
    }
    for (const auto &[bit, result] : kButtonResults) {
        if (buttons & bit)
            return result;
    }
    return mrCancel;
}

// The responder (tests) wins over the presenter (widgets); with neither, the request is logged.
MessageAnswer ShowMessage(const MessageRequest &request)
{
    if (Responder())
        return Responder()(request);
    if (Presenter())
        return Presenter()(request);
    // Nobody to ask (a program without windows): the text goes to the log, the answer is the
    // one that changes nothing.
    qWarning().noquote() << (request.caption.isEmpty() ? MessageTypeCaption(request.type) : request.caption) << ":"
                         << request.text;
    // checked stays false in the logged case.
    MessageAnswer answer;
    answer.result = SafeAnswer(request.buttons);
    return answer;
}

// The caption stays empty (the type's caption is used), the default is the first button, there is
// no check box, and only the result of the answer is returned.
int MessageDlg(const QString &text, TMsgDlgType type, TMsgDlgButtons buttons, QWidget *parent)
{
    MessageRequest request;
    request.text = text;
    request.type = type;
    request.buttons = buttons;
    request.parent = parent;
    return ShowMessage(request).result;
}

// Takes over the current responder before installing the new one, so nested scopes restore in
// reverse order.
ScopedMessageResponder::ScopedMessageResponder(MessageResponder responder) : m_previous(std::move(Responder()))
{
    Responder() = std::move(responder);
}

ScopedMessageResponder::~ScopedMessageResponder()
{
    Responder() = std::move(m_previous);
}

} // namespace quenda::platform
