// The sortable table with 100,000 rows of five columns:
//  - a click on a text column and on the number column, against std::sort of the same rows on
//    keys computed once per row (collation keys of the same locale; integers), in one run;
//  - the memory a row costs, table and view together.
//
//   QT_QPA_PLATFORM=offscreen build/bench/listview/listview_bench [rounds] [locale]
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "filelist/listviewex.h"
#include "platform/encoding.h"
#include "platform/qt/application.h"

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
        const unsigned track = random() % 22;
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
        item->SetCaption(rows[r][0]);
        for (std::size_t c = 1; c < rows[r].size(); ++c) item->AddSubItem(rows[r][c]);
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

// The peer: the same texts, one collation key each, std::sort of the rows by key.
Floor TextFloor(const std::vector<QString>& texts) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto start = Clock::now();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(texts.size());
    for (const QString& t : texts) keys.push_back(collator.sortKey(t));
    const auto keyed = Clock::now();
    std::vector<int> order(texts.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[a].compare(keys[b]) < 0; });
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

    std::vector<QString> albums, tracks;
    for (int r = 0; r < kRows; ++r) {
        albums.push_back(view.Items()->Item(r)->CaptionText());
        tracks.push_back(view.Items()->Item(r)->SubItemText(0));
    }

    std::vector<double> textClick, numberClick, textShown, numberShown, textFloor, textSortOnly, numberFloor, numberSortOnly;
    for (int i = 0; i < rounds; ++i) {
        for (int column : {0, 1}) {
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
            (column == 0 ? textClick : numberClick).push_back(Seconds(sorted - start));
            (column == 0 ? textShown : numberShown).push_back(Seconds(shown - start));
        }
        const Floor text = TextFloor(albums);
        textFloor.push_back(text.keysAndSort);
        textSortOnly.push_back(text.sortOnly);
        const Floor number = NumberFloor(tracks);
        numberFloor.push_back(number.keysAndSort);
        numberSortOnly.push_back(number.sortOnly);
    }

    const double tf = Median(textFloor), ts = Median(textSortOnly);
    const double nf = Median(numberFloor), ns = Median(numberSortOnly);
    std::printf("rows %d, five columns, locale %s, median of %d rounds\n", kRows,
                QLocale().name().toLocal8Bit().constData(), rounds);
    std::printf("peer: keys made once, then std::sort of the rows on them\n");
    std::printf("  text column   keys+sort %7.1f ms (sort alone %6.1f ms)\n", tf * 1e3, ts * 1e3);
    std::printf("  number column keys+sort %7.1f ms (sort alone %6.1f ms)\n", nf * 1e3, ns * 1e3);
    const auto line = [](const char* what, double t, double floor, double sortOnly) {
        std::printf("  %-36s %7.1f ms  ratio %.2f  (against the sort alone %.2f)\n", what, t * 1e3, t / floor, t / sortOnly);
    };
    std::printf("column click (ColClick)\n");
    line("text column", Median(textClick), tf, ts);
    line("number column", Median(numberClick), nf, ns);
    std::printf("column click until laid out and painted\n");
    line("text column", Median(textShown), tf, ts);
    line("number column", Median(numberShown), nf, ns);
    std::printf("memory: %.0f bytes per row in the table, %.0f with the view's layout\n",
                double(filled - before) / kRows, double(laidOut - before) / kRows);
    return 0;
}
