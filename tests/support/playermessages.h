// The messages a player window receives from the seven player operations, as tavrel-peer prints
// them (one line a message): the table every carrier is held to, whatever carries the messages.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "player/player.h"
#include "tests/support/hex.h"

namespace tavrel::testing {

using PeerLines = std::vector<std::string>;

// Play, pause, stop, next, previous, clear the list, add `path`: the order of the tables below.
inline void RunEveryOperation(const std::string& path) {
    PlayerPlay();
    PlayerPause();
    PlayerStop();
    PlayerNext();
    PlayerPrev();
    PlayerClearList();
    PlayerAddFile(kNoWindow, path);
}

// Winamp: a menu command each, the list cleared by a user message, and the file as a copy-data
// record (dwData 100) holding the path's bytes and their terminating zero. The record's address
// is no part of the line.
inline PeerLines WinampLinesForEveryOperation(std::string_view path) {
    return {
        "msg=273 wparam=0x00009c6d lparam=0",
        "msg=273 wparam=0x00009c6e lparam=0",
        "msg=273 wparam=0x00009c6f lparam=0",
        "msg=273 wparam=0x00009c70 lparam=0",
        "msg=273 wparam=0x00009c6c lparam=0",
        "msg=1024 wparam=0x00000000 lparam=101",
        "msg=74 wparam=0x00000000 lparam=0 dwdata=100 data=" + Hex(path) + "00",
    };
}

// One byte of a path as SCMPX receives it: widened as a signed char, so 0x83 shows as 0xffffff83.
inline std::string ScmpxByteLine(char byte) {
    char line[64];
    std::snprintf(line, sizeof line, "msg=1024 wparam=0x%08x lparam=100",
                  static_cast<unsigned>(static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(byte)))));
    return line;
}

// SCMPX: play and clear as user messages, pause as a left-button release at (269, 57), stop as a
// menu command, no next or previous, and the path one byte a message, then its terminating zero.
inline PeerLines ScmpxLinesForEveryOperation(std::string_view path) {
    PeerLines lines = {
        "msg=1024 wparam=0x00000000 lparam=102",
        "msg=514 wparam=0x00000000 lparam=3735821",
        "msg=273 wparam=0x00009c56 lparam=0",
        "msg=1024 wparam=0x00000000 lparam=101",
    };
    for (const char byte : path) lines.push_back(ScmpxByteLine(byte));
    lines.push_back(ScmpxByteLine('\0'));
    return lines;
}

}  // namespace tavrel::testing
