// The folder search on a real temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <vector>
#include <filesystem>
#include <map>
#include <string>

#include "platform/os/foldersearch.h"
#include "tests/support/nameorder.h"
#include "tests/support/tempfolder.h"

namespace tavrel {
namespace {

using testing::FileNameLess;
using testing::TempFolder;
using testing::WriteBytes;

struct Kind {
    bool isDirectory, isLink;
    friend bool operator==(const Kind&, const Kind&) = default;
};

std::map<std::string, Kind> Search(const std::string& folder, const std::string& pattern) {
    std::map<std::string, Kind> found;
    FolderSearch search;
    EXPECT_TRUE(search.Open(folder, pattern)) << folder;
    FolderEntry entry;
    while (search.Next(entry)) {
        EXPECT_EQ(found.count(entry.name), 0u) << "twice: " << entry.name;
        found[entry.name] = {entry.isDirectory, entry.isLink};
    }
    EXPECT_FALSE(search.Next(entry));  // stays at the end
    return found;
}

TEST(FolderSearch, MatchesIgnoringCaseAndTellsKindsApart) {
    TempFolder folder;
    for (const char* name : {"a.mp3", "B.MP3", "c.Mp3", "d.txt", "e.mp3x"}) WriteBytes(folder / name, "x");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_directory(folder / "dir.mp3");
    std::map<std::string, Kind> expected = {
        {"a.mp3", {false, false}}, {"B.MP3", {false, false}}, {"c.Mp3", {false, false}}, {"dir.mp3", {true, false}}};
#ifndef _WIN32
    std::filesystem::create_directory_symlink(folder / "sub", folder / "link.mp3");
    std::filesystem::create_symlink(folder / "a.mp3", folder / "filelink.mp3");
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.mp3");
    expected["link.mp3"] = {true, true};
    expected["filelink.mp3"] = {false, true};
    expected["dangling.mp3"] = {false, true};
#endif
    EXPECT_EQ(Search(folder.str(), "*.mp3"), expected);
    // With or without the trailing separator.
    EXPECT_EQ(Search(folder / "", "*.mp3"), expected);

    // The current folder, given as the empty path: links are still looked at inside it.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.str());
    const std::map<std::string, Kind> here = Search("", "*.mp3");
    std::filesystem::current_path(previous);
    EXPECT_EQ(here, expected);
}

// Names come in NTFS's order whatever order the file system keeps them in: upper-cased UTF-16 code
// units compared as numbers, never the bytes and never a collation.
TEST(FolderSearch, NamesComeInNtfsOrder) {
    TempFolder folder;
    // Each neighbouring pair is out of order by the bytes or by a case-blind byte comparison.
    std::vector<std::string> ordered = {
        "1.mp3", "10.mp3", "2.mp3", "7.mp3",  // digits as text
        "apple.mp3", "Banana.mp3",            // letter case ignored
        "ss.mp3",
        "_x.mp3",                             // "_" (0x5F) after the capitals, though before "a"
    };
#ifndef _WIN32
    // Past ASCII: only on Linux can the names be made whatever the system's code page.
    for (const char* name : {
             "\xC3\xA9.mp3",          // é, upper-cased É (U+00C9) ...
             "\xC3\x96.mp3",          // ... before Ö (U+00D6), though its bytes come after
             "\xC3\xBF.mp3",          // ÿ: Ÿ is U+0178
             "\xED\x95\x9C.mp3",     // 한 (U+D55C), the last below the surrogates
             "\xF0\x9D\x84\x9E.mp3", // 𝄞 (U+1D11E): its surrogates D834 DD1E come before U+E000
             "\xFF.mp3",               // not UTF-8: the unit DCFF, after 𝄞's lead unit
             "\xEE\x80\x80.mp3",     // U+E000
             "\xEF\xBD\x81.mp3",     // ａ (U+FF41), upper-cased Ａ (U+FF21) ...
             "\xEF\xBC\xA2.mp3",     // ... before Ｂ (U+FF22), though its bytes come after
         })
        ordered.push_back(name);
    // Names equal but for letter case (a Linux folder may hold both) by their bytes.
    ordered.insert(ordered.begin() + 4, "Apple.MP3");
#endif
    // Made in reverse and shuffled order, so that no creation order gives the answer.
    std::vector<std::string> made = ordered;
    std::reverse(made.begin(), made.end());
    std::rotate(made.begin(), made.begin() + 3, made.end());
    for (const std::string& name : made) WriteBytes(folder / name, "x");
    std::vector<std::string> found;
    FolderSearch search;
    ASSERT_TRUE(search.Open(folder.str(), "*.mp3"));
    FolderEntry entry;
    while (search.Next(entry)) found.push_back(entry.name);
    EXPECT_EQ(found, ordered);
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        EXPECT_TRUE(FileNameLess(ordered[i - 1], ordered[i])) << ordered[i - 1] << " < " << ordered[i];
        EXPECT_FALSE(FileNameLess(ordered[i], ordered[i - 1])) << ordered[i] << " > " << ordered[i - 1];
    }
}

// Large folders, sorted another way than small ones, come in the same order: names that share a
// long start, that differ only after it or only in letter case, that are the start of another;
// in Latin letters only, and with characters beyond them.
TEST(FolderSearch, LargeFoldersComeInNameOrder) {
#ifdef _WIN32
    // In the ANSI code page: 曲, あ, ソ (its second byte 0x5C) and ｱ in code page 932.
    const std::vector<std::string> wide = {"\x8B\xC8", "\x82\xA0", "\x83\x5C", "\xB1"};
#else
    // 曲, あ, é, ａ, 𝄞 (two units), and a byte that is not UTF-8.
    const std::vector<std::string> wide = {"\xE6\x9B\xB2", "\xE3\x81\x82", "\xC3\xA9", "\xEF\xBD\x81", "\xF0\x9D\x84\x9E", "\xFF"};
#endif
    for (const bool latinOnly : {true, false}) {
        SCOPED_TRACE(latinOnly ? "Latin letters only" : "wider characters too");
        TempFolder folder;
        std::vector<std::string> names;
        for (int i = 0; i < 700; ++i) {
            const std::string number = std::to_string(i % 7 == 3 ? i / 2 : i);
            std::string name;
            switch (i % 7) {
                case 0: name = "Artist - Album - " + number; break;
                case 1: name = "artist - album - " + number + "b"; break;
                case 2: name = "Artist - Album - " + number + " (live)"; break;
                case 3: name = number; break;
                case 4: name = "Artist - Album - " + number + "0"; break;
                case 5: name = "Artist"; name += latinOnly ? std::string(1, char('a' + i % 26)) : wide[i % wide.size()]; name += number; break;
                default: name = "A" + number; break;
            }
#ifdef _WIN32
            // Names that differ only in letter case are one name there.
            if (i % 7 == 1) name = "artist - album - x" + number;
#endif
            names.push_back(name + ".mp3");
        }
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        ASSERT_GT(names.size(), 600u);
        for (const std::string& name : names) WriteBytes(folder / name, "x");

        std::vector<std::string> ordered = names;
        std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) { return FileNameLess(a, b); });
        std::vector<std::string> found;
        FolderSearch search;
        ASSERT_TRUE(search.Open(folder.str(), "*.mp3"));
        FolderEntry entry;
        while (search.Next(entry)) found.push_back(entry.name);
        EXPECT_EQ(found, ordered);
    }
}

