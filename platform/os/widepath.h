// Windows only: paths by the system's wide-character names, which any folder name can take. The
// program keeps its paths in the ANSI code page; a folder named in characters that code page lacks
// (ソフト on a Western system) is reachable only through these.
#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// ANSI code page bytes to the system's wide characters, as the ANSI calls convert them.
std::wstring AnsiToWide(std::string_view ansi);

// The ANSI form of a wide name; a character the code page lacks becomes "?", never a look-alike.
// Good for showing a name, not for reaching the file.
std::string WideToAnsi(std::wstring_view wide);

// UTF-8 to wide characters, for a text the ANSI code page may not spell.
std::wstring Utf8ToWide(std::string_view utf8);

// The folder part of a path with its separator ("C:\ソフト\" of "C:\ソフト\tavrel.exe"); empty when
// the path names no folder.
std::wstring WideFolderOf(std::wstring_view path);

}  // namespace tavrel
