// The folder search on a real temporary folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "platform/foldersearch.h"
#include "tests/support/tempfolder.h"

namespace tavrel {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// Compared as a whole inside the maps below, so a wrong flag fails the same equality check as a
// missing or extra name.
struct Kind {
    bool isDirectory, isLink;
    friend bool operator==(const Kind&, const Kind&) = default;
};

// Collects the entries by name, so the order in which the search gives them doesn't matter. A
// folder that won't open is reported with EXPECT, since ASSERT needs a function returning void;
// the caller then compares whatever was found.
std::map<std::string, Kind> Search(const std::string& folder, const std::string& pattern) {
    std::map<std::string, Kind> found;
    FolderSearch search;
    EXPECT_TRUE(search.Open(folder, pattern)) << folder;
    FolderEntry entry;
    while (search.Next(entry)) {
        // Checked before the store, because the map would silently overwrite an entry given twice.
        EXPECT_EQ(found.count(entry.name), 0u) << "twice: " << entry.name;
        found[entry.name] = {entry.isDirectory, entry.isLink};
    }
    EXPECT_FALSE(search.Next(entry));  // stays at the end
    return found;
}

TEST(FolderSearch, MatchesIgnoringCaseAndTellsKindsApart) {
    TempFolder folder;
    // "e.mp3x" shows that the pattern has to match up to the end of the name.
    for (const char* name : {"a.mp3", "B.MP3", "c.Mp3", "d.txt", "e.mp3x"}) WriteBytes(folder / name, "x");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_directory(folder / "dir.mp3");
    std::map<std::string, Kind> expected = {
        {"a.mp3", {false, false}}, {"B.MP3", {false, false}}, {"c.Mp3", {false, false}}, {"dir.mp3", {true, false}}};
#ifndef _WIN32
    // isDirectory tells of the link's target, isLink of the entry itself: a link to "sub" is
    // {true, true}, one to "a.mp3" {false, true}. A link to nothing is still listed, as no
    // directory.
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
    // The current folder belongs to the whole process, so it is put back before the comparison and
    // before the temporary folder goes.
    std::filesystem::current_path(previous);
    EXPECT_EQ(here, expected);
}

TEST(FolderSearch, FolderThatCannotBeSearched) {
    TempFolder folder;
    WriteBytes(folder / "file.mp3", "x");
    for (const std::string& path : {folder / "missing", folder / "file.mp3"}) {
        FolderSearch search;
        EXPECT_FALSE(search.Open(path, "*.mp3")) << path;
        FolderEntry entry;
        // After a failed Open, Next has to report the end at once.
        EXPECT_FALSE(search.Next(entry));
    }
}

TEST(FolderSearch, IdentifyFolder) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "sub/deeper");
    const auto top = IdentifyFolder(folder.str());
    const auto sub = IdentifyFolder(folder / "sub");
    const auto again = IdentifyFolder(folder / "sub/..");
    // ASSERT, because the lines below dereference these optionals.
    ASSERT_TRUE(top && sub && again);
    EXPECT_EQ(*top, *again);
    EXPECT_FALSE(*top == *sub);
    EXPECT_FALSE(IdentifyFolder(folder / "missing").has_value());
    WriteBytes(folder / "file.mp3", "x");
    EXPECT_FALSE(IdentifyFolder(folder / "file.mp3").has_value());

    // The folder and every folder above it, as resolved: "sub/deeper/.." is "sub".
    const auto above = IdentifyFolderAndAncestors(folder / "sub/deeper/..");
    // Dereferences the id unchecked, so each folder asked about has to exist.
    const auto has = [&](const std::optional<FolderId>& id) {
        return std::find(above.begin(), above.end(), *id) != above.end();
    };
    EXPECT_TRUE(has(sub));
    EXPECT_TRUE(has(top));
    // "deeper" is only passed through on the way to "sub"; stripping names off the unresolved path
    // would wrongly include it.
    EXPECT_FALSE(has(IdentifyFolder(folder / "sub/deeper")));
    // The walk upwards goes as far as the file system's root.
    EXPECT_TRUE(has(IdentifyFolder(std::filesystem::path(folder.str()).root_path().string())));
}

}  // namespace
}  // namespace tavrel
