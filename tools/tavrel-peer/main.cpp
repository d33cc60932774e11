// tavrel-peer CLASS [--delay-ms N | --hang]
//
// Registers a top-level window of class CLASS on the user's session bus the way the program's
// Linux carrier finds players, prints "ready" once others can find it, then prints one line per
// message received. --delay-ms answers each message N ms late; --hang prints each message but
// never answers. While another peer holds the class, this one waits in line and becomes ready when
// that one leaves. SIGINT and SIGTERM end it cleanly, giving the class's name back. When its bus
// goes away (the session ends), it ends too, with status 1.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include "player/dbus/busname.h"
#include "tools/tavrel-peer/peerwindow.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

int Usage() {
    std::fputs("usage: tavrel-peer CLASS [--delay-ms N | --hang]\n", stderr);
    return 2;
}

int Fail(const char* what) {
    std::fprintf(stderr, "tavrel-peer: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using tavrel::PeerWindow;
    if (argc < 2 || argc > 4) return Usage();
    // The class is taken as raw bytes: a window class need not be valid UTF-8.
    const std::string windowClass = argv[1];
    if (windowClass == "--help" || windowClass == "-h") return Usage();
    PeerWindow::Answer answer = PeerWindow::Answer::AtOnce;
    int delayMs = 0;
    if (argc == 3 && std::string_view(argv[2]) == "--hang") {
        answer = PeerWindow::Answer::Never;
    } else if (argc == 4 && std::string_view(argv[2]) == "--delay-ms") {
        const std::string_view text = argv[3];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), delayMs);
        if (error != std::errc() || end != text.data() + text.size() || delayMs < 0) return Usage();
        answer = PeerWindow::Answer::Delayed;
    } else if (argc != 2) {
        return Usage();
    }

    const std::string busName = tavrel::WindowBusName(windowClass);
    if (busName.empty()) return Fail("the window class is too long for a bus name");

    QCoreApplication app(argc, argv);

    // The handler only writes a byte; the event loop does the rest.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return Fail("cannot create a socket pair");
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    QSocketNotifier terminate(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&terminate, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return Fail("no session bus");

    PeerWindow window(answer, delayMs);
    const QString path = QLatin1String(tavrel::kWindowPath);
    if (!bus.registerObject(path, QLatin1String(tavrel::kWindowInterface), &window,
                            QDBusConnection::ExportAllSlots)) {
        return Fail("cannot register the window object");
    }

    const QString name = QString::fromLatin1(busName.data(), static_cast<qsizetype>(busName.size()));
    bool ready = false;
    auto announce = [&ready] {
        if (ready) return;
        ready = true;
        PeerWindow::PrintLine("ready");
    };
    QDBusConnectionInterface* daemon = bus.interface();
    QObject::connect(daemon, &QDBusConnectionInterface::serviceRegistered, &app,
                     [&name, &announce](const QString& acquired) {
                         if (acquired == name) announce();
                     });
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered = daemon->registerService(
        name, QDBusConnectionInterface::QueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!registered.isValid()) return Fail("cannot request the bus name");
    if (registered.value() == QDBusConnectionInterface::ServiceRegistered) {
        announce();
    } else {
        std::fputs("tavrel-peer: another window holds this class; waiting for it to close\n", stderr);
    }

    // Qt reports no disconnection; a look four times a second costs nothing.
    bool busGone = false;
    QTimer busWatch;
    QObject::connect(&busWatch, &QTimer::timeout, &app, [&bus, &busGone] {
        if (bus.isConnected()) return;
        busGone = true;
        std::fputs("tavrel-peer: the session bus went away\n", stderr);
        QCoreApplication::exit(1);
    });
    busWatch.start(250);

    const int status = app.exec();
    if (busGone) return status;
    daemon->unregisterService(name);
    bus.unregisterObject(path);
    return status;
}
