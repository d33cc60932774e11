#include "player/linux/dbusmessenger.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <vector>

#include "player/dbus/busdaemon.h"
#include "player/dbus/busname.h"
#include "player/dbus/fileurl.h"
#include "player/dbus/peercalls.h"
#include "player/linux/playerchoice.h"
#include "player/linux/profilebase/mprisplayers.h"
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
      calls_(bus_, waits.hungAfter, waits.callLimits),
      mpris_(bus_, calls_, waits.hungAfter),
      waits_(waits) {
    timer_.setInterval(kLaunchPollMs);
    timer_.callOnTimeout([this] { Tick(); });
}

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

void DBusMessenger::BeginBurst() { calls_.BeginBurst(); }

void DBusMessenger::EndBurst() {
    if (!calls_.InBurst()) return;
    const bool ends = calls_.EndsBurst();
    // What a player's profile held back for one hand-over goes while the burst still holds.
    if (ends) mpris_.EndBurst();
    calls_.EndBurst();
    if (ends) burstFound_.clear();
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
    // Winamp's place is taken by what the desktop is starting: what is sent there is kept.
    if (windowClass == WinampClassName && !replaying_ && Waiting()) return kKeptWindow;
    if (calls_.InBurst()) {
        const auto known = burstFound_.find(windowClass);
        if (known != burstFound_.end()) return known->second;
    }
    const WindowHandle found = FindNow(windowClass);
    if (calls_.InBurst()) burstFound_[windowClass] = found;
    return found;
}

void DBusMessenger::Keep(std::function<void()> command) {
    kept_.push_back(std::move(command));
    timer_.start();
}

void DBusMessenger::Tick() {
    using Clock = PeerCalls::Clock;
    if (awaiting_) {
        const Clock::time_point until = *launched_ + waits_.launchWait;
        // An opener that failed (no program for the file) starts nothing that could come.
        const bool failed = opener_ && opener_->state() == QProcess::NotRunning &&
                            (opener_->exitStatus() != QProcess::NormalExit || opener_->exitCode() != 0);
        if (!failed && Clock::now() < until) {
            if (!probe_) {
                // The player the file starts takes the next ones by message, in order, once it is
                // on the bus and answers, rather than one more launch each.
                probed_ = FindNow(WinampClassName);
                const Window* window = WindowOf(probed_);
                if (!window) return;
                const QDBusMessage probe = window->mpris ? MprisProbe(window->owner) : WindowCall(window->owner, kPingMethod);
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
                probe_ = bus_.asyncCall(probe, static_cast<int>(std::max<long long>(left, 1)));
                return;
            }
            if (!probe_->isFinished()) return;
            const bool answered = probe_->reply().type() == QDBusMessage::ReplyMessage;
            probe_.reset();
            awaiting_ = false;
            if (!answered) gaveUp_ = true;
        } else {
            // No player came: the desktop opens files with something else, and the rest of these
            // files go to it without more waiting.
            probe_.reset();
            awaiting_ = false;
            gaveUp_ = true;
            launched_ = Clock::now();  // the run goes on from here
        }
    }
    if (heldUrl_) {
        // One file at a time: the opener before finishes with its file first, so the files reach
        // the program in order. One still busy at the end of the launch wait runs its program in
        // the foreground; it is left to it.
        if (opener_ && opener_->state() != QProcess::NotRunning) {
            if (Clock::now() < *launched_ + waits_.launchWait) return;
            LeaveRunning(std::move(opener_));
        }
        const QByteArray url = *std::exchange(heldUrl_, std::nullopt);
        Launch(url);
    }
    if (!kept_.empty() && !awaiting_ && !heldUrl_) {
        BeginBurst();
        while (!kept_.empty() && !awaiting_ && !heldUrl_) {
            const std::function<void()> command = std::move(kept_.front());
            kept_.pop_front();
            replaying_ = true;
            command();
            replaying_ = false;
        }
        EndBurst();
    }
    if (!Waiting()) timer_.stop();
}

