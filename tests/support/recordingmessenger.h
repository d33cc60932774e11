// A player carrier that records every call instead of carrying it: the player operations and the
// window's player commands are tested against it.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "player/messenger.h"
#include "tests/support/hex.h"

namespace tavrel::testing {

class RecordingMessenger : public PlayerMessenger {
public:
    struct Message {
        WindowHandle window;
        std::uint32_t message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
    };

    // The player windows that exist, by class.
    std::map<std::string, WindowHandle> windows;
    // What every send returns: false by default, so that a test also shows that a failed message
    // never stops an operation.
    bool answers = false;
    // Every call as one line: "find CLASS", "send WINDOW MESSAGE 0xWPARAM LPARAM",
    // "copy WINDOW WPARAM DWDATA SIZE HEX", "open OWNER PATH".
    std::vector<std::string> calls;
    // The window messages sent, in order.
    std::vector<Message> sent;
    // How deep inside bursts the carrier is now.
    int burst = 0;
    // Run as each window message is sent, and after each file was handed to the desktop.
    std::function<void()> beforeSend;
    std::function<void()> afterShellOpen;

    WindowHandle FindWindowByClass(const std::string& windowClass) override {
        calls.push_back("find " + windowClass);
        const auto found = windows.find(windowClass);
        return found == windows.end() ? kNoWindow : found->second;
    }
    bool SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override {
        if (beforeSend) beforeSend();
        char line[96];
        std::snprintf(line, sizeof line, "send %" PRIuPTR " %" PRIu32 " 0x%" PRIxPTR " %" PRIdPTR, window,
                      message, wParam, lParam);
        calls.push_back(line);
        sent.push_back({window, message, wParam, lParam});
        return answers;
    }
    bool SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData, const void* data,
                      std::uint32_t cbData) override {
        calls.push_back("copy " + std::to_string(window) + " " + std::to_string(wParam) + " " +
                        std::to_string(dwData) + " " + std::to_string(cbData) + " " + Hex(data, cbData));
        return answers;
    }
    bool ShellOpen(WindowHandle owner, const std::string& path) override {
        calls.push_back("open " + std::to_string(owner) + " " + path);
        if (afterShellOpen) afterShellOpen();
        return answers;
    }
    void BeginBurst() override { ++burst; }
    void EndBurst() override { --burst; }
};

// Makes `messenger` the player operations' carrier while it lives.
class InstalledMessenger {
public:
    explicit InstalledMessenger(PlayerMessenger& messenger) : previous_(SetPlayerMessenger(&messenger)) {}
    ~InstalledMessenger() { SetPlayerMessenger(previous_); }
    InstalledMessenger(const InstalledMessenger&) = delete;
    InstalledMessenger& operator=(const InstalledMessenger&) = delete;

private:
    PlayerMessenger* previous_;
};

}  // namespace tavrel::testing
