// The table's column headings: measured and painted for a table whose columns have set widths
// and highlight nothing.
#pragma once

#include <QHeaderView>

namespace tavrel {

class ColumnHeader : public QHeaderView {
public:
    explicit ColumnHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    // QHeaderView measures every caption in bold, for sections it would highlight. This table
    // highlights none; measuring in the shown font spares loading a bold face at start, which for
    // Japanese text is a large font file.
    QSize sectionSizeFromContents(int logicalIndex) const override;

    // Styles draw a section's background at the section's whole size, some into a picture cached
    // by that size: a column far wider than the table would take a second and more per paint.
    // Sections are drawn no further than one header's width beyond either edge, where a caption,
    // left- or right-aligned, stands where it would in the whole section whenever it can be seen.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

}  // namespace tavrel
