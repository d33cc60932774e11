// The sortable table: column clicks, their directions, the two compare routines, StrToInt, and
// errors that reach the application's error box.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <climits>
#include <cstdlib>
#include <memory>
#include <random>

#include "filelist/listviewex.h"
#include "platform/qt/application.h"
#include "platform/qt/textcollation.h"
#include "platform/qtdialogs/dialoghost.h"
#include "platform/text/encoding.h"
#include "platform/text/text.h"
#include "tests/support/modelchecker.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/table.h"
#include "tests/support/waituntil.h"

namespace tavrel {
namespace {

using testing::ColumnTexts;
using testing::DataOrder;
using testing::FillRows;
using testing::LocaleScope;
using testing::ModelChecker;
using Texts = std::vector<std::string>;

// The window's five columns: only "№" is right-aligned.
void AddColumns(TListView& view) {
    view.Columns()->Add(QStringLiteral("アルバム名"), 120, taLeftJustify);
    view.Columns()->Add(QStringLiteral("№"), 25, taRightJustify);
    view.Columns()->Add(QStringLiteral("トラック名"), 120, taLeftJustify);
    view.Columns()->Add(QStringLiteral("アーティスト名"), 120, taCenter);
    view.Columns()->Add(QStringLiteral("コメント"), 120, taLeftJustify);
}

void Click(TListViewEx& view, int column) { view.ColClick(view.Columns()->Item(column)); }

// The column rules written as the class library's compare routines, pair by pair, for the list
// view's CustomSort: the reference the table's own sort (which makes each row's key once) is held
// to. `key`'s magnitude is the column index plus one (1 the caption), its sign the direction.
int KeyColumn(std::int32_t key) { return (key < 0 ? -key : key) - 1; }
int KeyDirection(std::int32_t key) { return key < 0 ? -1 : +1; }

int ReferenceTextSort(TListItem* item1, TListItem* item2, std::int32_t key) {
    // Made again when the test sets another locale.
    static std::unique_ptr<TextCollation> collation;
    if (!collation || collation->Locale() != QLocale())
        collation = std::make_unique<TextCollation>(Qt::CaseInsensitive, QLocale());
    const QString& a = item1->ColumnText(KeyColumn(key));
    const QString& b = item2->ColumnText(KeyColumn(key));
    return KeyDirection(key) * collation->Compare(a, b);
}

int ReferenceNumericSort(TListItem* item1, TListItem* item2, std::int32_t key) {
    const QString& a = item1->ColumnText(KeyColumn(key));
    const QString& b = item2->ColumnText(KeyColumn(key));
    const int direction = KeyDirection(key);
    // Emptiness decides before anything is converted: an empty text after every number.
    if (a.isEmpty() || b.isEmpty()) return a.isEmpty() == b.isEmpty() ? 0 : a.isEmpty() ? direction : -direction;
    const std::int32_t x = StrToInt(a), y = StrToInt(b);
    return direction * ((x > y) - (x < y));
}

TEST(ListViewEx, NumberColumnSortsEmptyCellsAfterEveryNumberAndAlternates) {
    TListViewEx view;
    AddColumns(view);
    FillRows(view, {{"a", "10"}, {"b", "2"}, {"c", ""}, {"d", "1"}});
    Click(view, 1);
    EXPECT_EQ(ColumnTexts(view, 1), (Texts{"1", "2", "10", ""}));
    Click(view, 1);
    EXPECT_EQ(ColumnTexts(view, 1), (Texts{"", "10", "2", "1"}));
    Click(view, 1);
    EXPECT_EQ(ColumnTexts(view, 1), (Texts{"1", "2", "10", ""}));
    // Each row keeps its item data.
    EXPECT_EQ(DataOrder(view), (std::vector<long>{3, 1, 0, 2}));
}

TEST(ListViewEx, NumbersCompareTrulyOverTheWholeRange) {
    TListViewEx view;
    AddColumns(view);
    FillRows(view, {{"", "2147483647"}, {"", ""}, {"", "-2147483648"}, {"", "0"}, {"", "-7"}, {"", ""}, {"", "+5"}});
    Click(view, 1);
    EXPECT_EQ(ColumnTexts(view, 1), (Texts{"-2147483648", "-7", "0", "+5", "2147483647", "", ""}));
    EXPECT_EQ(DataOrder(view).back(), 5);  // two empty cells are equal: they keep their order
    Click(view, 1);
    EXPECT_EQ(ColumnTexts(view, 1), (Texts{"", "", "2147483647", "+5", "0", "-7", "-2147483648"}));
}

TEST(ListViewEx, TextColumnsIgnoreCaseAndPutEmptyTextsFirst) {
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Japanese, QLocale::Japan)}) {
        LocaleScope scope(locale);
        TListViewEx fresh;
        AddColumns(fresh);
        FillRows(fresh, {{"abc"}, {"b"}, {"ABC"}, {""}, {"Abc"}, {"a"}});
        Click(fresh, 0);
        // Texts differing only in case are equal and keep their order.
        EXPECT_EQ(ColumnTexts(fresh, 0), (Texts{"", "a", "abc", "ABC", "Abc", "b"})) << locale.name().toStdString();
        Click(fresh, 0);
        EXPECT_EQ(ColumnTexts(fresh, 0), (Texts{"b", "abc", "ABC", "Abc", "a", ""})) << locale.name().toStdString();
    }
}

