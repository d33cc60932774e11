#include "player/linux/profilebase/tracklistwatch.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QThread>
#include <algorithm>
#include <utility>

#include "player/linux/profilebase/mprisplayers.h"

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

TrackListWatch::TrackListWatch(QDBusConnection bus) { Listen(std::move(bus)); }

void TrackListWatch::Listen(QDBusConnection bus) {
    if (listening_) {
        if (listening_->name() == bus.name()) return;
        listening_->disconnect(QString(), QLatin1String(kMprisPath), QString(), QStringLiteral("TrackAdded"), this,
                               SLOT(OnTrackAdded(QDBusMessage)));
        listening_->disconnect(QString(), QLatin1String(kMprisPath), QString(), QStringLiteral("TrackRemoved"), this,
                               SLOT(OnTrackRemoved(QDBusMessage)));
    }
    // Any sender and any interface: VLC names the interface wrongly; the slots check it.
    bus.connect(QString(), QLatin1String(kMprisPath), QString(), QStringLiteral("TrackAdded"), this,
                SLOT(OnTrackAdded(QDBusMessage)));
    bus.connect(QString(), QLatin1String(kMprisPath), QString(), QStringLiteral("TrackRemoved"), this,
                SLOT(OnTrackRemoved(QDBusMessage)));
    listening_ = std::move(bus);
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
    for (const QString& id : ids) See(player, id);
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

void TrackListWatch::See(Player& player, const QString& id) {
    qsizetype digits = id.size();
    while (digits > 0 && id[digits - 1].isDigit()) --digits;
    const qsizetype length = id.size() - digits;
    if (length == 0 || length > 18 || digits == 0) return;  // no running number, or beyond one
    const QString prefix = id.left(digits);
    if (player.prefix.isEmpty()) player.prefix = prefix;
    if (prefix != player.prefix) return;  // numbered some other way
    player.highest = std::max(player.highest, id.mid(digits).toULongLong());
}

void TrackListWatch::Listed(const QString& player, const QStringList& ids) {
    if (ids.isEmpty()) return;
    Player& state = players_[player];
    for (const QString& id : ids) See(state, id);
}

bool TrackListWatch::IsTrack(const QDBusMessage& reply, const QString& id) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("aa{sv}")) return false;
    const QDBusArgument metadata = reply.arguments().front().value<QDBusArgument>();
    if (metadata.currentSignature() != QLatin1String("aa{sv}")) return false;
    QList<QVariantMap> tracks;
    metadata >> tracks;
    // A folder of the player's own (VLC numbers its playlist's nodes too) has no URL.
    return tracks.size() == 1 && TrackId(tracks.front()) == id && !TrackUrl(tracks.front()).isEmpty();
}

void TrackListWatch::TakeArrived() {
    // Only this object's signal deliveries run, nothing else of the program.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void TrackListWatch::AddSent(const QString& player, const QString& url) {
    Player& state = players_[player];
    // Bounded as the tracks are: a player that never announces is not waited for.
    if (state.silent || state.due.size() >= kMostTracks) return;
    ++state.due[url];
    if (!state.dueAbove) state.dueAbove = state.highest;
}

TrackListWatch::Known TrackListWatch::Added(const QString& player, std::chrono::steady_clock::time_point deadline) {
    using Clock = std::chrono::steady_clock;
    TakeArrived();
    const auto found = players_.find(player);
    if (found == players_.end()) return {};
    Player& state = found->second;
    Known known;
    const auto named = [&] { return !state.prefix.isEmpty() && state.announces; };
    if (!named()) {
        // Its ids cannot be named (or it has never announced an add: it lists them all in Tracks
        // then): the signals are waited for. One that has not yet shown it sends
        // them gets less time. Its first announcement can come in only now, after the answers to
        // the adds; from then on its ids can be named.
        if (!state.announces) deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(300));
        while (!state.due.isEmpty() && !state.silent && !named() && Clock::now() < deadline) {
            QThread::usleep(500);
            TakeArrived();
        }
        if (!state.due.isEmpty() && !state.announces) state.silent = true;
    }
    if (named() && !state.due.isEmpty()) {
        // Each add left unannounced has a number above the highest seen when it was sent; the
        // newest come first, should there be more than are named at once.
        quint64 due = 0;
        for (const int count : std::as_const(state.due)) due += quint64(count);
        const quint64 above = state.dueAbove.value_or(0);
        for (quint64 number = state.highest + due + kUnsureSlack; number > above && known.unsure.size() < kMostUnsure;
             --number) {
            const QString id = state.prefix + QString::number(number);
            if (!state.numbers.contains(id)) known.unsure.append(id);
        }
    }
    state.due.clear();
    state.dueAbove.reset();
    for (const auto& [number, track] : state.tracks) known.added.append(track);
    return known;
}

void TrackListWatch::Forget(const QString& player, const QStringList& tracks) {
    const auto found = players_.find(player);
    if (found == players_.end()) return;
    for (const QString& track : tracks) Remove(found->second, track);
}

}  // namespace tavrel