bool DBusMessenger::CallWindow(const QString& owner, const char* method, const QVariantList& arguments) {
    const QDBusMessage reply = calls_.Call(WindowCall(owner, method, arguments), WindowCall(owner, kPingMethod));
    NoteGone();
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool DBusMessenger::SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                           std::intptr_t lParam) {
    if (window == kKeptWindow) {
        // Carried out later as the operation it is, which looks the player up afresh then.
        std::function<void()> command;
        if (message == kWmCommand && lParam == 0 && wParam == kWinampPlay) command = PlayerPlay;
        if (message == kWmCommand && lParam == 0 && wParam == kWinampPause) command = PlayerPause;
        if (message == kWmCommand && lParam == 0 && wParam == kWinampStop) command = PlayerStop;
        if (message == kWmCommand && lParam == 0 && wParam == kWinampNext) command = PlayerNext;
        if (message == kWmCommand && lParam == 0 && wParam == kWinampPrevious) command = PlayerPrev;
        if (message == kWmUser && wParam == 0 && lParam == kUserClearList) command = PlayerClearList;
        if (!command) {
            command = [message, wParam, lParam] {
                PlayerMessenger& messenger = Messenger();
                if (const WindowHandle winamp = messenger.FindWindowByClass(WinampClassName))
                    messenger.SendMessageWithTimeout(winamp, message, wParam, lParam);
            };
        }
        Keep(std::move(command));
        return true;
    }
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
    const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(cbData));
    if (window == kKeptWindow) {
        if (dwData == kCopyDataAddFile) {
            const qsizetype end = bytes.indexOf('\0');
            const std::string path = bytes.left(end < 0 ? bytes.size() : end).toStdString();
            Keep([path] { PlayerAddFile(kNoWindow, path); });
        } else {
            Keep([wParam, dwData, bytes] {
                PlayerMessenger& messenger = Messenger();
                if (const WindowHandle winamp = messenger.FindWindowByClass(WinampClassName))
                    messenger.SendCopyData(winamp, wParam, dwData, bytes.constData(),
                                           static_cast<std::uint32_t>(bytes.size()));
            });
        }
        return true;
    }
    const Window* target = WindowOf(window);
    if (!target) return false;
    if (target->mpris) {
        const bool handled = mpris_.CopyData(target->owner, dwData, std::string_view(bytes.constData(), bytes.size()));
        NoteGone();
        return handled;
    }
    return CallWindow(target->owner, kCopyDataMethod,
                      {QVariant::fromValue(qulonglong(wParam)), QVariant::fromValue(qulonglong(dwData)),
                       QVariant::fromValue(bytes)});
}

bool DBusMessenger::ShellOpen(WindowHandle owner, const std::string& path) {
    if (!replaying_ && Waiting()) {
        // Called straight, not through an operation: it waits its turn too.
        Keep([this, owner, path] { ShellOpen(owner, path); });
        return true;
    }
    const QByteArray url = FileUrl(path);
    if (url.isEmpty()) return false;
    if (opener_ && opener_->state() != QProcess::NotRunning) {
        // The opener before is still at its file: this one follows once it is done (Tick).
        heldUrl_ = url;
        timer_.start();
        return true;
    }
    return Launch(url);
}

bool DBusMessenger::Launch(const QByteArray& url) {
    using Clock = PeerCalls::Clock;
    // A launch long after the last one starts a new run of files, which waits for its player again.
    const Clock::time_point now = Clock::now();
    if (!launched_ || now - *launched_ >= waits_.launchWait) gaveUp_ = false;
    launched_ = now;
    burstFound_.clear();  // the program the file starts may be a player
    if (!gaveUp_ && bus_.isConnected()) {
        awaiting_ = true;
        probe_.reset();
        timer_.start();
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // A desktop without xdg-open (a sandbox with the desktop portal): Qt's own way.
        opener_.reset();
        return QDesktopServices::openUrl(QUrl::fromEncoded(url, QUrl::StrictMode));
    }
    if (opener_ && opener_->state() != QProcess::NotRunning) LeaveRunning(std::move(opener_));
    opener_ = std::make_unique<QProcess>();
    opener_->setProcessChannelMode(QProcess::ForwardedChannels);
    opener_->setStandardInputFile(QProcess::nullDevice());
    opener_->start(opener, {QString::fromLatin1(url)});
    return opener_->waitForStarted();
}

std::unique_ptr<PlayerMessenger> MakeSystemMessenger(CarrierSettings settings) {
    // Linux has no window messages: the players are reached on the user's session bus.
    auto messenger = std::make_unique<DBusMessenger>(QDBusConnection::sessionBus(), std::move(settings.namedPlayer));
    messenger->SetBeforeBlockingCall(std::move(settings.beforeBlockingCall));
    return messenger;
}

}  // namespace tavrel
