// The Linux carrier end to end: tavrel-peer processes stand in for Winamp and SCMPX on the session
// bus, and their printed lines show exactly what arrived.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "player/dbus/busname.h"
#include "player/linux/dbusmessenger.h"
#include "player/player.h"
#include "tests/support/lineprocess.h"
#include "tests/support/playermessages.h"
#include "tests/support/waituntil.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

using Lines = std::vector<std::string>;
using testing::RunEveryOperation;
using testing::ScmpxLinesForEveryOperation;
using testing::WinampLinesForEveryOperation;

// One tavrel-peer process; its output is read line by line.
class Peer : public testing::LineProcess {
public:
    explicit Peer(const QString& windowClass, const QStringList& options = {})
        : LineProcess(QStringLiteral(TAVREL_BINARY_DIR "/tools/tavrel-peer/tavrel-peer"),
                      QStringList{windowClass} + options) {}

    // Ends the peer with `signal`; returns what it printed that was not read yet. The peer must
    // exit with status 0.
    Lines Finish(int signal = SIGTERM) {
        Signal(signal);
        QProcess& process = Process();
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        Lines lines;
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            if (!line.isEmpty()) lines.push_back(line.toStdString());
        }
        return lines;
    }
};

class DBusCarrier : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run inside dbus-run-session";
        previous_ = SetPlayerMessenger(&messenger_);
    }
    void TearDown() override { SetPlayerMessenger(previous_); }

    DBusMessenger messenger_;
    PlayerMessenger* previous_ = nullptr;
};

TEST_F(DBusCarrier, WinampGetsEveryCommandAndScmpxNothing) {
    Peer winamp(QString::fromLatin1(WinampClassName));
    Peer scmpx(QString::fromLatin1(ScmpxClassName));
    ASSERT_TRUE(winamp.WaitReady());
    ASSERT_TRUE(scmpx.WaitReady());

    const std::string path = "/music/\x83\x5c/01.mp3";
    RunEveryOperation(path);
    EXPECT_EQ(winamp.Read(7), WinampLinesForEveryOperation(path));
    EXPECT_EQ(winamp.Finish(), Lines{});
    EXPECT_EQ(scmpx.Finish(), Lines{});
}

TEST_F(DBusCarrier, ScmpxAloneGetsItsMessagesByteByByte) {
    Peer scmpx(QString::fromLatin1(ScmpxClassName));
    ASSERT_TRUE(scmpx.WaitReady());

    const std::string path = "/\x83\x5c";
    RunEveryOperation(path);
    EXPECT_EQ(scmpx.Read(8), ScmpxLinesForEveryOperation(path));
    // Next and previous sent nothing.
    EXPECT_EQ(scmpx.Finish(SIGINT), Lines{});
}

// A stand-in for the desktop's opener, first on PATH while it lives: it notes each URL it gets,
// runs `then` (a shell command) when given, and notes "end URL" as it ends.
class FakeOpener {
public:
    explicit FakeOpener(const QByteArray& then = {}) {
        log_ = bin_.filePath(QStringLiteral("opened.txt"));
        QFile script(bin_.filePath(QStringLiteral("xdg-open")));
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        const QByteArray log = "'" + QFile::encodeName(log_) + "'";
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + log + "; done\n" + then +
                     "\nfor a in \"$@\"; do printf 'end %s\\n' \"$a\" >> " + log + "; done\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
        path_ = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin_.path()) + ':' + path_);
    }
    ~FakeOpener() { qputenv("PATH", path_); }

    QString Folder() const { return bin_.path(); }

    // The URLs opened, once `count` have come (or after a few seconds).
    QStringList Opened(qsizetype count) const {
        QStringList opened = Log(count);
        opened.removeIf([](const QString& line) { return line.startsWith(QLatin1String("end ")); });
        return opened;
    }

    // What the openers noted, URLs and ends, once `count` lines have come (or after a few seconds).
    QStringList Log(qsizetype count) const {
        QStringList opened;
        testing::WaitUntil([&] {
            QFile file(log_);
            if (file.open(QIODevice::ReadOnly))
                opened = QString::fromLatin1(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
            return opened.size() >= count;
        });
        return opened;
    }

private:
    QTemporaryDir bin_;
    QString log_;
    QByteArray path_;
};

