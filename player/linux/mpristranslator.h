// The Winamp messages, as the player standing where Winamp stands takes them: each message is one
// of the seven player operations, and the player's profile (profiles.h) does it as that player
// does; a player without a profile of its own gets plain MPRIS (mprisprofile.h).
//
//   WM_COMMAND 40045 play          WM_COMMAND 40046 pause (resume)     WM_COMMAND 40047 stop
//   WM_COMMAND 40048 next          WM_COMMAND 40044 previous
//   WM_USER, lParam 101            empty the playlist (and stop)
//   WM_COPYDATA, dwData 100        append the file to the playlist
//
// Anything else has no form here and sends nothing. Every call goes through PeerCalls: at most
// the message time-out each, nothing to a hung player.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "player/dbus/peercalls.h"
#include "player/linux/profilebase/playerprofile.h"
#include "player/linux/profilebase/remotecommand.h"
#include "player/linux/profilebase/tracklistwatch.h"

namespace tavrel {

class MprisTranslator {
public:
    MprisTranslator(QDBusConnection bus, PeerCalls& calls, PeerCalls::Clock::duration hungAfter = PeerCalls::kHungAfter);
    ~MprisTranslator();
    MprisTranslator(const MprisTranslator&) = delete;
    MprisTranslator& operator=(const MprisTranslator&) = delete;

    // `player` is the player's unique connection name. True when the player took the message;
    // false when it has no form here.
    bool Message(const QString& player, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // WM_COPYDATA: `bytes` is the record's data, the path and its terminating zero.
    bool CopyData(const QString& player, std::uintptr_t dwData, std::string_view bytes);

    // The command's burst has ended: every profile hands over what it held back.
    void EndBurst();

private:
    // The profile serving `player`, chosen at the first message to it. Unique names are never
    // reused, so one chosen stays right for as long as the connection lives.
    PlayerProfile& ProfileOf(const QString& player);

    QDBusConnection bus_;
    PeerCalls& calls_;
    TrackListWatch watch_;
    RemoteCommands remote_;
    std::map<QString, std::unique_ptr<PlayerProfile>> profiles_;
};

}  // namespace tavrel
