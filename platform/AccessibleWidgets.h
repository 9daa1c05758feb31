// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

class QAccessibleEvent;
class QString;
class QWidget;

namespace quenda::platform {

// Makes the program's controls speak through Orca as they look: every drop-down list its
// chosen entry (on focus, on every change, in "where am I"), every field its whole text, a
// stack of frames no name of its own, and a radio button chosen by its &-key is chosen
// before it takes the focus (so it is heard as chosen), and a read-only field reached by Tab
// does not select its text (heard once, without «ausgewählt» and «nicht mehr ausgewählt»). Call after the QApplication
// is made: the factory installed last is asked first.
void InstallAccessibleWidgets();

// Gives the focus to the first control of container a user acts on: its focus proxy if it has
// one, else the first visible, enabled control that Tab reaches (never a label or the frame).
void FocusFirstControl(QWidget *container);

// While it lives, widgets tell no screen reader about their changes. For building a window or
// frame before it is shown: a field filled then would reach Orca only once the field has the
// focus, and Orca would take that late event for the focus and not speak the real one.
class TSilentAccessibility
{
public:
    TSilentAccessibility();
    ~TSilentAccessibility();
    TSilentAccessibility(const TSilentAccessibility &) = delete;
    TSilentAccessibility &operator=(const TSilentAccessibility &) = delete;

private:
    void (*m_previous)(QAccessibleEvent *);
};

// Says text through the screen reader without moving the focus (a notification of the
// window that holds context), e.g. what a key has marked in a list.
void Announce(QWidget *context, const QString &text);

} // namespace quenda::platform
