#include "platform/settingsfile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/binaryfile.h"
#include "platform/memini.h"
#include "platform/text.h"

#ifdef _WIN32
#include <windows.h>
#include <shlobj.h>

#include "platform/widepath.h"
#else
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tavrel {

namespace {

constexpr char kFileName[] = "tavrel.ini";

#ifdef _WIN32

// Every name here is the system's wide-character one: the ANSI code page may not spell the
// program's folder.

// Whether this user may change the existing file: an open for writing asks the system's own
// access check and changes nothing. A file another program holds open is writable all the same.
bool CanWriteFile(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return true;
}

// Whether this user may add a file to the folder, asked the same way.
bool CanCreateIn(const std::wstring& folder) {
    HANDLE h = CreateFileW(folder.c_str(), FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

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

std::wstring PerUserSettingsWidePath() {
    wchar_t folder[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder)) || !*folder)
        return std::wstring();
    std::wstring path = folder;
    if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
    return path + L"tavrel\\" + L"tavrel.ini";
}

SettingsLocation Location(std::wstring wide, bool perUser) {
    SettingsLocation location;
    location.path = WideToAnsi(wide);
    location.widePath = std::move(wide);
    location.perUser = perUser;
    return location;
}

#else

// The folders the system installs programs into, and its own trees beside them.
bool IsInTheSystemsTree(const std::string& folder) {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved) return false;
    const std::string path = resolved;
    std::free(resolved);
    for (const char* top : {"/usr", "/opt", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/var",
                            "/boot", "/snap"}) {
        const std::string_view prefix(top);
        if (path == prefix || (path.starts_with(prefix) && path[prefix.size()] == '/')) return true;
    }
    return false;
}

// The superuser may write anywhere, so its rights tell nothing of whose folder it is. It keeps its
// settings beside the program only where a user would: in a folder that is its own (it owns the
// folder and the file there), that is no part of the system's installed tree, and where the
// rights it has as their owner let it write. An installed copy (/usr/local/bin, /opt/…), and a copy in another
// user's folder, keep the superuser's settings per user, as they keep every other user's.
bool SuperuserMayWriteBeside(const std::string& file, const std::string& folder) {
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || st.st_uid != 0) return false;
    if (::lstat(file.c_str(), &st) == 0 && st.st_uid != 0) return false;
    return !IsInTheSystemsTree(folder);
}

bool IsTheSettingsPlace(const std::string& file, const std::string& folder) {
    std::string target;
    // A link that is not followed stays the place: reading it then reports it.
    if (FollowLinksSafely(file, target) != 0) return true;
    struct stat st;
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // Something that is no file in the file's place stays the place: reading it then reports it.
    if (exists && !S_ISREG(st.st_mode)) return true;
    if (::geteuid() == 0 && !SuperuserMayWriteBeside(file, folder)) return false;
    if (exists && ::access(target.c_str(), W_OK) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH))) return true;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolder(const std::string& path, long& error) {
    // The user's settings are the user's alone.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    error = errno;
    return false;
}

// The base directory for the user's configuration files: a relative XDG_CONFIG_HOME is to be
// ignored. Empty when the user has no home folder.
std::string ConfigHome() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return config;
    const std::string home = HomeFolder();
    return home.empty() ? home : JoinFolderPath(home, ".config");
}

// A folder path without the separators at its end ("/" stays itself).
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// XDG_MUSIC_DIR as the user-dirs file gives it: a line XDG_MUSIC_DIR="$HOME/..." or
// XDG_MUSIC_DIR="/...", with backslash escapes inside the quotes. Empty when it has none that
// holds.
std::string MusicFolderFromUserDirs(const std::string& home) {
    const std::string base = ConfigHome();
    if (base.empty()) return std::string();
    BinaryFile file;
    if (!file.Open(JoinFolderPath(base, "user-dirs.dirs"))) return std::string();
    // The file names a handful of folders; one far larger is no such file.
    constexpr std::int64_t kMaxSize = 64 * 1024;
    const std::int64_t size = file.Length();
    if (size <= 0 || size > kMaxSize) return std::string();
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!file.ReadAt(0, text.data(), text.size())) return std::string();
    std::string found;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        constexpr std::string_view kKey = "XDG_MUSIC_DIR=\"";
        if (line.substr(0, kKey.size()) != kKey) continue;
        line.remove_prefix(kKey.size());
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed || value.find('\0') != std::string::npos) continue;
        constexpr std::string_view kHome = "$HOME";
        if (value.compare(0, kHome.size(), kHome) == 0 && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
            if (home.empty()) continue;
            value = home + value.substr(kHome.size());
        } else if (value.empty() || value[0] != '/')
            continue;
        found = value;  // the last line that holds wins, as when the shell reads the file
    }
    return found;
}

#endif

}  // namespace

std::string ExecutablePath() {
#ifdef _WIN32
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::string();
        if (length < buffer.size()) return std::string(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
#else
    // The kernel's own link holds the bytes of the path as they are on disk, whatever their
    // encoding.
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
#endif
}

#ifdef _WIN32
std::wstring ExecutableWidePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        buffer.resize(buffer.size() * 2);
    }
}
#endif

std::string PerUserSettingsPath() {
#ifdef _WIN32
    return WideToAnsi(PerUserSettingsWidePath());
#else
    const std::string base = ConfigHome();
    if (base.empty()) return std::string();
    return JoinFolderPath(JoinFolderPath(base, "tavrel"), kFileName);
#endif
}

