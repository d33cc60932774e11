// Decoding tag bytes (code page 932) and making any bytes valid UTF-8.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/text/encoding.h"
#include "tests/support/cp932.h"
#include "tests/support/hex.h"

namespace tavrel {
namespace {

struct Case {
    std::string in, out;
};

using testing::Hex;

TEST(Encoding, Cp932ToUtf8) {
    const Case cases[] = {
        {"", ""},
        {"Plain ASCII 0-9 ~", "Plain ASCII 0-9 ~"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\\", "\\"},                              // 0x5C stays the backslash
        {"\xB1\xB2\xDF", "ｱｲﾟ"},                   // half-width katakana, single bytes
        {"\x82\xA0\x83\x4A", "あカ"},               // hiragana, katakana
        {"\x8A\xBF\x8E\x9A", "漢字"},
        {"\x95\x5C\x83\x5C", "表ソ"},               // trail byte 0x5C
        {"\x87\x40\xED\x40\xFA\x40", "①纊ⅰ"},     // NEC and IBM extensions
        {"\x81\x60", "～"},                         // the Windows mapping, not U+301C
        {"\x81\x20", "\xEF\xBF\xBD "},              // lead byte before a non-trail byte
        {"\x81\x7F", "\xEF\xBF\xBD\x7F"},           // 0x7F is no trail byte
        {"ab\x82", "ab\xEF\xBF\xBD"},               // lead byte at the end
        {"\x82", "\xEF\xBF\xBD"},
        {"x\x82\xA0\x82", "xあ\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp932ToUtf8(c.in), c.out) << "bytes " << Hex(c.in);
}

// Whatever the bytes, the result is valid UTF-8 and nothing is lost silently: every byte
// value alone, and every lead byte with every second byte.
TEST(Encoding, Cp932ToUtf8AlwaysGivesValidUtf8) {
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string out = Cp932ToUtf8(one);
        EXPECT_EQ(SanitizeUtf8(out), out) << "byte " << b;
        EXPECT_FALSE(out.empty()) << "byte " << b;
        for (int t = 0; t < 256; ++t) {
            const std::string two = one + static_cast<char>(t);
            const std::string decoded = Cp932ToUtf8(two);
            ASSERT_EQ(SanitizeUtf8(decoded), decoded) << "bytes " << Hex(two);
        }
    }
}

TEST(Encoding, SanitizeUtf8) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const Case cases[] = {
        {"", ""},
        {"ascii", "ascii"},
        {"é漢😀", "é漢😀"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},
        {"\xFF", r},
        {"a\x80z", "a" + r + "z"},               // stray continuation byte
        {"\xC3", r},                             // cut short at the end
        {"\xE3\x81" "a", r + r + "a"},           // cut short before ASCII
        {"\xC0\xAF", r + r},                     // overlong "/"
        {"\xE0\x80\xAF", r + r + r},             // overlong, three bytes
        {"\xED\xA0\x80", r + r + r},             // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},     // beyond U+10FFFF
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF itself
        {"\x95\x5C.mp3", r + "\\.mp3"},          // a code page 932 name on a UTF-8 system
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(SanitizeUtf8(c.in)), Hex(c.out)) << "bytes " << Hex(c.in);
}

// One sequence at a time, at any position: its length and code point, or 0 for every way a
// sequence can be ill formed.
TEST(Encoding, DecodeUtf8At) {
    struct DecodeCase {
        std::string bytes;
        std::size_t at, length;
        char32_t code;
    } cases[] = {
        {"a", 0, 1, U'a'},
        {std::string(1, '\0'), 0, 1, 0},
        {"x\x7F", 1, 1, 0x7F},
        {"\xC2\x80", 0, 2, 0x80},                 // the smallest of each length
        {"\xE0\xA0\x80", 0, 3, 0x800},
        {"\xF0\x90\x80\x80", 0, 4, 0x10000},
        {"\xDF\xBF", 0, 2, 0x7FF},                 // the largest of each length
        {"\xEF\xBF\xBF", 0, 3, 0xFFFF},
        {"\xF4\x8F\xBF\xBF", 0, 4, 0x10FFFF},
        {"a\xE6\xBC\xA2" "b", 1, 3, U'漢'},          // inside a text
        {"\xED\x9F\xBF", 0, 3, 0xD7FF},            // just below the surrogates
        {"\xEE\x80\x80", 0, 3, 0xE000},            // just above them
        {"\x80", 0, 0, 0},                          // a continuation byte first
        {"\xBF", 0, 0, 0},
        {"\xF8\x88\x80\x80\x80", 0, 0, 0},          // five- and six-byte forms are gone
        {"\xFC\x84\x80\x80\x80\x80", 0, 0, 0},
        {"\xFE", 0, 0, 0},
        {"\xFF", 0, 0, 0},
        {"\xC0\x80", 0, 0, 0},                     // overlong NUL
        {"\xC1\xBF", 0, 0, 0},                     // overlong, two bytes
        {"\xE0\x9F\xBF", 0, 0, 0},                 // overlong, three bytes
        {"\xF0\x8F\xBF\xBF", 0, 0, 0},             // overlong, four bytes
        {"\xED\xA0\x80", 0, 0, 0},                 // the first surrogate
        {"\xED\xBF\xBF", 0, 0, 0},                 // the last
        {"\xF4\x90\x80\x80", 0, 0, 0},             // U+110000
        {"\xF7\xBF\xBF\xBF", 0, 0, 0},             // the largest four-byte form
        {"\xC3", 0, 0, 0},                         // truncated at the end
        {"\xE6\xBC", 0, 0, 0},
        {"\xF0\x90\x80", 0, 0, 0},
        {"x\xE6\xBC", 1, 0, 0},
        {"\xE6\xBC" "a", 0, 0, 0},                    // broken by a byte that does not continue
        {"\xC3\xC3\xA9", 0, 0, 0},
        {"\xC3\xC3\xA9", 1, 2, U'é'},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE("bytes " + Hex(c.bytes) + " at " + std::to_string(c.at));
        char32_t code = 0xFFFFFFFF;
        EXPECT_EQ(DecodeUtf8At(c.bytes, c.at, code), c.length);
        if (c.length != 0) {
            EXPECT_EQ(static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(c.code));
        }
    }
}

// The program's own texts are written as UTF-8 and kept in the file-name encoding; on Windows
// that is code page 932, so each of them must survive the way there and back.
TEST(Encoding, ProgramTextsSurviveTheNativeEncoding) {
    const char* texts[] = {"がオープンできませんでした", "ファイルのオープン失敗", "ファイルリストの表示中...",
                           "の読み込みに失敗しました", "ファイル読み込みエラー", "Tavrel α版", "ソ表～①"};
    for (const char* text : texts) {
        EXPECT_EQ(NativeToUtf8(NativeText(text)), text);
        EXPECT_EQ(Cp932ToUtf8(Utf8ToCp932(text)), text);
    }
    EXPECT_EQ(Hex(Utf8ToCp932("表ソA")), Hex("\x95\x5C\x83\x5C" "A"));
    EXPECT_EQ(Utf8ToCp932("€"), "?");  // not in code page 932
    // Bytes that are no UTF-8 become one "?" each, and what follows them is read again.
    const struct {
        const char* utf8;
        const char* cp932;
    } broken[] = {
        {"A\x80" "B", "A?B"},               // a byte that starts no sequence
        {"\xE3\x81", "??"},                 // a sequence cut short
        {"\xE3\x81" "A", "??A"},            // broken by a byte that does not continue it
        {"\xC0\xAF", "??"},                 // an overlong form
        {"\xED\xA0\x80", "???"},            // a surrogate
        {"\xF4\x90\x80\x80", "????"},       // above U+10FFFF
        {"\xFF" "表", "?\x95\x5C"},
    };
    for (const auto& c : broken) EXPECT_EQ(Hex(Utf8ToCp932(c.utf8)), Hex(c.cp932)) << Hex(c.utf8);
}

}  // namespace
}  // namespace tavrel
