// Which MPRIS player stands where Winamp stands when no Winamp window exists. Above the profiles,
// since players with a profile of their own may be found by their own bus names.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <string>

#include "player/dbus/peercalls.h"

namespace tavrel {

// The unique connection name of the player to use, or an empty text when none runs.
// `wanted` is the [player] mpris= setting: empty to choose (the one that is playing, else paused,
// else the first by bus name), or the name of the one to use, given with or without
// "org.mpris.MediaPlayer2." (a player that adds ".instanceN" to its name is found by the name
// before it). When the named player does not run, there is none.
QString ChooseMprisPlayer(const QDBusConnection& bus, PeerCalls& calls, const std::string& wanted);

}  // namespace tavrel
