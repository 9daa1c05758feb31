// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QSpinBox>

class QWidget;

namespace quenda::settings {

// A spin field that keeps whatever the user typed, so that the check on OK can name the field
// instead of the field silently throwing the text away. A whole number is pulled to the nearest
// bound when the field is left; any other text stays and reads as the lower bound.
class TSpinEdit : public QSpinBox
{
public:
    explicit TSpinEdit(QWidget *parent = nullptr);

    // The text as typed (no prefix or suffix is used).
    QString RawText() const;
    // Puts a whole number into the range and makes it the value; false for any other text.
    bool ApplyTypedText();
    // Sets the value (brought into the range) and shows it, replacing whatever was typed.
    void ShowValue(int value);
    void SetMaxLength(int length);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    void focusOutEvent(QFocusEvent *event) override;
};

// The text of a field parses as a whole number of 32 bits (an empty text does not).
bool IsWholeNumber(const QString &text, int *value = nullptr);

// Walks the spin fields of form in creation order; for the first whose text is not a whole number
// shows the error message naming its label and returns false. Whole numbers outside a field's range
// are pulled to the nearest bound, as leaving the field does.
bool CheckNumericFields(QWidget *form);

} // namespace quenda::settings