// The longest the program's events wait while `work` runs the event loop for `ms` milliseconds: a
// timer that should fire every 10 ms notes the gaps between its turns.
template <typename Done>
qint64 LongestGapWhile(Done&& done, int ms) {
    QElapsedTimer since;
    since.start();
    qint64 longest = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, since.restart()); });
    tick.start();
    testing::WaitUntil(done, ms);
    return std::max(longest, since.elapsed());
}

TEST_F(DBusCarrier, WithoutPlayerTheDesktopOpensEachFileOneAtATime) {
    // Each opener takes a moment over its file, and starts nothing that comes onto the bus.
    FakeOpener opener("sleep 0.3");
    DBusMessenger messenger(QDBusConnection::sessionBus(), nullptr,
                            PlayerWaits{PeerCalls::kHungAfter, std::chrono::milliseconds(1000)});
    SetPlayerMessenger(&messenger);
    QElapsedTimer elapsed;
    elapsed.start();
    RunEveryOperation("/music/a b#1.mp3");
    PlayerAddFile(kNoWindow, "/music/\x83\x5c?.mp3");
    PlayerAddFile(kNoWindow, "relative.mp3");
    // Nothing waits for the player the first file might start, nor for the opener before.
    EXPECT_LT(elapsed.elapsed(), 500);
    EXPECT_TRUE(messenger.Waiting());

    const QString cwd = QString::fromLatin1(QFile::encodeName(QDir::currentPath()).toPercentEncoding("/"));
    const QString urls[] = {QStringLiteral("file:///music/a%20b%231.mp3"), QStringLiteral("file:///music/%83%5C%3F.mp3"),
                            QStringLiteral("file://") + cwd + QStringLiteral("/relative.mp3")};
    // The program's events go on while the files wait their turn.
    EXPECT_LT(LongestGapWhile([&] { return !messenger.Waiting(); }, 10000), 100);
    // After the first launch the next file waited for a player to come; none did, so the rest went
    // one by one, in order, each opener done before the next began.
    EXPECT_EQ(opener.Log(6), (QStringList{urls[0], u"end "_s + urls[0], urls[1], u"end "_s + urls[1], urls[2],
                                          u"end "_s + urls[2]}));
    SetPlayerMessenger(&messenger_);
}

TEST_F(DBusCarrier, ThePlayerTheFirstFileStartedGetsTheOthersByMessage) {
    // The desktop's program for MP3 files is an MPRIS player that takes some seconds to start, as
    // a first start on a slow machine does.
    FakeOpener opener("(sleep 3; exec '" TAVREL_BINARY_DIR "/tests/player/linux/tavrel-mpris-recorder' started --tracklist) "
                      "> \"$(dirname \"$0\")/player.txt\" 2>/dev/null & echo $! > \"$(dirname \"$0\")/player.pid\"");
    QElapsedTimer elapsed;
    elapsed.start();
    {
        MessengerBurst burst;
        PlayerAddFile(kNoWindow, "/music/1.mp3");
        PlayerAddFile(kNoWindow, "/music/2.mp3");
        PlayerAddFile(kNoWindow, "/music/3.mp3");
    }
    PlayerNext();  // given while the player starts: it acts after the files
    EXPECT_LT(elapsed.elapsed(), 500);
    EXPECT_EQ(opener.Opened(1), QStringList{QStringLiteral("file:///music/1.mp3")});

    QFile pidFile(opener.Folder() + QStringLiteral("/player.pid"));
    ASSERT_TRUE(testing::WaitUntil([&] { return pidFile.size() > 0; }, 5000));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const pid_t player = pidFile.readAll().trimmed().toInt();
    ASSERT_GT(player, 0);
    QStringList calls;
    const QString append = QStringLiteral(" /org/mpris/MediaPlayer2/TrackList/Append false");
    const QStringList expected{u"org.mpris.MediaPlayer2.TrackList.AddTrack file:///music/2.mp3"_s + append,
                               u"org.mpris.MediaPlayer2.TrackList.AddTrack file:///music/3.mp3"_s + append,
                               u"org.mpris.MediaPlayer2.Player.Next"_s};
    // The program's events go on while the player starts.
    EXPECT_LT(LongestGapWhile(
                  [&] {
                      QFile printed(opener.Folder() + QStringLiteral("/player.txt"));
                      calls.clear();
                      if (printed.open(QIODevice::ReadOnly))
                          for (const QByteArray& line : printed.readAll().split('\n'))
                              if (line.contains("AddTrack") || line.contains("Player.Next"))
                                  calls.append(QString::fromLatin1(line));
                      return calls.size() >= expected.size();
                  },
                  15000),
              100);
    ::kill(player, SIGTERM);
    EXPECT_EQ(calls, expected);
}

