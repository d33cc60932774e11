// tavrel-peer [--] CLASS [--delay-ms N | --hang]
//
// Registers a window class CLASS (bytes in the ANSI code page) with RegisterClassA, opens a small
// top-level window of it, prints "ready" once FindWindowA can find it, then prints one line per
// player message it receives (WM_COMMAND, WM_LBUTTONUP, WM_COPYDATA and the WM_USER range),
// in the format of tools/peerformat/peerformat.h. --delay-ms answers each of them N ms late; --hang prints
// each but never answers. Closing the window, Ctrl+C or Ctrl+Break end it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/peerformat/peerformat.h"
#include "tools/peerformat/peeroptions.h"

namespace {

using Answer = tavrel::PeerOptions::Answer;

Answer g_answer = Answer::AtOnce;
DWORD g_delayMs = 0;
HWND g_window = nullptr;

void PrintLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

bool IsPlayerMessage(UINT message) {
    return message == WM_COMMAND || message == WM_LBUTTONUP || message == WM_COPYDATA ||
           (message >= WM_USER && message < 0xC000);
}

// Never answers: runs the message loop inside this message, so every later message is still
// handled and printed (each one nesting deeper), until the window is closed.
[[noreturn]] void HangForever() {
    for (;;) {
        MSG message;
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got <= 0 || message.message == WM_CLOSE) {
            std::fflush(stdout);
            ExitProcess(0);
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsPlayerMessage(message)) {
        if (message == WM_COPYDATA) {
            // The record's address means nothing outside the sender; the line shows 0 for it.
            const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            std::string_view bytes;
            if (record && record->lpData) bytes = {static_cast<const char*>(record->lpData), record->cbData};
            PrintLine(tavrel::FormatPeerCopyData(wParam, 0, record ? record->dwData : 0, bytes));
        } else {
            PrintLine(tavrel::FormatPeerMessage(message, wParam, lParam));
        }
        if (g_answer == Answer::Never) HangForever();
        if (g_answer == Answer::Delayed) Sleep(g_delayMs);
        return message == WM_COPYDATA ? TRUE : 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

BOOL WINAPI OnConsoleControl(DWORD) {
    // Runs on a thread of its own; the window closes on its thread.
    if (g_window) PostMessageA(g_window, WM_CLOSE, 0, 0);
    return TRUE;
}

int Fail(const char* what) {
    std::fprintf(stderr, "tavrel-peer: %s (error %lu)\n", what, GetLastError());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using tavrel::PeerOptions;
    PeerOptions options = tavrel::ParsePeerOptions(std::vector<std::string>(argv + 1, argv + argc));
    // The system has no window class without a name.
    if (options.action == PeerOptions::Action::Run && options.windowClass.empty())
        options.action = PeerOptions::Action::UsageError;
    if (const auto status =
            tavrel::AnswerWithoutRunning(options, "a top-level window of class CLASS (in the ANSI code page)"))
        return *status;
    const std::string& windowClass = options.windowClass;
    g_answer = options.answer;
    g_delayMs = static_cast<DWORD>(options.delayMs);

    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClassInfo{};
    windowClassInfo.lpfnWndProc = WindowProcedure;
    windowClassInfo.hInstance = instance;
    windowClassInfo.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClassInfo.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClassInfo.lpszClassName = windowClass.c_str();
    if (!RegisterClassA(&windowClassInfo)) return Fail("cannot register the window class");

    const std::string title = "tavrel-peer: " + windowClass;
    g_window = CreateWindowExA(0, windowClass.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 320, 120, nullptr, nullptr, instance, nullptr);
    if (!g_window) return Fail("cannot create the window");
    // Shown like a player's window, without taking the focus from the program under test.
    ShowWindow(g_window, SW_SHOWNOACTIVATE);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    PrintLine("ready");

    MSG message;
    int status = 0;
    for (;;) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0) {
            status = static_cast<int>(message.wParam);
            break;
        }
        if (got < 0) return Fail("the message loop failed");
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    UnregisterClassA(windowClass.c_str(), instance);
    return status;
}
