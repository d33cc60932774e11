// The one way the player operations reach a player: find a top-level window by its class, send it
// a message and wait a bounded time for it to be handled, or hand a file to the desktop.
//
// Each platform brings a carrier: window messages on Windows (win32/win32messenger.h), the user's
// D-Bus session bus on Linux (linux/dbusmessenger.h). Tests install a recording one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavrel {

// A top-level window as the carrier knows it; 0 means no window.
using WindowHandle = std::uintptr_t;
inline constexpr WindowHandle kNoWindow = 0;

// How long one window message may wait to be handled before the send gives up, on every carrier.
inline constexpr int kMessageTimeoutMs = 100;

class PlayerMessenger {
public:
    virtual ~PlayerMessenger() = default;

    // A top-level window of class `windowClass` (bytes, compared exactly), or kNoWindow.
    virtual WindowHandle FindWindowByClass(const std::string& windowClass) = 0;

    // Sends a message and waits until the window has handled it, dispatching none of the caller's
    // own events meanwhile: at most kMessageTimeoutMs for a window message; a carrier that
    // carries a message as several calls (an MPRIS player's clear) may take up to a second for
    // it. True when it was handled in time.
    virtual bool SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                        std::intptr_t lParam) = 0;

    // Sends WM_COPYDATA with a copy-data record (`dwData`, `cbData` bytes at `data`) that reaches
    // the receiver; waits as SendMessageWithTimeout does.
    virtual bool SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData,
                              const void* data, std::uint32_t cbData) = 0;

    // Opens the file with the program the desktop associates with it. `owner` is the window any
    // error message would belong to; carriers without window ownership ignore it. True when the
    // request was handed over (not whether the file opened).
    virtual bool ShellOpen(WindowHandle owner, const std::string& path) = 0;

    // The messages between these make one command's burst (a selection added, a playlist cleared,
    // play-once): a carrier whose lookups cost a round trip may keep a window it found at the start
    // of the burst for the burst's other messages, as long as the window answers. Nested pairs are
    // one burst. Window messages on Windows find a window at no cost and ignore these.
    virtual void BeginBurst() {}
    virtual void EndBurst() {}
};

// One burst on the carrier in use, for the lifetime of the object.
class MessengerBurst {
public:
    MessengerBurst();
    ~MessengerBurst();
    MessengerBurst(const MessengerBurst&) = delete;
    MessengerBurst& operator=(const MessengerBurst&) = delete;

private:
    PlayerMessenger& messenger_;
};

// The carrier in use: NoPlayerMessenger until the program installs its system's carrier.
PlayerMessenger& Messenger();
// Installs `messenger` (not owned); nullptr restores the platform's default. Returns the previous
// one (nullptr when it was the default).
PlayerMessenger* SetPlayerMessenger(PlayerMessenger* messenger);

// What the program tells its system's carrier.
struct CarrierSettings {
    // The player the settings name (the [player] mpris= key; empty: choose), asked at each lookup.
    // Window messages reach the players by class and ignore it.
    std::function<std::string()> namedPlayer;
    // Runs before every call that may block: the window finishes drawing what is pending, taking
    // no input meanwhile.
    std::function<void()> beforeBlockingCall;
};

// The carrier of the system the program is built for: window messages on Windows
// (win32/win32messenger.cpp), the session bus on Linux (linux/dbusmessenger.cpp); CMake links the
// one. The program makes it once, in main(), and installs it with SetPlayerMessenger.
std::unique_ptr<PlayerMessenger> MakeSystemMessenger(CarrierSettings settings);

// A desktop without players and without file associations: finds no window, sends and opens
// nothing.
class NoPlayerMessenger : public PlayerMessenger {
public:
    WindowHandle FindWindowByClass(const std::string&) override { return kNoWindow; }
    bool SendMessageWithTimeout(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) override {
        return false;
    }
    bool SendCopyData(WindowHandle, std::uintptr_t, std::uintptr_t, const void*, std::uint32_t) override {
        return false;
    }
    bool ShellOpen(WindowHandle, const std::string&) override { return false; }
};

}  // namespace tavrel
