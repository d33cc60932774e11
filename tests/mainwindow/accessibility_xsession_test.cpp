// The window as a screen reader reads it: in an X session whose private session bus starts the
// accessibility bus on demand (at-spi2-core), with Qt's bridge on, the test asks through AT-SPI
// what a screen reader asks (tests/mainwindow/atspi_probe.py, pyatspi) while it drives the window
// with keys. No screen reader needs to be installed.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "mainwindow/tavrelfrm.h"
#include "platform/qt/application.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "tests/support/cp932.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/waituntil.h"

namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::testing;

namespace {

const QString kTable = QStringLiteral("ファイル一覧");
const QString kTree = QStringLiteral("フォルダ一覧");

// The probe, asked one question at a time. While it waits for an answer the test's event loop
// runs: the window answers the probe's calls from there.
class Probe {
public:
    explicit Probe(qint64 pid) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(TAVREL_SOURCE_DIR "/tests/mainwindow/atspi_probe.py"), QString::number(pid)});
    }
    ~Probe() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished();
    }
    QJsonObject Next(int milliseconds = 30000) {
        if (!WaitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; },
                       milliseconds) ||
            !process_.canReadLine())
            return {{QStringLiteral("error"), QStringLiteral("no answer")}};
        return QJsonDocument::fromJson(process_.readLine()).object();
    }
    QJsonObject Ask(const QStringList& words) {
        process_.write((words.join(u'\t') + u'\n').toUtf8());
        return Next();
    }

private:
    QProcess process_;
};

QStringList Utf8(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts) list << QString::fromUtf8(text);
    return list;
}

QStringList Texts(const QJsonArray& array, const char* key) {
    QStringList texts;
    for (const QJsonValue& value : array) texts << value.toObject().value(QLatin1String(key)).toString();
    return texts;
}

QStringList Column(const TListView& view, int column) {
    QStringList texts;
    for (int row = 0; row < view.Items()->Count(); ++row) texts << view.Items()->Item(row)->ColumnText(column);
    return texts;
}

QStringList Strings(const QJsonValue& value) {
    QStringList strings;
    for (const QJsonValue& item : value.toArray()) strings << item.toString();
    return strings;
}

// What the window tells the bridge has the focus, as a screen reader hears it: the name of the
// last object a focus event was about. The bridge still gets every event.
QString lastFocus;
QAccessible::UpdateHandler bridge = nullptr;
void RecordFocus(QAccessibleEvent* event) {
    if (event->type() == QAccessible::Focus)
        if (QAccessibleInterface* face = event->accessibleInterface()) lastFocus = face->text(QAccessible::Name);
    if (bridge) bridge(event);
}

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QByteArray("1"));
        fs::remove(fs::path(SettingsFilePath()));
        SetApplicationTitle(NativeText("Tavrel α版"));
        previous_ = SetDialogHost(&dialogs_);
    }
    void TearDown() override {
        SetDialogHost(previous_);
        fs::remove(fs::path(SettingsFilePath()));
    }

    RecordingDialogHost dialogs_;
    DialogHost* previous_ = nullptr;
};

// Four top folders, the last with a folder of three files: selecting that one, the fifth row shown
// once its parent is open, lists them.
void WriteFolders(const TempFolder& root) {
    for (const char* name : {"a", "b", "c"}) fs::create_directories(root.path() / name);
    const fs::path music = root.path() / "d" / "e";
    fs::create_directories(music);
    const struct {
        const char *file, *album, *title, *artist, *comment;
        int track;
    } songs[] = {{"1.mp3", "B 海辺の午後", "白い波", "星野カルテット", "一曲目", 2},
                 {"2.mp3", "C 夜の港", "灯台", "青木トリオ", "", 10},
                 {"3.mp3", "A 朝の散歩", "小道", "赤井ソロ", "三曲目", 1}};
    for (const auto& song : songs) {
        TagSpec tag{.title = Utf8ToCp932(song.title), .artist = Utf8ToCp932(song.artist),
                    .album = Utf8ToCp932(song.album), .comment = Utf8ToCp932(song.comment), .track = song.track};
        ASSERT_TRUE(WriteMp3(music / song.file, &tag));
    }
    std::ofstream(SettingsFilePath(), std::ios::binary) << "[root]\r\ndirectory=" << root.str() << "\r\n";
}

