/*
 * Expands the one profile list twice, first into declarations and then into a table of pointers,
 * which is searched for the profile fitting a player's connection.
 */
#include "player/linux/profiles/profiles.h"

#include "player/dbus/busdaemon.h"
#include "player/linux/profilebase/mprisplayers.h"

namespace tavrel {

#define TAVREL_PLAYER_PROFILE(F) const PlayerProfileEntry& F();
#include "player/linux/profiles/profilelist.h"
#undef TAVREL_PLAYER_PROFILE

const std::vector<const PlayerProfileEntry*>& PlayerProfiles() {
    // Filled on the first call only, in the list's order, which both searches below follow.
    static const std::vector<const PlayerProfileEntry*> profiles = {
#define TAVREL_PLAYER_PROFILE(F) &F(),
#include "player/linux/profiles/profilelist.h"
#undef TAVREL_PLAYER_PROFILE
    };
    return profiles;
}

const PlayerProfileEntry* ChooseProfile(const QDBusConnection& bus, const PlayerInstance& instance) {
    // The name's present owner must be this very connection: a name held by another running player
    // chooses nothing.
    for (const PlayerProfileEntry* entry : PlayerProfiles())
        for (const char* name : entry->busNames)
            if (NameOwner(bus, QLatin1String(name)) == instance.owner) return entry;
    if (instance.program.isEmpty()) return nullptr;
    for (const PlayerProfileEntry* entry : PlayerProfiles())
        for (const char* program : entry->programs)
            if (instance.program == QLatin1String(program)) return entry;
    return nullptr;
}

}  // namespace tavrel
