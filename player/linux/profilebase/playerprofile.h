// How one kind of player takes the seven player operations: a profile per player, in a file of
// its own, chosen by the names its bus connection holds or by the name its process runs under
// (profiles.h). A player without a profile of its own gets plain MPRIS (mprisprofile.h).
//
// A profile reaches its player through a PlayerLink: D-Bus calls under the carrier's rules (at most
// the message time-out each, nothing to a hung player; peercalls.h), the player's own remote-control
// program run with its arguments as a list, never through a shell (remotecommand.h), or a control
// socket the profile opens itself, given the player's process and command line. Whatever a profile
// waits on, it waits without running the program's events, as a window message does.
//
// One profile object serves one player connection for as long as it is on the bus; it may keep
// what it learnt of the player (its abilities, the files handed over but not yet in its list).
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "player/dbus/peercalls.h"

namespace tavrel {

class RemoteCommands;
class TrackListWatch;

// A running player as the carrier found it on the bus.
struct PlayerInstance {
    QString owner;      // the unique name of its connection
    qint64 pid = 0;     // its process, 0 when the bus does not say
    QString program;    // the name its process runs under (/proc/PID/comm), empty when unknown
    QStringList arguments;  // its command line, empty when unknown
    // Its environment (its home, its runtime folder, its session bus), empty when unreadable:
    // where its remote-control program looks for the running instance.
    QProcessEnvironment environment;
};

// Reads the process behind `owner` from the bus and /proc: what PlayerInstance holds.
PlayerInstance DescribePlayer(const QDBusConnection& bus, const QString& owner);

// What a profile reaches its player through.
class PlayerLink {
public:
    PlayerLink(QDBusConnection bus, PeerCalls& calls, TrackListWatch& watch, RemoteCommands& remote,
               PlayerInstance instance);

    const PlayerInstance& Instance() const { return instance_; }
    const QString& Owner() const { return instance_.owner; }
    const QDBusConnection& Bus() const { return bus_; }
    PeerCalls& Calls() { return calls_; }
    TrackListWatch& Watch() { return watch_; }
    bool InBurst() const { return calls_.InBurst(); }

    // The call that shows whether the player answers again after a time-out (peercalls.h): by
    // default a read of its MPRIS name. A profile of a player without MPRIS sets one of its own
    // interface, a call that changes nothing.
    void SetProbe(QDBusMessage probe) { probe_ = std::move(probe); }
    const QDBusMessage& Probe() const { return probe_; }

    // A method call to the player's connection, which the bus does not start when it is gone.
    QDBusMessage Method(const char* path, const char* interface, const char* method,
                        const QVariantList& arguments = {}) const;
    // Sends `call` to the player and waits for its answer, at most `timeoutMs`.
    QDBusMessage Send(const QDBusMessage& call, int timeoutMs = PeerCalls::kOwnTimeout);
    // Sends `call` without waiting (for a player that takes its calls in order).
    bool Post(const QDBusMessage& call);

    // Runs the player's remote-control program `program` (found on PATH, or an absolute path)
    // with `arguments` as they are, never through a shell, in the player's own environment (the
    // program's where that cannot be read), and waits for it to end at most `timeoutMs`. True when it ended in time with
    // exit code 0. Calls to one player run one after the other, in order; a program left running
    // for the hung threshold marks the player hung, as an unanswered call does, and no more run
    // until it ends. `output`, when given, gets what it printed (its first 64 KiB); `input`, when
    // given, is what it reads (bytes as they are: a file name that is no UTF-8 survives there, not
    // in an argument, which is text).
    bool Run(const QString& program, const QStringList& arguments, int timeoutMs = PeerCalls::kSendTimeoutMs,
             QByteArray* output = nullptr, const QByteArray* input = nullptr);

private:
    QDBusConnection bus_;
    PeerCalls& calls_;
    TrackListWatch& watch_;
    RemoteCommands& remote_;
    PlayerInstance instance_;
    QDBusMessage probe_;
};

// True when a D-Bus reply is an answer, not an error or a time-out.
inline bool Answered(const QDBusMessage& reply) { return reply.type() == QDBusMessage::ReplyMessage; }

// The seven operations, as one player takes them. Each returns true when the player took it (the
// operations report nothing further). The file handed to Append is the full path as the file list
// holds it, bytes; FileUrl (fileurl.h) and AbsolutePath below give the forms players take.
class PlayerProfile {
public:
    explicit PlayerProfile(PlayerLink link) : link_(std::move(link)) {}
    virtual ~PlayerProfile() = default;
    PlayerProfile(const PlayerProfile&) = delete;
    PlayerProfile& operator=(const PlayerProfile&) = delete;

    // Winamp's buttons: play (restarts a paused track, starts a stopped player at its current
    // track), pause (pauses what plays, resumes what is paused, never starts a stopped player),
    // stop, next and previous track.
    virtual bool Play() = 0;
    virtual bool Pause() = 0;
    virtual bool Stop() = 0;
    virtual bool Next() = 0;
    virtual bool Previous() = 0;
    // Empties the list the player plays from, and stops, as Winamp's clear does.
    virtual bool Clear() = 0;
    // Appends one file to the list the player plays from, leaving what plays playing.
    virtual bool Append(const std::string& path) = 0;

    // The command's burst has ended (messenger.h): a profile that holds files back to hand them
    // over at once does so now at the latest.
    virtual void EndBurst() {}

    // The player's playback state as it says it: "Playing", "Paused", "Stopped", or empty when it
    // does not say.
    virtual QString Status() = 0;

protected:
    PlayerLink& Link() { return link_; }

private:
    PlayerLink link_;
};

// The absolute form of a path given as bytes (a relative one is taken from the current folder),
// as a text in the platform's file-name encoding, for a player's command line. A name that is no
// UTF-8 (Shift-JIS on a Linux disk) does not survive a command line's text: give a player that
// takes URLs the file's URL instead (fileurl.h), which carries every byte.
QString AbsolutePath(const std::string& path);

// Whether a path given as bytes is UTF-8 text. A player that reads the names it is handed as text
// (a Qt program, a database of UTF-8 names) reads any other name as a different one, which may
// be another file's: such a file is not handed to it, as a path or as a URL.
bool IsUtf8(const std::string& path);

}  // namespace tavrel
