// SPDX-License-Identifier: GPL-2.0-or-later
#include "ItemViews.h"

#include "AccessibleWidgets.h"

#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace quenda::platform {

template <class View> void TSpokenView<View>::focusInEvent(QFocusEvent *event)
{
    View::focusInEvent(event);
    // After the list itself is announced, its current row, as a move onto it would be.
    QTimer::singleShot(0, this, [this] {
        // Not while an entry is edited, nor where a move onto an entry would start editing it.
        const QModelIndex current = this->currentIndex();
        if (this->hasFocus() && current.isValid() && this->state() == QAbstractItemView::NoState &&
            !(this->editTriggers() & QAbstractItemView::CurrentChanged))
            View::currentChanged(current, current);
    });
}

template <class View> void TSpokenView<View>::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool moves = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Home || key == Qt::Key_End ||
                       key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Left || key == Qt::Key_Right;
    const bool marks = (key == Qt::Key_Space && !(event->modifiers() & Qt::AltModifier)) ||
                       event->matches(QKeySequence::SelectAll) || (moves && (event->modifiers() & Qt::ShiftModifier));
    View::keyPressEvent(event);
    if (marks && m_markedText) {
        // Once the frame has counted the new marking.
        QTimer::singleShot(0, this, [this] {
            if (m_markedText)
                Announce(this, m_markedText());
        });
    }
}

template class TSpokenView<QTreeView>;
template class TSpokenView<QListView>;

} // namespace quenda::platform
