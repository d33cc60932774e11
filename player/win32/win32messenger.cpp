#include "player/win32/win32messenger.h"

#include <windows.h>
#include <shellapi.h>

namespace tavrel {

namespace {

HWND ToHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

constexpr UINT kSendFlags = SMTO_BLOCK | SMTO_ABORTIFHUNG;

}  // namespace

WindowHandle Win32Messenger::FindWindowByClass(const std::string& windowClass) {
    return reinterpret_cast<WindowHandle>(FindWindowA(windowClass.c_str(), nullptr));
}

bool Win32Messenger::SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                            std::intptr_t lParam) {
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(ToHwnd(window), message, static_cast<WPARAM>(wParam),
                               static_cast<LPARAM>(lParam), kSendFlags, kMessageTimeoutMs, &result) != 0;
}

bool Win32Messenger::SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData,
                                  const void* data, std::uint32_t cbData) {
    // The system copies the record and the bytes it points to into the receiver while the send
    // waits, so both may live on this stack.
    COPYDATASTRUCT record{};
    record.dwData = static_cast<ULONG_PTR>(dwData);
    record.cbData = cbData;
    record.lpData = const_cast<void*>(data);
    DWORD_PTR result = 0;
    return SendMessageTimeoutA(ToHwnd(window), WM_COPYDATA, static_cast<WPARAM>(wParam),
                               reinterpret_cast<LPARAM>(&record), kSendFlags, kMessageTimeoutMs, &result) != 0;
}

bool Win32Messenger::ShellOpen(WindowHandle owner, const std::string& path) {
    // Values above 32 mean the shell accepted the request.
    const HINSTANCE result =
        ShellExecuteA(ToHwnd(owner), "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

std::unique_ptr<PlayerMessenger> MakeSystemMessenger(CarrierSettings) { return std::make_unique<Win32Messenger>(); }

}  // namespace tavrel
