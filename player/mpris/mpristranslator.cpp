#include "player/mpris/mpristranslator.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSet>
#include <QThread>

#include "player/dbus/busdaemon.h"
#include "player/dbus/fileurl.h"
#include "player/mpris/mprisplayers.h"
#include "player/player.h"

namespace tavrel {

namespace {

bool Answered(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }


const char* TransportMethod(std::uintptr_t command) {
    switch (command) {
        case kWinampPlay: return "Play";
        case kWinampStop: return "Stop";
        case kWinampNext: return "Next";
        case kWinampPrevious: return "Previous";
        default: return nullptr;
    }
}

}  // namespace

MprisTranslator::MprisTranslator(QDBusConnection bus, PeerCalls& calls)
    : bus_(std::move(bus)), calls_(calls), watch_(bus_) {}

QDBusMessage MprisTranslator::Send(const QDBusMessage& call) { return calls_.Call(call, MprisProbe(call.service())); }

MprisTranslator::Abilities MprisTranslator::AbilitiesOf(const QString& player) {
    const auto known = abilities_.find(player);
    if (known != abilities_.end()) return known->second;
    Abilities abilities;
    const QDBusMessage editable = Send(MprisGet(player, kMprisTrackListInterface, "CanEditTracks"));
    // HasTrackList is not asked: VLC says false there yet edits its list through the interface.
    // A player that did not answer in time is asked again next time; meanwhile it is taken for a
    // plain MPRIS player, and a hung one costs no question to the bus either.
    if (PeerCalls::IsTimeout(editable)) return abilities;
    abilities.editableTrackList = PropertyValue(editable, "b").toBool();
    abilities.audacious = NameOwner(bus_, QLatin1String(kAudaciousName)) == player;
    abilities_.emplace(player, abilities);
    return abilities;
}

bool MprisTranslator::Message(const QString& player, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
    if (message == kWmCommand && lParam == 0 && wParam == kWinampPause) return Pause(player);
    const bool playlistMatters = (message == kWmCommand && lParam == 0 &&
                                  (wParam == kWinampPlay || wParam == kWinampNext || wParam == kWinampPrevious)) ||
                                 (message == kWmUser && wParam == 0 && lParam == kUserClearList);
    if (playlistMatters) AudaciousSettle(player);
    if (message == kWmCommand && lParam == 0) {
        const char* method = TransportMethod(wParam);
        if (!method) return false;
        const PeerCalls::Clock::time_point start = PeerCalls::Clock::now();
        const bool answered = Answered(Send(MprisCall(player, kMprisPath, kMprisPlayerInterface, method)));
        // Settled only where a clear or an add of this program may be caught mid-way.
        const auto known = abilities_.find(player);
        if (answered && known != abilities_.end() && known->second.editableTrackList) {
            if (wParam == kWinampStop) SettleStopped(player, start + PeerCalls::kBatchLimit);
            if (wParam == kWinampPlay) SettlePlaying(player, start + PeerCalls::kBatchLimit);
        }
        return answered;
    }
    if (message == kWmUser && wParam == 0 && lParam == kUserClearList) return Clear(player);
    return false;
}

// Winamp's pause button pauses what plays, resumes what is paused and leaves a stopped player
// stopped. The player is told which of these it is to do, rather than to toggle: a toggle that
// comes right after a pause may meet the player before its own state has caught up (VLC then
// pauses twice), and MPRIS's toggle starts a stopped player.
bool MprisTranslator::Pause(const QString& player) {
    const QString now = PlaybackStatus(player);
    if (now == QLatin1String("Stopped")) return true;
    const char* method = now == QLatin1String("Playing") ? "Pause"
                         : now == QLatin1String("Paused") ? "Play"
                                                          : "PlayPause";  // a player that does not say
    return Answered(Send(MprisCall(player, kMprisPath, kMprisPlayerInterface, method)));
}

bool MprisTranslator::CopyData(const QString& player, std::uintptr_t dwData, std::string_view bytes) {
    if (dwData != kCopyDataAddFile) return false;
    const std::string_view path = bytes.substr(0, bytes.find('\0'));
    const QByteArray url = FileUrl(path);
    if (url.isEmpty()) return false;
    return Add(player, QString::fromLatin1(url));
}

QString MprisTranslator::PlaybackStatus(const QString& player) {
    return PropertyValue(Send(MprisGet(player, kMprisPlayerInterface, "PlaybackStatus")), "s").toString();
}

QStringList MprisTranslator::Tracks(const QString& player, int timeoutMs) {
    QStringList ids;
    const QDBusMessage get = MprisGet(player, kMprisTrackListInterface, "Tracks");
    const QVariant value = PropertyValue(calls_.Call(get, MprisProbe(player), timeoutMs), "ao");
    if (!value.isValid()) return ids;
    QList<QDBusObjectPath> paths;
    value.value<QDBusArgument>() >> paths;
    for (const QDBusObjectPath& path : paths) ids.append(path.path());
    return ids;
}

bool MprisTranslator::Clear(const QString& player) {
    const Abilities abilities = AbilitiesOf(player);
    if (abilities.editableTrackList) {
        if (calls_.IsHung(player)) return false;
        const PeerCalls::Clock::time_point start = PeerCalls::Clock::now();
        // Told to remove the track it plays, VLC moves on, on its own time, to a track it still
        // lists, one the clear may be about to remove, and starts that after the clear is done.
        // So what plays is stopped first and the list emptied after.
        const QString status = PlaybackStatus(player);
        if (status == QLatin1String("Playing") || status == QLatin1String("Paused")) {
            if (!Answered(Send(MprisCall(player, kMprisPath, kMprisPlayerInterface, "Stop")))) return false;
            SettleStopped(player, start + PeerCalls::kBatchLimit / 4);
        }
        // A long list takes its time to read; the read is part of the clear's one batch.
        QStringList tracks = Tracks(player, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                 PeerCalls::kBatchLimit / 2).count()));
        QSet<QString> listed(tracks.begin(), tracks.end());
        watch_.Listed(player, tracks);
        // Those it listed are gone once removed; tracks it added but does not list (VLC stopped)
        // are named by its signals, and the adds it did not announce by its answers.
        const PeerCalls::Clock::time_point asked = start + PeerCalls::kBatchLimit * 3 / 4;
        const TrackListWatch::Known known = watch_.Added(player, asked);
        for (const QString& track : known.added)
            if (!listed.contains(track)) {
                tracks.append(track);
                listed.insert(track);
            }
        QStringList unsure;
        for (const QString& id : known.unsure)
            if (!listed.contains(id)) unsure.append(id);
        const auto metadata = [&](qsizetype i) {
            return MprisCall(player, kMprisPath, kMprisTrackListInterface, "GetTracksMetadata",
                             {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(unsure[i])})});
        };
        const QList<QDBusMessage> answers = calls_.AskAll(unsure.size(), metadata, MprisProbe(player), asked);
        for (qsizetype i = 0; i < answers.size(); ++i)
            if (TrackListWatch::IsTrack(answers[i], unsure[i])) tracks.append(unsure[i]);
        const auto remove = [&](qsizetype i) {
            return MprisCall(player, kMprisPath, kMprisTrackListInterface, "RemoveTrack",
                             {QVariant::fromValue(QDBusObjectPath(tracks[i]))});
        };
        // The removals get their own time per track, within the clear's second: the reads and the
        // stop before them must not leave a short list none.
        const bool answered = calls_.CallAll(tracks.size(), remove, MprisProbe(player), PeerCalls::Clock::now(),
                                             start + PeerCalls::kBatchLimit);
        if (answered) watch_.Forget(player, tracks);
        if (answered && !tracks.isEmpty()) SettleStopped(player, start + PeerCalls::kBatchLimit);
        return answered;
    }
    if (abilities.audacious) return Answered(Send(MprisCall(player, kAudaciousPath, kAudaciousInterface, "Clear")));
    return false;
}

