/*
 * Turns a GetLastError code into words. One table of Japanese reasons serves both the file-name
 * encoding and the screen; a code outside it is looked up through FormatMessageA, with "Error N"
 * as the last resort.
 */
#include "platform/os/systemmessage.h"

#include <windows.h>

#include <string_view>

#include "platform/text/encoding.h"
#include "platform/text/text.h"

namespace tavrel {

using namespace systemmessage_detail;

namespace {

// Null means the code has no fixed words here. Otherwise the pointer is to a static UTF-8 array,
// so nobody frees it.
const char* KnownReason(DWORD code) {
    const char* known = nullptr;
    switch (code) {
    case ERROR_ACCESS_DENIED: known = kAccessDenied; break;
    case ERROR_WRITE_PROTECT: known = kWriteProtected; break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: known = kDiskFull; break;
    case ERROR_FILE_NOT_FOUND: known = kFileNotFound; break;
    case ERROR_PATH_NOT_FOUND: known = kPathNotFound; break;
    case ERROR_SHARING_VIOLATION: known = kInUse; break;
    case ERROR_IO_DEVICE: known = kDeviceError; break;
    case ERROR_FILENAME_EXCED_RANGE: known = kNameTooLong; break;
    default: break;
    }
    return known;
}

std::string SystemMessage(DWORD code) {
    if (const char* known = KnownReason(code)) return NativeText(known);
    return SystemText(static_cast<long>(code));  // anything rarer in the system's own words
}

}  // namespace

std::string SystemMessage(long code) { return SystemMessage(static_cast<DWORD>(code)); }

std::string ShownSystemMessage(long code) {
    // Known words are returned as the UTF-8 they are stored in; a detour through the code page
    // could lose characters.
    if (const char* known = KnownReason(static_cast<DWORD>(code))) return known;
    return NativeToUtf8(SystemMessage(code));
}

std::string SystemText(long code) {
    char* buffer = nullptr;
    // With ALLOCATE_BUFFER the call stores a pointer to its own buffer, hence the cast.
    // IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buffer), 0, nullptr);
    std::string text = length && buffer ? Trim(std::string_view(buffer, length)) : std::string();
    if (buffer) LocalFree(buffer);
    if (text.empty()) text = "Error " + std::to_string(code);
    return text;
}

}  // namespace tavrel
