// The player operations against a recording carrier: every row of the command table, the lookup
// order, the per-byte sequence for SCMPX and the shell fallback.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "player/player.h"
#include "tests/support/hex.h"
#include "tests/support/recordingmessenger.h"
#include "tools/peerformat/peerformat.h"

namespace tavrel {
namespace {

constexpr WindowHandle kWinamp = 11;
constexpr WindowHandle kScmpx = 22;
constexpr WindowHandle kOwner = 77;

using testing::Hex;
using testing::RecordingMessenger;

// Every call recorded as one line; sends report failure, so the tests also show that a failed
// message never stops an operation.
class PlayerOperations : public ::testing::Test {
protected:
    void Run(bool winamp, bool scmpx, const std::function<void()>& operation) {
        messenger_.windows.clear();
        messenger_.calls.clear();
        if (winamp) messenger_.windows[WinampClassName] = kWinamp;
        if (scmpx) messenger_.windows[ScmpxClassName] = kScmpx;
        operation();
    }

    RecordingMessenger messenger_;
    testing::InstalledMessenger installed_{messenger_};
};

struct Operation {
    const char* name;
    std::function<void()> run;
};

const std::vector<Operation>& AllOperations() {
    static const std::vector<Operation> operations = {
        {"play", PlayerPlay},
        {"pause", PlayerPause},
        {"stop", PlayerStop},
        {"next", PlayerNext},
        {"prev", PlayerPrev},
        {"clear", PlayerClearList},
        {"add", [] { PlayerAddFile(kOwner, "C:\\a.mp3"); }},
    };
    return operations;
}

const std::string kFindWinamp = "find Winamp v1.x";
const std::string kFindScmpx = "find SCMPX";

TEST_F(PlayerOperations, WinampGetsEveryCommandAlsoWhenScmpxRuns) {
    const std::map<std::string, std::vector<std::string>> expected = {
        {"play", {kFindWinamp, "send 11 273 0x9c6d 0"}},
        {"pause", {kFindWinamp, "send 11 273 0x9c6e 0"}},
        {"stop", {kFindWinamp, "send 11 273 0x9c6f 0"}},
        {"next", {kFindWinamp, "send 11 273 0x9c70 0"}},
        {"prev", {kFindWinamp, "send 11 273 0x9c6c 0"}},
        {"clear", {kFindWinamp, "send 11 1024 0x0 101"}},
        // dwData 100, cbData 9 counting the terminating zero, the bytes with that zero.
        {"add", {kFindWinamp, "copy 11 0 100 9 433a5c612e6d703300"}},
    };
    for (bool scmpxToo : {false, true}) {
        for (const Operation& operation : AllOperations()) {
            Run(true, scmpxToo, operation.run);
            EXPECT_EQ(messenger_.calls, expected.at(operation.name))
                << operation.name << " scmpx=" << scmpxToo;
        }
    }
}

TEST_F(PlayerOperations, ScmpxAloneGetsItsOwnMessagesAndNoTrackSkips) {
    const std::map<std::string, std::vector<std::string>> expected = {
        {"play", {kFindWinamp, kFindScmpx, "send 22 1024 0x0 102"}},
        // A left-button release at (269, 57): 0x0039010D.
        {"pause", {kFindWinamp, kFindScmpx, "send 22 514 0x0 3735821"}},
        {"stop", {kFindWinamp, kFindScmpx, "send 22 273 0x9c56 0"}},
        {"next", {kFindWinamp}},
        {"prev", {kFindWinamp}},
        {"clear", {kFindWinamp, kFindScmpx, "send 22 1024 0x0 101"}},
        {"add",
         {kFindWinamp, kFindScmpx, "send 22 1024 0x43 100", "send 22 1024 0x3a 100", "send 22 1024 0x5c 100",
          "send 22 1024 0x61 100", "send 22 1024 0x2e 100", "send 22 1024 0x6d 100", "send 22 1024 0x70 100",
          "send 22 1024 0x33 100", "send 22 1024 0x0 100"}},
    };
    for (const Operation& operation : AllOperations()) {
        Run(false, true, operation.run);
        EXPECT_EQ(messenger_.calls, expected.at(operation.name)) << operation.name;
    }
}

TEST_F(PlayerOperations, WithoutPlayerOnlyAddingOpensTheFile) {
    const std::map<std::string, std::vector<std::string>> expected = {
        {"play", {kFindWinamp, kFindScmpx}},
        {"pause", {kFindWinamp, kFindScmpx}},
        {"stop", {kFindWinamp, kFindScmpx}},
        {"next", {kFindWinamp}},
        {"prev", {kFindWinamp}},
        {"clear", {kFindWinamp, kFindScmpx}},
        {"add", {kFindWinamp, kFindScmpx, "open 77 C:\\a.mp3"}},
    };
    for (const Operation& operation : AllOperations()) {
        Run(false, false, operation.run);
        EXPECT_EQ(messenger_.calls, expected.at(operation.name)) << operation.name;
    }
}

TEST_F(PlayerOperations, PathOfTwentyBytes) {
    const std::string path = "/music/album/t01.mp3";
    ASSERT_EQ(path.size(), 20u);

    Run(false, true, [&] { PlayerAddFile(kOwner, path); });
    ASSERT_EQ(messenger_.calls.size(), 2u + 21u);
    for (std::size_t i = 0; i < path.size(); ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "send 22 1024 0x%x 100", static_cast<unsigned char>(path[i]));
        EXPECT_EQ(messenger_.calls[2 + i], line) << i;
    }
    EXPECT_EQ(messenger_.calls.back(), "send 22 1024 0x0 100");

