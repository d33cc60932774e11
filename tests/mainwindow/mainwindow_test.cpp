// The main window driven offscreen through the dialog seam: construction and settings, folder
// listing (plain, failing, nested), navigation, exit against close, the version box and the
// program start's error handling.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QItemSelectionModel>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QHeaderView>
#include <QScreen>
#include <QSet>
#include <cctype>
#include <climits>
#include <functional>
#include <chrono>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include "mainwindow/program.h"
#include "mainwindow/tavrelfrm.h"
#include "platform/qtlook/contrast.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "tests/support/filebytes.h"
#ifndef _WIN32
#include "platform/qtdialogs/folderpicker.h"
#endif
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/privileges.h"
#include "tests/support/readonlymount.h"
#endif
#include "tests/support/meetinglinks.h"
#include "tests/support/modelchecker.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/recordingmessenger.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/waituntil.h"

namespace fs = std::filesystem;
using namespace tavrel;
using namespace Qt::StringLiterals;
using tavrel::testing::ModelChecker;
using tavrel::testing::RecordingDialogHost;
using tavrel::testing::TagSpec;
using tavrel::testing::TempFolder;
using tavrel::testing::WaitUntil;
using tavrel::testing::WriteMp3;
using tavrel::testing::Bytes;
using tavrel::testing::FsPath;

namespace {

using tavrel::testing::FileBytes;

const std::string kSep(1, tavrel::testing::kSeparator);

// The system's reasons in the settings file's error box, in the Japanese platform's words whatever
// the system's language. On Windows the system refuses a read-only file and a folder opened as a
// file alike, with access denied.
const std::string kPermissionDenied = NativeText("アクセスが拒否されました。");
#ifdef _WIN32
const std::string kIsADirectory = kPermissionDenied;
#else
const std::string kIsADirectory = NativeText("同じ名前のフォルダーがあります。");
#endif

// Shows the window and makes it the active one, as a person's click would; true once it is.
bool ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

// Every test starts without a settings file beside the test program and leaves none behind.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RemoveSettings();
        SetApplicationTitle(NativeText("Tavrel α版"));
    }
    void TearDown() override { RemoveSettings(); }
    static fs::path SettingsFile() { return fs::path(SettingsFilePath()); }
    static void RemoveSettings() {
        std::error_code ec;
        fs::permissions(SettingsFile(), fs::perms::owner_all, ec);
        fs::remove_all(SettingsFile(), ec);
    }
    static void WriteSettings(const std::string& text) {
        std::ofstream(SettingsFile(), std::ios::binary) << text;
    }
    // The settings' root holds one folder, A, with one tagged file.
    static void WriteRootWithOneFolder(const TempFolder& root) {
        fs::create_directories(root.path() / "A");
        TagSpec tag{.title = "t", .album = "x", .genre = 0};
        WriteMp3(root.path() / "A" / "a.mp3", &tag);
        WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    }

    static std::vector<std::string> Column(TfrmMain& w, int column) {
        std::vector<std::string> out;
        for (int row = 0; row < w.RightView->Items()->Count(); ++row) {
            TListItem* item = w.RightView->Items()->Item(row);
            out.push_back((column == 0 ? item->CaptionText() : item->SubItemText(column - 1)).toStdString());
        }
        return out;
    }

    static TTreeNode* TopNode(TfrmMain& w, const std::string& caption) {
        for (int i = 0; i < w.LeftView->Items()->TopCount(); ++i)
            if (w.LeftView->Items()->TopItem(i)->Text() == caption) return w.LeftView->Items()->TopItem(i);
        return nullptr;
    }

    static void SelectRows(TfrmMain& w, std::initializer_list<int> rows) {
        auto* selection = w.RightView->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(w.RightView->model()->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    RecordingDialogHost dialogs;
};

TEST_F(MainWindowTest, FirstStartUsesDefaultsAndCreatesNoFile) {
    TfrmMain w;
    EXPECT_EQ(w.pos(), QPoint(140, 140));
    w.show();
    QTest::qWait(50);
    EXPECT_EQ(w.frameGeometry(), QRect(140, 140, 800, 570));
    EXPECT_EQ(w.Splitter->sizes().value(0), 250);
    const int widths[] = {120, 25, 120, 120, 120};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(w.RightView->Columns()->Item(i)->Width(), widths[i]) << i;
    EXPECT_TRUE(w.txtDirectory->text().isEmpty());
    EXPECT_EQ(w.LeftView->Items()->Count(), 0);
    EXPECT_EQ(w.RightView->Items()->Count(), 0);
    EXPECT_TRUE(w.StatusText().isEmpty());
    EXPECT_EQ(w.TreeRefreshing, 0);
    EXPECT_EQ(w.FilePathList, nullptr);
    EXPECT_FALSE(fs::exists(SettingsFile()));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowTest, TheWindowOpensWithThePathBoxFocusedAndListsNothing) {
    // The tree selects a node when it gets the focus with none selected; at start it has not.
    TempFolder root;
    WriteRootWithOneFolder(root);
    TfrmMain w;
    ASSERT_TRUE(ShowActive(w));
    EXPECT_EQ(QApplication::focusWidget(), w.txtDirectory);
    EXPECT_EQ(w.LeftView->Selected(), nullptr);
    EXPECT_EQ(w.FilePathList, nullptr);
    // Tabbing on to the tree selects its first folder, which lists it.
    QTest::keyClick(w.txtDirectory, Qt::Key_Tab);
    QTest::keyClick(w.cmdFindDirectory, Qt::Key_Tab);
    QTest::keyClick(w.cmdRefresh, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), w.LeftView);
    EXPECT_EQ(w.LeftView->Selected(), TopNode(w, "A"));
    EXPECT_EQ(w.RightView->Items()->Count(), 1);
}

TEST_F(MainWindowTest, LayoutTextsAndBindings) {
    TfrmMain w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tavrel α版"));
    EXPECT_EQ(w.mnuFile->title(), QStringLiteral("ﾌｧｲﾙ(&F)"));
    EXPECT_EQ(w.mnPerformance->title(), QStringLiteral("演奏(&P)"));
    EXPECT_EQ(w.mnuHelp->title(), QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    const QStringList menu = {u"選択ファイルの再生(&S)"_s, u"プレイリストのクリア(&C)"_s, u"プレイリストへ追加(&A)"_s,
                              u"-"_s, u"再生(&P)"_s, u"一時停止/再開(&H)"_s, u"停止(&E)"_s, u"次の曲へ(&B)"_s,
                              u"前の曲へ(&B)"_s};
    QStringList shown;
    for (QAction* a : w.mnPerformance->actions()) shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(shown, menu);
    EXPECT_EQ(w.mnuVersion->text(), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)..."));
    EXPECT_EQ(w.mnuFileExit->text(), QStringLiteral("終了(&X)"));
    const QStringList hints = {u"選択された曲の再生"_s, u"プレイリストのクリア"_s, u"プレイリストへ追加"_s, u""_s,
                               u"前へ"_s, u"再生"_s, u"一時停止"_s, u"停止"_s, u"次へ"_s};
    QStringList toolHints;
    for (QAction* a : w.ToolBar->actions()) toolHints << (a->isSeparator() ? QString() : a->toolTip());
    EXPECT_EQ(toolHints, hints);
    EXPECT_EQ(w.ToolBar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    const QStringList captions = {u"アルバム名"_s, u"№"_s, u"トラック名"_s, u"アーティスト名"_s, u"コメント"_s};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(w.RightView->Columns()->Item(i)->Caption(), captions[i]);
        EXPECT_EQ(w.RightView->Columns()->Item(i)->Alignment(), i == 1 ? taRightJustify : taLeftJustify);
    }
    EXPECT_EQ(w.lblDirectory->text(), QStringLiteral("表示ﾌｫﾙﾀﾞ"));
    EXPECT_EQ(w.cmdFindDirectory->text(), QStringLiteral("..."));
    EXPECT_EQ(w.cmdRefresh->text(), QStringLiteral("再表示"));
    EXPECT_EQ(w.LeftView->_GetIndexSelected(), 1);
    EXPECT_TRUE(w.LeftView->_GetUpdate());
    EXPECT_TRUE(w.LeftView->_GetInterrupt());
    EXPECT_FALSE(w.LeftView->_GetParentNode());
    EXPECT_EQ(w.imgToolBar.images.size(), 8);
    EXPECT_EQ(w.imgLeftView.images.size(), 2);
    // Every picture is found and drawn: the tool buttons', the folders' and the window's.
    QList<QIcon> pictures = w.imgToolBar.images + w.imgLeftView.images;
    pictures << w.windowIcon();
    for (const QIcon& picture : pictures) EXPECT_FALSE(picture.pixmap(16).isNull());
    // Tab order: path box, "...", "再表示", tree, table.
    EXPECT_EQ(w.txtDirectory->nextInFocusChain(), w.cmdFindDirectory);
    EXPECT_EQ(w.cmdFindDirectory->nextInFocusChain(), w.cmdRefresh);
}

TEST_F(MainWindowTest, ThePathBoxTextIsSelectedWhenTheWindowOpensSoTypingReplacesIt) {
    TempFolder root;
    WriteRootWithOneFolder(root);
    TfrmMain w;
    ASSERT_TRUE(ShowActive(w));
    ASSERT_EQ(QApplication::focusWidget(), w.txtDirectory);
    EXPECT_EQ(w.txtDirectory->selectedText().toStdString(), root.str());
    QTest::keyClicks(w.txtDirectory, u"/music"_s);
    EXPECT_EQ(w.txtDirectory->text(), QStringLiteral("/music"));
    // The focus that comes back with the window selects nothing anew.
    QWidget other;
    ASSERT_TRUE(ShowActive(other));
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ASSERT_EQ(QApplication::focusWidget(), w.txtDirectory);
    EXPECT_FALSE(w.txtDirectory->hasSelectedText());
}

TEST_F(MainWindowTest, F10OrAltAloneActivatesTheMenuBarWithItsFirstTitleShown) {
    TfrmMain w;
    ASSERT_TRUE(ShowActive(w));
    QAction* first = w.mnuFile->menuAction();
#ifdef _WIN32
    // The system's theme draws the active title in colours of its own, not the palette's: the
    // bar looks other than at rest.
    const QImage atRest = w.mnuMain->grab().toImage();
    const auto shownHighlighted = [&] { return w.mnuMain->grab().toImage() != atRest; };
#else
    // Most of the first title's place on the bar is in the highlight colour.
    const auto shownHighlighted = [&] {
        const QImage bar = w.mnuMain->grab().toImage();
        const QRect title = w.mnuMain->actionGeometry(first) & bar.rect();
        const QColor highlight = w.mnuMain->palette().color(QPalette::Highlight);
        int lit = 0;
        for (int y = title.top(); y <= title.bottom(); ++y)
            for (int x = title.left(); x <= title.right(); ++x) lit += bar.pixelColor(x, y) == highlight;
        return lit > title.width() * title.height() / 2;
    };
#endif
    ASSERT_FALSE(shownHighlighted());
    const std::pair<const char*, std::function<void(QWidget*)>> keys[] = {
        {"F10", [](QWidget* to) { QTest::keyClick(to, Qt::Key_F10); }},
        {"Alt", [](QWidget* to) { QTest::keyClick(to, Qt::Key_Alt, Qt::AltModifier); }}};
    for (const auto& [name, press] : keys) {
        press(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget(), w.mnuMain) << name;
        EXPECT_EQ(w.mnuMain->activeAction(), first) << name;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << name << ": no menu opens";
        EXPECT_TRUE(shownHighlighted()) << name;
        // The same key again leaves the bar, and the focus goes back where it was.
        press(QApplication::focusWidget());
        EXPECT_EQ(w.mnuMain->activeAction(), nullptr) << name;
        EXPECT_EQ(QApplication::focusWidget(), w.txtDirectory) << name;
        EXPECT_FALSE(shownHighlighted()) << name;
    }
    // From the active bar the arrows move along the titles and open a menu.
    QTest::keyClick(w.txtDirectory, Qt::Key_F10);
    QTest::keyClick(w.mnuMain, Qt::Key_Right);
    EXPECT_EQ(w.mnuMain->activeAction(), w.mnPerformance->menuAction());
    QTest::keyClick(w.mnuMain, Qt::Key_Down);
    EXPECT_EQ(QApplication::activePopupWidget(), w.mnPerformance);
    QTest::keyClick(w.mnPerformance, Qt::Key_Escape);
    QTest::keyClick(w.mnuMain, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), w.txtDirectory);
}