bool MprisTranslator::Add(const QString& player, const QString& url) {
    const Abilities abilities = AbilitiesOf(player);
    if (abilities.editableTrackList) {
        auto addAfter = [&](const QString& track) {
            return Send(MprisCall(player, kMprisPath, kMprisTrackListInterface, "AddTrack",
                                  {url, QVariant::fromValue(QDBusObjectPath(track)), false}));
        };
        const QDBusMessage appended = addAfter(QLatin1String(kMprisAppendTrack));
        if (Answered(appended)) watch_.AddSent(player, url);
        if (appended.type() != QDBusMessage::ErrorMessage || PeerCalls::IsTimeout(appended)) return Answered(appended);
        // The player keeps to the letter of MPRIS: after its last track, or first in an empty list.
        const QStringList tracks = Tracks(player);
        const QDBusMessage added = addAfter(tracks.isEmpty() ? QLatin1String(kMprisNoTrack) : tracks.back());
        if (Answered(added)) watch_.AddSent(player, url);
        return Answered(added);
    }
    if (abilities.audacious) return AddToAudacious(player, url);
    return Answered(Send(MprisCall(player, kMprisPath, kMprisPlayerInterface, "OpenUri", {url})));
}

// Winamp has stopped when its stop or clear returns. VLC stops on its own time: it goes on saying
// it plays for a moment, then says it is stopped while it still tears the track down; a play sent
// before it has let the track go is lost, or leaves it saying it plays while it plays nothing. It
// can pause only while it holds a track, so CanPause turning false is the moment it has let go.
// A player whose CanPause stays true once stopped is waited for so only once.
void MprisTranslator::SettleStopped(const QString& player, PeerCalls::Clock::time_point deadline) {
    const auto known = abilities_.find(player);
    bool stopped = false;
    const auto settled = [&] {
        const QString status = PlaybackStatus(player);
        stopped = status != QLatin1String("Playing") && status != QLatin1String("Paused");
        if (!stopped || known == abilities_.end() || !known->second.canPauseMeansATrack) return stopped;
        const QVariant canPause = PropertyValue(Send(MprisGet(player, kMprisPlayerInterface, "CanPause")), "b");
        return !canPause.toBool();  // no answer, or one of another type, tells nothing to wait for
    };
    while (!settled()) {
        if (PeerCalls::Clock::now() >= deadline) {
            if (stopped && known != abilities_.end()) known->second.canPauseMeansATrack = false;
            return;
        }
        QThread::usleep(2000);
    }
}

