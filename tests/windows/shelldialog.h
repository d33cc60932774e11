// The shell's folder browser as a test meets it: found among a process's windows, its texts read,
// its tree looked at, its buttons pressed as a click does.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

namespace tavrel::testing {

// The visible dialog window (class "#32770") of the process, or null.
inline HWND DialogOf(DWORD processId) {
    struct Search {
        DWORD pid;
        HWND found;
    } search{processId, nullptr};
    EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD pid = 0;
            GetWindowThreadProcessId(window, &pid);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (pid != s->pid || !IsWindowVisible(window) || std::wstring(name) != L"#32770") return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The dialog's controls of one window class, in their order.
inline std::vector<HWND> ControlsOf(HWND dialog, const wchar_t* className) {
    struct Search {
        const wchar_t* className;
        std::vector<HWND> found;
    } search{className, {}};
    EnumChildWindows(
        dialog,
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (_wcsicmp(name, s->className) == 0) s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The texts of the dialog's static controls: the browser's title text is one of them.
inline std::vector<std::wstring> StaticTexts(HWND dialog) {
    std::vector<std::wstring> texts;
    for (HWND control : ControlsOf(dialog, L"Static")) {
        wchar_t text[256] = {};
        GetWindowTextW(control, text, 256);
        texts.emplace_back(text);
    }
    return texts;
}

inline HWND FolderTreeOf(HWND dialog) {
    const std::vector<HWND> trees = ControlsOf(dialog, WC_TREEVIEWW);
    return trees.empty() ? nullptr : trees.front();
}

inline HTREEITEM SelectedItem(HWND tree) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
}

inline HTREEITEM ParentItem(HWND tree, HTREEITEM item) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_PARENT, reinterpret_cast<LPARAM>(item)));
}

// An item's text. The item is read through this process's memory: for a tree of this process only.
inline std::wstring ItemText(HWND tree, HTREEITEM item) {
    if (!item) return L"<none>";
    wchar_t text[MAX_PATH] = {};
    TVITEMW request{};
    request.mask = TVIF_TEXT;
    request.hItem = item;
    request.pszText = text;
    request.cchTextMax = MAX_PATH;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&request));
    return text;
}

// Presses a button of the dialog (IDOK, IDCANCEL) as a click on it does.
inline void PressButton(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

}  // namespace tavrel::testing
