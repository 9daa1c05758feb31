// SPDX-License-Identifier: GPL-2.0-or-later
// The checker itself: it must find each kind of fault in a window built to hold it, and
// nothing in the same window built right.
#include "AccessibilityCheck.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quenda::test {
namespace {

// Returns true only when a single problem line contains both strings. Two lines that each hold one
// of them do not count.
bool Mentions(const QStringList &problems, const QString &what, const QString &text)
{
    for (const QString &problem : problems) {
        if (problem.contains(what) && problem.contains(text))
            return true;
    }
    return false;
}

// Every control here is reachable and named in some way: a buddy label that is its sibling, its
// own &-text, or an accessible name. The list also gets a buddy, and the read-only text has
// tabChangesFocus. OK is the default button, and a dialog lets Escape stand for Cancel. The
// checker must report nothing at all.
TEST(AccessibilityCheck, AWellBuiltDialogPasses)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Gut"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(QStringLiteral("&Name:"), &dialog);
    auto *edit = new QLineEdit(&dialog);
    label->setBuddy(edit);
    auto *comboLabel = new QLabel(QStringLiteral("&Typ:"), &dialog);
    auto *combo = new QComboBox(&dialog);
    combo->addItems({QStringLiteral("eins"), QStringLiteral("zwei")});
    comboLabel->setBuddy(combo);
    auto *listLabel = new QLabel(QStringLiteral("&Liste"), &dialog);
    auto *list = new QListWidget(&dialog);
    list->setAccessibleName(QStringLiteral("Liste"));
    listLabel->setBuddy(list);
    auto *text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    text->setTabChangesFocus(true);
    text->setAccessibleName(QStringLiteral("Hinweis"));
    auto *check = new QCheckBox(QStringLiteral("&Prüfen"), &dialog);
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Abbrechen"), &dialog);
    for (QWidget *widget :
         std::initializer_list<QWidget *>{label, edit, comboLabel, combo, listLabel, list, text, check, ok, cancel})
        layout->addWidget(widget);
    dialog.show();
    EXPECT_EQ(AccessibilityProblems(&dialog), QStringList());
}

// Each control added here carries one fault. The table below pairs a control or key with part of
// its message. The count check at the end makes sure every fault yields exactly one line and
// nothing else is reported.
TEST(AccessibilityCheck, FindsEachKindOfFault)
{
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Schlecht"));
    QMenu *file = window.menuBar()->addMenu(QStringLiteral("&Datei"));
    // "Öffnen" has no &-key, which gives the "Open_mi" finding.
    QAction *open = file->addAction(QStringLiteral("Öffnen"));
    open->setObjectName(QStringLiteral("Open_mi"));
    QAction *save = file->addAction(QStringLiteral("&Speichern"));
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    QAction *send = file->addAction(QStringLiteral("&Senden"));
    // Two actions share Ctrl+S, which gives the "Ctrl+S" finding.
    send->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));

    auto *central = new QWidget(&window);
    window.setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);
    // Names a widget, appends it to the central layout and returns it as a QWidget, hence the
    // casts at the call sites.
    auto add = [central, layout](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        layout->addWidget(widget);
        return widget;
    };
    add(new QLineEdit(central), "Bare_ed");
    auto *group = new QGroupBox(QStringLiteral("Gruppe"), central);
    layout->addWidget(group);
    auto *groupLayout = new QVBoxLayout(group);
    auto *inGroup = new QLineEdit(group);
    inGroup->setObjectName(QStringLiteral("InGroup_ed"));
    groupLayout->addWidget(inGroup);
    // The label sits outside the group: a buddy, but not a sibling.
    auto *farLabel = static_cast<QLabel *>(add(new QLabel(QStringLiteral("&Ferne:"), central), "Far_st"));
    farLabel->setBuddy(inGroup);
    auto *comboLabel = static_cast<QLabel *>(add(new QLabel(QStringLiteral("&Typ:"), central), "Type_st"));
    // The combo box sits in the group while its label stays in the central widget. This yields one
    // finding for the box and one for the label.
    auto *combo = new QComboBox(group);
    combo->setObjectName(QStringLiteral("Type_cb"));
    combo->addItem(QStringLiteral("eins"));
    groupLayout->addWidget(combo);
    comboLabel->setBuddy(combo);
    // "Weiter" has no &-key, and outside a dialog "Abbrechen" gets no Escape either, so both are
    // reported as lacking a key.
    add(new QPushButton(QStringLiteral("Weiter"), central), "Next_bu");
    add(new QPushButton(QStringLiteral("Abbrechen"), central), "Cancel_bu"); // no dialog: no Escape
    // Alt+D is already taken by the "&Datei" menu, so the clash is reported under the key and
    // names Print_bu.
    add(new QPushButton(QStringLiteral("&Drucken"), central), "Print_bu");   // Alt+D is also the menu
    // A label with an &-key but no buddy has nothing to send the focus to.
    add(new QLabel(QStringLiteral("&Waise:"), central), "Orphan_st");
    // This editor has an accessible name but not tabChangesFocus, so Tab stays inside it.
    auto *trap = static_cast<QPlainTextEdit *>(add(new QPlainTextEdit(central), "Trap_me"));
    trap->setAccessibleName(QStringLiteral("Text"));
    // With click focus only, Tab passes the button by.
    add(new QPushButton(QStringLiteral("&Klick"), central), "ClickOnly_bu")->setFocusPolicy(Qt::ClickFocus);
    // The list has a buddy label but no accessible name, and it is still reported. The list in the
    // good dialog avoids this through setAccessibleName.
    auto *list = static_cast<QListWidget *>(add(new QListWidget(central), "Plain_lv"));
    auto *listLabel = static_cast<QLabel *>(add(new QLabel(QStringLiteral("&Liste"), central), "Plain_st"));
    listLabel->setBuddy(list);
    window.show();

    const QStringList problems = AccessibilityProblems(&window);
    // The control entries "Alt+D" and "Ctrl+S" are keys, not object names, and they are matched
    // against the message text like any other entry.
    const struct
    {
        const char *control;
        const char *text;
    } expected[] = {
        {"Bare_ed", "ohne Namen und ohne Beschriftung"},
        {"InGroup_ed", "Gruppentitel"},
        {"Far_st", "verschiedene Eltern"},
        {"Type_cb", "Kombinationsfeld ohne Beschriftung"},
        {"Type_st", "verschiedene Eltern"},
        {"Next_bu", "ohne Taste"},
        {"Cancel_bu", "ohne Taste"},
        {"Alt+D", "Print_bu"},
        {"Orphan_st", "ohne Ziel"},
        {"Trap_me", "tabChangesFocus"},
        {"ClickOnly_bu", "mit Tab nicht erreichbar"},
        {"Plain_lv", "ohne Namen"},
        {"Open_mi", "Menüpunkt ohne Taste"},
        {"Ctrl+S", "keinen aus"},
        {"&Datei", "mehrmals im Menü"},
    };
    for (const auto &e : expected)
        EXPECT_TRUE(Mentions(problems, QString::fromUtf8(e.control), QString::fromUtf8(e.text)))
            << e.control << " / " << e.text << "\n"
            << problems.join('\n').toStdString();
    // An extra or doubled finding breaks this, even when every expected line is present.
    EXPECT_EQ(problems.size(), std::size(expected)) << problems.join('\n').toStdString();
}