TEST_F(MainWindowTest, VersionBox) {
    TfrmMain w;
    w.mnuVersion->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, NativeText("Tavrel α版 Ver.0.22\n鋭意作成中！！\nby Velmar"));
    EXPECT_EQ(dialogs.messages[0].caption, NativeText("バージョン情報"));
    EXPECT_EQ(dialogs.messages[0].flags, 0x40u);
}

TEST_F(MainWindowTest, SettingsAreReadAsWrittenByHand) {
    TempFolder music;
    fs::create_directories(music.path() / "A");
    WriteSettings("junk before sections\r\n[mainwindow]\r\ntop=0x20\r\nLeft=-8\r\nHeight=$190\r\nWidth=12abc\r\n"
                  "LeftViewWidth=180\r\nMine=kept\r\n; a comment\r\n\r\n[RightView]\r\nCOLUMN_02_WIDTH=40\r\n"
                  "[Root]\r\nDirectory=" + music.str() + "\r\n[Extra]\r\nx=1\r\n");
    {
        TfrmMain w;
        // Applied unchanged, off-screen as it is (the offscreen test platform itself may then
        // nudge a shown window back towards its screen).
        EXPECT_EQ(w.pos(), QPoint(-8, 32));
        w.show();
        QTest::qWait(50);
        EXPECT_EQ(w.frameGeometry().size(), QSize(800, 400));
        w.move(-8, 32);
        EXPECT_EQ(w.Splitter->sizes().value(0), 180);
        EXPECT_EQ(w.RightView->Columns()->Item(1)->Width(), 40);
        EXPECT_EQ(w.RightView->Columns()->Item(0)->Width(), 120);
        EXPECT_EQ(w.txtDirectory->text().toStdString(), music.str());
        EXPECT_EQ(w.LeftView->_GetDirectoryName(), music.str());
        EXPECT_EQ(w.LeftView->Items()->Count(), 1);
        EXPECT_TRUE(w.close());
    }
    const std::string written = FileBytes(SettingsFile());
    EXPECT_NE(written.find("[mainwindow]\r\nTop=32\r\nLeft=-8\r\nHeight=400\r\nWidth=800\r\nLeftViewWidth=180\r\nMine=kept\r\n\r\n"),
              std::string::npos) << written;
    EXPECT_NE(written.find("[Extra]\r\nx=1\r\n\r\n"), std::string::npos) << written;
    EXPECT_EQ(written.find("junk"), std::string::npos);
    EXPECT_EQ(written.find("comment"), std::string::npos);
}

TEST_F(MainWindowTest, ClosingKeepsTheMprisPlayerTheSettingsFileNames) {
    RemoveSettings();
    WriteSettings("[player]\r\nmpris=vlc\r\n");
    {
        TfrmMain w;
        w.show();
        EXPECT_TRUE(w.close());
    }
    EXPECT_NE(FileBytes(SettingsFile()).find("[player]\r\nmpris=vlc\r\n"), std::string::npos);
}

TEST_F(MainWindowTest, CloseWritesTheFileAndPlacementRoundTrips) {
    TempFolder music;
    QRect outer;
    {
        TfrmMain w;
        w.SetDirectoryText(music.str());
        w.cmdRefresh->click();
        w.show();
        QTest::qWait(50);
        w.move(211, 97);
        w.resize(733, 512);
        w.Splitter->setSizes({190, 733 - 190 - w.Splitter->handleWidth()});
        w.RightView->Columns()->Item(2)->SetWidth(77);
        // A typed but unapplied folder is not what the file records.
        w.txtDirectory->setText(QStringLiteral("/typed/not/applied"));
        outer = w.frameGeometry();
        EXPECT_TRUE(w.close());
    }
    const std::string expected = "[MainWindow]\r\nTop=" + std::to_string(outer.top()) + "\r\nLeft=" +
                                 std::to_string(outer.left()) + "\r\nHeight=" + std::to_string(outer.height()) +
                                 "\r\nWidth=" + std::to_string(outer.width()) + "\r\nLeftViewWidth=190\r\n\r\n"
                                 "[RightView]\r\nCOLUMN_01_WIDTH=120\r\nCOLUMN_02_WIDTH=25\r\nCOLUMN_03_WIDTH=77\r\n"
                                 "COLUMN_04_WIDTH=120\r\nCOLUMN_05_WIDTH=120\r\n\r\n[root]\r\ndirectory=" +
                                 music.str() + "\r\n\r\n";
    EXPECT_EQ(FileBytes(SettingsFile()), expected);
    // Started again, the window stands where it stood, at the size it had: no frame's drift.
    for (int start = 0; start < 2; ++start) {
        TfrmMain again;
        again.show();
        QTest::qWait(50);
        EXPECT_EQ(again.frameGeometry(), outer);
        EXPECT_EQ(again.Splitter->sizes().value(0), 190);
        EXPECT_EQ(again.RightView->Columns()->Item(2)->Width(), 77);
        EXPECT_EQ(again.LeftView->_GetDirectoryName(), music.str());
        EXPECT_TRUE(again.close());
    }
}

