/*
 * Answers Qt's accessibility bridge for the list view, the tree, the splitter and the status bar.
 * Factory chooses an interface for the widget; those of the list and the tree then hand out their
 * cells by child number through a CellCache. A cell stores its place and a bare pointer to its
 * owner, and reads text, state and rectangle from the view whenever asked, so changed rows must
 * clear the cache. Focus travels from the view through the hook to TellFocusedCellSoon, which
 * reports the current cell. InstallAccessibleViews has to run before Qt first asks for a view's
 * interface, since Qt keeps the one it got.
 */
#include "platform/qtaccess/accessibleviews.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/qt/listview.h"
#include "platform/qt/treeview.h"
#include "platform/qt/viewfocus.h"
#include "platform/qtlook/splitter.h"
#include "platform/text/programtexts.h"

namespace tavrel {

namespace {

// The cells a view's interface has handed out, by child number. The bridge refers to an object by
// its registered id, so a cell keeps its id while it means the same place; a change of the rows
// gives new ones, which tells a screen reader that what it holds is gone.
class CellCache {
public:
    // The cells point back at the table or tree that holds this cache. Left in Qt's registry after
    // it, they would refer to a destroyed owner.
    ~CellCache() { Clear(); }

    // Returns the cell already registered for this child number, or calls make and registers its
    // result. A remembered id that Qt no longer resolves counts as a miss, and the new id then
    // replaces it. A null from make is passed on and nothing is remembered.
    template <typename Make>
    QAccessibleInterface* Get(int child, Make&& make) {
        auto it = ids_.find(child);
        if (it != ids_.end())
            if (QAccessibleInterface* cell = QAccessible::accessibleInterface(it->second)) return cell;
        QAccessibleInterface* cell = make();
        if (!cell) return nullptr;
        // Registering hands ownership to Qt, which deletes the cell when its id is deleted. The
        // map therefore keeps the id and not the pointer: an id can be looked up after the cell
        // has gone, a pointer cannot.
        ids_[child] = QAccessible::registerAccessibleInterface(cell);
        return cell;
    }
    // Deletes the cells themselves, so a pointer got from Get before this call must not be used
    // after it. The next Get for the same number registers a new object.
    void Clear() {
        for (const auto& [child, id] : ids_) QAccessible::deleteAccessibleInterface(id);
        ids_.clear();
    }

private:
    std::unordered_map<int, QAccessible::Id> ids_;
};

// Turns a rectangle in the widget's own coordinates into screen coordinates. Only the corner is
// mapped, the size stays as it was. A missing or invisible widget, or a rectangle of zero width
// and height, gives an empty result, which means there is no place on the screen to report.
QRect GlobalRect(const QWidget* widget, const QRect& local) {
    if (!widget || !widget->isVisible() || local.isNull()) return QRect();
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// ---- the table

class TableAccessible;

// A column heading: its caption, and its press sorts as a click on it does.
class HeadingCell : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    HeadingCell(TableAccessible* table, int column) : table_(table), column_(column) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override;
    // The caller gets a void pointer and casts it straight back to the action interface. That
    // interface is the second base and lies at another address than the object's start, so the
    // static_cast has to come before the conversion to void.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    TableAccessible* table_;
    int column_;
};

// One place in the table, by row and column counted from 0 without the headings. It holds no model
// index, so after rows are inserted above it the same numbers mean another item; that is why the
// table drops its cells instead of letting them live on.
class TableCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TableCell(TableAccessible* table, int row, int column) : table_(table), row_(row), column_(column) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this) : nullptr;
    }

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

private:
    QModelIndex Index() const;

    TableAccessible* table_;
    int row_;
    int column_;
};

// The list view as a table whose children are numbered row by row, with the headings as the first
// row. With 4 columns, children 0 to 3 are the headings and 4 to 7 the cells of row 0. ChildOf,
// child and indexOfChild all rest on this numbering and must change together.
class TableAccessible : public QAccessibleObject, public QAccessibleTableInterface {
public:
    explicit TableAccessible(TListView* view) : QAccessibleObject(view) {}

