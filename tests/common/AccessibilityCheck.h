// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QStringList>

class QWidget;

namespace quenda::test {

// Checks a shown top-level window the way a screen reader meets it, through Qt's accessibility
// interfaces (no assistive technology needed). Returns one German line per problem:
// - a focusable field (line edit, spin box, combo box, check box without text, list or tree view,
//   text edit) with neither an accessible name nor a label (a QLabel sibling whose buddy it is;
//   a group box title does not count, it hides a missing label);
// - a combo box without a sibling QLabel buddy (its name is always its current item);
// - a button, check box, radio button, menu or menu item without a name or a key (a mnemonic "&x"
//   or a shortcut). Exempt: a push button captioned exactly "OK"/"Ok" that is its dialog's default
//   button (Enter) and one captioned "Abbrechen" in a dialog (Escape);
// - an enabled control that Tab and Shift+Tab do not reach, or a control that keeps Tab
//   (a text edit without tabChangesFocus, an item view moving through cells with Tab);
// - one Alt key that leads to different controls, two labels with different texts for one
//   control, a label with a mnemonic but no buddy, a buddy that is not the label's sibling;
// - one shortcut on two different actions (Qt then triggers neither), one mnemonic twice in one menu.
QStringList AccessibilityProblems(QWidget *window);

// GoogleTest entry: one failure per problem, each naming the window.
void ExpectAccessible(QWidget *window);

} // namespace quenda::test