#ifdef _WIN32

SettingsLocation LocateSettingsFile(std::wstring_view executablePath) {
    const std::wstring folder = WideFolderOf(executablePath);
    const std::wstring beside = folder.empty() ? std::wstring() : folder + L"tavrel.ini";
    if (!beside.empty() && IsTheSettingsPlace(beside, folder)) return Location(beside, false);
    std::wstring perUser = PerUserSettingsWidePath();
    if (perUser.empty()) return Location(beside, false);
    return Location(std::move(perUser), true);
}

SettingsLocation LocateSettingsFile(std::string_view executablePath) {
    return LocateSettingsFile(AnsiToWide(executablePath));
}

SettingsLocation LocateSettingsFile() { return LocateSettingsFile(ExecutableWidePath()); }

TMemIniFile OpenSettingsFile(const SettingsLocation& location) { return TMemIniFile(location.widePath); }

void PrepareSettingsFolder(const SettingsLocation& location) {
    if (!location.perUser) return;
    // Every missing folder on the way, outermost first.
    std::vector<std::wstring> missing;
    for (std::wstring at = WideFolderOf(location.widePath); !at.empty() && !IsFolder(at);) {
        missing.push_back(at);
        const std::wstring parent = WideFolderOf(std::wstring_view(at).substr(0, at.size() - 1));
        if (parent.size() >= at.size()) break;
        at = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        long error = 0;
        if (!MakeFolder(*it, error)) ThrowIniFileError(EIniFileError::Operation::Create, location.path, error);
    }
}

#else

SettingsLocation LocateSettingsFile(std::string_view executablePath) {
    const std::string folder = ExtractFilePath(executablePath);
    const std::string beside = folder.empty() ? std::string() : folder + kFileName;
    if (!beside.empty() && IsTheSettingsPlace(beside, folder)) return {beside, false};
    std::string perUser = PerUserSettingsPath();
    if (perUser.empty()) return {beside, false};
    return {std::move(perUser), true};
}

SettingsLocation LocateSettingsFile() { return LocateSettingsFile(ExecutablePath()); }

TMemIniFile OpenSettingsFile(const SettingsLocation& location) { return TMemIniFile(location.path); }

void PrepareSettingsFolder(const SettingsLocation& location) {
    if (!location.perUser) return;
    const std::string folder = ExtractFilePath(location.path);
    // Every missing folder on the way, outermost first.
    std::vector<std::string> missing;
    for (std::string at = folder; !at.empty() && !IsFolder(at);) {
        missing.push_back(at);
        const std::string parent = ExtractFilePath(std::string_view(at).substr(0, at.size() - 1));
        if (parent.size() >= at.size()) break;
        at = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        long error = 0;
        if (!MakeFolder(*it, error)) ThrowIniFileError(EIniFileError::Operation::Create, location.path, error);
    }
}

#endif

#ifndef _WIN32
std::string HomeFolder() {
    std::string home;
    if (const char* named = std::getenv("HOME"); named && named[0] == '/') {
        home = named;
    } else {
        std::vector<char> buffer(16384);
        struct passwd entry;
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    return WithoutTrailingSeparators(std::move(home));
}
#endif

std::string UserMusicFolder() {
#ifdef _WIN32
    return std::string();
#else
    const std::string home = HomeFolder();
    std::string named;
    if (const char* music = std::getenv("XDG_MUSIC_DIR"); music && music[0] == '/') named = music;
    else named = MusicFolderFromUserDirs(home);
    for (const std::string& candidate : {named, home.empty() ? std::string() : JoinFolderPath(home, "Music")}) {
        const std::string folder = WithoutTrailingSeparators(candidate);
        if (!folder.empty() && folder != home && IsFolder(folder)) return folder;
    }
    return std::string();
#endif
}

std::string FirstStartFolder(const SettingsLocation& location) {
    if (!location.perUser) return std::string();
#ifndef _WIN32
    // Anything in the file's place, a file that cannot be read included, is a start after the
    // first.
    struct stat st;
    if (::lstat(location.path.c_str(), &st) == 0 || errno != ENOENT) return std::string();
#endif
    return UserMusicFolder();
}

std::string SettingsFilePath() { return LocateSettingsFile().path; }

std::string ConfiguredMprisPlayer() {
    // Every player command asks; the file is read again only when its size or time changed, so
    // that a command costs no read of a settings file however large.
    struct Seen {
        std::string path;
        bool regular = false;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type time{};
        std::string player;
    };
    static std::optional<Seen> seen;
    const SettingsLocation location = LocateSettingsFile();
    Seen now{location.path, false, 0, {}, {}};
    std::error_code error;
#ifdef _WIN32
    const std::filesystem::path file(location.widePath);
#else
    const std::filesystem::path file(location.path);
#endif
    now.regular = std::filesystem::is_regular_file(file, error);
    if (now.regular) now.size = std::filesystem::file_size(file, error);
    if (now.regular && !error) now.time = std::filesystem::last_write_time(file, error);
    if (!error && seen && seen->path == now.path && seen->regular == now.regular && seen->size == now.size &&
        seen->time == now.time)
        return seen->player;
    try {
        now.player = OpenSettingsFile(location).ReadString("player", "mpris", "");
    } catch (const EIniFileError&) {
        // a file that cannot be read names no player; the player command goes on
    }
    if (error) seen.reset(); else seen = now;
    return now.player;
}

}  // namespace tavrel
