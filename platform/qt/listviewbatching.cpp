// Rows appended one by one with the event loop running between them (a folder listing): the first
// row shows at once, the rest are laid out and painted once at the end of the frame. Otherwise
// every pass of the loop would lay out and repaint the whole table.
//
// This leans on how Qt 6's QTreeView works inside (read in Qt 6.4's qtreeview.cpp):
// - For a row appended at the top level, QTreeView::rowsInserted does nothing but schedule a
//   delayed relayout of all its items and then call QAbstractItemView::rowsInserted. Within a
//   frame the tree's part is skipped (the base's is still called) and the relayout is scheduled
//   once when the frame ends; until then the tree's list of laid-out rows lacks the new ones.
// - QTreeView::dataChanged looks the changed row up in that list, a search through all of it for
//   a row that is not there: a change to a row not laid out yet is left to the relayout.
// A Qt whose tree does more in either place breaks that; the list view's test of rows that arrive
// while events run (every row reachable, by the mouse and the keys, after the frame) says so.
#include "platform/qt/listview.h"

namespace tavrel {

namespace {
// How often a table that is being filled shows its new rows: ten times a second reads as
// continuous filling, and each showing lays out every row.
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
    if (!burstHeld_) {
        burstHeld_ = true;
        setUpdatesEnabled(false);
    }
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
    if (!burstHeld_) return;
    burstHeld_ = false;
    scheduleDelayedItemsLayout();
    setUpdatesEnabled(true);
    frameTimer_.start();
}

}  // namespace tavrel
