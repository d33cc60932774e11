#include "platform/qt/listview.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

#include "platform/qt/application.h"
#include "platform/qt/viewfocus.h"
#include "platform/qtlook/columnheader.h"
#include "platform/qtlook/hideselection.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"

namespace tavrel {

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// Orders the positions 0..n-1 by `compare` (a three-way result, already directed). Equal ones
// keep their order, so one compare gives one result however it is reached. A merge sort stays
// inside the range even for a routine that contradicts itself.
template <typename Compare>
std::vector<int> OrderBy(std::size_t n, Compare compare) {
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(a, b) < 0; });
    return order;
}

}  // namespace

// ---- TListItem

QString TListItem::SubItemText(int index) const {
    if (index < 0 || index >= SubItemCount()) ThrowListIndexError(index);
    return subItems_[static_cast<std::size_t>(index)];
}

const QString& TListItem::ColumnText(int column) const {
    if (column == 0) return caption_;
    const int index = column - 1;
    if (index < 0 || index >= SubItemCount()) ThrowListIndexError(index);
    return subItems_[static_cast<std::size_t>(index)];
}

void TListItem::SetCaption(std::string_view bytes, TextEncoding encoding) {
    caption_ = DecodeText(bytes, encoding);
    owner_->CellChanged(this, 0);
}

void TListItem::AddSubItem(std::string_view bytes, TextEncoding encoding) {
    subItems_.push_back(DecodeText(bytes, encoding));
    owner_->CellChanged(this, SubItemCount());
}

bool TListItem::Selected() const {
    return owner_->selection_ && owner_->selection_->rowIntersectsSelection(row_, QModelIndex());
}

// ---- TListColumn, TListColumns

int TListColumn::Width() const { return view_->header()->sectionSize(index_); }

void TListColumn::SetWidth(int width) {
    // The header ignores a width beyond its largest section: such a width goes as far as it can.
    QHeaderView* header = view_->header();
    header->resizeSection(index_, std::clamp(width, 0, header->maximumSectionSize()));
}

TListColumn* TListColumns::Add(const QString& caption, int width, TAlignment alignment) {
    TListItems* model = view_->Items();
    const int index = Count();
    model->beginInsertColumns(QModelIndex(), index, index);
    columns_.push_back(std::unique_ptr<TListColumn>(new TListColumn(view_, index, caption, alignment)));
    model->endInsertColumns();
    TListColumn* column = columns_.back().get();
    column->SetWidth(width);
    return column;
}

TListColumn* TListColumns::Item(int index) const {
    if (index < 0 || index >= Count()) ThrowListIndexError(index);
    return columns_[static_cast<std::size_t>(index)].get();
}

// ---- TListItems

TListItems::TListItems(QObject* parent, const TListColumns* columns)
    : QAbstractTableModel(parent), columns_(columns) {}

TListItems::~TListItems() = default;

void TListItems::Clear() {
    beginResetModel();
    std::vector<std::unique_ptr<TListItem>> old;
    old.swap(rows_);
    old.clear();
    endResetModel();
}

TListItem* TListItems::Add() {
    const int row = Count();
    auto item = std::unique_ptr<TListItem>(new TListItem(this, row));
    beginInsertRows(QModelIndex(), row, row);
    rows_.push_back(std::move(item));
    endInsertRows();
    return rows_.back().get();
}

TListItem* TListItems::Item(int row) const {
    if (row < 0 || row >= Count()) ThrowListIndexError(row);
    return rows_[static_cast<std::size_t>(row)].get();
}

void TListItems::Reorder(const std::vector<int>& order) {
    const std::size_t n = rows_.size();
    // A wrong order would lose or duplicate rows: check it is a permutation before touching any.
    std::vector<int> newRow(n, -1);
    if (order.size() != n) ThrowListIndexError(static_cast<int>(order.size()));
    for (std::size_t i = 0; i < n; ++i) {
        const int from = order[i];
        if (from < 0 || static_cast<std::size_t>(from) >= n || newRow[static_cast<std::size_t>(from)] != -1)
            ThrowListIndexError(from);
        newRow[static_cast<std::size_t>(from)] = static_cast<int>(i);
    }

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(index.isValid() ? createIndex(newRow[static_cast<std::size_t>(index.row())], index.column())
                                  : QModelIndex());
    std::vector<std::unique_ptr<TListItem>> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
        rows[i] = std::move(rows_[static_cast<std::size_t>(order[i])]);
        rows[i]->row_ = static_cast<int>(i);
    }
    rows_.swap(rows);
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TListItems::CellChanged(const TListItem* item, int column) {
    if (column >= columns_->Count()) return;
    const QModelIndex cell = index(item->row_, column);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

int TListItems::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TListItems::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_->Count();
}