    // Null once the view has been destroyed, which is what isValid tests. The cast holds because
    // the constructor accepts nothing but a TListView.
    TListView* View() const { return static_cast<TListView*>(object()); }
    QAbstractItemModel* Model() const { return View()->model(); }
    int Columns() const { return Model()->columnCount(); }
    int Rows() const { return Model()->rowCount(); }
    // The heading row takes the first Columns() numbers, hence row + 1. With 4 columns, row 2 and
    // column 1 give 3 * 4 + 1 = 13, and child turns 13 back into row 13 / 4 - 1 = 2 and column 13
    // % 4 = 1.
    int ChildOf(int row, int column) const { return (row + 1) * Columns() + column; }

    // Child number and column are the same for a heading, so it shares the cache with the cells
    // without a clash. The const_cast is there because Qt's child methods are const while a cell
    // keeps a plain pointer to its table.
    QAccessibleInterface* Heading(int column) const {
        if (column < 0 || column >= Columns()) return nullptr;
        auto* self = const_cast<TableAccessible*>(this);
        return cells_.Get(column, [&] { return new HeadingCell(self, column); });
    }

    // QAccessibleInterface
    bool isValid() const override { return View() != nullptr; }
    QAccessibleInterface* parent() const override {
        return View()->parentWidget() ? QAccessible::queryAccessibleInterface(View()->parentWidget()) : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        const int columns = Columns();
        // Without columns there are no children at all, so the division and the remainder below
        // never meet a zero.
        if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
        if (index < columns) return Heading(index);
        auto* self = const_cast<TableAccessible*>(this);
        return cells_.Get(index, [&] { return new TableCell(self, index / columns - 1, index % columns); });
    }
    // The headings count even when the model has no rows: 4 columns and 0 rows make 4 children.
    int childCount() const override { return (Rows() + 1) * Columns(); }
    // The inverse of child. An interface with another parent is refused first, since its row and
    // column would mean nothing here. A heading offers no table cell interface to ask for its
    // column, so it is found by comparing pointers, which works because the cache returns the same
    // object for the same column.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || child->parent() != this) return -1;
        if (child->role() == QAccessible::ColumnHeader) {
            for (int c = 0; c < Columns(); ++c)
                if (Heading(c) == child) return c;
            return -1;
        }
        if (const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface())
            return ChildOf(cell->rowIndex(), cell->columnIndex());
        return -1;
    }
    // Takes screen coordinates. The rows are tried first, in the viewport's coordinates, then the
    // header, which is a widget of its own with its own coordinates. A point on the header beyond
    // its last section has the logical index -1, for which Heading returns null.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint at = View()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = View()->indexAt(at);
        if (index.isValid()) return child(ChildOf(index.row(), index.column()));
        const QPoint onHeader = View()->header()->mapFromGlobal(QPoint(x, y));
        if (View()->header()->rect().contains(onHeader)) return Heading(View()->header()->logicalIndexAt(onHeader));
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return View()->accessibleName();
        if (t == QAccessible::Description) return View()->accessibleDescription();
        return QString();
    }
    QRect rect() const override { return GlobalRect(View(), View()->rect()); }
    QAccessible::Role role() const override { return QAccessible::Table; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.focused = View()->hasFocus();
        state.multiSelectable = View()->selectionMode() == QAbstractItemView::ExtendedSelection;
        state.extSelectable = state.multiSelectable;
        state.invisible = !View()->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // Both bounds are checked here because child could not notice a wrong column: with 4 columns,
    // row 0 and column 4 would give child 8, which is row 1, column 0. Rows count from 0 at the
    // first data row, so a heading cannot be reached this way.
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= Rows() || column < 0 || column >= Columns()) return nullptr;
        return child(ChildOf(row, column));
    }
    // Selection is counted in whole rows: 3 selected rows in a table of 4 columns are 12 cells. A
    // row with only some of its cells selected is not among selectedRows and adds nothing.
    int selectedCellCount() const override { return selectedRowCount() * Columns(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows())
            for (int c = 0; c < Columns(); ++c) cells << cellAt(row, c);
        return cells;
    }
    QString columnDescription(int column) const override {
        return Model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return Columns(); }
    int rowCount() const override { return Rows(); }
    QList<int> selectedColumns() const override { return {}; }
    // The selection model promises no order for its rows, so they are sorted to come top to
    // bottom. selectedCells takes its order from this too.
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex& index : View()->selectionModel()->selectedRows()) rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return View()->selectionModel()->isRowSelected(row, View()->rootIndex());
    }
    // Adds the row to the selection and leaves the other selected rows as they are. The Rows flag
    // widens the index in column 0 to the whole row, without which selectedRows would not count
    // it. The current index, and with it the focus, does not move. A row outside the model gives
    // an invalid index and false.
    bool selectRow(int row) override {
        const QModelIndex index = Model()->index(row, 0);
        if (!index.isValid()) return false;
        View()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override {
        const QModelIndex index = Model()->index(row, 0);
        if (!index.isValid()) return false;
        View()->selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // A cell is a place in the table and reads its text when asked: a change of texts leaves
        // it standing, any other change (rows added, removed, sorted) hands out new ones.
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::DataChanged) return;
        // Comes before the focus is told again, so that the queued call finds an empty cache and
        // gets a cell with a new id. Inserted or removed rows clear the cache as well, but only a
        // reset has the focus told from here.
        cells_.Clear();
        // A sort reorders the rows under the focus: the cell a screen reader holds is gone, and
        // it would go on asking a dead object where the focus is. The focused cell, now in its
        // new row, is told afresh.
        if (event->modelChangeType() == QAccessibleTableModelChangeEvent::ModelReset) TellFocusedCellSoon(View());
    }

