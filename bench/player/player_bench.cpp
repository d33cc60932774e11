// Adding a file to SCMPX (one message per byte) against the same number of bare round trips to
// the same peer, the longest a player that never answers can hold one message, bursts of 50 and
// 2,000 files to each player with a profile (Audacious, VLC, Rhythmbox, Lollypop, Elisa; Strawberry, Clementine,
// cmus, mpv and Quod Libet through their own remote control) against bare
// round trips to it, and how long a stopped player blocks the window for a burst and ten rows.
//
// Run inside a session bus: dbus-run-session -- player_bench [--benchmark_... options]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include <csignal>
#include <pwd.h>
#include <unistd.h>
#include <QDir>

#include "player/dbus/busname.h"
#include "player/linux/dbusmessenger.h"
#include "player/linux/profilebase/playerprofile.h"
#include "player/linux/profiles/mpvipc.h"
#include "player/player.h"
#include "tests/support/privatebus.h"
#include "tests/support/waituntil.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

// A tavrel-peer whose lines are thrown away; it is ready once the carrier finds its class.
class Peer {
public:
    // Starts the peer and looks its class up every 10 ms for up to 10 s. On a timeout window_
    // stays kNoWindow and nothing is reported, so a caller that needs the peer must test Window().
    Peer(const char* windowClass, const QStringList& options, PlayerMessenger& messenger) {
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(QStringLiteral(TAVREL_BINARY_DIR "/tools/tavrel-peer/tavrel-peer"),
                       QStringList{QString::fromLatin1(windowClass)} + options);
        QElapsedTimer waited;
        waited.start();
        while ((window_ = messenger.FindWindowByClass(windowClass)) == kNoWindow &&
               waited.elapsed() < 10000) {
            QThread::msleep(10);
        }
    }
    // Asks the process to end and gives it 5 s before killing it, so that the class is free again
    // for the next peer.
    ~Peer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    WindowHandle Window() const { return window_; }
    qint64 Pid() const { return process_.processId(); }

private:
    QProcess process_;
    WindowHandle window_ = kNoWindow;
};

// Wraps a carrier and keeps the longest time one message took.
class TimingMessenger : public PlayerMessenger {
public:
    // Holds only a reference, so the wrapped carrier must outlive this object. Installed with
    // SetPlayerMessenger, it stands between the player functions and the real carrier.
    explicit TimingMessenger(PlayerMessenger& inner) : inner_(inner) {}
    double worstMs = 0;
    double totalMs = 0;
    long messages = 0;

    // Passed on without timing, like ShellOpen below: the totals cover the two kinds of send and
    // nothing else.
    WindowHandle FindWindowByClass(const std::string& windowClass) override {
        return inner_.FindWindowByClass(windowClass);
    }
    bool SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override {
        const auto start = std::chrono::steady_clock::now();
        // The time is noted whether or not the message was handled, since the waits that end in a
        // timeout are the ones worstMs is there to catch.
        const bool handled = inner_.SendMessageWithTimeout(window, message, wParam, lParam);
        Note(std::chrono::steady_clock::now() - start);
        return handled;
    }
    bool SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData, const void* data,
                      std::uint32_t cbData) override {
        const auto start = std::chrono::steady_clock::now();
        const bool handled = inner_.SendCopyData(window, wParam, dwData, data, cbData);
        Note(std::chrono::steady_clock::now() - start);
        return handled;
    }
    bool ShellOpen(WindowHandle owner, const std::string& path) override {
        return inner_.ShellOpen(owner, path);
    }

private:
    // Both sends report here, so worstMs, totalMs and messages describe the same set of calls, and
    // totalMs / messages is the mean wait.
    void Note(std::chrono::steady_clock::duration taken) {
        const double ms = std::chrono::duration<double, std::milli>(taken).count();
        worstMs = std::max(worstMs, ms);
        totalMs += ms;
        ++messages;
    }
    PlayerMessenger& inner_;
};

// Keeps the median of each counter besides printing the runs.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Plain runs carry no aggregate name. The library adds the mean, median and so on as
            // extra runs once a benchmark is repeated, so a benchmark without repetitions leaves
            // the map as it was.
            if (run.aggregate_name != "median") continue;
            for (const auto& [name, counter] : run.counters) medians[name] = counter.value;
        }
        // The base class does the printing; without this call the console table would be missing.
        ConsoleReporter::ReportRuns(runs);
    }
};

