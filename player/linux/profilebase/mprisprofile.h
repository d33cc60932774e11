// Plain MPRIS, the profile of every player without one of its own, and what the other profiles
// build on:
//
//   play      Player.Play; through an editable TrackList, returns once the player says it plays
//             or has nothing to play (see SettlePlaying)
//   pause     by Player.PlaybackStatus: Playing -> Pause, Paused -> Play, Stopped -> nothing
//             (Winamp's button toggles and ignores a stop); no status -> Player.PlayPause
//   stop      Player.Stop; through an editable TrackList, returns once the player has let the
//             track go (see SettleStopped)
//   next      Player.Next
//   previous  Player.Previous
//   clear     through an editable TrackList, what plays is stopped (Player.Stop), then every track
//             removed (those Tracks lists and those the player said it added, see
//             tracklistwatch.h) in one batch; else nothing
//   append    the file's file:// URL: TrackList.AddTrack at the end, else Player.OpenUri (which
//             plays it at once)
//
// A clear through the track list returns once the player has stopped (within the clear's second),
// as Winamp's does. Every value read is checked for its type first; a value of another type counts
// as no answer.
#pragma once

#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <optional>

#include "player/linux/profilebase/playerprofile.h"

namespace tavrel {

// AddTrack's "after this track" for the end of the list. MPRIS has no such value: VLC takes this
// one, whose Tracks lists nothing while it is stopped. A player that refuses it gets the track
// after the last one it lists.
inline constexpr char kMprisAppendTrack[] = "/org/mpris/MediaPlayer2/TrackList/Append";
inline constexpr char kMprisNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

class MprisProfile : public PlayerProfile {
public:
    using PlayerProfile::PlayerProfile;

    bool Play() override;
    bool Pause() override;
    bool Stop() override;
    bool Next() override;
    bool Previous() override;
    bool Clear() override;
    bool Append(const std::string& path) override;
    QString Status() override;
    void EndBurst() override { trackListUnansweredInBurst_ = false; }

protected:
    // Whether the player edits its list through the TrackList interface (CanEditTracks). Learnt
    // once: a player does not change its interfaces while it runs. One that did not answer in time
    // is asked again next time, and meanwhile taken for one without.
    bool EditableTrackList();
    // A call of the Player interface.
    QDBusMessage PlayerMethod(const char* method);
    bool Transport(const char* method);
    QStringList Tracks(int timeoutMs = PeerCalls::kOwnTimeout);
    // Waits until the player says it is stopped and, where CanPause tells, no longer holds the
    // track it stopped, until `deadline` at most.
    void SettleStopped(PeerCalls::Clock::time_point deadline);
    // Waits until the player says it plays, or that it has nothing to play, until `deadline`.
    void SettlePlaying(PeerCalls::Clock::time_point deadline);

private:
    std::optional<bool> editableTrackList_;
    int trackListUnanswered_ = 0;             // times CanEditTracks went unanswered
    bool trackListUnansweredInBurst_ = false;
    // Whether CanPause says if the player still holds a track (VLC: only while it has one open).
    // Taken as so until a stopped player keeps saying true for a whole settle.
    bool canPauseMeansATrack_ = true;
};

// The profile of players without one of their own.
std::unique_ptr<PlayerProfile> MakeMprisProfile(PlayerLink link);

}  // namespace tavrel