private:
    // Mutable because the cells are made on demand inside const methods such as child and Heading.
    mutable CellCache cells_;
};

// The table is asked first because Columns goes through the view, which may already be gone. A
// column number past the model's present count makes the heading invalid as well.
bool HeadingCell::isValid() const { return table_->isValid() && column_ < table_->Columns(); }
QAccessibleInterface* HeadingCell::parent() const { return table_; }
QString HeadingCell::text(QAccessible::Text t) const {
    if (t != QAccessible::Name || !isValid()) return QString();
    return table_->columnDescription(column_);
}
QRect HeadingCell::rect() const {
    const QHeaderView* header = table_->View()->header();
    if (!isValid() || header->isHidden()) return QRect();
    // sectionViewportPosition already allows for horizontal scrolling, so the rectangle follows
    // the header as it moves and its left edge can lie outside the visible part.
    return GlobalRect(header, QRect(header->sectionViewportPosition(column_), 0, header->sectionSize(column_),
                                    header->height()));
}
QAccessible::State HeadingCell::state() const {
    QAccessible::State state;
    state.invisible = !isValid() || table_->View()->header()->isHidden();
    return state;
}
void HeadingCell::doAction(const QString& actionName) {
    // What a click on the heading does: the header says it was clicked, and the view sorts.
    if (actionName == pressAction() && isValid()) emit table_->View()->header()->sectionClicked(column_);
}

// Guards the time between a shrinking of the model and the clearing of the cache: a cell for row 9
// turns invalid as soon as only 9 rows are left, because the last one is then row 8.
bool TableCell::isValid() const {
    return table_->isValid() && row_ < table_->Rows() && column_ < table_->Columns();
}
// The check comes before the model is touched. An invalid index carries the answer on to the
// callers: its data is an empty text, its rectangle is empty and it is not selected.
QModelIndex TableCell::Index() const { return isValid() ? table_->Model()->index(row_, column_) : QModelIndex(); }
QAccessibleInterface* TableCell::parent() const { return table_; }
QAccessibleInterface* TableCell::table() const { return table_; }
QString TableCell::text(QAccessible::Text t) const {
    if (t != QAccessible::Name) return QString();
    return Index().data(Qt::DisplayRole).toString();
}
QRect TableCell::rect() const {
    const QModelIndex index = Index();
    if (!index.isValid()) return QRect();
    // visualRect answers in the viewport's coordinates, so the viewport has to do the mapping.
    // Mapping through the view itself would be off by the height of the header.
    return GlobalRect(table_->View()->viewport(), table_->View()->visualRect(index));
}
QAccessible::State TableCell::state() const {
    QAccessible::State state;
    const QModelIndex index = Index();
    if (!index.isValid()) {
        state.invalid = true;
        return state;
    }
    const TListView* view = table_->View();
    state.selectable = true;
    state.selected = isSelected();
    state.focusable = true;
    // Being the current index is not enough: the view keeps one while the focus is elsewhere, and
    // the cell would then claim a focus it does not have.
    state.focused = view->hasFocus() && view->currentIndex() == index;
    state.multiSelectable = view->selectionMode() == QAbstractItemView::ExtendedSelection;
    state.extSelectable = state.multiSelectable;
    return state;
}
bool TableCell::isSelected() const {
    const QModelIndex index = Index();
    return index.isValid() && table_->View()->selectionModel()->isSelected(index);
}
// The heading comes from the same cache as the table's child of that number, so a screen reader
// meets one object for a column whichever way it gets there.
QList<QAccessibleInterface*> TableCell::columnHeaderCells() const {
    if (QAccessibleInterface* heading = table_->Heading(column_)) return {heading};
    return {};
}

