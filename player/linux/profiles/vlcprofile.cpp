// VLC: MPRIS throughout, its editable TrackList for clear and append. What VLC does on its own
// time (it lets a stopped track go, and starts a played one, a moment after it answers; it lists
// in Tracks only what it last started playing from, and announces only some adds) the plain MPRIS
// profile already waits for and works around (mprisprofile.h, tracklistwatch.h): VLC is where
// those ways were learnt.
#include "player/linux/profilebase/mprisprofile.h"
#include "player/linux/profiles/profiles.h"

namespace tavrel {

namespace {

std::unique_ptr<PlayerProfile> Make(PlayerLink link) { return std::make_unique<MprisProfile>(std::move(link)); }

}  // namespace

const PlayerProfileEntry& VlcProfile() {
    static const PlayerProfileEntry entry{"VLC", {"org.mpris.MediaPlayer2.vlc"}, {"vlc", "cvlc"}, Make};
    return entry;
}

}  // namespace tavrel