// Files a hand, an editor or bad luck made: each gives a window that works, and the close keeps
// every setting the window could take.
TEST_F(MainWindowTest, HostileSettingsFiles) {
    TempFolder music;
    fs::create_directories(music.path() / "A");
    const std::string longPath = "/" + std::string(100000, 'x');
    std::string manySections;
    for (int i = 0; i < 100000; ++i) manySections += "[S" + std::to_string(i) + "]\r\nk=" + std::to_string(i) + "\r\n";
    struct Case {
        const char* name;
        std::string file;
        std::function<void(TfrmMain&)> shown;          // the window as the file made it
        std::function<void(const std::string&)> saved;  // the file the close wrote
    };
    const Case cases[] = {
        {"an editor's byte-order mark", "\xEF\xBB\xBF[MainWindow]\r\nTop=33\r\nLeft=44\r\n",
         [](TfrmMain& w) { EXPECT_EQ(w.pos(), QPoint(44, 33)); },
         [](const std::string& written) {
             EXPECT_TRUE(written.starts_with("[MainWindow]\r\nTop=33\r\nLeft=44\r\n")) << written.substr(0, 40);
             EXPECT_EQ(written.find("[MainWindow]", 1), std::string::npos) << "the section is written once";
         }},
        {"a root folder with a NUL byte", "[root]\r\ndirectory=" + music.str() + std::string(1, '\0') + "/junk\r\n",
         [&](TfrmMain& w) {
             EXPECT_EQ(w.DirectoryText(), music.str());
             EXPECT_EQ(w.LeftView->_GetDirectoryName(), music.str());
             EXPECT_EQ(w.LeftView->Items()->Count(), 1);
         },
         [&](const std::string& written) {
             EXPECT_NE(written.find("[root]\r\ndirectory=" + music.str() + "\r\n"), std::string::npos);
         }},
        {"a root folder of 100,000 characters", "[root]\r\ndirectory=" + longPath + "\r\n",
         [&](TfrmMain& w) {
             EXPECT_EQ(w.txtDirectory->text().size(), qsizetype(longPath.size()));
             EXPECT_EQ(w.LeftView->_GetDirectoryName(), longPath);
         },
         [&](const std::string& written) {
             EXPECT_NE(written.find("directory=" + longPath + "\r\n"), std::string::npos);
         }},
        {"column widths beyond what a header shows", "[RightView]\r\nCOLUMN_01_WIDTH=2147483647\r\nCOLUMN_03_WIDTH=-5\r\n",
         [](TfrmMain& w) {
             EXPECT_EQ(w.RightView->Columns()->Item(0)->Width(), w.RightView->header()->maximumSectionSize());
             EXPECT_EQ(w.RightView->Columns()->Item(2)->Width(), 0);
         },
         [](const std::string& written) {
             EXPECT_NE(written.find("COLUMN_01_WIDTH=1048575\r\nCOLUMN_03_WIDTH=0\r\nCOLUMN_02_WIDTH=25\r\n"),
                       std::string::npos);
         }},
        // The window's rectangle, its frame included, stays within the coordinates (the
        // sanitizer build catches an edge past it); a title bar no screen shows comes onto the
        // screen.
        {"positions at the ends of the integers", "[MainWindow]\r\nTop=-2147483648\r\nLeft=2147483647\r\n",
         [](TfrmMain& w) {
             EXPECT_EQ(w.frameGeometry().size(), QSize(800, 570));
             EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(w.frameGeometry().topLeft()))
                 << w.frameGeometry().x() << "," << w.frameGeometry().y();
         },
         nullptr},
        {"100,000 sections", manySections, nullptr,
         [](const std::string& written) {
             EXPECT_TRUE(written.starts_with("[S0]\r\nk=0\r\n\r\n[S1]\r\n"));
             EXPECT_NE(written.find("[S99999]\r\nk=99999\r\n\r\n[MainWindow]\r\n"), std::string::npos);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveSettings();
        WriteSettings(c.file);
        QRect had;
        {
            TfrmMain w;
            w.show();
            // Once the saved size has reached the screen.
            QTest::qWait(200);
            if (c.shown) c.shown(w);
            had = w.frameGeometry();
            EXPECT_TRUE(w.close());
        }
        EXPECT_TRUE(dialogs.messages.empty());
        const std::string written = FileBytes(SettingsFile());
        // Whatever the file held, the close saves the place the window had.
        EXPECT_NE(written.find("Top=" + std::to_string(had.top()) + "\r\nLeft=" + std::to_string(had.left()) +
                               "\r\nHeight=" + std::to_string(had.height()) + "\r\nWidth=" +
                               std::to_string(had.width()) + "\r\n"),
                  std::string::npos);
        if (c.saved) c.saved(written);
    }
}

#ifndef _WIN32
// A root folder named in Shift-JIS on a UTF-8 disk: the tree, the listing, the folder picker and
// the close all use its bytes, and the file gets them back unchanged.
TEST_F(MainWindowTest, ARootNamedInAnotherEncodingKeepsItsBytes) {
    TempFolder disk;
    const std::string root = disk.str() + "/\x83\x65\x83\x58\x83\x67";  // テスト
    const std::string other = disk.str() + "/\x89\xb9\x8a\x79";         // 音楽
    fs::create_directories(root + "/CD1");
    fs::create_directories(other);
    TagSpec tag{.title = "t", .album = "sjis album"};
    WriteMp3(root + "/CD1/a.mp3", &tag);
    WriteSettings("[root]\r\ndirectory=" + root + "\r\n");
    {
        TfrmMain w;
        EXPECT_EQ(w.LeftView->_GetDirectoryName(), root);
        ASSERT_EQ(w.LeftView->Items()->Count(), 1);
        w.LeftView->SetSelected(TopNode(w, "CD1"));
        EXPECT_EQ(Column(w, 0), std::vector<std::string>{"sjis album"});
        EXPECT_EQ((*w.FilePathList)[0], root + "/CD1/a.mp3");

        // The picker opens at the root's bytes and hands back the bytes it was given.
        dialogs.pickerConfirms = true;
        dialogs.pickerAnswer = other;
        w.cmdFindDirectory->click();
        ASSERT_EQ(dialogs.pickers.size(), 1u);
        EXPECT_EQ(dialogs.pickers[0].second, root);
        EXPECT_EQ(w.DirectoryText(), other);
        w.cmdRefresh->click();
        EXPECT_TRUE(dialogs.messages.empty());
        EXPECT_EQ(w.LeftView->_GetDirectoryName(), other);

        // Typed over, the box is text again: the bytes it showed are gone.
        w.SetDirectoryText(root);
        w.txtDirectory->setText(w.txtDirectory->text() + QStringLiteral("/CD1"));
        EXPECT_NE(w.DirectoryText(), root + "/CD1");
        w.SetDirectoryText(root);
        w.cmdRefresh->click();
        EXPECT_EQ(w.LeftView->_GetDirectoryName(), root);
        w.show();
        EXPECT_TRUE(w.close());
    }
    EXPECT_NE(FileBytes(SettingsFile()).find("[root]\r\ndirectory=" + root + "\r\n\r\n"), std::string::npos);
}

#endif

// What a copy of the program does at start and close; only the copies below run it.
TEST(CopiedProgram, DISABLED_RunsAndClosesThroughTheCloseBox) {
    RecordingDialogHost dialogs;
    SetApplicationTitle(NativeText("Tavrel α版"));
    // The start handles events while it reads the tree ahead: the window closes once it is there.
    std::function<void()> closeOnceMade = [&closeOnceMade] {
        if (frmMain) frmMain->close();
        else QTimer::singleShot(5, closeOnceMade);
    };
    QTimer::singleShot(0, closeOnceMade);
    EXPECT_EQ(RunProgram(), 0);
    for (const auto& box : dialogs.messages) ADD_FAILURE() << box.text;
}

#ifndef _WIN32
// This test program, copied elsewhere and started there as the program would be: from a folder
// named in Shift-JIS bytes, installed in a folder its user may not write, or on a read-only medium
// (a read-only bind mount, in a mount namespace of the run's own). The settings file is found from
// the copy's own path, never in the working folder, and an installed copy keeps its settings per
// user, starting from the file beside it where there is one (its root folder and the sections
// written there by hand), else with its first start on the user's music folder, which a copy run
// from a folder of its own leaves alone.
TEST(CopiedProgramTest, SettingsFileOfACopy) {
    ASSERT_TRUE(tavrel::testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
    TempFolder root;
    const std::string work = root.Folder("work");
    const std::string perUser = root.str() + "/config/tavrel/tavrel.ini";
    const std::string music = root.Folder("home/Music");
    const std::string saved = root.Folder("saved root");
    // Started by the bytes of its path, in the working folder, with the per-user base and a home
    // with music set; `readOnly`, a folder made read-only for the run.
    const auto run = [&](const std::string& program, const std::string& readOnly) {
        const std::string config = "XDG_CONFIG_HOME=" + root.str() + "/config";
        const std::string home = "HOME=" + root.str() + "/home";
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (!readOnly.empty() && !tavrel::testing::MountReadOnlyPrivately(readOnly)) ::_exit(125);
            if (::chdir(work.c_str()) != 0) ::_exit(126);
            ::putenv(const_cast<char*>(config.c_str()));
            ::putenv(const_cast<char*>(home.c_str()));
            ::unsetenv("XDG_MUSIC_DIR");
            ::execl(program.c_str(), program.c_str(), "--gtest_also_run_disabled_tests",
                    "--gtest_filter=CopiedProgram.DISABLED_RunsAndClosesThroughTheCloseBox", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    };
    // A file in the working folder that must never be read or written.
    const std::string decoy = "[MainWindow]\r\nWidth=655\r\n";
    std::ofstream(work + "/tavrel.ini", std::ios::binary) << decoy;
    const std::string byHand = "[MainWindow]\r\nWidth=733\r\n[root]\r\ndirectory=" + saved + "\r\n[Hand]\r\nk=v\r\n";
    struct Case {
        const char* name;
        std::string folder;
        bool writable;
        bool fileBeside;  // a tavrel.ini that its user may write stands beside it
        bool readOnlyMedium;
        bool expectPerUser;
    };
    const Case cases[] = {
        {"a portable copy in a folder named in Shift-JIS", root.str() + "/\x83\x5c\x83\x74\x83\x67", true, true, false, false},
        {"an installed copy", root.str() + "/usr/bin", false, false, false, true},
        {"an installed copy with a file it may write", root.str() + "/opt/bin", false, true, false, false},
        {"a copy on a read-only medium with its own file", root.str() + "/media/bin", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(fs::path(c.folder));
        const std::string program = c.folder + "/tavrel";
        fs::copy_file(fs::path(ExecutablePath()), fs::path(program));
        const std::string beside = c.folder + "/tavrel.ini";
        if (c.fileBeside) std::ofstream(beside, std::ios::binary) << byHand;
        if (!c.writable) fs::permissions(fs::path(c.folder), fs::perms::owner_read | fs::perms::owner_exec);
        run(program, c.readOnlyMedium ? c.folder : "");
        const std::string used = c.expectPerUser ? perUser : beside;
        // Read from there, or from the file beside the program it started from (the saved width
        // and root folder came back, and the section written by hand is kept), and written there.
        EXPECT_NE(FileBytes(used).find(c.fileBeside ? "Width=733\r\n" : "Width=800\r\n"), std::string::npos);
        const std::string firstFolder = c.fileBeside ? saved : c.expectPerUser ? music : "";
        EXPECT_NE(FileBytes(used).find("[root]\r\ndirectory=" + firstFolder + "\r\n"), std::string::npos) << FileBytes(used);
        if (c.fileBeside) {
            EXPECT_NE(FileBytes(used).find("[Hand]\r\nk=v\r\n"), std::string::npos) << FileBytes(used);
        }
        if (c.expectPerUser && c.fileBeside) {
            EXPECT_EQ(FileBytes(beside), byHand) << "the medium's file stays as it was";
        } else {
            EXPECT_FALSE(fs::exists(fs::path(c.expectPerUser ? beside : perUser)));
        }
        EXPECT_EQ(FileBytes(work + "/tavrel.ini"), decoy) << "the working folder plays no part";
        if (c.expectPerUser) {
            // The folder made for it is the user's alone; the next start reads what was saved.
            EXPECT_EQ(fs::status(fs::path(perUser).parent_path()).permissions(), fs::perms::owner_all);
            std::ofstream(perUser, std::ios::binary) << "[MainWindow]\r\nWidth=734\r\n[Mine]\r\nx=1\r\n";
            run(program, c.readOnlyMedium ? c.folder : "");
            EXPECT_NE(FileBytes(perUser).find("Width=734\r\n"), std::string::npos);
            EXPECT_NE(FileBytes(perUser).find("[Mine]\r\nx=1\r\n"), std::string::npos);
            EXPECT_EQ(FileBytes(perUser).find("[Hand]"), std::string::npos) << "once made, the per-user file alone is read";
            fs::remove_all(root.path() / "config");
        }
    }
}

#endif

TEST_F(MainWindowTest, ExitWritesNothingAndCloseWritesOnce) {
    {
        TfrmMain w;
        w.show();
        w.mnuFileExit->trigger();
        QTimer::singleShot(2000, [] { QCoreApplication::exit(1); });  // a guard against a lost quit
        EXPECT_EQ(QApplication::exec(), 0);
        EXPECT_TRUE(w.isVisible());  // the close handler never ran
    }
    EXPECT_FALSE(fs::exists(SettingsFile()));
}

TEST_F(MainWindowTest, AFailedSettingsWriteKeepsTheWindowOpen) {
    // A file marked read-only refuses the write, for the superuser too.
    WriteSettings("[MainWindow]\r\nTop=5\r\n");
    fs::permissions(SettingsFile(), fs::perms::owner_read);
    TfrmMain w;
    w.show();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].flags & 0x10u, 0x10u);
    // The box names the file and the system's reason.
    EXPECT_EQ(dialogs.messages[0].text,
              NativeText("ファイル \"") + SettingsFile().string() + NativeText("\" を作成できません。") + kPermissionDenied + ".");
    EXPECT_EQ(FileBytes(SettingsFile()), "[MainWindow]\r\nTop=5\r\n");
}

TEST_F(MainWindowTest, ASettingsFileThatCannotBeReadAtCloseKeepsTheWindowOpen) {
    TfrmMain w;
    w.show();
    fs::create_directories(SettingsFile());  // taken by a folder since the start
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, NativeText("Tavrel α版"));
    EXPECT_EQ(dialogs.messages[0].text,
              NativeText("ファイル \"") + SettingsFile().string() + NativeText("\" を開けません。") + kIsADirectory + ".");
    EXPECT_TRUE(fs::is_directory(SettingsFile()));
    // Once the obstacle is gone the close goes through.
    fs::remove_all(SettingsFile());
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(fs::is_regular_file(SettingsFile()));
}

TEST_F(MainWindowTest, ListingFillsRowsPathsAndSortsByAlbum) {
    TempFolder root;
    const fs::path folder = root.path() / "Music";
    fs::create_directories(folder / "sub.mp3");  // a folder named like a file: two boxes, no row
    TagSpec b{.title = "Song B", .artist = "Artist", .album = "beta", .year = "1999", .comment = "c", .track = 7,
              .genre = 17};
    TagSpec a{.title = "  Lead", .artist = "Artist", .album = "Alpha", .year = "2000", .genre = 1};
    TagSpec blank{.title = std::string(30, ' '), .genre = 0};
    WriteMp3(folder / "b.mp3", &b);
    WriteMp3(folder / "A.MP3", &a);
    WriteMp3(folder / "blank.Mp3", &blank);
    WriteMp3(folder / "untagged.mp3", nullptr);
    WriteMp3(folder / "notes.txt", &a);
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    ModelChecker checkTable(w.RightView->Items());
    w.LeftView->SetSelected(TopNode(w, "Music"));

    ASSERT_EQ(w.RightView->Items()->Count(), 4);
    // Empty albums first, then by album.
    const auto albums = Column(w, 0);
    EXPECT_EQ(albums[0], "");
    EXPECT_EQ(albums[1], "");
    EXPECT_EQ(albums[2], "Alpha");
    EXPECT_EQ(albums[3], "beta");
    EXPECT_EQ(Column(w, 2)[3], "Song B");
    EXPECT_EQ(Column(w, 1)[3], "7");
    EXPECT_EQ(Column(w, 3)[3], "Artist");
    EXPECT_EQ(Column(w, 4)[3], "c");
    EXPECT_EQ(Column(w, 2)[2], "  Lead");  // leading blanks shown
    EXPECT_EQ(Column(w, 1)[2], "");        // an ID3v1.0 tag has no track number
    const auto names = Column(w, 2);
    EXPECT_NE(std::find(names.begin(), names.end(), "blank.Mp3"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "untagged.mp3"), names.end());
    // Each row finds its own file through its item data.
    ASSERT_NE(w.FilePathList, nullptr);
    ASSERT_EQ(w.FilePathList->size(), 4u);
    for (int row = 0; row < 4; ++row) {
        TListItem* item = w.RightView->Items()->Item(row);
        const std::string& path = (*w.FilePathList)[static_cast<std::size_t>(item->Data())];
        EXPECT_EQ(FsPath(path).parent_path(), folder);
        if (item->CaptionText() == u"beta"_s) {
            EXPECT_EQ(FsPath(path).filename(), "b.mp3");
        }
    }
    // The sub-folder gave the reader's box and then the listing's box.
    ASSERT_EQ(dialogs.messages.size(), 2u);
    const std::string subPath = Bytes(folder / "sub.mp3");
    EXPECT_EQ(dialogs.messages[0].text, subPath + NativeText(" がオープンできませんでした"));
    EXPECT_EQ(dialogs.messages[1].text, subPath + NativeText(" の読み込みに失敗しました"));
    EXPECT_EQ(dialogs.messages[1].caption, NativeText("ファイル読み込みエラー"));
    EXPECT_EQ(dialogs.messages[1].flags, 0u);
    EXPECT_TRUE(w.StatusText().isEmpty());
    EXPECT_EQ(checkTable.Failures().toStdString(), "");
}

// Files of one album come in the folder search's name order, whatever order the disk keeps them in.
TEST_F(MainWindowTest, FilesOfOneAlbumAreListedInNameOrder) {
    TempFolder root;
    const fs::path folder = root.path() / "Album";
    fs::create_directories(folder);
    TagSpec tag{.album = "same", .genre = 0};
    for (const char* name : {"b.mp3", "7.mp3", "A.mp3", "10.mp3", "2.mp3", "1.mp3"}) {
        tag.title = name;
        WriteMp3(folder / name, &tag);
    }
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    w.LeftView->SetSelected(TopNode(w, "Album"));
    EXPECT_EQ(Column(w, 2), (std::vector<std::string>{"1.mp3", "10.mp3", "2.mp3", "7.mp3", "A.mp3", "b.mp3"}));
}

#ifndef _WIN32
// Folders whose links branch and meet again (23 of them, 2^23 ways to the last) as the saved root:
// the window opens with each folder walked once.
TEST_F(MainWindowTest, ARootOfLinksThatMeetAgainOpensTheWindow) {
    TempFolder root;
    const int folders = tavrel::testing::MakeMeetingLinks(root.path(), 23);
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    int nodes = -1;
    // The tree's fill lets events in before the window exists: look until it shows.
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!frmMain || !frmMain->isVisible()) return;
        look.stop();
        nodes = frmMain->LeftView->Items()->Count();
        frmMain->close();
    });
    look.start(10);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(nodes, folders + 2 * (folders - 1));
}
#endif

