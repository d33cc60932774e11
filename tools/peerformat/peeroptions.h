// The command line of the player stand-in (tavrel-peer), shared by the peers of every platform:
//
//   tavrel-peer [--] CLASS [--delay-ms N | --hang]
//   tavrel-peer --help | --version
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavrel {

struct PeerOptions {
    enum class Action { Run, Help, Version, UsageError };
    enum class Answer { AtOnce, Delayed, Never };

    Action action = Action::UsageError;
    std::string windowClass;  // bytes as given
    Answer answer = Answer::AtOnce;
    unsigned delayMs = 0;
};

// The longest answer delay taken: an hour.
inline constexpr unsigned kPeerMaxDelayMs = 3600000;

// `arguments` without the program's name.
PeerOptions ParsePeerOptions(const std::vector<std::string>& arguments);

// The help text; `window` says what the peer holds ("a window of class CLASS on the session bus").
std::string PeerHelp(const std::string& window);

// The one line a usage error prints to standard error.
inline constexpr char kPeerUsage[] = "usage: tavrel-peer [--] CLASS [--delay-ms N | --hang]\n";

// Everything but running: prints the help (for `window`, as PeerHelp) or the version to standard
// output, or a usage error to standard error, and gives the exit status. Nothing for Run.
std::optional<int> AnswerWithoutRunning(const PeerOptions& options, const std::string& window);

}  // namespace tavrel
