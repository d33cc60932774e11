#include "platform/settings/settingsfile.h"

#include <string>
#include <utility>
#include <vector>

#include <windows.h>
#include <shlobj.h>

#include "platform/os/widepath.h"
#include "platform/settings/settingsfile_native.h"

namespace tavrel {

namespace {

// Whether this user may change the existing file: an open for writing asks the system's own
// access check and changes nothing. A file another program holds open is writable all the same.
bool CanWriteFile(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return true;
}

// Whether the folder takes a new file, found out by making one: a temporary file of a name no
// other file has, gone again as it is closed. Asking for the right to add a file is not enough:
// a system may grant it where the create then fails (Wine grants it wherever the folder's Unix
// rights or a read-only medium refuse the file itself).
bool CanCreateIn(const std::wstring& folder) {
    const std::wstring stem = folder + L"~tavrel-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    for (DWORD attempt = 0; attempt < 16; ++attempt) {
        const std::wstring probe = stem + std::to_wstring(GetTickCount() + attempt) + L".tmp";
        HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            CloseHandle(h);
            return true;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
}

// The program's own file by GetModuleFileNameA or GetModuleFileNameW, whose buffer grows until the
// whole name fits (the call cuts a longer one short without saying so but by filling it).
template <typename Char, typename Get>
std::basic_string<Char> ModuleFileName(Get get) {
    std::vector<Char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = get(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::basic_string<Char>();
        if (length < buffer.size()) return std::basic_string<Char>(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring PerUserSettingsWidePath() {
    wchar_t folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) || !*folder)
        return std::wstring();
    std::wstring path = folder;
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + L"tavrel\\" + settingsfile_detail::NativeFileName();
}

}  // namespace

namespace settingsfile_detail {

NativePath PerUserNativePath() { return PerUserSettingsWidePath(); }

NativePath FolderOf(NativeView path) { return WideFolderOf(path); }

bool IsTheSettingsPlace(const std::wstring& file, const std::wstring& folder) {
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // A folder in the file's place stays the place: reading it then reports it.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return true;
        if (!(attributes & FILE_ATTRIBUTE_READONLY) && CanWriteFile(file)) return true;
    }
    return CanCreateIn(folder);
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool MakeFolder(const std::wstring& path, long& error) {
    if (CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    error = static_cast<long>(GetLastError());
    return false;
}

bool AnythingAt(const SettingsLocation& location) {
    if (GetFileAttributesW(location.nativePath.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

}  // namespace settingsfile_detail

std::string ExecutablePath() { return ModuleFileName<char>(GetModuleFileNameA); }

NativePath ExecutableNativePath() { return ModuleFileName<wchar_t>(GetModuleFileNameW); }

std::string PerUserSettingsPath() { return WideToAnsi(PerUserSettingsWidePath()); }

}  // namespace tavrel
