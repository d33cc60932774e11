// What screen readers are told of the list view and the tree view.
//
// Qt exposes every QTreeView as a tree whose cells know no column headings, and counts a tree's
// rows among siblings instead of as shown. The list view is a table in report view, as the
// platform's list view is to its screen readers: rows, columns, headings that sort when pressed,
// and the cell that has the focus. The folder tree is a tree of the rows it shows, each with its
// level, whether it can be expanded and whether it is. The splitter's handles are told as what
// they are: the one between the tree and the table as a separator named after both, the hidden
// one before the tree not at all.
//
// The children are numbered as Qt's item views number them in their focus and selection events:
// the heading row first (one cell per column; the tree's single heading is hidden), then the rows
// in the order shown, a row's cells left to right.
#pragma once

class QAbstractItemView;
class QWidget;

namespace tavrel {

// Installs the accessibility factory for the views and the splitter handles, and the views' focus
// hook (viewfocus.h); once per program, from the components' constructors, so it is in place
// before anyone asks.
void InstallAccessibleViews();

// `owner`, once InstallAccessibleViews has run: what a component's constructor hands its base view,
// so that the factory is in place before the base view is built, as when the view installed it.
QWidget* WithAccessibleViews(QWidget* owner);

// Called as a view takes the focus: once the focus has settled, a screen reader is told which of
// its cells has it, as the platform's views tell; Qt tells only the view.
void TellFocusedCellSoon(QAbstractItemView* view);

}  // namespace tavrel
