// tavrel-peer [--] CLASS [--delay-ms N | --hang]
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
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

#include "player/dbus/busname.h"
#include "tools/peerformat/peeroptions.h"
#include "tools/tavrel-peer/peerwindow.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_signalPipe[1], &byte, 1);
    errno = savedErrno;
}

int Fail(const char* what) {
    std::fprintf(stderr, "tavrel-peer: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using tavrel::PeerOptions;
    using tavrel::PeerWindow;
    const PeerOptions options = tavrel::ParsePeerOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto status = tavrel::AnswerWithoutRunning(options, "a window of class CLASS on the session bus"))
        return *status;
    // The class is taken as raw bytes: a window class need not be valid UTF-8.
    const std::string& windowClass = options.windowClass;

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

    PeerWindow window(options.answer, static_cast<int>(options.delayMs));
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
