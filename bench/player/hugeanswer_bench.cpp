// Commands to an MPRIS player that answers every call with a 64 MB string, against the same
// commands to one that answers plainly, in one run: the time a command takes (the median of 20,
// play and pause by turns), how much more the process holds once they are done, and how far its
// peak grew meanwhile. An answer too long to take costs a command no more than a time-out, and
// the memory nothing.
//
// Run inside a session bus: dbus-run-session -- build/bench/player/hugeanswer_bench [megabytes]
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/linux/dbusmessenger.h"
#include "player/player.h"
#include "tests/support/lineprocess.h"

namespace {

using namespace tavrel;

// A line of /proc/self/status, in kB.
long long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::char_traits<char>::length(key));
    return -1;
}

struct Result {
    double medianMs;
    long long heldKb, peakKb;
};

Result Measure(const QStringList& options) {
    DBusMessenger messenger;
    PlayerMessenger* previous = SetPlayerMessenger(&messenger);
    testing::LineProcess player(QStringLiteral(TAVREL_BINARY_DIR "/tests/player/linux/tavrel-mpris-recorder"),
                                QStringList{QStringLiteral("bench"), QStringLiteral("--quiet"),
                                            QStringLiteral("--status"), QStringLiteral("Playing")} + options);
    if (!player.WaitReady()) {
        std::fprintf(stderr, "the recorder did not start\n");
        std::exit(1);
    }
    const long long rss = StatusKb("VmRSS:"), peak = StatusKb("VmHWM:");
    std::vector<double> times;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer one;
        one.start();
        if (i % 2) PlayerPause();
        else PlayerPlay();
        times.push_back(double(one.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    SetPlayerMessenger(previous);
    return {times[times.size() / 2], StatusKb("VmRSS:") - rss, StatusKb("VmHWM:") - peak};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (!QDBusConnection::sessionBus().isConnected()) {
        std::fprintf(stderr, "run inside dbus-run-session\n");
        return 1;
    }
    const QString megabytes = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("64");
    const Result plain = Measure({});
    const Result huge = Measure({QStringLiteral("--huge-strings"), megabytes});
    std::printf("player                  ms a command   held after     peak growth\n");
    std::printf("plain answers           %10.2f   %8lld kB   %8lld kB\n", plain.medianMs, plain.heldKb, plain.peakKb);
    std::printf("%3s MB strings           %10.2f   %8lld kB   %8lld kB\n", megabytes.toUtf8().constData(), huge.medianMs,
                huge.heldKb, huge.peakKb);
    std::printf("targets: at most a time-out (%d ms) a message (play is one, pause two); held and peak growth well under "
                "one answer (%s MB)\n",
                kMessageTimeoutMs, megabytes.toUtf8().constData());
    return 0;
}
