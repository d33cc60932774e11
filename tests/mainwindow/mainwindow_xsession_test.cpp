// The window in a real X session with a window manager (tests/support/xsession.sh), for what only a
// real window system shows: the captions it displays, a box that stays on top, a splitter dragged
// with the pointer, the program started with arguments it must not use, and keys that come while a
// player command blocks the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "mainwindow/tavrelfrm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/qt/application.h"
#include "platform/qtdialogs/dialoghost.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "player/linux/dbusmessenger.h"
#include "player/messenger.h"
#include "tests/support/dialogwatch.h"
#include "tests/support/lineprocess.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/xsession.h"

namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::testing;

namespace {

// Every test starts without a settings file beside the test program and leaves none behind.
class XSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove(fs::path(SettingsFilePath()));
        SetApplicationTitle(NativeText("Tavrel α版"));
        previous_ = SetDialogHost(&dialogs_);
    }
    void TearDown() override {
        SetDialogHost(previous_);
        fs::remove(fs::path(SettingsFilePath()));
    }

    static void ShowAndWait(QWidget& window) {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window manager has framed it and named it.
        ASSERT_TRUE(WaitUntil([&] { return !WindowTitle(window).isEmpty(); }));
    }

    // Shows a box or the picker (each a dialog) through the real host and runs `whileOpen` on it once the window
    // manager shows it; the box is closed afterwards.
    static void WithDialog(const std::function<void()>& open, const std::function<void(QWidget&)>& whileOpen) {
        bool ran = false;
        tavrel::testing::WhenDialogShown watch([&] {
            QWidget* dialog = nullptr;
            ASSERT_TRUE(WaitUntil([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && qobject_cast<QDialog*>(w)) dialog = w;
                return dialog && !WindowTitle(*dialog).isEmpty();
            }));
            whileOpen(*dialog);
            ran = true;
            QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        open();
        EXPECT_TRUE(ran);
    }

    QtDialogHost dialogs_;
    DialogHost* previous_ = nullptr;
};

TEST_F(XSessionTest, CaptionsAreExactlyTheGivenTexts) {
    TfrmMain w;
    ShowAndWait(w);
    EXPECT_EQ(WindowTitle(w), QStringLiteral("Tavrel α版"));

    const std::pair<std::string, BoxOwner> boxes[] = {{"ファイル読み込みエラー", BoxOwner::Application},
                                                      {"ファイルのオープン失敗", BoxOwner::None}};
    for (const auto& [caption, owner] : boxes) {
        WithDialog(
            [&] {
                MessageBoxRequest box;
                box.text = NativeText("text");
                box.caption = NativeText(caption);
                box.owner = owner;
                Dialogs().ShowMessage(box);
            },
            [&](QWidget& box) { EXPECT_EQ(WindowTitle(box).toStdString(), caption); });
    }
    WithDialog([&] { ShowException("broken"); },
               [&](QWidget& box) { EXPECT_EQ(WindowTitle(box), QStringLiteral("Tavrel α版")); });
    WithDialog(
        [&] {
            std::string folder;
            Dialogs().PickFolder(NativeText("フォルダ選択"), folder);
        },
        [&](QWidget& picker) { EXPECT_EQ(WindowTitle(picker), QStringLiteral("フォルダ選択")); });
}

// The pixels of a window's title bar, as the window manager draws it, that stand out from the
// bar's own colour in their row: the caption's and the frame buttons' ink.
int TitleBarInk(const QWidget& window) {
    const QStringList extents = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), WindowId(window),
                                                                QStringLiteral("-notype"), QStringLiteral("_NET_FRAME_EXTENTS")})
                                    .section(u'=', 1)
                                    .split(u',');
    if (extents.size() != 4) return -1;
    const int left = extents[0].trimmed().toInt(), right = extents[1].trimmed().toInt();
    const int top = extents[2].trimmed().toInt();
    const QString shot = QDir::temp().filePath(QStringLiteral("tavrel-title-%1.png").arg(QCoreApplication::applicationPid()));
    XTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), shot});
    const QImage screen(shot);
    QFile::remove(shot);
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    const QRect bar = QRect(origin.x() - left, origin.y() - top, window.width() + left + right, top) & screen.rect();
    int ink = 0;
    for (int y = bar.top(); y <= bar.bottom(); ++y) {
        QHash<QRgb, int> counts;
        for (int x = bar.left(); x <= bar.right(); ++x) ++counts[screen.pixel(x, y)];
        const QColor ground = QColor::fromRgb(std::max_element(counts.begin(), counts.end()).key());
        for (int x = bar.left(); x <= bar.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            ink += std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                       std::abs(c.blue() - ground.blue()) > 120;
        }
    }
    return ink;
}