TEST(ListViewEx, TextColumnsIgnoreCaseOnlyWidthAndKanaTypeCount) {
    // Each form twice, interleaved. Forms that differ in case alone are one text; width and kana
    // type make different texts, which a sort never mixes. Equal texts keep their order.
    const std::vector<std::vector<std::string>> texts = {{"a", "A"}, {"ａ", "Ａ"}, {"あ"}, {"ア"}, {"ｱ"}, {"か"}, {"カ"}};
    std::vector<std::vector<std::string>> rows;
    std::vector<int> textOf;
    for (int round = 0; round < 2; ++round)
        for (std::size_t t = 0; t < texts.size(); ++t)
            for (const std::string& form : texts[t]) {
                rows.push_back({form});
                textOf.push_back(int(t));
            }
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Japanese, QLocale::Japan)}) {
        LocaleScope scope(locale);
        TListViewEx view;
        AddColumns(view);
        FillRows(view, rows);
        for (int click = 0; click < 2; ++click) {
            Click(view, 0);
            const std::vector<long> data = DataOrder(view);
            std::vector<int> runs;  // the texts in the order their runs come
            for (std::size_t row = 0; row < data.size(); ++row) {
                const int text = textOf[std::size_t(data[row])];
                if (runs.empty() || runs.back() != text) runs.push_back(text);
                else EXPECT_LT(data[row - 1], data[row]) << "equal texts keep their order";
            }
            EXPECT_EQ(runs.size(), texts.size()) << locale.name().toStdString() << " click " << click;
        }
    }
}

TEST(ListViewEx, TextColumnsAreTheWordSortWhereHyphensAndApostrophesWeighLeast) {
    // A word stands with its hyphenated forms, the plain one first ("dona" before "don't", which
    // follows "dont"). Other punctuation keeps its weight and sorts before digits and letters: the
    // full stop, and the curly apostrophe, which is not the word sort's apostrophe.
    const Texts ascending = {"co.op", "co1op", "coa",  "Coop", "co'op", "co-op",
                             "co－op", "cop",   "don’t", "dona", "dont",  "don't"};
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::Japanese, QLocale::Japan)}) {
        LocaleScope scope(locale);
        TListViewEx view;
        AddColumns(view);
        for (const std::size_t i : {7, 2, 11, 0, 5, 9, 3, 10, 1, 6, 4, 8}) FillRows(view, {{"", "", ascending[i]}});
        Click(view, 2);
        EXPECT_EQ(ColumnTexts(view, 2), ascending) << locale.name().toStdString();
        Click(view, 2);
        EXPECT_EQ(ColumnTexts(view, 2), Texts(ascending.rbegin(), ascending.rend())) << locale.name().toStdString();
    }
}

