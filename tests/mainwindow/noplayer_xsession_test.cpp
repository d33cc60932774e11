// No player on the bus and a desktop opener that starts none, in a real X session: while the
// carrier waits for a player that never comes, the window takes the keys and clicks a person makes
// through the X server (xdotool), never stops answering for long, and the files reach the opener
// one each in table order, a command given meanwhile after them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "mainwindow/tavrelfrm.h"
#include "platform/qt/application.h"
#include "platform/settings/settingsfile.h"
#include "platform/text/encoding.h"
#include "player/linux/dbusmessenger.h"
#include "player/messenger.h"
#include "tests/support/fakeopener.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/xsession.h"

namespace {

namespace fs = std::filesystem;
using namespace tavrel;
using namespace tavrel::testing;

QString Number(int n) { return QString::number(n); }

// Where a person clicks to take a row of the table: the middle of its track-name cell.
QPoint RowPoint(TfrmMain& w, int row) {
    const QRect cell = w.RightView->visualRect(w.RightView->model()->index(row, 2));
    return w.RightView->viewport()->mapToGlobal(cell.center());
}

// A hand of its own: xdotool makes the input through the X server while this program's event loop
// runs on (nothing waits for the tool but the loop).
bool Hand(const QStringList& steps) {
    QProcess hand;
    hand.start(QStringLiteral("xdotool"), steps);
    if (!hand.waitForStarted()) return false;
    return WaitUntil([&] { return hand.state() == QProcess::NotRunning; }, 20000) &&
           hand.exitStatus() == QProcess::NormalExit && hand.exitCode() == 0;
}

TEST(NoPlayerXSession, TheWindowTakesKeysAndClicksWhileTheDesktopOpensTheRowsInOrder) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside dbus-run-session";
    std::remove(SettingsFilePath().c_str());
    SetApplicationTitle(NativeText("Tavrel α版"));
    FakeOpener opener;
    ASSERT_TRUE(opener.Ready());
    TempFolder root;
    fs::create_directories(root.path() / "M");
    for (const char* album : {"c", "a", "d", "b"}) {
        TagSpec tag{.title = "t", .album = album, .genre = 0};
        ASSERT_TRUE(WriteMp3((root.path() / "M" / (std::string(album) + ".mp3")).string(), &tag));
    }
    std::ofstream(SettingsFilePath(), std::ios::binary) << "[root]\r\ndirectory=" + root.str() + "\r\n";
    RecordingDialogHost dialogs;
    // The carrier as the program sets it up, with a shorter wait for the player that never comes
    // (still long enough for the hand below on a loaded machine).
    DBusMessenger messenger(QDBusConnection::sessionBus(), nullptr,
                            PlayerWaits{PeerCalls::kHungAfter, std::chrono::milliseconds(4000)});
    messenger.SetBeforeBlockingCall(DrawPendingWithoutInput);
    PlayerMessenger* previous = SetPlayerMessenger(&messenger);
    // A blinking text cursor would set the event loop going twice a second.
    const int flash = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);
    {
        TfrmMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_TRUE(WaitUntil([&] { return !WindowTitle(w).isEmpty() && QApplication::activeWindow() == &w; }));
        w.LeftView->SetSelected(w.LeftView->Items()->TopItem(0));
        ASSERT_EQ(w.RightView->Items()->Count(), 4);  // sorted by album: a, b, c, d

        // What the window answered, and how long its event loop ever went without a turn.
        qint64 longest = 0;
        bool typedWhileWaiting = false, clickedWhileWaiting = false;
        QElapsedTimer since;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, since.restart());
            const bool waiting = messenger.Waiting() && opener.Opened().size() < 3;
            if (w.txtDirectory->text() == QStringLiteral("abc") && waiting) typedWhileWaiting = true;
            TListItem* last = w.RightView->Items()->Item(3);
            if (w.RightView->Selected() == last && waiting) clickedWhileWaiting = true;
        });

        // The first three rows chosen with the pointer (a click, a Shift+click), then
        // プレイリストへ追加 on the toolbar.
        const QPoint add = w.ToolBar->widgetForAction(w.cmdAddList)->mapToGlobal(
            w.ToolBar->widgetForAction(w.cmdAddList)->rect().center());
        const QPoint first = RowPoint(w, 0), third = RowPoint(w, 2), fourth = RowPoint(w, 3);
        const QPoint box = w.txtDirectory->mapToGlobal(w.txtDirectory->rect().center());
        ASSERT_TRUE(Hand({QStringLiteral("mousemove"), Number(first.x()), Number(first.y()), QStringLiteral("click"),
                          QStringLiteral("1"), QStringLiteral("keydown"), QStringLiteral("shift"),
                          QStringLiteral("mousemove"), Number(third.x()), Number(third.y()), QStringLiteral("click"),
                          QStringLiteral("1"), QStringLiteral("keyup"), QStringLiteral("shift")}));
        ASSERT_TRUE(WaitUntil([&] {
            int chosen = 0;
            for (TListItem* row = w.RightView->Selected(); row; row = w.RightView->GetNextSelected(row)) ++chosen;
            return chosen == 3;
        }, 5000));
        since.start();
        tick.start(10);
        ASSERT_TRUE(Hand({QStringLiteral("mousemove"), Number(add.x()), Number(add.y()), QStringLiteral("click"),
                          QStringLiteral("1")}));
        ASSERT_TRUE(WaitUntil([&] { return messenger.Waiting(); }, 5000)) << "the add did not reach the carrier";

        // Meanwhile: the path box emptied and typed into, then a double click on the fourth row,
        // which adds it too.
        // (xdotool's "type" takes the rest of its command line as the text.)
        ASSERT_TRUE(Hand({QStringLiteral("mousemove"), Number(box.x()), Number(box.y()), QStringLiteral("click"),
                          QStringLiteral("1"), QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                          QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("abc")}));
        ASSERT_TRUE(Hand({QStringLiteral("mousemove"), Number(fourth.x()), Number(fourth.y()), QStringLiteral("click"),
                          QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
                          QStringLiteral("1")}));
        EXPECT_TRUE(WaitUntil([&] { return opener.Opened().size() >= 4 && !messenger.Waiting(); }, 20000));
        tick.stop();
        EXPECT_TRUE(typedWhileWaiting) << "the typed text showed only after the files were handed over";
        EXPECT_TRUE(clickedWhileWaiting) << "the click took the row only after the files were handed over";
        EXPECT_EQ(w.txtDirectory->text(), QStringLiteral("abc"));
        EXPECT_LT(longest, 100) << "the window went that long (ms) without answering";
        const QString m = QString::fromLatin1(QByteArray::fromStdString(root.str() + "/M/").toPercentEncoding("/"));
        const QString url = QStringLiteral("file://") + m;
        EXPECT_EQ(opener.Opened(), (QStringList{url + QStringLiteral("a.mp3"), url + QStringLiteral("b.mp3"),
                                                url + QStringLiteral("c.mp3"), url + QStringLiteral("d.mp3")}));
        EXPECT_TRUE(dialogs.messages.empty());
    }
    QApplication::setCursorFlashTime(flash);
    SetPlayerMessenger(previous);
    std::remove(SettingsFilePath().c_str());
}

}  // namespace
