/*
 * Carries window messages to players over the session bus and hands files to the desktop. A lookup
 * resolves a class to a connection's unique name, keeps it in windows_ and returns a handle; a
 * send turns the handle back into that name and goes out through CallWindow, or through mpris_ for
 * an MPRIS player. ShellOpen and FindWindowByClass share launched_ and gaveUp_: after a launch, a
 * Winamp lookup that finds nothing waits for the player, until one such wait has been in vain.
 */
#include "player/dbus/dbusmessenger.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "player/dbus/busdaemon.h"
#include "player/dbus/busname.h"
#include "player/dbus/fileurl.h"
#include "player/mpris/mprisplayers.h"
#include "player/player.h"

namespace tavrel {

namespace {

QDBusMessage WindowCall(const QString& owner, const char* method, const QVariantList& arguments = {}) {
    QDBusMessage call = QDBusMessage::createMethodCall(owner, QLatin1String(kWindowPath),
                                                       QLatin1String(kWindowInterface), QLatin1String(method));
    call.setArguments(arguments);
    call.setAutoStartService(false);
    return call;
}

}  // namespace

// calls_ and mpris_ are built from the member bus_, as the parameter has been moved from. This
// relies on bus_ being declared before calls_, and calls_ before mpris_.
DBusMessenger::DBusMessenger(QDBusConnection bus, std::function<std::string()> mprisSetting)
    : bus_(std::move(bus)), mprisSetting_(std::move(mprisSetting)), calls_(bus_), mpris_(bus_, calls_) {}

void DBusMessenger::SetBeforeBlockingCall(std::function<void()> before) {
    // This copy must come before the move below. FindWindowByClass runs it between its polls.
    before_ = before;
    calls_.SetBeforeBlockingCall(std::move(before));
}

WindowHandle DBusMessenger::HandleOf(bool mpris, const QString& owner) {
    auto known = std::find_if(windows_.begin(), windows_.end(),
                              [&](const Window& w) { return w.mpris == mpris && w.owner == owner; });
    // Entries are only added, never removed, so a handle keeps its meaning, and an owner found
    // again gets its old handle.
    if (known == windows_.end()) known = windows_.insert(windows_.end(), Window{mpris, owner});
    return static_cast<WindowHandle>(known - windows_.begin()) + 1;
}

const DBusMessenger::Window* DBusMessenger::WindowOf(WindowHandle window) const {
    if (window == kNoWindow || window > windows_.size()) return nullptr;
    // The pointer holds only until HandleOf adds an entry, which may move the vector's elements.
    return &windows_[window - 1];
}

WindowHandle DBusMessenger::FindNow(const std::string& windowClass) {
    if (!bus_.isConnected()) return kNoWindow;
    const std::string name = WindowBusName(windowClass);
    if (!name.empty()) {
        const QString owner = NameOwner(bus_, QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
        if (!owner.isEmpty()) return HandleOf(false, owner);
    }
    if (windowClass != WinampClassName) return kNoWindow;
    // Reached only when no carrier window owns the name, so such a window wins over an MPRIS
    // player. Calling an empty std::function would throw, hence the test.
    const QString player = ChooseMprisPlayer(bus_, calls_, mprisSetting_ ? mprisSetting_() : std::string());
    return player.isEmpty() ? kNoWindow : HandleOf(true, player);
}

WindowHandle DBusMessenger::FindWindowByClass(const std::string& windowClass) {
    WindowHandle found = FindNow(windowClass);
    // The wait below counts from the launch, not from this lookup: one made 3 s after the launch
    // polls for about 1 s more.
    if (found != kNoWindow || windowClass != WinampClassName || !launched_ || gaveUp_) return found;
    // A file has just gone to the desktop: the player it starts takes the next ones by message,
    // in order, once it is on the bus, rather than one more launch each.
    while (found == kNoWindow && PeerCalls::Clock::now() - *launched_ < kLaunchWait) {
        if (before_) before_();
        QThread::msleep(kLaunchPollMs);
        found = FindNow(windowClass);
    }
    // No player came: the desktop opens files with something else, and the rest of these files
    // go to it without more waiting.
    if (found == kNoWindow) {
        gaveUp_ = true;
        // ShellOpen compares against this time. With a launch at 0 s, giving up at 4 s and the
        // next file at 4.1 s, it sees 0.1 s and leaves gaveUp_ set; measured from the launch it
        // would clear it, and the next lookup would wait again.
        launched_ = PeerCalls::Clock::now();  // the run goes on from here
    }
    return found;
}

bool DBusMessenger::CallWindow(const QString& owner, const char* method, const QVariantList& arguments) {
    // The ping is the probe PeerCalls sends if the call times out; an answer to it ends the peer's
    // silence. A peer already held as hung gets an error reply here, which counts as a failed
    // send.
    const QDBusMessage reply = calls_.Call(WindowCall(owner, method, arguments), WindowCall(owner, kPingMethod));
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool DBusMessenger::SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                           std::intptr_t lParam) {
    const Window* target = WindowOf(window);
    if (!target) return false;
    if (target->mpris) return mpris_.Message(target->owner, message, wParam, lParam);
    // The casts fix the D-Bus types to u, t and x, as the Message method takes them; lParam stays
    // signed, so -1 arrives as -1.
    return CallWindow(target->owner, kMessageMethod,
                      {QVariant::fromValue(uint(message)), QVariant::fromValue(qulonglong(wParam)),
                       QVariant::fromValue(qlonglong(lParam))});
}

bool DBusMessenger::SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData,
                                 const void* data, std::uint32_t cbData) {
    const Window* target = WindowOf(window);
    if (!target) return false;
    const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(cbData));
    if (target->mpris) return mpris_.CopyData(target->owner, dwData, std::string_view(bytes.constData(), bytes.size()));
    return CallWindow(target->owner, kCopyDataMethod,
                      {QVariant::fromValue(qulonglong(wParam)), QVariant::fromValue(qulonglong(dwData)),
                       QVariant::fromValue(bytes)});
}

bool DBusMessenger::ShellOpen(WindowHandle, const std::string& path) {
    const QByteArray url = FileUrl(path);
    // An empty path has returned by now, so it starts no wait.
    if (url.isEmpty()) return false;
    // A launch long after the last one starts a new run of files, which waits for its player again.
    const PeerCalls::Clock::time_point now = PeerCalls::Clock::now();
    if (!launched_ || now - *launched_ >= kLaunchWait) gaveUp_ = false;
    launched_ = now;
    // A true result ends the matter here, though it does not show that a player has started;
    // FindWindowByClass finds that out by polling.
    if (QDesktopServices::openUrl(QUrl::fromEncoded(url, QUrl::StrictMode))) return true;
    // A platform without desktop services (offscreen, minimal) still has the desktop's opener.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromLatin1(url)});
}

}  // namespace tavrel
