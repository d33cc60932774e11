// The tracks MPRIS players say they added (TrackList.TrackAdded) and removed, per player.
//
// VLC 3 lists in TrackList.Tracks only the tracks it last started playing from: a track added
// while it is stopped is in its playlist, and 再生 plays it, yet Tracks does not name it. Its
// TrackAdded signal does (VLC sends it under the interface "MediaPlayer2.TrackList" and with the
// metadata as an array, "aa{sv}o", where MPRIS has "a{sv}o"; both are taken). Clearing removes
// what Tracks names and what was said to be added here.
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

namespace tavrel {

class TrackListWatch : public QObject {
    Q_OBJECT

public:
    // More tracks than this per player are not kept: the oldest go first.
    static constexpr qsizetype kMostTracks = 100000;

    explicit TrackListWatch(QDBusConnection bus);

    // An AddTrack call to `player` for `url` was answered: a TrackAdded signal for it is due.
    void AddSent(const QString& player, const QString& url);

    // The tracks `player` said it added and not removed, oldest first. Waits for the signals of the
    // adds sent until `deadline` at most: the player sends them a moment after it answers the
    // call. A player that never sends them is waited for once, briefly, and not again.
    QStringList Added(const QString& player, std::chrono::steady_clock::time_point deadline);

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
    };
    void TakeArrived();
    static void Remove(Player& player, const QString& track);

    std::map<QString, Player> players_;
};

}  // namespace tavrel
