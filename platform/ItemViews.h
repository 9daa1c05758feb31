// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QListView>
#include <QTreeView>
#include <functional>

namespace quenda::platform {

// The program's lists, as a screen reader needs them: the current row is read when the list
// gets the focus; a list hidden behind another view of the same entries (they share the
// marking) tells the screen reader nothing, so it cannot pull the reader's focus onto an
// invisible row; and what Space, Ctrl+A and Shift with a moving key mark is said aloud in the
// words MarkedText gives (the frame's status line).
template <class View> class TSpokenView : public View
{
public:
    using View::View;

    void SetMarkedText(std::function<QString()> markedText) { m_markedText = std::move(markedText); }

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override
    {
        if (this->isVisible())
            View::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);
    }
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override
    {
        if (this->isVisible())
            View::selectionChanged(selected, deselected);
        else
            QAbstractItemView::selectionChanged(selected, deselected);
    }
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<QString()> m_markedText;
};

using TTreeView = TSpokenView<QTreeView>;
using TListView = TSpokenView<QListView>;

extern template class TSpokenView<QTreeView>;
extern template class TSpokenView<QListView>;

} // namespace quenda::platform