// The table is a table with its five headings, each of which sorts when pressed; a cell is read
// with its column and that column's heading; Left and Right move the focus from cell to cell and
// leave the selection alone; Ctrl+S sorts by the focused column. The tree tells each row's level
// and whether it is open, and which row shown is selected. Nothing shown goes unnamed.
TEST_F(AccessibilityTest, TableCellsHeadingsAndTreeLevelsAsAScreenReaderReadsThem) {
    TempFolder root;
    WriteFolders(root);
    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));

    bridge = QAccessible::installUpdateHandler(RecordFocus);
    Probe probe(QCoreApplication::applicationPid());
    ASSERT_TRUE(probe.Next(60000).value(QStringLiteral("ready")).toBool());

    const QJsonObject table = probe.Ask({QStringLiteral("table"), kTable});
    ASSERT_FALSE(table.contains(QStringLiteral("error"))) << table.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(table.value(QStringLiteral("role")).toString(), QStringLiteral("table"));
    EXPECT_EQ(table.value(QStringLiteral("columns")).toInt(), 5);
    EXPECT_EQ(table.value(QStringLiteral("rows")).toInt(), 0);
    EXPECT_EQ(Texts(table.value(QStringLiteral("headings")).toArray(), "text"),
              QStringList({QStringLiteral("アルバム名"), QStringLiteral("№"), QStringLiteral("トラック名"),
                           QStringLiteral("アーティスト名"), QStringLiteral("コメント")}));
    for (const QJsonValue& heading : table.value(QStringLiteral("headings")).toArray())
        EXPECT_EQ(heading.toObject().value(QStringLiteral("role")).toString(), QStringLiteral("table column header"));
    for (const QJsonValue& actions : table.value(QStringLiteral("actions")).toArray())
        EXPECT_EQ(Strings(actions), QStringList({QStringLiteral("Press")}));

    // The tree: four folders at level 1, the last one closed. Taking the focus, it selects its
    // first folder and says so.
    w.LeftView->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(WaitUntil([&] { return lastFocus == QStringLiteral("a"); })) << lastFocus.toStdString();
    QJsonObject tree = probe.Ask({QStringLiteral("tree"), kTree});
    EXPECT_EQ(tree.value(QStringLiteral("role")).toString(), QStringLiteral("tree"));
    QJsonArray rows = tree.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(Texts(rows, "text"), Utf8({"a", "b", "c", "d"}));
    EXPECT_EQ(Texts(rows, "description"), QStringList(4, QStringLiteral("レベル 1")));
    EXPECT_EQ(Strings(rows[3].toObject().value(QStringLiteral("states"))),
              Utf8({"collapsed", "expandable", "showing"}));
    EXPECT_FALSE(Strings(rows[0].toObject().value(QStringLiteral("states"))).contains(QStringLiteral("expandable")));

    // End goes to d, Right opens it, Down selects its folder: the fifth row shown.
    QTest::keyClick(w.LeftView, Qt::Key_End);
    EXPECT_EQ(lastFocus, QStringLiteral("d"));
    // The bridge passes on no change of the expanded state: the folder is told afresh instead.
    lastFocus.clear();
    QTest::keyClick(w.LeftView, Qt::Key_Right);
    EXPECT_EQ(lastFocus, QStringLiteral("d"));
    tree = probe.Ask({QStringLiteral("tree"), kTree});
    rows = tree.value(QStringLiteral("rows")).toArray();
    ASSERT_EQ(Texts(rows, "text"), Utf8({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(Strings(rows[3].toObject().value(QStringLiteral("states"))),
              Utf8({"expandable", "expanded", "focused", "selected", "showing"}));
    EXPECT_EQ(rows[4].toObject().value(QStringLiteral("description")).toString(), QStringLiteral("レベル 2"));
    EXPECT_EQ(rows[4].toObject().value(QStringLiteral("row")).toInt(), 4);
    QTest::keyClick(w.LeftView, Qt::Key_Down);
    ASSERT_TRUE(WaitUntil([&] { return w.RightView->Items()->Count() == 3; }));
    tree = probe.Ask({QStringLiteral("tree"), kTree});
    EXPECT_EQ(tree.value(QStringLiteral("selected")).toArray(), QJsonArray({4}));

    // Into the table: the rows stand in album order, the focus on the first row's first cell.
    // Down selects the second row; Right three times reaches its artist.
    ASSERT_EQ(Column(*w.RightView, 0), Utf8({"A 朝の散歩", "B 海辺の午後", "C 夜の港"}));
    w.RightView->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(WaitUntil([&] { return lastFocus == QStringLiteral("A 朝の散歩"); })) << lastFocus.toStdString();
    QTest::keyClick(w.RightView, Qt::Key_Down);  // B 海辺の午後 by 星野カルテット
    QJsonObject focused = probe.Ask({QStringLiteral("focused"), kTable});
    EXPECT_EQ(focused.value(QStringLiteral("text")).toString(), QStringLiteral("B 海辺の午後"));
    EXPECT_EQ(focused.value(QStringLiteral("heading")).toString(), QStringLiteral("アルバム名"));
    for (int i = 0; i < 3; ++i) QTest::keyClick(w.RightView, Qt::Key_Right);
    EXPECT_EQ(lastFocus, QStringLiteral("星野カルテット"));
    focused = probe.Ask({QStringLiteral("focused"), kTable});
    EXPECT_EQ(focused.value(QStringLiteral("role")).toString(), QStringLiteral("table cell"));
    EXPECT_EQ(focused.value(QStringLiteral("text")).toString(), QStringLiteral("星野カルテット"));
    EXPECT_EQ(focused.value(QStringLiteral("row")).toInt(), 1);
    EXPECT_EQ(focused.value(QStringLiteral("column")).toInt(), 3);
    EXPECT_EQ(focused.value(QStringLiteral("heading")).toString(), QStringLiteral("アーティスト名"));
    EXPECT_TRUE(Strings(focused.value(QStringLiteral("states"))).contains(QStringLiteral("selected")));
    QTest::keyClick(w.RightView, Qt::Key_Left);
    focused = probe.Ask({QStringLiteral("focused"), kTable});
    EXPECT_EQ(focused.value(QStringLiteral("text")).toString(), QStringLiteral("白い波"));
    EXPECT_EQ(focused.value(QStringLiteral("heading")).toString(), QStringLiteral("トラック名"));
    // Any cell, asked by its place.
    const QJsonObject cell = probe.Ask({QStringLiteral("cell"), kTable, QStringLiteral("2"), QStringLiteral("4")});
    EXPECT_EQ(cell.value(QStringLiteral("text")).toString(), QString());
    EXPECT_EQ(cell.value(QStringLiteral("column")).toInt(), 4);
    EXPECT_EQ(cell.value(QStringLiteral("row")).toInt(), 2);
    EXPECT_EQ(cell.value(QStringLiteral("heading")).toString(), QStringLiteral("コメント"));

    // Two rows selected: moving between cells keeps both.
    QTest::keyClick(w.RightView, Qt::Key_Down, Qt::ShiftModifier);
    ASSERT_EQ(w.RightView->selectionModel()->selectedRows().size(), 2);
    QTest::keyClick(w.RightView, Qt::Key_Left);
    QTest::keyClick(w.RightView, Qt::Key_Right);
    QTest::keyClick(w.RightView, Qt::Key_Right);
    EXPECT_EQ(w.RightView->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(w.RightView->currentIndex().column(), 3);

    // A heading's press sorts exactly as a click: № ascending, then descending. The rows move
    // under the focus: the focused cell is told again, in its new row, so that a screen reader
    // does not go on holding a cell that is gone.
    const QString focusedText = w.RightView->currentIndex().data().toString();
    lastFocus.clear();
    EXPECT_TRUE(probe.Ask({QStringLiteral("press"), kTable, QStringLiteral("1")}).value(QStringLiteral("done")).toBool());
    EXPECT_TRUE(WaitUntil([&] { return Column(*w.RightView, 1) == Utf8({"1", "2", "10"}); }))
        << Column(*w.RightView, 1).join(u',').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return lastFocus == focusedText; })) << lastFocus.toStdString();
    focused = probe.Ask({QStringLiteral("focused"), kTable});
    EXPECT_EQ(focused.value(QStringLiteral("text")).toString(), focusedText);
    EXPECT_EQ(focused.value(QStringLiteral("row")).toInt(), w.RightView->currentIndex().row());
    EXPECT_EQ(focused.value(QStringLiteral("heading")).toString(), QStringLiteral("アーティスト名"));
    probe.Ask({QStringLiteral("press"), kTable, QStringLiteral("1")});
    EXPECT_TRUE(WaitUntil([&] { return Column(*w.RightView, 1) == Utf8({"10", "2", "1"}); }))
        << Column(*w.RightView, 1).join(u',').toStdString();
    // Ctrl+S sorts by the focused column, the artist: ascending, then descending.
    ASSERT_NE(w.RightView->SortDirections(), nullptr);
    ASSERT_EQ(w.RightView->SortDirections()[3], 1);
    lastFocus.clear();
    QTest::keyClick(w.RightView, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return w.RightView->SortDirections()[3] == -1; }));
    EXPECT_TRUE(WaitUntil([&] { return lastFocus == focusedText; })) << lastFocus.toStdString();
    const QStringList ascending = Column(*w.RightView, 3);
    QTest::keyClick(w.RightView, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return w.RightView->SortDirections()[3] == 1; }));
    QStringList descending = Column(*w.RightView, 3);
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(descending, ascending);
    EXPECT_NE(ascending, Column(*w.RightView, 3));

    // At the last column Right scrolls the table sideways, as it did before it moved between cells.
    w.RightView->Columns()->Item(4)->SetWidth(3 * w.RightView->viewport()->width());
    QTest::keyClick(w.RightView, Qt::Key_Right);
    EXPECT_EQ(w.RightView->currentIndex().column(), 4);
    const int scrolled = w.RightView->horizontalScrollBar()->value();
    QTest::keyClick(w.RightView, Qt::Key_Right);
    EXPECT_EQ(w.RightView->currentIndex().column(), 4);
    EXPECT_GT(w.RightView->horizontalScrollBar()->value(), scrolled);

    // Every control shown that needs a name has one; nothing is of an unknown kind.
    const QJsonObject unnamed = probe.Ask({QStringLiteral("unnamed")});
    EXPECT_EQ(unnamed.value(QStringLiteral("unnamed")).toArray(), QJsonArray())
        << QJsonDocument(unnamed).toJson().toStdString();
    QAccessible::installUpdateHandler(bridge);
}

}  // namespace
