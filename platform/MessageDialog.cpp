// SPDX-License-Identifier: GPL-2.0-or-later
#include "MessageDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <array>

namespace quenda::platform {

namespace {

// Ties each button bit to the result it answers with and to the QMessageBox role the box treats it
// by.
struct ButtonInfo
{
    TMsgDlgBtn button;
    int result;
    QMessageBox::ButtonRole role;
};

// In the order the buttons stand in the row.
constexpr std::array<ButtonInfo, 11> kButtons{{
    {mbYes, mrYes, QMessageBox::YesRole},
    {mbNo, mrNo, QMessageBox::NoRole},
    {mbOK, mrOk, QMessageBox::AcceptRole},
    {mbCancel, mrCancel, QMessageBox::RejectRole},
    {mbAbort, mrAbort, QMessageBox::RejectRole},
    {mbRetry, mrRetry, QMessageBox::AcceptRole},
    {mbIgnore, mrIgnore, QMessageBox::AcceptRole},
    {mbAll, mrAll, QMessageBox::AcceptRole},
    {mbNoToAll, mrNoToAll, QMessageBox::NoRole},
    {mbYesToAll, mrYesToAll, QMessageBox::YesRole},
    {mbHelp, mrHelp, QMessageBox::HelpRole},
}};

// mtCustom and values outside the enum show no icon.
QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning:
        return QMessageBox::Warning;
    case TMsgDlgType::mtError:
        return QMessageBox::Critical;
    case TMsgDlgType::mtInformation:
        return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation:
        return QMessageBox::Question;
    case TMsgDlgType::mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

std::unique_ptr<QMessageBox> CreateMessageDialog(const MessageRequest &request)
{
    auto box = std::make_unique<QMessageBox>(request.parent);
    box->setIcon(IconOf(request.type));
    box->setWindowTitle(request.caption.isEmpty() ? MessageTypeCaption(request.type) : request.caption);
    box->setText(request.text);
    // Plain text, so characters that look like markup in a message show as typed.
    box->setTextFormat(Qt::PlainText);
    QPushButton *defaultButton = nullptr;
    QPushButton *escapeButton = nullptr;
    for (const ButtonInfo &info : kButtons) {
        if ((request.buttons & info.button) == 0)
            continue;
        QPushButton *button = box->addButton(ButtonCaption(info.result), info.role);
        // The result is stored on the button itself, so ShowMessageBox reads the answer from
        // whichever button was clicked, regardless of its role.
        button->setProperty("modalResult", info.result);
        // With defaultResult mrNone, the first button in row order becomes the default; otherwise
        // the first button whose result matches does. If none matches, no default is set.
        if (!defaultButton && (request.defaultResult == mrNone || request.defaultResult == info.result))
            defaultButton = button;
        // Cancel always becomes the escape button, even over a No found earlier; No becomes it
        // only if it is the first such button. So mbYes|mbNo|mbCancel makes Escape give Cancel,
        // and mbYes|mbNo makes it give No.
        if (info.result == mrCancel || (!escapeButton && info.result == mrNo))
            escapeButton = button;
    }
    if (defaultButton)
        box->setDefaultButton(defaultButton);
    if (escapeButton)
        box->setEscapeButton(escapeButton);
    else if (request.buttons == mbOK && defaultButton)
        box->setEscapeButton(defaultButton);
    if (!request.checkBoxText.isEmpty())
        box->setCheckBox(new QCheckBox(request.checkBoxText, box.get()));
    return box;
}

MessageAnswer ShowMessageBox(const MessageRequest &request)
{
    MessageRequest shown = request;
    // Works on a copy, so the caller's request stays unchanged when the parent is filled in with
    // the active window, which may itself be null.
    if (!shown.parent)
        shown.parent = QApplication::activeWindow();
    std::unique_ptr<QMessageBox> box = CreateMessageDialog(shown);
    box->exec();
    MessageAnswer answer;
    QAbstractButton *clicked = box->clickedButton();
    // When clickedButton returns null, the answer is mrCancel.
    answer.result = clicked ? clicked->property("modalResult").toInt() : mrCancel;
    if (box->checkBox())
        answer.checked = box->checkBox()->isChecked();
    return answer;
}

void InstallMessageBoxPresenter()
{
    // ShowMessageBox becomes the presenter; a responder set for tests still answers first.
    SetMessagePresenter(&ShowMessageBox);
}

} // namespace quenda::platform
