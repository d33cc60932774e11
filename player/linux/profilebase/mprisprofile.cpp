#include "player/linux/profilebase/mprisprofile.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QSet>
#include <QThread>

#include "player/dbus/fileurl.h"
#include "player/linux/profilebase/mprisplayers.h"
#include "player/linux/profilebase/tracklistwatch.h"

namespace tavrel {

std::unique_ptr<PlayerProfile> MakeMprisProfile(PlayerLink link) {
    return std::make_unique<MprisProfile>(std::move(link));
}

QDBusMessage MprisProfile::PlayerMethod(const char* method) {
    return Link().Method(kMprisPath, kMprisPlayerInterface, method);
}

bool MprisProfile::EditableTrackList() {
    if (editableTrackList_) return *editableTrackList_;
    // A player that left the question unanswered is not asked again within the burst, and one
    // that leaves it so in two bursts (Lollypop never answers it) is taken for one without.
    if (trackListUnansweredInBurst_) return false;
    const QDBusMessage editable = Link().Send(MprisGet(Link().Owner(), kMprisTrackListInterface, "CanEditTracks"));
    // HasTrackList is not asked: VLC says false there yet edits its list through the interface.
    // A player that did not answer in time is asked again next time; meanwhile it is taken for a
    // plain MPRIS player, and a hung one costs no question to the bus either.
    if (PeerCalls::IsTimeout(editable)) {
        if (Link().InBurst()) trackListUnansweredInBurst_ = true;
        if (++trackListUnanswered_ >= 2 && !Link().Calls().IsHung(Link().Owner())) editableTrackList_ = false;
        return false;
    }
    editableTrackList_ = PropertyValue(editable, "b").toBool();
    return *editableTrackList_;
}

bool MprisProfile::Transport(const char* method) {
    const PeerCalls::Clock::time_point start = PeerCalls::Clock::now();
    const bool answered = Answered(Link().Send(PlayerMethod(method)));
    // Settled only where a clear or an add of this program may be caught mid-way.
    if (answered && editableTrackList_.value_or(false)) {
        if (method == std::string_view("Stop")) SettleStopped(start + Link().Calls().BatchLimit());
        if (method == std::string_view("Play")) SettlePlaying(start + Link().Calls().BatchLimit());
    }
    return answered;
}

bool MprisProfile::Play() { return Transport("Play"); }
bool MprisProfile::Stop() { return Transport("Stop"); }
bool MprisProfile::Next() { return Transport("Next"); }
bool MprisProfile::Previous() { return Transport("Previous"); }

// Winamp's pause button pauses what plays, resumes what is paused and leaves a stopped player
// stopped. The player is told which of these it is to do, rather than to toggle: a toggle that
// comes right after a pause may meet the player before its own state has caught up (VLC then
// pauses twice), and MPRIS's toggle starts a stopped player.
bool MprisProfile::Pause() {
    const QString now = Status();
    if (now == QLatin1String("Stopped")) return true;
    const char* method = now == QLatin1String("Playing") ? "Pause"
                         : now == QLatin1String("Paused") ? "Play"
                                                          : "PlayPause";  // a player that does not say
    return Answered(Link().Send(PlayerMethod(method)));
}

QString MprisProfile::Status() {
    return PropertyValue(Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "PlaybackStatus")), "s").toString();
}

QStringList MprisProfile::Tracks(int timeoutMs) {
    QStringList ids;
    const QVariant value =
        PropertyValue(Link().Send(MprisGet(Link().Owner(), kMprisTrackListInterface, "Tracks"), timeoutMs), "ao");
    if (!value.isValid()) return ids;
    QList<QDBusObjectPath> paths;
    value.value<QDBusArgument>() >> paths;
    for (const QDBusObjectPath& path : paths) ids.append(path.path());
    return ids;
}

