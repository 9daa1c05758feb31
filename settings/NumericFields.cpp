// SPDX-License-Identifier: GPL-2.0-or-later
#include "NumericFields.h"

#include "MessageDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace quenda::settings {

namespace {

// Finds the label whose buddy is this field and drops the first '&' and the first ':'. For
// example, "Anza&hl der Kopien:" becomes "Anzahl der Kopien". Without such a label the result is
// empty, and the generic message is shown.
QString FieldCaption(QWidget *form, QWidget *field)
{
    const QList<QLabel *> labels = form->findChildren<QLabel *>();
    for (QLabel *label : labels) {
        if (label->buddy() != field)
            continue;
        QString caption = label->text();
        const qsizetype amp = caption.indexOf(QLatin1Char('&'));
        if (amp >= 0)
            caption.remove(amp, 1);
        const qsizetype colon = caption.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            caption.remove(colon, 1);
        return caption;
    }
    return QString();
}

// An empty caption selects the message that names no field.
void ShowNotNumeric(QWidget *form, const QString &caption)
{
    const QString text =
        caption.isEmpty()
            ? QStringLiteral("Sie haben ein unerlaubtes Zeichen in ein Feld geschrieben, das nur nummerische Werte "
                             "zulässt. Bitte besseren Sie den Wert aus.")
            : QStringLiteral("Sie haben ein unerlaubtes Zeichen in das Feld %1 geschrieben. Dieses Feld lässt nur "
                             "nummerische Werte zu. Bitte besseren Sie den Wert aus.")
                  .arg(caption);
    platform::MessageDlg(text, platform::TMsgDlgType::mtError, platform::mbOK, form);
}

} // namespace

// Surrounding blanks are ignored. An empty text, other characters or a number beyond int's range
// fail, and value is then not written.
bool IsWholeNumber(const QString &text, int *value)
{
    bool ok = false;
    const int parsed = text.trimmed().toInt(&ok);
    if (ok && value)
        *value = parsed;
    return ok;
}

// With keyboard tracking off, the value changes only when editing finishes, not on every
// keystroke.
TSpinEdit::TSpinEdit(QWidget *parent) : QSpinBox(parent)
{
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    setKeyboardTracking(false);
}

QString TSpinEdit::RawText() const
{
    return lineEdit()->text();
}

bool TSpinEdit::ApplyTypedText()
{
    int typed = 0;
    if (!IsWholeNumber(RawText(), &typed))
        return false;
    ShowValue(typed);
    return true;
}

void TSpinEdit::ShowValue(int value)
{
    // For example, 1500 typed into a 1..999 field becomes 999, and -3 becomes 1.
    const int bounded = std::clamp(value, minimum(), maximum());
    setValue(bounded);
    // setValue leaves the text alone when the value did not change.
    lineEdit()->setText(textFromValue(bounded));
}

void TSpinEdit::SetMaxLength(int length)
{
    lineEdit()->setMaxLength(length);
}

void TSpinEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The base would replace foreign text by a number; keep it and let the dialog see Enter.
        ApplyTypedText();
        Q_EMIT editingFinished();
        event->ignore();
        return;
    }
    QSpinBox::keyPressEvent(event);
}

QValidator::State TSpinEdit::validate(QString &input, int &) const
{
    // Only a whole number inside the range is Acceptable.
    int typed = 0;
    if (IsWholeNumber(input, &typed) && typed >= minimum() && typed <= maximum())
        return QValidator::Acceptable;
    // Anything may stand in the field until it is checked; the limit on characters still holds.
    return QValidator::Intermediate;
}

void TSpinEdit::fixup(QString &input) const
{
    int typed = 0;
    // Only whole numbers are pulled into the range; any other text is left unchanged for the later
    // check.
    if (IsWholeNumber(input, &typed))
        input = textFromValue(std::clamp(typed, minimum(), maximum()));
}

void TSpinEdit::focusOutEvent(QFocusEvent *event)
{
    // A whole number is applied and the base handling runs as usual.
    if (ApplyTypedText()) {
        QSpinBox::focusOutEvent(event);
        return;
    }
    // Keep the foreign text visible for the check; the value reads as the lower bound meanwhile.
    const QString typed = RawText();
    QSpinBox::focusOutEvent(event);
    setValue(minimum());
    lineEdit()->setText(typed);
}

// Fields are checked one by one and the first failure stops the walk. A TSpinEdit is judged by its
// typed text and has whole numbers clamped into its range. Any other spin box is only checked on
// its text.
bool CheckNumericFields(QWidget *form)
{
    const QList<QSpinBox *> fields = form->findChildren<QSpinBox *>();
    for (QSpinBox *field : fields) {
        if (auto *edit = dynamic_cast<TSpinEdit *>(field)) {
            if (!edit->ApplyTypedText()) {
                ShowNotNumeric(form, FieldCaption(form, field));
                // Focus moves to the failing field, so the user lands on the text to correct.
                field->setFocus();
                return false;
            }
        } else if (!IsWholeNumber(field->text())) {
            ShowNotNumeric(form, FieldCaption(form, field));
            field->setFocus();
            return false;
        }
    }
    return true;
}

} // namespace quenda::settings