TEST_F(MainWindowTest, SelectingAnotherFolderDuringAListingLeavesOnlyTheNewerOne) {
    TempFolder root;
    fs::create_directories(root.path() / "First" / "broken.mp3");
    fs::create_directories(root.path() / "Second");
    TagSpec first{.title = "One", .album = "First album", .genre = 0};
    TagSpec second{.title = "Two", .album = "Second album", .genre = 0};
    for (int i = 0; i < 5; ++i) WriteMp3(root.path() / "First" / ("f" + std::to_string(i) + ".mp3"), &first);
    for (int i = 0; i < 3; ++i) WriteMp3(root.path() / "Second" / ("s" + std::to_string(i) + ".mp3"), &second);
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    ModelChecker checkTable(w.RightView->Items());
    bool switched = false;
    QString statusDuringListing;
    // While the reader's box for the broken file is open, the user selects the other folder.
    dialogs.onMessage = [&](const MessageBoxRequest& box) {
        if (!switched) statusDuringListing = w.StatusText();
        if (!switched && box.caption == NativeText("ファイルのオープン失敗")) {
            switched = true;
            w.LeftView->SetSelected(TopNode(w, "Second"));
        }
    };
    w.LeftView->SetSelected(TopNode(w, "First"));
    ASSERT_TRUE(switched);
    EXPECT_EQ(statusDuringListing, QStringLiteral("ファイルリストの表示中..."));
    EXPECT_EQ(Column(w, 0), std::vector<std::string>(3, "Second album"));
    ASSERT_EQ(w.FilePathList->size(), 3u);
    for (const std::string& path : *w.FilePathList) EXPECT_EQ(FsPath(path).parent_path().filename(), "Second");
    EXPECT_FALSE(ListingActive);
    EXPECT_TRUE(w.StatusText().isEmpty());
    EXPECT_EQ(checkTable.Failures().toStdString(), "");
}

// Choices made deeper than listings nest: the innermost listing stops after its file and lists
// the newest choice in its place; each folder is listed once and the last one's rows remain.
TEST_F(MainWindowTest, ChoicesDuringDeeplyNestedListingsListEachFolderOnceAndLeaveTheLast) {
    TempFolder root;
    const int folders = 8;
    TagSpec tag{.title = "t", .album = "x", .genre = 0};
    for (int f = 0; f < folders; ++f) {
        const fs::path folder = root.path() / ("F" + std::to_string(f));
        fs::create_directories(folder / "a-broken.mp3");
        for (int i = 0; i < 2; ++i) WriteMp3(folder / ("f" + std::to_string(i) + ".mp3"), &tag);
    }
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    std::vector<std::string> listed;
    QObject::connect(w.RightView->model(), &QAbstractItemModel::modelAboutToBeReset, &w,
                     [&] { listed.push_back(w.LeftView->Selected() ? w.LeftView->Selected()->Text() : "(root)"); });
    // While each folder's reader box is open, the user selects the next folder.
    int next = 1;
    std::vector<std::string> readFailures;
    dialogs.onMessage = [&](const MessageBoxRequest& box) {
        if (box.caption == NativeText("ファイル読み込みエラー"))
            readFailures.push_back(FsPath(box.text.substr(0, box.text.find(".mp3") + 4)).parent_path().filename().string());
        if (box.caption == NativeText("ファイルのオープン失敗") && next < folders)
            w.LeftView->SetSelected(TopNode(w, "F" + std::to_string(next++)));
    };
    w.LeftView->SetSelected(TopNode(w, "F0"));
    std::vector<std::string> each;
    for (int f = 0; f < folders; ++f) each.push_back("F" + std::to_string(f));
    EXPECT_EQ(listed, each);
    // Every broken file still gets its box.
    std::sort(readFailures.begin(), readFailures.end());
    EXPECT_EQ(readFailures, each);
    ASSERT_EQ(w.FilePathList->size(), 2u);
    for (const std::string& path : *w.FilePathList) EXPECT_EQ(FsPath(path).parent_path().filename(), "F7");
    EXPECT_EQ(w.RightView->Items()->Count(), 2);
    EXPECT_FALSE(ListingActive);
    EXPECT_TRUE(w.StatusText().isEmpty());
}

TEST_F(MainWindowTest, TreeChangesDuringARefillListNothing) {
    TempFolder root;
    WriteRootWithOneFolder(root);
    TfrmMain w;
    w.LeftView->SetSelected(TopNode(w, "A"));
    ASSERT_EQ(w.RightView->Items()->Count(), 1);
    w.TreeRefreshing = 1;
    w.LeftViewChange(w.LeftView, nullptr);
    EXPECT_EQ(w.RightView->Items()->Count(), 1);
    w.TreeRefreshing = 0;
    // A refill keeps the old rows and selects nothing.
    w.cmdRefresh->click();
    EXPECT_EQ(w.RightView->Items()->Count(), 1);
    EXPECT_EQ(w.LeftView->Selected(), nullptr);
    EXPECT_EQ(w.FilePathList->size(), 1u);
}

TEST_F(MainWindowTest, WithoutASelectedNodeTheRootItselfIsListed) {
    TempFolder root;
    TagSpec tag{.title = "t", .album = "root album", .genre = 0};
    WriteMp3(root.path() / "r.mp3", &tag);
    WriteSettings("[root]\r\ndirectory=" + root.str() + kSep + "\r\n");
    TfrmMain w;
    EXPECT_EQ(w.LeftView->_GetDirectoryName(), root.str());
    w.LeftViewChange(w.LeftView, nullptr);
    EXPECT_EQ(Column(w, 0), std::vector<std::string>{"root album"});
    EXPECT_EQ((*w.FilePathList)[0], root / "r.mp3");
}

TEST_F(MainWindowTest, RefreshCommandTrimsChecksAndRefills) {
    TempFolder root;
    fs::create_directories(root.path() / "X");
    WriteMp3(root.path() / "file.mp3", nullptr);
    TfrmMain w;
    w.txtDirectory->setText(QString::fromStdString("  " + root.str() + kSep + "  "));
    w.cmdRefresh->click();
    EXPECT_EQ(w.txtDirectory->text().toStdString(), root.str() + kSep);
    EXPECT_EQ(w.LeftView->_GetDirectoryName(), root.str());
    EXPECT_EQ(w.LeftView->Items()->Count(), 1);
    EXPECT_TRUE(dialogs.messages.empty());

    for (const std::string& bad : {std::string(), std::string("   "), root / "file.mp3", root / "missing"}) {
        dialogs.messages.clear();
        w.txtDirectory->setText(QString::fromStdString(bad));
        w.cmdRefresh->click();
        ASSERT_EQ(dialogs.messages.size(), 1u) << bad;
        EXPECT_EQ(dialogs.messages[0].text, NativeText("指定したフォルダは存在しません。"));
        EXPECT_EQ(dialogs.messages[0].caption, NativeText("ファイル読み込みエラー"));
        EXPECT_EQ(dialogs.messages[0].flags, 0u);
        EXPECT_EQ(w.LeftView->_GetDirectoryName(), root.str());
        EXPECT_EQ(w.LeftView->Items()->Count(), 1);
    }
}

