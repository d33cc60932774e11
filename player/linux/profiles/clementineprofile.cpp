// Clementine 1.4: its command line's remote options for the playlist (handoverprofile.h), MPRIS
// for the transport commands and the state. Files handed to a stopped Clementine start playing
// when its own setting says so (Behaviour, "when adding from the menu": by default "if
// stopped"); that is the user's choice, kept.
#include "player/linux/profilebase/handoverprofile.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

std::unique_ptr<PlayerProfile> Make(PlayerLink link) {
    return std::make_unique<HandOverProfile>(std::move(link), QStringLiteral("clementine"));
}

}  // namespace

const PlayerProfileEntry& ClementineProfile() {
    static const PlayerProfileEntry entry{"Clementine", {"org.mpris.MediaPlayer2.clementine"}, {"clementine"}, Make};
    return entry;
}

}  // namespace tavrel
