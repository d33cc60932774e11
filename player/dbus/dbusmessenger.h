// The Linux carrier: player windows are objects on the user's D-Bus session bus (see busname.h),
// and the desktop opens files through xdg-open.
//
// Finding a window asks the bus daemon for the owner of the class's bus name. The handle stands
// for that owner's unique connection name (an index into a table this carrier keeps, starting at
// 1; unique names are never reused on a bus, so the table grows only by one entry per player
// connection ever found). Every send goes to that unique name, so a window class taken over by
// another program between lookup and send cannot redirect the message: the send just fails.
//
// Sends block the calling thread for at most kSendTimeoutMs and run none of the program's own
// events meanwhile. Without a session bus no window is ever found. Use from one thread.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <vector>

#include "player/messenger.h"

namespace tavrel {

class DBusMessenger : public PlayerMessenger {
public:
    // How long one message may take before the send gives up.
    static constexpr int kSendTimeoutMs = 100;
    // The bus's own timer is set this much shorter: after it fires, its time-out takes a few
    // milliseconds to reach the waiting thread, and the whole wait must stay within the limit.
    // An answer that comes later is not lost to the player; only its result is, which the
    // player operations never look at.
    static constexpr int kTimeoutDeliveryMs = 4;
    // The bus daemon itself answers lookups at once; this only bounds a stuck daemon.
    static constexpr int kLookupTimeoutMs = 1000;

    explicit DBusMessenger(QDBusConnection bus = QDBusConnection::sessionBus());

    WindowHandle FindWindowByClass(const std::string& windowClass) override;
    bool SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override;
    // The record's bytes travel in the call; no address crosses the bus.
    bool SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData, const void* data,
                      std::uint32_t cbData) override;
    // Starts `xdg-open file://<path, percent-encoded>` detached, without a shell; `owner` has no
    // meaning here. The URL form keeps any path from being read as an option or another scheme,
    // and carries its bytes unchanged.
    bool ShellOpen(WindowHandle owner, const std::string& path) override;

private:
    bool Call(WindowHandle window, const char* method, const QList<QVariant>& arguments);

    QDBusConnection bus_;
    std::vector<QString> owners_;  // handle h is owners_[h - 1]
};

}  // namespace tavrel
