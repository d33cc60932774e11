#include "mainwindow/playersetting.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/settings/settingsfile.h"

namespace tavrel {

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
    // A per-user file not made yet starts from the file beside the program: that one is watched.
    const NativePath source = SettingsSourceName(location);
    if (source != location.nativePath) now.path += "\n" + AnsiFromNative(source);
    const std::filesystem::path file(source);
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
