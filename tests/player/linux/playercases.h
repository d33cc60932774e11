// The cases every profiled player is tried with, as the window sends them, each checked by
// reading the player's own list and state back: play-once of three rows while it plays, an add
// while it plays, the transport commands, a clear, an add while stopped and a play after it.
// A player's test says how its state is read (PlayerShows) and where it differs by its own
// documented behaviour.
#pragma once

#include <QStringList>
#include <functional>

#include "tests/player/linux/realplayer.h"

namespace tavrel::testing {

// What a player shows, read from the player itself.
struct PlayerShows {
    std::function<QString()> status;   // "Playing", "Paused" or "Stopped"
    std::function<QString()> current;  // the path of the track it is at, "" when none
    // What it will play, from the first entry, as paths. May move the player (a player whose
    // list can only be read by walking it): read last in each case.
    std::function<QStringList()> list;
    // Where it is in its track, in microseconds; empty for a player that does not say. A person
    // pauses what they hear: a player that takes a pause only once its track really plays
    // (Strawberry ignores one while its pipeline is still starting, which on a loaded machine
    // outlasts the second the window waits) is paused once this moves.
    std::function<qint64()> position = nullptr;
};

// How a player answers where it differs from Winamp by a setting or a design of its own.
struct PlayerWays {
    bool addWhileStoppedPlays = false;  // Clementine's "play if stopped" for files handed over
    // Previous goes back in the list Tavrel hands files to (cmus goes back in its own library
    // instead: the queue forgets what it played).
    bool previousInList = true;
    // Clear empties what the player lists. Elisa has no way to remove a track: its list stays,
    // and the list is empty only as the window's commands see it (a play plays nothing).
    bool clearEmptiesList = true;
};

class PlayerCases : public RealPlayer {
protected:
    QString File(std::size_t i) const { return QString::fromStdString(files_[i]); }
    QStringList Files(std::initializer_list<std::size_t> rows) const {
        QStringList paths;
        for (std::size_t row : rows) paths.append(File(row));
        return paths;
    }
    // As the window adds a selection: one burst.
    void Add(std::initializer_list<std::size_t> rows) {
        MessengerBurst burst;
        for (std::size_t row : rows) PlayerAddFile(kNoWindow, files_[row]);
    }
    QString Playing(const PlayerShows& view) const { return view.current() + u' ' + view.status(); }
    QString PlayingText(std::size_t i) const { return File(i) + QStringLiteral(" Playing"); }

    void CheckCommands(const PlayerShows& view, PlayerWays ways = {}) {
        using Texts = QStringList;
        const auto playing = [&] { return Playing(view); };
        {
            SCOPED_TRACE("play once of three rows while it plays, in table order");
            PlayOnce({3});
            ASSERT_EQ(Eventually<QString>(playing, PlayingText(3)), PlayingText(3));
            PlayOnce({0, 2, 1});
            EXPECT_EQ(Eventually<QString>(playing, PlayingText(0)), PlayingText(0));
        }
        {
            SCOPED_TRACE("add while it plays");
            Add({3});
            EXPECT_EQ(playing(), PlayingText(0));
            EXPECT_EQ(view.list(), Files({0, 2, 1, 3}));
        }
        {
            SCOPED_TRACE("transport commands");
            PlayOnce({0, 1});
            ASSERT_EQ(Eventually<QString>(playing, PlayingText(0)), PlayingText(0));
            const struct {
                const char* command;
                std::function<void()> send;
                QString expected;
                const std::function<QString()>& read;
                bool checked;
                bool heardFirst = false;  // sent once the track is heard to play
            } steps[] = {
                {"next", PlayerNext, PlayingText(1), playing, true},
                {"pause", PlayerPause, QStringLiteral("Paused"), view.status, true, true},
                {"pause again resumes", PlayerPause, QStringLiteral("Playing"), view.status, true},
                {"stop", PlayerStop, QStringLiteral("Stopped"), view.status, true},
                {"play plays where it stopped", PlayerPlay, PlayingText(1), playing, true},
                {"previous", PlayerPrev, PlayingText(0), playing, ways.previousInList},
                {"stop again", PlayerStop, QStringLiteral("Stopped"), view.status, true},
            };
            for (const auto& step : steps) {
                if (!step.checked) continue;
                SCOPED_TRACE(step.command);
                if (step.heardFirst && view.position) {
                    const qint64 from = view.position();
                    WaitUntil([&] { return view.position() > from + 200000; }, 8000);
                }
                step.send();
                EXPECT_EQ(Eventually<QString>(step.read, step.expected), step.expected);
            }
            SCOPED_TRACE("pause never starts a stopped player");
            PlayerPause();
            QThread::msleep(500);
            EXPECT_EQ(view.status(), QStringLiteral("Stopped"));
        }
        {
            SCOPED_TRACE("clear while it plays");
            PlayOnce({2, 3});
            ASSERT_EQ(Eventually<QString>(playing, PlayingText(2)), PlayingText(2));
            {
                MessengerBurst burst;
                PlayerClearList();
            }
            EXPECT_EQ(Eventually<QString>(view.status, QStringLiteral("Stopped")), QStringLiteral("Stopped"));
            if (ways.clearEmptiesList) {
                EXPECT_EQ(view.list(), Texts{});
            } else {
                PlayerPlay();
                QThread::msleep(500);
                EXPECT_EQ(view.status(), QStringLiteral("Stopped"));
            }
        }
        {
            SCOPED_TRACE("add while stopped, then play");
            Add({1, 2});
            if (ways.addWhileStoppedPlays) {
                EXPECT_EQ(Eventually<QString>(playing, PlayingText(1)), PlayingText(1));
            } else {
                QThread::msleep(500);
                EXPECT_EQ(view.status(), QStringLiteral("Stopped"));
                PlayerPlay();
                EXPECT_EQ(Eventually<QString>(playing, PlayingText(1)), PlayingText(1));
            }
            EXPECT_EQ(view.list(), Files({1, 2}));
        }
    }
};

}  // namespace tavrel::testing
