// What the settings file's place needs of the operating system, one implementation per system
// (settingsfile_posix.cpp, settingsfile_win32.cpp). The rules built on it (which place is chosen,
// which folders are made, when a start is the first) are written once, in settingsfile.cpp.
//
// Every name here is the one the system reaches the file by: on Windows its wide-character name,
// since the ANSI code page may not spell the program's folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/nativepath.h"
#include "platform/settings/settingsfile.h"

namespace tavrel::settingsfile_detail {

// The file's own name, beside the program and in the per-user folder alike.
inline constexpr char kFileName[] = "tavrel.ini";

// The same in the system's width; the name is ASCII, the same in either.
inline NativePath NativeFileName() { return NativeFromAscii(kFileName); }

// The per-user file; empty when the user has no folder for it.
NativePath PerUserNativePath();

// The folder part of `path` with its separator; empty when the path names no folder.
NativePath FolderOf(NativeView path);

// Whether the file beside the program, in `folder`, can be written or created there, or whether
// something that is no writable file stands in its place (reading it then reports it).
bool IsTheSettingsPlace(const NativePath& file, const NativePath& folder);

bool IsFolder(const NativePath& path);

// Makes the folder, for the user alone where the system has such rights; true when it exists
// afterwards, else false with the system's error in `error`.
bool MakeFolder(const NativePath& path, long& error);

// Whether anything stands at the file's name, or whether that cannot be told.
bool AnythingAt(const SettingsLocation& location);

// tavrel.ini beside the executable, or the per-user file, by LocateSettingsFile's rule.
SettingsLocation ChooseLocation(NativeView executablePath);

}  // namespace tavrel::settingsfile_detail
