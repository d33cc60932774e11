// Path splitting by both rules, Trim, AnsiLastChar and the wildcard match.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/text.h"

namespace tavrel {
namespace {

// 表 and ソ: double-byte characters whose second byte is 0x5C, the backslash.
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";

struct SplitCase {
    std::string path;
    PathRule rule;
    std::string folder, name;
};

TEST(Paths, ExtractFilePathAndName) {
    const SplitCase cases[] = {
        {"C:\\Music\\song.mp3", PathRule::Windows, "C:\\Music\\", "song.mp3"},
        {"C:song.mp3", PathRule::Windows, "C:", "song.mp3"},
        {"C:\\Music\\", PathRule::Windows, "C:\\Music\\", ""},
        {"\\\\server\\share\\a.mp3", PathRule::Windows, "\\\\server\\share\\", "a.mp3"},
        {"song.mp3", PathRule::Windows, "", "song.mp3"},
        {"", PathRule::Windows, "", ""},
        {"a/b.mp3", PathRule::Windows, "", "a/b.mp3"},  // the slash is no delimiter here
        // The second byte of 表 or ソ is never a delimiter; a real backslash after them is.
        {kHyo + ".mp3", PathRule::Windows, "", kHyo + ".mp3"},
        {"D:\\" + kHyo + "\\" + kSo + ".mp3", PathRule::Windows, "D:\\" + kHyo + "\\", kSo + ".mp3"},
        {"D:\\" + kHyo + kSo, PathRule::Windows, "D:\\", kHyo + kSo},
        {"D:\\x" + kSo + ":" + kHyo, PathRule::Windows, "D:\\x" + kSo + ":", kHyo},
        // A lead byte whose partner is a real backslash swallows it, as the platform does.
        {"a\x81\\b", PathRule::Windows, "", "a\x81\\b"},
        // A lone lead byte at the end is one character.
        {"d:\\x\x95", PathRule::Windows, "d:\\", "x\x95"},
        // Half-width katakana (0xA1-0xDF) are single bytes: the backslash after them counts.
        {"\xB1\\\xB2", PathRule::Windows, "\xB1\\", "\xB2"},
        {"/home/u/Music/song.mp3", PathRule::Posix, "/home/u/Music/", "song.mp3"},
        {"/song.mp3", PathRule::Posix, "/", "song.mp3"},
        {"/home/u/", PathRule::Posix, "/home/u/", ""},
        {"song.mp3", PathRule::Posix, "", "song.mp3"},
        {"a\\b:c.mp3", PathRule::Posix, "", "a\\b:c.mp3"},
        {"/x/" + kHyo + "/" + kSo, PathRule::Posix, "/x/" + kHyo + "/", kSo},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE("path \"" + c.path + "\"" + (c.rule == PathRule::Windows ? " (Windows)" : " (Posix)"));
        EXPECT_EQ(ExtractFilePath(c.path, c.rule), c.folder);
        EXPECT_EQ(ExtractFileName(c.path, c.rule), c.name);
        const std::size_t delimiter = LastPathDelimiter(c.path, c.rule);
        EXPECT_EQ(delimiter, c.folder.empty() ? std::string::npos : c.folder.size() - 1);
    }
}

// The Windows rule follows the lead bytes of the ANSI code page: "Été\Café.mp3" in code page 1252
// splits at its backslash, while in code page 932 the byte 0xE9 starts a character that takes
// the backslash with it.
TEST(Paths, WindowsRuleFollowsTheCodePage) {
    const std::string ete = "C:\\\xC9t\xE9\\Caf\xE9.mp3";
    const std::string gbk = "C:\\\x81\x5C" "a.mp3";  // a GBK character whose second byte is 0x5C
    struct Case {
        unsigned codePage;
        std::string path, folder, last;
    } cases[] = {
        {1252, ete, "C:\\\xC9t\xE9\\", "3"},
        {932, ete, "C:\\", "3"},
        {1252, "x\xE9", "", "\xE9"},
        {932, "x\xE9", "", "\xE9"},  // a lone lead byte at the end
        {936, gbk, "C:\\", "3"},
        {1252, gbk, "C:\\\x81\\", "3"},
        {936, "C:\\\x81\x5C", "C:\\", "\x81\x5C"},
        {1252, "C:\\\x81\x5C", "C:\\\x81\\", "\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code page " + std::to_string(c.codePage) + ", path \"" + c.path + "\"");
        const LeadBytes lead = LeadBytes::ForCodePage(c.codePage);
        EXPECT_EQ(ExtractFilePath(c.path, PathRule::Windows, lead), c.folder);
        EXPECT_EQ(ExtractFileName(c.path, PathRule::Windows, lead), c.path.substr(c.folder.size()));
        EXPECT_EQ(std::string(AnsiLastChar(c.path, PathRule::Windows, lead)), c.last);
        EXPECT_EQ(EndsWithSeparator(c.path, PathRule::Windows, lead), c.last == "\\");
        // The Posix rule knows no code page.
        EXPECT_EQ(ExtractFileName(c.path, PathRule::Posix, lead), c.path);
    }
}

TEST(Paths, LeadBytesOfTheCodePages) {
    const LeadBytes cp932 = LeadBytes::ForCodePage(932);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(cp932(static_cast<unsigned char>(b)), IsCp932LeadByte(static_cast<unsigned char>(b))) << b;
    for (unsigned codePage : {1252u, 1250u, 437u, 65001u}) EXPECT_FALSE(LeadBytes::ForCodePage(codePage).Any()) << codePage;
    for (unsigned codePage : {936u, 949u, 950u}) {
        const LeadBytes lead = LeadBytes::ForCodePage(codePage);
        EXPECT_FALSE(lead(0x80)) << codePage;
        EXPECT_TRUE(lead(0x81) && lead(0xFE)) << codePage;
        EXPECT_FALSE(lead(0xFF)) << codePage;
    }
#ifndef _WIN32
    // Windows paths met outside Windows are taken as the program's own code page.
    EXPECT_EQ(AnsiCodePage(), 932u);
#endif
}

TEST(Paths, AnsiLastCharAndEndsWithSeparator) {
    struct Case {
        std::string text;
        PathRule rule;
        std::string last;
        bool endsWithSeparator;
    } cases[] = {
        {"", PathRule::Windows, "", false},
        {"abc", PathRule::Windows, "c", false},
        {"C:\\", PathRule::Windows, "\\", true},
        {"C:\\" + kHyo, PathRule::Windows, kHyo, false},
        {"C:\\" + kSo, PathRule::Windows, kSo, false},
        {kHyo + "\\", PathRule::Windows, "\\", true},
        {"ab\x95", PathRule::Windows, "\x95", false},  // lone lead byte
        {"\xB1\xB2", PathRule::Windows, "\xB2", false},  // half-width katakana: single bytes
        {"C:\\" + kHyo, PathRule::Posix, "\\", false},
        {"/home/", PathRule::Posix, "/", true},
        {"/home/" + kHyo, PathRule::Posix, "\x5C", false},
        {"C:\\", PathRule::Posix, "\\", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"" + (c.rule == PathRule::Windows ? " (Windows)" : " (Posix)"));
        EXPECT_EQ(std::string(AnsiLastChar(c.text, c.rule)), c.last);
        EXPECT_EQ(EndsWithSeparator(c.text, c.rule), c.endsWithSeparator);
    }
}

// One separator between a folder and a name, whoever joins them: the tree, the listing, the
// settings' folders, the picker and tavrel-tags.
TEST(Paths, JoinFolderPath) {
    struct Join {
        PathRule rule;
        std::string folder, name, path;
    };
    const Join joins[] = {
        {PathRule::Windows, "D:", "A", "D:\\A"},  // the tree's root "D:" stands for the drive's root
        {PathRule::Windows, "D:\\", "A", "D:\\A"},
        {PathRule::Windows, "D:\\\x83\x5C", "A", "D:\\\x83\x5C\\A"},
        {PathRule::Windows, "D:\\Music\\", kHyo + "\\", "D:\\Music\\" + kHyo + "\\"},
        {PathRule::Windows, "\\\\server\\share", "a.mp3", "\\\\server\\share\\a.mp3"},
        {PathRule::Windows, "", "A", "\\A"},
        {PathRule::Posix, "/", "home", "/home"},
        {PathRule::Posix, "/home", "music", "/home/music"},
        {PathRule::Posix, "/home/", "music", "/home/music"},
        {PathRule::Posix, "/x/" + kSo, "a", "/x/" + kSo + "/a"},  // 0x5C is no separator here
        {PathRule::Posix, "/home", "", "/home/"},
        {PathRule::Posix, "", "home", "/home"},
    };
    for (const Join& j : joins) EXPECT_EQ(JoinFolderPath(j.folder, j.name, j.rule), j.path) << j.folder;
    // Under the Windows rule the code page decides what a trail byte is.
    EXPECT_EQ(JoinFolderPath("C:\\\x81\x5C", "a", PathRule::Windows, LeadBytes::ForCodePage(1252)), "C:\\\x81\x5C" "a");
    EXPECT_EQ(JoinFolderPath("C:\\\x81\x5C", "a", PathRule::Windows, LeadBytes::ForCodePage(932)), "C:\\\x81\x5C\\a");
}

TEST(Text, Trim) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"  a b  ", "a b"},
        {std::string("\0\t\r\n x \x1F\0", 9), "x"},
        {"\x7F x \x7F", "\x7F x \x7F"},          // DEL is above 0x20
        {"\x81\x40x\x81\x40", "\x81\x40x\x81\x40"},  // the full-width blank is a character
        {"\xA0", "\xA0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Trim(c.in), c.out) << "input \"" << c.in << "\"";
        EXPECT_EQ(std::string(TrimView(c.in)), c.out) << "input \"" << c.in << "\"";
    }
}

