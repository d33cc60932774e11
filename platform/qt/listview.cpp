#include "platform/qt/listview.h"

#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

#include "platform/encoding.h"
#include "platform/qt/application.h"
#include "platform/qt/hideselection.h"

namespace tavrel {

namespace {

// About one screen refresh.
constexpr int kFrameMilliseconds = 30;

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

// The hyphens and apostrophes of the system's word sort, by weight from 1 (the lightest) up; 0 for
// every other character. They weigh less than any other difference between two texts; among texts
// that differ only in them, the one whose first differing mark stands earlier, or at the same place
// is heavier, sorts later, and a text without a further mark sorts before one with it.
int MarkWeight(QChar c) {
    switch (c.unicode()) {
    case u'\'': return 1;
    case u'\uFF07': return 2;   // fullwidth apostrophe
    case u'-': return 3;
    case u'\uFF0D': return 4;   // fullwidth hyphen-minus
    case u'\uFE63': return 5;   // small hyphen-minus
    case u'\u2212': return 6;   // minus sign
    case u'\u2010': return 7;   // hyphen
    case u'\u058A': return 8;   // Armenian hyphen
    case u'\u2011': return 9;   // non-breaking hyphen
    case u'\u2043': return 10;  // hyphen bullet
    case u'\u2012': return 11;  // figure dash
    case u'\u2013': return 12;  // en dash
    case u'\uFE32': return 13;  // presentation form for vertical en dash
    case u'\u2014': return 14;  // em dash
    case u'\uFE58': return 15;  // small em dash
    case u'\uFE31': return 16;  // presentation form for vertical em dash
    case u'\u301C': return 17;  // wave dash
    default: return 0;
    }
}

// The text without its marks; the text itself (shared, not copied) when it has none.
QString WithoutMarks(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && MarkWeight(text[i]) == 0) ++i;
    if (i == text.size()) return text;
    QString letters = text.left(i);
    for (; i < text.size(); ++i)
        if (MarkWeight(text[i]) == 0) letters.append(text[i]);
    return letters;
}

// Texts whose letters are the same, by their marks: the first mark that differs in place or weight
// decides.
int CompareMarks(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    for (;;) {
        while (i < a.size() && MarkWeight(a[i]) == 0) ++i;
        while (j < b.size() && MarkWeight(b[j]) == 0) ++j;
        const bool moreA = i < a.size(), moreB = j < b.size();
        if (!moreA || !moreB) return int(moreA) - int(moreB);
        if (i != j) return i < j ? 1 : -1;
        const int weight = Sign(MarkWeight(a[i]) - MarkWeight(b[j]));
        if (weight != 0) return weight;
        ++i;
        ++j;
    }
}

// Two texts the collation holds equal: by the characters of their letters, then by their marks,
// then by all their characters (full- and half-width letters, hiragana and katakana under the
// Japanese collation are told apart so). `la` and `lb` are the texts without their marks.
int CompareUncollated(const QString& a, const QString& la, const QString& b, const QString& lb) {
    int result = Sign(la.compare(lb, Qt::CaseSensitive));
    if (result == 0) result = CompareMarks(a, b);
    if (result == 0) result = Sign(a.compare(b, Qt::CaseSensitive));
    return result;
}

}  // namespace

QString DecodeText(std::string_view bytes, TextEncoding encoding) {
    if (bytes.empty()) return QString();
    return QString::fromStdString(encoding == TextEncoding::Cp932 ? Cp932ToUtf8(bytes) : NativeToUtf8(bytes));
}

void ThrowListIndexError(int index) {
    throw Exception(NativeText("リストのインデックスが範囲を超えています (") + std::to_string(index) + ")");
}

// ---- TextCollation

TextCollation::TextCollation(Qt::CaseSensitivity sensitivity, const QLocale& locale)
    : locale_(locale),
      sensitivity_(sensitivity),
      codeUnits_(locale.language() == QLocale::C),
#ifdef _WIN32
      // The system's collation is its word sort already.
      wordSort_(false),
#else
      wordSort_(!codeUnits_),
#endif
      collator_(locale) {
    // Letter case is taken out by folding the texts, not by the collator: a case-insensitive
    // collator also ignores width and kana type, which count here.
    collator_.setCaseSensitivity(Qt::CaseSensitive);
}

QString TextCollation::Comparable(const QString& text) const {
    return sensitivity_ == Qt::CaseSensitive ? text : text.toCaseFolded();
}

QString TextCollation::Letters(const QString& comparable) const {
    return wordSort_ ? WithoutMarks(comparable) : comparable;
}

int TextCollation::Compare(const QString& a, const QString& b) const {
    if (a.isEmpty() || b.isEmpty()) return int(!a.isEmpty()) - int(!b.isEmpty());
    const QString ca = Comparable(a);
    const QString cb = Comparable(b);
    const QString la = Letters(ca);
    const QString lb = Letters(cb);
    const int collated = codeUnits_ ? 0 : Sign(collator_.compare(la, lb));
    return collated != 0 ? collated : CompareUncollated(ca, la, cb, lb);
}