// ---- the tree

class TreeAccessible;

// One row of the tree as shown. The tree is told flat: an item reports no children of its own, and
// its depth appears only in its description. The row is a place among the shown nodes, so opening
// a node above it makes the same number mean another node.
class TreeItem : public QAccessibleInterface, public QAccessibleTableCellInterface, public QAccessibleActionInterface {
public:
    TreeItem(TreeAccessible* tree, int row) : tree_(tree), row_(row) {}

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QModelIndex Index() const;

    TreeAccessible* tree_;
    int row_;
};

// The tree's hidden heading, which keeps the rows where the view's events count them.
class TreeHeading : public QAccessibleInterface {
public:
    explicit TreeHeading(TreeAccessible* tree) : tree_(tree) {}
    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return QRect(); }
    QAccessible::Role role() const override { return QAccessible::ColumnHeader; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }

private:
    TreeAccessible* tree_;
};

// The tree as a table of one column. Child 0 is the hidden heading and shown row r is child r + 1.
// Two caches stand behind this, the list of shown nodes and the cells numbered after it; both are
// filled on demand and dropped together by Invalidate.
class TreeAccessible : public QAccessibleObject, public QAccessibleTableInterface {
public:
    explicit TreeAccessible(TTreeView* view) : QAccessibleObject(view), watch_(std::make_unique<QObject>()) {
        // Opening or closing a node moves the rows below it. The node's new state is told as a
        // new focus on it: the bridge passes on no change of the expanded state by itself.
        const auto changed = [this](const QModelIndex& index) {
            // Has to come first: RowOf and child below would otherwise answer from the rows as
            // they stood before the node was opened or closed.
            Invalidate();
            TTreeView* tree = View();
            // A node can be opened or closed without being the current one. The rows have moved
            // then too, but the focus has not, and telling it would pull the screen reader to
            // another node.
            if (!QAccessible::isActive() || !tree->hasFocus() || tree->currentIndex() != index) return;
            const int row = RowOf(index);
            if (row < 0) return;
            QAccessibleEvent focus(child(row + 1), QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        };
        // Connected through an object of the interface's own: they end with it.
        QObject* watch = watch_.get();
        QObject::connect(view, &QTreeView::expanded, watch, changed);
        QObject::connect(view, &QTreeView::collapsed, watch, changed);
        // Nodes can come, go or change places without any of them being opened or closed, so the
        // model's four signals drop the list and the cells as well.
        const auto invalidate = [this] { Invalidate(); };
        QObject::connect(view->model(), &QAbstractItemModel::modelReset, watch, invalidate);
        QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, watch, invalidate);
        QObject::connect(view->model(), &QAbstractItemModel::rowsRemoved, watch, invalidate);
        QObject::connect(view->model(), &QAbstractItemModel::layoutChanged, watch, invalidate);
    }

    TTreeView* View() const { return static_cast<TTreeView*>(object()); }

