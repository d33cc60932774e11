// The player commands against Elisa from Debian, on a session bus of the test's own: its command
// line's hand-over (KDBusService.CommandLine) for the playlist, MPRIS for the rest. It runs on Qt's
// offscreen platform with Qt Quick's software renderer (the offscreen platform has no OpenGL), and
// plays through libvlc, which finds no sound server and no sound card there and plays on without
// a sound output, keeping time.
//
// Its MPRIS has no track list; its track ids are playlist positions, so its list is read by
// walking it with next.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QElapsedTimer>
#include <QTest>
#include <QToolBar>
#include <QScopeGuard>
#include <QUrl>
#include <filesystem>

#include "mainwindow/tavrelfrm.h"
#include "tests/player/linux/playercases.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

using testing::Eventually;

class Elisa : public testing::PlayerCases {
protected:
    const QString kName = u"org.mpris.MediaPlayer2.elisa"_s;
    int TrackSeconds() const override { return 600; }

    void SetUp() override {
        PlayerCases::SetUp();
        if (HasFatalFailure()) return;
        QProcessEnvironment env = Environment();
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        player_.setProcessEnvironment(env);
        player_.setStandardOutputFile(QProcess::nullDevice());
        player_.setStandardErrorFile(qEnvironmentVariableIsSet("TAVREL_PLAYER_LOG") ? qEnvironmentVariable("TAVREL_PLAYER_LOG")
                                                                                    : QProcess::nullDevice());
        player_.start(u"elisa"_s, {});
        ASSERT_TRUE(player_.waitForStarted(10000));
        const QDBusConnection bus = bus_.Connection();
        // A first start makes its database; on a busy machine that takes seconds.
        ASSERT_TRUE(testing::WaitUntil(
            [&] {
                return bus.interface()->isServiceRegistered(kName).value() &&
                       bus.interface()->isServiceRegistered(u"org.kde.elisa"_s).value();
            },
            30000));
    }

    void TearDown() override {
        Call("org.mpris.MediaPlayer2", "Quit");
        player_.waitForFinished(5000);
        PlayerCases::TearDown();
    }

    void Call(const char* interface, const char* method) {
        const QDBusMessage call = QDBusMessage::createMethodCall(kName, u"/org/mpris/MediaPlayer2"_s,
                                                                 QLatin1String(interface), QLatin1String(method));
        bus_.Connection().call(call, QDBus::Block, 5000);
    }

    QVariantMap Metadata() const {
        QVariantMap metadata;
        Property(kName, "org.mpris.MediaPlayer2.Player", "Metadata").value<QDBusArgument>() >> metadata;
        return metadata;
    }
    QString Current() const {
        const QString url = Metadata().value(u"xesam:url"_s).toString();
        return url.isEmpty() ? QString() : QUrl(url).toLocalFile();
    }
    // The playlist position of the current track, -1 when there is none.
    qint64 Index() const {
        const QString id = Metadata().value(u"mpris:trackid"_s).value<QDBusObjectPath>().path();
        const QString prefix = u"/org/kde/elisa/playlist/"_s;
        return id.startsWith(prefix) ? id.mid(prefix.size()).toLongLong() : -1;
    }
    bool CanGoNext() const { return Property(kName, "org.mpris.MediaPlayer2.Player", "CanGoNext").toBool(); }

    // What it will play: the current track and those after it, next after next.
    QStringList List() {
        QStringList tracks;
        qint64 at = Index();
        if (at < 0) return tracks;
        tracks.append(Current());
        while (tracks.size() < 20 && CanGoNext()) {
            Call("org.mpris.MediaPlayer2.Player", "Next");
            if (!testing::WaitUntil([&] { return Index() != at; }, 3000)) break;
            at = Index();
            tracks.append(Current());
        }
        return tracks;
    }

    testing::PlayerShows Shows() {
        return {[&] { return Status(kName); }, [&] { return Current(); }, [&] { return List(); },
                [&] { return Property(kName, "org.mpris.MediaPlayer2.Player", "Position").toLongLong(); }};
    }
};

TEST_F(Elisa, EveryCommandDoesWhatItSays) {
    testing::PlayerWays ways;
    ways.clearEmptiesList = false;
    CheckCommands(Shows(), ways);
}

// A clear keeps Elisa's old tracks, and what is added after it starts after them: nothing of
// the old ones plays, whether the files come with play-once or are added while it is stopped.
TEST_F(Elisa, AfterAClearOnlyTheFilesAddedSincePlay) {
    Add({0, 1, 2});
    ASSERT_EQ(Eventually<QString>([&] { return Playing(Shows()); }, PlayingText(0)), PlayingText(0));
    for (const bool playOnce : {true, false}) {
        SCOPED_TRACE(playOnce ? "play-once" : "clear, add while stopped, play");
        {
            MessengerBurst burst;
            PlayerClearList();
        }
        ASSERT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Stopped"_s), u"Stopped"_s);
        if (playOnce) {
            PlayOnce({3, 1});
        } else {
            Add({3, 1});
            QThread::msleep(500);
            EXPECT_EQ(Status(kName), u"Stopped"_s);
            EXPECT_EQ(Current(), File(3));
            PlayerPlay();
        }
        EXPECT_EQ(Eventually<QString>([&] { return Playing(Shows()); }, PlayingText(3)), PlayingText(3));
        EXPECT_EQ(List(), Files({3, 1}));
    }
}

