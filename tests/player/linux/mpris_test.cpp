// The Winamp messages as MPRIS players get them, which player stands where Winamp stands, and
// what a hung or slow player costs. A recording MPRIS player (tavrel-mpris-recorder) shows what
// arrived; tavrel-peer stands in for carrier windows.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <fstream>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/application.h"
#include "player/linux/dbusmessenger.h"
#include "player/player.h"
#include "tests/support/lineprocess.h"
#include "tests/support/playermessages.h"
#include "tests/support/waituntil.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

using testing::LineProcess;
using testing::Lines;

const QString kRecorder = QStringLiteral(TAVREL_BINARY_DIR "/tests/player/linux/tavrel-mpris-recorder");
const QString kPeer = QStringLiteral(TAVREL_BINARY_DIR "/tools/tavrel-peer/tavrel-peer");

const std::string kPath = "/music/\x83\x5c a%.mp3";
const std::string kUrl = "file:///music/%83%5C%20a%25.mp3";

// The lines but the recorder's reads of the player's name: those are the probes that ask whether a
// player answers again, sent only after a time-out.
Lines WithoutProbes(Lines lines) {
    std::erase_if(lines, [](const std::string& line) { return line.ends_with("org.mpris.MediaPlayer2 Identity"); });
    return lines;
}

std::unique_ptr<LineProcess> StartRecorder(const QString& name, const QStringList& options = {}) {
    auto recorder = std::make_unique<LineProcess>(kRecorder, QStringList{name} + options);
    EXPECT_TRUE(recorder->WaitReady()) << name.toStdString();
    return recorder;
}

class Mpris : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside dbus-run-session";
        Install(std::make_unique<DBusMessenger>());
    }
    void TearDown() override { SetPlayerMessenger(previous_); }

    void Install(std::unique_ptr<DBusMessenger> messenger) {
        SetPlayerMessenger(previous_);
        messenger_ = std::move(messenger);
        previous_ = SetPlayerMessenger(messenger_.get());
    }

    std::unique_ptr<DBusMessenger> messenger_;
    PlayerMessenger* previous_ = nullptr;
};