// Two buddies with different texts for one field must be reported under the field's name.
TEST(AccessibilityCheck, TwoLabelsWithDifferentTextsForOneField)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("Name_ed"));
    for (const char *text : {"&Name:", "&Vorname:"}) {
        auto *label = new QLabel(QString::fromUtf8(text), &dialog);
        label->setBuddy(edit);
        layout->addWidget(label);
    }
    layout->addWidget(edit);
    dialog.show();
    const QStringList problems = AccessibilityProblems(&dialog);
    EXPECT_TRUE(Mentions(problems, QStringLiteral("Name_ed"), QStringLiteral("mehrere Beschriftungen")))
        << problems.join('\n').toStdString();
}

// Swallows Tab, as a careless key handler would.
class TabEater : public QObject
{
protected:
    // Returns true for Tab key presses, which stops them from reaching the filtered object. All
    // other events pass through.
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab;
    }
};

// The first check finds nothing. The filter acts only on Tab key presses that are actually
// delivered, so the later finding shows that the checker presses Tab itself.
TEST(AccessibilityCheck, ARealTabThatIsSwallowedIsFound)
{
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    QLineEdit *edits[2];
    for (int i = 0; i < 2; ++i) {
        auto *label = new QLabel(i == 0 ? QStringLiteral("&Eins:") : QStringLiteral("&Zwei:"), &dialog);
        edits[i] = new QLineEdit(&dialog);
        edits[i]->setObjectName(QStringLiteral("Edit%1_ed").arg(i));
        label->setBuddy(edits[i]);
        layout->addWidget(label);
        layout->addWidget(edits[i]);
    }
    dialog.show();
    EXPECT_EQ(AccessibilityProblems(&dialog), QStringList());
    // The filter goes on the first edit only, and the eater stays alive for the rest of the test,
    // past the second check.
    TabEater eater;
    edits[0]->installEventFilter(&eater);
    const QStringList problems = AccessibilityProblems(&dialog);
    EXPECT_TRUE(Mentions(problems, QStringLiteral("Edit0_ed"), QStringLiteral("Tab bleibt hier hängen")))
        << problems.join('\n').toStdString();
}

} // namespace
} // namespace quenda::test