QVariant TListItems::Alignment(int column) const {
    switch (columns_->Item(column)->Alignment()) {
    case taRightJustify:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    case taCenter:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter));
    case taLeftJustify:
        break;
    }
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
}

QVariant TListItems::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count() || index.column() >= columns_->Count()) return QVariant();
    const TListItem& item = *rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole: {
        const int column = index.column();
        if (column == 0) return item.caption_;
        const std::size_t sub = static_cast<std::size_t>(column - 1);
        return sub < item.subItems_.size() ? item.subItems_[sub] : QString();
    }
    case Qt::TextAlignmentRole:
        return Alignment(index.column());
    default:
        return QVariant();
    }
}

QVariant TListItems::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columns_->Count()) return QVariant();
    if (role == Qt::DisplayRole) return columns_->Item(section)->Caption();
    if (role == Qt::TextAlignmentRole) return Alignment(section);
    return QVariant();
}

Qt::ItemFlags TListItems::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// ---- TListView

TListView::TListView(QWidget* owner)
    : QTreeView(owner), columns_(std::make_unique<TListColumns>(this)), items_(new TListItems(this, columns_.get())) {
    setHeader(new ColumnHeader(this));
    setModel(items_);
    items_->SetSelection(selectionModel());
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    new HideSelectionWithoutFocus(this);
    setSortingEnabled(false);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setSectionsClickable(true);
    header()->setMinimumSectionSize(0);
    // Queued: the click is handled from the event loop, so an exception the sort throws reaches
    // the application object without unwinding through the header's own mouse handling.
    connect(header(), &QHeaderView::sectionClicked, this, &TListView::HeadingClicked, Qt::QueuedConnection);
    StartRowBatching();
}

TListView::~TListView() = default;

TListItem* TListView::Selected() const {
    int first = std::numeric_limits<int>::max();
    for (const QItemSelectionRange& range : selectionModel()->selection()) first = std::min(first, range.top());
    return first < items_->Count() ? items_->Item(first) : nullptr;
}

TListItem* TListView::GetNextSelected(TListItem* after) const {
    if (!after) return Selected();
    const int row = after->Index();
    int next = std::numeric_limits<int>::max();
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (range.bottom() > row) next = std::min(next, std::max(range.top(), row + 1));
    return next < items_->Count() ? items_->Item(next) : nullptr;
}

bool TListView::CustomSort(TLVCompare compare, std::int32_t key) {
    if (!compare) return AlphaSort();
    const int n = items_->Count();
    std::vector<TListItem*> items(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) items[static_cast<std::size_t>(i)] = items_->Item(i);
    // Sorted on a copy: a routine that throws leaves the rows as they stood.
    const std::vector<int> order = OrderBy(items.size(), [&](int a, int b) {
        return Sign(compare(items[static_cast<std::size_t>(a)], items[static_cast<std::size_t>(b)], key));
    });
    ApplyRowOrder(order);
    return true;
}

bool TListView::AlphaSort() {
    const int n = items_->Count();
    std::vector<const QString*> captions(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) captions[static_cast<std::size_t>(i)] = &items_->Item(i)->ColumnText(0);
    ApplyRowOrder(TextCollation(Qt::CaseSensitive).Order(captions, +1));
    return true;
}

void TListView::ColClick(TListColumn* column) { emit ColumnClick(column); }

void TListView::ApplyRowOrder(const std::vector<int>& order) { items_->Reorder(order); }

void TListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    // The platform's double click is the left button's; the others have events of their own.
    if (event->button() == Qt::LeftButton) emit DblClick();
}

void TListView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    ViewTookFocus(this);
}

void TListView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const QModelIndex current = currentIndex();
    if (modifiers == Qt::ControlModifier && event->key() == Qt::Key_S) {
        // As a click on the heading: the header tells, and the sort runs from the event loop.
        if (current.isValid()) emit header()->sectionClicked(current.column());
        event->accept();
        return;
    }
    const bool left = event->key() == Qt::Key_Left, right = event->key() == Qt::Key_Right;
    if ((left || right) && modifiers == Qt::NoModifier && current.isValid()) {
        // The cell beside the focused one, in the order the columns are shown.
        const bool back = left != isRightToLeft();
        QHeaderView* heading = header();
        for (int visual = heading->visualIndex(current.column()) + (back ? -1 : 1);
             visual >= 0 && visual < heading->count(); visual += back ? -1 : 1) {
            const int column = heading->logicalIndex(visual);
            if (heading->isSectionHidden(column)) continue;
            const QModelIndex next = current.sibling(current.row(), column);
            selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
            scrollTo(next);
            event->accept();
            return;
        }
    }
    QTreeView::keyPressEvent(event);
}

void TListView::HeadingClicked(int section) {
    if (section < 0 || section >= columns_->Count()) return;
    ColClick(columns_->Item(section));
}

void TListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    PaintFocusWithoutCurrentRow(this);
}

}  // namespace tavrel
