// The sortable table with 100,000 rows of five columns:
//  - a click on a text column whose texts repeat (albums), on one whose texts are nearly all
//    different (track names) and on the number column, against std::sort of the same rows on keys
//    computed once per row (collation keys of the same collation; integers), in one run;
//  - the memory a row costs, table and view together;
//  - painting the header with a column as wide as a header shows, against a usual width.
//
//   QT_QPA_PLATFORM=offscreen build/bench/listview/listview_bench [rounds] [locale]
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QCollator>
#include <QHeaderView>
#include <QLocale>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "filelist/listviewex.h"
#include "platform/qt/application.h"
#include "platform/text/encoding.h"
#include "tests/support/cp932.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::size_t HeapInUse() { return mallinfo2().uordblks; }

// Rows like a large collection's: albums and artists repeat, track numbers 1..20 or none, some
// comments; Japanese and Latin texts mixed, as code page 932 bytes.
std::vector<std::vector<std::string>> MakeRows() {
    std::mt19937 random(2024);
    const char* kana[] = {"あ", "か", "さ", "た", "な", "は", "ま", "や", "ら", "わ", "ア", "カ", "サ", "タ", "ナ",
                          "ハ", "マ", "ヤ", "ラ", "ワ", "愛", "夢", "空", "海", "星", "光", "風", "花"};
    const auto word = [&](int length) {
        std::string w;
        for (int i = 0; i < length; ++i) {
            if (random() % 3 == 0) w += char((random() % 2 ? 'a' : 'A') + random() % 26);
            else w += kana[random() % std::size(kana)];
        }
        return w;
    };
    std::vector<std::string> albums, artists;
    for (int i = 0; i < 5000; ++i) albums.push_back(word(3 + int(random() % 8)));
    for (int i = 0; i < 2000; ++i) artists.push_back(word(2 + int(random() % 6)));
    std::vector<std::vector<std::string>> rows(kRows);
    for (auto& row : rows) {
        const auto track = static_cast<unsigned>(random() % 22);
        row = {tavrel::Utf8ToCp932(albums[random() % albums.size()]), track == 0 ? "" : std::to_string(track),
               tavrel::Utf8ToCp932(word(4 + int(random() % 10))), tavrel::Utf8ToCp932(artists[random() % artists.size()]),
               random() % 4 == 0 ? tavrel::Utf8ToCp932(word(5)) : ""};
    }
    return rows;
}

void Fill(tavrel::TListView& view, const std::vector<std::vector<std::string>>& rows) {
    for (std::size_t r = 0; r < rows.size(); ++r) {
        tavrel::TListItem* item = view.Items()->Add();
        item->SetData(std::intptr_t(r));
        item->SetCaption(rows[r][0], tavrel::TextEncoding::Cp932);
        for (std::size_t c = 1; c < rows[r].size(); ++c) item->AddSubItem(rows[r][c], tavrel::TextEncoding::Cp932);
    }
}

// Puts the rows back in the order they were added, untimed, so every round sorts the same input.
int ByData(tavrel::TListItem* a, tavrel::TListItem* b, std::int32_t) {
    return (a->Data() > b->Data()) - (a->Data() < b->Data());
}

struct Floor {
    double keysAndSort;  // keys computed and rows sorted
    double sortOnly;     // rows sorted on keys computed beforehand
};

// The peer: the same texts, one collation key each, std::sort of the rows by key. The collation is
// the table's: letter case folded away, width and kana type counting (characters decide where the
// locale's collation holds two texts equal).
Floor TextFloor(const std::vector<QString>& texts) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseSensitive);
    const auto start = Clock::now();
    std::vector<QString> folded;
    std::vector<QCollatorSortKey> keys;
    folded.reserve(texts.size());
    keys.reserve(texts.size());
    for (const QString& t : texts) {
        folded.push_back(t.toCaseFolded());
        keys.push_back(collator.sortKey(folded.back()));
    }
    const auto keyed = Clock::now();
    std::vector<int> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int collated = keys[a].compare(keys[b]);
        return collated != 0 ? collated < 0 : folded[a] < folded[b];
    });
    const auto end = Clock::now();
    benchmark::DoNotOptimize(order.data());
    return {Seconds(end - start), Seconds(end - keyed)};
}

Floor NumberFloor(const std::vector<QString>& texts) {
    const auto start = Clock::now();
    std::vector<std::optional<int>> keys;
    keys.reserve(texts.size());
    for (const QString& t : texts) keys.push_back(t.isEmpty() ? std::nullopt : std::optional<int>(t.toInt()));
    const auto keyed = Clock::now();
    std::vector<int> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        if (!keys[a] || !keys[b]) return bool(keys[a]) && !keys[b];
        return *keys[a] < *keys[b];
    });
    const auto end = Clock::now();
    benchmark::DoNotOptimize(order.data());
    return {Seconds(end - start), Seconds(end - keyed)};
}

}  // namespace

