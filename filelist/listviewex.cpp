#include "filelist/listviewex.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/dialogs/dialogs.h"
#include "platform/qt/application.h"
#include "platform/qt/widgettext.h"
#include "platform/qtaccess/accessibleviews.h"
#include "platform/text/encoding.h"
#include "platform/text/programtexts.h"

namespace tavrel {

namespace {

struct SortKey {
    int column;     // 0 for the caption, k for sub-item k-1
    int direction;  // +1 or -1
};

SortKey DecodeKey(std::int32_t key) {
    const std::int64_t magnitude = key < 0 ? -std::int64_t(key) : std::int64_t(key);
    // Out-of-range magnitudes become a column no row has, so reading it raises the list-index error.
    const int column = magnitude > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                   : static_cast<int>(magnitude - 1);
    return {column, key < 0 ? -1 : +1};
}

// The collation text columns sort by, made again when the user's locale changes.
const TextCollation& CaseInsensitiveCollation() {
    static std::unique_ptr<TextCollation> collation;
    const QLocale locale;
    if (!collation || collation->Locale() != locale)
        collation = std::make_unique<TextCollation>(Qt::CaseInsensitive, locale);
    return *collation;
}

}  // namespace

std::int32_t StrToInt(const QString& text) {
    const auto fail = [&text]() -> std::int32_t {
        // The cell's text as the file-name encoding spells it, inside the library's own words.
        throw EConvertError(ProgramText("'") + DialogText(EncodeText(text)) + ProgramText(texts::kNotAnInteger));
    };
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    if (i == text.size()) return fail();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return fail();
        value = value * 10 + (c - u'0');
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1) return fail();
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return fail();
    return static_cast<std::int32_t>(value);
}

TListViewEx::TListViewEx(QWidget* owner) : TListView(WithAccessibleViews(owner)) {}

TListViewEx::~TListViewEx() = default;

void TListViewEx::ColClick(TListColumn* Column) {
    const std::int32_t n = Columns()->Count();
    if (n == 0 || !Column) return;
    if (n != FSortColumnCount) {
        FSortColumnCount = n;
        FSortDirections = std::make_unique<std::int32_t[]>(static_cast<std::size_t>(n));
        std::fill_n(FSortDirections.get(), n, +1);
    }
    const int i = Column->Index();
    if (i < 0 || i >= n) return;
    const std::int32_t d = FSortDirections[static_cast<std::size_t>(i)];
    const std::int32_t key = d * (i + 1);
    if (Column->Alignment() == taRightJustify) SortAsNumbers(key);
    else SortAsText(key);
    FSortDirections[static_cast<std::size_t>(i)] = -d;
}

// The column sorts of the table, the window's and the tests' alike: each row's key made once, every
// text read (and every number converted) before any row moves, so an error leaves the rows as
// they stood. Text: the user's locale collation, letter case ignored, an empty text first; equal
// texts keep their order. Integers: an empty text counts as larger than every number; a text that
// is no integer throws EConvertError, a missing sub-item the list-index error.
void TListViewEx::SortAsText(std::int32_t key) {
    const SortKey k = DecodeKey(key);
    const int n = Items()->Count();
    // A single row is never compared, so nothing of it is read.
    if (n < 2) return;
    std::vector<const QString*> texts(static_cast<std::size_t>(n));
    for (int row = 0; row < n; ++row) texts[static_cast<std::size_t>(row)] = &Items()->Item(row)->ColumnText(k.column);
    ApplyRowOrder(CaseInsensitiveCollation().Order(texts, k.direction));
}

void TListViewEx::SortAsNumbers(std::int32_t key) {
    const SortKey k = DecodeKey(key);
    const int n = Items()->Count();
    if (n < 2) return;
    std::vector<const QString*> texts;
    texts.reserve(static_cast<std::size_t>(n));
    std::size_t nonEmpty = 0;
    for (int row = 0; row < n; ++row) {
        texts.push_back(&Items()->Item(row)->ColumnText(k.column));
        nonEmpty += !texts.back()->isEmpty();
    }
    // A text is converted only where it has another non-empty one to be ordered against: with two
    // or more non-empty cells, every one of them.
    // Each number becomes one 64-bit key: its value mapped to an unsigned order (bits flipped for
    // descending) above its row, so equal values keep their order and one plain sort does it all.
    // An empty cell counts as larger than every number: after them ascending, before them
    // descending, in its order.
    std::vector<std::uint64_t> keyed;
    std::vector<int> empty;
    keyed.reserve(nonEmpty);
    for (std::size_t row = 0; row < texts.size(); ++row) {
        if (texts[row]->isEmpty()) {
            empty.push_back(static_cast<int>(row));
            continue;
        }
        const std::int32_t value = nonEmpty >= 2 ? StrToInt(*texts[row]) : 0;
        std::uint32_t order = static_cast<std::uint32_t>(value) ^ 0x80000000u;
        if (k.direction < 0) order = ~order;
        keyed.push_back(std::uint64_t(order) << 32 | row);
    }
    std::sort(keyed.begin(), keyed.end());
    std::vector<int> order;
    order.reserve(texts.size());
    if (k.direction < 0) order = empty;
    for (const std::uint64_t entry : keyed) order.push_back(static_cast<int>(entry & 0xffffffffu));
    if (k.direction > 0) order.insert(order.end(), empty.begin(), empty.end());
    ApplyRowOrder(order);
}

}  // namespace tavrel
