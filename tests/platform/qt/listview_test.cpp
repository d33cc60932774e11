// The list view stand-in: columns, rows and their texts, the selection walk, the sorts, the
// heading click and double click, and rows that arrive while the event loop runs; the selection
// of both item views showing only with the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

#include "platform/qt/application.h"
#include "platform/qt/listview.h"
#include "platform/qt/treeview.h"
#include "platform/text/encoding.h"
#include "tests/support/table.h"

namespace tavrel {
namespace {

using testing::ColumnTexts;
using testing::DataOrder;
using testing::FillRows;
using testing::LocaleScope;

void AddColumns(TListView& view) {
    view.Columns()->Add(QStringLiteral("アルバム名"), 120, taLeftJustify);
    view.Columns()->Add(QStringLiteral("№"), 25, taRightJustify);
    view.Columns()->Add(QStringLiteral("トラック名"), 90, taCenter);
}

void SelectRows(TListView& view, std::initializer_list<int> rows) {
    view.selectionModel()->clearSelection();
    for (int row : rows)
        view.selectionModel()->select(view.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::vector<long> SelectedData(const TListView& view) {
    std::vector<long> data;
    for (TListItem* item = view.Selected(); item; item = view.GetNextSelected(item)) data.push_back(long(item->Data()));
    return data;
}

// Waits, handling events, until the frame in which rows were appended has certainly ended (a
// frame is 100 ms).
void LetFramePass() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 250) {
        ProcessMessages();
        QTest::qWait(5);
    }
}

TEST(ListView, ColumnsHaveCaptionWidthAndAlignment) {
    TListView view;
    AddColumns(view);
    ASSERT_EQ(view.Columns()->Count(), 3);
    const QString captions[] = {QStringLiteral("アルバム名"), QStringLiteral("№"), QStringLiteral("トラック名")};
    const int widths[] = {120, 25, 90};
    const TAlignment alignments[] = {taLeftJustify, taRightJustify, taCenter};
    for (int i = 0; i < 3; ++i) {
        TListColumn* column = view.Columns()->Item(i);
        EXPECT_EQ(column->Index(), i);
        EXPECT_EQ(column->Caption(), captions[i]);
        EXPECT_EQ(column->Width(), widths[i]);
        EXPECT_EQ(column->Alignment(), alignments[i]);
        EXPECT_EQ(view.model()->headerData(i, Qt::Horizontal).toString(), captions[i]);
    }
    view.Columns()->Item(1)->SetWidth(40);
    EXPECT_EQ(view.header()->sectionSize(1), 40);
    view.header()->resizeSection(2, 77);  // a user's drag is the column's width too
    EXPECT_EQ(view.Columns()->Item(2)->Width(), 77);
    view.resize(600, 200);
    view.show();
    ProcessMessages();
    EXPECT_EQ(view.Columns()->Item(2)->Width(), 77);  // the last column does not stretch
    EXPECT_THROW(view.Columns()->Item(3), Exception);
    EXPECT_THROW(view.Columns()->Item(-1), Exception);

    FillRows(view, {{"a", "1", "t"}});
    const auto alignment = [&](int column) {
        return view.model()->data(view.model()->index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>() &
               Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(alignment(0), Qt::AlignLeft);
    EXPECT_EQ(alignment(1), Qt::AlignRight);
    EXPECT_EQ(alignment(2), Qt::AlignHCenter);
}

TEST(ListView, RowsDecodeTheirTextsOnceAndKeepTheirData) {
    TListView view;
    AddColumns(view);
    TListItem* item = view.Items()->Add();
    EXPECT_EQ(item->CaptionText(), QString());
    EXPECT_EQ(item->SubItemCount(), 0);
    EXPECT_EQ(item->Index(), 0);
    EXPECT_THROW(item->SubItemText(0), Exception);

    item->SetCaption("\x83\x5C\x83\x93\x83\x4F", TextEncoding::Cp932);  // code page 932: ソング
    item->AddSubItem("12", TextEncoding::Cp932);
    item->AddSubItem(NativeText("名前.mp3"), TextEncoding::Native);  // the system's bytes for names
    item->AddSubItem("\x81", TextEncoding::Cp932);  // a lone lead byte does not decode
    item->SetData(42);
    EXPECT_EQ(item->CaptionText(), QStringLiteral("ソング"));
    EXPECT_EQ(item->SubItemCount(), 3);
    EXPECT_EQ(item->SubItemText(0), QStringLiteral("12"));
    EXPECT_EQ(item->SubItemText(1), QStringLiteral("名前.mp3"));
    EXPECT_EQ(item->SubItemText(2), QStringLiteral("\uFFFD"));
    EXPECT_EQ(item->Data(), 42);
    for (int bad : {-1, 3}) EXPECT_THROW(item->SubItemText(bad), Exception) << bad;

    // The view shows the caption and sub-items in their columns; a fourth text has no column.
    EXPECT_EQ(view.model()->data(view.model()->index(0, 0)).toString(), QStringLiteral("ソング"));
    EXPECT_EQ(view.model()->data(view.model()->index(0, 2)).toString(), QStringLiteral("名前.mp3"));
    TListItem* second = view.Items()->Add();
    EXPECT_EQ(second->Index(), 1);
    EXPECT_EQ(view.model()->data(view.model()->index(1, 2)).toString(), QString());
    EXPECT_EQ(view.Items()->Item(1), second);
    EXPECT_THROW(view.Items()->Item(2), Exception);

    view.Items()->Clear();
    EXPECT_EQ(view.Items()->Count(), 0);
    EXPECT_EQ(view.model()->rowCount(), 0);
}

TEST(ListView, SelectionIsWalkedInRowOrderAndFollowsTheRowsWhenSorted) {
    TListView view;
    AddColumns(view);
    FillRows(view, {{"d"}, {"b"}, {"e"}, {"a"}, {"c"}});
    EXPECT_EQ(view.Selected(), nullptr);
    SelectRows(view, {4, 1, 3});
    EXPECT_EQ(SelectedData(view), (std::vector<long>{1, 3, 4}));
    EXPECT_TRUE(view.Items()->Item(3)->Selected());
    EXPECT_FALSE(view.Items()->Item(2)->Selected());

    ASSERT_TRUE(view.AlphaSort());
    EXPECT_EQ(ColumnTexts(view, 0), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // Rows a, b and c were the selected ones and still are, now in rows 0, 1, 2.
    EXPECT_EQ(SelectedData(view), (std::vector<long>{3, 1, 4}));
    EXPECT_EQ(view.Items()->Item(0)->Index(), 0);
    EXPECT_EQ(view.Items()->Item(4)->Data(), 2);

    view.selectAll();
    EXPECT_EQ(SelectedData(view).size(), 5u);
    view.Items()->Clear();
    EXPECT_EQ(view.Selected(), nullptr);
}

int CompareSecondColumnThenCount(TListItem* a, TListItem* b, std::int32_t key) {
    static int calls = 0;
    if (key == 99 && ++calls > 4) throw std::runtime_error("stop");
    const int x = a->SubItemText(0).toInt(), y = b->SubItemText(0).toInt();
    return (key < 0 ? -1 : 1) * ((x > y) - (x < y));
}

TEST(ListView, CustomSortUsesTheRoutineAndKeepsEveryRowWhenItThrows) {
    TListView view;
    AddColumns(view);
    FillRows(view, {{"r0", "5"}, {"r1", "3"}, {"r2", "9"}, {"r3", "3"}, {"r4", "1"}, {"r5", "7"}});
    SelectRows(view, {2});
    ASSERT_TRUE(view.CustomSort(CompareSecondColumnThenCount, 1));
    EXPECT_EQ(DataOrder(view), (std::vector<long>{4, 1, 3, 0, 5, 2}));  // equal rows keep their order
    ASSERT_TRUE(view.CustomSort(CompareSecondColumnThenCount, -1));
    EXPECT_EQ(DataOrder(view), (std::vector<long>{2, 5, 0, 1, 3, 4}));
    EXPECT_EQ(SelectedData(view), (std::vector<long>{2}));

    EXPECT_THROW(view.CustomSort(CompareSecondColumnThenCount, 99), std::runtime_error);
    EXPECT_EQ(DataOrder(view), (std::vector<long>{2, 5, 0, 1, 3, 4}));
    EXPECT_EQ(SelectedData(view), (std::vector<long>{2}));
}

TEST(ListView, AlphaSortIsCaseSensitiveInTheUserLocale) {
    TListView view;
    AddColumns(view);
    FillRows(view, {{"b"}, {"B"}, {""}, {"a"}, {"A"}, {"ア"}, {"あ"}});
    {
        // No locale: texts compare by code units, capitals first.
        LocaleScope c(QLocale::c());
        view.AlphaSort();
        EXPECT_EQ(ColumnTexts(view, 0), (std::vector<std::string>{"", "A", "B", "a", "b", "あ", "ア"}));
    }
    {
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        LocaleScope english(locale);
        view.AlphaSort();
        // Hiragana and katakana come in the order the system's collation gives them (hiragana
        // first with ICU here, katakana first with Wine's).
        const bool hiraganaFirst = QCollator(locale).compare(QStringLiteral("あ"), QStringLiteral("ア")) < 0;
        EXPECT_EQ(ColumnTexts(view, 0), (std::vector<std::string>{"", "a", "A", "b", "B", hiraganaFirst ? "あ" : "ア",
                                                                  hiraganaFirst ? "ア" : "あ"}));
    }
}

TEST(ListView, AlphaSortGivesHyphensAndApostrophesTheLeastWeight) {
    // Letter case outweighs them; then a text without a further mark comes first, a mark that
    // stands earlier weighs more, and at the same place the apostrophe less than the hyphen.
    const std::vector<std::string> ascending = {"", "'", "-", "--", "abc", "abc-", "ab-c", "a-bc", "a-b-c",
                                                "a--bc", "coop", "co'op", "co-op", "Coop", "Co-op"};
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Japanese, QLocale::Japan)}) {
        LocaleScope scope(locale);
        TListView view;
        AddColumns(view);
        for (auto it = ascending.rbegin(); it != ascending.rend(); ++it) FillRows(view, {{*it}});
        view.AlphaSort();
        EXPECT_EQ(ColumnTexts(view, 0), ascending) << locale.name().toStdString();
    }
}

TEST(ListView, AlphaSortTellsApartEveryCaseWidthAndKanaType) {
    // Each form twice, interleaved: the sort gathers each form in one run, in the order it came.
    const std::vector<std::string> forms = {"a", "A", "ａ", "Ａ", "あ", "ア", "ｱ"};
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Japanese, QLocale::Japan)}) {
        LocaleScope scope(locale);
        TListView view;
        AddColumns(view);
        for (int round = 0; round < 2; ++round)
            for (const std::string& form : forms) FillRows(view, {{form}});
        view.AlphaSort();
        const std::vector<long> data = DataOrder(view);
        for (std::size_t row = 0; row < data.size(); row += 2)
            EXPECT_EQ(data[row + 1], data[row] + long(forms.size())) << locale.name().toStdString() << " row " << row;
    }
}