// The title bar's ink once the window manager has done drawing it (the active window's frame
// is drawn some time after the window became active).
int SettledTitleBarInk(const QWidget& window) {
    return Settled([&] { return QString::number(TitleBarInk(window)); }).toInt();
}

// The title bar's ink of a window that shows `caption` with a box's frame and icon, wide enough
// for any caption: a box shows its caption whole when its own title bar has the same ink.
int WholeCaptionInk(QWidget* owner, const QString& caption) {
    QWidget wide(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    wide.setWindowTitle(caption);
    wide.setFixedSize(600, 80);
    wide.show();
    EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &wide && WindowTitle(wide) == caption; }));
    return SettledTitleBarInk(wide);
}

TEST_F(XSessionTest, BoxesAskForOnlyTheCloseButtonAndShowTheirCaptionWhole) {
    TfrmMain w;
    ShowAndWait(w);
    struct Case {
        const char* caption;
        std::function<void()> open;
        QWidget* owner;
    };
    const auto box = [](const char* caption, const char* text, BoxOwner owner, unsigned flags) {
        return [=] {
            MessageBoxRequest request;
            request.text = NativeText(text);
            request.caption = NativeText(caption);
            request.flags = flags;
            request.owner = owner;
            Dialogs().ShowMessage(request);
        };
    };
    const Case cases[] = {
        {"バージョン情報", [&] { w.mnuVersion->trigger(); }, &w},
        {"ファイル読み込みエラー", box("ファイル読み込みエラー", "指定したフォルダは存在しません。", BoxOwner::Application, kMbOk), &w},
        {"ファイルのオープン失敗", box("ファイルのオープン失敗", "a.mp3 がオープンできませんでした", BoxOwner::None, kMbOk | kMbIconHand | kMbTopmost), nullptr},
        {"Tavrel α版", [] { ShowException("broken"); }, &w},
    };
    for (const Case& c : cases) {
        const QString caption = QString::fromUtf8(c.caption);
        const int whole = WholeCaptionInk(c.owner, caption);
        WithDialog(c.open, [&](QWidget& shown) {
            // No minimize or maximize function or button is asked for (_MOTIF_WM_HINTS: flags,
            // functions, decorations), and the window manager offers no maximize. Openbox offers
            // minimize on every dialog whatever its hints say.
            const QStringList hints = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), WindowId(shown), QStringLiteral("-notype"),
                                                                      QStringLiteral("_MOTIF_WM_HINTS")})
                                          .section(u'=', 1)
                                          .split(u',');
            ASSERT_GE(hints.size(), 3) << c.caption;
            const unsigned functions = hints[1].trimmed().toUInt(nullptr, 16), decorations = hints[2].trimmed().toUInt(nullptr, 16);
            EXPECT_EQ(functions & (0x08u | 0x10u | 0x20u), 0x20u) << c.caption << ": close only";
            EXPECT_EQ(decorations & (0x20u | 0x40u), 0u) << c.caption;
            const QStringList actions = WindowAllowedActions(shown);
            EXPECT_TRUE(actions.contains(QStringLiteral("_NET_WM_ACTION_CLOSE"))) << c.caption;
            EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_HORZ"))) << c.caption;
            EXPECT_FALSE(actions.contains(QStringLiteral("_NET_WM_ACTION_MAXIMIZE_VERT"))) << c.caption;
            ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &shown; }));
            const int ink = SettledTitleBarInk(shown);
            EXPECT_GE(ink, whole * 97 / 100) << c.caption << ": " << shown.width() << " px wide";
            EXPECT_LE(ink, whole * 103 / 100) << c.caption << ": " << shown.width() << " px wide";
        });
    }
}

