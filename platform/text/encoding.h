// Conversions at the edges of the program: every text inside is a byte string.
//
// Tag bytes are code page 932 on every platform. File and folder names, and the program's own
// texts, are in the platform's file-name encoding: the ANSI code page the system sets on Windows
// (932 on a Japanese system), UTF-8 on Linux. Nothing here fails: a byte that does not decode
// becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

// Code page 932 bytes to UTF-8.
std::string Cp932ToUtf8(std::string_view bytes);

// Decodes the UTF-8 sequence that starts at `at` (< bytes.size()) into `c`. Returns its length
// in bytes, or 0 when it is not well formed: a byte that starts no sequence, a sequence cut short
// or broken by a byte that does not continue it, an overlong form, a surrogate (U+D800 to U+DFFF)
// or a code point above U+10FFFF. `c` holds nothing of use after a 0.
std::size_t DecodeUtf8At(std::string_view bytes, std::size_t at, char32_t& c);

// Any bytes to valid UTF-8: well-formed sequences are kept, every other byte becomes U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

// A text in the platform's file-name encoding to UTF-8, and back.
std::string NativeToUtf8(std::string_view native);
std::string Utf8ToNative(std::string_view utf8);

// The program's own texts are written in the sources as UTF-8 and kept in the platform's
// file-name encoding, so that a message and the path inside it share one encoding.
inline std::string NativeText(std::string_view utf8) { return Utf8ToNative(utf8); }

}  // namespace tavrel