    // The rows as shown, top to bottom: every node whose ancestors are all expanded.
    const std::vector<QPersistentModelIndex>& Shown() const {
        // Built at the first question after a change and then reused. The walk starts at the first
        // top node and follows indexBelow, which steps into a node's children only if it is
        // expanded. With A open over B and C, and D after it, the list is A, B, C, D; with A
        // closed it is A, D. An empty model gives an empty list.
        if (!shownValid_) {
            shown_.clear();
            const QAbstractItemModel* model = View()->model();
            for (QModelIndex index = model->index(0, 0); index.isValid(); index = View()->indexBelow(index))
                shown_.emplace_back(index);
            shownValid_ = true;
        }
        return shown_;
    }
    // A row outside the list gives an invalid index, which TreeItem takes to mean that its place
    // no longer exists.
    QModelIndex IndexAt(int row) const {
        const auto& shown = Shown();
        return row >= 0 && row < static_cast<int>(shown.size()) ? QModelIndex(shown[static_cast<std::size_t>(row)])
                                                                 : QModelIndex();
    }
    // The index's own row() would not do, as it counts within the parent: the first child of an
    // open second top node has row() 0 but is shown row 2 if the first top node is closed. The
    // list is searched from the top, and a node under a closed ancestor gives -1.
    int RowOf(const QModelIndex& index) const {
        const auto& shown = Shown();
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (shown[i] == index) return static_cast<int>(i);
        return -1;
    }
    // A cell's row has a meaning only with the list it was numbered from. If the list alone were
    // dropped, an item handed out earlier would speak for another node under its old id.
    void Invalidate() {
        shownValid_ = false;
        cells_.Clear();
    }

    // QAccessibleInterface
    bool isValid() const override { return View() != nullptr; }
    QAccessibleInterface* parent() const override {
        return View()->parentWidget() ? QAccessible::queryAccessibleInterface(View()->parentWidget()) : nullptr;
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        auto* self = const_cast<TreeAccessible*>(this);
        if (index == 0) return cells_.Get(0, [&]() -> QAccessibleInterface* { return new TreeHeading(self); });
        return cells_.Get(index, [&]() -> QAccessibleInterface* { return new TreeItem(self, index - 1); });
    }
    // The heading is counted, so an empty tree still has one child.
    int childCount() const override { return static_cast<int>(Shown().size()) + 1; }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child || child->parent() != this) return -1;
        if (child->role() == QAccessible::ColumnHeader) return 0;
        if (const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface())
            return cell->rowIndex() + 1;
        return -1;
    }
    // The heading has no place on the screen and is never found here. A point below the last row
    // gives null.
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(QPoint(x, y)));
        const int row = index.isValid() ? RowOf(index) : -1;
        return row < 0 ? nullptr : child(row + 1);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return View()->accessibleName();
        if (t == QAccessible::Description) return View()->accessibleDescription();
        return QString();
    }
    QRect rect() const override { return GlobalRect(View(), View()->rect()); }
    QAccessible::Role role() const override { return QAccessible::Tree; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.focused = View()->hasFocus();
        state.invisible = !View()->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this) : nullptr;
    }

    // QAccessibleTableInterface: one column, a row per node shown.
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (column != 0 || row < 0 || row >= rowCount()) return nullptr;
        return child(row + 1);
    }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (int row : selectedRows()) cells << cellAt(row, 0);
        return cells;
    }
    QString columnDescription(int column) const override { return column == 0 ? View()->accessibleName() : QString(); }
    QString rowDescription(int) const override { return QString(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return static_cast<int>(Shown().size()); }
    QList<int> selectedColumns() const override { return {}; }
    // The selection model may hold a node that lies under a closed ancestor. It has no shown row,
    // so it is left out here, and selectedRowCount and selectedCells leave it out too.
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex& index : View()->selectionModel()->selectedRows()) {
            const int row = RowOf(index);
            if (row >= 0) rows << row;
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        const QModelIndex index = IndexAt(row);
        return index.isValid() && View()->selectionModel()->isSelected(index);
    }
    bool selectRow(int row) override {
        const QModelIndex index = IndexAt(row);
        if (!index.isValid()) return false;
        // Goes through the view's own SetSelected with the node behind the index, where the table
        // writes to the selection model directly.
        View()->SetSelected(TTreeNodes::NodeAt(index));
        return true;
    }
    bool selectColumn(int) override { return false; }
    // The platform's tree always keeps a selected node.
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Changed texts keep the cells, since an item reads its text when asked. Other changes may
    // move rows and drop everything.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) Invalidate();
    }

private:
    // The lambdas connected in the constructor hold a bare pointer to this interface, and the view
    // may outlive it. The object they are connected through must therefore be one that is
    // destroyed with the interface.
    std::unique_ptr<QObject> watch_;
    mutable CellCache cells_;
    // Persistent, so that the model keeps the entries up to date or makes them invalid if it
    // changes before the list is dropped.
    mutable std::vector<QPersistentModelIndex> shown_;
    mutable bool shownValid_ = false;
};

