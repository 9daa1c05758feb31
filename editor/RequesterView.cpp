// SPDX-License-Identifier: GPL-2.0-or-later
// The requester's "Ansicht" menu: sorting, the folder tree and the list's view style, kept in
// the profile in use.
#include "ProfileSettings.h"
#include "Requester.h"
#include "RequesterModel.h"
#include "SortRequester.h"

#include <QAction>
#include <QActionGroup>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>

namespace quenda::editor {

void TRequester_fr::CreateMenu()
{
    View_mi = new QMenu(QStringLiteral("&Ansicht"), this);
    View_mi->setObjectName(QStringLiteral("View_mi"));
    // Each action is also added to the frame, so its shortcut fires even when the menu sits in
    // another menu bar.
    auto add = [this](QMenu *menu, const char *name, const QString &caption, const QKeySequence &shortcut) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        // Also on the frame, so the keys work whichever menu bar shows the menu.
        addAction(action);
        return action;
    };
    Sort_mi = add(View_mi, "Sort_mi", QStringLiteral("Sortieren..."), QKeySequence(Qt::CTRL | Qt::Key_F2));
    ShowTree_mi = add(View_mi, "ShowTree_mi", QStringLiteral("&Baumansicht ein"), QKeySequence(Qt::CTRL | Qt::Key_F4));
    ViewStyle_mi = View_mi->addMenu(QStringLiteral("&Darstellung"));
    ViewStyle_mi->setObjectName(QStringLiteral("ViewStyle_mi"));
    LargeIcons_mi = add(ViewStyle_mi, "LargeIcons_mi", QStringLiteral("&Symbole"), QKeySequence(Qt::CTRL | Qt::Key_F5));
    List_mi = add(ViewStyle_mi, "List_mi", QStringLiteral("&Liste"), QKeySequence(Qt::CTRL | Qt::Key_F6));
    Details_mi = add(ViewStyle_mi, "Details_mi", QStringLiteral("&Details"), QKeySequence(Qt::CTRL | Qt::Key_F7));
    m_viewStyles = new QActionGroup(this);
    m_viewStyles->setExclusive(true);
    int style = 0;
    // The captured index gives Symbole 0, Liste 1 and Details 2. This is the numbering
    // SetViewStyle, the profile and m_viewStyle use.
    for (QAction *action : {LargeIcons_mi, List_mi, Details_mi}) {
        action->setCheckable(true);
        m_viewStyles->addAction(action);
        connect(action, &QAction::triggered, this, [this, style] { SetViewStyle(style); });
        ++style;
    }
    connect(Sort_mi, &QAction::triggered, this, &TRequester_fr::Sort_miClick);
    connect(ShowTree_mi, &QAction::triggered, this, &TRequester_fr::ShowTree_miClick);
}

QList<QMenu *> TRequester_fr::FrameMenus() const
{
    return {View_mi};
}

void TRequester_fr::ApplyProfile()
{
    // When no profile is in use, a default-constructed profile supplies the values. Nothing is
    // written back to it.
    const profiles::TProfile defaults;
    const profiles::TProfile *profile = profiles::CurrentProfile();
    if (!profile)
        profile = &defaults;
    // The tree gets at least 20 pixels and the list at least 200. For example, a 600-pixel
    // splitter with a stored width of 150 gives {150, 450}.
    const int width = std::max(profile->Requester_tvWidth, 20);
    Splitter->setSizes({width, std::max(Splitter->width() - width, 200)});
    SetTreeShown(profile->Requester_tvShown);
    // A stored style above 2 becomes Details, so SetViewStyle never indexes past its three
    // actions.
    const int style = profile->Requester_tvViewStyle <= 2 ? profile->Requester_tvViewStyle : 2;
    SetViewStyle(style);
}

bool TRequester_fr::TreeShown() const
{
    // The tree's parent panel is tested with isHidden rather than isVisible. The answer therefore
    // holds even while the frame itself is not on screen.
    return !Requester_tv->parentWidget()->isHidden();
}

void TRequester_fr::SetTreeShown(bool shown)
{
    QWidget *panel = Requester_tv->parentWidget();
    // If keyboard focus is inside the panel being hidden, it moves to the list so that focus is
    // not lost.
    const bool hadFocus = panel->isAncestorOf(focusWidget()) && panel->isVisible();
    panel->setVisible(shown);
    ShowTree_mi->setText(shown ? QStringLiteral("&Baumansicht aus") : QStringLiteral("&Baumansicht ein"));
    if (hadFocus && !shown)
        ListView()->setFocus();
}

void TRequester_fr::ShowTree_miClick()
{
    // The new state is stored only when a profile is in use. ApplyProfile itself stores nothing.
    const bool shown = !TreeShown();
    SetTreeShown(shown);
    if (profiles::TProfile *profile = profiles::CurrentProfile())
        profile->Requester_tvShown = shown;
    if (shown)
        Requester_tv->setFocus();
}

void TRequester_fr::SplitterMoved()
{
    // Only a shown tree's width is recorded, so the hidden panel's width never replaces the stored
    // one.
    if (profiles::TProfile *profile = profiles::CurrentProfile(); profile && TreeShown())
        profile->Requester_tvWidth = Requester_tv->parentWidget()->width();
}

void TRequester_fr::SetViewStyle(int style)
{
    // Focus is read before the stack switches pages, because the page being replaced loses focus
    // once it is hidden.
    const bool hadFocus = ListView()->hasFocus();
    m_viewStyle = style;
    QAction *actions[] = {LargeIcons_mi, List_mi, Details_mi};
    // style must lie in 0..2. The menu lambdas and ApplyProfile only pass values in that range.
    actions[style]->setChecked(true);
    // Details (2) leaves the icon view's mode alone, because that style shows Requester_lv
    // instead.
    if (style < 2)
        RequesterIcons_lv->setViewMode(style == 0 ? QListView::IconMode : QListView::ListMode);
    // Only the icon style wraps and flows left to right. The list style stays a single
    // top-to-bottom column.
    RequesterIcons_lv->setWrapping(style == 0);
    RequesterIcons_lv->setFlow(style == 0 ? QListView::LeftToRight : QListView::TopToBottom);
    ListStack->setCurrentWidget(ListView());
    // The label's mnemonic now leads to whichever view is shown.
    Requester_lv_st->setBuddy(ListView());
    if (hadFocus)
        ListView()->setFocus();
    if (profiles::TProfile *profile = profiles::CurrentProfile())
        profile->Requester_tvViewStyle = static_cast<uint16_t>(style);
}

void TRequester_fr::SetSort(int column, bool ascending)
{
    // The column is clamped to the four columns lessThan knows, so 7 becomes 3.
    m_sortColumn = std::clamp(column, 0, 3);
    m_sortAscending = ascending;
    const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
    // The header arrow is set here as well, so it matches the order the proxy sorts in.
    Requester_lv->header()->setSortIndicator(m_sortColumn, order);
    m_listModel->sort(m_sortColumn, order);
}

void TRequester_fr::Requester_lvHeaderClick(int column)
{
    // Clicking the current column while it is ascending turns it descending. Any other click sorts
    // ascending, so column 1 goes ascending → descending → ascending.
    if (column == m_sortColumn && m_sortAscending)
        SetSort(column, false);
    else
        SetSort(column, true);
}

void TRequester_fr::Sort_miClick()
{
    // The dialog opens with the current sort. Cancelling leaves the sort unchanged.
    TSortRequester_fo dialog(this, m_sortColumn, m_sortAscending);
    if (dialog.exec() == QDialog::Accepted)
        SetSort(dialog.Column(), dialog.Ascending());
}

} // namespace quenda::editor
