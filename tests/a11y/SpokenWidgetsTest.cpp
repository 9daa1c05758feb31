// SPDX-License-Identifier: GPL-2.0-or-later
// What the screen reader is told by the program's own descriptions of its controls: drop-down
// lists, fields, lists that share their marking, radio buttons chosen by their &-key, the
// first control of a frame.
#include "AccessibleWidgets.h"
#include "ItemViews.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <vector>

namespace quenda::test {
namespace {

// Qt's offscreen platform sends no accessibility events: what the descriptions say is checked
// here, what the screen reader makes of the events in tests/orca.
class SpokenWidgets : public ::testing::Test
{
protected:
    // Each test body runs after the program's accessible widget descriptions have been installed.
    SpokenWidgets() { platform::InstallAccessibleWidgets(); }
};

// A combo box must give its chosen entry through the text interface and as its value. It must have
// no accelerator text, and its buddy label must be its only Label relation.
TEST_F(SpokenWidgets, AComboBoxGivesItsChosenEntryAsTextAndTellsEachChange)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *label = new QLabel(QStringLiteral("Verwendetes &Medium:"), &window);
    auto *combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("CD"), QStringLiteral("DVD")});
    label->setBuddy(combo);
    layout->addWidget(label);
    layout->addWidget(combo);
    window.show();

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(combo);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::ComboBox);
    ASSERT_NE(iface->textInterface(), nullptr);
    // Reading from 0 to characterCount returns the whole chosen entry, "CD".
    EXPECT_EQ(iface->textInterface()->text(0, iface->textInterface()->characterCount()), QStringLiteral("CD"));
    EXPECT_EQ(iface->text(QAccessible::Value), QStringLiteral("CD"));
    // Not the arrow key's name where the chosen entry belongs.
    EXPECT_TRUE(iface->text(QAccessible::Accelerator).isEmpty());
    EXPECT_EQ(iface->relations(QAccessible::Label).size(), 1);

    combo->setFocus();
    // With the list closed, the Down key moves to the next entry.
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(combo->currentText(), QStringLiteral("DVD"));
    // Three characters cover "DVD".
    EXPECT_EQ(iface->textInterface()->text(0, 3), QStringLiteral("DVD"));
    // Spoken because it is selected, as the chosen entry of a closed list is.
    int start = -1;
    int end = -1;
    // Selection number 0 spans the whole entry, from 0 to 3.
    iface->textInterface()->selection(0, &start, &end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
}

// Runs the checks for a read-only field and for an editable one.
TEST_F(SpokenWidgets, AFieldsTextRunCoversTheWholeText)
{
    // A run that ends before the last character makes the screen reader drop it.
    for (const bool readOnly : {true, false}) {
        QLineEdit field(QStringLiteral("Disk geeignet: 4483 MB verfügbar"));
        field.setReadOnly(readOnly);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&field);
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        QAccessibleTextInterface *text = iface->textInterface();
        ASSERT_NE(text, nullptr);
        // The first character, a middle one and the last character, at size minus 1, must all
        // report a run from 0 to the full length.
        for (const int offset : {0, 10, int(field.text().size()) - 1}) {
            int start = -1;
            int end = -1;
            text->attributes(offset, &start, &end);
            EXPECT_EQ(start, 0) << offset;
            EXPECT_EQ(end, field.text().size()) << offset;
        }
        EXPECT_EQ(text->text(0, text->characterCount()), field.text());
        // The editable-text interface is expected in both cases, including the read-only field.
        EXPECT_NE(iface->editableTextInterface(), nullptr);
    }
}