TEST(FolderSearch, CodeUnitsUpperCasedOneByOne) {
    const std::pair<char16_t, char16_t> cases[] = {
        {u'a', u'A'},       {u'z', u'Z'},       {u'A', u'A'},       {u'0', u'0'},       {u'_', u'_'},
        {u'\u00E9', u'\u00C9'}, {u'\u00FF', u'\u0178'}, {u'\u00DF', u'\u00DF'}, {u'\u00B5', u'\u039C'},
        {u'\u0131', u'I'},   {u'\u01C5', u'\u01C4'}, {u'\u03C2', u'\u03A3'}, {u'\u0451', u'\u0401'},
        {u'\u1F80', u'\u1F88'}, {u'\u1F88', u'\u1F88'}, {u'\u24D0', u'\u24B6'}, {u'\uFF41', u'\uFF21'},
        {u'\u3042', u'\u3042'}, {u'\u97F3', u'\u97F3'}, {char16_t(0xD801), char16_t(0xD801)}, {char16_t(0xDC28), char16_t(0xDC28)},
        {u'\uFFFF', u'\uFFFF'}, {u'\u0000', u'\u0000'},
    };
    for (const auto& [unit, upper] : cases)
        EXPECT_EQ(int(UpcaseCodeUnit(unit)), int(upper)) << std::hex << int(unit);
#ifndef _WIN32
    // A supplementary character stays as its two units, never upper-cased as a whole (𐐨, U+10428).
    EXPECT_EQ(FileNameOrderKey("a\xF0\x90\x90\xA8"), u"A\xD801\xDC28");
    // Each byte of an ill-formed sequence stands alone: a cut sequence, an overlong, a surrogate.
    EXPECT_EQ(FileNameOrderKey("\xE3\x81z"), u"\xDCE3\xDC81Z");
    EXPECT_EQ(FileNameOrderKey("\xC0\xAF"), u"\xDCC0\xDCAF");
    EXPECT_EQ(FileNameOrderKey("\xED\xA0\x80"), u"\xDCED\xDCA0\xDC80");
#endif
}

TEST(FolderSearch, FolderThatCannotBeSearched) {
    TempFolder folder;
    WriteBytes(folder / "file.mp3", "x");
    for (const std::string& path : {folder / "missing", folder / "file.mp3"}) {
        FolderSearch search;
        EXPECT_FALSE(search.Open(path, "*.mp3")) << path;
#ifndef _WIN32
        EXPECT_EQ(search.Error(), path == folder / "missing" ? ENOENT : ENOTDIR) << path;
#endif
        FolderEntry entry;
        EXPECT_FALSE(search.Next(entry));
    }
}

TEST(FolderSearch, IdentifyFolder) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "sub/deeper");
    const auto top = IdentifyFolder(folder.str());
    const auto sub = IdentifyFolder(folder / "sub");
    const auto again = IdentifyFolder(folder / "sub/..");
    ASSERT_TRUE(top && sub && again);
    EXPECT_EQ(*top, *again);
    EXPECT_FALSE(*top == *sub);
    EXPECT_FALSE(IdentifyFolder(folder / "missing").has_value());
    WriteBytes(folder / "file.mp3", "x");
    EXPECT_FALSE(IdentifyFolder(folder / "file.mp3").has_value());

    // The folder and every folder above it, as resolved: "sub/deeper/.." is "sub".
    const auto above = IdentifyFolderAndAncestors(folder / "sub/deeper/..");
    const auto has = [&](const std::optional<FolderId>& id) {
        return std::find(above.begin(), above.end(), *id) != above.end();
    };
    EXPECT_TRUE(has(sub));
    EXPECT_TRUE(has(top));
    EXPECT_FALSE(has(IdentifyFolder(folder / "sub/deeper")));
    EXPECT_TRUE(has(IdentifyFolder(std::filesystem::path(folder.str()).root_path().string())));
}

}  // namespace
}  // namespace tavrel