TEST_F(Mpris, EachMessageAsThePlayerKindTakesIt) {
    const std::string get = "org.freedesktop.DBus.Properties.Get ";
    const std::string editable = get + "org.mpris.MediaPlayer2.TrackList CanEditTracks";
    const std::string tracks = get + "org.mpris.MediaPlayer2.TrackList Tracks";
    const std::string status = get + "org.mpris.MediaPlayer2.Player PlaybackStatus";  // clear: stop what plays
    const Lines transport{
        "org.mpris.MediaPlayer2.Player.Play",
        get + "org.mpris.MediaPlayer2.Player PlaybackStatus",  // pause: a stopped player stays so
        "org.mpris.MediaPlayer2.Player.Stop",
        "org.mpris.MediaPlayer2.Player.Next",
        "org.mpris.MediaPlayer2.Player.Previous",
    };
    const struct {
        const char* kind;
        QStringList options;
        Lines clearAndAdd;  // what clear, then adding kPath twice, became
    } cases[] = {
        {"MPRIS alone: clear has no form, add plays the file",
         {},
         {editable, "org.mpris.MediaPlayer2.Player.OpenUri " + kUrl, "org.mpris.MediaPlayer2.Player.OpenUri " + kUrl}},
        {"Audacious's own playlist interface: its length before the first add, then one call a file",
         {u"--audacious"_s},
         {editable, "org.atheme.audacious.Clear", "org.atheme.audacious.Length", "org.atheme.audacious.Add " + kUrl,
          "org.atheme.audacious.Add " + kUrl}},
        {"a track list that appends as VLC's does",
         {u"--tracklist"_s},
         {editable, status, tracks,
          "org.mpris.MediaPlayer2.TrackList.AddTrack " + kUrl + " /org/mpris/MediaPlayer2/TrackList/Append false",
          "org.mpris.MediaPlayer2.TrackList.AddTrack " + kUrl + " /org/mpris/MediaPlayer2/TrackList/Append false"}},
        {"a track list kept to the letter of MPRIS",
         {u"--strict-tracklist"_s},
         {editable, status, tracks,
          "org.mpris.MediaPlayer2.TrackList.AddTrack " + kUrl + " /org/mpris/MediaPlayer2/TrackList/Append false",
          tracks,
          "org.mpris.MediaPlayer2.TrackList.AddTrack " + kUrl + " /org/mpris/MediaPlayer2/TrackList/NoTrack false",
          "org.mpris.MediaPlayer2.TrackList.AddTrack " + kUrl + " /org/mpris/MediaPlayer2/TrackList/Append false",
          tracks,
          "org.mpris.MediaPlayer2.TrackList.AddTrack " + kUrl + " /org/tavrel/track/1 false"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Install(std::make_unique<DBusMessenger>());  // learns the player's abilities afresh
        auto player = StartRecorder(QStringLiteral("recorder"), c.options);
        testing::RunEveryOperation(kPath);
        PlayerAddFile(kNoWindow, kPath);
        Lines expected = transport;
        expected.insert(expected.end(), c.clearAndAdd.begin(), c.clearAndAdd.end());
        EXPECT_EQ(player->ReadAll(), expected);
    }
}

TEST_F(Mpris, PauseDoesToThePlayersStateWhatWinampsButtonDoes) {
    const std::string status = "org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus";
    const struct {
        const char* state;
        Lines expected;
    } cases[] = {
        {"Playing", {status, "org.mpris.MediaPlayer2.Player.Pause"}},
        {"Paused", {status, "org.mpris.MediaPlayer2.Player.Play"}},
        {"Stopped", {status}},
        {"", {status, "org.mpris.MediaPlayer2.Player.PlayPause"}},  // a player that does not say
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Install(std::make_unique<DBusMessenger>());
        auto player = StartRecorder(QStringLiteral("recorder"), {u"--status"_s, QString::fromUtf8(c.state)});
        PlayerPause();
        EXPECT_EQ(player->ReadAll(), c.expected);
    }
}

TEST_F(Mpris, ClearRemovesEveryListedTrack) {
    // Limits no busy machine reaches, so that every call is answered and the order of the calls
    // the recorder saw is the whole story.
    PlayerWaits generous;
    generous.callLimits = {.sendTimeoutMs = 4000, .batchLimit = std::chrono::seconds(30)};
    Install(std::make_unique<DBusMessenger>(QDBusConnection::sessionBus(), std::function<std::string()>(), generous));
    auto player = StartRecorder(QStringLiteral("recorder"), {u"--strict-tracklist"_s});
    PlayerAddFile(kNoWindow, "/a.mp3");
    PlayerAddFile(kNoWindow, "/b.mp3");
    player->ReadAll();
    PlayerClearList();
    PlayerClearList();  // nothing left to remove
    // A clear first asks what plays (this player says it is stopped: nothing to stop), removes
    // what is listed, and, having removed tracks, returns only once the player says it is stopped
    // and cannot pause, holding no track: the settle. The second clear finds nothing to remove
    // and so has nothing to wait for.
    const std::string get = "org.freedesktop.DBus.Properties.Get ";
    const std::string tracks = get + "org.mpris.MediaPlayer2.TrackList Tracks";
    const std::string status = get + "org.mpris.MediaPlayer2.Player PlaybackStatus";
    const std::string canPause = get + "org.mpris.MediaPlayer2.Player CanPause";
    const std::string remove = "org.mpris.MediaPlayer2.TrackList.RemoveTrack /org/tavrel/track/";
    const Lines expected{status, tracks, remove + "1", remove + "2",
                         status, canPause,  // the settle
                         status, tracks};
    EXPECT_EQ(player->ReadAll(), expected);
}

TEST_F(Mpris, AudaciousPlaysOnceTheFilesAddedAreIn) {
    // Play waits for the playlist to hold what was added; stop does not.
    auto player = StartRecorder(QStringLiteral("recorder"), {u"--audacious"_s});
    PlayerAddFile(kNoWindow, kPath);
    PlayerAddFile(kNoWindow, kPath);
    PlayerStop();
    PlayerPlay();
    PlayerPlay();
    EXPECT_EQ(player->ReadAll(),
              (Lines{"org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.TrackList CanEditTracks",
                     "org.atheme.audacious.Length", "org.atheme.audacious.Add " + kUrl,
                     "org.atheme.audacious.Add " + kUrl, "org.mpris.MediaPlayer2.Player.Stop",
                     "org.atheme.audacious.Length", "org.mpris.MediaPlayer2.Player.Play",
                     "org.mpris.MediaPlayer2.Player.Play"}));
}

TEST_F(Mpris, TracksOfAnotherTypeCountAsNoAnswer) {
    const std::string get = "org.freedesktop.DBus.Properties.Get ";
    const std::string tracks = get + "org.mpris.MediaPlayer2.TrackList Tracks";
    for (const char* type : {"ai", "ax", "ad", "ab", "aai", "av", "a{sv}"}) {
        SCOPED_TRACE(type);
        Install(std::make_unique<DBusMessenger>());
        auto player = StartRecorder(QStringLiteral("recorder"),
                                    {u"--strict-tracklist"_s, u"--tracks-type"_s, QString::fromUtf8(type)});
        QElapsedTimer elapsed;
        elapsed.start();
        PlayerClearList();  // nothing listed: nothing removed
        PlayerAddFile(kNoWindow, kPath);  // nothing listed: first in the list
        EXPECT_LT(elapsed.elapsed(), 1000);
        EXPECT_EQ(player->ReadAll(),
                  (Lines{get + "org.mpris.MediaPlayer2.TrackList CanEditTracks",
                         get + "org.mpris.MediaPlayer2.Player PlaybackStatus", tracks,
                         "org.mpris.MediaPlayer2.TrackList.AddTrack " + kUrl +
                             " /org/mpris/MediaPlayer2/TrackList/Append false",
                         tracks,
                         "org.mpris.MediaPlayer2.TrackList.AddTrack " + kUrl +
                             " /org/mpris/MediaPlayer2/TrackList/NoTrack false"}));
    }
}

// A player that lists nothing while stopped and announces only some adds, as VLC, is asked about
// the ids the others may have; only an answer of the right type, naming that id and a file, makes
// one a track to remove.
TEST_F(Mpris, UnannouncedAddsAreRemovedOnlyOnAWellFormedAnswer) {
    const std::string announced = "org.mpris.MediaPlayer2.TrackList.RemoveTrack /org/tavrel/track/1";
    const std::string unannounced = "org.mpris.MediaPlayer2.TrackList.RemoveTrack /org/tavrel/track/2";
    const std::string asked = "org.mpris.MediaPlayer2.TrackList.GetTracksMetadata /org/tavrel/track/2";
    const struct {
        const char* answer;
        bool removed;
    } cases[] = {
        {"aa{sv}", true}, {"other-id", false}, {"no-url", false}, {"url-int", false},
        {"id-text", false}, {"two", false},    {"a{sv}", false},  {"ao", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Install(std::make_unique<DBusMessenger>());
        auto player = StartRecorder(QStringLiteral("recorder"),
                                    {u"--tracklist"_s, u"--hide-tracks"_s, u"--announce"_s, u"1"_s,
                                     u"--metadata-type"_s, QString::fromUtf8(c.answer)});
        PlayerAddFile(kNoWindow, "/a.mp3");
        PlayerAddFile(kNoWindow, "/b.mp3");
        player->ReadAll();
        // The user's next command comes after the window has handled its events: the announcement
        // has arrived by then.
        QTest::qWait(100);
        PlayerClearList();
        const Lines calls = player->ReadAll();
        const auto has = [&](const std::string& line) { return std::find(calls.begin(), calls.end(), line) != calls.end(); };
        EXPECT_TRUE(has(asked));
        EXPECT_TRUE(has(announced));
        EXPECT_EQ(has(unannounced), c.removed);
    }
}

// A player slower to answer than the clear's time is asked only as much as it can answer in that
// time: questions sent all at once stay in its queue after the clear, and the bus holds the
// program's next calls, the lookup of the next command's player included, behind them.
TEST_F(Mpris, AClearAsksASlowPlayerNoMoreThanItCanAnswerInItsTime) {
    constexpr int kBusyMs = 10;
    auto player = StartRecorder(QStringLiteral("recorder"), {u"--tracklist"_s, u"--hide-tracks"_s, u"--announce"_s,
                                                             u"1"_s, u"--busy-ms"_s, QString::number(kBusyMs)});
    for (int i = 0; i < 200; ++i) PlayerAddFile(kNoWindow, "/a.mp3");  // one announced, 199 not
    player->ReadAll();
    QTest::qWait(100);  // the announcement arrives, as between two commands
    QElapsedTimer clear;
    clear.start();
    PlayerClearList();
    const qint64 elapsedMs = clear.elapsed();
    const Lines calls = player->ReadAll(1000);
    const auto asked = std::count_if(calls.begin(), calls.end(), [](const std::string& line) {
        return line.starts_with("org.mpris.MediaPlayer2.TrackList.GetTracksMetadata");
    });
    EXPECT_GT(asked, 0);
    // It handled at most one question per kBusyMs while the clear ran; the rest it got are those
    // still in flight when the time was up.
    EXPECT_LE(asked, elapsedMs / kBusyMs + PeerCalls::kAskedAtOnce + 2) << elapsedMs << " ms";
    EXPECT_LT(elapsedMs, 1500);
}

// The number of tracks the recorder `name` lists, read straight from the bus; -1 without an answer.
int ListedTracks(const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(u"org.mpris.MediaPlayer2."_s + name, u"/org/mpris/MediaPlayer2"_s,
                                                      u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << QStringLiteral("org.mpris.MediaPlayer2.TrackList") << QStringLiteral("Tracks");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage) return -1;
    QList<QDBusObjectPath> tracks;
    reply.arguments().front().value<QDBusVariant>().variant().value<QDBusArgument>() >> tracks;
    return static_cast<int>(tracks.size());
}

TEST_F(Mpris, ClearingAWholeTrackListIsOneShortBurst) {
    const struct {
        const char* kind;
        QStringList options;
        bool hangs;
        qint64 mostMs;
        int mostLeft;  // tracks the time may leave in the list
    } cases[] = {
        // As many as the second allows go, after the list has been read: some thousands on an idle
        // machine, a few hundred on one as busy as the test machine can be.
        {"30,000 tracks answered at once", {u"--tracks"_s, u"30000"_s}, false, 3000, 29999},
        // Late, yet well inside one call's limit (answered at the limit, a call times out on a busy
        // machine and the clear may fairly give up): answered one by one they would take 4 s.
        {"100 tracks answered 40 ms late each", {u"--tracks"_s, u"100"_s, u"--delay-ms"_s, u"40"_s}, false, 1500, 0},
        {"100 tracks to a player that stops answering", {u"--tracks"_s, u"100"_s}, true, 5000, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Install(std::make_unique<DBusMessenger>());
        auto player =
            StartRecorder(QStringLiteral("recorder"), QStringList{u"--tracklist"_s, u"--quiet"_s} + c.options);
        PlayerNext();  // learns what the player offers
        if (c.hangs) player->Signal(SIGSTOP);
        QElapsedTimer elapsed;
        elapsed.start();
        PlayerClearList();
        EXPECT_LT(elapsed.elapsed(), c.mostMs);
        if (c.hangs) player->Signal(SIGCONT);
        const int left = ListedTracks(QStringLiteral("recorder"));
        EXPECT_GE(left, 0);
        EXPECT_LE(left, c.mostLeft);
    }
}

TEST_F(Mpris, ABurstToAPlayerKnownToHangCostsNothing) {
    Install(std::make_unique<DBusMessenger>(QDBusConnection::sessionBus(), nullptr,
                                            PlayerWaits{std::chrono::milliseconds(300)}));
    auto player = StartRecorder(QStringLiteral("recorder"), {u"--tracklist"_s});
    PlayerNext();
    player->Signal(SIGSTOP);
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < 600) PlayerNext();  // unanswered long enough to count as hung
    elapsed.restart();
    {
        MessengerBurst burst;
        PlayerClearList();
        for (int i = 0; i < 2000; ++i) PlayerAddFile(kNoWindow, kPath);
        PlayerPlay();
    }
    // A round trip to the bus for each row would be seconds.
    EXPECT_LT(elapsed.elapsed(), 500);
    player->Signal(SIGCONT);
}

// The whole burst to a player that has stopped answering, sending and the messages after it gave up
// included, stays within the hung threshold: the real one for an MPRIS player, a short one for
// SCMPX's message per byte (200 rows are 3,800 messages, 380 s at 100 ms each).
TEST_F(Mpris, ABurstToAPlayerThatStopsAnsweringEndsWithinTheHungThreshold) {
    const struct {
        const char* kind;
        QString program;
        QStringList arguments;
        int hungMs;
        int rows;
    } cases[] = {
        {"MPRIS player", kRecorder, {u"recorder"_s, u"--tracklist"_s, u"--quiet"_s}, 5000, 2000},
        {"SCMPX window", kPeer, {QString::fromLatin1(ScmpxClassName)}, 2000, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Install(std::make_unique<DBusMessenger>(QDBusConnection::sessionBus(), nullptr,
                                                PlayerWaits{std::chrono::milliseconds(c.hungMs)}));
        LineProcess player(c.program, c.arguments);
        ASSERT_TRUE(player.WaitReady());
        PlayerNext();  // learns what the player offers
        player.Signal(SIGSTOP);
        QElapsedTimer elapsed;
        elapsed.start();
        {
            MessengerBurst burst;
            PlayerClearList();
            for (int i = 0; i < c.rows; ++i) PlayerAddFile(kNoWindow, kPath);
            PlayerPlay();
        }
        const qint64 took = elapsed.elapsed();
        player.Signal(SIGCONT);
        EXPECT_LT(took, c.hungMs);
        EXPECT_GT(took, c.hungMs / 2) << "given up on long before it counts as hung";
    }
}

TEST_F(Mpris, PlayingThenPausedThenFirstByNameIsTheOneChosen) {
    const struct {
        QStringList statuses;  // of players named p0, p1, p2 in turn
        int chosen;
    } cases[] = {
        {{u"Stopped"_s, u"Paused"_s, u"Playing"_s}, 2},
        {{u"Paused"_s, u"Stopped"_s, u"Paused"_s}, 0},
        {{u"Stopped"_s, u"Stopped"_s, u"Stopped"_s}, 0},
        {{u"Stopped"_s, u"Playing"_s, u"Playing"_s}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statuses.join(u' ').toStdString());
        std::vector<std::unique_ptr<LineProcess>> players;
        for (qsizetype i = 0; i < c.statuses.size(); ++i)
            players.push_back(StartRecorder(QStringLiteral("p%1").arg(i), {u"--status"_s, c.statuses[i]}));
        PlayerStop();
        for (int i = 0; i < static_cast<int>(players.size()); ++i) {
            const Lines got = players[i]->ReadAll(200);
            const bool stopped = std::find(got.begin(), got.end(), "org.mpris.MediaPlayer2.Player.Stop") != got.end();
            EXPECT_EQ(stopped, i == c.chosen) << "p" << i;
        }
    }
}

TEST_F(Mpris, TheSettingNamesThePlayerToUse) {
    auto first = StartRecorder(QStringLiteral("first"), {u"--status"_s, u"Playing"_s});
    auto vlc = StartRecorder(QStringLiteral("vlc.instance4711"));
    auto other = StartRecorder(QStringLiteral("vlcx"));
    const struct {
        const char* setting;
        LineProcess* player;
    } cases[] = {
        {"vlc", vlc.get()},
        {"org.mpris.MediaPlayer2.vlc", vlc.get()},
        {"vlcx", other.get()},
        {"", first.get()},
        {"absent", nullptr},  // the named player does not run: there is none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        Install(std::make_unique<DBusMessenger>(QDBusConnection::sessionBus(), [&c] { return std::string(c.setting); }));
        PlayerNext();
        for (LineProcess* player : {first.get(), vlc.get(), other.get()}) {
            const Lines got = player->ReadAll(200);
            const bool reached = std::find(got.begin(), got.end(), "org.mpris.MediaPlayer2.Player.Next") != got.end();
            EXPECT_EQ(reached, player == c.player);
        }
    }
}

TEST_F(Mpris, AWinampWindowComesFirstAndScmpxOnlyWithoutAnyPlayer) {
    auto mpris = StartRecorder(QStringLiteral("recorder"));
    LineProcess scmpx(kPeer, {QString::fromLatin1(ScmpxClassName)});
    ASSERT_TRUE(scmpx.WaitReady());
    PlayerPlay();
    EXPECT_EQ(mpris->ReadAll(), Lines{"org.mpris.MediaPlayer2.Player.Play"});
    EXPECT_EQ(scmpx.ReadAll(100), Lines{});

    LineProcess winamp(kPeer, {QString::fromLatin1(WinampClassName)});
    ASSERT_TRUE(winamp.WaitReady());
    PlayerPlay();
    EXPECT_EQ(winamp.Read(1), Lines{"msg=273 wparam=0x00009c6d lparam=0"});
    EXPECT_EQ(mpris->ReadAll(100), Lines{});
}

// Sends play to the one player until `seconds` have passed; returns how long each send took.
std::vector<qint64> PlayFor(int seconds) {
    std::vector<qint64> taken;
    QElapsedTimer total, one;
    total.start();
    while (total.elapsed() < seconds * 1000) {
        one.start();
        PlayerPlay();
        taken.push_back(one.elapsed());
    }
    return taken;
}

TEST_F(Mpris, AStoppedPlayerCostsNoWaitOnceHungUntilItAnswersAgain) {
    const struct {
        const char* kind;
        QString program;
        QStringList arguments;
        std::string played;  // the line a play message prints
        int hungMs;          // the threshold: the real one once, a short one otherwise
    } cases[] = {
        {"MPRIS player", kRecorder, {u"recorder"_s}, "org.mpris.MediaPlayer2.Player.Play", 5000},
        {"carrier window", kPeer, {QString::fromLatin1(WinampClassName)}, "msg=273 wparam=0x00009c6d lparam=0", 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Install(std::make_unique<DBusMessenger>(QDBusConnection::sessionBus(), nullptr,
                                                PlayerWaits{std::chrono::milliseconds(c.hungMs)}));
        LineProcess player(c.program, c.arguments);
        ASSERT_TRUE(player.WaitReady());
        PlayerPlay();
        ASSERT_EQ(player.Read(1), Lines{c.played});

        player.Signal(SIGSTOP);
        const std::vector<qint64> taken = PlayFor(c.hungMs / 1000 + 2);
        // No message waits longer than its time-out (and its lookup) ...
        for (qint64 ms : taken) EXPECT_LT(ms, 1000);
        // ... and only the ones before the threshold waited at all: those are the ones that
        // reached the player, which handles them once resumed. All the others returned at once,
        // unsent.
        player.Signal(SIGCONT);
        const Lines backlog = WithoutProbes(player.ReadAll(1000));
        EXPECT_EQ(backlog, Lines(backlog.size(), c.played));
        const std::size_t reached = backlog.size();
        EXPECT_GE(reached, std::size_t(c.hungMs / 500));
        EXPECT_LE(reached, std::size_t(c.hungMs / 96 + 2));
        EXPECT_GT(taken.size(), reached + 100) << "messages that returned at once";

        // Once its late answer is in, it gets messages again.
        Lines after;
        testing::WaitUntil([&] {
            PlayerPlay();
            after = player.Read(1, 50);
            return !after.empty();
        });
        EXPECT_EQ(after, Lines{c.played});
    }
}

TEST_F(Mpris, ASlowPlayerIsNeverTakenForHung) {
    Install(std::make_unique<DBusMessenger>(QDBusConnection::sessionBus(), nullptr,
                                            PlayerWaits{std::chrono::milliseconds(1000)}));
    auto player = StartRecorder(QStringLiteral("recorder"), {u"--delay-ms"_s, u"300"_s});
    const std::vector<qint64> taken = PlayFor(2);
    for (qint64 ms : taken) EXPECT_LT(ms, 1000);
    // Every message went out, the ones past the threshold too.
    EXPECT_EQ(WithoutProbes(player->ReadAll(1000)), Lines(taken.size(), "org.mpris.MediaPlayer2.Player.Play"));
}

// The process's peak resident size so far, in kB.
long long PeakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6);
    return 0;
}

TEST_F(Mpris, AnAnswerOfHugeStringsCountsAsNone) {
    // A player that answers every call with 64 MB strings: none of it is read, so the answers
    // count as none, the player as hung once it has answered nothing for its threshold, and the
    // memory never held them. The next player is read as any other.
    Install(std::make_unique<DBusMessenger>(QDBusConnection::sessionBus(), nullptr,
                                            PlayerWaits{std::chrono::milliseconds(1000)}));
    const long long peakBefore = PeakResidentKb();
    {
        auto player = StartRecorder(QStringLiteral("huge"), {u"--huge-strings"_s, u"64"_s, u"--status"_s, u"Playing"_s});
        const std::vector<qint64> taken = PlayFor(3);
        const Lines reached = WithoutProbes(player->ReadAll(1000));
        EXPECT_EQ(reached, Lines(reached.size(), "org.mpris.MediaPlayer2.Player.Play"));
        EXPECT_GE(reached.size(), 1u);
        EXPECT_GT(taken.size(), reached.size() + 10) << "messages that returned at once, the player taken for hung";
        // One answer read would be 64 MB from the bus and twice that as text.
        EXPECT_LT(PeakResidentKb() - peakBefore, 64 * 1024);
    }
    auto next = StartRecorder(QStringLiteral("next"), {u"--status"_s, u"Playing"_s});
    PlayerPause();
    EXPECT_EQ(next->ReadAll(), (Lines{"org.freedesktop.DBus.Properties.Get org.mpris.MediaPlayer2.Player PlaybackStatus",
                                      "org.mpris.MediaPlayer2.Player.Pause"}))
        << "its state was read: a playing player is paused, not toggled";
}

// Counts its paints.
class PaintCounter : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST_F(Mpris, TheWindowDrawsWhatIsPendingBeforeAWaitAndNothingRunsDuringIt) {
    auto player = StartRecorder(QStringLiteral("recorder"), {u"--delay-ms"_s, u"1000"_s});
    bool fired = false;
    messenger_->SetBeforeBlockingCall([&fired] {
        DrawPendingWithoutInput();
        // Due well within the wait that follows.
        QTimer::singleShot(5, [&fired] { fired = true; });
    });
    PaintCounter window;
    window.show();
    QCoreApplication::processEvents();
    window.update();  // as a menu that just closed leaves it
    const int before = window.paints;

    QElapsedTimer elapsed;
    elapsed.start();
    PlayerPlay();
    EXPECT_GE(elapsed.elapsed(), 50);  // it waited for the player
    EXPECT_GT(window.paints, before);
    EXPECT_FALSE(fired) << "a timer due during the wait ran inside it";
    EXPECT_TRUE(testing::WaitUntil([&fired] { return fired; }));
}

}  // namespace
}  // namespace tavrel