TEST(ListViewEx, JapaneseTagTextsSortInTheUserCollation) {
    LocaleScope japanese(QLocale(QLocale::Japanese, QLocale::Japan));
    TListViewEx view;
    AddColumns(view);
    FillRows(view, {{"", "", "", "さくら"}, {"", "", "", "あおい"}, {"", "", "", "かえで"}, {"", "", "", "Zeta"}});
    Click(view, 3);  // centred: a text column
    EXPECT_EQ(ColumnTexts(view, 3), (Texts{"Zeta", "あおい", "かえで", "さくら"}));
}

TEST(ListViewEx, EveryColumnKeepsItsOwnDirectionUntilTheColumnCountChanges) {
    TListViewEx view;
    ModelChecker check(view.Items());
    AddColumns(view);
    EXPECT_EQ(view.SortDirections(), nullptr);
    FillRows(view, {{"b", "2", "y"}, {"a", "3", "z"}, {"c", "1", "x"}});

    Click(view, 0);  // A ascending
    EXPECT_EQ(ColumnTexts(view, 0), (Texts{"a", "b", "c"}));
    Click(view, 2);  // B ascending
    EXPECT_EQ(ColumnTexts(view, 2), (Texts{"x", "y", "z"}));
    Click(view, 0);  // A again: descending
    EXPECT_EQ(ColumnTexts(view, 0), (Texts{"c", "b", "a"}));
    ASSERT_EQ(view.SortColumnCount(), 5);
    EXPECT_EQ((std::vector<int>(view.SortDirections(), view.SortDirections() + 5)),
              (std::vector<int>{+1, +1, -1, +1, +1}));

    // The default sort neither reads nor changes the directions.
    view.AlphaSort();
    EXPECT_EQ(ColumnTexts(view, 0), (Texts{"a", "b", "c"}));
    Click(view, 0);
    EXPECT_EQ(ColumnTexts(view, 0), (Texts{"a", "b", "c"}));  // ascending, as it was due
    Click(view, 0);
    EXPECT_EQ(ColumnTexts(view, 0), (Texts{"c", "b", "a"}));

    // New rows keep the directions; a sixth column resets every one of them.
    view.Items()->Clear();
    FillRows(view, {{"q", "1"}, {"p", "2"}});
    Click(view, 0);
    EXPECT_EQ(ColumnTexts(view, 0), (Texts{"p", "q"}));  // ascending, as it was due
    EXPECT_EQ(view.SortDirections()[0], -1);
    view.Columns()->Add(QStringLiteral("追加"), 50);
    Click(view, 0);
    EXPECT_EQ(ColumnTexts(view, 0), (Texts{"p", "q"}));  // ascending again, not descending
    EXPECT_EQ(view.SortColumnCount(), 6);
    EXPECT_EQ(check.Failures().toStdString(), "");
}

TEST(ListViewEx, ClickWithoutColumnsDoesNothing) {
    TListViewEx view;
    view.ColClick(nullptr);
    EXPECT_EQ(view.SortDirections(), nullptr);
    EXPECT_EQ(view.SortColumnCount(), 0);
}

TEST(ListViewEx, ConversionErrorLeavesDirectionAndEveryRowAndReachesTheErrorBox) {
    testing::RecordingDialogHost dialogs;
    TListViewEx view;
    AddColumns(view);
    FillRows(view, {{"a", "3"}, {"b", "x1"}, {"c", ""}, {"d", "1"}});
    const auto before = DataOrder(view);
    try {
        Click(view, 1);
        FAIL() << "no conversion error";
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find("x1"), std::string::npos);
    }
    EXPECT_EQ(DataOrder(view), before);
    EXPECT_EQ(view.SortDirections()[1], +1);

    // Through the heading: the error leaves the click and the application shows it.
    view.resize(500, 200);
    view.show();
    ProcessMessages();
    QSignalSpy columnClicks(&view, &TListView::ColumnClick);
    QHeaderView* header = view.header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(1) + 5, 5));
    ProcessMessages();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_NE(dialogs.messages[0].text.find("x1"), std::string::npos);
    EXPECT_EQ(dialogs.messages[0].flags, unsigned(kMbOk | kMbIconHand));
    EXPECT_EQ(DataOrder(view), before);
    EXPECT_EQ(view.SortDirections()[1], +1);

    // A heading click on a text column sorts; this component never raises ColumnClick.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 5, 5));
    ProcessMessages();
    EXPECT_EQ(ColumnTexts(view, 0), (Texts{"a", "b", "c", "d"}));
    EXPECT_EQ(view.SortDirections()[0], -1);
    EXPECT_EQ(columnClicks.count(), 0);
}

