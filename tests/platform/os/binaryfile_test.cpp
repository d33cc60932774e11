// Opening a file by its name within a folder held open gives what opening it by its path gives:
// the same file, or the same failure, for every kind of entry and for a folder that cannot be held.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#ifndef _WIN32
#include <climits>
#include <sys/stat.h>
#endif

#include "platform/os/binaryfile.h"
#include "tests/support/tempfolder.h"
#ifndef _WIN32
#include "tests/support/privileges.h"
#endif

namespace tavrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// What one open answered: the kind and code of its failure, or the file's length and last byte.
std::string Answer(BinaryFile& file, bool opened) {
    if (!opened) {
        return "failed: kind " + std::to_string(static_cast<int>(file.Error().kind)) + ", code " +
               std::to_string(file.Error().code);
    }
    const std::int64_t length = file.Length();
    char last = 0;
    const bool read = length > 0 && file.ReadAt(length - 1, &last, 1);
    return "opened: " + std::to_string(length) + " bytes, last " + (read ? std::string(1, last) : "-");
}

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(HeldFolder, AnEntryOpenedByNameAnswersAsItsPathDoes) {
    TempFolder temp;
    struct Case {
        const char* name;
        std::string entry;  // the entry's name in the folder
        std::function<void(const fs::path& folder)> make;
    };
    const Case cases[] = {
        {"a file", "a.mp3", [](const fs::path& f) { Write(f / "a.mp3", "0123456789"); }},
        {"an empty file", "e.mp3", [](const fs::path& f) { Write(f / "e.mp3", ""); }},
        {"no such entry", "missing.mp3", [](const fs::path&) {}},
        {"a folder", "d.mp3", [](const fs::path& f) { fs::create_directories(f / "d.mp3"); }},
        {"a name of Shift-JIS bytes", "\x95\x5c.mp3", [](const fs::path& f) { Write(f / "\x95\x5c.mp3", "sjis"); }},
#ifndef _WIN32
        {"a FIFO", "p.mp3", [](const fs::path& f) { ASSERT_EQ(::mkfifo((f / "p.mp3").c_str(), 0600), 0); }},
        {"an unreadable file", "u.mp3",
         [](const fs::path& f) {
             Write(f / "u.mp3", "secret");
             fs::permissions(f / "u.mp3", fs::perms::none);
         }},
        {"a link to a file", "l.mp3",
         [](const fs::path& f) {
             Write(f / "target", "through the link");
             fs::create_symlink("target", f / "l.mp3");
         }},
        {"a link that leads nowhere", "n.mp3", [](const fs::path& f) { fs::create_symlink("nowhere", f / "n.mp3"); }},
        {"a link to a folder", "ld.mp3",
         [](const fs::path& f) {
             fs::create_directories(f / "sub");
             fs::create_symlink("sub", f / "ld.mp3");
         }},
#endif
    };
#ifndef _WIN32
    ASSERT_TRUE(testing::PermissionsBind()) << "run through ctest: it drops root's override rights";
#endif
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = temp.path() / ("case" + std::to_string(n++));
        fs::create_directories(folder);
        c.make(folder);
        const std::string prefix = folder.string() + "/";
        const std::string path = prefix + c.entry;
        BinaryFile byPath;
        const std::string expected = Answer(byPath, byPath.Open(path));
        const HeldFolder held(prefix);
#ifndef _WIN32
        EXPECT_TRUE(held.Held());
#endif
        BinaryFile byName;
        EXPECT_EQ(Answer(byName, byName.OpenIn(held, c.entry, path)), expected);
    }
}

TEST(HeldFolder, AFolderThatCannotBeHeldOrAPathTooLongOpensByThePath) {
    TempFolder temp;
    Write(temp.path() / "a.mp3", "abc");
    struct Case {
        const char* name;
        std::string folder;  // what is held
        std::string entry;
        std::string path;  // what the entry's path is
    };
    const std::string real = temp.path().string() + "/";
    std::vector<Case> cases = {
        {"a folder that does not exist", real + "gone/", "a.mp3", real + "a.mp3"},
        {"an empty folder path", "", "a.mp3", real + "a.mp3"},
        {"a name that is no single entry", real, "x/../a.mp3", real + "a.mp3"},
    };
#ifndef _WIN32
    // The system refuses such a path by itself; by the name alone it would open.
    cases.push_back({"a path the system refuses as too long", real, "a.mp3", real + std::string(PATH_MAX, 'x')});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BinaryFile byPath;
        const std::string expected = Answer(byPath, byPath.Open(c.path));
        const HeldFolder held(c.folder);
        BinaryFile byName;
        EXPECT_EQ(Answer(byName, byName.OpenIn(held, c.entry, c.path)), expected);
    }
}

}  // namespace
}  // namespace tavrel