TEST(ListView, HeadingClickCallsColClickWhichRaisesColumnClick) {
    TListView view;
    AddColumns(view);
    view.resize(400, 200);
    view.show();
    ProcessMessages();
    QSignalSpy columnClicks(&view, &TListView::ColumnClick);
    QSignalSpy doubleClicks(&view, &TListView::DblClick);

    QHeaderView* header = view.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(2) + 5, 5));
    ProcessMessages();
    ASSERT_EQ(columnClicks.count(), 1);
    EXPECT_EQ(columnClicks.at(0).at(0).value<TListColumn*>(), view.Columns()->Item(2));

    FillRows(view, {{"a"}, {"b"}});
    LetFramePass();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(view.model()->index(1, 0)).center());
    EXPECT_EQ(doubleClicks.count(), 1);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, QPoint(10, 190));  // below the rows
    EXPECT_EQ(doubleClicks.count(), 2);
    // Only the left button's double click is one.
    for (Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        QTest::mouseDClick(view.viewport(), other, {}, view.visualRect(view.model()->index(0, 0)).center());
        EXPECT_EQ(doubleClicks.count(), 2) << other;
    }
}

TEST(ListView, RowsAppendedWhileEventsRunShowAtOnceAndAllAfterTheFrame) {
    TListView view;
    AddColumns(view);
    view.resize(400, 300);
    view.show();
    ProcessMessages();

    FillRows(view, {{"first"}});
    ProcessMessages();
    EXPECT_TRUE(view.updatesEnabled());
    EXPECT_FALSE(view.visualRect(view.model()->index(0, 0)).isEmpty());  // laid out at once

    // A listing's pace: one row, then the pending events, many times in a row.
    for (int i = 1; i < 3000; ++i) {
        FillRows(view, {{"row " + std::to_string(i), std::to_string(i)}});
        ProcessMessages();
    }
    LetFramePass();
    EXPECT_TRUE(view.updatesEnabled());
    const QModelIndex last = view.model()->index(2999, 1);
    view.scrollTo(last);
    const QRect rect = view.visualRect(last);
    ASSERT_FALSE(rect.isEmpty());
    EXPECT_EQ(view.indexAt(rect.center()), last);
    EXPECT_EQ(view.model()->data(last).toString(), QStringLiteral("2999"));

    view.Items()->Item(2999)->SetCaption("changed", TextEncoding::Cp932);
    EXPECT_EQ(view.model()->data(view.model()->index(2999, 0)).toString(), QStringLiteral("changed"));
    view.selectAll();
    EXPECT_EQ(SelectedData(view).size(), 3000u);

    // The batching skips the tree's own handling of an appended row and leaves a changed row that
    // is not laid out to the relayout: the keys, which walk the tree's laid-out rows, reach every
    // row once the frame is over.
    view.setFocus();
    view.setCurrentIndex(view.model()->index(0, 0));
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.currentIndex().row(), 2999);
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(view.currentIndex().row(), 0);

    // Two rows in a row, no event between: the second is held, and its change with it.
    FillRows(view, {{"late 1"}});
    FillRows(view, {{"late 2"}});
    EXPECT_TRUE(view.visualRect(view.model()->index(3001, 0)).isEmpty());  // not laid out yet
    view.Items()->Item(3001)->SetCaption("late 2 changed", TextEncoding::Cp932);
    LetFramePass();
    EXPECT_TRUE(view.updatesEnabled());
    const QModelIndex held = view.model()->index(3001, 0);
    view.scrollTo(held);
    ASSERT_FALSE(view.visualRect(held).isEmpty());
    EXPECT_EQ(view.indexAt(view.visualRect(held).center()), held);
    QTest::keyClick(&view, Qt::Key_End);
    EXPECT_EQ(view.currentIndex().row(), 3001);
    EXPECT_EQ(view.model()->data(held).toString(), QStringLiteral("late 2 changed"));
}

