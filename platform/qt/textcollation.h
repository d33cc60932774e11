// Comparing and sorting texts as the system's list views do.
#pragma once

#include <QCollator>
#include <QLocale>
#include <QString>
#include <vector>

namespace tavrel {

// Comparison of texts in the collation of the user's locale, with or without letter case; width
// (full- and half-width forms) and kana type (hiragana, katakana) always count. An empty text
// sorts before every other. It is the system's word sort: hyphens and apostrophes weigh less than
// any other difference, so "coop" and "co-op" stand together, the one without the hyphen first;
// other punctuation keeps its weight and sorts before digits and letters. Sorting computes each
// text's key once and gives exactly the order that Compare gives.
class TextCollation {
public:
    explicit TextCollation(Qt::CaseSensitivity sensitivity, const QLocale& locale = QLocale());

    // -1, 0 or +1.
    int Compare(const QString& a, const QString& b) const;
    // The positions of `texts` in sorted order: ascending for direction +1, descending for -1
    // (every comparison multiplied by it); texts that compare equal keep their order.
    std::vector<int> Order(const std::vector<const QString*>& texts, int direction) const;

    const QLocale& Locale() const { return locale_; }

private:
    // The text as it is compared: case-folded when letter case does not count.
    QString Comparable(const QString& text) const;
    // A comparable text as the collation sees it: without hyphens and apostrophes where the word
    // sort is made here.
    QString Letters(const QString& comparable) const;

    QLocale locale_;
    Qt::CaseSensitivity sensitivity_;
    // The "C" locale has no collation of its own: texts compare by their UTF-16 code units, after
    // case folding when letter case does not count.
    bool codeUnits_;
    // The collation gives hyphens and apostrophes their full weight, so the word sort is made here
    // (on Windows the system's collation is the word sort).
    bool wordSort_;
    QCollator collator_;
};

}  // namespace tavrel