bool TreeHeading::isValid() const { return tree_->isValid(); }
QAccessibleInterface* TreeHeading::parent() const { return tree_; }
QString TreeHeading::text(QAccessible::Text t) const {
    return t == QAccessible::Name ? tree_->View()->accessibleName() : QString();
}

// Looked up anew for each question and never stored, so the item follows the list of shown rows
// and turns invalid once its row is past the end.
QModelIndex TreeItem::Index() const { return tree_->isValid() ? tree_->IndexAt(row_) : QModelIndex(); }
bool TreeItem::isValid() const { return Index().isValid(); }
QAccessibleInterface* TreeItem::parent() const { return tree_; }
QAccessibleInterface* TreeItem::table() const { return tree_; }

// Counts the node itself and then each parent up to null: a node without a parent gives 1, its
// child 2 and a null node 0.
int NodeLevel(const TTreeNode* node) {
    int level = 0;
    for (; node; node = node->GetParent()) ++level;
    return level;
}

QString TreeItem::text(QAccessible::Text t) const {
    const QModelIndex index = Index();
    if (!index.isValid()) return QString();
    if (t == QAccessible::Name) return index.data(Qt::DisplayRole).toString();
    // The level, counted from 1 for the top nodes, as the row's description, which a screen reader
    // speaks after its name. Orca takes a level only from node relations, which Qt's bridge does
    // not pass on, and a list of rows tells none.
    if (t == QAccessible::Description)
        return QString::fromUtf8(texts::kTreeLevel) + QString::number(NodeLevel(TTreeNodes::NodeAt(index)));
    return QString();
}
QRect TreeItem::rect() const {
    const QModelIndex index = Index();
    if (!index.isValid()) return QRect();
    return GlobalRect(tree_->View()->viewport(), tree_->View()->visualRect(index));
}
QAccessible::State TreeItem::state() const {
    QAccessible::State state;
    const QModelIndex index = Index();
    if (!index.isValid()) {
        state.invalid = true;
        return state;
    }
    const TTreeView* view = tree_->View();
    state.selectable = true;
    state.selected = isSelected();
    state.focusable = true;
    state.focused = view->hasFocus() && view->currentIndex() == index;
    // A node without children gets none of the three flags, so it is not announced as closed. For
    // the others, collapsed is set as the exact opposite of expanded.
    if (view->model()->hasChildren(index)) {
        state.expandable = true;
        state.expanded = view->isExpanded(index);
        state.collapsed = !state.expanded;
    }
    return state;
}
bool TreeItem::isSelected() const {
    const QModelIndex index = Index();
    return index.isValid() && tree_->View()->selectionModel()->isSelected(index);
}
// Only a node with children offers the toggle, in step with the expandable flag in state.
QStringList TreeItem::actionNames() const {
    const QModelIndex index = Index();
    if (!index.isValid() || !tree_->View()->model()->hasChildren(index)) return {};
    return {toggleAction()};
}
void TreeItem::doAction(const QString& actionName) {
    const QModelIndex index = Index();
    if (actionName != toggleAction() || !index.isValid()) return;
    TTreeView* view = tree_->View();
    // Must stay the last step. When the node opens or closes, the handler connected in the tree's
    // constructor clears the cells, which deletes this very item; nothing of it may be used after
    // the call.
    view->ToggleExpanded(index);
}

// ---- the splitter

