/*
 * Converts between the ANSI code page, UTF-8 and wide strings with the Windows conversion calls,
 * and cuts a wide path down to its folder. The two converters written out here ask for the size
 * first, then fill a string of that size; a failed size query gives an empty string.
 */
#include "platform/os/widepath.h"

#include <windows.h>

#include "platform/text/encoding.h"

namespace tavrel {

std::wstring AnsiToWide(std::string_view ansi) {
    std::wstring wide;
    AnsiToWide(ansi, wide, false);
    return wide;
}

std::string WideToAnsi(std::wstring_view wide) {
    if (wide.empty()) return std::string();
    const int length = static_cast<int>(wide.size());
    // Best fit would turn a full-width backslash into a real one.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, nullptr, 0, "?", nullptr);
    // The input length is passed explicitly, so the size counts no terminating null.
    std::string ansi(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), length, ansi.data(), size, "?", nullptr);
    return ansi;
}

std::wstring Utf8ToWide(std::string_view utf8) {
    if (utf8.empty()) return std::wstring();
    const int length = static_cast<int>(utf8.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
    return wide;
}

std::wstring WideFolderOf(std::wstring_view path) {
    const std::size_t last = path.find_last_of(L"\\/:");
    // A drive colon counts as a separator too: "C:tavrel.exe" gives "C:".
    return last == std::wstring_view::npos ? std::wstring() : std::wstring(path.substr(0, last + 1));
}

}  // namespace tavrel