// Winamp plays when its play returns. VLC starts on its own time, and a clear that comes first
// meets a player that says it is stopped and starts the removed track a moment later, too late to
// be stopped with it. A player with nothing to play is not waited for.
void MprisTranslator::SettlePlaying(const QString& player, PeerCalls::Clock::time_point deadline) {
    const auto settled = [&] {
        if (PlaybackStatus(player) != QLatin1String("Stopped")) return true;  // playing, or no answer to wait for
        const QVariant canPlay = PropertyValue(Send(MprisGet(player, kMprisPlayerInterface, "CanPlay")), "b");
        return !canPlay.toBool();
    };
    while (!settled() && PeerCalls::Clock::now() < deadline) QThread::usleep(2000);
}

int MprisTranslator::AudaciousLength(const QString& player) {
    const QDBusMessage reply = Send(MprisCall(player, kAudaciousPath, kAudaciousInterface, "Length"));
    return Answered(reply) && reply.signature() == QLatin1String("i") ? reply.arguments().front().toInt() : -1;
}

bool MprisTranslator::AddToAudacious(const QString& player, const QString& url) {
    auto expected = audaciousLength_.find(player);
    if (expected == audaciousLength_.end()) {
        const int before = AudaciousLength(player);
        if (before >= 0) expected = audaciousLength_.emplace(player, before).first;
    }
    const QDBusMessage add = MprisCall(player, kAudaciousPath, kAudaciousInterface, "Add", {url});
    // Audacious answers an add once the file is in its playlist, about twice as long as a bare
    // call takes. Within a burst, once it has answered for its length, the adds go without
    // waiting for each answer: it takes its calls in order, and the play or clear that follows
    // waits for the playlist to hold them all, as it does after single adds.
    const bool known = expected != audaciousLength_.end();
    if (!(known && calls_.InBurst() ? calls_.Post(add) : Answered(Send(add)))) return false;
    if (known) ++expected->second;
    return true;
}

void MprisTranslator::AudaciousSettle(const QString& player) {
    const auto expected = audaciousLength_.find(player);
    if (expected == audaciousLength_.end()) return;
    const int wanted = expected->second;
    audaciousLength_.erase(expected);
    using Clock = PeerCalls::Clock;
    const Clock::time_point start = Clock::now();
    Clock::time_point grew = start;
    int length = AudaciousLength(player);
    while (length >= 0 && length < wanted && Clock::now() - start < PeerCalls::kBatchLimit &&
           Clock::now() - grew < std::chrono::milliseconds(PeerCalls::kSendTimeoutMs)) {
        QThread::usleep(500);
        const int now = AudaciousLength(player);
        if (now > length) grew = Clock::now();
        length = now;
    }
}

}  // namespace tavrel