// ASCII letters fold; a double-byte character never does, though its trail byte (0x41 to 0x5A,
// 0x61 to 0x7A) looks like a letter: ァ (83 41) and ヂ (83 61) are different characters.
TEST(Text, AsciiCaseFoldingSparesDoubleByteCharacters) {
    const LeadBytes cp932 = LeadBytes::ForCodePage(932);
    const LeadBytes none = LeadBytes::ForCodePage(1252);
    struct Case {
        std::string a, b;
        const LeadBytes& lead;
        bool same;
        std::string lowerA;
    } cases[] = {
        {"MainWindow", "mainwindow", none, true, "mainwindow"},
        {"Root", "ROOT", cp932, true, "root"},
        {"root", "roob", none, false, "root"},
        {"ab", "abc", none, false, "ab"},
        {"", "", cp932, true, ""},
        {"[@`{", "[@`{", none, true, "[@`{"},          // the bytes beside the letters stay
        {"\x83\x41", "\x83\x61", cp932, false, "\x83\x41"},
        {"\x83\x41", "\x83\x61", none, true, "\x83\x61"},  // single bytes where no code page pairs them
        {"\x83\x41" "Key", "\x83\x41" "KEY", cp932, true, "\x83\x41" "key"},
        {"A\x83", "a\x83", cp932, true, "a\x83"},     // a lone lead byte at the end
        {"\xB1" "A", "\xB1" "a", cp932, true, "\xB1" "a"},      // half-width katakana are single bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.a + "\" and \"" + c.b + "\"");
        EXPECT_EQ(SameTextIgnoringAsciiCase(c.a, c.b, c.lead), c.same);
        EXPECT_EQ(SameTextIgnoringAsciiCase(c.b, c.a, c.lead), c.same);
        EXPECT_EQ(LowerAsciiText(c.a, c.lead) == LowerAsciiText(c.b, c.lead), c.same);
        EXPECT_EQ(LowerAsciiText(c.a, c.lead), c.lowerA);
    }
#ifndef _WIN32
    EXPECT_FALSE(NativeLeadBytes().Any());  // UTF-8 names
#endif
}

