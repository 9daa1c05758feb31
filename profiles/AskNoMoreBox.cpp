// SPDX-License-Identifier: GPL-2.0-or-later
#include "AskNoMoreBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QtGlobal>
#include <algorithm>

namespace quenda::profiles {

using namespace quenda::platform;

QString ModalResultToBtnCaption(int modalResult)
{
    // Valid results are the continuous range from mrOk to mrHelp.
    if (modalResult < mrOk || modalResult > mrHelp) {
        // A programming error: report it loudly in debug builds, fall back to the help caption.
        Q_ASSERT_X(false, "ModalResultToBtnCaption",
                   qPrintable(QStringLiteral("ModalResultToBtn: unknown modalresult %1").arg(modalResult)));
        qWarning("ModalResultToBtn: unknown modalresult %d", modalResult);
        return ButtonCaption(mrHelp);
    }
    return ButtonCaption(modalResult);
}

std::unique_ptr<QMessageBox> CreateAskNoMoreDialog(const MessageRequest &request)
{
    // Works on a copy, so the caller's request keeps its own check box text.
    MessageRequest withBox = request;
    withBox.checkBoxText = kAskNoMoreCaption;
    std::unique_ptr<QMessageBox> box = CreateMessageDialog(withBox);
    // The help context starts at 0; MessageDlgWithAskNoMoreBox sets the real one after this
    // returns.
    box->setProperty("helpContext", 0);

    const QList<QAbstractButton *> buttons = box->buttons();
    const QFontMetrics metrics(box->font());
    // The common width starts from the first button's size hint and grows to the widest, over all
    // buttons, of caption width plus 16 pixels and size hint.
    int width = buttons.isEmpty() ? 0 : buttons.constFirst()->sizeHint().width();
    for (QAbstractButton *button : buttons) {
        const int result = button->property("modalResult").toInt();
        // Each caption is replaced by the one for the button's modalResult property.
        button->setText(ModalResultToBtnCaption(result));
        QString plain = button->text();
        // Ampersands mark a shortcut and take no space, so they are dropped before measuring.
        plain.remove(QLatin1Char('&'));
        width = std::max({width, metrics.horizontalAdvance(plain) + 16, button->sizeHint().width()});
        if (auto *push = qobject_cast<QPushButton *>(button)) {
            // Only the button whose result matches defaultResult stays default; the flag is
            // cleared on every other push button.
            const bool isDefault = result == request.defaultResult;
            push->setDefault(isDefault);
            if (isDefault)
                box->setDefaultButton(push);
        }
    }
    // Equal widths in a centred row; the layout widens the dialog when the row needs it.
    for (QAbstractButton *button : buttons)
        button->setFixedWidth(width);
    if (auto *buttonBox = box->findChild<QDialogButtonBox *>())
        buttonBox->setCenterButtons(true);
    // The check box starts unchecked in every new dialog.
    if (box->checkBox())
        box->checkBox()->setChecked(false);
    return box;
}

int MessageDlgWithAskNoMoreBox(const QString &caption, const QString &text, TMsgDlgType type, TMsgDlgButtons buttons,
                               int defaultResult, int helpContext, bool &checked, QWidget *parent)
{
    // Once the user has ticked the box, no dialog is shown and defaultResult is returned.
    if (checked)
        return defaultResult;

    MessageRequest request;
    request.caption = caption;
    request.text = text;
    request.type = type;
    request.buttons = buttons;
    request.defaultResult = defaultResult;
    request.checkBoxText = kAskNoMoreCaption;
    request.parent = parent ? parent : QApplication::activeWindow();

    // With a responder installed, the request goes to it instead of a real dialog, and its answer
    // sets both the result and the check box state.
    if (HasMessageResponder()) {
        const MessageAnswer answer = ShowMessage(request);
        checked = answer.checked;
        return answer.result;
    }

    std::unique_ptr<QMessageBox> box = CreateAskNoMoreDialog(request);
    box->setProperty("helpContext", helpContext);
    // Focus goes to the default button only when the loop above left it marked as default.
    if (QPushButton *defaultButton = box->defaultButton(); defaultButton && defaultButton->isDefault())
        defaultButton->setFocus();
    box->exec();
    checked = box->checkBox() && box->checkBox()->isChecked();
    QAbstractButton *clicked = box->clickedButton();
    // When no button was clicked, the result is mrCancel.
    return clicked ? clicked->property("modalResult").toInt() : mrCancel;
}

} // namespace quenda::profiles