TEST(ListViewEx, MissingSubItemIsAListIndexErrorAndMovesNoRow) {
    TListViewEx view;
    AddColumns(view);
    FillRows(view, {{"a", "2", "t"}, {"b", "1"}, {"c", "3", "u"}});
    const auto before = DataOrder(view);
    EXPECT_THROW(Click(view, 2), Exception);
    EXPECT_EQ(DataOrder(view), before);
    EXPECT_EQ(view.SortDirections()[2], +1);
    Click(view, 1);  // the columns the rows have still sort
    EXPECT_EQ(DataOrder(view), (std::vector<long>{1, 0, 2}));
}

// What the real error box shows of the two errors a column click can raise: the class library's
// Japanese words as they are written, whatever the system's ANSI code page can spell of them (a
// Western Windows spells none), and a cell's text as the system's ANSI calls give it. The error's
// own message keeps the file-name encoding's bytes. Run under Wine in code page 1252 too.
TEST(ListViewErrorBox, ShowsTheLibrarysWordsWhateverTheCodePage) {
    if (const char* expected = std::getenv("TAVREL_EXPECT_ACP")) {
        ASSERT_EQ(std::to_string(AnsiCodePage()), expected);
    }
    SetApplicationTitle(ProgramText("Tavrel α版"));
    QtDialogHost host;
    DialogHost* const previous = SetDialogHost(&host);
    const struct {
        const char* kind;
        std::vector<std::vector<std::string>> rows;
        int column;
        // The message as the sources write it, with `name` between: a text of the table, which
        // reaches the message as the system spells it.
        std::string before, name, after;
        const char* stop;  // what the box adds after the last character
    } cases[] = {
        // 表 is spelt by code page 932, not by 1252.
        {"not an integer", {{"a", "3"}, {"b", "表x1"}}, 1, "'", "表x1", "' は有効な整数値ではありません", "."},
        {"list index", {{"a", "2", "t"}, {"b", "1"}}, 2, "リストのインデックスが範囲を超えています (", "", "1)", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TListViewEx view;
        AddColumns(view);
        FillRows(view, c.rows);
        const std::string nameBytes = Utf8ToNative(c.name);
        try {
            Click(view, c.column);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), NativeText(c.before) + nameBytes + NativeText(c.after));
        }

        // A person's click on the heading: the box opens, is read and is closed with Enter.
        view.resize(500, 200);
        view.show();
        ProcessMessages();
        QString caption, text;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QMessageBox* box = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
            if (!box || seen) return;
            seen = true;
            caption = box->windowTitle();
            if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) text = label->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        poll.start(10);
        QHeaderView* header = view.header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c.column) + 5, 5));
        EXPECT_TRUE(testing::WaitUntil([&] { return seen; })) << "no box";
        poll.stop();
        EXPECT_EQ(caption.toStdString(), "Tavrel α版");
        EXPECT_EQ(text.toStdString(), c.before + NativeToUtf8(nameBytes) + c.after + c.stop);
        EXPECT_EQ(view.SortDirections()[static_cast<std::size_t>(c.column)], +1);
    }
    SetDialogHost(previous);
}

TEST(ListViewEx, NonNumberMeetingOnlyEmptyCellsIsNeverConverted) {
    // The routine decides by emptiness alone there, so the click must not fail either.
    TListViewEx view;
    AddColumns(view);
    FillRows(view, {{"a", ""}, {"b", "n/a"}, {"c", ""}});
    Click(view, 1);
    EXPECT_EQ(ColumnTexts(view, 1), (Texts{"n/a", "", ""}));
    TListViewEx single;
    AddColumns(single);
    FillRows(single, {{"only"}});  // one row is never compared, so its missing cells do not count
    Click(single, 4);
    EXPECT_EQ(single.SortDirections()[4], -1);
}

