#include "platform/settings/settingsfile.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/os/binaryfile.h"
#include "platform/settings/memini.h"
#include "platform/settings/settingsfile_native.h"
#include "platform/text/text.h"

namespace tavrel {

namespace {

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

}  // namespace

namespace settingsfile_detail {

NativePath ExecutableNativePath() { return ExecutablePath(); }

NativePath PerUserNativePath() { return PerUserSettingsPath(); }

SettingsLocation LocationOf(NativePath file, bool perUser) { return {std::move(file), perUser}; }

const NativePath& NativeName(const SettingsLocation& location) { return location.path; }

NativePath FolderOf(NativeView path) { return ExtractFilePath(path); }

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

bool AnythingAt(const SettingsLocation& location) {
    struct stat st;
    return ::lstat(location.path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace settingsfile_detail

std::string ExecutablePath() {
    // The kernel's own link holds the bytes of the path as they are on disk, whatever their
    // encoding.
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::string();
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string PerUserSettingsPath() {
    const std::string base = ConfigHome();
    if (base.empty()) return std::string();
    return JoinFolderPath(JoinFolderPath(base, "tavrel"), settingsfile_detail::kFileName);
}

SettingsLocation LocateSettingsFile(std::string_view executablePath) {
    return settingsfile_detail::ChooseLocation(executablePath);
}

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

std::string UserMusicFolder() {
    const std::string home = HomeFolder();
    std::string named;
    if (const char* music = std::getenv("XDG_MUSIC_DIR"); music && music[0] == '/') named = music;
    else named = MusicFolderFromUserDirs(home);
    for (const std::string& candidate : {named, home.empty() ? std::string() : JoinFolderPath(home, "Music")}) {
        const std::string folder = WithoutTrailingSeparators(candidate);
        if (!folder.empty() && folder != home && settingsfile_detail::IsFolder(folder)) return folder;
    }
    return std::string();
}

}  // namespace tavrel
