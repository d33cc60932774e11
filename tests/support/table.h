// Filling and reading a table (a TListView or the sortable table built on it) in the tests.
#pragma once

#include <QLocale>
#include <string>
#include <vector>

#include "platform/qt/listview.h"
#include "platform/text/encoding.h"
#include "tests/support/cp932.h"

namespace tavrel::testing {

// Appends one row per entry: the caption first, then the sub-items, all given in UTF-8 and stored
// as the code page 932 bytes a tag would hold. Item data counts from 0 in the given order.
inline void FillRows(TListView& view, const std::vector<std::vector<std::string>>& rows) {
    for (const auto& cells : rows) {
        TListItem* item = view.Items()->Add();
        item->SetData(view.Items()->Count() - 1);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const std::string bytes = Utf8ToCp932(cells[i]);
            if (i == 0) item->SetCaption(bytes, TextEncoding::Cp932);
            else item->AddSubItem(bytes, TextEncoding::Cp932);
        }
    }
}

// The item data of the rows in their current order.
inline std::vector<long> DataOrder(const TListView& view) {
    std::vector<long> order;
    for (int row = 0; row < view.Items()->Count(); ++row) order.push_back(long(view.Items()->Item(row)->Data()));
    return order;
}

// One column's texts in the current row order.
inline std::vector<std::string> ColumnTexts(const TListView& view, int column) {
    std::vector<std::string> texts;
    for (int row = 0; row < view.Items()->Count(); ++row)
        texts.push_back(view.Items()->Item(row)->ColumnText(column).toStdString());
    return texts;
}

// Sets the user's locale for the life of the object.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) : previous_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(previous_); }

private:
    QLocale previous_;
};

}  // namespace tavrel::testing