TEST_F(XSessionTest, TheCannotOpenBoxStaysOnTopOfTheWindow) {
    TfrmMain w;
    ShowAndWait(w);
    WithDialog(
        [&] {
            MessageBoxRequest box;
            box.text = NativeText("/music/gone.mp3 がオープンできませんでした");
            box.caption = NativeText("ファイルのオープン失敗");
            box.flags = kMbOk | kMbIconHand | kMbTopmost;
            box.owner = BoxOwner::None;
            Dialogs().ShowMessage(box);
        },
        [&](QWidget& box) {
            EXPECT_TRUE(WindowStates(box).contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
            // Another window of the program, stacked above the main one when it comes, so that
            // the click must raise the main one (windows are stacked whether or not they overlap).
            QWidget other;
            other.setWindowTitle(QStringLiteral("other"));
            other.resize(120, 60);
            other.show();
            ASSERT_TRUE(WaitUntil([&] { return StacksAbove(other, w) && !WindowTitle(other).isEmpty(); }));
            // The user clicks the main window, which stays usable: the window manager raises it
            // above the other, and the box stays in front of it.
            PointerClick(w.RightView->mapToGlobal(w.RightView->rect().center()));
            ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &w && StacksAbove(w, other); }));
            EXPECT_TRUE(StacksAbove(box, w));
        });
}

// Where the X server has a window (its client area), once the window manager has placed it.
QRect SettledGeometry(const QWidget& window) {
    const QStringList values = Settled([&] {
                                   return XTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                            QStringLiteral("--shell"), WindowId(window)});
                               })
                                   .split(u'\n');
    QHash<QString, int> v;
    for (const QString& line : values) v[line.section(u'=', 0, 0)] = line.section(u'=', 1).toInt();
    return QRect(v.value(QStringLiteral("X")), v.value(QStringLiteral("Y")), v.value(QStringLiteral("WIDTH")),
                 v.value(QStringLiteral("HEIGHT")));
}

// The boxes ask for no place of their own (no position in their size hints): the window manager
// centres each over the window; the one that belongs to no window it places by its own rule
// (openbox: about the screen's middle), on the screen.
TEST_F(XSessionTest, TheWindowManagerCentresEveryBoxOverTheWindow) {
    std::ofstream(SettingsFilePath(), std::ios::binary) << "[MainWindow]\r\nTop=300\r\nLeft=600\r\nHeight=420\r\nWidth=560\r\n";
    TfrmMain w;
    ShowAndWait(w);
    const QRect window = SettledGeometry(w);
    ASSERT_FALSE(window.isEmpty());
    const QRect screen(0, 0, 1280, 800), ownRule;
    const std::tuple<const char*, std::function<void()>, QRect> boxes[] = {
        {"the version box", [&] { w.mnuVersion->trigger(); }, window},
        {"an error box", [] { ShowMessageBox(NativeText("x.mp3 の読み込みに失敗しました"), NativeText("ファイル読み込みエラー"), kMbOk | kMbIconHand); },
         window},
        {"the folder picker", [&] { QTest::mouseClick(w.cmdFindDirectory, Qt::LeftButton); }, window},
        {"the cannot-open box",
         [] {
             ShowMessageBox(NativeText("a.mp3 がオープンできませんでした"), NativeText("ファイルのオープン失敗"),
                            kMbOk | kMbIconHand | kMbTopmost, BoxOwner::None);
         },
         ownRule},
    };
    for (const auto& [what, open, over] : boxes) {
        SCOPED_TRACE(what);
        WithDialog(open, [&](QWidget& box) {
            const QString hints = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), WindowId(box), QStringLiteral("WM_NORMAL_HINTS")});
            EXPECT_FALSE(hints.contains(QStringLiteral("location"))) << hints.toStdString();
            // Framed alike, their client areas' middles meet as their frames' do; a frame's middle
            // is half a title bar above its client area's.
            const QRect placed = SettledGeometry(box);
            EXPECT_TRUE(screen.contains(placed)) << placed.x() << "," << placed.y();
            if (over.isNull()) return;
            EXPECT_LE(std::abs(placed.center().x() - over.center().x()), 16) << placed.x() << "," << placed.y();
            EXPECT_LE(std::abs(placed.center().y() - over.center().y()), 16) << placed.x() << "," << placed.y();
        });
    }
}

TEST_F(XSessionTest, DraggingTheSplitterToThirtyOrLessClosesTheTree) {
    TfrmMain w;
    ShowAndWait(w);
    ASSERT_EQ(w.Splitter->sizes().value(0), 250);
    // Grabbed by the middle of its line, and let go where the tree's right edge is to be.
    const auto dragTo = [&](int width) {
        QSplitterHandle* handle = w.Splitter->handle(1);
        const int middle = w.Splitter->handleWidth() / 2;
        const int y = handle->height() / 2;
        PointerDrag(handle->mapToGlobal(QPoint(handle->contentsMargins().left() + middle, y)),
                    w.Splitter->mapToGlobal(QPoint(width + middle, y)));
    };
    const std::pair<int, int> drags[] = {{25, 0}, {20, 0}, {100, 100}, {31, 31}, {30, 0}, {200, 200}, {5, 0}, {60, 60}};
    for (const auto& [to, width] : drags) {
        dragTo(to);
        ASSERT_TRUE(WaitUntil([&] { return w.Splitter->sizes().value(0) == width; }, 2000))
            << "dragged to " << to << ": " << w.Splitter->sizes().value(0);
    }
}

