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

#ifdef _WIN32
// ANSI code page bytes to the system's wide characters, the one conversion of both uses. `exact`:
// false when any byte does not decode (a name to show, whose bad bytes are then shown one by
// one); otherwise converted as the system's ANSI calls convert a name they are given, so that the
// wide name reaches the same file (always true).
bool AnsiToWide(std::string_view ansi, std::wstring& wide, bool exact);
#endif

// The code page 932 table, made from the mapping Windows uses: a single byte's code point (0 for a
// lead byte), and a lead byte's row (0x81-0x9F, 0xE0-0xFC) with a column per trail byte 0x40-0xFC,
// U+FFFD where the pair has no character.
extern const unsigned short kCp932Single[256];
extern const unsigned short kCp932Double[60][189];

// The code page 932 character that starts at `at` (< bytes.size()), for a decoder that writes its
// own output in one pass: its code point in `c` and the bytes it takes, 1 or 2. A lead byte that
// no trail byte pairs with (the text ends, or the pair has no character) gives U+FFFD and takes 1,
// so the byte after it is read again on its own. Every code point is below U+10000.
inline std::size_t Cp932CharAt(std::string_view bytes, std::size_t at, char32_t& c) {
    const auto b = static_cast<unsigned char>(bytes[at]);
    if (kCp932Single[b] != 0 || b == 0) {
        c = kCp932Single[b];
        return 1;
    }
    c = 0xFFFD;
    if (at + 1 < bytes.size()) {
        const auto t = static_cast<unsigned char>(bytes[at + 1]);
        if (t >= 0x40 && t <= 0xFC) {
            const char32_t pair = kCp932Double[b <= 0x9F ? b - 0x81 : b - 0xE0 + 31][t - 0x40];
            if (pair != 0xFFFD) {
                c = pair;
                return 2;
            }
        }
    }
    return 1;
}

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
