// A file's name as the system's own calls take it. On Windows that is its wide-character name,
// which reaches a folder of any name (ソフト on a Western system, whose ANSI code page cannot spell
// it); elsewhere it is the name's bytes. Code above this layer names files by NativePath and
// needs no halves per system.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

#ifdef _WIN32
using NativePath = std::wstring;
#else
using NativePath = std::string;
#endif
using NativeView = std::basic_string_view<NativePath::value_type>;

// The name the system's ANSI calls would reach `path` by; the bytes themselves off Windows.
NativePath NativeFromAnsi(std::string_view path);

// The name in the program's own bytes, for showing: on Windows its ANSI form, where a character
// the code page lacks is "?" (good for showing, not for reaching the file).
std::string AnsiFromNative(NativeView path);

// An ASCII text (a fixed file name) in the system's width.
inline NativePath NativeFromAscii(std::string_view ascii) { return NativePath(ascii.begin(), ascii.end()); }

}  // namespace tavrel
