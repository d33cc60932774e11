// The Winamp messages, as an MPRIS player understands them.
//
//   WM_COMMAND 40045 play      Player.Play; through an editable TrackList, returns once the
//                              player says it plays or has nothing to play (see SettlePlaying)
//   WM_COMMAND 40046 pause     by Player.PlaybackStatus: Playing -> Pause, Paused -> Play,
//                              Stopped -> nothing (Winamp's button toggles and ignores a stop);
//                              no status -> Player.PlayPause
//   WM_COMMAND 40047 stop      Player.Stop; through an editable TrackList, returns once the
//                              player has let the track go (see SettleStopped)
//   WM_COMMAND 40048 next      Player.Next
//   WM_COMMAND 40044 previous  Player.Previous
//   WM_USER, lParam 101        empty the playlist: through an editable TrackList, what plays is
//                              stopped (Player.Stop), then every track removed (those Tracks
//                              lists and those the player said it added, see tracklistwatch.h)
//                              in one batch; else the player's own
//                              playlist interface (Audacious's org.atheme.audacious Clear); else
//                              nothing
//   WM_COPYDATA, dwData 100    append the file's file:// URL without starting it:
//                              TrackList.AddTrack at the end, else the player's own interface
//                              (Audacious: Add), else Player.OpenUri (which plays it at once)
//
// A clear through the track list returns once the player has stopped (within the clear's
// second), as Winamp's does. Anything else has no MPRIS form and sends nothing. Every
// call goes through PeerCalls: at most the message time-out each, nothing to a hung player. Every
// value read is checked for its type first; a value of another type counts as no answer.
//
// Audacious puts an added file into its playlist a moment after it answers Add. Winamp has it
// there when the message returns, and play and clear rely on that; so play, next, previous and
// clear first wait until the files added before them are in (while the playlist keeps growing, a
// second at most), and an add itself costs one call, within a burst one that is not waited for.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <cstdint>
#include <map>
#include <string_view>

#include "player/dbus/peercalls.h"
#include "player/mpris/tracklistwatch.h"

namespace tavrel {

// AddTrack's "after this track" for the end of the list. MPRIS has no such value: VLC takes this
// one, whose Tracks lists nothing while it is stopped. A player that refuses it gets the track
// after the last one it lists.
inline constexpr char kMprisAppendTrack[] = "/org/mpris/MediaPlayer2/TrackList/Append";
inline constexpr char kMprisNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

inline constexpr char kAudaciousName[] = "org.atheme.audacious";
inline constexpr char kAudaciousPath[] = "/org/atheme/audacious";
inline constexpr char kAudaciousInterface[] = "org.atheme.audacious";

class MprisTranslator {
public:
    MprisTranslator(QDBusConnection bus, PeerCalls& calls);

    // `player` is the player's unique connection name. True when the player answered the last
    // call the message became; false when it has no MPRIS form.
    bool Message(const QString& player, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // WM_COPYDATA: `bytes` is the record's data, the path and its terminating zero.
    bool CopyData(const QString& player, std::uintptr_t dwData, std::string_view bytes);

private:
    // What a player offers beyond Player. Learnt once per connection: unique names are never
    // reused, and a player does not change its interfaces while it runs.
    struct Abilities {
        bool editableTrackList = false;
        bool audacious = false;
        // Whether CanPause says if the player still holds a track (VLC: only while it has one
        // open). Taken as so until a stopped player keeps saying true for a whole settle.
        bool canPauseMeansATrack = true;
    };
    Abilities AbilitiesOf(const QString& player);

    bool Pause(const QString& player);
    bool Clear(const QString& player);
    bool Add(const QString& player, const QString& url);
    QDBusMessage Send(const QDBusMessage& call);
    QString PlaybackStatus(const QString& player);  // empty when it does not say
    QStringList Tracks(const QString& player, int timeoutMs = PeerCalls::kSendTimeoutMs);
    // Waits until the player says it is stopped and, where CanPause tells, no longer holds the
    // track it stopped, until `deadline` at most.
    void SettleStopped(const QString& player, PeerCalls::Clock::time_point deadline);
    // Waits until the player says it plays, or that it has nothing to play, until `deadline`.
    void SettlePlaying(const QString& player, PeerCalls::Clock::time_point deadline);
    int AudaciousLength(const QString& player);  // -1 when it does not answer
    bool AddToAudacious(const QString& player, const QString& url);
    // Waits until the files added to Audacious are in its playlist (see above).
    void AudaciousSettle(const QString& player);

    QDBusConnection bus_;
    PeerCalls& calls_;
    TrackListWatch watch_;
    std::map<QString, Abilities> abilities_;
    // The length each Audacious's playlist reaches once the files added are in.
    std::map<QString, int> audaciousLength_;
};

}  // namespace tavrel
