// Rows appended one by one with the event loop running between them (a folder listing): the first
// row shows at once, the rest are laid out once at the end of the frame, and only those of them
// that can be seen are painted. Otherwise every pass of the loop would lay out and repaint the
// whole table, and a slow listing, with many frames, would pay for every row already there again
// in each of them.
//
// This leans on how Qt 6's QTreeView works inside (read in Qt 6.4's qtreeview.cpp):
// - For a row appended at the top level, QTreeView::rowsInserted does nothing but schedule a
//   delayed relayout of all its items and then call QAbstractItemView::rowsInserted. Within a
//   frame the tree's part is skipped (the base's is still called); until the frame ends the
//   tree's list of laid-out rows lacks the new ones.
// - QTreeView::dataChanged looks the changed row up in that list, a search through all of it for
//   a row that is not there: a change to a row not laid out yet is left to the layout.
// - For a flat list of rows of one height, nothing hidden and nothing spanning, the tree's full
//   layout makes one entry per row (its index, no parent, level 0, no children, collapsed, with
//   a flag for a sibling after it) and then sizes the scroll bars from their count. The frame's
//   end appends those entries for the new rows to the list instead, sizes the scroll bars, and
//   repaints the part of the viewport below the last row shown before, when that is in sight;
//   in any other state it leaves the layout to the tree.
// A Qt whose tree does more in any of these places breaks that; the list view's test of rows that
// arrive while events run (every row reachable, by the mouse and the keys, after the frame, and
// drawn as the tree draws it) says so.
#include "platform/qt/listview.h"

// After the public headers, which it takes as included.
#include <QtWidgets/private/qtreeview_p.h>

namespace tavrel {

namespace {
// How often a table that is being filled shows its new rows: ten times a second reads as
// continuous filling.
constexpr int kFrameMilliseconds = 100;
}  // namespace

void TListView::StartRowBatching() {
    frameTimer_.setSingleShot(true);
    frameTimer_.setInterval(kFrameMilliseconds);
    connect(&frameTimer_, &QTimer::timeout, this, &TListView::FrameEnded);
}

void TListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    // The first row of an empty table shows at once; a row put among those laid out needs the
    // layout now. Any other row waits for the end of its frame, which starts with it: rows that
    // trickle in (slow storage) cost one layout a frame, not one for each pause between them.
    if (start < laidOutRows_ || (laidOutRows_ == 0 && !frameTimer_.isActive())) {
        frameTimer_.start();
        QTreeView::rowsInserted(parent, start, end);
        return;
    }
    if (!frameTimer_.isActive()) frameTimer_.start();
    // Appended within the frame: known to the view's base, laid out and painted when it ends.
    rowsHeld_ = true;
    QAbstractItemView::rowsInserted(parent, start, end);
}

void TListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    // A row not laid out yet is drawn with the layout that takes it in.
    if (topLeft.row() >= laidOutRows_) return;
    QTreeView::dataChanged(topLeft, bottomRight, roles);
}

void TListView::doItemsLayout() {
    QTreeView::doItemsLayout();
    laidOutRows_ = items_->Count();
}

void TListView::reset() {
    QTreeView::reset();
    laidOutRows_ = 0;
}

void TListView::FrameEnded() {
    if (!rowsHeld_) return;
    rowsHeld_ = false;
    if (!LayOutAppendedRows()) scheduleDelayedItemsLayout();
    // Rows that come within the next frame wait for its end: no more than one showing a frame.
    frameTimer_.start();
}

// The sanitizer's check of the cast below needs the type information of Qt's private classes,
// which Qt does not export: the sanitizer build would not link.
__attribute__((no_sanitize("vptr"))) bool TListView::LayOutAppendedRows() {
    auto* d = static_cast<QTreeViewPrivate*>(QObjectPrivate::get(this));
    const int first = laidOutRows_;
    const int count = items_->Count();
    // Anything but rows appended to a flat table that the tree laid out itself is the tree's.
    if (first <= 0 || first > count || d->delayedPendingLayout || !uniformRowHeights() || d->defaultItemHeight <= 0 ||
        d->viewItems.size() != first || rootIndex().isValid() || !d->hiddenIndexes.isEmpty() ||
        !d->spanningIndexes.isEmpty() || !d->expandedIndexes.isEmpty())
        return false;
    if (first == count) return true;

    // What was the last row now has a sibling after it.
    d->viewItems[first - 1].hasMoreSiblings = true;
    d->viewItems.resize(count);
    for (int row = first; row < count; ++row) {
        QTreeViewItem& item = d->viewItems[row];
        item.index = items_->index(row, 0);
        item.parentItem = -1;
        item.level = 0;
        item.height = 0;
        item.spanning = false;
        item.expanded = false;
        item.total = 0;
        item.hasChildren = false;  // the rows never have children
        item.hasMoreSiblings = row + 1 < count;
    }
    laidOutRows_ = count;
    // Of the geometries only the scroll bars' depend on the rows.
    d->updateScrollBars();

    // The rows before keep their place, so only what lies below them can change; once the
    // viewport is full, a new row is out of sight and the scroll bar alone shows it.
    const int top = d->coordinateForItem(first);
    const QRect shown = viewport()->rect();
    if (top < shown.bottom() + 1) viewport()->update(QRect(shown.left(), top, shown.width(), shown.bottom() + 1 - top));
    return true;
}

}  // namespace tavrel
