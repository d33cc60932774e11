/*
 * Measures a section through the style from its caption and the header's font, and clips a
 * section's rectangle before QHeaderView paints it.
 */
#include "platform/qtlook/columnheader.h"

#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>

namespace tavrel {

QSize ColumnHeader::sectionSizeFromContents(int logicalIndex) const {
    ensurePolished();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    option.fontMetrics = fontMetrics();
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}

void ColumnHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const int width = std::max(viewport()->width(), 1);
    // With a viewport 400 wide this spans x from -400 to 799, so a section 5000 wide starting at 0
    // is painted 800 wide.
    const QRect reach(-width, rect.top(), 3 * width, rect.height());
    const QRect drawn = rect.intersected(reach);
    if (!drawn.isEmpty()) QHeaderView::paintSection(painter, drawn, logicalIndex);
}

}  // namespace tavrel