// The unique name behind a window handle is the carrier's secret; ask the bus the same way.
QString OwnerOf(const char* windowClass) {
    const std::string name = WindowBusName(windowClass);
    // Goes straight to the bus daemon. The pings are then addressed to the owner's unique name
    // rather than to the window class.
    QDBusMessage lookup = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    lookup << QString::fromLatin1(name.c_str());
    const QDBusMessage reply = QDBusConnection::sessionBus().call(lookup);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
}

// Repetitions of the SCMPX comparison. The reporter keeps the median over them, and the closing
// summary prints this number beside it.
constexpr int kRepetitions = 15;

// A player from Debian on a bus of its own, with a home of its own; nothing plays, so no sound
// output is needed. VLC refuses to run as root: then it runs as nobody.
class PrivatePlayer {
public:
    PrivatePlayer(const QString& program, const QStringList& arguments, const QString& name, bool asNobody,
                  bool needsDisplay = false) {
        QFile::setPermissions(home_.path(), QFile::permissions(home_.path()) | QFileDevice::ExeOther |
                                                QFileDevice::ReadOther);
        if (bus_.Address().isEmpty()) return;
        const QString runtime = home_.filePath(QStringLiteral("run"));
        QDir().mkpath(runtime);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home_.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home_.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_.Address());
        env.remove(QStringLiteral("DISPLAY"));
        if (needsDisplay) {
            // A player that cannot run without an X server gets one of its own.
            xvfb_.setStandardErrorFile(QProcess::nullDevice());
            xvfb_.start(QStringLiteral("Xvfb"), {u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s});
            QByteArray number;
            while (!number.contains('\n') && xvfb_.waitForReadyRead(10000)) number += xvfb_.readAllStandardOutput();
            env.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(number.trimmed()));
            env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
            env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
            // Qt Quick players (Elisa) draw without OpenGL, which Xvfb lacks.
            env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        }
        player_.setProcessEnvironment(env);
        player_.setStandardOutputFile(QProcess::nullDevice());
        player_.setStandardErrorFile(QProcess::nullDevice());
        if (asNobody && ::getuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (!nobody) return;
            for (const char* folder : {"", "/run"}) {
                const QByteArray path = QFile::encodeName(home_.path()) + folder;
                if (::chown(path.constData(), nobody->pw_uid, nobody->pw_gid) != 0) return;
            }
            player_.start(QStringLiteral("setpriv"),
                          QStringList{u"--reuid="_s + QString::number(nobody->pw_uid),
                                      u"--regid="_s + QString::number(nobody->pw_gid), u"--clear-groups"_s, u"--"_s, program} +
                              arguments);
        } else {
            player_.start(program, arguments);
        }
        const QDBusConnection bus = Bus();
        tavrel::testing::WaitUntil(
            [&] { return !bus.isConnected() || !(owner_ = bus.interface()->serviceOwner(name).value()).isEmpty(); },
            15000);
    }
    ~PrivatePlayer() {
        ::kill(static_cast<pid_t>(player_.processId()), SIGCONT);
        player_.kill();
        player_.waitForFinished(5000);
        xvfb_.kill();
        xvfb_.waitForFinished(5000);
    }
    QDBusConnection Bus() const { return bus_.Connection(); }
    const QString& Owner() const { return owner_; }  // empty when it did not come up
    QString Folder() const { return home_.path(); }
    // The player process itself (setpriv execs it).
    qint64 Pid() const { return player_.processId(); }

    // Blocks for up to 5 s and returns the reply or an error message. It is addressed to owner_,
    // so it is of use only after Owner() has been found non-empty.
    QDBusMessage Call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const {
        QDBusMessage call = QDBusMessage::createMethodCall(owner_, path, interface, method);
        call.setArguments(arguments);
        return Bus().call(call, QDBus::Block, 5000);
    }

private:
    tavrel::testing::PrivateBus bus_{QStringLiteral("player-bench")};
    QTemporaryDir home_;
    QProcess player_;
    QProcess xvfb_;
    QString owner_;
};

// Real MPEG frames (silence), six seconds, as the players' own tests play.
void WriteMp3(const QString& path) {
    QByteArray frame(104, '\0');
    frame[0] = char(0xFF);
    frame[1] = char(0xFB);
    frame[2] = char(0x10);
    frame[3] = char(0xC4);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(frame.repeated(230));
}

