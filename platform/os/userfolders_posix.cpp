/*
 * Finds the user's home, configuration and music folders from the environment, with the password
 * database, the user-dirs file and fixed names under home as fallbacks. Nothing is cached, so each
 * call reads the sources again. The configuration folder builds on the home folder, and the music
 * folder on both. An empty string stands for "none" throughout, and each step tests for it before
 * joining a path.
 */
#include "platform/os/userfolders.h"

#include <cstdint>
#include <cstdlib>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/os/binaryfile.h"
#include "platform/text/text.h"

namespace tavrel {

namespace {

// A folder path without the separators at its end ("/" stays itself).
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// XDG_MUSIC_DIR as the user-dirs file gives it: a line XDG_MUSIC_DIR="$HOME/..." or
// XDG_MUSIC_DIR="/...", with backslash escapes inside the quotes. Empty when it has none that
// holds.
std::string MusicFolderFromUserDirs(const std::string& home) {
    const std::string base = UserConfigFolder();
    if (base.empty()) return std::string();
    BinaryFile file;
    if (!file.Open(JoinFolderPath(base, "user-dirs.dirs"))) return std::string();
    // The file names a handful of folders; one far larger is no such file.
    constexpr std::int64_t kMaxSize = std::int64_t{64} * 1024;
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
        // Moved on before any "continue" below, so a skipped line cannot be read again. A last
        // line without a newline sets start past the end, which ends the loop.
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        constexpr std::string_view kKey = "XDG_MUSIC_DIR=\"";
        // The key includes the equals sign and the opening quote, so a commented-out or unquoted
        // line does not match.
        if (line.substr(0, kKey.size()) != kKey) continue;
        line.remove_prefix(kKey.size());
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            // An escaped quote is taken as a plain character and does not end the value.
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        // A NUL inside the value would cut the path short once it reaches a system call.
        if (!closed || value.find('\0') != std::string::npos) continue;
        constexpr std::string_view kHome = "$HOME";
        // With home "/home/u", "$HOME/Music" gives "/home/u/Music". "$HOMES/Music" fails the test
        // for a separator and, not being absolute, is dropped.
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

std::string HomeFolder() {
    std::string home;
    if (const char* named = std::getenv("HOME"); named && named[0] == '/') {
        home = named;
    } else {
        std::vector<char> buffer(16384);
        struct passwd entry;
        struct passwd* found = nullptr;
        // The call can return 0 with found null when the account has no entry. The strings of
        // entry lie in buffer, so pw_dir is copied before the buffer goes.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
            found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    return WithoutTrailingSeparators(std::move(home));
}

// A relative XDG_CONFIG_HOME is to be ignored.
std::string UserConfigFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') return config;
    const std::string home = HomeFolder();
    return home.empty() ? home : JoinFolderPath(home, ".config");
}

std::string UserMusicFolder() {
    const std::string home = HomeFolder();
    std::string named;
    // An absolute value in the environment means the file is not read at all, even if that folder
    // turns out not to exist.
    if (const char* music = std::getenv("XDG_MUSIC_DIR"); music && music[0] == '/') named = music;
    else named = MusicFolderFromUserDirs(home);
    for (const std::string& candidate : {named, home.empty() ? std::string() : JoinFolderPath(home, "Music")}) {
        std::string folder = WithoutTrailingSeparators(candidate);
        // Both sides have lost their trailing separators, so a named "$HOME/" equals home and is
        // passed over; ~/Music is then tried.
        if (!folder.empty() && folder != home && DirectoryExists(folder)) return folder;
    }
    return std::string();
}

}  // namespace tavrel
