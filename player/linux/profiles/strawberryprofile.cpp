// Strawberry 1.0: its command line's remote options for the playlist (handoverprofile.h), MPRIS
// for the transport commands and the state.
#include "player/linux/profilebase/handoverprofile.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

std::unique_ptr<PlayerProfile> Make(PlayerLink link) {
    return std::make_unique<HandOverProfile>(std::move(link), QStringLiteral("strawberry"));
}

}  // namespace

const PlayerProfileEntry& StrawberryProfile() {
    static const PlayerProfileEntry entry{"Strawberry", {"org.mpris.MediaPlayer2.strawberry"}, {"strawberry"}, Make};
    return entry;
}

}  // namespace tavrel