std::vector<int> TextCollation::Order(const std::vector<const QString*>& texts, int direction) const {
    // Rows share texts (an album, an artist): each distinct text is collated once and gets a rank,
    // then the rows are ordered by rank, equal ranks in their order. The empty text ranks lowest.
    std::vector<QString> distinct;
    std::vector<int> textOf(texts.size(), -1);
    {
        QHash<QString, int> seen;
        seen.reserve(qsizetype(std::min<std::size_t>(texts.size(), 1 << 16)));
        for (std::size_t row = 0; row < texts.size(); ++row) {
            if (texts[row]->isEmpty()) continue;
            QString text = Comparable(*texts[row]);
            const auto it = seen.constFind(text);
            if (it != seen.constEnd()) {
                textOf[row] = *it;
                continue;
            }
            textOf[row] = int(distinct.size());
            seen.insert(text, textOf[row]);
            distinct.push_back(std::move(text));
        }
    }

    std::vector<QString> letters;
    letters.reserve(distinct.size());
    for (const QString& text : distinct) letters.push_back(Letters(text));
    std::vector<int> byText(distinct.size());
    std::iota(byText.begin(), byText.end(), 0);
    const auto uncollated = [&](int a, int b) {
        return CompareUncollated(distinct[a], letters[a], distinct[b], letters[b]) < 0;
    };
    if (codeUnits_) {
        std::sort(byText.begin(), byText.end(), uncollated);
    } else {
#ifdef _WIN32
        // Qt's sort keys on Windows hold the system's key bytes as 16-bit units and compare them
        // so, which is not the system's order: the distinct texts are compared pair by pair.
        std::sort(byText.begin(), byText.end(), [&](int a, int b) {
            const int collated = collator_.compare(letters[a], letters[b]);
            return collated != 0 ? collated < 0 : uncollated(a, b);
        });
#else
        std::vector<QCollatorSortKey> keys;
        keys.reserve(distinct.size());
        for (const QString& text : letters) keys.push_back(collator_.sortKey(text));
        std::sort(byText.begin(), byText.end(), [&](int a, int b) {
            const int collated = keys[a].compare(keys[b]);
            return collated != 0 ? collated < 0 : uncollated(a, b);
        });
#endif
    }
    // Rank 0 is the empty text; descending reverses the ranks, never the rows of one rank.
    const int ranks = int(distinct.size()) + 1;
    std::vector<int> rank(distinct.size());
    for (int r = 0; r < int(byText.size()); ++r) rank[std::size_t(byText[std::size_t(r)])] = r + 1;
    std::vector<int> rowRank(texts.size());
    for (std::size_t row = 0; row < texts.size(); ++row) {
        const int r = textOf[row] < 0 ? 0 : rank[std::size_t(textOf[row])];
        rowRank[row] = direction > 0 ? r : ranks - 1 - r;
    }
    // A counting sort: stable, and linear in the rows.
    std::vector<int> start(std::size_t(ranks) + 1, 0);
    for (const int r : rowRank) ++start[std::size_t(r) + 1];
    for (std::size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    std::vector<int> order(texts.size());
    for (std::size_t row = 0; row < texts.size(); ++row) order[std::size_t(start[std::size_t(rowRank[row])]++)] = int(row);
    return order;
}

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
    return owner_->view_->selectionModel()->rowIntersectsSelection(row_, QModelIndex());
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

TListItems::TListItems(TListView* view, const TListColumns* columns)
    : QAbstractTableModel(view), view_(view), columns_(columns) {}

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

namespace {

// QHeaderView measures every caption in bold, for sections it would highlight. This table
// highlights none and its columns have set widths; measuring in the shown font spares loading a
// bold face at start, which for Japanese text is a large font file.
class ColumnHeader : public QHeaderView {
public:
    explicit ColumnHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override {
        ensurePolished();
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.fontMetrics = fontMetrics();
        option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }

    // Styles draw a section's background at the section's whole size, some into a picture cached
    // by that size: a column far wider than the table would take a second and more per paint.
    // Sections are drawn no further than one header's width beyond either edge, where a caption,
    // left- or right-aligned, stands where it would in the whole section whenever it can be seen.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        const int width = std::max(viewport()->width(), 1);
        const QRect reach(-width, rect.top(), 3 * width, rect.height());
        const QRect drawn = rect.intersected(reach);
        if (!drawn.isEmpty()) QHeaderView::paintSection(painter, drawn, logicalIndex);
    }
};

}  // namespace

TListView::TListView(QWidget* owner)
    : QTreeView(owner), columns_(std::make_unique<TListColumns>(this)), items_(new TListItems(this, columns_.get())) {
    setHeader(new ColumnHeader(this));
    setModel(items_);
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
    frameTimer_.setSingleShot(true);
    frameTimer_.setInterval(kFrameMilliseconds);
    connect(&frameTimer_, &QTimer::timeout, this, &TListView::FrameEnded);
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

void TListView::rowsInserted(const QModelIndex& parent, int start, int end) {
    if (!frameTimer_.isActive() || start < laidOutRows_) {
        frameTimer_.start();
        QTreeView::rowsInserted(parent, start, end);
        return;
    }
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

void TListView::HeadingClicked(int section) {
    if (section < 0 || section >= columns_->Count()) return;
    ColClick(columns_->Item(section));
}

void TListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    PaintFocusWithoutCurrentRow(this);
}

}  // namespace tavrel
