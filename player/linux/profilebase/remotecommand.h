// Players' own remote-control programs (a player's command line that hands a request to its
// running instance), run as a window message is sent: one after the other per player, each waited
// for at most the message time-out without running the program's events, and the Linux form of
// SMTO_ABORTIFHUNG: a player whose remote program has been left running for the hung threshold
// counts as hung, and nothing more is run for it, at no cost, until that program ends.
//
// A program that outlives its wait is not killed: it may still be handing its request over, and
// a request cut off half-way could leave the player with half a file name. It goes on, and the
// next request for the same player waits for it first (within its own time), so requests arrive
// in order. Arguments go to the program as a list, never through a shell.
//
// Use from one thread.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "player/dbus/peercalls.h"

namespace tavrel {

class RemoteCommands {
public:
    using Clock = PeerCalls::Clock;

    explicit RemoteCommands(Clock::duration hungAfter = PeerCalls::kHungAfter);
    ~RemoteCommands();
    RemoteCommands(const RemoteCommands&) = delete;
    RemoteCommands& operator=(const RemoteCommands&) = delete;

    // Runs `program` with `arguments` for the player `player` (its unique bus name, a key only),
    // with `environment`; see PlayerLink::Run.
    bool Run(const QString& player, const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment, int timeoutMs, QByteArray* output,
             const QByteArray* input = nullptr);

    // True while a remote program run for `player` has been running for the hung threshold or
    // more.
    bool IsHung(const QString& player);

    // Most bytes of a program's output kept.
    static constexpr qsizetype kMostOutput = 64 * 1024;

private:
    struct Running {
        std::unique_ptr<QProcess> process;
        Clock::time_point since;
    };
    // Waits for the program still running for `player` at most until `deadline`; true when none
    // runs any more.
    bool Finish(const QString& player, Clock::time_point deadline);

    Clock::duration hungAfter_;
    std::map<QString, Running> running_;  // per player, the program that outlived its wait
};

}  // namespace tavrel