// A container whose children a screen reader is told without the ones that are no use to it:
// the splitter's hidden handle before its first control, the status bar's size grip (a thing for
// the mouse alone). The splitter's are told in the order shown: tree, handle, table.
class ContainerAccessible : public QAccessibleWidget {
public:
    ContainerAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    // The one list that childCount, child and indexOfChild all work from, so their numbers agree.
    // It is built anew for each call and follows the widgets as they come and go.
    QList<QWidget*> Shown() const {
        QList<QWidget*> children;
        if (auto* splitter = qobject_cast<QSplitter*>(widget())) {
            for (int i = 0; i < splitter->count(); ++i) {
                // Handle i stands before control i. Two controls with handle 0 hidden therefore
                // give control 0, handle 1, control 1, three children in all.
                if (!splitter->handle(i)->isHidden()) children << splitter->handle(i);
                children << splitter->widget(i);
            }
            return children;
        }
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            // A child object that is no widget, such as a layout, fails the cast. A child that is
            // a window of its own belongs to the container by ownership only and is not shown
            // inside it.
            if (!child || child->isWindow() || qobject_cast<QSizeGrip*>(child)) continue;
            children << child;
        }
        return children;
    }
    // The status line's text, which it paints itself and no child holds.
    QString text(QAccessible::Text t) const override {
        if (auto* bar = qobject_cast<QStatusBar*>(widget()); bar && t == QAccessible::Description)
            return bar->currentMessage();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return static_cast<int>(Shown().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = Shown();
        return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children[index]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        // An interface without a widget behind it gives a null pointer here, which the list does
        // not contain, so the result is -1.
        return static_cast<int>(Shown().indexOf(qobject_cast<QWidget*>(child->object())));
    }
};

// Qt calls this with the object's own class name first and then with those of its base classes
// until some factory answers. Comparing the name with the object's own lets the first three cases
// answer at that first step. Null leaves the object to the other factories, Qt's own among them.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
    if (auto* list = qobject_cast<TListView*>(object); list && className == QLatin1String(list->metaObject()->className()))
        return new TableAccessible(list);
    if (auto* tree = qobject_cast<TTreeView*>(object); tree && className == QLatin1String(tree->metaObject()->className()))
        return new TreeAccessible(tree);
    if (auto* splitter = qobject_cast<TSplitter*>(object);
        splitter && className == QLatin1String(splitter->metaObject()->className()))
        return new ContainerAccessible(splitter, QAccessible::Splitter);
    if (auto* bar = qobject_cast<QStatusBar*>(object); bar && className == QLatin1String("QStatusBar"))
        return new ContainerAccessible(bar, QAccessible::StatusBar);
    // The parent is checked so that only the handles of a TSplitter get this name; one belonging
    // to any other splitter falls through to null.
    if (auto* handle = qobject_cast<QSplitterHandle*>(object);
        handle && qobject_cast<TSplitter*>(handle->parentWidget()) && className == QLatin1String("QSplitterHandle")) {
        // The handle between the tree and the table: a separator, named after what it divides.
        auto* face = new QAccessibleWidget(handle, QAccessible::Separator, QString::fromUtf8(texts::kSplitterName));
        return face;
    }
    return nullptr;
}

}  // namespace

// Without an active accessibility client nothing is queued. The view is also the timer's context
// object, so if it is destroyed before the timer fires, the queued call is dropped and its
// captured pointer is not used.
void TellFocusedCellSoon(QAbstractItemView* view) {
    if (!QAccessible::isActive()) return;
    // Queued: the view's own focus is told after its focus-in event, and would take the place of
    // the cell's.
    QTimer::singleShot(0, view, [view] {
        // The current index and the focus are read when the queued call runs, not when it was
        // asked for: by then the focus may have left the view, and nothing must be told.
        const QModelIndex current = view->currentIndex();
        if (!view->hasFocus() || !current.isValid()) return;
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(view);
        QAccessibleInterface* cell = nullptr;
        // A table cell is found by the index's own row and column, a tree's only through RowOf,
        // since the index counts its row within its parent. A node that is not shown gives -1, for
        // which cellAt returns null, and a view with some other interface gives no cell either.
        if (auto* table = dynamic_cast<TableAccessible*>(face)) cell = table->cellAt(current.row(), current.column());
        else if (auto* tree = dynamic_cast<TreeAccessible*>(face)) cell = tree->cellAt(tree->RowOf(current), 0);
        if (!cell) return;
        QAccessibleEvent focus(cell, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    });
}

// Can be called any number of times; after the first call the flag makes it do nothing, so a hook
// set later by other code is not replaced.
void InstallAccessibleViews() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(Factory);
    SetViewFocusHook(TellFocusedCellSoon);
}

// Hands owner back untouched, null included, so the call can stand inside an expression, for
// example around the parent passed to a constructor. The factory is then installed before the
// widget being constructed, and the views inside it, exist.
QWidget* WithAccessibleViews(QWidget* owner) {
    InstallAccessibleViews();
    return owner;
}

}  // namespace tavrel
