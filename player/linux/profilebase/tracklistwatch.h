// The tracks MPRIS players say they added (TrackList.TrackAdded) and removed, per player.
//
// VLC 3 lists in TrackList.Tracks only the tracks it last started playing from: a track added
// while it is stopped is in its playlist, and 再生 plays it, yet Tracks does not name it. Its
// TrackAdded signal does (VLC sends it under the interface "MediaPlayer2.TrackList" and with the
// metadata as an array, "aa{sv}o", where MPRIS has "a{sv}o"; both are taken). Clearing removes
// what Tracks names and what was said to be added here.
//
// VLC does not announce every add, though: one made while it is stopped after playing often goes
// unannounced. Its ids are a fixed text and a running number ("/org/videolan/vlc/playlist/8"),
// and an add gets a number above every one the player had given before. So for the adds left
// unannounced, the ids the player may have given them are named (Added's `unsure`), and the
// clear asks the player about each.
//
// Signals arrive as the program's own events; Added() takes the ones already in without running
// any other event. Use from one thread.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <optional>

namespace tavrel {

class TrackListWatch : public QObject {
    Q_OBJECT

public:
    // More tracks than this per player are not kept: the oldest go first.
    static constexpr qsizetype kMostTracks = 100000;

    explicit TrackListWatch(QDBusConnection bus);
    // Listens nowhere until Listen().
    TrackListWatch() = default;
    // Listens for the signals on `bus` from now on, and no longer where it listened before: where
    // the calls to the players go out, so that a signal sent before an answer comes in before it.
    void Listen(QDBusConnection bus);

    // An AddTrack call to `player` for `url` was answered: a TrackAdded signal for it is due.
    void AddSent(const QString& player, const QString& url);

    // More ids than this are not named as unsure at once.
    static constexpr qsizetype kMostUnsure = 4096;
    // Ids above the highest known that the adds left unannounced may have, beyond one per add:
    // the player may have numbered other things meanwhile.
    static constexpr quint64 kUnsureSlack = 16;

    // The ids `player` lists in its Tracks: they show how it numbers its tracks.
    void Listed(const QString& player, const QStringList& ids);

    struct Known {
        QStringList added;   // the tracks it said it added and not removed, oldest first
        QStringList unsure;  // ids it may have given to adds it did not announce, to be asked about
    };
    // What is known of the tracks of `player`; the adds sent are settled by it. Waits for the
    // signals of the adds sent until `deadline` at most (the player sends them a moment after it
    // answers the call), unless the ids they may have can be named instead. A player that never
    // sends them is waited for once, briefly, and not again.
    Known Added(const QString& player, std::chrono::steady_clock::time_point deadline);

    // True when `reply` to GetTracksMetadata for the one id `id` shows a track of the player's list.
    static bool IsTrack(const QDBusMessage& reply, const QString& id);

    // `player` no longer has these tracks.
    void Forget(const QString& player, const QStringList& tracks);

private slots:
    void OnTrackAdded(const QDBusMessage& message);
    void OnTrackRemoved(const QDBusMessage& message);

private:
    struct Player {
        // In the order they came: by a running number, and the number of each.
        std::map<quint64, QString> tracks;
        QHash<QString, quint64> numbers;
        quint64 next = 0;
        QHash<QString, int> due;  // the URLs of adds answered whose signal has not come, and how often
        bool announces = false;  // it has sent TrackAdded
        bool silent = false;   // it left adds without a signal
        // How it numbers its tracks, once an id of the form text + number has been seen: the
        // text, and the highest number seen.
        QString prefix;
        quint64 highest = 0;
        // The highest number seen when the oldest add still due was sent: the adds due have
        // numbers above it.
        std::optional<quint64> dueAbove;
    };
    void TakeArrived();
    static void Remove(Player& player, const QString& track);
    static void See(Player& player, const QString& id);

    std::map<QString, Player> players_;
    std::optional<QDBusConnection> listening_;
};

}  // namespace tavrel