// The real program, copied into a folder of its own (its settings file goes beside it), started
// with Qt's arguments: it uses none of them.
TEST_F(XSessionTest, TheProgramUsesNoneOfItsArguments) {
    const fs::path folder = fs::temp_directory_path() / ("tavrel-args-" + std::to_string(QCoreApplication::applicationPid()));
    fs::create_directories(folder);
    const fs::path exe = folder / "tavrel";
    fs::copy_file(fs::path(TAVREL_BINARY_DIR) / "app" / "tavrel", exe, fs::copy_options::overwrite_existing);
    QProcess program;
    program.start(QString::fromStdString(exe.string()),
                  {QStringLiteral("-reverse"), QStringLiteral("-style"), QStringLiteral("nosuch"),
                   QStringLiteral("-platform"), QStringLiteral("offscreen")});
    ASSERT_TRUE(program.waitForStarted());
    // On this display, not offscreen: a window of its own, titled as it is.
    const QString id = VisibleWindowOf(program.processId(), 10000);
    ASSERT_FALSE(id.isEmpty()) << program.readAllStandardError().toStdString();
    const QString title = XTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-notype"),
                                                          QStringLiteral("_NET_WM_NAME")});
    EXPECT_TRUE(title.contains(QStringLiteral("\"Tavrel α版\""))) << title.toStdString();
    // Left to right: the first menu stands at the left end of the menu bar, none at the right.
    const QString shot = QString::fromStdString((folder / "shot.png").string());
    QImage image;
    const auto inkIn = [&](int from, int to) {
        int ink = 0;
        for (int y = 2; y < 18; ++y)
            for (int x = from; x < to; ++x) ink += qGray(image.pixel(x, y)) < 100;
        return ink;
    };
    // Once the menu bar has been painted.
    WaitUntil([&] {
        XTool(QStringLiteral("import"), {QStringLiteral("-window"), id, shot});
        image = QImage(shot);
        return !image.isNull() && inkIn(0, 80) > 0;
    });
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(inkIn(0, 80), 0);
    EXPECT_EQ(inkIn(image.width() - 150, image.width()), 0);
    program.terminate();
    program.waitForFinished();
    EXPECT_FALSE(program.readAllStandardError().contains("nosuch"));
    fs::remove_all(folder);
}

// Keys made while a player command blocks the window are handled once it returns, in the order
// they were made, with nothing more happening on the X server: 再生 chosen from the menu by its
// keys (Alt+P, P) with six MPRIS players to choose from, each answering 90 ms late (a question to
// each, then the message: about 0.6 s), and Alt+H, A typed during it, which show the version box.
TEST_F(XSessionTest, KeysMadeWhileAPlayerCommandBlocksAreHandledAfterwardsInOrder) {
    std::vector<std::unique_ptr<LineProcess>> players;
    for (int i = 0; i < 6; ++i) {
        players.push_back(std::make_unique<LineProcess>(
            QStringLiteral(TAVREL_BINARY_DIR "/tests/player/linux/tavrel-mpris-recorder"),
            QStringList{QStringLiteral("p%1").arg(i), QStringLiteral("--delay-ms"), QStringLiteral("90")}));
        ASSERT_TRUE(players.back()->WaitReady());
    }
    // The carrier as the program sets it up.
    DBusMessenger messenger(QDBusConnection::sessionBus());
    messenger.SetBeforeBlockingCall(DrawPendingWithoutInput);
    PlayerMessenger* previousPlayer = SetPlayerMessenger(&messenger);
    RecordingDialogHost boxes;
    // A blinking text cursor would set the event loop going twice a second.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);

    TfrmMain w;
    ShowAndWait(w);
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &w; }));
    qint64 returned = 0;  // when the command gave control back, in ms since the epoch
    QObject::connect(w.mnuPlay, &QAction::triggered, [&] { returned = QDateTime::currentMSecsSinceEpoch(); });
    TempFolder folder;
    const QString sent = QString::fromStdString((folder.path() / "sent").string());
    // A hand of its own, outside this program: nothing of it comes back here as an event. It
    // notes when it has made the last key.
    const QString hand =
        QStringLiteral("xdotool key alt+p p sleep 0.15 key alt+h sleep 0.05 key a && date +%s%N > '%1'").arg(sent);
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("sh"), {QStringLiteral("-c"), hand}));
    const bool shown = WaitUntil([&] { return !boxes.messages.empty(); }, 4000);
    const qint64 seen = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(WaitUntil([&] { return QFile(sent).size() > 0; }, 5000));
    QFile stamp(sent);
    ASSERT_TRUE(stamp.open(QIODevice::ReadOnly));
    const qint64 keysSent = stamp.readAll().trimmed().toLongLong() / 1000000;
    ASSERT_GT(returned, 0) << "再生 was not chosen";
    EXPECT_LT(keysSent, returned) << "the keys came after the command had returned";
    EXPECT_TRUE(shown) << "the keys were left waiting";
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].caption, NativeText("バージョン情報"));
    EXPECT_LT(seen - returned, 1000) << "handled only long after the command";
    QApplication::setCursorFlashTime(flash);
    SetPlayerMessenger(previousPlayer);
}