TEST_F(MainWindowTest, EnterInThePathBoxRefreshesOtherKeysDoNot) {
    TempFolder root;
    fs::create_directories(root.path() / "X");
    TfrmMain w;
    w.show();
    w.txtDirectory->setText(QString::fromStdString(root.str()));
    QTest::keyClick(w.txtDirectory, Qt::Key_Tab);
    QTest::keyClick(w.txtDirectory, Qt::Key_A);
    EXPECT_EQ(w.LeftView->_GetDirectoryName(), "");
    w.txtDirectory->setText(QString::fromStdString(root.str()));
    QTest::keyClick(w.txtDirectory, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(w.LeftView->_GetDirectoryName(), root.str());
    EXPECT_EQ(w.LeftView->Items()->Count(), 1);
}

TEST_F(MainWindowTest, FolderPickerOpensAtTheTreeRootAndFillsOnlyTheBox) {
    TempFolder root, other;
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    ASSERT_TRUE(ShowActive(w));
    w.txtDirectory->setText(QStringLiteral("/somewhere/else"));
    w.cmdFindDirectory->setFocus();
    QTest::keyClick(w.cmdFindDirectory, Qt::Key_Space);
    ASSERT_EQ(dialogs.pickers.size(), 1u);
    EXPECT_EQ(dialogs.pickers[0].first, NativeText("フォルダ選択"));
    EXPECT_EQ(dialogs.pickers[0].second, root.str());
    EXPECT_EQ(w.txtDirectory->text(), QStringLiteral("/somewhere/else"));  // cancelled
    EXPECT_TRUE(w.cmdFindDirectory->hasFocus());

    // After OK the box has the focus, so that Enter shows the folder chosen.
    dialogs.pickerConfirms = true;
    dialogs.pickerAnswer = other.str();
    QTest::keyClick(w.cmdFindDirectory, Qt::Key_Space);
    EXPECT_EQ(w.txtDirectory->text().toStdString(), other.str());
    EXPECT_EQ(w.LeftView->_GetDirectoryName(), root.str());
    ASSERT_TRUE(w.txtDirectory->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.LeftView->_GetDirectoryName(), other.str());

    fs::remove_all(other.path());
    w.cmdFindDirectory->click();
    EXPECT_EQ(dialogs.pickers.back().second, "");  // a root that is gone selects nothing
}

TEST_F(MainWindowTest, ARefillThatThrowsRestoresTheFlagAndTheStatus) {
    TempFolder root;
    fs::create_directories(root.path() / "A");
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    w.LeftView->SetSelected(TopNode(w, "A"));
    // Something the refill triggers fails: the tree clears its selection first.
    bool armed = true;
    QObject::connect(w.LeftView, &TTreeView::Change, [&](TTreeNode*) {
        if (armed) {
            armed = false;
            throw Exception("refill failed");
        }
    });
    EXPECT_THROW(w.RefreshFolderTree(), Exception);
    EXPECT_EQ(w.TreeRefreshing, 0);
    EXPECT_TRUE(w.StatusText().isEmpty());
}


TEST_F(MainWindowTest, ProgramStartShowsAConstructionErrorAndReturnsZero) {
    // A settings "file" that is a folder cannot be read: construction fails.
    fs::create_directories(SettingsFile());
    bool windowShown = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (frmMain && frmMain->isVisible()) windowShown = true;
    });
    watcher.start(1);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_FALSE(windowShown);
    EXPECT_EQ(frmMain, nullptr);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].caption, NativeText("Tavrel α版"));
    EXPECT_EQ(dialogs.messages[0].flags, 0x10u);
}

TEST_F(MainWindowTest, ProgramRunsAndEndsThroughTheCloseBox) {
    QTimer::singleShot(0, [] {
        ASSERT_NE(frmMain, nullptr);
        EXPECT_TRUE(frmMain->isVisible());
        // Qt's own texts speak Japanese from the start: the path box's context menu, for one.
        std::unique_ptr<QMenu> menu(frmMain->txtDirectory->createStandardContextMenu());
        ASSERT_FALSE(menu->actions().isEmpty());
        const QString undo = menu->actions().first()->text();
        EXPECT_TRUE(undo.startsWith(QCoreApplication::translate("QLineEdit", "&Undo"))) << undo.toStdString();
        EXPECT_FALSE(undo.startsWith(QStringLiteral("&Undo"))) << undo.toStdString();
        frmMain->close();
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(fs::exists(SettingsFile()));
}

TEST_F(MainWindowTest, TheFolderPickerSpeaksJapanese) {
    LoadQtTranslations();
#ifndef _WIN32
    // The picker of folder names as bytes: its buttons are Qt's.
    FolderPicker bytes(nullptr, QStringLiteral("フォルダ選択"), std::string());
    auto* buttons = bytes.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    const QString cancel = buttons->button(QDialogButtonBox::Cancel)->text();
    EXPECT_EQ(cancel, QCoreApplication::translate("QPlatformTheme", "Cancel"));
    EXPECT_NE(QString(cancel).remove(u'&'), QStringLiteral("Cancel"));
#endif
    QFileDialog picker;
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setFileMode(QFileDialog::Directory);
    for (const char* label : {"lookInLabel", "fileNameLabel"}) {
        auto* shown = picker.findChild<QLabel*>(QString::fromLatin1(label));
        ASSERT_NE(shown, nullptr) << label;
        EXPECT_FALSE(shown->text().contains(QStringLiteral("Look in"))) << shown->text().toStdString();
        EXPECT_FALSE(shown->text().contains(QStringLiteral("Directory"))) << shown->text().toStdString();
    }
    EXPECT_NE(picker.labelText(QFileDialog::Reject), QStringLiteral("Cancel"));
}

TEST_F(MainWindowTest, OnlyTheProgramWritesTheStatusText) {
    TfrmMain w;
    w.show();
    w.SetStatusText(QStringLiteral("ファイルリストの表示中..."));
    // Walking a menu with the keyboard and pointing at tool buttons announce their status tips.
    w.mnPerformance->popup(w.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.mnPerformance));
    for (int i = 0; i < 3; ++i) QTest::keyClick(w.mnPerformance, Qt::Key_Down);
    QTest::mouseMove(w.mnPerformance, w.mnPerformance->actionGeometry(w.mnuPlay).center());
    w.mnPerformance->close();
    for (QAction* action : w.ToolBar->actions())
        if (QWidget* button = w.ToolBar->widgetForAction(action)) QTest::mouseMove(button);
    ProcessMessages();
    EXPECT_EQ(w.StatusText(), QStringLiteral("ファイルリストの表示中..."));
}

TEST_F(MainWindowTest, TheStatusLineUsesTheSystemStatusBarFont) {
    const QFont system = QApplication::font("QStatusBar");
    QApplication::setFont(QFont(QStringLiteral("DejaVu Serif"), 15), "QStatusBar");
    {
        TfrmMain w;
        EXPECT_EQ(w.StatusBar->font().family(), QStringLiteral("DejaVu Serif"));
        EXPECT_EQ(w.StatusBar->font().pointSize(), 15);
        EXPECT_NE(w.txtDirectory->font().family(), QStringLiteral("DejaVu Serif"));  // the window's font elsewhere
    }
    QApplication::setFont(system, "QStatusBar");
}

TEST_F(MainWindowTest, AFocusedButtonIsClickedByEnter) {
    TfrmMain w;
    ASSERT_TRUE(ShowActive(w));
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        dialogs.pickers.clear();
        dialogs.messages.clear();
        w.cmdFindDirectory->setFocus();
        QTest::keyClick(w.cmdFindDirectory, key);
        EXPECT_EQ(dialogs.pickers.size(), 1u) << key;
        w.cmdRefresh->setFocus();
        QTest::keyClick(w.cmdRefresh, key);  // the box is empty: no such folder
        ASSERT_EQ(dialogs.messages.size(), 1u) << key;
        EXPECT_EQ(dialogs.messages[0].text, NativeText("指定したフォルダは存在しません。"));
    }
}

TEST_F(MainWindowTest, NoMenuOfToolbarsOnTheMenuBarOrTheToolbar) {
    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    for (QWidget* bar : {static_cast<QWidget*>(w.mnuMain), static_cast<QWidget*>(w.ToolBar)}) {
        const QPoint blank(bar->width() - 5, bar->height() / 2);
        QTest::mouseClick(bar, Qt::RightButton, {}, blank);
        QContextMenuEvent request(QContextMenuEvent::Keyboard, blank, bar->mapToGlobal(blank));
        QApplication::sendEvent(bar, &request);
        ProcessMessages();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << bar->objectName().toStdString();
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    }
    EXPECT_TRUE(w.ToolBar->isVisible());
}

TEST_F(MainWindowTest, SmallTreeWidthsAreAppliedAsGiven) {
    for (int width : {0, 5, 20, 30, 31}) {
        WriteSettings("[MainWindow]\r\nLeftViewWidth=" + std::to_string(width) + "\r\n");
        TfrmMain w;
        EXPECT_EQ(w.Splitter->sizes().value(0), width);
    }
}

TEST_F(MainWindowTest, TheExitCommandDuringAListingEndsIt) {
    TempFolder root;
    fs::create_directories(root.path() / "Many");
    TagSpec tag{.title = "t", .album = "a", .genre = 0};
    for (int i = 0; i < 30; ++i) WriteMp3(root.path() / "Many" / ("f" + std::to_string(i) + ".mp3"), &tag);
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    w.show();
    QObject::connect(w.RightView->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (w.RightView->Items()->Count() == 3) w.mnuFileExit->trigger();
    });
    QTimer::singleShot(0, [&] { w.LeftView->SetSelected(TopNode(w, "Many")); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_LT(w.RightView->Items()->Count(), 30);
    EXPECT_FALSE(ListingActive);
    EXPECT_TRUE(w.StatusText().isEmpty());
}

// The real program without a display: one line saying what is missing and how to start it on a
// virtual one, and the exit code 0. Qt's "-platform" is not taken from its arguments either.
// Windows always has a display.
#ifndef _WIN32
struct Finished {
    int exitCode = -1;
    std::string out, err;
};

// The real program, started with `arguments` and nothing of the environment that names a display
// or a platform, then `environment` added.
Finished RunProgramWithoutDisplay(const QStringList& arguments, const QList<QPair<QString, QString>>& environment = {}) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    for (const auto& [name, value] : environment) env.insert(name, value);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(TAVREL_BINARY_DIR "/app/tavrel"), arguments);
    Finished finished;
    if (!program.waitForFinished(20000)) {
        program.kill();
        program.waitForFinished();
        ADD_FAILURE() << "still running";
        return finished;
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    finished.exitCode = program.exitCode();
    finished.out = program.readAllStandardOutput().toStdString();
    finished.err = program.readAllStandardError().toStdString();
    return finished;
}