// Waits, handling events, until the view has laid out its last row, then lets it paint.
void WaitUntilLaidOut(TListView& view) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.visualRect(view.model()->index(view.Items()->Count() - 1, 0)).isEmpty(); }, 10000));
    ProcessMessages();
}

// What the window system shows of a view: its backing store's pixels, as painted so far.
QImage OnScreen(QWidget& view) {
    ProcessMessages();
    return view.screen()->grabWindow(view.winId()).toImage();
}

// Counts the paints a widget gets and the area they cover.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            painted += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// A table filled a row at a time with the events running between (a listing's pace) shows, after
// each frame, exactly what the same rows laid out and painted at once show: the rows in sight,
// the scroll bar's size and place, with the user's scrolling during the filling. A frame paints
// only the rows it brings into sight: rows below a full viewport leave the rows shown untouched.
TEST(ListView, RowsAppendedWhileEventsRunLookAsIfLaidOutAtOnce) {
    TListView filling, reference;
    for (TListView* view : {&filling, &reference}) {
        AddColumns(*view);
        view->resize(400, 300);
        view->show();
    }
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&filling));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&reference));
    const auto rowCells = [](int i) {
        return std::vector<std::string>{"row " + std::to_string(i), std::to_string(i % 30 + 1), "曲 " + std::to_string(i)};
    };
    // Filled to each count in turn; at 'scroll' the user takes the scroll bar to its end.
    struct Step {
        int rows;
        bool scrollToEnd;
    };
    const Step steps[] = {{1, false}, {4, false}, {11, false}, {40, false}, {300, false}, {301, true}, {900, false}};
    int filled = 0;
    for (const Step& step : steps) {
        for (; filled < step.rows; ++filled) {
            FillRows(filling, {rowCells(filled)});
            ProcessMessages();
        }
        FillRows(reference, [&] {
            std::vector<std::vector<std::string>> rows;
            for (int i = reference.Items()->Count(); i < step.rows; ++i) rows.push_back(rowCells(i));
            return rows;
        }());
        WaitUntilLaidOut(filling);
        reference.doItemsLayout();
        if (step.scrollToEnd) filling.verticalScrollBar()->setValue(filling.verticalScrollBar()->maximum());
        reference.verticalScrollBar()->setValue(filling.verticalScrollBar()->value());
        SCOPED_TRACE(step.rows);
        EXPECT_EQ(filling.verticalScrollBar()->maximum(), reference.verticalScrollBar()->maximum());
        EXPECT_EQ(filling.verticalScrollBar()->pageStep(), reference.verticalScrollBar()->pageStep());
        EXPECT_EQ(filling.verticalScrollBar()->value(), reference.verticalScrollBar()->value());
        const QImage shown = OnScreen(filling);
        ASSERT_FALSE(shown.isNull());
        EXPECT_TRUE(shown == OnScreen(reference));
    }

    // The viewport is full and the last row far below it: a frame's rows are out of sight.
    PaintWatch viewport(filling.viewport());
    filling.verticalScrollBar()->setValue(0);
    ProcessMessages();
    viewport.paints = 0;
    const int maximum = filling.verticalScrollBar()->maximum();
    for (int i = 0; i < 50; ++i, ++filled) {
        FillRows(filling, {rowCells(filled)});
        ProcessMessages();
    }
    WaitUntilLaidOut(filling);
    EXPECT_EQ(viewport.paints, 0);
    EXPECT_EQ(filling.verticalScrollBar()->maximum(), maximum + 50);

    // A table whose rows end within its viewport: only the part below them is painted.
    filling.Items()->Clear();
    FillRows(filling, {rowCells(0), rowCells(1)});
    WaitUntilLaidOut(filling);
    const int below = filling.visualRect(filling.model()->index(1, 0)).bottom();
    viewport.paints = 0;
    viewport.painted = QRegion();
    for (int i = 2; i < 5; ++i) {
        FillRows(filling, {rowCells(i)});
        ProcessMessages();
    }
    WaitUntilLaidOut(filling);
    EXPECT_GE(viewport.paints, 1);
    EXPECT_GT(viewport.painted.boundingRect().top(), below);
    EXPECT_FALSE(filling.visualRect(filling.model()->index(4, 0)).isEmpty());
}