// A long old list takes Elisa longer to move through than one command may take: a play-once then
// leaves it stopped at worst, and a play goes on from there. No old track plays meanwhile.
TEST_F(Elisa, ALongOldListIsWalkedAcrossCommands) {
    {
        MessengerBurst burst;
        for (std::size_t i = 0; i < 150; ++i) PlayerAddFile(kNoWindow, files_[i % 3]);
    }
    ASSERT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Playing"_s), u"Playing"_s);
    PlayOnce({3, 1});
    for (int plays = 1;; ++plays) {
        // Elisa starts on its own time.
        if (testing::WaitUntil([&] { return Status(kName) == u"Playing"_s; }, 1000)) break;
        ASSERT_LT(plays, 40) << "never played";
        PlayerPlay();
    }
    EXPECT_EQ(Playing(Shows()), PlayingText(3));
    EXPECT_EQ(List(), Files({3, 1}));
}

// The window, as a user drives it: the folder listed, every row chosen with Ctrl+A and the
// toolbar's 選択ファイルの再生 clicked, then クリア and two rows clicked and added: Elisa plays the
// table's first row, and after the clear has the two in table order, stopped; the window answers
// right after each click.
TEST_F(Elisa, TheWindowsToolbar) {
    TfrmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const std::string folder = files_[0].substr(0, files_[0].rfind('/'));
    w.ShowFileList(folder);
    ASSERT_EQ(w.RightView->Items()->Count(), 4);
    QStringList order;
    for (int row = 0; row < 4; ++row) order.append(File(std::size_t(w.RightView->Items()->Item(row)->Data())));
    w.RightView->setFocus();
    QTest::keyClick(w.RightView, Qt::Key_A, Qt::ControlModifier);
    const auto click = [&](QAction* action) {
        QElapsedTimer blocked;
        blocked.start();
        QTest::mouseClick(w.ToolBar->widgetForAction(action), Qt::LeftButton);
        // At most a stop's wait and a move's through Elisa's list, a second each, and the hand-over.
        EXPECT_LT(blocked.elapsed(), 3000);
    };
    click(w.cmdPlayOnce);
    EXPECT_EQ(Eventually<QString>([&] { return Playing(Shows()); }, order[0] + u" Playing"_s), order[0] + u" Playing"_s);

    click(w.cmdClearList);
    EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Stopped"_s), u"Stopped"_s);
    const auto rowAt = [&](int row) { return w.RightView->visualRect(w.RightView->model()->index(row, 0)).center(); };
    QTest::mouseClick(w.RightView->viewport(), Qt::LeftButton, {}, rowAt(3));
    QTest::mouseClick(w.RightView->viewport(), Qt::LeftButton, Qt::ControlModifier, rowAt(1));
    click(w.cmdAddList);
    EXPECT_EQ(Current(), order[1]);
    EXPECT_EQ(Status(kName), u"Stopped"_s);
    EXPECT_EQ(List(), (QStringList{order[1], order[3]}));
}

// Elisa reads the names of its command line as UTF-8 text: a name that is none would reach it as
// another name, so that file is never handed over; the others of the selection are.
TEST_F(Elisa, ANameThatIsNoUtf8IsNotHandedOver) {
    const std::string folder = files_[0].substr(0, files_[0].rfind('/'));
    const std::string odd = folder + "/05 \x93\xfa.mp3";
    // What a lossy reading of that name makes of it, there too: it must not play in its place.
    const std::string lossy = folder + "/05 \xef\xbf\xbd\xef\xbf\xbd.mp3";
    std::filesystem::copy_file(files_[0], odd);
    std::filesystem::copy_file(files_[1], lossy);
    // The temporary folder's own clean-up reads names as UTF-8 text.
    const auto removeOdd = qScopeGuard([&] { std::filesystem::remove(odd); });
    PlayOnce({0});
    ASSERT_EQ(Eventually<QString>([&] { return Playing(Shows()); }, PlayingText(0)), PlayingText(0));
    {
        MessengerBurst burst;
        PlayerAddFile(kNoWindow, odd);
        PlayerAddFile(kNoWindow, files_[2]);
    }
    EXPECT_EQ(Playing(Shows()), PlayingText(0));
    EXPECT_EQ(List(), Files({0, 2}));
}

}  // namespace
}  // namespace tavrel