// --help and --version answer as tavrel-tags answers them, without a display; "--" ends the
// options, and every other argument is still ignored (the window then tries to open).
TEST(ProgramStart, HelpAndVersionAsTheOtherProgramsWithoutADisplay) {
    QProcess tags;
    tags.start(QStringLiteral(TAVREL_BINARY_DIR "/tools/tavrel-tags/tavrel-tags"), {QStringLiteral("--version")});
    ASSERT_TRUE(tags.waitForFinished(20000));
    const std::string tagsVersion = tags.readAllStandardOutput().toStdString();
    ASSERT_EQ(tagsVersion.rfind("tavrel-tags ", 0), 0u) << tagsVersion;
    const std::string version = "tavrel " + tagsVersion.substr(std::string("tavrel-tags ").size());
    tags.start(QStringLiteral(TAVREL_BINARY_DIR "/tools/tavrel-tags/tavrel-tags"), {QStringLiteral("--help")});
    ASSERT_TRUE(tags.waitForFinished(20000));
    const std::string tagsHelp = tags.readAllStandardOutput().toStdString();

    enum class Answer { Help, Version, Window };
    const std::pair<QStringList, Answer> cases[] = {
        {{QStringLiteral("--version")}, Answer::Version},
        {{QStringLiteral("--help")}, Answer::Help},
        {{QStringLiteral("-h")}, Answer::Help},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--help")}, Answer::Help},
        {{QStringLiteral("--version"), QStringLiteral("--help")}, Answer::Version},
        {{QStringLiteral("--"), QStringLiteral("--help")}, Answer::Window},
        {{QStringLiteral("--helpme"), QStringLiteral("-V")}, Answer::Window},
    };
    for (const auto& [arguments, answer] : cases) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Finished finished = RunProgramWithoutDisplay(arguments);
        EXPECT_EQ(finished.exitCode, 0);
        switch (answer) {
            case Answer::Version:
                EXPECT_EQ(finished.out, version);
                EXPECT_EQ(finished.err, "");
                break;
            case Answer::Help:
                EXPECT_EQ(finished.out.rfind("usage: tavrel [--help | --version]\n", 0), 0u) << finished.out;
                // The options read as the other programs' help gives them.
                for (const char* line : {"\n  -h, --help  show this help\n", "\n  --version   show the version\n"}) {
                    EXPECT_NE(tagsHelp.find(line), std::string::npos) << line;
                    EXPECT_NE(finished.out.find(line), std::string::npos) << line;
                }
                EXPECT_EQ(finished.err, "");
                break;
            case Answer::Window:
                EXPECT_EQ(finished.out, "");
                EXPECT_NE(finished.err.find("DISPLAY is not set"), std::string::npos) << finished.err;
                break;
        }
    }
}

TEST(ProgramStart, WithoutADisplayOneLineAndExitCodeZero) {
    for (const QString& display : {QString(), QStringLiteral(":9876")}) {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            environment.remove(QString::fromLatin1(name));
        if (!display.isEmpty()) environment.insert(QStringLiteral("DISPLAY"), display);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TAVREL_BINARY_DIR "/app/tavrel"),
                      {QStringLiteral("-platform"), QStringLiteral("offscreen")});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        const QString said = QString::fromUtf8(program.readAllStandardError());
        EXPECT_EQ(said.count(u'\n'), 1) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("xvfb-run -a "))) << said.toStdString();
        EXPECT_TRUE(said.contains(display.isEmpty() ? QStringLiteral("DISPLAY is not set") : display)) << said.toStdString();
        EXPECT_TRUE(program.readAllStandardOutput().isEmpty());
    }

    // Where Qt goes for another platform, the line names what that platform lacked, never a
    // DISPLAY nobody asked for, and a virtual display is offered with the X11 platform named.
    TempFolder runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    const QString runtimeDir = QString::fromStdString(runtime.str());
    struct Case {
        QList<QPair<QString, QString>> environment;
        std::string said;
    };
    const Case cases[] = {
        {{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
          {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("tavrel-none")},
          {QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir}},
         "cannot reach the Wayland compositor \"tavrel-none\"; start it on a virtual display: QT_QPA_PLATFORM=xcb xvfb-run -a "},
        {{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")}, {QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir}},
         "no Wayland compositor to open the window on (WAYLAND_DISPLAY is not set); start it on a virtual display: "
         "QT_QPA_PLATFORM=xcb xvfb-run -a "},
        {{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland;xcb")},
          {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("tavrel-none")},
          {QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir}},
         "cannot reach the Wayland compositor \"tavrel-none\"; no display to open the window on (DISPLAY is not set); "
         "start it on a virtual display: QT_QPA_PLATFORM=xcb xvfb-run -a "},
        {{{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("tavrel-nonesuch")}},
         "Qt's platform plugin \"tavrel-nonesuch\" is not installed; start it on a virtual display: "
         "QT_QPA_PLATFORM=xcb xvfb-run -a "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.first().second.toStdString());
        const Finished finished = RunProgramWithoutDisplay({}, c.environment);
        EXPECT_EQ(finished.exitCode, 0);
        EXPECT_EQ(finished.out, "");
        EXPECT_EQ(finished.err, TAVREL_BINARY_DIR "/app/tavrel: " + c.said + TAVREL_BINARY_DIR "/app/tavrel\n");
    }
}

// The X server or the Wayland compositor ends under the running window: one line names what went
// away, and the exit code is 0, as on every other path.
TEST(ProgramStart, TheWindowSystemGoingAwayEndsItWithZero) {
    TempFolder runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    struct Server {
        const char* name;
        QString program;
        QStringList arguments;
        QList<QPair<QString, QString>> environment;  // of the window, once the server runs
        std::string gone;                            // what the window's line names
    };
    // Xvfb writes the display it took into the file on descriptor 3.
    const QString displayFile = QString::fromStdString(runtime.str() + "/display");
    std::vector<Server> servers = {
        {"X server", QStringLiteral("/bin/sh"),
         {QStringLiteral("-c"), QStringLiteral("exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>\"$0\""), displayFile},
         {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}},
         "the display \":"},
        {"Wayland compositor", QStringLiteral("weston"),
         {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=tavrel-gone"),
          QStringLiteral("--idle-time=0")},
         {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland")},
          {QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("tavrel-gone")},
          // The client's side of the protocol on standard error: the window's title shows it is up.
          {QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client")}},
         "the Wayland compositor \"tavrel-gone\" went away"},
    };
    for (Server& server : servers) {
        SCOPED_TRACE(server.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "WAYLAND_DEBUG"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.str()));
        QProcess serverProcess;
        serverProcess.setProcessEnvironment(env);
        serverProcess.start(server.program, server.arguments);
        ASSERT_TRUE(serverProcess.waitForStarted());
        // Up once the compositor's socket is there, or Xvfb has written its display.
        const bool wayland = server.program == QLatin1String("weston");
        const QString ready = wayland ? QString::fromStdString(runtime.str() + "/tavrel-gone") : displayFile;
        const auto isReady = [&] { return wayland ? QFileInfo::exists(ready) : QFileInfo(ready).size() > 0; };
        QElapsedTimer waited;
        waited.start();
        WaitUntil([&] { return isReady() || serverProcess.state() != QProcess::Running; }, 60000);
        ASSERT_TRUE(isReady()) << serverProcess.readAllStandardError().toStdString();
        if (!wayland) {
            QFile file(ready);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString display = QStringLiteral(":") + QString::fromLatin1(file.readAll()).trimmed();
            server.environment.append({QStringLiteral("DISPLAY"), display});
            server.gone += display.mid(1).toStdString() + "\" went away";
        }

        for (const auto& [name, value] : server.environment) env.insert(name, value);
        QProcess window;
        window.setProcessEnvironment(env);
        window.start(QStringLiteral(TAVREL_BINARY_DIR "/app/tavrel"));
        ASSERT_TRUE(window.waitForStarted());
        // The window is up once it has a title on the server.
        std::string err;
        if (wayland) {
            while (err.find("xdg_toplevel@") == std::string::npos || err.find(".set_title(") == std::string::npos) {
                if (waited.elapsed() > 120000 || window.state() == QProcess::NotRunning) break;
                window.waitForReadyRead(100);
                err += window.readAllStandardError().toStdString();
            }
        } else {
            QProcess search;
            search.setProcessEnvironment(env);
            search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"),
                                                     QStringLiteral("--name"), QStringLiteral("^Tavrel")});
            EXPECT_TRUE(search.waitForFinished(60000));
        }
        ASSERT_EQ(window.state(), QProcess::Running) << err;

        serverProcess.terminate();
        serverProcess.waitForFinished(10000);
        ASSERT_TRUE(window.waitForFinished(20000));
        EXPECT_EQ(window.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window.exitCode(), 0);
        err += window.readAllStandardError().toStdString();
        // The last line, after whatever the protocol's trace said.
        const std::size_t lastStart = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
        const std::string last = err.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
        EXPECT_EQ(last.rfind(TAVREL_BINARY_DIR "/app/tavrel: " + server.gone, 0), 0u) << err;
    }
}
#endif

}  // namespace

#include "player/player.h"

namespace {

using tavrel::testing::RecordingMessenger;

// What the SCMPX window got: "add PATH" for a path sent one byte a message, "msg MESSAGE LPARAM"
// for any other message.
std::vector<std::string> ScmpxLog(const RecordingMessenger& player) {
    std::vector<std::string> log;
    std::string bytes;
    for (const RecordingMessenger::Message& m : player.sent) {
        if (m.message == kWmUser && m.lParam == kUserAddByte) {
            if (m.wParam == 0) log.push_back("add " + std::exchange(bytes, std::string()));
            else bytes += static_cast<char>(m.wParam & 0xFF);
        } else {
            log.push_back("msg " + std::to_string(m.message) + " " + std::to_string(m.lParam));
        }
    }
    return log;
}

// A carrier that fails the way no carrier should: the error must stop at the handler.
class ThrowingMessenger : public PlayerMessenger {
public:
    ThrowingMessenger() : previous_(SetPlayerMessenger(this)) {}
    ~ThrowingMessenger() override { SetPlayerMessenger(previous_); }

    WindowHandle FindWindowByClass(const std::string&) override { throw Exception("broken handler"); }
    bool SendMessageWithTimeout(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) override { return false; }
    bool SendCopyData(WindowHandle, std::uintptr_t, std::uintptr_t, const void*, std::uint32_t) override { return false; }
    bool ShellOpen(WindowHandle, const std::string&) override { return false; }

private:
    PlayerMessenger* previous_;
};

TEST_F(MainWindowTest, AnExceptionInAHandlerIsShownAndTheWindowGoesOn) {
    TfrmMain w;
    ThrowingMessenger player;
    // The menu item and its tool button, as the user triggers them: the binding itself catches.
    w.mnuStop->trigger();
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "broken handler.");
    EXPECT_EQ(dialogs.messages[0].flags, 0x10u);
    w.cmdStop->trigger();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(dialogs.messages[1].text, "broken handler.");
    w.mnuVersion->trigger();
    EXPECT_EQ(dialogs.messages.size(), 3u);
}