int main(int argc, char** argv) {
    tavrel::TavrelApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QLocale::setDefault(QLocale(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("ja_JP")));
    const auto rows = MakeRows();

    // Memory: the heap a filled, shown and laid-out table holds, per row.
    tavrel::TListViewEx view;
    view.Columns()->Add(QStringLiteral("アルバム名"), 120, tavrel::taLeftJustify);
    view.Columns()->Add(QStringLiteral("№"), 25, tavrel::taRightJustify);
    view.Columns()->Add(QStringLiteral("トラック名"), 120, tavrel::taLeftJustify);
    view.Columns()->Add(QStringLiteral("アーティスト名"), 120, tavrel::taLeftJustify);
    view.Columns()->Add(QStringLiteral("コメント"), 120, tavrel::taLeftJustify);
    view.resize(700, 500);
    view.show();
    tavrel::ProcessMessages();
    const std::size_t before = HeapInUse();
    Fill(view, rows);
    const std::size_t filled = HeapInUse();
    view.doItemsLayout();
    tavrel::ProcessMessages();
    const std::size_t laidOut = HeapInUse();

    std::vector<QString> albums, tracks, titles;
    for (int r = 0; r < kRows; ++r) {
        albums.push_back(view.Items()->Item(r)->CaptionText());
        tracks.push_back(view.Items()->Item(r)->SubItemText(0));
        titles.push_back(view.Items()->Item(r)->SubItemText(1));
    }

    // Per measured column (albums, track numbers, track names): clicks, clicks until shown, floors.
    struct Series {
        std::vector<double> click, shown, floor, sortOnly;
    } series[3];
    for (int i = 0; i < rounds; ++i) {
        for (int column : {0, 1, 2}) {
            view.CustomSort(ByData, 0);
            // Always the ascending click: the direction alternates, so click twice and time the first.
            const std::int32_t due = view.SortDirections() ? view.SortDirections()[column] : 1;
            if (due < 0) view.ColClick(view.Columns()->Item(column));
            view.CustomSort(ByData, 0);
            tavrel::ProcessMessages();
            // The click itself, and until the table stands laid out and painted in its new order.
            const auto start = Clock::now();
            view.ColClick(view.Columns()->Item(column));
            const auto sorted = Clock::now();
            tavrel::ProcessMessages();
            const auto shown = Clock::now();
            series[column].click.push_back(Seconds(sorted - start));
            series[column].shown.push_back(Seconds(shown - start));
        }
        const Floor floors[3] = {TextFloor(albums), NumberFloor(tracks), TextFloor(titles)};
        for (int column : {0, 1, 2}) {
            series[column].floor.push_back(floors[column].keysAndSort);
            series[column].sortOnly.push_back(floors[column].sortOnly);
        }
    }

    const char* const names[3] = {"text column, repeating (albums)", "number column", "text column, distinct (titles)"};
    std::printf("rows %d, five columns, locale %s, median of %d rounds\n", kRows,
                QLocale().name().toLocal8Bit().constData(), rounds);
    std::printf("peer: keys made once, then std::sort of the rows on them\n");
    for (int column : {0, 1, 2})
        std::printf("  %-36s keys+sort %7.1f ms (sort alone %6.1f ms)\n", names[column],
                    Median(series[column].floor) * 1e3, Median(series[column].sortOnly) * 1e3);
    const auto line = [&](int column, double t) {
        const double floor = Median(series[column].floor), sortOnly = Median(series[column].sortOnly);
        std::printf("  %-36s %7.1f ms  ratio %.2f  (against the sort alone %.2f)\n", names[column], t * 1e3,
                    t / floor, t / sortOnly);
    };
    std::printf("column click (ColClick)\n");
    for (int column : {0, 1, 2}) line(column, Median(series[column].click));
    std::printf("column click until laid out and painted\n");
    for (int column : {0, 1, 2}) line(column, Median(series[column].shown));
    std::printf("memory: %.0f bytes per row in the table, %.0f with the view's layout\n",
                double(filled - before) / kRows, double(laidOut - before) / kRows);

    // Painting the header with its first column as wide as a header can show, against the same
    // header with the column at its usual width.
    const auto paintHeader = [&](int width) {
        view.Columns()->Item(0)->SetWidth(width);
        view.header()->grab();
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            view.header()->grab();
            times.push_back(Seconds(Clock::now() - start));
        }
        return Median(times);
    };
    const double usual = paintHeader(120);
    const double widest = paintHeader(view.header()->maximumSectionSize());
    std::printf("header paint: column 120 wide %.2f ms, %d wide %.2f ms, ratio %.2f  (target 2 or less)\n",
                usual * 1e3, view.header()->maximumSectionSize(), widest * 1e3, widest / usual);
    return 0;
}
