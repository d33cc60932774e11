/*
 * Picks the one place the settings live and hands it on as a SettingsLocation, which the other
 * functions take as their input. ChooseLocation tries the file beside the program first and falls
 * back to the per-user file, remembering the first as the text to start from. Opening a store
 * makes no folder, so PrepareSettingsFolder has to run before the first write to a per-user file.
 * FirstStartFolder tells a first start by the files' absence, so it must be asked before one is
 * written.
 */
#include "platform/settings/settingsfile.h"

#include <utility>
#include <vector>

#include "platform/os/userfolders.h"
#include "platform/settings/memini.h"
#include "platform/settings/settingsfile_native.h"

namespace tavrel {

SettingsLocation SettingsLocationOf(NativePath file, bool perUser) {
    SettingsLocation location;
    // Must come before the move below, which may leave `file` empty.
    location.path = AnsiFromNative(file);
    location.nativePath = std::move(file);
    location.perUser = perUser;
    return location;
}

namespace settingsfile_detail {

SettingsLocation ChooseLocation(NativeView executablePath) {
    const NativePath folder = FolderOf(executablePath);
    const NativePath beside = folder.empty() ? NativePath() : folder + NativeFileName();
    if (!beside.empty() && IsTheSettingsPlace(beside, folder)) return SettingsLocationOf(beside, false);
    NativePath perUser = PerUserNativePath();
    // With no per-user folder, the file beside the program is named even though it failed the test
    // above; it may be empty too.
    if (perUser.empty()) return SettingsLocationOf(beside, false);
    SettingsLocation location = SettingsLocationOf(std::move(perUser), true);
    location.startFrom = beside;
    return location;
}

}  // namespace settingsfile_detail

using namespace settingsfile_detail;

SettingsLocation LocateSettingsFile() { return ChooseLocation(ExecutableNativePath()); }

SettingsLocation LocateSettingsFile(std::string_view executablePath) {
    return ChooseLocation(NativeFromAnsi(executablePath));
}

SettingsLocation LocateNativeSettingsFile(NativeView executablePath) { return ChooseLocation(executablePath); }

TMemIniFile OpenSettingsFile(const SettingsLocation& location) {
    if (!location.perUser || location.startFrom.empty()) return TMemIniFile(location.nativePath, location.path);
    return TMemIniFile(location.nativePath, location.path, location.startFrom);
}

NativePath SettingsSourceName(const SettingsLocation& location) {
    if (!location.perUser || location.startFrom.empty() || AnythingAt(location)) return location.nativePath;
    return location.startFrom;
}

void PrepareSettingsFolder(const SettingsLocation& location) {
    if (!location.perUser) return;
    // Every missing folder on the way, outermost first.
    std::vector<NativePath> missing;
    for (NativePath at = FolderOf(location.nativePath); !at.empty() && !IsFolder(at);) {
        missing.push_back(at);
        // The trailing separator is cut first, or the folder would be its own parent:
        // "/home/u/.config/tavrel/" gives "/home/u/.config/".
        const NativePath parent = FolderOf(NativeView(at).substr(0, at.size() - 1));
        // A parent that is no shorter would keep the loop running forever.
        if (parent.size() >= at.size()) break;
        at = parent;
    }
    // The deepest folder was stored first, and MakeFolder makes one level only, so the list is
    // walked backwards.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        long error = 0;
        if (!MakeFolder(*it, error)) ThrowIniFileError(EIniFileError::Operation::Create, location.path, error);
    }
}

std::string FirstStartFolder(const SettingsLocation& location) {
    // Anything in the file's place, a file that cannot be read included, is a start after the
    // first.
    if (!location.perUser || AnythingAt(location)) return std::string();
    // The file beside the program names the folder it opens on, even none.
    if (!location.startFrom.empty() && AnythingAt(SettingsLocationOf(location.startFrom, false))) return std::string();
    return UserMusicFolder();
}

std::string SettingsFilePath() { return LocateSettingsFile().path; }

}  // namespace tavrel
