#include "platform/settings/settingsfile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "platform/os/userfolders.h"
#include "platform/settings/memini.h"
#include "platform/settings/settingsfile_native.h"

namespace tavrel {

namespace settingsfile_detail {

SettingsLocation ChooseLocation(NativeView executablePath) {
    const NativePath folder = FolderOf(executablePath);
    const NativePath beside = folder.empty() ? NativePath() : folder + NativeFileName();
    if (!beside.empty() && IsTheSettingsPlace(beside, folder)) return LocationOf(beside, false);
    NativePath perUser = PerUserNativePath();
    if (perUser.empty()) return LocationOf(beside, false);
    return LocationOf(std::move(perUser), true);
}

}  // namespace settingsfile_detail

using namespace settingsfile_detail;

SettingsLocation LocateSettingsFile() { return ChooseLocation(ExecutableNativePath()); }

TMemIniFile OpenSettingsFile(const SettingsLocation& location) { return TMemIniFile(NativeName(location)); }

void PrepareSettingsFolder(const SettingsLocation& location) {
    if (!location.perUser) return;
    // Every missing folder on the way, outermost first.
    std::vector<NativePath> missing;
    for (NativePath at = FolderOf(NativeName(location)); !at.empty() && !IsFolder(at);) {
        missing.push_back(at);
        const NativePath parent = FolderOf(NativeView(at).substr(0, at.size() - 1));
        if (parent.size() >= at.size()) break;
        at = parent;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        long error = 0;
        if (!MakeFolder(*it, error)) ThrowIniFileError(EIniFileError::Operation::Create, location.path, error);
    }
}

std::string FirstStartFolder(const SettingsLocation& location) {
    // Anything in the file's place, a file that cannot be read included, is a start after the
    // first.
    if (!location.perUser || AnythingAt(location)) return std::string();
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
    const std::filesystem::path file(NativeName(location));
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
