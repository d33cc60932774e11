#include "player/linux/dbusmessenger.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <vector>

#include "player/dbus/busdaemon.h"
#include "player/dbus/busname.h"
#include "player/dbus/fileurl.h"
#include "player/dbus/peercalls.h"
#include "player/linux/mprisplayers.h"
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

DBusMessenger::DBusMessenger(QDBusConnection bus, std::function<std::string()> mprisSetting, PlayerWaits waits)
    : bus_(std::move(bus)),
      mprisSetting_(std::move(mprisSetting)),
      calls_(bus_, waits.hungAfter),
      mpris_(bus_, calls_, waits.hungAfter),
      waits_(waits) {}

namespace {
// Deleting a QProcess kills what it runs, so an opener that is still at work is never deleted; it
// is kept here, where it stays reachable, until the program ends.
void LeaveRunning(std::unique_ptr<QProcess> opener) {
    static std::vector<std::unique_ptr<QProcess>>* const left = new std::vector<std::unique_ptr<QProcess>>;
    left->push_back(std::move(opener));
}
}  // namespace

DBusMessenger::~DBusMessenger() {
    // An opener still at work (one that runs the program it opens in the foreground) is the
    // user's: it goes on after the program ends.
    if (opener_ && opener_->state() != QProcess::NotRunning) LeaveRunning(std::move(opener_));
}

void DBusMessenger::BeginBurst() {
    ++burst_;
    calls_.BeginBurst();
}

void DBusMessenger::EndBurst() {
    if (burst_ == 0) return;
    // What a player's profile held back for one hand-over goes while the burst still holds.
    if (burst_ == 1) mpris_.EndBurst();
    calls_.EndBurst();
    if (--burst_ == 0) burstFound_.clear();
}

void DBusMessenger::NoteGone() {
    // The window a burst kept has left: the next message looks again.
    if (calls_.TakeGone()) burstFound_.clear();
}

void DBusMessenger::SetBeforeBlockingCall(std::function<void()> before) {
    before_ = before;
    calls_.SetBeforeBlockingCall(std::move(before));
}

WindowHandle DBusMessenger::HandleOf(bool mpris, const QString& owner) {
    auto known = std::find_if(windows_.begin(), windows_.end(),
                              [&](const Window& w) { return w.mpris == mpris && w.owner == owner; });
    if (known == windows_.end()) known = windows_.insert(windows_.end(), Window{mpris, owner});
    return static_cast<WindowHandle>(known - windows_.begin()) + 1;
}

const DBusMessenger::Window* DBusMessenger::WindowOf(WindowHandle window) const {
    if (window == kNoWindow || window > windows_.size()) return nullptr;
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
    const QString player = ChooseMprisPlayer(bus_, calls_, mprisSetting_ ? mprisSetting_() : std::string());
    return player.isEmpty() ? kNoWindow : HandleOf(true, player);
}

WindowHandle DBusMessenger::FindWindowByClass(const std::string& windowClass) {
    if (burst_ > 0) {
        const auto known = burstFound_.find(windowClass);
        if (known != burstFound_.end()) return known->second;
    }
    WindowHandle found = FindNow(windowClass);
    if (found == kNoWindow && windowClass == WinampClassName && launched_ && !gaveUp_)
        found = WaitForLaunchedPlayer(windowClass);
    if (burst_ > 0) burstFound_[windowClass] = found;
    return found;
}

