// The players that have a profile of their own (playerprofile.h), and how the one for a player
// connection is chosen.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>
#include <vector>

#include "player/linux/profilebase/playerprofile.h"

namespace tavrel {

struct PlayerProfileEntry {
    const char* player;  // the player's name, as users know it
    // Well-known names the player's connection holds; one held by the connection found chooses
    // this profile. Names other than MPRIS ones also make a player be found (one whose MPRIS is
    // off, say).
    std::vector<const char*> busNames;
    // Names its process runs under (/proc/PID/comm), for a player whose bus names do not tell.
    std::vector<const char*> programs;
    std::unique_ptr<PlayerProfile> (*make)(PlayerLink link);
};

// Every profile, in the order they are tried.
const std::vector<const PlayerProfileEntry*>& PlayerProfiles();

// The profile for the player `instance` describes: the first whose bus names the connection holds,
// else the first whose program names match its process, else none.
const PlayerProfileEntry* ChooseProfile(const QDBusConnection& bus, const PlayerInstance& instance);

}  // namespace tavrel