TEST(ListViewEx, ClickGivesExactlyTheOrderOfTheCompareRoutines) {
    // The click computes each key once; the reference routines compare pair by pair. Same data,
    // same order.
    std::mt19937 random(7);
    const std::vector<std::string> words = {"", "abc", "ABC", "Abc", "b", "B", "ä", "Ä", "あ", "ア", "ｱ",
                                            "亜", "~", "1", "10", "a b", "ab", "\xE2\x85\xA0", "é", "e",
                                            "co-op", "Co'op", "coop", "-", "a-b-c", "ab--c", "a－b"};
    const std::vector<std::string> numbers = {"", "0", "-1", "1", "2", "10", "2147483647", "-2147483648", "+3"};
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 400; ++i)
        rows.push_back({words[random() % words.size()], numbers[random() % numbers.size()],
                        words[random() % words.size()], words[random() % words.size()], ""});

    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Japanese, QLocale::Japan)}) {
        LocaleScope scope(locale);
        for (int column = 0; column < 5; ++column) {
            for (int direction : {+1, -1}) {
                TListViewEx clicked, routine;
                AddColumns(clicked);
                AddColumns(routine);
                FillRows(clicked, rows);
                FillRows(routine, rows);
                if (direction < 0) Click(clicked, column);  // the second click is the descending one
                if (direction < 0) Click(routine, column);
                Click(clicked, column);
                const std::int32_t key = direction * (column + 1);
                routine.CustomSort(column == 1 ? ReferenceNumericSort : ReferenceTextSort, key);
                EXPECT_EQ(DataOrder(clicked), DataOrder(routine))
                    << locale.name().toStdString() << " column " << column << " direction " << direction;
            }
        }
    }
}

TEST(ListViewEx, ReferenceRoutinesFollowTheKey) {
    TListViewEx view;
    AddColumns(view);
    FillRows(view, {{"a", "", "x"}, {"B", "5", "x"}, {"b", "-3", "y"}});
    TListItem* r0 = view.Items()->Item(0);
    TListItem* r1 = view.Items()->Item(1);
    TListItem* r2 = view.Items()->Item(2);
    EXPECT_LT(ReferenceTextSort(r0, r1, 1), 0);
    EXPECT_GT(ReferenceTextSort(r0, r1, -1), 0);
    EXPECT_EQ(ReferenceTextSort(r1, r2, 1), 0);
    EXPECT_EQ(ReferenceTextSort(r0, r1, 3), 0);
    EXPECT_LT(ReferenceTextSort(r1, r2, 3), 0);
    EXPECT_GT(ReferenceNumericSort(r0, r1, 2), 0);  // empty after a number
    EXPECT_LT(ReferenceNumericSort(r0, r1, -2), 0);
    EXPECT_EQ(ReferenceNumericSort(r0, r0, 2), 0);
    EXPECT_GT(ReferenceNumericSort(r1, r2, 2), 0);
    EXPECT_LT(ReferenceNumericSort(r1, r2, -2), 0);
    EXPECT_THROW(ReferenceTextSort(r0, r1, 6), Exception);         // no fifth sub-item
    EXPECT_THROW(ReferenceNumericSort(r0, r1, 3), EConvertError);  // "x" is no number
}

TEST(StrToInt, AcceptsSignedDecimalIn32BitsOnly) {
    const std::pair<const char*, std::int32_t> good[] = {
        {"0", 0}, {"-0", 0}, {"+12", 12}, {"007", 7}, {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}};
    for (const auto& [text, value] : good) EXPECT_EQ(StrToInt(QString::fromUtf8(text)), value) << text;
    for (const char* text : {"", " ", "2147483648", "-2147483649", "99999999999999999999", " 1", "1 ", "1a", "0x10",
                             "+", "-", "--1", "1.0", "１"}) {
        EXPECT_THROW(StrToInt(QString::fromUtf8(text)), EConvertError) << text;
    }
}

}  // namespace
}  // namespace tavrel