TEST(Text, WildcardMatchAndMp3Names) {
    struct Case {
        const char* pattern;
        std::string name;
        bool match;
    } cases[] = {
        {"*.mp3", "a.mp3", true},
        {"*.mp3", "A.MP3", true},
        {"*.mp3", "song.Mp3", true},
        {"*.mp3", ".mp3", true},
        {"*.mp3", "a.mp3x", false},
        {"*.mp3", "a.mp", false},
        {"*.mp3", "a.txt", false},
        {"*.mp3", "amp3", false},
        {"*.mp3", "x.mp3.mp3", true},
        {"*.mp3", kHyo + ".mp3", true},
        {"*", "", true},
        {"*", "anything", true},
        {"", "", true},
        {"", "a", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "a" + kHyo + "c", false},  // "?" is one byte
        {"*ab*cd", "xabyabzcd", true},
        {"*ab*cd", "xabyabzc", false},
        {"**a", "bba", true},
        {"\xC4*", "\xE4x", false},  // only ASCII letters fold
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " on \"" << c.name << "\"";
    }
    EXPECT_FALSE(WildcardMatch("*.mp3", "mp3"));
    EXPECT_FALSE(WildcardMatch("*.mp3", ""));
    EXPECT_FALSE(WildcardMatch("*.mp3", "a.mp3 "));
    EXPECT_FALSE(WildcardMatch("*.mp3", "a_mp3"));
}

}  // namespace
}  // namespace tavrel
