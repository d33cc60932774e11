// Adding a file to SCMPX (one message per byte) against the same number of bare round trips to
// the same peer, and the longest a player that never answers can hold one message.
//
// Run inside a session bus: dbus-run-session -- player_bench [--benchmark_... options]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "player/dbus/busname.h"
#include "player/dbus/dbusmessenger.h"
#include "player/player.h"

namespace tavrel {
namespace {

// A tavrel-peer whose lines are thrown away; it is ready once the carrier finds its class.
class Peer {
public:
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
    ~Peer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    WindowHandle Window() const { return window_; }

private:
    QProcess process_;
    WindowHandle window_ = kNoWindow;
};

// Wraps a carrier and keeps the longest time one message took.
class TimingMessenger : public PlayerMessenger {
public:
    explicit TimingMessenger(PlayerMessenger& inner) : inner_(inner) {}
    double worstMs = 0;
    double totalMs = 0;
    long messages = 0;

    WindowHandle FindWindowByClass(const std::string& windowClass) override {
        return inner_.FindWindowByClass(windowClass);
    }
    bool SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override {
        const auto start = std::chrono::steady_clock::now();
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
            if (run.aggregate_name != "median") continue;
            for (const auto& [name, counter] : run.counters) medians[name] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// The unique name behind a window handle is the carrier's secret; ask the bus the same way.
QString OwnerOf(const char* windowClass) {
    const std::string name = WindowBusName(windowClass);
    QDBusMessage lookup = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    lookup << QString::fromLatin1(name.c_str());
    const QDBusMessage reply = QDBusConnection::sessionBus().call(lookup);
    return reply.arguments().isEmpty() ? QString() : reply.arguments().front().toString();
}

constexpr int kRepetitions = 15;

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
    for (const auto& [label, options] : {std::pair{"hang", QStringList{"--hang"}},
                                         std::pair{"delay1000", QStringList{"--delay-ms", "1000"}}}) {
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

    if (reporter.medians.count("ratio")) {
        std::printf(
            "\nAdding a file with a 100-byte path to SCMPX: %.3f ms; 101 bare round trips: %.3f ms\n"
            "ratio add-file / bare round trips = %.3f (median of %d runs; target 1.2 or less)\n",
            reporter.medians["add_ms"], reporter.medians["bare_ms"], reporter.medians["ratio"], kRepetitions);
    }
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
