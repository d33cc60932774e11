// The stand-in player's command line, as both peers (bus and window messages) read it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/peerformat/peeroptions.h"

namespace tavrel {
namespace {

// Each row runs through ParsePeerOptions and all four result fields are compared, so a refused
// line must also come back with the defaults. In {"SCMPX", "--delay-ms", "12ms"} a good class
// comes first, yet the result has to carry no class, AtOnce and 0.
TEST(PeerOptions, Parses) {
    using Action = PeerOptions::Action;
    using Answer = PeerOptions::Answer;
    // The rows sit on both sides of each limit: 3600000 ms is accepted and 3600001 is a usage
    // error, while 99999999999 does not even fit 32 bits. The two-byte class 0x83 0x5C ends in the
    // backslash's value and has to come through unchanged.
    const struct {
        std::vector<std::string> arguments;
        Action action;
        std::string windowClass;
        Answer answer;
        unsigned delayMs;
    } cases[] = {
        {{"SCMPX"}, Action::Run, "SCMPX", Answer::AtOnce, 0},
        {{"Winamp v1.x", "--hang"}, Action::Run, "Winamp v1.x", Answer::Never, 0},
        {{"SCMPX", "--delay-ms", "250"}, Action::Run, "SCMPX", Answer::Delayed, 250},
        {{"SCMPX", "--delay-ms", "3600000"}, Action::Run, "SCMPX", Answer::Delayed, 3600000},
        {{""}, Action::Run, "", Answer::AtOnce, 0},
        {{"-"}, Action::Run, "-", Answer::AtOnce, 0},
        {{"\x83\x5c"}, Action::Run, "\x83\x5c", Answer::AtOnce, 0},
        // After "--" a class may look like an option.
        {{"--", "--version"}, Action::Run, "--version", Answer::AtOnce, 0},
        {{"--", "-h", "--hang"}, Action::Run, "-h", Answer::Never, 0},
        {{"--help"}, Action::Help, "", Answer::AtOnce, 0},
        {{"-h"}, Action::Help, "", Answer::AtOnce, 0},
        {{"--version"}, Action::Version, "", Answer::AtOnce, 0},
        {{}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"--"}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"--hang"}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"--help", "SCMPX"}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"SCMPX", "--delay-ms"}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"SCMPX", "--delay-ms", ""}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"SCMPX", "--delay-ms", "-1"}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"SCMPX", "--delay-ms", "12ms"}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"SCMPX", "--delay-ms", "3600001"}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"SCMPX", "--delay-ms", "99999999999"}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"SCMPX", "--hang", "x"}, Action::UsageError, "", Answer::AtOnce, 0},
        {{"SCMPX", "extra"}, Action::UsageError, "", Answer::AtOnce, 0},
    };
    for (const auto& c : cases) {
        // Brackets keep the argument borders visible in a failure message: an empty last argument
        // shows as [SCMPX][--delay-ms][], which differs from the row where it is absent.
        std::string joined;
        for (const std::string& argument : c.arguments) joined += "[" + argument + "]";
        SCOPED_TRACE(joined);
        const PeerOptions options = ParsePeerOptions(c.arguments);
        EXPECT_EQ(options.action, c.action);
        EXPECT_EQ(options.windowClass, c.windowClass);
        EXPECT_EQ(options.answer, c.answer);
        EXPECT_EQ(options.delayMs, c.delayMs);
    }
}

TEST(PeerOptions, HelpNamesWhatThePeerHolds) {
    const std::string help = PeerHelp("a window of class CLASS on the session bus");
    // rfind with position 0 can match at the very start or not at all, so this is a starts-with
    // test that does not search the whole text.
    EXPECT_EQ(help.rfind(kPeerUsage, 0), 0u);
    // The comma belongs to the match: the caller's phrase has to stand inside a sentence that goes
    // on after it.
    EXPECT_NE(help.find("holds a window of class CLASS on the session bus,"), std::string::npos);
}

}  // namespace
}  // namespace tavrel