WindowHandle DBusMessenger::WaitForLaunchedPlayer(const std::string& windowClass) {
    // A file has just gone to the desktop: the player it starts takes the next ones by message,
    // in order, once it is on the bus and answers, rather than one more launch each.
    using Clock = PeerCalls::Clock;
    const Clock::time_point until = *launched_ + waits_.launchWait;
    WindowHandle found = kNoWindow;
    while (Clock::now() < until) {
        // An opener that failed (no program for the file) starts nothing that could come.
        if (opener_ && opener_->state() == QProcess::NotRunning &&
            (opener_->exitStatus() != QProcess::NormalExit || opener_->exitCode() != 0))
            break;
        if (before_) before_();
        found = FindNow(windowClass);
        if (found != kNoWindow) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (Answers(*WindowOf(found), std::max(left, std::chrono::milliseconds(1)))) return found;
            break;
        }
        if (opener_ && opener_->state() != QProcess::NotRunning) {
            opener_->waitForFinished(kLaunchPollMs);
        } else {
            QThread::msleep(kLaunchPollMs);
        }
    }
    // No player came: the desktop opens files with something else, and the rest of these files
    // go to it without more waiting.
    gaveUp_ = true;
    launched_ = Clock::now();  // the run goes on from here
    return found;
}

bool DBusMessenger::Answers(const Window& window, std::chrono::milliseconds within) {
    const QDBusMessage probe = window.mpris ? MprisProbe(window.owner) : WindowCall(window.owner, kPingMethod);
    return bus_.call(probe, QDBus::Block, static_cast<int>(within.count())).type() == QDBusMessage::ReplyMessage;
}

bool DBusMessenger::CallWindow(const QString& owner, const char* method, const QVariantList& arguments) {
    const QDBusMessage reply = calls_.Call(WindowCall(owner, method, arguments), WindowCall(owner, kPingMethod));
    NoteGone();
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool DBusMessenger::SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                           std::intptr_t lParam) {
    const Window* target = WindowOf(window);
    if (!target) return false;
    if (target->mpris) {
        const bool handled = mpris_.Message(target->owner, message, wParam, lParam);
        NoteGone();
        return handled;
    }
    return CallWindow(target->owner, kMessageMethod,
                      {QVariant::fromValue(uint(message)), QVariant::fromValue(qulonglong(wParam)),
                       QVariant::fromValue(qlonglong(lParam))});
}

bool DBusMessenger::SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData,
                                 const void* data, std::uint32_t cbData) {
    const Window* target = WindowOf(window);
    if (!target) return false;
    const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(cbData));
    if (target->mpris) {
        const bool handled = mpris_.CopyData(target->owner, dwData, std::string_view(bytes.constData(), bytes.size()));
        NoteGone();
        return handled;
    }
    return CallWindow(target->owner, kCopyDataMethod,
                      {QVariant::fromValue(qulonglong(wParam)), QVariant::fromValue(qulonglong(dwData)),
                       QVariant::fromValue(bytes)});
}

bool DBusMessenger::ShellOpen(WindowHandle, const std::string& path) {
    const QByteArray url = FileUrl(path);
    if (url.isEmpty()) return false;
    using Clock = PeerCalls::Clock;
    // One file at a time: the opener before finishes with its file first, so the files reach the
    // program in order. One that is still busy at the end of the launch wait runs its program in
    // the foreground; it is left to it.
    if (opener_ && opener_->state() != QProcess::NotRunning && launched_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*launched_ + waits_.launchWait - Clock::now());
        if (left.count() > 0) opener_->waitForFinished(static_cast<int>(left.count()));
        if (opener_->state() != QProcess::NotRunning) LeaveRunning(std::move(opener_));
    }
    // A launch long after the last one starts a new run of files, which waits for its player again.
    const Clock::time_point now = Clock::now();
    if (!launched_ || now - *launched_ >= waits_.launchWait) gaveUp_ = false;
    launched_ = now;
    burstFound_.clear();  // the program the file starts may be a player
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // A desktop without xdg-open (a sandbox with the desktop portal): Qt's own way.
        opener_.reset();
        return QDesktopServices::openUrl(QUrl::fromEncoded(url, QUrl::StrictMode));
    }
    opener_ = std::make_unique<QProcess>();
    opener_->setProcessChannelMode(QProcess::ForwardedChannels);
    opener_->setStandardInputFile(QProcess::nullDevice());
    opener_->start(opener, {QString::fromLatin1(url)});
    return opener_->waitForStarted();
}

}  // namespace tavrel