// A held arrow key over big folders: thousands of choices, each made while the listing of the one
// before is still reading. The newest is listed; the listings that it and the ones before replaced
// do not pile up on the stack (unbounded, they took it whole and the program died).
TEST_F(XSessionTest, AKeyBurstOverBigFoldersListsTheLastChoiceWithoutPilingUpListings) {
    TempFolder root;
    TagSpec tag{.title = "t", .album = "a", .genre = 0};
    const int folders = 6, files = 3000;
    for (int f = 0; f < folders; ++f) {
        const fs::path folder = root.path() / ("F" + std::to_string(f));
        fs::create_directories(folder);
        ASSERT_TRUE(WriteMp3(folder / "0.mp3", &tag));
        for (int i = 1; i < files; ++i) fs::create_hard_link(folder / "0.mp3", folder / (std::to_string(i) + ".mp3"));
    }
    std::ofstream(SettingsFilePath(), std::ios::binary) << "[root]\r\ndirectory=" << root.str() << "\r\n";
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);

    TfrmMain w;
    ShowAndWait(w);
    ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &w; }));
    w.LeftView->setFocus();
    w.LeftView->SetSelected(w.LeftView->Items()->TopItem(0));
    ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == w.LeftView; }));

    // How deep the stack is when a listing starts, below this test's own frame.
    char base = 0;
    std::ptrdiff_t deepest = 0;
    int listings = 0;
    QObject::connect(w.RightView->model(), &QAbstractItemModel::modelAboutToBeReset, &w, [&] {
        char here = 0;
        ++listings;
        deepest = std::max(deepest, &base - &here);
    });
    // Down and Up 3,000 times, then Down once more: the last choice is the second folder.
    QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0")};
    for (int i = 0; i < 3000; ++i) keys << QStringLiteral("Down") << QStringLiteral("Up");
    keys << QStringLiteral("Down");
    QProcess hand;
    hand.start(QStringLiteral("xdotool"), keys);
    ASSERT_TRUE(hand.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return hand.state() == QProcess::NotRunning; }, 120000));
    ASSERT_EQ(hand.exitCode(), 0);
    // Every key has reached the window once the X server has answered a round trip after them.
    XTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    ASSERT_TRUE(WaitUntil([&] {
        return !ListingActive && w.LeftView->Selected() == w.LeftView->Items()->TopItem(1) &&
               w.RightView->Items()->Count() == files;
    }, 120000));
    QTest::qWait(200);  // nothing more to come
    EXPECT_EQ(w.LeftView->Selected()->Text(), "F1");
    ASSERT_EQ(w.FilePathList->size(), std::size_t(files));
    for (const std::string& path : *w.FilePathList) EXPECT_EQ(fs::path(path).parent_path().filename(), "F1");
    EXPECT_FALSE(ListingActive);
    EXPECT_TRUE(w.StatusText().isEmpty());
    EXPECT_GT(listings, 10) << "the keys did not come during the listings";
    // A few nested listings, not one per key (each takes a couple of kilobytes of stack at least).
    EXPECT_LT(deepest, 1 << 20) << listings << " listings";
    QApplication::setCursorFlashTime(flash);
}

}  // namespace