TEST_F(MainWindowTest, PlayerCommandsFollowTheTableOrderAndTheItemData) {
    TempFolder root;
    fs::create_directories(root.path() / "M");
    for (const char* album : {"c", "a", "b"}) {
        TagSpec tag{.title = "t", .album = album, .genre = 0};
        WriteMp3(root.path() / "M" / (std::string(album) + ".mp3"), &tag);
    }
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    w.LeftView->SetSelected(TopNode(w, "M"));
    ASSERT_EQ(Column(w, 0), (std::vector<std::string>{"a", "b", "c"}));
    // Only an SCMPX window exists, so each added file shows as its bytes.
    RecordingMessenger player;
    player.windows[ScmpxClassName] = 7;
    player.answers = true;
    tavrel::testing::InstalledMessenger installed(player);
    // The status line at each message, while `watched`; how deep in bursts at each one.
    bool watched = false;
    std::set<QString> statuses;
    std::set<int> bursts;
    player.beforeSend = [&] {
        if (watched) statuses.insert(w.StatusText());
        bursts.insert(player.burst);
    };
    const std::string m = root / "M" + kSep;

    w.mnuAddList->trigger();  // nothing selected: nothing sent
    EXPECT_TRUE(ScmpxLog(player).empty());

    SelectRows(w, {1, 0});
    watched = true;
    w.cmdPlayOnce->trigger();
    EXPECT_EQ(ScmpxLog(player), (std::vector<std::string>{"msg 1024 101", "add " + m + "a.mp3", "add " + m + "b.mp3",
                                                          "msg 1024 102"}));
    // One burst to the player, which the status line shows while it runs, and empty again after.
    EXPECT_EQ(statuses, std::set<QString>{QStringLiteral("プレイリストの更新中...")});
    EXPECT_EQ(w.StatusText(), QString());
    EXPECT_EQ(player.burst, 0);
    // Every message within play-once's burst; clear's and add's own nest in it.
    EXPECT_EQ(bursts, (std::set<int>{1, 2}));
    statuses.clear();
    w.cmdPlay->trigger();  // one message, no burst
    EXPECT_EQ(statuses, std::set<QString>{QString()});
    watched = false;
    // After a re-sort by the album column (descending now), the walk follows the new order.
    player.sent.clear();
    w.RightView->ColClick(w.RightView->Columns()->Item(0));
    w.RightView->ColClick(w.RightView->Columns()->Item(0));
    ASSERT_EQ(Column(w, 0), (std::vector<std::string>{"c", "b", "a"}));
    w.RightViewDblClick(w.RightView);
    EXPECT_EQ(ScmpxLog(player), (std::vector<std::string>{"add " + m + "b.mp3", "add " + m + "a.mp3"}));
}


// A command is one action wherever it is offered: its tool button is the menu item's action under
// the button's own name, a click on either runs the handler once, and the menu shows no picture.
// The buttons' pictures are imgToolBar's, in the toolbar's order.
TEST_F(MainWindowTest, EachPlayerCommandIsOneActionForItsMenuItemAndItsToolButton) {
    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const struct {
        QAction* menuItem;
        QAction* toolButton;
        const char* name;
    } commands[] = {{w.mnPlayOnce, w.cmdPlayOnce, "cmdPlayOnce"}, {w.mnuClearList, w.cmdClearList, "cmdClearList"},
                    {w.mnuAddList, w.cmdAddList, "cmdAddList"},    {w.mnuPrev, w.cmdPrev, "cmdPrev"},
                    {w.mnuPlay, w.cmdPlay, "cmdPlay"},             {w.mnuPause, w.cmdPause, "cmdPause"},
                    {w.mnuStop, w.cmdStop, "cmdStop"},             {w.mnuNext, w.cmdNext, "cmdNext"}};
    int index = 0;
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        EXPECT_EQ(command.toolButton, command.menuItem);
        QWidget* button = w.ToolBar->widgetForAction(command.menuItem);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), QLatin1String(command.name));
        EXPECT_EQ(w.ToolBar->findChild<QWidget*>(QLatin1String(command.name)), button);
        EXPECT_FALSE(command.menuItem->isIconVisibleInMenu());
        // The toolbar's order is imgToolBar's.
        EXPECT_EQ(w.ToolBar->actions().indexOf(command.menuItem) - (index >= 3 ? 1 : 0), index);
        ++index;
    }

    RecordingMessenger player;
    player.windows[ScmpxClassName] = 7;
    player.answers = true;
    tavrel::testing::InstalledMessenger installed(player);
    QTest::mouseClick(w.ToolBar->widgetForAction(w.cmdStop), Qt::LeftButton);
    EXPECT_EQ(ScmpxLog(player).size(), 1u);
    w.mnuStop->trigger();
    ASSERT_EQ(ScmpxLog(player).size(), 2u);
    EXPECT_EQ(ScmpxLog(player)[0], ScmpxLog(player)[1]);

    // Another picture in imgToolBar is the one its button shows once the pictures are drawn again
    // (as a palette change does): a black frame (the ink, which takes the palette's) around a
    // fill that stays as it is.
    const QColor fill(0x12, 0x6a, 0x9c);
    QImage framed(16, 16, QImage::Format_ARGB32);
    framed.fill(Qt::black);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x) framed.setPixelColor(x, y, fill);
    w.imgToolBar.images[6] = QIcon(QPixmap::fromImage(framed));
    QEvent change(QEvent::PaletteChange);
    QApplication::sendEvent(&w, &change);
    EXPECT_EQ(w.cmdStop->icon().pixmap(16).toImage().pixelColor(8, 8), fill);
    EXPECT_NE(w.cmdPause->icon().pixmap(16).toImage().pixelColor(8, 8), fill);
}

// What a screen reader hears, through Qt's accessibility interface: every control has a name a
// person would say, none is announced by its object name, the tree and the table have names of
// their own, and the tree offers no hidden header.
TEST_F(MainWindowTest, EveryControlHasANameAScreenReaderSays) {
    TempFolder root;
    WriteRootWithOneFolder(root);
    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto name = [](QObject* object) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
        return face ? face->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    const std::pair<QAction*, const char*> tools[] = {
        {w.cmdPlayOnce, "選択された曲の再生"}, {w.cmdClearList, "プレイリストのクリア"}, {w.cmdAddList, "プレイリストへ追加"},
        {w.cmdPrev, "前へ"}, {w.cmdPlay, "再生"}, {w.cmdPause, "一時停止"}, {w.cmdStop, "停止"}, {w.cmdNext, "次へ"}};
    for (const auto& [action, hint] : tools)
        EXPECT_EQ(name(w.ToolBar->widgetForAction(action)), QString::fromUtf8(hint)) << hint;
    EXPECT_EQ(name(w.txtDirectory), QStringLiteral("表示ﾌｫﾙﾀﾞ"));
    EXPECT_EQ(name(w.cmdRefresh), QStringLiteral("再表示"));
    EXPECT_EQ(name(w.cmdFindDirectory), QStringLiteral("フォルダの選択"));
    EXPECT_EQ(w.cmdFindDirectory->toolTip(), QStringLiteral("フォルダの選択"));
    EXPECT_EQ(name(w.LeftView), QStringLiteral("フォルダ一覧"));
    EXPECT_EQ(name(w.RightView), QStringLiteral("ファイル一覧"));

    // The whole tree of the window: every control that is shown has a name, never its object's.
    std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* face, int depth) {
        if (!face || depth > 3 || face->state().invisible) return;
        const QAccessible::Role role = face->role();
        const bool control = role == QAccessible::PushButton || role == QAccessible::EditableText ||
                             role == QAccessible::Tree || role == QAccessible::Table || role == QAccessible::List ||
                             role == QAccessible::ToolBar || role == QAccessible::StatusBar ||
                             role == QAccessible::MenuBar || role == QAccessible::MenuItem ||
                             role == QAccessible::ButtonMenu || role == QAccessible::ButtonDropDown;
        const QString said = face->text(QAccessible::Name);
        if (control) {
            EXPECT_FALSE(said.isEmpty()) << "role " << role << " of " << (face->object() ? face->object()->metaObject()->className() : "?");
            if (face->object() && !face->object()->objectName().isEmpty()) {
                EXPECT_NE(said, face->object()->objectName());
            }
        }
        if (role == QAccessible::Tree || role == QAccessible::Table) return;  // rows are the model's
        for (int i = 0; i < face->childCount(); ++i) walk(face->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(&w), 0);

    // The folder tree offers its folders; the header it does not show is offered as hidden and
    // named after the tree, never by a number.
    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(w.LeftView);
    ASSERT_NE(tree, nullptr);
    QStringList children;
    for (int i = 0; i < tree->childCount(); ++i)
        if (QAccessibleInterface* child = tree->child(i)) {
            if (child->role() == QAccessible::ColumnHeader) {
                EXPECT_TRUE(child->state().invisible);
                EXPECT_EQ(child->text(QAccessible::Name), QStringLiteral("フォルダ一覧"));
            }
            children << child->text(QAccessible::Name);
        }
    EXPECT_TRUE(children.contains(QStringLiteral("A"))) << children.join(u',').toStdString();
    EXPECT_FALSE(children.contains(QStringLiteral("1"))) << children.join(u',').toStdString();
}

// The pictures of the toolbar and the tree, and the tree's lines and boxes, keep at least 4.5:1
// against the background they are drawn on, in a light palette and in a dark one, also when the
// palette changes while the window is open.
TEST_F(MainWindowTest, PicturesAndTreeLinesStayLegibleInLightAndDarkPalettes) {
    TempFolder root;
    fs::create_directories(root.path() / "A" / "B");
    fs::create_directories(root.path() / "C");
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    const QPalette saved = QApplication::palette();
    QPalette dark;
    for (const auto& [role, colour] : std::initializer_list<std::pair<QPalette::ColorRole, QColor>>{
             {QPalette::Window, QColor(0x35, 0x35, 0x35)}, {QPalette::WindowText, QColor(0xee, 0xee, 0xee)},
             {QPalette::Base, QColor(0x24, 0x24, 0x24)}, {QPalette::AlternateBase, QColor(0x2c, 0x2c, 0x2c)},
             {QPalette::Text, QColor(0xee, 0xee, 0xee)}, {QPalette::Button, QColor(0x35, 0x35, 0x35)},
             {QPalette::ButtonText, QColor(0xee, 0xee, 0xee)}, {QPalette::Light, QColor(0x50, 0x50, 0x50)},
             {QPalette::Midlight, QColor(0x45, 0x45, 0x45)}, {QPalette::Mid, QColor(0x30, 0x30, 0x30)},
             {QPalette::Dark, QColor(0x28, 0x28, 0x28)}, {QPalette::Shadow, QColor(0x10, 0x10, 0x10)},
             {QPalette::Highlight, QColor(0x30, 0x60, 0xa0)}, {QPalette::HighlightedText, Qt::white}})
        dark.setColor(role, colour);

    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.LeftView->expandAll();
    for (const bool isDark : {false, true, false}) {
        SCOPED_TRACE(isDark ? "dark" : "light");
        QApplication::setPalette(isDark ? dark : saved);
        QTest::qWait(50);
#ifndef _WIN32
        // Each tool button as the screen shows it: its picture's outline, the pixels that border
        // the background, against the colour around the picture. (The Windows build's pictures
        // are fixed icon files drawn when it is built, as the system's toolbars show them.)
        for (QAction* action : {w.cmdPlayOnce, w.cmdClearList, w.cmdAddList, w.cmdPrev, w.cmdPlay, w.cmdPause,
                                w.cmdStop, w.cmdNext}) {
            QWidget* button = w.ToolBar->widgetForAction(action);
            const QImage shot = button->grab().toImage();
            const QColor background = shot.pixelColor(1, 1);
            const QImage picture = action->icon().pixmap(16).toImage().convertToFormat(QImage::Format_ARGB32);
            QSet<QRgb> shown;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) shown.insert(shot.pixel(x, y));
            // The outline: the picture's solid pixels (half covered or more) next to its clear ones.
            const auto clear = [&](int x, int y) {
                return x < 0 || y < 0 || x > 15 || y > 15 || qAlpha(picture.pixel(x, y)) < 128;
            };
            int outline = 0, faint = 0, onScreen = 0;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const QRgb pixel = picture.pixel(x, y);
                    if (clear(x, y) || !(clear(x - 1, y) || clear(x + 1, y) || clear(x, y - 1) || clear(x, y + 1)))
                        continue;
                    ++outline;
                    if (ContrastRatio(QColor(pixel | 0xFF000000u), background) < 4.5) ++faint;
                    if (qAlpha(pixel) == 255 && shown.contains(pixel)) ++onScreen;
                }
            EXPECT_GT(outline, 8) << action->toolTip().toStdString();
            EXPECT_EQ(faint, 0) << action->toolTip().toStdString() << ": " << faint << " of " << outline;
            EXPECT_GT(onScreen, 0) << action->toolTip().toStdString() << ": the button shows another picture";
        }
