#include "player/linux/playerchoice.h"

#include <algorithm>

#include "player/dbus/busdaemon.h"
#include "player/linux/profilebase/mprisplayers.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

// 0 playing, 1 paused, 2 anything else (stopped, hung, not answering).
int StatusRank(PeerCalls& calls, const QString& owner) {
    const QString status =
        PropertyValue(calls.Call(MprisGet(owner, kMprisPlayerInterface, "PlaybackStatus"), MprisProbe(owner)), "s")
            .toString();
    if (status == QLatin1String("Playing")) return 0;
    if (status == QLatin1String("Paused")) return 1;
    return 2;
}

}  // namespace

QString ChooseMprisPlayer(const QDBusConnection& bus, PeerCalls& calls, const std::string& wanted) {
    const QString prefix = QLatin1String(kMprisNamePrefix);
    QString only = QString::fromUtf8(wanted.data(), static_cast<qsizetype>(wanted.size())).trimmed();
    if (!only.isEmpty() && !only.startsWith(prefix)) only.prepend(prefix);

    // Players with a profile of their own may be on the bus under their own names only (one
    // whose MPRIS is off); with a setting, those of the player it names.
    QStringList own;
    for (const PlayerProfileEntry* entry : PlayerProfiles()) {
        const bool named = only.isEmpty() || std::any_of(entry->busNames.begin(), entry->busNames.end(),
                                                         [&](const char* n) { return only == QLatin1String(n); });
        if (!named) continue;
        for (const char* name : entry->busNames)
            if (!QLatin1String(name).startsWith(prefix)) own.append(QLatin1String(name));
    }
    QStringList names;
    for (const QString& name : ListNames(bus)) {
        if (own.contains(name)) {
            names.append(name);
            continue;
        }
        if (!name.startsWith(prefix) || name.size() == prefix.size()) continue;
        if (!only.isEmpty() && name != only && !name.startsWith(only + QLatin1Char('.'))) continue;
        names.append(name);
    }
    std::sort(names.begin(), names.end());
    // A player on the bus under its MPRIS name and its own is one player.
    QStringList owners;
    for (const QString& name : names) {
        const QString owner = NameOwner(bus, name);
        if (!owner.isEmpty() && !owners.contains(owner)) owners.append(owner);  // empty: it has left
    }

    QString chosen;
    int chosenRank = 3;
    for (const QString& owner : owners) {
        // One player needs no comparing; with several, the first that plays wins at once.
        const int rank = owners.size() == 1 ? 2 : StatusRank(calls, owner);
        if (rank < chosenRank) {
            chosen = owner;
            chosenRank = rank;
        }
        if (chosenRank == 0) break;
    }
    return chosen;
}

}  // namespace tavrel
