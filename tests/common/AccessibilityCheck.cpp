// SPDX-License-Identifier: GPL-2.0-or-later
#include "AccessibilityCheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QTextEdit>
#include <QThread>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace quenda::test {

namespace {

// Removes single "&" mnemonic markers and turns each escaped "&&" into a literal "&". The "&&"
// pairs are first swapped for the 0x1 control character so that the removal step cannot touch
// them. Example: "Sa&ve && Exit" becomes "Save & Exit".
QString Stripped(QString text)
{
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text;
}

// The letter after a single "&", lower case; a null char when there is none.
QChar Mnemonic(const QString &text)
{
    // The bound i + 1 < size means a trailing lone "&" yields no mnemonic. An "&&" pair is skipped
    // as a whole, so "A&&B &c" returns 'c'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return {};
}

// Names an object for a problem line: its object name, or its class name when that is empty,
// followed by its caption in quotes when it has one. The caption keeps its "&", so an unnamed
// button captioned "&Save" reads as QPushButton "&Save".
QString Describe(const QObject *object)
{
    QString text;
    if (const auto *button = qobject_cast<const QAbstractButton *>(object))
        text = button->text();
    else if (const auto *label = qobject_cast<const QLabel *>(object))
        text = label->text();
    else if (const auto *group = qobject_cast<const QGroupBox *>(object))
        text = group->title();
    else if (const auto *action = qobject_cast<const QAction *>(object))
        text = action->text();
    else if (const auto *menu = qobject_cast<const QMenu *>(object))
        text = menu->title();
    QString name =
        object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className()) : object->objectName();
    return text.isEmpty() ? name : QStringLiteral("%1 \"%2\"").arg(name, text);
}

bool IsInteractive(const QWidget *widget)
{
    // Scroll bars and header views are ruled out first because they are also a QAbstractSlider and
    // a QAbstractItemView, which the list below would accept.
    if (qobject_cast<const QHeaderView *>(widget) || qobject_cast<const QScrollBar *>(widget))
        return false;
    return qobject_cast<const QAbstractButton *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget) ||
           qobject_cast<const QAbstractItemView *>(widget) || qobject_cast<const QTextEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QAbstractSlider *>(widget) ||
           qobject_cast<const QTabBar *>(widget);
}

// Collects the problem lines for one window. Every check appends to m_problems, either through Add
// or directly, and Run fixes the order in which the checks happen.
class Checker
{
public:
    explicit Checker(QWidget *window) : m_window(window) {}

    QStringList Run()
    {
        if (QAccessibleInterface *root = QAccessible::queryAccessibleInterface(m_window))
            Walk(root);
        // CheckMenus has to run before CheckMnemonics, because it fills m_menuBarTitles, whose Alt
        // keys CheckMnemonics compares with those of the window's controls.
        CheckMenus();
        CheckTabChain();
        CheckRealTab();
        CheckMnemonics();
        CheckShortcuts();
        return m_problems;
    }

private:
    // Every line made here starts with the object's description, so a line edit named nameEdit
    // gives "nameEdit: " followed by the message.
    void Add(const QObject *object, const QString &what)
    {
        m_problems << Describe(object) + QStringLiteral(": ") + what;
    }

    // Parts of another control (a combo box's line edit, a spin box's editor, a tab bar's
    // scroll buttons, a view's header) and controls of other windows are not checked alone.
    bool IsOwnControl(const QWidget *widget) const
    {
        // isVisibleTo also treats a widget inside a hidden container as hidden, so whole hidden
        // pages drop out.
        if (widget->window() != m_window || !widget->isVisibleTo(m_window))
            return false;
        // Only ancestors below the window are examined. A widget anywhere inside a combo box, spin
        // box, tab bar, item view or line edit is therefore treated as part of that control, while
        // a group box or plain container in between does not matter.
        for (const QWidget *p = widget->parentWidget(); p && p != m_window; p = p->parentWidget()) {
            if (qobject_cast<const QComboBox *>(p) || qobject_cast<const QAbstractSpinBox *>(p) ||
                qobject_cast<const QTabBar *>(p) || qobject_cast<const QAbstractItemView *>(p) ||
                qobject_cast<const QLineEdit *>(p))
                return false;
        }
        return true;
    }

