#include "mainwindow/endrequests.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <memory>

#include "mainwindow/program.h"
#include "mainwindow/tavrelfrm.h"
#include "platform/qt/application.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

namespace tavrel {

namespace {

QMetaObject::Connection g_sessionEnd;

// Saves the settings as the close handler does, without closing: the session's end closes the
// program. A save that fails is said, and the session's end is cancelled where the desktop lets
// the program ask, as the close box keeps the window open.
void SaveForSessionEnd(QSessionManager& manager) {
    if (!frmMain) return;
    bool action = true;
    try {
        frmMain->FormClose(frmMain, action);
    } catch (...) {
        if (!manager.allowsInteraction()) return;
        ShowCurrentException();
        manager.release();
        manager.cancel();
    }
}

#ifndef _WIN32

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe: the handler only writes the signal's number to it; the UI thread reads it when
// the loop takes it.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_taken = 0;
struct sigaction g_previous[3];
std::unique_ptr<QSocketNotifier> g_notifier;

extern "C" void OnEndSignal(int signal) {
    if (g_taken) {
        // The second: the program ends at once, as the signal ends a program that does not
        // handle it (the signal is blocked until this returns, then acts).
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        ::sigaction(signal, &fallback, nullptr);
        ::raise(signal);
        return;
    }
    g_taken = 1;
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &number, 1);
    errno = saved;
}

void TakeSignal() {
    unsigned char number = 0;
    while (::read(g_pipe[0], &number, 1) == 1) {
    }
    // As the close box: the close handler saves, and the program ends once the window is closed;
    // a save that fails says why and keeps the window open.
    if (frmMain && frmMain->isVisible()) frmMain->close();
}

void WatchSignals() {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    g_taken = 0;
    g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] { TakeSignal(); });
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : kSignals) sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &g_previous[i]);
}

void UnwatchSignals() {
    if (g_pipe[0] < 0) return;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

#endif

}  // namespace

EndRequests::EndRequests() {
    g_sessionEnd = QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, SaveForSessionEnd);
#ifndef _WIN32
    WatchSignals();
#endif
}

EndRequests::~EndRequests() {
#ifndef _WIN32
    UnwatchSignals();
#endif
    QObject::disconnect(g_sessionEnd);
}

}  // namespace tavrel
