// The player commands against VLC from Debian, on a session bus of the test's own: MPRIS for
// everything, its editable track list for clear and add. It plays through its dummy output. VLC
// refuses to run as root: started by root, it runs as nobody.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QThread>
#include <functional>
#include <unistd.h>

#include "player/player.h"
#include "tests/player/linux/realplayer.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

using testing::Eventually;
using testing::RealPlayer;

class Vlc : public RealPlayer {
protected:
    bool RefusesRoot() const override { return true; }

    const QString kName = QStringLiteral("org.mpris.MediaPlayer2.vlc");

    void SetUp() override {
        RealPlayer::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Start());
    }

    bool Start() {
        return StartPlayer(QStringLiteral("cvlc"), {u"-I"_s, u"dummy"_s, u"--aout=dummy"_s, u"--no-video"_s}, kName);
    }

    bool Restart() {
        player_.terminate();
        if (!player_.waitForFinished(5000)) player_.kill();
        player_.waitForFinished(5000);
        const QDBusConnection bus = bus_.Connection();
        Eventually<bool>([&] { return bus.interface()->isServiceRegistered(kName).value(); }, false);
        return Start();
    }

    // Waits for VLC to report `status`; returns what it reported last.
    QString WaitFor(const QString& status) { return Eventually<QString>([&] { return Status(kName); }, status); }

    // Waits for VLC to play files_[i], its position moving: it says it plays, and names the track,
    // as soon as it is told to, before it has opened the file; a track removed while it opens
    // leaves it stuck, saying it plays and playing nothing.
    QString WaitForPlaying(std::size_t i) {
        return Eventually<QString>(
            [&] {
                const bool moving = Property(kName, "org.mpris.MediaPlayer2.Player", "Position").toLongLong() > 0;
                return Current() + u' ' + Status(kName) + (moving ? u""_s : u" (not moving)"_s);
            },
            Url(i) + u" Playing"_s);
    }

    // Waits for VLC to play files_[i] half a second in: a play lost on a track being torn down
    // can say it plays, at the old track's position, for a moment, but never gets that far.
    QString WaitForPlayingOn(std::size_t i) {
        return Eventually<QString>(
            [&] {
                const bool on = Property(kName, "org.mpris.MediaPlayer2.Player", "Position").toLongLong() >= 500000;
                return Current() + u' ' + Status(kName) + (on ? u""_s : u" (not half a second in)"_s);
            },
            Url(i) + u" Playing"_s);
    }

    // The URLs of the track list. VLC lists the tracks it has started playing from, so this is
    // read while it plays.
    QStringList Tracks() const {
        QStringList urls;
        const QVariant tracks = Property(kName, "org.mpris.MediaPlayer2.TrackList", "Tracks");
        QList<QDBusObjectPath> ids;
        tracks.value<QDBusArgument>() >> ids;
        if (ids.isEmpty()) return urls;
        QDBusMessage get = QDBusMessage::createMethodCall(kName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.mpris.MediaPlayer2.TrackList"),
                                                          QStringLiteral("GetTracksMetadata"));
        get << QVariant::fromValue(ids);
        const QDBusMessage reply = bus_.Connection().call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) return urls;
        QList<QVariantMap> metadata;
        reply.arguments().front().value<QDBusArgument>() >> metadata;
        for (const QVariantMap& track : metadata) urls.append(track.value(QStringLiteral("xesam:url")).toString());
        return urls;
    }

    QString Current() const {
        QVariantMap metadata;
        Property(kName, "org.mpris.MediaPlayer2.Player", "Metadata").value<QDBusArgument>() >> metadata;
        return metadata.value(QStringLiteral("xesam:url")).toString();
    }
};

TEST_F(Vlc, PlayOnceAddClearAndTheTransportCommands) {
    using Texts = QStringList;
    PlayOnce({3});  // something playing before
    ASSERT_EQ(Eventually<QString>([&] { return Current(); }, Url(3)), Url(3));

    PlayOnce({0, 1, 2});
    EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Playing"_s), u"Playing"_s);
    EXPECT_EQ(Eventually<QString>([&] { return Current(); }, Url(0)), Url(0));
    EXPECT_EQ(Tracks(), (Texts{Url(0), Url(1), Url(2)}));

    // Adding appends without disturbing what plays; VLC shows the new track from the next one on.
    PlayerAddFile(kNoWindow, files_[3]);
    EXPECT_EQ(Current(), Url(0));

    // VLC names the next track while it still says it is stopped, between the two tracks; a pause
    // then would find nothing playing. Next and previous wait for the track and the state both.
    const auto playing = [&] { return Current() + u' ' + Status(kName); };
    CheckTransportCommands({playing, Url(0) + u" Playing"_s, Url(1) + u" Playing"_s, [&] { return Status(kName); },
                            u"Paused"_s, u"Playing"_s, u"Stopped"_s,
                            [&] { return Property(kName, "org.mpris.MediaPlayer2.Player", "Position").toLongLong(); }});
    EXPECT_EQ(Tracks(), (Texts{Url(0), Url(1), Url(2), Url(3)}));

    PlayerClearList();
    EXPECT_EQ(Eventually<QString>([&] { return Status(kName); }, u"Stopped"_s), u"Stopped"_s);
    EXPECT_EQ(Tracks(), Texts{});
}