    // True when one of the accessible Label relations points at a QLabel. Labelling objects that
    // are not a QLabel fail the cast and do not count.
    static bool LabelledByLabel(QAccessibleInterface *iface)
    {
        for (const auto &relation : iface->relations(QAccessible::Label)) {
            if (relation.first && qobject_cast<QLabel *>(relation.first->object()))
                return true;
        }
        return false;
    }

    // Depth-first walk over the accessible tree. It checks each visible control of this window and
    // descends into it unless it is one of the kinds whose children belong to itself. A hidden or
    // foreign widget is skipped together with everything below it.
    void Walk(QAccessibleInterface *iface)
    {
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (!child)
                continue;
            auto *widget = qobject_cast<QWidget *>(child->object());
            if (!widget || child->state().invisible || !IsOwnControl(widget))
                continue;
            CheckControl(child, widget);
            // A combo box's popup, a view's cells and a spin box's editor are not controls of their own.
            if (qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractItemView *>(widget) ||
                qobject_cast<QAbstractSpinBox *>(widget))
                continue;
            Walk(child);
        }
    }

    void CheckControl(QAccessibleInterface *iface, QWidget *widget)
    {
        // Headers and widgets that never take focus are not where a keyboard user lands, so they
        // get no name or key check.
        if (qobject_cast<QHeaderView *>(widget) || widget->focusPolicy() == Qt::NoFocus)
            return;
        const QString name = iface->text(QAccessible::Name);
        const bool labelled = LabelledByLabel(iface);
        auto *button = qobject_cast<QAbstractButton *>(widget);
        // For a combo box only a QLabel relation is accepted, and the field and button checks
        // below do not apply.
        if (qobject_cast<QComboBox *>(widget)) {
            if (!labelled)
                Add(widget, QStringLiteral("Kombinationsfeld ohne Beschriftung (sein Name ist nur der gewählte "
                                           "Eintrag; ein QLabel-Geschwister mit setBuddy fehlt)"));
            return;
        }
        // A button without text is treated like a field; for example, a check box beside a
        // separate QLabel needs that label as buddy or an accessible name.
        const bool field = qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
                           qobject_cast<QAbstractItemView *>(widget) || qobject_cast<QTextEdit *>(widget) ||
                           qobject_cast<QPlainTextEdit *>(widget) || (button && button->text().isEmpty());
        // An explicit accessibleName or a QLabel relation satisfies the check. An accessible name
        // that exists without either came from elsewhere and is quoted in the message.
        if (field && widget->accessibleName().isEmpty() && !labelled) {
            Add(widget, name.isEmpty() ? QStringLiteral("Feld ohne Namen und ohne Beschriftung")
                                       : QStringLiteral("Feld nur nach dem Gruppentitel \"%1\" benannt, ohne eigene "
                                                        "Beschriftung")
                                             .arg(name));
        }
        // Everything below concerns buttons only.
        if (!button)
            return;
        if (name.isEmpty()) {
            Add(widget, QStringLiteral("Schaltfläche ohne Namen"));
            return;
        }
        // Qt sets a button's shortcut from the "&" in its text, so a mnemonic counts here as well.
        // A textless button is reached through the key of its labelling QLabel instead.
        const bool hasKey = !button->shortcut().isEmpty() || (button->text().isEmpty() && labelled);
        if (!hasKey && !ExemptFromKey(button))
            Add(widget, QStringLiteral("Schaltfläche ohne Taste (weder \"&\"-Zugriffstaste noch Tastenkürzel)"));
    }

    // "OK" as a dialog's default button is pressed with Enter, "Abbrechen" in a dialog with Escape.
    bool ExemptFromKey(const QAbstractButton *button) const
    {
        // Captions are compared exactly, so "&OK" is never exempt, but its "&" already gives it a
        // key.
        const auto *push = qobject_cast<const QPushButton *>(button);
        if (!push || !qobject_cast<const QDialog *>(m_window))
            return false;
        const QString text = push->text();
        if (text == QLatin1String("OK") || text == QLatin1String("Ok"))
            return push->isDefault();
        return text == QLatin1String("Abbrechen");
    }

    void CheckMenus()
    {
        // findChildren also finds menu bars nested anywhere below the window, so the window() test
        // drops those belonging to other windows.
        for (QMenuBar *bar : m_window->findChildren<QMenuBar *>()) {
            if (!bar->isVisibleTo(m_window) || bar->window() != m_window)
                continue;
            for (QAction *action : bar->actions()) {
                if (!action->isVisible() || action->isSeparator())
                    continue;
                // A title is judged with its markers removed, so a title of just "&" or spaces
                // counts as nameless. A nameless title is not reported a second time for its
                // missing mnemonic.
                if (Stripped(action->text()).trimmed().isEmpty())
                    Add(action, QStringLiteral("Menü ohne Namen"));
                else if (Mnemonic(action->text()).isNull())
                    Add(action, QStringLiteral("Menü ohne \"&\"-Zugriffstaste"));
                // Every visible title is kept, named or not, for the Alt key comparison in
                // CheckMnemonics.
                m_menuBarTitles << action;
                if (action->menu())
                    CheckMenu(action->menu());
            }
        }
    }

    void CheckMenu(QMenu *menu)
    {
        // Keys are collected per menu level, so the same letter in a menu and in its submenu is no
        // clash. The map holds the lower-case letter that Mnemonic returns, so "&Open" and
        // "&options" collide on 'o'.
        std::map<QChar, std::vector<QAction *>> byKey;
        for (QAction *action : menu->actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            // A nameless item is reported once and left out of the key check, and its submenu is
            // not examined.
            if (Stripped(action->text()).trimmed().isEmpty()) {
                Add(action, QStringLiteral("Menüpunkt ohne Namen"));
                continue;
            }
            const QChar key = Mnemonic(action->text());
            // An item without a mnemonic passes if it has a shortcut, but a submenu entry must
            // have a mnemonic whatever its shortcut.
            if (key.isNull() && action->shortcut().isEmpty() && !action->menu())
                Add(action, QStringLiteral("Menüpunkt ohne Taste (weder \"&\"-Zugriffstaste noch Tastenkürzel)"));
            else if (key.isNull() && action->menu())
                Add(action, QStringLiteral("Untermenü ohne \"&\"-Zugriffstaste"));
            if (!key.isNull())
                byKey[key].push_back(action);
            if (action->menu())
                CheckMenu(action->menu());
        }
        // Each letter held by two or more items becomes one problem on the menu, listing all of
        // them.
        for (const auto &[key, actions] : byKey) {
            if (actions.size() < 2)
                continue;
            QStringList names;
            for (const QAction *action : actions)
                names << Describe(action);
            Add(menu, QStringLiteral("die Zugriffstaste \"%1\" steht mehrmals im Menü: %2")
                          .arg(key, names.join(QStringLiteral(", "))));
        }
    }

    // TabFocus, StrongFocus and WheelFocus all contain the Tab bit. A widget with a focus proxy is
    // not a stop itself, because the proxy receives the focus instead. A stop must also be
    // visible, enabled and inside this window.
    bool TabStop(const QWidget *widget) const
    {
        return widget != m_window && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() &&
               widget->isVisibleTo(m_window) && widget->isEnabled() && m_window->isAncestorOf(widget);
    }

    // Follows the focus chain from the window in one direction until it wraps back to the window,
    // collecting the tab stops met. Example: a window with 10 descendant widgets allows 12 steps,
    // enough to pass each widget once plus the step back.
    QSet<const QWidget *> WalkChain(bool forward) const
    {
        QSet<const QWidget *> reached;
        QWidget *widget = m_window;
        // The chain is a ring through every widget of the window; the bound guards a broken one.
        const qsizetype bound = m_window->findChildren<QWidget *>().size() + 2;
        for (qsizetype i = 0; i < bound; ++i) {
            widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain();
            if (!widget || widget == m_window)
                break;
            if (TabStop(widget))
                reached.insert(widget);
        }
        return reached;
    }

    // Tab enters an exclusive group of buttons once, at its checked button; the arrow keys reach
    // the others (Qt takes the unchecked ones out of the Tab order).
    static bool ReachedThroughGroup(const QWidget *widget, const QSet<const QWidget *> &reached)
    {
        // Only checkable buttons can be in such a group. Members come from an exclusive
        // QButtonGroup, otherwise from the direct child buttons of the same parent when the button
        // is auto-exclusive. The result is true as soon as another member was reached.
        const auto *button = qobject_cast<const QAbstractButton *>(widget);
        if (!button || !button->isCheckable())
            return false;
        QList<QAbstractButton *> members;
        if (button->group() && button->group()->exclusive())
            members = button->group()->buttons();
        else if (button->autoExclusive() && button->parentWidget())
            members = button->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
        for (const QAbstractButton *member : members) {
            if (member != button && reached.contains(member))
                return true;
        }
        return false;
    }

    void CheckTabChain()
    {
        // Both directions are walked once up front, and each control is then looked up in the two
        // sets.
        const QSet<const QWidget *> forward = WalkChain(true);
        const QSet<const QWidget *> backward = WalkChain(false);
        for (QWidget *widget : m_window->findChildren<QWidget *>()) {
            if (!IsOwnControl(widget) || !IsInteractive(widget) || !widget->isEnabled())
                continue;
            // Focus goes to the end of a focus-proxy chain, so policy and reachability are judged
            // there, while the problem is reported on the widget itself.
            QWidget *target = widget;
            while (target->focusProxy())
                target = target->focusProxy();
            if (!(target->focusPolicy() & Qt::TabFocus)) {
                // A grouped button left out of the Tab order counts as reached when another member
                // of its group is in the forward set. Otherwise a button with Qt::NoFocus passes
                // silently, and every other widget is reported, including a button with click
                // focus only.
                if (ReachedThroughGroup(target, forward))
                    continue;
                if (target->focusPolicy() != Qt::NoFocus || !qobject_cast<QAbstractButton *>(target))
                    Add(widget, QStringLiteral("mit Tab nicht erreichbar (die Fokusart erlaubt Tab nicht)"));
                continue;
            }
            // Shift+Tab is reported only when Tab does reach the control, so one broken link gives
            // one line, not two.
            if (!forward.contains(target))
                Add(widget, QStringLiteral("Tab erreicht das Steuerelement nicht"));
            else if (!backward.contains(target))
                Add(widget, QStringLiteral("Umschalt+Tab erreicht das Steuerelement nicht"));
            // These two checks run even for reachable controls: a text edit that keeps Tab, or a
            // view with tabKeyNavigation, traps the key at run time although the chain passes
            // through it.
            const auto *text = qobject_cast<const QTextEdit *>(widget);
            const auto *plain = qobject_cast<const QPlainTextEdit *>(widget);
            if ((text && !text->tabChangesFocus()) || (plain && !plain->tabChangesFocus()))
                Add(widget, QStringLiteral("Tab bleibt im Textfeld hängen (tabChangesFocus fehlt)"));
            if (const auto *view = qobject_cast<const QAbstractItemView *>(widget); view && view->tabKeyNavigation())
                Add(widget, QStringLiteral("Tab wandert durch die Zellen statt zum nächsten Steuerelement"));
        }
    }

    // Presses Tab and Shift+Tab for real and follows the focus around the window once: this also
    // catches a control or filter that swallows Tab.
    void CheckRealTab()
    {
        // The expected stops follow the forward chain in order, so expected.front() is the first
        // control after the window.
        std::vector<QWidget *> expected;
        for (QWidget *widget = m_window->nextInFocusChain(); widget && widget != m_window;
             widget = widget->nextInFocusChain()) {
            if (TabStop(widget) && IsOwnControl(widget) && IsInteractive(widget))
                expected.push_back(widget);
        }
        // With fewer than two stops there is no move to observe. Key presses only move the
        // application's focus while this window is active.
        if (expected.size() < 2 || !Activate())
            return;
        // Both passes begin at the same first control. If it does not take the focus, the whole
        // check stops, including the backward pass.
        for (const bool forward : {true, false}) {
            QWidget *start = expected.front();
            start->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            if (QApplication::focusWidget() != start)
                return;
            QSet<const QWidget *> visited{start};
            QWidget *current = start;
            // The bound of twice the stops plus two leaves room for widgets that were not expected
            // and ends a cycle that never returns to the start. Example: 5 stops allow 12 presses.
            for (size_t step = 0; step < expected.size() * 2 + 2; ++step) {
                QKeyEvent press(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                                forward ? Qt::NoModifier : Qt::ShiftModifier);
                // sendEvent delivers the key to the focused widget itself, so its own key handling
                // and event filters see the press.
                QApplication::sendEvent(current, &press);
                QWidget *next = QApplication::focusWidget();
                // Focus that is lost or stays put after a press means the key was swallowed. The
                // pass ends there, and its stops not yet visited are then also reported as
                // unreached.
                if (!next || next == current) {
                    Add(current, forward ? QStringLiteral("Tab bleibt hier hängen (beim echten Tastendruck)")
                                         : QStringLiteral("Umschalt+Tab bleibt hier hängen (beim echten Tastendruck)"));
                    break;
                }
                // The focused widget and all its ancestors up to the window count as visited, so a
                // control counts when the focus lands on a widget inside it.
                for (QWidget *w = next; w && w != m_window; w = w->parentWidget())
                    visited.insert(w);
                current = next;
                if (current == start)
                    break;
            }
            // Unvisited stops are reported, except grouped buttons whose group was entered through
            // another member.
            for (QWidget *widget : expected) {
                if (!visited.contains(widget) && !ReachedThroughGroup(widget, visited))
                    Add(widget, forward
                                    ? QStringLiteral("Tab erreicht das Steuerelement nicht (beim echten Tastendruck)")
                                    : QStringLiteral("Umschalt+Tab erreicht das Steuerelement nicht (beim echten "
                                                     "Tastendruck)"));
            }
        }
    }

    // Requests activation, then pumps events for at most 3000 ms, in slices of up to 20 ms with 5
    // ms sleeps, until the window becomes active. Returns whether this window ended up active.
    bool Activate() const
    {
        m_window->activateWindow();
        QElapsedTimer timer;
        timer.start();
        while (QApplication::activeWindow() != m_window && timer.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return QApplication::activeWindow() == m_window;
    }

    // One use of an Alt key. source is the object whose text holds the "&", and target is where
    // the key sends the focus: a label points at its buddy, everything else at itself.
    struct Access
    {
        const QObject *source;
        const QObject *target;
    };

    void CheckMnemonics()
    {
        // byKey gathers every holder of each letter across the window. labelTexts gathers the
        // distinct stripped label texts per buddy.
        std::map<QChar, std::vector<Access>> byKey;
        std::map<const QObject *, QSet<QString>> labelTexts;
        for (QWidget *widget : m_window->findChildren<QWidget *>()) {
            if (!IsOwnControl(widget))
                continue;
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                // A label without a mnemonic is no key source and is skipped. The branches below
                // never see labels.
                const QChar key = Mnemonic(label->text());
                if (key.isNull())
                    continue;
                QWidget *buddy = label->buddy();
                if (!buddy) {
                    Add(label, QStringLiteral("Beschriftung mit Zugriffstaste, aber ohne Ziel (setBuddy fehlt)"));
                    continue;
                }
                // Different parents are tolerated when the buddy is an item view.
                if (buddy->parentWidget() != label->parentWidget() && !qobject_cast<QAbstractItemView *>(buddy))
                    Add(label, QStringLiteral("Beschriftung und %1 haben verschiedene Eltern: der Bildschirmleser "
                                              "hört die Beschriftung nicht")
                                   .arg(Describe(buddy)));
                // Clashes are judged by target, so two labels with the same letter and the same
                // buddy are no clash; labelTexts catches them if their texts differ.
                byKey[key].push_back({label, buddy});
                labelTexts[buddy].insert(Stripped(label->text()));
            } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                if (const QChar key = Mnemonic(button->text()); !key.isNull())
                    byKey[key].push_back({button, button});
            } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
                if (const QChar key = Mnemonic(group->title()); !key.isNull())
                    byKey[key].push_back({group, group});
            } else if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
                // Every tab's letter targets the tab bar itself, so two tabs of one bar sharing a
                // letter are not reported as a clash.
                for (int i = 0; i < tabs->count(); ++i) {
                    if (const QChar key = Mnemonic(tabs->tabText(i)); !key.isNull())
                        byKey[key].push_back({tabs, tabs});
                }
            }
        }
        // Menu bar titles collected by CheckMenus join the window's keys, because Alt plus their
        // letter opens the menu.
        for (const QAction *title : m_menuBarTitles) {
            if (const QChar key = Mnemonic(title->text()); !key.isNull())
                byKey[key].push_back({title, title});
        }
        for (const auto &[key, accesses] : byKey) {
            QSet<const QObject *> targets;
            QStringList sources;
            for (const Access &access : accesses) {
                targets.insert(access.target);
                sources << Describe(access.source);
            }
            // A letter is a problem only when it leads to two or more different targets. The
            // message shows the letter in upper case, 'd' as "Alt+D", and lists every source.
            if (targets.size() > 1)
                m_problems << QStringLiteral("Alt+%1 führt zu mehreren Zielen: %2")
                                  .arg(key.toUpper(), sources.join(QStringLiteral(", ")));
        }
        // Texts are compared after Stripped, so "&Name" and "Na&me" on one buddy are one text and
        // pass.
        for (const auto &[target, texts] : labelTexts) {
            if (texts.size() > 1)
                Add(target, QStringLiteral("mehrere Beschriftungen mit verschiedenen Texten führen hierher: %1")
                                .arg(QStringList(texts.values()).join(QStringLiteral(", "))));
        }
    }

    // Adds each action of the menu and of all its submenus, recursively; the set absorbs repeats.
    void CollectActions(QMenu *menu, QSet<QAction *> &actions) const
    {
        for (QAction *action : menu->actions()) {
            actions.insert(action);
            if (action->menu())
                CollectActions(action->menu(), actions);
        }
    }

    void CheckShortcuts()
    {
        QSet<QAction *> actions;
        // findChildren does not include the window itself, so the window is put in front to gather
        // its own actions too.
        QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
        widgets.prepend(m_window);
        for (QWidget *widget : widgets) {
            // The window passes unconditionally; other widgets must belong to this window and be
            // visible in it.
            if (widget != m_window && (widget->window() != m_window || !widget->isVisibleTo(m_window)))
                continue;
            // An action attached to several widgets lands in the set once, so sharing one action
            // is not a clash.
            for (QAction *action : widget->actions()) {
                actions.insert(action);
                if (action->menu())
                    CollectActions(action->menu(), actions);
            }
        }
        // Grouped by the text of the primary shortcut only. Invisible actions and those without a
        // shortcut are left out.
        std::map<QString, std::vector<const QAction *>> byShortcut;
        for (const QAction *action : actions) {
            if (action->isVisible() && !action->shortcut().isEmpty())
                byShortcut[action->shortcut().toString()].push_back(action);
        }
        for (const auto &[shortcut, owners] : byShortcut) {
            if (owners.size() < 2)
                continue;
            QStringList names;
            for (const QAction *action : owners)
                names << Describe(action);
            // This line goes straight into m_problems, with no object prefix, because it concerns
            // several actions.
            m_problems << QStringLiteral("%1 liegt auf mehreren Befehlen, Qt löst dann keinen aus: %2")
                              .arg(shortcut, names.join(QStringLiteral(", ")));
        }
    }

    // The window under check, where every search and chain walk starts and stops.
    QWidget *m_window;
    QStringList m_problems;
    // Filled by CheckMenus and read by CheckMnemonics.
    QList<const QAction *> m_menuBarTitles;
};

} // namespace

QStringList AccessibilityProblems(QWidget *window)
{
    // A null or hidden window yields one problem line instead of the checks, since focus and
    // visibility cannot be tested on it.
    if (!window || !window->isVisible())
        return {QStringLiteral("Das Fenster ist nicht angezeigt; nur angezeigte Fenster lassen sich prüfen.")};
    return Checker(window).Run();
}

void ExpectAccessible(QWidget *window)
{
    // The failure prefix is the window title, or the object name when the title is empty, or a
    // placeholder for a null window. A null window still reaches AccessibilityProblems and gets
    // its single line.
    const QString title = window ? (window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle())
                                 : QStringLiteral("(kein Fenster)");
    for (const QString &problem : AccessibilityProblems(window))
        ADD_FAILURE() << title.toStdString() << ": " << problem.toStdString();
}

} // namespace quenda::test
