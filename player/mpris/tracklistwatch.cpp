#include "player/mpris/tracklistwatch.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>

#include "player/mpris/mprisplayers.h"

namespace tavrel {

namespace {

bool IsTrackListSignal(const QDBusMessage& message) {
    return message.path() == QLatin1String(kMprisPath) &&
           (message.interface() == QLatin1String(kMprisTrackListInterface) ||
            message.interface() == QLatin1String("MediaPlayer2.TrackList"));
}

// The "xesam:url" of one track's metadata, when it is a text.
QString TrackUrl(const QVariantMap& metadata) {
    const QVariant url = metadata.value(QStringLiteral("xesam:url"));
    return url.metaType() == QMetaType::fromType<QString>() ? url.toString() : QString();
}

// The "mpris:trackid" of one track's metadata, when it is an object path.
QString TrackId(const QVariantMap& metadata) {
    const QVariant id = metadata.value(QStringLiteral("mpris:trackid"));
    return id.metaType() == QMetaType::fromType<QDBusObjectPath>() ? id.value<QDBusObjectPath>().path() : QString();
}

}  // namespace

TrackListWatch::TrackListWatch(QDBusConnection bus) {
    // Any sender and any interface: VLC names the interface wrongly; the slots check it.
    bus.connect(QString(), QLatin1String(kMprisPath), QString(), QStringLiteral("TrackAdded"), this,
                SLOT(OnTrackAdded(QDBusMessage)));
    bus.connect(QString(), QLatin1String(kMprisPath), QString(), QStringLiteral("TrackRemoved"), this,
                SLOT(OnTrackRemoved(QDBusMessage)));
}

void TrackListWatch::OnTrackAdded(const QDBusMessage& message) {
    if (!IsTrackListSignal(message) || message.arguments().size() != 2) return;
    QStringList ids, urls;
    const QString signature = message.signature();
    const QDBusArgument metadata = message.arguments().front().value<QDBusArgument>();
    if (signature == QLatin1String("a{sv}o") && metadata.currentSignature() == QLatin1String("a{sv}")) {
        QVariantMap track;
        metadata >> track;
        ids.append(TrackId(track));
        urls.append(TrackUrl(track));
    } else if (signature == QLatin1String("aa{sv}o") && metadata.currentSignature() == QLatin1String("aa{sv}")) {
        QList<QVariantMap> tracks;
        metadata >> tracks;
        for (const QVariantMap& track : tracks) {
            ids.append(TrackId(track));
            urls.append(TrackUrl(track));
        }
    } else {
        return;
    }
    ids.removeAll(QString());
    Player& player = players_[message.service()];
    player.announces = true;
    // Other tracks are announced too (added elsewhere, or again as the list is rebuilt): only
    // the ones sent from here settle what is due.
    for (const QString& url : urls) {
        const auto due = player.due.find(url);
        if (due != player.due.end() && --*due == 0) player.due.erase(due);
    }
    for (const QString& id : ids) {
        if (player.numbers.contains(id)) continue;
        player.numbers.insert(id, player.next);
        player.tracks.emplace(player.next++, id);
    }
    while (qsizetype(player.tracks.size()) > kMostTracks) Remove(player, player.tracks.begin()->second);
}

void TrackListWatch::OnTrackRemoved(const QDBusMessage& message) {
    if (!IsTrackListSignal(message) || message.signature() != QLatin1String("o")) return;
    const auto found = players_.find(message.service());
    if (found != players_.end()) Remove(found->second, message.arguments().front().value<QDBusObjectPath>().path());
}

void TrackListWatch::Remove(Player& player, const QString& track) {
    const auto number = player.numbers.find(track);
    if (number == player.numbers.end()) return;
    player.tracks.erase(*number);
    player.numbers.erase(number);
}

void TrackListWatch::TakeArrived() {
    // Only this object's signal deliveries run, nothing else of the program.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TrackListWatch::AddSent(const QString& player, const QString& url) {
    Player& state = players_[player];
    // Bounded as the tracks are: a player that never announces is not waited for.
    if (!state.silent && state.due.size() < kMostTracks) ++state.due[url];
}

QStringList TrackListWatch::Added(const QString& player, std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    TakeArrived();
    const auto found = players_.find(player);
    if (found == players_.end()) return {};
    Player& state = found->second;
    // One that has not yet shown it sends them gets less time.
    if (!state.announces) deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(300));
    while (!state.due.isEmpty() && !state.silent && Clock::now() < deadline) {
        QThread::usleep(500);
        TakeArrived();
    }
    if (!state.due.isEmpty() && !state.announces) state.silent = true;
    state.due.clear();
    QStringList tracks;
    for (const auto& [number, track] : state.tracks) tracks.append(track);
    return tracks;
}

void TrackListWatch::Forget(const QString& player, const QStringList& tracks) {
    const auto found = players_.find(player);
    if (found == players_.end()) return;
    for (const QString& track : tracks) Remove(found->second, track);
}

}  // namespace tavrel
