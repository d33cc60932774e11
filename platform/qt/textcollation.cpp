#include "platform/qt/textcollation.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace tavrel {

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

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

}  // namespace tavrel
