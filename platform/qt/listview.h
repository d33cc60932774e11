// The list view the sortable table is written against: a report view with columns, rows of
// texts decoded once when they are set, item data, a multi-row selection walked in row order, a
// custom sort through a compare routine and a key, and the default sort by caption.
#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QString>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/qt/textcollation.h"
#include "platform/qt/widgettext.h"

namespace tavrel {

class TListItems;
class TListView;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };


// One row. Owned by the table; its address identifies it until the rows are cleared.
class TListItem {
public:
    TListItem(const TListItem&) = delete;
    TListItem& operator=(const TListItem&) = delete;

    QString CaptionText() const { return caption_; }
    // Throws tavrel::Exception (a list-index error) when `index` is out of range.
    QString SubItemText(int index) const;
    int SubItemCount() const { return static_cast<int>(subItems_.size()); }

    // The caption's and sub-items' bytes, shown as `encoding` decodes them: the caller says what
    // its bytes are (a tag's code page 932, a file name's native encoding).
    void SetCaption(std::string_view bytes, TextEncoding encoding);
    // Appends a sub-item: sub-item k shows in column k+1.
    void AddSubItem(std::string_view bytes, TextEncoding encoding);

    void SetData(std::intptr_t data) { data_ = data; }
    std::intptr_t Data() const { return data_; }

    bool Selected() const;
    // The row the item stands in now.
    int Index() const { return row_; }

    // The text of a column: the caption for 0, sub-item column-1 after it. Throws the list-index
    // error for a sub-item the row does not have.
    const QString& ColumnText(int column) const;

private:
    friend class TListItems;
    TListItem(TListItems* owner, int row) : owner_(owner), row_(row) {}

    TListItems* owner_;
    int row_;
    std::intptr_t data_ = 0;
    QString caption_;
    std::vector<QString> subItems_;
};

class TListColumn {
public:
    int Index() const { return index_; }
    QString Caption() const { return caption_; }
    // The width of the column's header section, in pixels.
    int Width() const;
    void SetWidth(int width);
    TAlignment Alignment() const { return alignment_; }

private:
    friend class TListColumns;
    TListColumn(TListView* view, int index, QString caption, TAlignment alignment)
        : view_(view), index_(index), caption_(std::move(caption)), alignment_(alignment) {}

    TListView* view_;
    int index_;
    QString caption_;
    TAlignment alignment_;
};

class TListColumns {
public:
    explicit TListColumns(TListView* view) : view_(view) {}
    TListColumns(const TListColumns&) = delete;
    TListColumns& operator=(const TListColumns&) = delete;

    TListColumn* Add(const QString& caption, int width, TAlignment alignment = taLeftJustify);
    int Count() const { return static_cast<int>(columns_.size()); }
    // Throws tavrel::Exception (a list-index error) when the index is out of range.
    TListColumn* Item(int index) const;

private:
    TListView* view_;
    std::vector<std::unique_ptr<TListColumn>> columns_;
};

// The rows, which are also the model the view shows. It knows the view's columns and which rows
// are selected, never the view itself.
class TListItems : public QAbstractTableModel {
    Q_OBJECT

public:
    TListItems(QObject* parent, const TListColumns* columns);
    ~TListItems() override;

    // Removes every row. Item pointers held from before are invalid afterwards.
    void Clear();
    // Appends a row with an empty caption and no sub-items; it shows at once.
    TListItem* Add();
    int Count() const { return static_cast<int>(rows_.size()); }
    // Throws tavrel::Exception (a list-index error) when the row is out of range.
    TListItem* Item(int row) const;
    // The selection the rows' Selected() reads, set by the view that shows them.
    void SetSelection(const QItemSelectionModel* selection) { selection_ = selection; }

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    friend class TListItem;
    friend class TListColumns;
    friend class TListView;
    void Reorder(const std::vector<int>& order);
    void CellChanged(const TListItem* item, int column);
    QVariant Alignment(int column) const;

    const TListColumns* columns_;
    const QItemSelectionModel* selection_ = nullptr;
    std::vector<std::unique_ptr<TListItem>> rows_;
};

// The platform's compare routine: negative puts the first row first, positive after the second.
using TLVCompare = int (*)(TListItem* item1, TListItem* item2, std::int32_t key);

class TListView : public QTreeView {
    Q_OBJECT

public:
    explicit TListView(QWidget* owner = nullptr);
    ~TListView() override;

    TListColumns* Columns() const { return columns_.get(); }
    TListItems* Items() const { return items_; }

    // The first selected row in the current row order, or nullptr.
    TListItem* Selected() const;
    // The next selected row after `after` in row order, or nullptr.
    TListItem* GetNextSelected(TListItem* after) const;

    // Sorts every row with `compare` and `key`. An exception thrown by `compare` leaves every row in
    // the table exactly once (in the order they had) and goes on to the caller.
    bool CustomSort(TLVCompare compare, std::int32_t key);
    // Sorts every row ascending by caption: the user's locale collation, letter case counting.
    bool AlphaSort();

    // A click on a column heading (called from the event loop right after the click). The base
    // raises ColumnClick.
    virtual void ColClick(TListColumn* column);

protected:
    // Puts the rows in a new order: row i receives the row that stood at `order[i]`. Selection and
    // current row follow their rows. `order` must be a permutation of the rows.
    void ApplyRowOrder(const std::vector<int>& order);

    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Left and Right move the focus from cell to cell within its row, the selection staying as it
    // is; past the first or the last column they scroll sideways as before. Ctrl+S sorts by the
    // focused cell's column, as a click on its heading does.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

public:
    // Rows appended while the event loop runs between them are laid out and painted once per frame
    // (listviewbatching.cpp, with what it relies on in Qt).
    void doItemsLayout() override;
    void reset() override;

protected:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;

signals:
    void ColumnClick(tavrel::TListColumn* column);
    void DblClick();

private:
    void HeadingClicked(int section);
    void StartRowBatching();
    void FrameEnded();
    // Lays out the rows appended since the last layout, the others as they are, and draws what
    // of them can be seen. False where the tree's own layout is needed (listviewbatching.cpp).
    bool LayOutAppendedRows();

    std::unique_ptr<TListColumns> columns_;
    TListItems* items_;
    // While rows arrive one by one with the event loop running between them (a folder listing),
    // the first row shows at once and the rest are laid out and painted at the end of the frame:
    // otherwise every pass of the loop would lay out and repaint the whole table. A frame lays
    // out only the rows it adds and draws only those that can be seen.
    QTimer frameTimer_;
    bool rowsHeld_ = false;  // rows were appended in this frame and wait for its end
    int laidOutRows_ = 0;  // rows the view's last layout included
};

}  // namespace tavrel
