// Where the settings file tavrel.ini lives.
//
// Beside the executable, found from the executable's own path bytes and never from the working
// folder, wherever the file there can be written or created, so that a copy run from its own
// folder keeps its settings with it. A copy installed where its user may not write (under /usr,
// under Program Files) keeps them per user instead, as the platform's file virtualisation does:
// $XDG_CONFIG_HOME/tavrel/tavrel.ini (~/.config when XDG_CONFIG_HOME is unset, empty or not an
// absolute path), on Windows %APPDATA%\tavrel\tavrel.ini.
//
// On Windows every step goes by the system's wide-character names, so that a folder the ANSI code
// page cannot spell (ソフト on a Western system) still holds the file.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/nativepath.h"
#include "platform/settings/memini.h"

namespace tavrel {

// The running program's own file, as the operating system names it, byte for byte; empty when it
// cannot be found out.
std::string ExecutablePath();

// The per-user file that stands in for an installed copy's; empty when the user has no home
// folder.
std::string PerUserSettingsPath();

struct SettingsLocation {
    // On Windows the ANSI form, for showing: a character the code page lacks is "?" there.
    std::string path;
    // The file's own name, by which it is read and written.
    NativePath nativePath;
    // The per-user file, whose folder may not exist yet.
    bool perUser = false;
    // For the per-user file: the file beside the program, which it starts from while it does not
    // exist yet, so that a copy on a read-only medium keeps the root folder and the sections
    // written there by hand. Empty where there is none.
    NativePath startFrom{};
};

// The settings file by its native name, the form shown made from it.
SettingsLocation SettingsLocationOf(NativePath file, bool perUser);

// tavrel.ini beside `executablePath` when that file can be written, or can be created (also
// when a read-only one stands there: the user made it so, and the write then fails); else the
// per-user file.
SettingsLocation LocateSettingsFile(std::string_view executablePath);
// The same for the executable's native name (on Windows its wide-character name).
SettingsLocation LocateNativeSettingsFile(NativeView executablePath);
// The running program's own file by its native name; empty when it cannot be found out.
NativePath ExecutableNativePath();

// The settings file of the running program: every reader and writer of the settings takes its
// path from here.
SettingsLocation LocateSettingsFile();
std::string SettingsFilePath();

// The folder a first start opens on: where there is no settings file yet and it is kept per user
// (an installed copy), nor one beside the program for it to start from, the user's music folder,
// else nothing (a copy run from its own folder, and every later start, open as the settings say).
std::string FirstStartFolder(const SettingsLocation& location);

// The store of the settings file at `location`, its contents read: for a per-user file that does
// not exist yet, those of the file it starts from.
TMemIniFile OpenSettingsFile(const SettingsLocation& location);
// The file whose contents OpenSettingsFile reads now.
NativePath SettingsSourceName(const SettingsLocation& location);

// Makes the folders of a per-user file that do not exist yet, for the user alone; nothing for
// the file beside the executable. Throws EIniFileError naming the file when that fails.
void PrepareSettingsFolder(const SettingsLocation& location);

}  // namespace tavrel