#endif
        // The tree's lines and expand boxes in the column left of the top folders' pictures.
        const QImage tree = w.LeftView->viewport()->grab().toImage();
        const QColor base = w.LeftView->palette().color(QPalette::Base);
        int ink = 0, faint = 0;
        for (int y = 0; y < tree.height(); ++y)
            for (int x = 0; x < w.LeftView->indentation(); ++x) {
                const QColor pixel = tree.pixelColor(x, y);
                if (pixel == base) continue;
                ++ink;
                if (ContrastRatio(pixel, base) < 4.5) ++faint;
            }
        EXPECT_GT(ink, 20);
        EXPECT_EQ(faint, 0) << faint << " of " << ink;
    }
    QApplication::setPalette(saved);
}


// Saved places on two screens side by side, the right one lower and shorter: a title bar that can
// be taken hold of keeps its place, one that cannot comes onto the nearest screen, as much of the
// window as fits.
TEST(WindowPlace, ATitleBarStaysReachableOnSomeScreen) {
    const QList<QRect> screens = {QRect(0, 0, 1280, 800), QRect(1280, 200, 1024, 600)};
    const struct {
        QRect outer;
        bool reachable;
        QRect screen;
        QPoint placed;  // by FitOnScreen
    } cases[] = {
        {QRect(140, 140, 800, 570), true, screens[0], QPoint(140, 140)},
        {QRect(-8, 32, 800, 400), true, screens[0], QPoint(0, 32)},            // hangs off a little
        {QRect(1200, 100, 800, 570), true, screens[0], QPoint(480, 100)},      // the left screen's title bar
        {QRect(1250, 100, 800, 570), false, screens[1], QPoint(1280, 200)},   // 30 pixels: too few to hold
        {QRect(1250, 300, 800, 570), true, screens[1], QPoint(1280, 230)},    // on the right screen
        {QRect(1500, 100, 600, 400), false, screens[1], QPoint(1500, 200)},   // above the right screen
        {QRect(200, -10, 800, 570), false, screens[0], QPoint(200, 0)},       // title bar above the top
        {QRect(200, 790, 800, 570), false, screens[0], QPoint(200, 230)},      // below the bottom
        {QRect(1500, 850, 600, 400), false, screens[1], QPoint(1500, 400)},   // below the shorter screen
        {QRect(-2147483647, -2147483647, 800, 570), false, screens[0], QPoint(0, 0)},
        {QRect(2147482000, 2147482000, 800, 570), false, screens[1], QPoint(1504, 230)},
        {QRect(100, 100, 3000, 2000), true, screens[0], QPoint(0, 0)},         // larger than any screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.outer.x()) + "," + std::to_string(c.outer.y()));
        const ScreenChoice choice = ScreenForTitleBar(c.outer, screens);
        EXPECT_EQ(choice.reachable, c.reachable);
        EXPECT_EQ(choice.area, c.screen);
        EXPECT_EQ(FitOnScreen(c.outer, choice.area), c.placed);
    }
    EXPECT_TRUE(ScreenForTitleBar(QRect(5, 5, 10, 10), {}).reachable);
}


// Tabbing through the window, each control shows that it has the focus: it looks different from
// how it looks a moment later without it, the empty table included.
TEST_F(MainWindowTest, TheFocusIsAlwaysVisible) {
    TempFolder root;
    fs::create_directories(root.path() / "A");  // no files: the table stays empty
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    ASSERT_TRUE(ShowActive(w));
    QWidget* const chain[] = {w.txtDirectory, w.cmdFindDirectory, w.cmdRefresh, w.LeftView, w.RightView};
    for (QWidget* control : chain) {
        SCOPED_TRACE(control->objectName().toStdString());
        ASSERT_EQ(QApplication::focusWidget(), control);
        const QImage focused = control->grab().toImage();
        QTest::keyClick(control, Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), control);
        EXPECT_NE(control->grab().toImage(), focused);
    }
    EXPECT_EQ(w.RightView->Items()->Count(), 0);
}

}  // namespace

namespace {

// What a person does with the keys and the mouse while the window is busy listing or showing a box:
// the newest choice is the one listed, once.
class InputDuringWorkTest : public MainWindowTest {
protected:
    // A node's label, where a click selects it.
    static QPoint LabelOf(TfrmMain& w, TTreeNode* node) {
        const QRect rect = w.LeftView->visualRect(w.LeftView->Items()->IndexOf(node));
        return QPoint(rect.left() + 24, rect.center().y());
    }
    static TTreeNode* Child(TTreeNode* node, const std::string& caption) {
        for (int i = 0; i < node->Count(); ++i)
            if (node->Item(i)->Text() == caption) return node->Item(i);
        return nullptr;
    }
    static std::vector<std::string> Folders(const TfrmMain& w) {
        std::vector<std::string> folders;
        for (const std::string& path : *w.FilePathList) folders.push_back(FsPath(path).parent_path().filename().string());
        return folders;
    }
    // The folder of each listing, in the order they started: a listing empties the table first.
    static std::shared_ptr<std::vector<std::string>> Listings(TfrmMain& w) {
        auto log = std::make_shared<std::vector<std::string>>();
        QObject::connect(w.RightView->model(), &QAbstractItemModel::modelAboutToBeReset, &w, [&w, log] {
            TTreeNode* node = w.LeftView->Selected();
            log->push_back(node ? node->Text() : "(root)");
        });
        return log;
    }
    // The window shown, active, with its tree focused and fully expanded.
    static void ShowWithTreeFocused(TfrmMain& w) {
        ASSERT_TRUE(ShowActive(w));
        w.LeftView->expandAll();
    }
};

TEST_F(InputDuringWorkTest, AKeyOrAClickDuringAKeyStartedListingListsTheNewerFolderOnce) {
    // P (one file) > Big (20,000 files) > Next (one file): Down from P starts the long listing.
    TempFolder root;
    const fs::path p = root.path() / "P", big = p / "Big", next = big / "Next";
    fs::create_directories(next);
    TagSpec tag{.title = "t", .album = "a", .genre = 0};
    WriteMp3(p / "p.mp3", &tag);
    WriteMp3(next / "n.mp3", &tag);
    WriteMp3(big / "0.mp3", &tag);
#ifdef _WIN32
    const int bigFiles = 2000;  // Wine's file calls are slow; the input comes at the 200th file either way
#else
    const int bigFiles = 20000;
#endif
    for (int i = 1; i < bigFiles; ++i) fs::create_hard_link(big / "0.mp3", big / (std::to_string(i) + ".mp3"));
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");

    const struct {
        const char* name;
        std::function<void(TfrmMain&)> act;  // done while Big is listed
        const char* wins;
    } cases[] = {
        {"Down", [](TfrmMain& w) { QTest::keyClick(w.LeftView, Qt::Key_Down); }, "Next"},
        {"Up", [](TfrmMain& w) { QTest::keyClick(w.LeftView, Qt::Key_Up); }, "P"},
        {"a click", [](TfrmMain& w) {
             QTest::mouseClick(w.LeftView->viewport(), Qt::LeftButton, {}, LabelOf(w, TopNode(w, "P")));
         }, "P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmMain w;
        ShowWithTreeFocused(w);
        w.LeftView->SetSelected(TopNode(w, "P"));
        const auto listed = Listings(w);
        // The input arrives while the 200th file is read, and is handled with the events after it.
        bool armed = false, acted = false;
        QObject::connect(w.RightView->model(), &QAbstractItemModel::rowsInserted, &w, [&] {
            if (armed || w.RightView->Items()->Count() != 200) return;
            armed = true;
            QTimer::singleShot(0, &w, [&] {
                acted = true;
                c.act(w);
            });
        });
        QTest::keyClick(w.LeftView, Qt::Key_Down);
        ASSERT_TRUE(acted);
        EXPECT_EQ(*listed, (std::vector<std::string>{"Big", c.wins}));
        EXPECT_EQ(w.LeftView->Selected()->Text(), c.wins);
        EXPECT_EQ(Folders(w), std::vector<std::string>{c.wins});
        EXPECT_EQ(w.RightView->Items()->Count(), 1);
        EXPECT_FALSE(ListingActive);
        EXPECT_TRUE(w.StatusText().isEmpty());
    }
}

TEST_F(InputDuringWorkTest, AClickWhileABoxOfAKeyStartedListingShowsListsTheClickedFolder) {
    // P (one file) > Bad (a folder named like a file, then a good file).
    TempFolder root;
    const fs::path p = root.path() / "P", bad = p / "Bad";
    fs::create_directories(bad / "broken.mp3");
    TagSpec tag{.title = "t", .album = "a", .genre = 0};
    WriteMp3(p / "p.mp3", &tag);
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    ShowWithTreeFocused(w);
    w.LeftView->SetSelected(TopNode(w, "P"));
    const auto listed = Listings(w);
    dialogs.onMessage = [&](const MessageBoxRequest&) {
        if (dialogs.messages.size() == 1)
            QTest::mouseClick(w.LeftView->viewport(), Qt::LeftButton, {}, LabelOf(w, TopNode(w, "P")));
    };
    QTest::keyClick(w.LeftView, Qt::Key_Down);
    EXPECT_EQ(dialogs.messages.size(), 2u);  // the reader's box and the listing's, once
    EXPECT_EQ(*listed, (std::vector<std::string>{"Bad", "P"}));
    EXPECT_EQ(w.LeftView->Selected(), TopNode(w, "P"));
    EXPECT_EQ(Folders(w), std::vector<std::string>{"P"});
}

TEST_F(InputDuringWorkTest, AClickThatFocusesTheTreeIsHandledAfterTheFocusListing) {
    // The focus selects the first node, P, whose listing shows boxes; the click then selects Kid.
    TempFolder root;
    const fs::path p = root.path() / "P";
    fs::create_directories(p / "broken.mp3");
    fs::create_directories(p / "Kid");
    TagSpec tag{.title = "t", .album = "a", .genre = 0};
    WriteMp3(p / "Kid" / "k.mp3", &tag);
    WriteSettings("[root]\r\ndirectory=" + root.str() + "\r\n");
    TfrmMain w;
    ShowWithTreeFocused(w);
    w.txtDirectory->setFocus();
    ASSERT_EQ(w.LeftView->Selected(), nullptr);
    const auto listed = Listings(w);
    TTreeNode* kid = Child(TopNode(w, "P"), "Kid");
    QTest::mouseClick(w.LeftView->viewport(), Qt::LeftButton, {}, LabelOf(w, kid));
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(*listed, (std::vector<std::string>{"P", "Kid"}));
    EXPECT_EQ(w.LeftView->Selected(), kid);
    EXPECT_EQ(Folders(w), std::vector<std::string>{"Kid"});
}

}  // namespace
