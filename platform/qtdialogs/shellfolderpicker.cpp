#include "platform/qtdialogs/shellfolderpicker.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <commctrl.h>

#include <vector>

#include "platform/os/binaryfile.h"
#include "platform/os/widepath.h"
#include "platform/text/encoding.h"

namespace tavrel {

namespace {

// Selects the folder handed over as callback data as soon as the dialog is there. The request is
// posted once more: a shell that is still filling its tree the first time it is shown in a process
// (Wine's) drops the first one. The tree takes the keyboard, so that the selection shows and the
// arrow keys move it, where a shell (Wine's again) gave it to OK.
int CALLBACK SelectionCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data) {
        SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
        PostMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
        if (HWND tree = FindWindowExA(dialog, nullptr, WC_TREEVIEWA, nullptr))
            PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(tree), TRUE);
    }
    return 0;
}

// The program's windows that take input, disabled while the browser is open and enabled again
// afterwards, so that it is modal over the whole program. The owner is left to the dialog, which
// disables it and enables it again before it goes, so that the system hands the activation back
// to it rather than to another program's window.
class DisabledTaskWindows {
public:
    explicit DisabledTaskWindows(HWND owner) : owner_(owner) {
        EnumThreadWindows(GetCurrentThreadId(), &DisabledTaskWindows::Disable, reinterpret_cast<LPARAM>(this));
    }
    ~DisabledTaskWindows() {
        for (HWND window : disabled_) EnableWindow(window, TRUE);
    }
    DisabledTaskWindows(const DisabledTaskWindows&) = delete;
    DisabledTaskWindows& operator=(const DisabledTaskWindows&) = delete;

private:
    static BOOL CALLBACK Disable(HWND window, LPARAM self) {
        auto* windows = reinterpret_cast<DisabledTaskWindows*>(self);
        if (window != windows->owner_ && IsWindowVisible(window) && IsWindowEnabled(window)) {
            EnableWindow(window, FALSE);
            windows->disabled_.push_back(window);
        }
        return TRUE;
    }

    HWND owner_;
    std::vector<HWND> disabled_;
};

// The shell needs COM on the calling thread; a thread that has it already keeps it as it is.
class ComApartment {
public:
    ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment() {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    HRESULT result_;
};

}  // namespace

bool BrowseForFolder(void* ownerHandle, const DialogText& title, std::string& folder) {
    const HWND owner = static_cast<HWND>(ownerHandle);
    bool result = false;
    // A folder that is gone opens the browser with nothing selected.
    if (!DirectoryExists(folder)) folder.clear();

    const ComApartment com;
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || !allocator) return false;
    auto* buffer = static_cast<char*>(allocator->Alloc(MAX_PATH));
    if (!buffer) {
        allocator->Release();
        return false;
    }
    buffer[0] = '\0';

    // The folder to select goes as ANSI bytes either way: the dialog takes BFFM_SETSELECTIONA from
    // its callback whichever call made it.
    const auto browse = [&](auto& request, auto show) {
        request.hwndOwner = owner;
        request.pidlRoot = nullptr;
        request.ulFlags = BIF_RETURNONLYFSDIRS;
        if (!folder.empty()) {
            request.lpfn = SelectionCallback;
            request.lParam = reinterpret_cast<LPARAM>(folder.c_str());
        }
        const DisabledTaskWindows disabled(owner);
        // A drive without a medium shows no system error box while it is browsed.
        const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
        PIDLIST_ABSOLUTE chosen = show(&request);
        SetErrorMode(previousMode);
        return chosen;
    };
    PIDLIST_ABSOLUTE item = nullptr;
    if (NativeToUtf8(title.bytes) == title.shown) {
        BROWSEINFOA request{};
        request.pszDisplayName = buffer;
        request.lpszTitle = title.bytes.c_str();
        item = browse(request, SHBrowseForFolderA);
    } else {
        // The program's title, which the ANSI code page cannot spell.
        const std::wstring wideTitle = Utf8ToWide(title.shown);
        std::wstring displayName(MAX_PATH, L'\0');
        BROWSEINFOW request{};
        request.pszDisplayName = displayName.data();
        request.lpszTitle = wideTitle.c_str();
        item = browse(request, SHBrowseForFolderW);
    }
    if (owner && IsWindow(owner)) SetActiveWindow(owner);

    if (item) {
        // A confirmed item that has no path in the file system chooses nothing.
        if (SHGetPathFromIDListA(item, buffer) && buffer[0]) {
            folder = buffer;
            result = true;
        }
        allocator->Free(item);
    }
    allocator->Free(buffer);
    allocator->Release();
    return result;
}

}  // namespace tavrel