// 停止 then 再生, and a play-once over one VLC is still opening, as fast as a user clicks: VLC
// lets the old track go on its own time and loses a play that comes before.
TEST_F(Vlc, AStopOrAPlayOnceRightBeforeAPlayDoesNotLoseIt) {
    using Texts = QStringList;
    PlayOnce({0, 1});
    ASSERT_EQ(WaitForPlaying(0), Url(0) + u" Playing"_s);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        PlayerStop();
        PlayerPlay();
        ASSERT_EQ(WaitForPlayingOn(0), Url(0) + u" Playing"_s);
    }
    for (std::size_t first : {3, 2, 3, 2}) {
        SCOPED_TRACE(first);
        PlayOnce({first});
        PlayOnce({1, 2});
        ASSERT_EQ(WaitForPlayingOn(1), Url(1) + u" Playing"_s);
        EXPECT_EQ(Tracks(), (Texts{Url(1), Url(2)}));
    }
}

// VLC lists in Tracks only what it last started playing from: files added while it is stopped are
// in its playlist, and play plays them, yet Tracks does not name them.
TEST_F(Vlc, ClearLeavesNothingToPlayAndPlayOncePlaysTheSelectionInEveryState) {
    using Texts = QStringList;
    const struct {
        const char* state;
        std::function<void()> reach;
    } states[] = {
        {"empty", [] {}},
        {"stopped, with files added while stopped",
         [&] {
             PlayerAddFile(kNoWindow, files_[0]);
             PlayerAddFile(kNoWindow, files_[1]);
         }},
        {"playing",
         [&] {
             PlayOnce({0, 1});
             ASSERT_EQ(WaitForPlaying(0), Url(0) + u" Playing"_s);
         }},
        {"paused",
         [&] {
             PlayOnce({0, 1});
             ASSERT_EQ(WaitForPlaying(0), Url(0) + u" Playing"_s);
             PlayerPause();
             ASSERT_EQ(WaitFor(u"Paused"_s), u"Paused"_s);
         }},
    };
    bool first = true;
    for (const auto& state : states) {
        SCOPED_TRACE(state.state);
        if (!first) {
            ASSERT_TRUE(Restart());
        }
        first = false;

        state.reach();
        PlayerClearList();
        PlayerPlay();
        QThread::msleep(700);  // time enough to start anything it still had
        EXPECT_EQ(Status(kName), u"Stopped"_s);

        state.reach();
        PlayOnce({3, 2});
        EXPECT_EQ(WaitFor(u"Playing"_s), u"Playing"_s);
        EXPECT_EQ(Eventually<QString>([&] { return Current(); }, Url(3)), Url(3));
        EXPECT_EQ(Tracks(), (Texts{Url(3), Url(2)}));
    }
}

// A file added to a VLC stopped after playing is neither listed in Tracks nor, often, announced:
// a clear finds it by asking VLC about the ids it may have given it.
TEST_F(Vlc, ClearAfterPlayingThenAnAddWhileStopped) {
    using Texts = QStringList;
    const auto reach = [&] {
        PlayOnce({0, 1});
        ASSERT_EQ(WaitForPlaying(0), Url(0) + u" Playing"_s);
        PlayerStop();
        ASSERT_EQ(WaitFor(u"Stopped"_s), u"Stopped"_s);
        PlayerAddFile(kNoWindow, files_[2]);
    };
    reach();
    PlayerClearList();
    PlayerPlay();
    QThread::msleep(700);  // time enough to start anything it still had
    EXPECT_EQ(Status(kName), u"Stopped"_s);

    reach();
    PlayOnce({3, 2});
    EXPECT_EQ(WaitFor(u"Playing"_s), u"Playing"_s);
    EXPECT_EQ(Eventually<QString>([&] { return Current(); }, Url(3)), Url(3));
    EXPECT_EQ(Tracks(), (Texts{Url(3), Url(2)}));
}

}  // namespace
}  // namespace tavrel
