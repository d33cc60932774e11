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
// Sends block the calling thread for at most the message time-out and run none of the program's
// own events meanwhile; a player that has not answered for 5 s gets nothing and costs nothing
// until it answers again (peercalls.h). Without a session bus no window is ever found. Use from
// one thread.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "player/dbus/peercalls.h"
#include "player/messenger.h"
#include "player/mpris/mpristranslator.h"

namespace tavrel {

class DBusMessenger : public PlayerMessenger {
public:
    static constexpr int kSendTimeoutMs = PeerCalls::kSendTimeoutMs;
    // After a file went to the desktop, the next lookup of Winamp waits this long at most for the
    // player that file starts to come onto the bus, so that it gets the next files by message.
    // When none comes, the files that follow go to the desktop without waiting.
    static constexpr std::chrono::milliseconds kLaunchWait{4000};
    static constexpr int kLaunchPollMs = 50;

    // `mprisSetting` gives the [player] mpris= setting (empty: choose), read at each lookup.
    explicit DBusMessenger(QDBusConnection bus = QDBusConnection::sessionBus(),
                           std::function<std::string()> mprisSetting = {});

    // Runs before every call that may block and while a lookup waits for a launched player: the
    // program lets its window finish drawing there, without taking input.
    void SetBeforeBlockingCall(std::function<void()> before);

    WindowHandle FindWindowByClass(const std::string& windowClass) override;
    bool SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override;
    // The record's bytes travel in the call; no address crosses the bus.
    bool SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData, const void* data,
                      std::uint32_t cbData) override;
    // Hands the file's URL (fileurl.h) to the desktop (QDesktopServices: xdg-open, or the desktop
    // portal; xdg-open itself where the platform has no desktop services); `owner` has no meaning
    // here.
    bool ShellOpen(WindowHandle owner, const std::string& path) override;

private:
    struct Window {
        bool mpris;     // an MPRIS player, not a carrier window
        QString owner;  // the unique connection name
    };
    WindowHandle FindNow(const std::string& windowClass);
    WindowHandle HandleOf(bool mpris, const QString& owner);
    const Window* WindowOf(WindowHandle window) const;
    bool CallWindow(const QString& owner, const char* method, const QVariantList& arguments);

    QDBusConnection bus_;
    std::function<std::string()> mprisSetting_;
    std::function<void()> before_;
    PeerCalls calls_;
    MprisTranslator mpris_;
    std::vector<Window> windows_;  // handle h is windows_[h - 1]
    std::optional<PeerCalls::Clock::time_point> launched_;  // the last file handed to the desktop
    bool gaveUp_ = false;  // no player came after a launch of the current run of files
};

}  // namespace tavrel
