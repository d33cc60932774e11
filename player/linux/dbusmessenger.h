// The Linux carrier: player windows are objects on the user's D-Bus session bus (see busname.h),
// MPRIS players stand where Winamp stands, and the desktop opens files.
//
// Finding a window of class C asks the bus daemon for the owner of C's bus name; for "Winamp v1.x"
// without such a window, a running MPRIS player (mprisplayers.h) is the window, and the Winamp
// messages sent to it are translated (mpristranslator.h). A handle stands for a connection's
// unique name (an index into a table this carrier keeps, starting at 1; unique names are never
// reused on a bus, so the table grows only by one entry per player connection ever found). Every
// send goes to that unique name, so a window class or player name taken over by another program
// between lookup and send cannot redirect the message: the send just fails.
//
// A send blocks the calling thread for at most the message time-out, and a message carried as
// several calls (a clear of an MPRIS player's track list: its list read, the removals, the wait
// for it to stop) for at most PeerCalls::kBatchLimit (one second); neither runs the program's
// own events meanwhile; a player that has not answered for 5 s gets nothing and costs nothing
// until it answers again (peercalls.h). Within a burst (messenger.h) a window found is kept for
// the burst's other messages until a message finds it gone or a file goes to the desktop, so a
// burst costs about one round trip per message. Without a session bus no window is ever found.
//
// A file handed to the desktop may start a player, which takes some seconds to come onto the bus.
// The window does not wait for it: from then on, until the player answers (within the launch
// wait) or is given up on, and while an opener is still busy with the file before, every command
// for Winamp's place is kept, in order, and the program's event loop carries it out afterwards
// (a timer here): the files go to the player that came, or one by one to the desktop, in the order
// given, and a command given meanwhile acts after them.
// Use from one thread, one with an event loop.
#pragma once

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QProcess>
#include <QTimer>
#include <deque>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/dbus/peercalls.h"
#include "player/linux/mpristranslator.h"
#include "player/messenger.h"

namespace tavrel {

// How long the carrier waits for players; tests shorten them.
struct PlayerWaits {
    // Unanswered this long, a player counts as hung (peercalls.h).
    PeerCalls::Clock::duration hungAfter = PeerCalls::kHungAfter;
    // After a file went to the desktop, the next lookup of Winamp waits this long at most for the
    // player that file starts to come onto the bus and answer, so that it gets the next files by
    // message. A player's first start on a slow machine (Audacious or VLC building its plugin
    // cache from a spinning disk) takes some seconds; 20 s leaves room for that.
    std::chrono::milliseconds launchWait{20000};
    // How long a call and a batch of calls (a clear's removals) may wait (peercalls.h).
    PeerCalls::Limits callLimits{};
};

class DBusMessenger : public PlayerMessenger {
public:
    static constexpr int kSendTimeoutMs = PeerCalls::kSendTimeoutMs;
    static constexpr int kLaunchPollMs = 50;

    // `mprisSetting` gives the [player] mpris= setting (empty: choose), asked at each lookup.
    explicit DBusMessenger(QDBusConnection bus = QDBusConnection::sessionBus(),
                           std::function<std::string()> mprisSetting = {}, PlayerWaits waits = {});
    ~DBusMessenger() override;

    // Runs before every call that may block and while a lookup waits for a launched player: the
    // program lets its window finish drawing there, without taking input.
    void SetBeforeBlockingCall(std::function<void()> before);

    WindowHandle FindWindowByClass(const std::string& windowClass) override;
    bool SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override;
    // The record's bytes travel in the call; no address crosses the bus.
    bool SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData, const void* data,
                      std::uint32_t cbData) override;
    // Hands the file's URL (fileurl.h) to the desktop's opener, xdg-open (QDesktopServices where
    // there is none), once the opener has finished with the file before (within the launch wait;
    // until then the file waits, see above): openers started side by side reach the program out
    // of order. `owner` has no meaning here.
    bool ShellOpen(WindowHandle owner, const std::string& path) override;

    void BeginBurst() override;
    void EndBurst() override;

    // True while commands wait for a launched player or a busy opener (see above).
    bool Waiting() const { return !kept_.empty() || awaiting_ || heldUrl_.has_value(); }
    // The handle of Winamp's place while commands wait: what is sent to it is kept.
    static constexpr WindowHandle kKeptWindow = ~WindowHandle(0);

private:
    struct Window {
        bool mpris;     // an MPRIS player, not a carrier window
        QString owner;  // the unique connection name
    };
    WindowHandle FindNow(const std::string& windowClass);
    // One turn of the timer: looks for the launched player, then carries out what was kept.
    void Tick();
    void Keep(std::function<void()> command);
    bool Launch(const QByteArray& url);
    void NoteGone();
    WindowHandle HandleOf(bool mpris, const QString& owner);
    const Window* WindowOf(WindowHandle window) const;
    bool CallWindow(const QString& owner, const char* method, const QVariantList& arguments);

    QDBusConnection bus_;
    std::function<std::string()> mprisSetting_;
    std::function<void()> before_;
    PeerCalls calls_;
    MprisTranslator mpris_;
    PlayerWaits waits_;
    std::vector<Window> windows_;  // handle h is windows_[h - 1]
    std::optional<PeerCalls::Clock::time_point> launched_;  // the last file handed to the desktop
    bool gaveUp_ = false;  // no player came after a launch of the current run of files
    std::unique_ptr<QProcess> opener_;  // the desktop's opener last started
    bool awaiting_ = false;             // a launched player is looked for
    std::optional<QDBusPendingCall> probe_;  // the question the player found is to answer
    WindowHandle probed_ = kNoWindow;
    std::deque<std::function<void()>> kept_;  // commands given while waiting, oldest first
    std::optional<QByteArray> heldUrl_;  // a file whose opener waits for the one before
    bool replaying_ = false;
    QTimer timer_;
    std::map<std::string, WindowHandle> burstFound_;  // lookups made in the current burst
};

}  // namespace tavrel