TEST_F(DBusCarrier, SlowOrHungPlayerCostsAtMostTheTimeOutPerMessage) {
    for (const QStringList& options : {QStringList{u"--delay-ms"_s, u"1000"_s}, QStringList{u"--hang"_s}}) {
        SCOPED_TRACE(options.join(u' ').toStdString());
        Peer scmpx(QString::fromLatin1(ScmpxClassName), options);
        ASSERT_TRUE(scmpx.WaitReady());
        const WindowHandle window = messenger_.FindWindowByClass(ScmpxClassName);
        ASSERT_NE(window, kNoWindow);

        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_FALSE(messenger_.SendMessageWithTimeout(window, kWmUser, 0, kUserPlay));
        EXPECT_LT(elapsed.elapsed(), 1000);

        // Four messages, each unanswered in time: the sequence goes on to the end.
        elapsed.restart();
        PlayerAddFile(kNoWindow, "/ab");
        EXPECT_LT(elapsed.elapsed(), 4 * 1000);
        EXPECT_EQ(scmpx.Read(5), (Lines{
                                     "msg=1024 wparam=0x00000000 lparam=102",
                                     "msg=1024 wparam=0x0000002f lparam=100",
                                     "msg=1024 wparam=0x00000061 lparam=100",
                                     "msg=1024 wparam=0x00000062 lparam=100",
                                     "msg=1024 wparam=0x00000000 lparam=100",
                                 }));
    }
}

TEST_F(DBusCarrier, SendRunsNoEventsOfTheProgram) {
    Peer winamp(QString::fromLatin1(WinampClassName), {u"--delay-ms"_s, u"1000"_s});
    ASSERT_TRUE(winamp.WaitReady());
    const WindowHandle window = messenger_.FindWindowByClass(WinampClassName);
    ASSERT_NE(window, kNoWindow);

    bool fired = false;
    QTimer::singleShot(5, [&fired] { fired = true; });
    QElapsedTimer elapsed;
    elapsed.start();
    messenger_.SendMessageWithTimeout(window, kWmCommand, kWinampPlay, 0);
    // The timer was due long before the send gave up, yet it did not run inside it.
    ASSERT_GE(elapsed.elapsed(), 50);
    EXPECT_FALSE(fired);
    EXPECT_TRUE(testing::WaitUntil([&fired] { return fired; }));
}

TEST_F(DBusCarrier, ClassTakenOverAfterLookupDoesNotGetTheMessage) {
    Peer first(QStringLiteral("Tavrel Test"));
    ASSERT_TRUE(first.WaitReady());
    const WindowHandle before = messenger_.FindWindowByClass("Tavrel Test");
    ASSERT_NE(before, kNoWindow);
    EXPECT_EQ(messenger_.FindWindowByClass("Tavrel Test"), before);

    // The second peer waits in line for the class and takes it when the first leaves.
    Peer second(QStringLiteral("Tavrel Test"));
    ASSERT_TRUE(second.Process().waitForStarted());
    EXPECT_FALSE(second.Process().waitForReadyRead(300));
    EXPECT_EQ(first.Finish(SIGINT), Lines{});
    ASSERT_TRUE(second.WaitReady());

    EXPECT_FALSE(messenger_.SendMessageWithTimeout(before, kWmUser, 0, 1));
    const WindowHandle after = messenger_.FindWindowByClass("Tavrel Test");
    ASSERT_NE(after, kNoWindow);
    EXPECT_NE(after, before);
    EXPECT_TRUE(messenger_.SendMessageWithTimeout(after, kWmUser, 0, 2));
    EXPECT_EQ(second.Read(1), Lines{"msg=1024 wparam=0x00000000 lparam=2"});

    // Leaving gives the class back.
    EXPECT_EQ(second.Finish(), Lines{});
    EXPECT_EQ(messenger_.FindWindowByClass("Tavrel Test"), kNoWindow);
}