TEST(ItemViews, SelectionShowsOnlyWhileTheViewHasTheFocus) {
    TListView list;
    TTreeView tree;
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{&list, &tree}) {
        const QPalette shown = QApplication::palette(view);
        ASSERT_NE(shown.color(QPalette::Highlight), shown.color(QPalette::Base));
        const auto focus = [view](QEvent::Type type, Qt::FocusReason reason) {
            QFocusEvent event(type, reason);
            QApplication::sendEvent(view, &event);
        };
        const auto hidden = [view] {
            const QPalette p = view->palette();
            return p.color(QPalette::Active, QPalette::Highlight) == p.color(QPalette::Active, QPalette::Base) &&
                   p.color(QPalette::Inactive, QPalette::Highlight) == p.color(QPalette::Inactive, QPalette::Base) &&
                   p.color(QPalette::Active, QPalette::HighlightedText) == p.color(QPalette::Active, QPalette::Text);
        };

        EXPECT_TRUE(hidden()) << "without the focus from the start";
        focus(QEvent::FocusIn, Qt::MouseFocusReason);
        EXPECT_FALSE(hidden());
        EXPECT_EQ(view->palette().color(QPalette::Highlight), shown.color(QPalette::Highlight));
        focus(QEvent::FocusOut, Qt::PopupFocusReason);  // a menu opened over it
        EXPECT_FALSE(hidden());
        focus(QEvent::FocusOut, Qt::TabFocusReason);
        EXPECT_TRUE(hidden());
        focus(QEvent::FocusIn, Qt::TabFocusReason);
        EXPECT_FALSE(hidden());
        focus(QEvent::FocusOut, Qt::ActiveWindowFocusReason);  // another window came to the front
        EXPECT_TRUE(hidden());
    }
}

}  // namespace
}  // namespace tavrel
