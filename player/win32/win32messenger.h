// The Windows carrier: real window messages and the shell's "open". Every OS call of the player
// operations is in win32messenger.cpp.
#pragma once

#include "player/messenger.h"

namespace tavrel {

class Win32Messenger : public PlayerMessenger {
public:
    // FindWindowA(windowClass, no title); the handle is the HWND's value.
    WindowHandle FindWindowByClass(const std::string& windowClass) override;
    // SendMessageTimeoutA with SMTO_BLOCK | SMTO_ABORTIFHUNG: the calling thread handles no other
    // message while it waits, and a hung receiver costs no wait.
    bool SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override;
    // WM_COPYDATA with a COPYDATASTRUCT on the stack; the system copies the bytes to the receiver.
    bool SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData, const void* data,
                      std::uint32_t cbData) override;
    // ShellExecuteA(owner, "open", path, no parameters, no folder, SW_SHOWNORMAL).
    bool ShellOpen(WindowHandle owner, const std::string& path) override;
};

}  // namespace tavrel
