// Byte-string helpers for the program's texts and paths.
//
// Texts are 8-bit strings. Windows paths are in the system's ANSI code page with "\" and ":" as
// delimiters, where the second byte of a double-byte character may equal "\" and must never be
// taken for one; Linux paths split at "/" only. Every helper that splits paths takes the rule as a
// parameter, and the Windows rule the code page's lead bytes, so all of them are exercised on
// every platform.
#pragma once

#include <bitset>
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

// The double-byte rule of an ANSI code page: which bytes start a two-byte character.
class LeadBytes {
public:
    // On Windows the system's own table for the code page; elsewhere the known ranges of the
    // double-byte code pages (932, 936, 949, 950, 1361). Any other code page has none.
    static LeadBytes ForCodePage(unsigned codePage);

    bool operator()(unsigned char b) const { return lead_[b]; }
    bool Any() const { return lead_.any(); }

private:
    std::bitset<256> lead_;
};

// The ANSI code page as the system sets it (GetACP) on Windows. Elsewhere Windows paths are
// taken to be in code page 932, the program's own.
unsigned AnsiCodePage();
// The double-byte rule of AnsiCodePage(), made once.
const LeadBytes& AnsiLeadBytes();
// The double-byte rule of the platform's file-name encoding: the ANSI code page's on Windows;
// none on Linux, whose UTF-8 has no byte that could be taken for an ASCII one.
const LeadBytes& NativeLeadBytes();

// Bytes in the character that starts at `at`: two for a lead byte with a byte after it (which it
// takes whatever that byte is, as the platform does), else one. A lone lead byte at the end is a
// character of its own.
inline std::size_t CharLengthAt(std::string_view text, std::size_t at, const LeadBytes& lead) {
    return lead(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// The ASCII letter's lower-case form; every other byte as it is.
constexpr char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `text` with its single-byte ASCII letters in lower case. Double-byte characters stay as they
// are: their trail bytes may look like ASCII letters, and folding those would make different
// characters equal.
std::string LowerAsciiText(std::string_view text, const LeadBytes& lead);
// LowerAsciiText(a, lead) == LowerAsciiText(b, lead), without building either.
bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b, const LeadBytes& lead);

// The folder separator the rule joins paths with.
constexpr char PathSeparator(PathRule rule) { return rule == PathRule::Windows ? '\\' : '/'; }

// Removes leading and trailing bytes with codes 0x00 to 0x20.
std::string Trim(std::string_view text);
// The same, as a view into `text`.
std::string_view TrimView(std::string_view text);

// Position of the last path delimiter of `path` under `rule`, or npos.
std::size_t LastPathDelimiter(std::string_view path, PathRule rule, const LeadBytes& lead = AnsiLeadBytes());

// Everything up to and including the last delimiter (empty when there is none).
std::string ExtractFilePath(std::string_view path, PathRule rule = kNativePathRule,
                            const LeadBytes& lead = AnsiLeadBytes());
// Everything after the last delimiter (the whole path when there is none).
std::string ExtractFileName(std::string_view path, PathRule rule = kNativePathRule,
                            const LeadBytes& lead = AnsiLeadBytes());

// The last character of `text`: one byte, or two when it is a double-byte character under the
// Windows rule. Empty for an empty text.
std::string_view AnsiLastChar(std::string_view text, PathRule rule = kNativePathRule,
                              const LeadBytes& lead = AnsiLeadBytes());

// True when `path` ends in a single-byte separator of the rule (never the trail byte of a
// double-byte character).
bool EndsWithSeparator(std::string_view path, PathRule rule = kNativePathRule,
                       const LeadBytes& lead = AnsiLeadBytes());

// `folder`, one separator and `name`; a folder that already ends in a separator ("/", "C:\\")
// gets no second one. The separator is the rule's single byte, never the second byte of a
// double-byte character that looks like it.
std::string JoinFolderPath(std::string_view folder, std::string_view name, PathRule rule = kNativePathRule,
                           const LeadBytes& lead = AnsiLeadBytes());

// ASCII-only case-insensitive wildcard match ("*" any run, "?" one byte), as the file search does.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace tavrel