// Seconds the program is blocked adding these files as the window adds a selection: one burst,
// its end (where a profile hands over what it gathered) included.
double BurstSeconds(const std::vector<std::string>& paths, std::size_t count) {
    QElapsedTimer blocked;
    blocked.start();
    {
        MessengerBurst burst;
        for (std::size_t i = 0; i < count && i < paths.size(); ++i) PlayerAddFile(kNoWindow, paths[i]);
    }
    return double(blocked.nsecsElapsed()) / 1e9;
}

// Seconds the program is blocked adding these files, one PlayerAddFile each.
double BlockedSeconds(const std::vector<std::string>& paths) {
    // Adds the paths one after another through the messenger installed at the moment, so the
    // caller sets that first. The result is the total for the whole list, including any waits for
    // a player that does not answer.
    QElapsedTimer blocked;
    blocked.start();
    for (const std::string& path : paths) PlayerAddFile(kNoWindow, path);
    return double(blocked.nsecsElapsed()) / 1e9;
}

// Runs a player's own command line, its output thrown away; true when it ended with 0.
bool RunQuietly(const QStringList& command, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(command.front(), command.mid(1));
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

}  // namespace
}  // namespace tavrel

int main(int argc, char** argv) {
    using namespace tavrel;
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fputs("player_bench: no session bus; run it inside dbus-run-session\n", stderr);
        return 1;
    }
    DBusMessenger carrier(bus);
    const std::string path = "/music/" + std::string(89, 'x') + ".mp3";  // 100 bytes: 101 messages

    MedianReporter reporter;
    {
        Peer scmpx(ScmpxClassName, {}, carrier);
        const QString owner = OwnerOf(ScmpxClassName);
        if (scmpx.Window() == kNoWindow || owner.isEmpty()) {
            std::fputs("player_bench: tavrel-peer did not come up\n", stderr);
            return 1;
        }
        // Both sides run back to back in every iteration, in alternating order, so that a busy
        // machine slows them alike and the ratio stays meaningful.
        benchmark::RegisterBenchmark(
            "AddFileToScmpx_100bytes_vs_101BareRoundTrips",
            [&](benchmark::State& state) {
                QDBusMessage ping = QDBusMessage::createMethodCall(owner, QLatin1String(kWindowPath),
                                                                   QLatin1String(kWindowInterface),
                                                                   QLatin1String(kPingMethod));
                TimingMessenger timing(carrier);
                PlayerMessenger* previous = SetPlayerMessenger(&timing);
                double bareNs = 0, addNs = 0;
                long failed = 0;
                auto bareRoundTrips = [&] {
                    const auto start = std::chrono::steady_clock::now();
                    for (std::size_t i = 0; i <= path.size(); ++i) {
                        failed += bus.call(ping, QDBus::Block, DBusMessenger::kSendTimeoutMs).type() !=
                                  QDBusMessage::ReplyMessage;
                    }
                    bareNs +=
                        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                            .count();
                };
                auto addFile = [&] {
                    const auto start = std::chrono::steady_clock::now();
                    PlayerAddFile(kNoWindow, path);
                    addNs +=
                        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                            .count();
                };
                bool addFirst = false;
                for (auto _ : state) {
                    if (addFirst) addFile();
                    bareRoundTrips();
                    if (!addFirst) addFile();
                    addFirst = !addFirst;
                }
                SetPlayerMessenger(previous);
                const double iterations = double(state.iterations());
                state.counters["add_ms"] = addNs / iterations / 1e6;
                state.counters["bare_ms"] = bareNs / iterations / 1e6;
                state.counters["ratio"] = addNs / bareNs;
                state.counters["msgs"] = double(timing.messages) / iterations;
                state.counters["failed"] = double(failed);
            })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(kRepetitions);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::ClearRegisteredBenchmarks();

    // Every message to a player that never answers, and to one that answers a second late.
    std::map<std::string, TimingMessenger> waits;
    for (const auto& [label, options] : {std::pair{"hang", QStringList{u"--hang"_s}},
                                         std::pair{"delay1000", QStringList{u"--delay-ms"_s, u"1000"_s}}}) {
        TimingMessenger& timing = waits.try_emplace(label, carrier).first->second;
        auto peer = std::make_shared<Peer>(ScmpxClassName, options, carrier);
        benchmark::RegisterBenchmark((std::string("UnansweredAddFile_20bytes/") + label).c_str(),
                                     [peer, &timing](benchmark::State& state) {
                                         PlayerMessenger* previous = SetPlayerMessenger(&timing);
                                         for (auto _ : state)
                                             PlayerAddFile(kNoWindow, "/music/album/t01.mp3");
                                         SetPlayerMessenger(previous);
                                     })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::ClearRegisteredBenchmarks();
    }

    // 50 and 2,000 files added to each player with a profile in one burst, as the window adds a
    // selection (the burst's end included), against as many bare round trips to the same player on
    // the same bus (a call its main loop answers as it answers the adds); then the 2,000 to the
    // player stopped (SIGSTOP), once while it is found to hang and once more when it is known to.
    // Lollypop takes the whole burst in one hand-over of its command line.
    constexpr int kRows = 2000;
    const QVariantList identity{QStringLiteral("org.mpris.MediaPlayer2"), QStringLiteral("Identity")};
    const QString mprisPath = QStringLiteral("/org/mpris/MediaPlayer2"), properties = QStringLiteral("org.freedesktop.DBus.Properties");
    const struct {
        const char* label;
        QString program;
        QStringList arguments;
        QString name;
        bool asNobody, needsDisplay;
        QString barePath, bareInterface, bareMethod;
        QVariantList bareArguments;
    } players[] = {
        {"Audacious", QStringLiteral("audacious"), {u"--headless"_s}, QStringLiteral("org.mpris.MediaPlayer2.audacious"), false,
         false, QStringLiteral("/org/atheme/audacious"), QStringLiteral("org.atheme.audacious"), QStringLiteral("Version"), {}},
        {"VLC", QStringLiteral("cvlc"), {u"-I"_s, u"dummy"_s, u"--aout=dummy"_s, u"--no-video"_s},
         QStringLiteral("org.mpris.MediaPlayer2.vlc"), true, false, mprisPath, properties, QStringLiteral("Get"), identity},
        {"Rhythmbox", QStringLiteral("rhythmbox"), {}, QStringLiteral("org.mpris.MediaPlayer2.rhythmbox"), false, true,
         mprisPath, properties, QStringLiteral("Get"), identity},
        {"Lollypop", QStringLiteral("lollypop"), {}, QStringLiteral("org.mpris.MediaPlayer2.Lollypop"), false, true,
         mprisPath, properties, QStringLiteral("Get"), identity},
        {"Elisa", QStringLiteral("elisa"), {}, QStringLiteral("org.mpris.MediaPlayer2.elisa"), false, true, mprisPath,
         properties, QStringLiteral("Get"), identity},
    };
    std::vector<std::string> results;
    for (const auto& p : players) {
        PrivatePlayer player(p.program, p.arguments, p.name, p.asNobody, p.needsDisplay);
        if (player.Owner().isEmpty()) {
            std::fprintf(stderr, "player_bench: %s did not come up\n", p.label);
            continue;
        }
        QDir().mkpath(player.Folder() + QStringLiteral("/music"));
        QFile::setPermissions(player.Folder() + QStringLiteral("/music"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther);
        std::vector<std::string> paths;
        for (int i = 0; i < kRows; ++i) {
            const QString file = player.Folder() + QStringLiteral("/music/%1 track.mp3").arg(i, 4, 10, QLatin1Char('0'));
            WriteMp3(file);
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
            paths.push_back(QFile::encodeName(file).toStdString());
        }
        DBusMessenger messenger(player.Bus());
        PlayerMessenger* previous = SetPlayerMessenger(&messenger);
        for (const int rows : {50, kRows}) {
            std::vector<double> ratios, adds, bares;
            for (int run = 0; run < 3; ++run) {
                {
                    MessengerBurst burst;
                    PlayerStop();
                    PlayerClearList();
                }
                const double add = BurstSeconds(paths, std::size_t(rows));
                QElapsedTimer bare;
                bare.start();
                for (int i = 0; i < rows; ++i) player.Call(p.barePath, p.bareInterface, p.bareMethod, p.bareArguments);
                const double bareSeconds = double(bare.nsecsElapsed()) / 1e9;
                adds.push_back(add);
                bares.push_back(bareSeconds);
                ratios.push_back(add / bareSeconds);
            }
            std::sort(ratios.begin(), ratios.end());
            char line[512];
            std::snprintf(line, sizeof line,
                          "%s: %d adds in one burst %.0f/%.0f/%.0f ms; %d bare round trips %.1f/%.1f/%.1f ms; "
                          "ratio median %.2f (target 1.5 or less, or one hand-over)\n",
                          p.label, rows, adds[0] * 1e3, adds[1] * 1e3, adds[2] * 1e3, rows, bares[0] * 1e3,
                          bares[1] * 1e3, bares[2] * 1e3, ratios[1]);
            results.push_back(line);
        }
        {
            MessengerBurst burst;
            PlayerStop();
            PlayerClearList();
        }
        ::kill(static_cast<pid_t>(player.Pid()), SIGSTOP);
        const double firstStopped = BurstSeconds(paths, paths.size());
        const double knownHung = BurstSeconds(paths, paths.size());
        ::kill(static_cast<pid_t>(player.Pid()), SIGCONT);
        SetPlayerMessenger(previous);
        char line[512];
        std::snprintf(line, sizeof line,
                      "%s stopped: the same burst %.2f s while found to hang (limit 5 s), %.1f ms once known "
                      "to hang (limit 100 ms)\n",
                      p.label, firstStopped, knownHung * 1e3);
        results.push_back(line);
    }

    // Strawberry, Clementine, cmus, mpv and Quod Libet, reached through their own remote control: bursts of 50
    // and 2,000 rows against the same number of bare round trips to the player (a D-Bus read of
    // its name; for cmus a status query through cmus-remote; for mpv a property read on its
    // socket), and against one bare hand-over (the player's own command line run once with a
    // request that changes nothing), since those players take a whole burst in one.
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("TERM")) qputenv("TERM", "xterm");
        // cmus's settings: an output that needs no sound card.
        QTemporaryDir cmusHome;
        QFile rc(cmusHome.filePath(u"rc"_s));
        if (rc.open(QIODevice::WriteOnly)) rc.write("set output_plugin=ao\nset dsp.ao.driver=null\n");
        rc.close();
        qputenv("CMUS_HOME", QFile::encodeName(cmusHome.path()));
        const struct {
            const char* label;
            QString program;
            QStringList arguments;
            QString name;
            QStringList handOver;  // the player's own command line, a request that changes nothing
            bool quodLibet = false;
        } remotes[] = {
            {"Strawberry", u"strawberry"_s, {}, u"org.mpris.MediaPlayer2.strawberry"_s,
             {u"strawberry"_s, u"--volume-increase-by"_s, u"0"_s}},
            {"Clementine", u"clementine"_s, {}, u"org.mpris.MediaPlayer2.clementine"_s,
             {u"clementine"_s, u"--volume-increase-by"_s, u"0"_s}},
            {"cmus", u"script"_s, {u"-qfc"_s, u"cmus"_s, u"/dev/null"_s}, u"org.mpris.MediaPlayer2.cmus"_s,
             {u"cmus-remote"_s, u"-Q"_s}},
            {"mpv", u"mpv"_s, {u"--idle=yes"_s, u"--ao=null"_s, u"--vo=null"_s, u"--no-terminal"_s}, u"org.mpris.MediaPlayer2.mpv"_s,
             {}},
            // Quod Libet: its control FIFO; the bare round trip a call on its own bus name, the
            // bare hand-over its command line's --status (the way that FIFO is meant to be reached).
            {"Quod Libet", u"quodlibet"_s, {}, u"net.sacredchao.QuodLibet"_s, {u"quodlibet"_s, u"--status"_s}, true},
        };
        for (const auto& r : remotes) {
            // A temporary folder of its own: Strawberry and Clementine find their running instance
            // through files there, and another run's player on the machine must not be taken.
            QTemporaryDir socketFolder;
            const QByteArray savedTemp = qgetenv("TMPDIR");
            qputenv("TMPDIR", QFile::encodeName(socketFolder.path()));
            const QString socket = socketFolder.filePath(u"mpv.sock"_s);
            const QStringList arguments =
                r.handOver.isEmpty() ? r.arguments + QStringList{u"--input-ipc-server="_s + socket} : r.arguments;
            // Quod Libet's settings, where it asks nothing at its first start.
            QTemporaryDir quodLibetHome;
            if (r.quodLibet) {
                QDir().mkpath(quodLibetHome.filePath(u"library"_s));
                QFile config(quodLibetHome.filePath(u"config"_s));
                if (config.open(QIODevice::WriteOnly))
                    config.write("[player]\ngst_pipeline = fakesink\n[settings]\nscan = " +
                                 QFile::encodeName(quodLibetHome.filePath(u"library"_s)) + "\n");
                config.close();
                qputenv("QUODLIBET_USERDIR", QFile::encodeName(quodLibetHome.path()));
            }
            PrivatePlayer player(r.program, arguments, r.name, false, r.quodLibet);
            qunsetenv("QUODLIBET_USERDIR");
            if (savedTemp.isEmpty()) qunsetenv("TMPDIR"); else qputenv("TMPDIR", savedTemp);
            if (player.Owner().isEmpty()) {
                std::fprintf(stderr, "player_bench: %s did not come up\n", r.label);
                continue;
            }
            QDir().mkpath(player.Folder() + u"/music"_s);
            std::vector<std::string> paths;
            for (int i = 0; i < kRows; ++i) {
                const QString file = player.Folder() + u"/music/%1 track.mp3"_s.arg(i, 4, 10, QLatin1Char('0'));
                WriteMp3(file);
                paths.push_back(QFile::encodeName(file).toStdString());
            }
            // The player's own session, where its command line finds it.
            const PlayerInstance instance = DescribePlayer(player.Bus(), player.Owner());
            const QProcessEnvironment& env = instance.environment;
            MpvIpc ipc;
            if (r.handOver.isEmpty()) tavrel::testing::WaitUntil([&] { return ipc.Connect(socket, instance.pid); }, 5000);
            const auto bareOnce = [&] {
                if (r.handOver.isEmpty()) return ipc.Request("[\"get_property\",\"pause\"]", 1000).has_value();
                if (r.handOver.front() == u"cmus-remote"_s) return RunQuietly(r.handOver, env);
                if (r.quodLibet)
                    return player.Call(u"/net/sacredchao/QuodLibet"_s, u"net.sacredchao.QuodLibet"_s, u"IsPlaying"_s)
                               .type() == QDBusMessage::ReplyMessage;
                return player.Call(u"/org/mpris/MediaPlayer2"_s, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                   {u"org.mpris.MediaPlayer2"_s, u"Identity"_s})
                           .type() == QDBusMessage::ReplyMessage;
            };
            DBusMessenger messenger(player.Bus());
            PlayerMessenger* previous = SetPlayerMessenger(&messenger);
            std::string line = std::string(r.label) + ":";
            for (const int rows : {50, kRows}) {
                const std::vector<std::string> burst(paths.begin(), paths.begin() + rows);
                std::vector<double> ratios, bursts, bares;
                for (int run = 0; run < 3; ++run) {
                    {
                        MessengerBurst clear;
                        PlayerClearList();
                    }
                    QElapsedTimer took;
                    took.start();
                    {
                        MessengerBurst adds;
                        for (const std::string& file : burst) PlayerAddFile(kNoWindow, file);
                    }
                    const double burstSeconds = double(took.nsecsElapsed()) / 1e9;
                    // Quod Libet takes the burst after it has been handed over: the round trips are
                    // timed once it is idle again.
                    if (r.quodLibet) bareOnce();
                    QElapsedTimer bare;
                    bare.start();
                    for (int i = 0; i < rows; ++i) bareOnce();
                    const double bareSeconds = double(bare.nsecsElapsed()) / 1e9;
                    // What the player holds afterwards, where it says: the burst is measured only if it arrived.
                    if (r.handOver.isEmpty()) {
                        const std::optional<QJsonValue> count = ipc.Request("[\"get_property\",\"playlist-count\"]", 1000);
                        if (!count || count->toInt() != rows) std::fprintf(stderr, "player_bench: mpv holds %d of %d\n", count ? count->toInt() : -1, rows);
                    } else if (r.handOver.front() == u"cmus-remote"_s) {
                        QProcess queue;
                        queue.setProcessEnvironment(env);
                        queue.start(u"cmus-remote"_s, {u"-C"_s, u"save -q -"_s});
                        queue.waitForFinished(10000);
                        const qsizetype held = queue.readAllStandardOutput().count('\n');
                        if (held != rows) std::fprintf(stderr, "player_bench: cmus holds %lld of %d\n", static_cast<long long>(held), rows);
                    } else if (r.quodLibet) {
                        QProcess queue;
                        queue.setProcessEnvironment(env);
                        queue.start(u"quodlibet"_s, {u"--print-queue"_s});
                        queue.waitForFinished(10000);
                        const qsizetype held = queue.readAllStandardOutput().count("file://");
                        if (held != rows) std::fprintf(stderr, "player_bench: Quod Libet holds %lld of %d\n", static_cast<long long>(held), rows);
                    }
                    bursts.push_back(burstSeconds);
                    bares.push_back(bareSeconds);
                    ratios.push_back(burstSeconds / bareSeconds);
                }
                std::sort(ratios.begin(), ratios.end());
                std::sort(bursts.begin(), bursts.end());
                std::sort(bares.begin(), bares.end());
                char part[256];
                std::snprintf(part, sizeof part, " %d rows %.1f ms, %d bare round trips %.1f ms, ratio %.2f;", rows,
                              bursts[1] * 1e3, rows, bares[1] * 1e3, ratios[1]);
                line += part;
            }
            // The player stopped (SIGSTOP): a burst of 50 while it is found to hang, and one more.
            ::kill(static_cast<pid_t>(instance.pid), SIGSTOP);
            double stopped[2] = {0, 0};
            for (double& seconds : stopped) {
                QElapsedTimer took;
                took.start();
                {
                    MessengerBurst adds;
                    for (int i = 0; i < 50; ++i) PlayerAddFile(kNoWindow, paths[std::size_t(i)]);
                }
                seconds = double(took.nsecsElapsed()) / 1e9;
            }
            ::kill(static_cast<pid_t>(instance.pid), SIGCONT);
            char stoppedPart[160];
            std::snprintf(stoppedPart, sizeof stoppedPart, " stopped: 50 rows %.2f s, then %.2f s (limit 5 s);",
                          stopped[0], stopped[1]);
            line += stoppedPart;
            SetPlayerMessenger(previous);
            if (!r.handOver.isEmpty()) {
                std::vector<double> handOvers;
                for (int run = 0; run < 3; ++run) {
                    QElapsedTimer took;
                    took.start();
                    RunQuietly(r.handOver, env);
                    handOvers.push_back(double(took.nsecsElapsed()) / 1e6);
                }
                std::sort(handOvers.begin(), handOvers.end());
                char part[128];
                std::snprintf(part, sizeof part, " one bare hand-over %.1f ms", handOvers[1]);
                line += part;
            }
            results.push_back(line + "\n");
        }
    }

    // A stopped SCMPX: ten rows of 40-byte paths are 410 messages; without the hung check they
    // would block the window 40 s.
    {
        DBusMessenger messenger(bus);
        Peer scmpx(ScmpxClassName, {}, messenger);
        TimingMessenger timing(messenger);
        PlayerMessenger* previous = SetPlayerMessenger(&timing);
        std::vector<std::string> rows;
        for (int i = 0; i < 10; ++i) rows.push_back("/home/user/music/some album/" + std::to_string(10 + i) + " track.mp3");
        ::kill(static_cast<pid_t>(scmpx.Pid()), SIGSTOP);
        const double stopped = BlockedSeconds(rows);
        ::kill(static_cast<pid_t>(scmpx.Pid()), SIGCONT);
        SetPlayerMessenger(previous);
        std::printf("stopped SCMPX, adding 10 rows (%ld messages): window blocked %.2f s in all "
                    "(5 s to find it hung; 100 ms per message would be %.0f s)\n",
                    timing.messages, stopped, double(timing.messages) * 0.1);
    }

    if (reporter.medians.count("ratio")) {
        std::printf(
            "\nAdding a file with a 100-byte path to SCMPX: %.3f ms; 101 bare round trips: %.3f ms\n"
            "ratio add-file / bare round trips = %.3f (median of %d runs; target 1.2 or less)\n",
            reporter.medians["add_ms"], reporter.medians["bare_ms"], reporter.medians["ratio"], kRepetitions);
    }
    std::printf("\n");
    for (const std::string& line : results) std::fputs(line.c_str(), stdout);
    for (const auto& [label, timing] : waits) {
        if (timing.messages == 0) continue;
        std::printf(
            "player that does not answer (%s): %ld messages, mean wait %.1f ms, worst wait %.1f ms "
            "(limit 100 ms)\n",
            label.c_str(), timing.messages, timing.totalMs / double(timing.messages), timing.worstMs);
    }
    benchmark::Shutdown();
    return 0;
}
