// Players whose own command line hands files to the running instance (Strawberry, Clementine):
// `--append FILE...` adds at the end of the current playlist and leaves what plays playing,
// `--load FILE...` makes those files the playlist, `--play` with it plays the first of them, and
// `--stop` stops. Their MPRIS has a track list that cannot be edited (CanEditTracks false), and
// OpenUri plays each file at once, loading them side by side, out of order. So:
//
//   append    within a burst held back, and at its end handed over in one `--append` with every
//             file in table order; alone, one `--append`
//   clear     `--stop --load` of an empty playlist file (the programs take no other way to empty
//             their playlist); in a burst whose files follow, folded into their `--load`
//   play      after a clear and files in the same burst (play the selection once): the one
//             `--stop --load --play FILE...`; else Player.Play
//   the other transport commands and the state: MPRIS, as the plain profile; files held back go
//   first
//
// Both lose a pause, a resume or a play that comes while they are still starting or letting go
// of a track (right after next, previous or stop), and say so by not changing their state: those
// are sent again, being no toggles, until the state changes (within a second).
//
// The program is the player's own executable (/proc/PID/exe), run with the player's own
// environment, so the request reaches this instance; every file goes as its absolute path, which
// the programs never take for an option, and a file whose name is no UTF-8 not at all. A command line holds at most kMostArgumentBytes of
// file names; a longer burst goes as several, in order, the later ones appending.
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "player/linux/profilebase/heldbackprofile.h"

namespace tavrel {

class HandOverProfile : public HeldBackProfile {
public:
    // `program` is the program's name, used when the player's executable cannot be read.
    HandOverProfile(PlayerLink link, QString program);

    bool Pause() override;

    // How long the window waits for one hand-over: starting the program and its handing the
    // request over take 30-130 ms, 2,000 files 50-400 ms. One that takes longer goes on
    // unwaited-for, and the next request for the player waits for it first (remotecommand.h).
    static constexpr int kHandOverTimeoutMs = 1000;
    static constexpr qsizetype kMostArgumentBytes = 256 * 1024;

    // The empty playlist file that a clear loads, made afresh: "" when it cannot be.
    static QString EmptyPlaylist();

protected:
    bool HandOver(bool clear, const QStringList& files, bool play) override;
    // They read the names they are handed as text: a name that is no UTF-8 would reach them as
    // another one (a URL as well), so such a file is not handed over.
    bool Takes(const std::string& path) override { return IsUtf8(path); }
    bool PlayHeldNothing() override { return Until("Play", QStringLiteral("Stopped")); }

private:
    // Sends Player.`method` until the player no longer says `from` (see above).
    bool Until(const char* method, const QString& from);
    bool Run(const QStringList& arguments);
    QString Executable();

    QString program_;
    QString executable_;
};

}  // namespace tavrel
