// The Windows carrier with real windows: receiver windows of the players' classes run on a thread
// of their own, as another program's windows would, and record what reaches them.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/player.h"
#include "player/win32/win32messenger.h"
#include "tests/support/playermessages.h"
#include "tools/peerformat/peerformat.h"

namespace tavrel {
namespace {

// A hidden top-level window of a given class on its own thread. Each message of the player
// protocol is recorded as a tavrel-peer line; `slowMs` makes it take that long over WM_USER.
class ReceiverWindow {
public:
    explicit ReceiverWindow(const char* windowClass, DWORD slowMs = 0)
        : class_(windowClass), slowMs_(slowMs) {
        thread_ = std::thread([this] { Run(); });
        std::unique_lock<std::mutex> lock(mutex_);
        started_.wait(lock, [this] { return window_ != nullptr || failed_; });
    }
    ~ReceiverWindow() {
        if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
        thread_.join();
    }
    bool Ok() const { return window_ != nullptr; }
    HWND Handle() const { return window_; }

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ReceiverWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        switch (message) {
            case WM_COMMAND:
            case WM_USER:
            case WM_LBUTTONUP:
                self->Record(FormatPeerMessage(message, wParam, lParam));
                if (message == WM_USER && self->slowMs_) Sleep(self->slowMs_);
                return 0;
            case WM_COPYDATA: {
                const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
                // The address differs in every run; the line shows 0 for it, as the D-Bus peer does.
                self->Record(FormatPeerCopyData(
                    wParam, 0, record->dwData,
                    std::string_view(static_cast<const char*>(record->lpData), record->cbData)));
                return TRUE;
            }
            case WM_DESTROY:
                PostQuitMessage(0);
                return 0;
            default:
                return DefWindowProcA(window, message, wParam, lParam);
        }
    }

    void Record(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
    }

    void Run() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = Procedure;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = class_.c_str();
        RegisterClassA(&windowClass);
        HWND window = CreateWindowExA(0, class_.c_str(), "", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr,
                                      nullptr, windowClass.hInstance, nullptr);
        if (window) SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            window_ = window;
            failed_ = window == nullptr;
        }
        started_.notify_all();
        if (!window) return;
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
        UnregisterClassA(class_.c_str(), windowClass.hInstance);
    }

    std::string class_;
    DWORD slowMs_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable started_;
    HWND window_ = nullptr;
    bool failed_ = false;
    std::vector<std::string> lines_;
};

// The operations reach the players through the window-message carrier, as the program installs it.
struct Win32CarrierInstalled {
    Win32Messenger messenger;
    Win32CarrierInstalled() { SetPlayerMessenger(&messenger); }
} const win32CarrierInstalled;

using Lines = std::vector<std::string>;
using testing::RunEveryOperation;
using testing::ScmpxLinesForEveryOperation;
using testing::WinampLinesForEveryOperation;

TEST(Win32Carrier, WinampGetsEveryCommandAndScmpxNothing) {
    ReceiverWindow winamp(WinampClassName);
    ReceiverWindow scmpx(ScmpxClassName);
    ASSERT_TRUE(winamp.Ok() && scmpx.Ok());
    const std::string path = "C:\\\x83\x5c\\01.mp3";
    RunEveryOperation(path);
    EXPECT_EQ(winamp.Lines(), WinampLinesForEveryOperation(path));
    // The record's bytes as they are: the path, its zero.
    EXPECT_EQ(winamp.Lines().back(), "msg=74 wparam=0x00000000 lparam=0 dwdata=100 data=433a5c835c5c30312e6d703300");
    EXPECT_EQ(scmpx.Lines(), Lines{});
}

TEST(Win32Carrier, ScmpxAloneGetsItsMessagesByteByByte) {
    ReceiverWindow scmpx(ScmpxClassName);
    ASSERT_TRUE(scmpx.Ok());
    const std::string path = "\x83\x5c";
    RunEveryOperation(path);
    EXPECT_EQ(scmpx.Lines(), ScmpxLinesForEveryOperation(path));
}

TEST(Win32Carrier, SlowWindowCostsAtMostTheTimeOut) {
    ReceiverWindow scmpx(ScmpxClassName, 1000);
    ASSERT_TRUE(scmpx.Ok());
    Win32Messenger messenger;
    const WindowHandle window = messenger.FindWindowByClass(ScmpxClassName);
    ASSERT_EQ(window, reinterpret_cast<WindowHandle>(scmpx.Handle()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(messenger.SendMessageWithTimeout(window, kWmUser, 0, kUserPlay));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // The window got the message; only the answer came too late.
    EXPECT_EQ(scmpx.Lines(), Lines{"msg=1024 wparam=0x00000000 lparam=102"});
}

TEST(Win32Carrier, NoWindowOfAnUnusedClass) {
    Win32Messenger messenger;
    EXPECT_EQ(messenger.FindWindowByClass("Tavrel no such class"), kNoWindow);
}

}  // namespace
}  // namespace tavrel