    Run(true, true, [&] { PlayerAddFile(kOwner, path); });
    EXPECT_EQ(messenger_.calls,
              (std::vector<std::string>{kFindWinamp, "copy 11 0 100 21 " + Hex(path.c_str(), 21)}));
}

TEST_F(PlayerOperations, HighBytesReachScmpxSignExtended) {
    // "\x83\x5c" is a double-byte character whose second byte is a backslash.
    Run(false, true, [] { PlayerAddFile(kOwner, "\x83\x5c\xff"); });
    const std::string high = sizeof(std::uintptr_t) == 8 ? "0xffffffffffffff" : "0xffffff";
    EXPECT_EQ(messenger_.calls,
              (std::vector<std::string>{kFindWinamp, kFindScmpx, "send 22 1024 " + high + "83 100",
                                        "send 22 1024 0x5c 100", "send 22 1024 " + high + "ff 100",
                                        "send 22 1024 0x0 100"}));

    const struct {
        unsigned char byte;
        std::uint32_t low32;
    } cases[] = {{0x00, 0x00000000}, {0x41, 0x00000041}, {0x7F, 0x0000007F},
                 {0x80, 0xFFFFFF80}, {0x83, 0xFFFFFF83}, {0xFF, 0xFFFFFFFF}};
    for (const auto& c : cases) {
        const std::uintptr_t wParam = ScmpxByteParam(c.byte);
        EXPECT_EQ(static_cast<std::uint32_t>(wParam), c.low32) << int(c.byte);
        // Widened like (WPARAM)(signed char): the high half repeats the sign.
        EXPECT_EQ(static_cast<std::intptr_t>(wParam), static_cast<std::int32_t>(c.low32)) << int(c.byte);
    }
}

TEST_F(PlayerOperations, EveryOperationLooksThePlayerUpAfresh) {
    // Three files, no player: the first open starts Winamp, which then gets the other two.
    Run(false, false, [&] {
        messenger_.afterShellOpen = [&] { messenger_.windows[WinampClassName] = kWinamp; };
        PlayerAddFile(kOwner, "/a");
        PlayerAddFile(kOwner, "/b");
        PlayerAddFile(kOwner, "/c");
    });
    messenger_.afterShellOpen = nullptr;
    EXPECT_EQ(messenger_.calls,
              (std::vector<std::string>{kFindWinamp, kFindScmpx, "open 77 /a", kFindWinamp,
                                        "copy 11 0 100 3 2f6200", kFindWinamp, "copy 11 0 100 3 2f6300"}));

    // Winamp closes between two commands: the next one goes to SCMPX.
    Run(true, true, [&] {
        PlayerPlay();
        messenger_.windows.erase(WinampClassName);
        PlayerPlay();
    });
    EXPECT_EQ(messenger_.calls, (std::vector<std::string>{kFindWinamp, "send 11 273 0x9c6d 0", kFindWinamp,
                                                          kFindScmpx, "send 22 1024 0x0 102"}));
}

TEST(PeerFormat, Lines) {
    EXPECT_EQ(FormatPeerMessage(273, 40045, 0), "msg=273 wparam=0x00009c6d lparam=0");
    EXPECT_EQ(FormatPeerMessage(514, 0, 3735821), "msg=514 wparam=0x00000000 lparam=3735821");
    // Only the low 32 bits of wParam are shown.
    EXPECT_EQ(FormatPeerMessage(1024, 0xFFFFFFFFFFFFFF83u, 100), "msg=1024 wparam=0xffffff83 lparam=100");
    EXPECT_EQ(FormatPeerMessage(1, 0x1234567890u, INT64_MIN),
              "msg=1 wparam=0x34567890 lparam=-9223372036854775808");
    EXPECT_EQ(FormatPeerCopyData(0, 0, 100, std::string_view("/\x83\x5c\0", 4)),
              "msg=74 wparam=0x00000000 lparam=0 dwdata=100 data=2f835c00");
    EXPECT_EQ(FormatPeerCopyData(7, -1, 18446744073709551615u, {}),
              "msg=74 wparam=0x00000007 lparam=-1 dwdata=18446744073709551615 data=");
}

TEST(PlayerMessengerInstall, DefaultComesBackAfterUninstall) {
    RecordingMessenger recording;
    PlayerMessenger& standard = Messenger();
    EXPECT_EQ(SetPlayerMessenger(&recording), nullptr);
    EXPECT_EQ(&Messenger(), &recording);
    EXPECT_EQ(SetPlayerMessenger(nullptr), &recording);
    EXPECT_EQ(&Messenger(), &standard);
}

}  // namespace
}  // namespace tavrel
