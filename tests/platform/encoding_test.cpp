// Decoding tag bytes (code page 932) and making any bytes valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/encoding.h"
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
}

}  // namespace
}  // namespace tavrel
