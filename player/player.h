// The player operations: drive a running Winamp or, without one, SCMPX through their published
// window messages, or hand a file to the desktop when neither runs.
//
// The operations keep no state of their own: each looks the player window up afresh, Winamp first,
// so a player started or closed between two commands is found or missed at the next one (within
// one command's burst the carrier may answer a lookup from the one it made at the burst's start,
// messenger.h). Whether a message arrived, timed out or failed is never reported; how long a
// message may wait is the carrier's (messenger.h).
#pragma once

#include <cstdint>
#include <string>

#include "player/messenger.h"

namespace tavrel {

// Window classes, in lookup order.
inline constexpr char WinampClassName[] = "Winamp v1.x";
inline constexpr char ScmpxClassName[] = "SCMPX";

// Window messages (Windows values). Named with a k because <windows.h> defines the plain names as
// macros.
inline constexpr std::uint32_t kWmCommand = 0x0111;
inline constexpr std::uint32_t kWmUser = 0x0400;
inline constexpr std::uint32_t kWmLButtonUp = 0x0202;
inline constexpr std::uint32_t kWmCopyData = 0x004A;

// Winamp's button commands (WM_COMMAND wParam).
inline constexpr std::uintptr_t kWinampPrevious = 40044;
inline constexpr std::uintptr_t kWinampPlay = 40045;
inline constexpr std::uintptr_t kWinampPause = 40046;  // toggles pause and resume
inline constexpr std::uintptr_t kWinampStop = 40047;
inline constexpr std::uintptr_t kWinampNext = 40048;

// WM_USER lParam values understood by both players.
inline constexpr std::intptr_t kUserAddByte = 100;  // SCMPX: one byte of a path, wParam the byte
inline constexpr std::intptr_t kUserClearList = 101;
inline constexpr std::intptr_t kUserPlay = 102;  // SCMPX only

// SCMPX's stop command (WM_COMMAND wParam).
inline constexpr std::uintptr_t kScmpxStop = 40022;
// SCMPX pauses and resumes on a left-button release at client point (269, 57): y in the high word.
inline constexpr std::intptr_t kScmpxPausePoint = (57 << 16) | 269;

// dwData of the copy-data record that adds a file to Winamp's playlist.
inline constexpr std::uintptr_t kCopyDataAddFile = 100;

// Transport and playlist commands: nothing happens when no player runs. Next and previous go to
// Winamp only.
void PlayerPlay();
void PlayerPause();
void PlayerStop();
void PlayerNext();
void PlayerPrev();
void PlayerClearList();

// Adds one file (full path, bytes as held by the file list) to the playlist: one WM_COPYDATA to
// Winamp, else one WM_USER per byte and a final zero to SCMPX, else the desktop opens the file
// with `owner` as the owner window.
void PlayerAddFile(WindowHandle owner, const std::string& path);

// The wParam that carries one path byte to SCMPX: the byte as a signed 8-bit value widened to the
// full width of WPARAM, as the C expression (WPARAM)(signed char)byte does. On 32-bit Windows 0x83
// becomes 0xFFFFFF83; on 64-bit builds 0xFFFFFFFFFFFFFF83, whose low 32 bits are the same.
constexpr std::uintptr_t ScmpxByteParam(unsigned char byte) {
    return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(static_cast<signed char>(byte)));
}

}  // namespace tavrel
