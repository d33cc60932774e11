#include "player/mpris/mpristranslator.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QThread>

#include "player/dbus/busdaemon.h"
#include "player/dbus/fileurl.h"
#include "player/mpris/mprisplayers.h"
#include "player/player.h"

namespace tavrel {

namespace {

bool Answered(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

// The value of a Properties.Get reply.
QVariant GotValue(const QDBusMessage& reply) {
    if (!Answered(reply) || reply.arguments().isEmpty()) return {};
    return reply.arguments().front().value<QDBusVariant>().variant();
}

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

MprisTranslator::MprisTranslator(QDBusConnection bus, PeerCalls& calls) : bus_(std::move(bus)), calls_(calls) {}

QDBusMessage MprisTranslator::Send(const QDBusMessage& call) { return calls_.Call(call, MprisProbe(call.service())); }

MprisTranslator::Abilities MprisTranslator::AbilitiesOf(const QString& player) {
    const auto known = abilities_.find(player);
    if (known != abilities_.end()) return known->second;
    Abilities abilities;
    const QDBusMessage editable = Send(MprisGet(player, kMprisTrackListInterface, "CanEditTracks"));
    // HasTrackList is not asked: VLC says false there yet edits its list through the interface.
    abilities.editableTrackList = GotValue(editable).toBool();
    abilities.audacious = NameOwner(bus_, QLatin1String(kAudaciousName)) == player;
    // A player that did not answer in time is asked again next time.
    if (!PeerCalls::IsTimeout(editable)) abilities_.emplace(player, abilities);
    return abilities;
}

bool MprisTranslator::Message(const QString& player, std::uint32_t message, std::uintptr_t wParam,
                              std::intptr_t lParam) {
    if (message == kWmCommand && lParam == 0 && wParam == kWinampPause) return Pause(player);
    if (message == kWmCommand && lParam == 0) {
        const char* method = TransportMethod(wParam);
        return method && Answered(Send(MprisCall(player, kMprisPath, kMprisPlayerInterface, method)));
    }
    if (message == kWmUser && wParam == 0 && lParam == kUserClearList) return Clear(player);
    return false;
}

// Winamp's pause button pauses what plays, resumes what is paused and leaves a stopped player
// stopped. The player is told which of these it is to do, rather than to toggle: a toggle that
// comes right after a pause may meet the player before its own state has caught up (VLC then
// pauses twice), and MPRIS's toggle starts a stopped player.
bool MprisTranslator::Pause(const QString& player) {
    const QDBusMessage status = Send(MprisGet(player, kMprisPlayerInterface, "PlaybackStatus"));
    const QString now = GotValue(status).toString();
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

QStringList MprisTranslator::Tracks(const QString& player) {
    QStringList ids;
    const QVariant value = GotValue(Send(MprisGet(player, kMprisTrackListInterface, "Tracks")));
    if (value.canConvert<QDBusArgument>()) {
        QList<QDBusObjectPath> paths;
        value.value<QDBusArgument>() >> paths;
        for (const QDBusObjectPath& path : paths) ids.append(path.path());
    }
    return ids;
}

bool MprisTranslator::Clear(const QString& player) {
    const Abilities abilities = AbilitiesOf(player);
    if (abilities.editableTrackList) {
        bool answered = true;
        for (const QString& track : Tracks(player)) {
            answered = Answered(Send(MprisCall(player, kMprisPath, kMprisTrackListInterface, "RemoveTrack",
                                               {QVariant::fromValue(QDBusObjectPath(track))})));
        }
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
        if (appended.type() != QDBusMessage::ErrorMessage || PeerCalls::IsTimeout(appended)) return Answered(appended);
        // The player keeps to the letter of MPRIS: after its last track, or first in an empty list.
        const QStringList tracks = Tracks(player);
        return Answered(addAfter(tracks.isEmpty() ? QLatin1String(kMprisNoTrack) : tracks.back()));
    }
    if (abilities.audacious) return AddToAudacious(player, url);
    return Answered(Send(MprisCall(player, kMprisPath, kMprisPlayerInterface, "OpenUri", {url})));
}

int MprisTranslator::AudaciousLength(const QString& player) {
    const QDBusMessage reply = Send(MprisCall(player, kAudaciousPath, kAudaciousInterface, "Length"));
    return Answered(reply) && !reply.arguments().isEmpty() ? reply.arguments().front().toInt() : -1;
}

bool MprisTranslator::AddToAudacious(const QString& player, const QString& url) {
    QElapsedTimer elapsed;
    elapsed.start();
    const int before = AudaciousLength(player);
    if (!Answered(Send(MprisCall(player, kAudaciousPath, kAudaciousInterface, "Add", {url})))) return false;
    // Audacious looks at the file in the background and puts it in the playlist later. Winamp has
    // it there when the message returns, and the messages that follow (play, clear) rely on that,
    // so the add lasts until the playlist has grown, within the message's time-out.
    while (before >= 0 && elapsed.elapsed() < PeerCalls::kSendTimeoutMs) {
        const int now = AudaciousLength(player);
        if (now < 0 || now > before) break;
        QThread::usleep(500);
    }
    return true;
}

}  // namespace tavrel