bool MprisProfile::Clear() {
    if (!EditableTrackList()) return false;
    const QString player = Link().Owner();
    PeerCalls& calls = Link().Calls();
    TrackListWatch& watch = Link().Watch();
    if (calls.IsHung(player)) return false;
    const PeerCalls::Clock::time_point start = PeerCalls::Clock::now();
    // Told to remove the track it plays, VLC moves on, on its own time, to a track it still
    // lists, one the clear may be about to remove, and starts that after the clear is done.
    // So what plays is stopped first and the list emptied after.
    const QString status = Status();
    if (status == QLatin1String("Playing") || status == QLatin1String("Paused")) {
        if (!Answered(Link().Send(PlayerMethod("Stop")))) return false;
        SettleStopped(start + Link().Calls().BatchLimit() / 4);
    }
    // A long list takes its time to read; the read is part of the clear's one batch.
    QStringList tracks = Tracks(static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Link().Calls().BatchLimit() / 2).count()));
    QSet<QString> listed(tracks.begin(), tracks.end());
    watch.Listed(player, tracks);
    // Those it listed are gone once removed; tracks it added but does not list (VLC stopped)
    // are named by its signals, and the adds it did not announce by its answers.
    const PeerCalls::Clock::time_point asked = start + Link().Calls().BatchLimit() * 3 / 4;
    const TrackListWatch::Known known = watch.Added(player, asked);
    for (const QString& track : known.added)
        if (!listed.contains(track)) {
            tracks.append(track);
            listed.insert(track);
        }
    QStringList unsure;
    for (const QString& id : known.unsure)
        if (!listed.contains(id)) unsure.append(id);
    const auto metadata = [&](qsizetype i) {
        return Link().Method(kMprisPath, kMprisTrackListInterface, "GetTracksMetadata",
                             {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(unsure[i])})});
    };
    const QList<QDBusMessage> answers = calls.AskAll(unsure.size(), metadata, Link().Probe(), asked);
    for (qsizetype i = 0; i < answers.size(); ++i)
        if (TrackListWatch::IsTrack(answers[i], unsure[i])) tracks.append(unsure[i]);
    const auto remove = [&](qsizetype i) {
        return Link().Method(kMprisPath, kMprisTrackListInterface, "RemoveTrack",
                             {QVariant::fromValue(QDBusObjectPath(tracks[i]))});
    };
    // The removals get their own time per track, within the clear's second: the reads and the
    // stop before them must not leave a short list none.
    const bool answered = calls.CallAll(tracks.size(), remove, Link().Probe(), PeerCalls::Clock::now(),
                                        start + Link().Calls().BatchLimit());
    if (answered) watch.Forget(player, tracks);
    if (answered && !tracks.isEmpty()) SettleStopped(start + Link().Calls().BatchLimit());
    return answered;
}

bool MprisProfile::Append(const std::string& path) {
    const QByteArray encoded = FileUrl(path);
    if (encoded.isEmpty()) return false;
    const QString url = QString::fromLatin1(encoded);
    if (!EditableTrackList()) return Answered(Link().Send(PlayerMethod("OpenUri") << url));
    auto addAfter = [&](const QString& track) {
        return Link().Send(Link().Method(kMprisPath, kMprisTrackListInterface, "AddTrack",
                                         {url, QVariant::fromValue(QDBusObjectPath(track)), false}));
    };
    const QDBusMessage appended = addAfter(QLatin1String(kMprisAppendTrack));
    if (Answered(appended)) Link().Watch().AddSent(Link().Owner(), url);
    if (appended.type() != QDBusMessage::ErrorMessage || PeerCalls::IsTimeout(appended)) return Answered(appended);
    // The player keeps to the letter of MPRIS: after its last track, or first in an empty list.
    const QStringList tracks = Tracks();
    const QDBusMessage added = addAfter(tracks.isEmpty() ? QLatin1String(kMprisNoTrack) : tracks.back());
    if (Answered(added)) Link().Watch().AddSent(Link().Owner(), url);
    return Answered(added);
}

// Winamp has stopped when its stop or clear returns. VLC stops on its own time: it goes on saying
// it plays for a moment, then says it is stopped while it still tears the track down; a play sent
// before it has let the track go is lost, or leaves it saying it plays while it plays nothing. It
// can pause only while it holds a track, so CanPause turning false is the moment it has let go.
// A player whose CanPause stays true once stopped is waited for so only once.
void MprisProfile::SettleStopped(PeerCalls::Clock::time_point deadline) {
    const bool known = editableTrackList_.has_value();
    bool stopped = false;
    const auto settled = [&] {
        const QString status = Status();
        stopped = status != QLatin1String("Playing") && status != QLatin1String("Paused");
        if (!stopped || !known || !canPauseMeansATrack_) return stopped;
        const QVariant canPause =
            PropertyValue(Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "CanPause")), "b");
        return !canPause.toBool();  // no answer, or one of another type, tells nothing to wait for
    };
    while (!settled()) {
        if (PeerCalls::Clock::now() >= deadline) {
            if (stopped && known) canPauseMeansATrack_ = false;
            return;
        }
        QThread::usleep(2000);
    }
}

// Winamp plays when its play returns. VLC starts on its own time, and a clear that comes first
// meets a player that says it is stopped and starts the removed track a moment later, too late to
// be stopped with it. A player with nothing to play is not waited for.
void MprisProfile::SettlePlaying(PeerCalls::Clock::time_point deadline) {
    const auto settled = [&] {
        if (Status() != QLatin1String("Stopped")) return true;  // playing, or no answer to wait for
        const QVariant canPlay =
            PropertyValue(Link().Send(MprisGet(Link().Owner(), kMprisPlayerInterface, "CanPlay")), "b");
        return !canPlay.toBool();
    };
    while (!settled() && PeerCalls::Clock::now() < deadline) QThread::usleep(2000);
}

}  // namespace tavrel
