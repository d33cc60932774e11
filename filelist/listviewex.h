// The sortable table: a click on a column heading sorts the rows by that column, ascending first,
// then alternating per column. Right-aligned columns sort as integers, the others as text.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "platform/qt/listview.h"

namespace tavrel {

class TListViewEx : public TListView {
    Q_OBJECT

public:
    explicit TListViewEx(QWidget* owner = nullptr);
    ~TListViewEx() override;

    // Sorts by `Column` in its next direction, then flips that direction. Takes the place of the
    // base's handling entirely: ColumnClick is never raised. A conversion error or a missing
    // sub-item leaves the click with the direction unflipped and every row still in the table.
    void ColClick(TListColumn* Column) override;

    // The direction of the next click on each column (+1 ascending, -1 descending), one entry per
    // column as counted at the last click; none before the first click.
    const std::int32_t* SortDirections() const { return FSortDirections.get(); }
    std::int32_t SortColumnCount() const { return FSortColumnCount; }

private:
    void SortAsText(std::int32_t key);
    void SortAsNumbers(std::int32_t key);

    std::unique_ptr<std::int32_t[]> FSortDirections;
    std::int32_t FSortColumnCount = 0;
};

// A text of decimal digits with an optional sign, to a 32-bit integer. Throws EConvertError for
// anything else, a value out of range included.
std::int32_t StrToInt(const QString& text);

}  // namespace tavrel
