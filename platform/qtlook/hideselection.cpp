/*
 * Hides a view's selection by giving it the view's plain background and text colours; the
 * selection itself is not changed. Focus events caught by the filter lead to Show, which sets a
 * palette only when the state changes. PaintFocusWithoutCurrentRow works apart from this and opens
 * its own painter on the viewport.
 */
#include "platform/qtlook/hideselection.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace tavrel {

HideSelectionWithoutFocus::HideSelectionWithoutFocus(QAbstractItemView* view) : QObject(view), view_(view) {
    view->installEventFilter(this);
    // shown_ starts true, so a view that has the focus keeps its palette, and one without it is
    // hidden at once.
    Show(view->hasFocus());
}

bool HideSelectionWithoutFocus::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_) {
        if (event->type() == QEvent::FocusIn) {
            Show(true);
        } else if (event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            Show(false);
        }
    }
    return false;
}

void HideSelectionWithoutFocus::Show(bool shown) {
    if (shown == shown_) return;
    shown_ = shown;
    if (shown) {
        // Back to the palette the view inherits: the view sets none of its own.
        view_->setPalette(QPalette());
        return;
    }
    QPalette hidden = view_->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        hidden.setColor(group, QPalette::Highlight, hidden.color(group, QPalette::Base));
        hidden.setColor(group, QPalette::HighlightedText, hidden.color(group, QPalette::Text));
    }
    view_->setPalette(hidden);
}

void PaintFocusWithoutCurrentRow(QAbstractItemView* view) {
    if (!view->hasFocus() || view->currentIndex().isValid()) return;
    QPainter painter(view->viewport());
    QStyleOptionFocusRect option;
    option.initFrom(view->viewport());
    option.rect = view->viewport()->rect().adjusted(1, 1, -1, -1);
    // Some styles draw the frame only when the focus is marked as moved by the keyboard.
    option.state |= QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange;
    option.backgroundColor = view->palette().color(QPalette::Base);
    view->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, view);
}

}  // namespace tavrel