TEST_F(DBusCarrier, UnusualClassesAreFoundUnderTheirOwnNames) {
    const QStringList classes{QString(), QStringLiteral("1st"), QStringLiteral("a.b-c_d"),
                              QStringLiteral("日本語 クラス"), QStringLiteral("_2E")};
    std::vector<std::unique_ptr<Peer>> peers;
    for (const QString& windowClass : classes) peers.push_back(std::make_unique<Peer>(windowClass));
    std::set<WindowHandle> handles;
    for (qsizetype i = 0; i < classes.size(); ++i) {
        ASSERT_TRUE(peers[i]->WaitReady()) << classes[i].toStdString();
        const WindowHandle window = messenger_.FindWindowByClass(classes[i].toStdString());
        ASSERT_NE(window, kNoWindow) << classes[i].toStdString();
        handles.insert(window);
        EXPECT_TRUE(messenger_.SendMessageWithTimeout(window, kWmUser, 0, i));
        EXPECT_EQ(peers[i]->Read(1), Lines{"msg=1024 wparam=0x00000000 lparam=" + std::to_string(i)});
    }
    EXPECT_EQ(handles.size(), static_cast<std::size_t>(classes.size()));
    EXPECT_EQ(messenger_.FindWindowByClass("."), kNoWindow);
}

TEST(DBusCarrierWithoutBus, FindsNoWindow) {
    const QString connection = QStringLiteral("tavrel-no-bus");
    {
        QDBusConnection none =
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/tavrel-bus"), connection);
        ASSERT_FALSE(none.isConnected());
        DBusMessenger messenger(none);
        EXPECT_EQ(messenger.FindWindowByClass(WinampClassName), kNoWindow);
        EXPECT_FALSE(messenger.SendMessageWithTimeout(1, kWmUser, 0, kUserPlay));
    }
    QDBusConnection::disconnectFromBus(connection);
}

// Every class maps to a valid bus name, and the name gives the class back, so no two classes share
// a name.
std::string DecodeClass(const std::string& name) {
    const std::string prefix = kWindowBusPrefix;
    if (name.compare(0, prefix.size(), prefix) != 0) return "<no prefix>";
    std::string windowClass;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] != '_') {
            windowClass += name[i];
        } else {
            windowClass += static_cast<char>(std::stoi(name.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return windowClass;
}

bool IsValidBusName(const std::string& name) {
    if (name.empty() || name.size() > 255 || name[0] == ':' || name[0] == '.') return false;
    int elements = 0;
    bool elementStart = true;
    for (char c : name) {
        if (c == '.') {
            if (elementStart) return false;
            elementStart = true;
            continue;
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) return false;
        if (elementStart && digit) return false;
        if (elementStart) ++elements;
        elementStart = false;
    }
    return !elementStart && elements >= 2;
}

TEST(WindowBusName, EncodesEveryClassValidlyAndReversibly) {
    EXPECT_EQ(WindowBusName(WinampClassName), "org.tavrel.Window.CWinamp_20v1_2Ex");
    EXPECT_EQ(WindowBusName(ScmpxClassName), "org.tavrel.Window.CSCMPX");
    EXPECT_EQ(WindowBusName(""), "org.tavrel.Window.C");
    EXPECT_EQ(WindowBusName("_41"), "org.tavrel.Window.C_5F41");
    EXPECT_EQ(WindowBusName("\x83\x5c"), "org.tavrel.Window.C_83_5C");

    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string windowClass(1, static_cast<char>(first));
            if (second >= 0) windowClass += static_cast<char>(second);
            const std::string name = WindowBusName(windowClass);
            ASSERT_TRUE(IsValidBusName(name)) << name;
            ASSERT_EQ(DecodeClass(name), windowClass) << name;
        }
    }
}

TEST(WindowBusName, ClassesTooLongForABusNameHaveNone) {
    const std::size_t room = 255 - std::string(kWindowBusPrefix).size();
    EXPECT_EQ(WindowBusName(std::string(room, 'a')).size(), 255u);
    EXPECT_EQ(WindowBusName(std::string(room + 1, 'a')), "");
    EXPECT_TRUE(IsValidBusName(WindowBusName(std::string(78, ' '))));
    EXPECT_EQ(WindowBusName(std::string(79, ' ')), "");
}

}  // namespace
}  // namespace tavrel