// Two views in a stack share one model and one selection model. The row view allows extended
// selection and counts the selected rows for its announcement.
TEST_F(SpokenWidgets, WhatAKeyMarksInAListIsAnnounced)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QStandardItemModel model(0, 2);
    for (const char *name : {"alpha.txt", "beta.bin", "gamma.txt", "ordner"})
        model.appendRow({new QStandardItem(QString::fromLatin1(name)), new QStandardItem(QStringLiteral("1 KB"))});
    auto *stack = new QStackedWidget(&window);
    auto *rows = new platform::TTreeView(stack);
    auto *icons = new platform::TListView(stack);
    rows->setModel(&model);
    icons->setModel(&model);
    // Sharing the selection model keeps both views marking the same rows.
    icons->setSelectionModel(rows->selectionModel());
    rows->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rows->SetMarkedText(
        [rows] { return QStringLiteral("%1 von 4 markiert.").arg(rows->selectionModel()->selectedRows().size()); });
    stack->addWidget(rows);
    stack->addWidget(icons);
    layout->addWidget(stack);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    rows->setFocus();
    // In extended mode, setCurrentIndex selects row 0. Down then selects row 1 alone, and
    // Shift+Down extends the selection to rows 1 and 2, which gives "2 von 4 markiert.".
    rows->setCurrentIndex(model.index(0, 0));

    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Down, Qt::ShiftModifier);

    // The marking is said through a notification of the window.
    QWidget *announcer = nullptr;
    // Waits until a child named "Announcer" shows up in the window.
    QTRY_VERIFY((announcer = window.findChild<QWidget *>(QStringLiteral("Announcer"))) != nullptr);
    EXPECT_TRUE(announcer->isVisible());
    QAccessibleInterface *note = QAccessible::queryAccessibleInterface(announcer);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->role(), QAccessible::Notification);
    EXPECT_EQ(note->text(QAccessible::Name), QStringLiteral("2 von 4 markiert."));
    // A plain move marks nothing new to say.
    announcer->hide();
    QTest::keyClick(rows, Qt::Key_Up);
    QCoreApplication::processEvents();
    EXPECT_FALSE(announcer->isVisible());

    // A stack of frames is a plain panel, not a layered pane the reader names.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(stack)->role(), QAccessible::Pane);
}

TEST_F(SpokenWidgets, ARadioButtonChosenByItsKeyIsChosenWhenItTakesTheFocus)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QRadioButton(QStringLiteral("E&xpressversion starten"), &window);
    auto *second = new QRadioButton(QStringLiteral("&Image brennen"), &window);
    layout->addWidget(first);
    layout->addWidget(second);
    first->setChecked(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    first->setFocus();

    bool checkedAtFocus = false;
    // Records whether the watched radio button is checked when it gets FocusIn, and returns false
    // so the event still reaches it.
    struct TFocusWatch : QObject
    {
        bool *Checked;
        explicit TFocusWatch(bool *checked) : Checked(checked) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::FocusIn)
                *Checked = static_cast<QRadioButton *>(watched)->isChecked();
            return false;
        }
    } watch(&checkedAtFocus);
    second->installEventFilter(&watch);
    // The key goes to the window, as a press of the &-key would.
    QTest::keyClick(&window, Qt::Key_I, Qt::AltModifier);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_TRUE(second->isChecked());
    EXPECT_TRUE(checkedAtFocus);
    // The filter is removed before the watch goes out of scope.
    second->removeEventFilter(&watch);
}

// Tab into a read-only field leaves its text unselected.
TEST_F(SpokenWidgets, AReadOnlyFieldReachedByTabKeepsItsTextUnselected)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *start = new QLineEdit(&window);
    auto *readOnly = new QLineEdit(QStringLiteral("Disk geeignet: 4483 MB verfügbar"), &window);
    readOnly->setReadOnly(true);
    auto *editable = new QLineEdit(QStringLiteral("ORCATEST"), &window);
    for (QWidget *w :
         {static_cast<QWidget *>(start), static_cast<QWidget *>(readOnly), static_cast<QWidget *>(editable)})
        layout->addWidget(w);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    start->setFocus();

    QTest::keyClick(start, Qt::Key_Tab);
    ASSERT_TRUE(readOnly->hasFocus());
    EXPECT_FALSE(readOnly->hasSelectedText());
    // an editable field still selects its text for typing over it
    QTest::keyClick(readOnly, Qt::Key_Tab);
    ASSERT_TRUE(editable->hasFocus());
    EXPECT_EQ(editable->selectedText(), QStringLiteral("ORCATEST"));
}

// The first control must be the visible field, skipping both the label in front of it and the
// hidden edit.
TEST_F(SpokenWidgets, AFramesFocusGoesToItsFirstControlNotToALabel)
{
    QWidget frame;
    auto *layout = new QVBoxLayout(&frame);
    auto *caption = new QLabel(QStringLiteral("Ad&resse:"), &frame);
    auto *hidden = new QLineEdit(&frame);
    auto *address = new QLineEdit(&frame);
    caption->setBuddy(address);
    // The hidden edit stands before the address field in the layout, so the test shows that hidden
    // controls are passed over.
    hidden->hide();
    layout->addWidget(caption);
    layout->addWidget(hidden);
    layout->addWidget(address);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    QApplication::setActiveWindow(&frame);
    platform::FocusFirstControl(&frame);
    EXPECT_EQ(QApplication::focusWidget(), address);
}

} // namespace
} // namespace quenda::test
