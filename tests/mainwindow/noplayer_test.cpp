// No player on the bus, and a desktop whose program for MP3 files starts nothing that comes onto
// it (a file manager, a player without MPRIS): プレイリストへ追加 on three rows hands them to the
// desktop's opener one at a time, in table order, while the window goes on taking keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "mainwindow/tavrelfrm.h"
#include "platform/settings/settingsfile.h"
#include "player/linux/dbusmessenger.h"
#include "player/messenger.h"
#include "tests/support/fakeopener.h"
#include "tests/support/recordingdialoghost.h"
#include "tests/support/tagbuilder.h"
#include "tests/support/tempfolder.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;
using testing::FakeOpener;
using testing::TempFolder;

TEST(NoPlayer, TheWindowTakesKeysWhileTheDesktopOpensTheRowsOneByOneInOrder) {
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside dbus-run-session";
    FakeOpener opener;
    ASSERT_TRUE(opener.Ready());
    TempFolder root;
    fs::create_directories(root.path() / "M");
    for (const char* album : {"c", "a", "b"}) {
        testing::TagSpec tag{.title = "t", .album = album, .genre = 0};
        testing::WriteMp3((root.path() / "M" / (std::string(album) + ".mp3")).string(), &tag);
    }
    std::ofstream(SettingsFilePath(), std::ios::binary) << "[root]\r\ndirectory=" + root.str() + "\r\n";
    testing::RecordingDialogHost dialogs;
    // The carrier as the program sets it up, with a short wait for the player that never comes.
    DBusMessenger messenger(QDBusConnection::sessionBus(), nullptr,
                            PlayerWaits{PeerCalls::kHungAfter, std::chrono::milliseconds(2000)});
    PlayerMessenger* previous = SetPlayerMessenger(&messenger);
    {
        TfrmMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        TTreeNode* folder = nullptr;
        for (int i = 0; i < w.LeftView->Items()->TopCount(); ++i)
            if (w.LeftView->Items()->TopItem(i)->Text() == "M") folder = w.LeftView->Items()->TopItem(i);
        ASSERT_NE(folder, nullptr);
        w.LeftView->SetSelected(folder);
        ASSERT_EQ(w.RightView->Items()->Count(), 3);
        // Sorted by album: a, b, c.
        w.RightView->setFocus();
        QTest::keyClick(w.RightView, Qt::Key_A, Qt::ControlModifier);
        QWidget* add = w.ToolBar->widgetForAction(w.cmdAddList);
        ASSERT_NE(add, nullptr);
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::mouseClick(add, Qt::LeftButton);
        EXPECT_LT(elapsed.elapsed(), 500) << "the add waited for the opener";
        // Keys typed meanwhile arrive at once, and the event loop never stops for long.
        w.txtDirectory->setFocus();
        w.txtDirectory->clear();
        QTest::keyClicks(w.txtDirectory, u"abc"_s);
        EXPECT_EQ(w.txtDirectory->text(), u"abc"_s);
        qint64 longest = 0;
        QElapsedTimer since;
        since.start();
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
        tick.start(10);
        EXPECT_TRUE(QTest::qWaitFor([&] { return opener.Opened().size() >= 3 && !messenger.Waiting(); }, 15000));
        EXPECT_LT(longest, 100);
        const QString m = QString::fromLatin1(QByteArray::fromStdString(root.str() + "/M/").toPercentEncoding("/"));
        EXPECT_EQ(opener.Opened(), (QStringList{u"file://"_s + m + u"a.mp3"_s, u"file://"_s + m + u"b.mp3"_s,
                                                u"file://"_s + m + u"c.mp3"_s}));
    }
    SetPlayerMessenger(previous);
    std::remove(SettingsFilePath().c_str());
}

}  // namespace
}  // namespace tavrel
