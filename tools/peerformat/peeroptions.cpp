#include "tools/peerformat/peeroptions.h"

#include <charconv>
#include <cstdio>

#include "version.h"

namespace tavrel {

PeerOptions ParsePeerOptions(const std::vector<std::string>& arguments) {
    PeerOptions options;
    std::size_t next = 0;
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        options.action = PeerOptions::Action::Help;
        return options;
    }
    if (arguments.size() == 1 && arguments[0] == "--version") {
        options.action = PeerOptions::Action::Version;
        return options;
    }
    if (next < arguments.size() && arguments[next] == "--") ++next;
    if (next >= arguments.size()) return options;
    const std::string& windowClass = arguments[next++];
    // A class that looks like an option is taken only after "--".
    if (next == 1 && windowClass.size() > 1 && windowClass[0] == '-') return options;

    const std::size_t rest = arguments.size() - next;
    if (rest == 1 && arguments[next] == "--hang") {
        options.answer = PeerOptions::Answer::Never;
    } else if (rest == 2 && arguments[next] == "--delay-ms") {
        const std::string& text = arguments[next + 1];
        unsigned delay = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), delay);
        if (text.empty() || error != std::errc() || end != text.data() + text.size() || delay > kPeerMaxDelayMs)
            return options;
        options.answer = PeerOptions::Answer::Delayed;
        options.delayMs = delay;
    } else if (rest != 0) {
        return options;
    }
    options.windowClass = windowClass;
    options.action = PeerOptions::Action::Run;
    return options;
}

std::string PeerHelp(const std::string& window) {
    return std::string(kPeerUsage) +
           "\n"
           "Stands in for a player: holds " + window + ",\n"
           "as Tavrel finds Winamp (\"Winamp v1.x\") and SCMPX (\"SCMPX\"), prints \"ready\" once it\n"
           "can be found, then one line for each message it receives:\n"
           "  msg=273 wparam=0x00009c6d lparam=0\n"
           "  msg=74 wparam=0x00000000 lparam=0 dwdata=100 data=<hex of the bytes>\n"
           "\n"
           "  --delay-ms N  answer each message N milliseconds late (at most 3600000)\n"
           "  --hang        print each message but never answer it\n"
           "  -h, --help    show this help\n"
           "  --version     show the version\n"
           "  --            the argument that follows is CLASS, even when it starts with \"-\"\n"
           "\n"
           "Exit status: 0 when it is ended (Ctrl+C, SIGTERM, its window closed), 1 when its\n"
           "window cannot be made, 2 for a usage error.\n";
}

std::optional<int> AnswerWithoutRunning(const PeerOptions& options, const std::string& window) {
    switch (options.action) {
        case PeerOptions::Action::Help:
            std::fputs(PeerHelp(window).c_str(), stdout);
            return 0;
        case PeerOptions::Action::Version:
            std::fputs("tavrel-peer " TAVREL_VERSION "\n", stdout);
            return 0;
        case PeerOptions::Action::UsageError:
            std::fputs(kPeerUsage, stderr);
            std::fputs("Try 'tavrel-peer --help'.\n", stderr);
            return 2;
        case PeerOptions::Action::Run:
            break;
    }
    return std::nullopt;
}

}  // namespace tavrel
