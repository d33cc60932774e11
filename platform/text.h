// Byte-string helpers for the program's texts and paths.
//
// Texts are 8-bit strings. Windows paths are code page 932 with "\" and ":" as delimiters, where
// the second byte of a double-byte character may equal "\" and must never be taken for one; Linux
// paths split at "/" only. Every helper that splits paths takes the rule as a parameter, so both
// rules are exercised on every platform.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

enum class PathRule { Windows, Posix };

#ifdef _WIN32
inline constexpr PathRule kNativePathRule = PathRule::Windows;
#else
inline constexpr PathRule kNativePathRule = PathRule::Posix;
#endif

// True for the bytes that start a double-byte character in code page 932.
constexpr bool IsCp932LeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The folder separator the rule joins paths with.
constexpr char PathSeparator(PathRule rule) { return rule == PathRule::Windows ? '\\' : '/'; }

// Removes leading and trailing bytes with codes 0x00 to 0x20.
std::string Trim(std::string_view text);

// Position of the last path delimiter of `path` under `rule`, or npos.
std::size_t LastPathDelimiter(std::string_view path, PathRule rule);

// Everything up to and including the last delimiter (empty when there is none).
std::string ExtractFilePath(std::string_view path, PathRule rule = kNativePathRule);
// Everything after the last delimiter (the whole path when there is none).
std::string ExtractFileName(std::string_view path, PathRule rule = kNativePathRule);

// The last character of `text`: one byte, or two when it is a code page 932 double-byte
// character under the Windows rule. Empty for an empty text.
std::string_view AnsiLastChar(std::string_view text, PathRule rule = kNativePathRule);

// True when `path` ends in a single-byte separator of the rule (never the trail byte of a
// double-byte character).
bool EndsWithSeparator(std::string_view path, PathRule rule = kNativePathRule);

// ASCII-only case-insensitive wildcard match ("*" any run, "?" one byte), as the file search does.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// True when `name` matches "*.mp3" without regard to letter case.
bool IsMp3FileName(std::string_view name);

}  // namespace tavrel
